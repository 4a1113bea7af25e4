#pragma once
// Errors travel as values: a Result holds either the value or the reason it is missing.

#include <optional>
#include <string>
#include <utility>

namespace tessilor {

// Why an archive operation could not do its work. Content never fails a reader: only the file
// itself (missing, unreadable, unwritable) or a request outside the catalog does.
enum class ArchiveError {
    CannotOpen,         // the file could not be opened for reading
    CannotOpenToWrite,  // the file could not be opened for writing
    WriteFailed,        // the system refused the write or the flush
    IndexOutsideTable,  // the index names no entry of the catalog table
    NotAnObjectRecord,  // the chunk at the object's offset is not an OBJD chunk
    RecordTooShort,     // a patched word would lie outside the chunk or the file
    ArchiveChanged,     // the object at the offset is not the one the scan found there
    CannotCreateFile,   // the folder takes no new file beside the one to be written
    TargetExists,       // a new file was to be made where a file already exists
    NotRewritable,      // the archive's layout is not one the rewrite can keep (reason says why)
    NotEditableTable,   // the table's body is not in the layout that the text editing writes
    BackupFailed,       // the backup copy could not be written
    RewriteCheckFailed, // the new archive did not read back as it was meant to be
    NotABitmap,         // a thumbnail body or picture is no bitmap Tessilor reads (reason says why)
    NoFreshGuid,        // the random source gave no GUID that no other object holds
    TextEntryMissing,   // an edited text names an entry the table lacks (reason says which)
    ReadOnlyArchive,    // the archive's owner may not write it: Tessilor writes it for nobody
    UnreadableChunk,    // a chunk's body is not in a layout its reader takes (reason says why)
};

// A failure and the system's reason for it (empty when there is none to give).
struct Failure {
    ArchiveError error;
    std::string reason;
};

// One clear sentence for the user, naming the file.
std::string DescribeFailure(const Failure& failure, const std::string& path);

template <class T> class [[nodiscard]] Result {
  public:
    Result(T value) : value_(std::move(value)) {}
    Result(Failure failure) : failure_(std::move(failure)) {}
    Result(ArchiveError error) : failure_(Failure{error, {}}) {}

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    const Failure& failure() const { return *failure_; }
    ArchiveError error() const { return failure_->error; }

  private:
    std::optional<T> value_;
    std::optional<Failure> failure_;
};

// For operations that only succeed or fail.
struct Done {};
using Status = Result<Done>;
inline Status Success() {
    return Done{};
}

} // namespace tessilor
