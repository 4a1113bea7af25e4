#pragma once
// "-" for FILE: the archive read from standard input. The readers open archives by their path,
// again for each read, and a pipe can be read only once, from its start: so the bytes are read
// whole into memory first, into a file that lives in memory where the system offers one (Linux)
// and into a private temporary file elsewhere, which every reader then opens by its path.

#include <optional>
#include <string>

namespace tessilor::cli {

// An archive's offsets are 32 bits: no byte past these is part of an archive, so standard input
// that holds more is refused rather than read into memory without end.
inline constexpr unsigned long long kLargestStandardInput = 0xFFFFFFFFull;

class StandardInputArchive {
  public:
    // Reads standard input to its end. Nothing (and a sentence on standard error, with the exit
    // status in `status`) when it holds more than kLargestStandardInput bytes or cannot be read.
    static std::optional<StandardInputArchive> Read(int& status);

    StandardInputArchive(StandardInputArchive&& other) noexcept;
    StandardInputArchive& operator=(StandardInputArchive&&) = delete;
    StandardInputArchive(const StandardInputArchive&) = delete;
    StandardInputArchive& operator=(const StandardInputArchive&) = delete;
    ~StandardInputArchive();

    // The path every reader opens; sentences on standard error say "standard input" for it.
    const std::string& path() const { return path_; }

  private:
    StandardInputArchive() = default;
    std::string path_;
    int descriptor_ = -1;    // the file in memory, kept open while it is read
    bool temporary_ = false; // a file on the disk, removed at the end
};

} // namespace tessilor::cli
