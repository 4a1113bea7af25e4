#pragma once
// The archive core reads files by path, so each fuzz input is written to one file per process,
// rewritten for every input and removed when the process ends.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace tessilor::fuzz {

// The input file and a folder for what readers write (string-table exports), in a folder of
// this process's own.
struct InputFile {
    std::filesystem::path folder = [] {
        auto f = std::filesystem::temp_directory_path() /
                 ("tessilor-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(f / "exports");
        return f;
    }();
    std::string path = (folder / "input.iff").string();
    ~InputFile() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

inline const InputFile& Input() {
    static const InputFile file;
    return file;
}

inline const std::string& InputPath() {
    return Input().path;
}

inline std::filesystem::path ExportFolder() {
    return Input().folder / "exports";
}

// Replaces the input file's contents with the bytes; aborts when it cannot, since every
// finding afterwards would be about some other file.
inline const std::string& WriteInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = InputPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) ||
        std::fclose(file) != 0)
        std::abort();
    return path;
}

inline std::vector<std::uint8_t> ReadInput() {
    std::vector<std::uint8_t> bytes;
    std::FILE* file = std::fopen(InputPath().c_str(), "rb");
    if (file == nullptr)
        std::abort();
    std::uint8_t buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(file);
    return bytes;
}

} // namespace tessilor::fuzz
