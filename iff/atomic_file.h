#pragma once
// Writing a whole file so that it is never lost. A file is never written in place: its new
// content goes to a new file beside it, made with create-exclusive under a name of its own; that
// file is written whole, flushed to the disk, and then renamed over the target in one step, after
// which the folder is flushed too, so that the rename itself survives a power cut. An interruption
// at any moment (a crash, a kill, a full disk, a pulled plug) leaves either the old file or the
// new one, never a mix; any failure removes the new file and leaves the target as it was.
//
// When the target is a symbolic link, the file it names is replaced and the link stays (unless the
// writer asks to replace the link itself, as a backup does). A replaced file keeps its
// permissions, and, where the system lets this process, its owner, group and extended attributes
// (the access control list among them); what could not be kept is told through UserNotice.
// Every writer of whole files goes through this unit.
//
// A write killed in the middle leaves its new file behind. Before a new file is made, the new
// files left beside the same target by processes that no longer run on this machine are removed,
// and each removal is told through UserNotice.

#include "iff/result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tessilor {

// What to do when the target already exists.
enum class ExistingTarget {
    Refuse,  // create a new file only: fail with TargetExists, even when it appears meanwhile
    Replace, // put the new file in its place
};

// What a new file takes from another one, beside its content.
enum class TakenLooks {
    Nothing,              // the permissions every new file gets
    PermissionsLessUmask, // the model's permission bits, less the umask, as a copy made anew
    Everything,           // the model's permissions, owner, group and extended attributes
};

struct NewFileOptions {
    ExistingTarget existing = ExistingTarget::Replace;
    // A target that is a symbolic link is replaced itself, never the file it leads to: for a name
    // that another user may have planted as a link (a backup beside the archive).
    bool replaceLinkItself = false;
    // The file whose looks the new file takes; empty: the file it replaces, when there is one.
    std::string model;
    TakenLooks looks = TakenLooks::Everything;
};

// Told to the user beside a writer's result: what a replaced file could not keep, which
// leftovers of interrupted writes were removed. The program says where notices go (tessilor-cli:
// standard error); without a sink they are dropped. The sink serves the whole process.
using NoticeSink = std::function<void(const std::string& notice)>;
void SetNoticeSink(NoticeSink sink);
void UserNotice(const std::string& notice);

// One new file on its way to replacing its target. Failures name the error and the system's
// reason; describe them with DescribeFailure(failure, path) and the path the caller gave.
class AtomicFile {
  public:
    // Makes the new, empty file in the target's folder. Fails with CannotCreateFile when the
    // folder takes no new file, and with TargetExists when the target exists and may not be
    // replaced.
    static Result<AtomicFile> Begin(const std::string& target, ExistingTarget existing);
    static Result<AtomicFile> Begin(const std::string& target, const NewFileOptions& options);

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    // A file that was not committed is removed.
    ~AtomicFile();

    // Appends bytes to the new file. After a failure (WriteFailed) the new file is gone and
    // every later call fails.
    Status write(std::span<const std::uint8_t> bytes);
    // Flushes the new file to the disk, leaving it open for more; a writer that checks what it
    // wrote reads it back from newFile() after this.
    Status flush();
    // Flushes the new file (unless flush just did), renames it over the target and flushes the
    // folder. On failure the new file is gone and the target is as it was.
    Status commit();
    // Where the system exchanges two names in one step (Linux): gives the new file the target's
    // name and the target's old file the new file's name, then lets `settle` decide what becomes
    // of that old file (check it, keep it as a backup, remove it). When `settle` fails the names
    // are exchanged back, the target is as it was, and the new file goes. True when done; false,
    // with nothing done, where the names cannot be exchanged: commit() then replaces the target.
    Result<bool> commitByExchange(const std::function<Status(const std::string& oldFile)>& settle);

    // The file that commit replaces: the target, or the file its symbolic links lead to.
    const std::string& destination() const { return destination_; }
    // The new file, beside the destination, until commit renames it.
    const std::string& newFile() const { return temporary_; }

  private:
    AtomicFile() = default;
    Status fail(Failure failure);
    void discard();
    // Flushes and closes the new file before it takes its name.
    Status finishWriting();
    // The new file has taken its name: the folder is flushed and lost looks are told.
    void named();

    std::intptr_t handle_ = -1; // the system's file while it is open
    std::string destination_;
    std::string temporary_;
    ExistingTarget existing_ = ExistingTarget::Replace;
    std::vector<std::string> lostLooks_; // what the new file could not take from its model
    bool failed_ = false;
    bool flushed_ = false;      // nothing was written since the last flush
    std::uint64_t written_ = 0; // bytes in the new file
    int writeCalls_ = 0;
};

// Writes `bytes` as the whole new content of `target` through an AtomicFile, read back from the
// disk before it takes the target's name.
Status WriteWholeFile(const std::string& target, std::span<const std::uint8_t> bytes,
                      ExistingTarget existing);
// The same, with the new file made as `options` say.
Status WriteWholeFile(const std::string& target, std::span<const std::uint8_t> bytes,
                      const NewFileOptions& options);
// How a file made for the user (an export, a copy) is made: it replaces a link of its name, never
// the file the link leads to, which another user may have planted there.
NewFileOptions OutputFile(ExistingTarget existing);

// Copies `source` whole to `target` through an AtomicFile, read back before it takes its name
// (the target keeps its looks when it is replaced; a new one takes the source's). Fails with
// CannotOpen when the source cannot be read.
Status CopyWholeFile(const std::string& source, const std::string& target, ExistingTarget existing);
// The same, with the new file made as `options` say.
Status CopyWholeFile(const std::string& source, const std::string& target,
                     const NewFileOptions& options);

// The steps of a write between which another program may act; the test seam below calls its
// hook at each, so that a test can change or replace the archive there.
enum class WriteStep {
    ArchiveRead,           // a command has scanned the archive it is about to write
    BeforeFirstPatch,      // a patch in place: checked and backed up, no word written yet
    AfterLastPatch,        // a patch in place: every word written and flushed
    BeforeArchiveReplaced, // a rewrite: the new archive (and the backup) ready, the name not given
    WaitingForLock,        // another writer holds the archive's lock: this one begins to wait
};

// The test seam: while a WriteFaults object lives, the AtomicFiles of its thread fail as it says,
// the way a full disk or a failing drive would. The target is never touched by a fault.
struct WriteFaultPlan {
    // The write that would take the new file past this many bytes writes only up to it and
    // fails; 0 fails the first write.
    std::optional<std::uint64_t> failAfterBytes;
    // The n-th call of write (from 1) fails having written nothing.
    std::optional<int> failWriteCall;
    bool failFlush = false;  // flushing the new file, or an archive patched in place, fails
    bool failRename = false; // the rename over the target fails
    // The byte at this position of the new file is written inverted, as by a faulty disk that
    // reports no error: only a writer that reads back what it wrote notices.
    std::optional<std::uint64_t> corruptByte;
    // Called at each step a write reaches.
    std::function<void(WriteStep)> atStep;
};
class WriteFaults {
  public:
    explicit WriteFaults(WriteFaultPlan plan);
    ~WriteFaults();
    WriteFaults(const WriteFaults&) = delete;
    WriteFaults& operator=(const WriteFaults&) = delete;
};
// The plan of this thread, or nullptr.
const WriteFaultPlan* PlannedWriteFaults();
// Calls the hook of this thread's plan, when there is one.
void ReachWriteStep(WriteStep step);

} // namespace tessilor
