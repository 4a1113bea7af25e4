/*
 * Makes whole files through a new file beside the target and gives it the target's name. Begin
 * picks the destination, refuses names that hold neither a file nor a link, picks the model for
 * the new file's looks, removes leftovers and creates the new file. write, flush and finishWriting
 * move bytes to it under this thread's fault plan. commit renames it over the destination, while
 * commitByExchange swaps the two names and lets the caller settle the old file. discard, run on
 * failure and in the destructor, closes and removes the new file unless named() has already
 * cleared its path.
 */
#include "iff/atomic_file.h"

#include "iff/archive_file.h"
#include "iff/new_file_system.h"
#include "iff/verified_write.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace tessilor {

namespace {

// Set by the WriteFaults constructor and reset by its destructor; being thread_local, a plan made
// on one thread never touches the writes of another.
thread_local std::optional<WriteFaultPlan> tFaults;

// Empty until SetNoticeSink is called, so UserNotice drops every notice until then.
NoticeSink gNoticeSink;

} // namespace

namespace new_file {

// Accepts only the prefix followed by digits, a dash and digits, and returns the number before the
// dash. With prefix "p": "p123-4" gives 123, while "p-4", "p123-", "p123" and "p12a-4" give
// nothing.
std::optional<unsigned long> WriterOfLeftover(const std::string& entry, const std::string& prefix) {
    // The entry must be strictly longer than the prefix.
    if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string rest = entry.substr(prefix.size());
    const std::size_t dash = rest.find('-');
    // The cases are, in order: no number before the dash, no dash, nothing after it, or more than
    // nine digits. Nine digits stay below 4294967296, so stoul cannot overflow even a 32-bit
    // unsigned long.
    if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size() || dash > 9)
        return std::nullopt;
    // find gave the first dash, so a second dash fails here as a non-digit.
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (i != dash && (rest[i] < '0' || rest[i] > '9'))
            return std::nullopt;
    }
    return std::stoul(rest.substr(0, dash));
}

namespace {

// Each new file gets a name no other writer of this process picks; the process ID keeps other
// processes apart, and create-exclusive settles whatever is left.
std::atomic<unsigned> gNewFileCount{0};

} // namespace

// fetch_add returns the value before the increment, so the first call gives 0, and no two threads
// ever receive the same number.
unsigned NextNewFileNumber() {
    return gNewFileCount.fetch_add(1);
}

// "dir/file" gives "dir", "file" gives "." and "/file" gives "/". On Windows a backslash separates
// too.
std::string ParentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of(
#ifdef _WIN32
        "/\\"
#else
        "/"
#endif
    );
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// "a/b" gives "b", "a" gives "a", and "a/" gives an empty name.
std::string NameOf(const std::string& path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("/\\");
#else
    const std::size_t slash = path.find_last_of('/');
#endif
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace new_file

using namespace new_file;

// Replaces any plan this thread already has.
WriteFaults::WriteFaults(WriteFaultPlan plan) {
    tFaults = plan;
}

WriteFaults::~WriteFaults() {
    tFaults.reset();
}

void SetNoticeSink(NoticeSink sink) {
    gNoticeSink = std::move(sink);
}

void UserNotice(const std::string& notice) {
    if (gNoticeSink)
        gNoticeSink(notice);
}

// The pointer stays valid only while the WriteFaults object that set the plan lives.
const WriteFaultPlan* PlannedWriteFaults() {
    return tFaults ? &*tFaults : nullptr;
}

void ReachWriteStep(WriteStep step) {
    if (tFaults && tFaults->atStep)
        tFaults->atStep(step);
}

// Every other option keeps its default: links are followed, no model is given, and looks are
// Everything.
Result<AtomicFile> AtomicFile::Begin(const std::string& target, ExistingTarget existing) {
    NewFileOptions options;
    options.existing = existing;
    return Begin(target, options);
}

Result<AtomicFile> AtomicFile::Begin(const std::string& target, const NewFileOptions& options) {
    AtomicFile file;
    file.existing_ = options.existing;
    // A target that may not be replaced is checked as given, without following links.
    if (options.existing == ExistingTarget::Refuse) {
        // A link in the target's place is an existing target too, whatever it names.
        if (Exists(target))
            return ArchiveError::TargetExists;
        file.destination_ = target;
    } else {
        // With replaceLinkItself the link is replaced; otherwise the file it leads to is.
        file.destination_ = options.replaceLinkItself ? target : ResolveLinks(target);
    }
    // A new file takes the place of a file or a link, never of a folder, a device or a pipe.
    const NameHolds replaced = WhatNameHolds(file.destination_);
    if (replaced == NameHolds::Other)
        return Failure{ArchiveError::WriteFailed, "it is not a regular file"};
    // An explicit model wins; otherwise only a Replace over an existing regular file takes that
    // file's looks. A Refuse, or an empty name, passes no model at all.
    std::optional<Model> model;
    if (!options.model.empty())
        model = Model{options.model, options.looks};
    else if (options.existing == ExistingTarget::Replace && replaced == NameHolds::File)
        model = Model{file.destination_, options.looks};
    // Checked before any leftover is removed or any new file is made, so a refusal changes nothing
    // on disk.
    if (options.existing == ExistingTarget::Replace) {
        if (auto refused = ReplaceRefused(file.destination_))
            return Failure{ArchiveError::WriteFailed, *refused};
    }
    RemoveLeftovers(file.destination_);
    // CreateBeside records in lostLooks_ what could not be taken; named() reports it only once the
    // file has its name.
    auto created = CreateBeside(file.destination_, model, file.lostLooks_);
    if (!created)
        return created.failure();
    file.handle_ = created->handle;
    file.temporary_ = std::move(created->path);
    return file;
}

// other's handle becomes kNoFile and its path is cleared, so other's destructor closes and removes
// nothing.
AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoFile)), destination_(std::move(other.destination_)),
      temporary_(std::move(other.temporary_)), existing_(other.existing_),
      lostLooks_(std::move(other.lostLooks_)), failed_(other.failed_), flushed_(other.flushed_),
      written_(other.written_), writeCalls_(other.writeCalls_) {
    other.temporary_.clear();
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        // This object's own new file goes first; otherwise it would be left open and on disk.
        discard();
        handle_ = std::exchange(other.handle_, kNoFile);
        destination_ = std::move(other.destination_);
        temporary_ = std::move(other.temporary_);
        other.temporary_.clear();
        existing_ = other.existing_;
        lostLooks_ = std::move(other.lostLooks_);
        failed_ = other.failed_;
        flushed_ = other.flushed_;
        written_ = other.written_;
        writeCalls_ = other.writeCalls_;
    }
    return *this;
}

AtomicFile::~AtomicFile() {
    discard();
}

// Can be called any number of times. After named() the path is empty, so a committed file is never
// removed.
void AtomicFile::discard() {
    if (handle_ != kNoFile)
        CloseFile(std::exchange(handle_, kNoFile));
    if (!temporary_.empty()) {
        RemoveFile(temporary_);
        temporary_.clear();
    }
}

// failed_ makes every later write, flush or finishWriting return "given up".
Status AtomicFile::fail(Failure failure) {
    discard();
    failed_ = true;
    return failure;
}

// The fault plan cuts a write short. With a limit of 100, 90 bytes written and 20 given, 90 + 20 >
// 100, so only 10 are written and the write fails. With a limit of 0 the first non-empty write
// writes nothing.
Status AtomicFile::write(std::span<const std::uint8_t> bytes) {
    if (failed_ || handle_ == kNoFile)
        return Failure{ArchiveError::WriteFailed, "the new file was given up"};
    // Counted before the check, so failWriteCall counts calls from 1.
    ++writeCalls_;
    std::size_t allowed = bytes.size();
    bool faulted = false;
    if (tFaults) {
        if (tFaults->failWriteCall && *tFaults->failWriteCall == writeCalls_) {
            allowed = 0;
            faulted = true;
        }
        if (tFaults->failAfterBytes && written_ + bytes.size() > *tFaults->failAfterBytes) {
            allowed = static_cast<std::size_t>(std::min<std::uint64_t>(
                allowed, *tFaults->failAfterBytes - std::min(written_, *tFaults->failAfterBytes)));
            faulted = true;
        }
    }
    std::string reason;
    // Only a position that falls inside this call's allowed bytes is inverted. With 10 written,
    // corruptByte 12 and 5 allowed, index 2 of a copy is flipped, and the caller's bytes stay as
    // given.
    if (tFaults && tFaults->corruptByte && *tFaults->corruptByte >= written_ &&
        *tFaults->corruptByte - written_ < allowed) {
        std::vector<std::uint8_t> corrupted(bytes.begin(),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(allowed));
        corrupted[static_cast<std::size_t>(*tFaults->corruptByte - written_)] ^= 0xFF;
        if (!WriteSome(handle_, corrupted.data(), allowed, reason))
            return fail(Failure{ArchiveError::WriteFailed, reason});
    } else if (!WriteSome(handle_, bytes.data(), allowed, reason)) {
        return fail(Failure{ArchiveError::WriteFailed, reason});
    }
    // Bytes of a write cut short still count, since they are in the file.
    written_ += allowed;
    flushed_ = false;
    // The short write is reported as a full disk would report it, after its bytes were written.
    if (faulted)
        return fail(Failure{ArchiveError::WriteFailed, std::strerror(ENOSPC)});
    return Success();
}

Status AtomicFile::flush() {
    if (failed_ || handle_ == kNoFile)
        return Failure{ArchiveError::WriteFailed, "the new file was given up"};
    // An injected failure comes before any system flush.
    if (tFaults && tFaults->failFlush)
        return fail(Failure{ArchiveError::WriteFailed, std::strerror(EIO)});
    std::string reason;
    if (!FlushFile(handle_, reason))
        return fail(Failure{ArchiveError::WriteFailed, reason});
    flushed_ = true;
    return Success();
}

Status AtomicFile::finishWriting() {
    if (failed_)
        return Failure{ArchiveError::WriteFailed, "the new file was given up"};
    // A second call after a successful finish does nothing, so commit() can follow a
    // commitByExchange that returned false.
    if (handle_ == kNoFile)
        return Success(); // finished before
    if (!flushed_) {
        if (auto flushed = flush(); !flushed)
            return flushed;
    }
    std::string reason;
    if (!CloseChecked(std::exchange(handle_, kNoFile), reason))
        return fail(Failure{ArchiveError::WriteFailed, reason});
    // Injected after the close and before MoveOver, so the destination is never touched by it.
    if (tFaults && tFaults->failRename)
        return fail(Failure{ArchiveError::WriteFailed, std::strerror(EIO)});
    return Success();
}

void AtomicFile::named() {
    // Cleared first, so that neither discard nor the destructor removes the file that now bears
    // the destination's name.
    temporary_.clear();
    FlushFolder(ParentOf(destination_));
    if (!lostLooks_.empty()) {
        std::string lost;
        for (std::size_t i = 0; i < lostLooks_.size(); ++i)
            lost += (i == 0 ? "" : i + 1 == lostLooks_.size() ? " and " : ", ") + lostLooks_[i];
        UserNotice(destination_ + " was written, but could not keep " + lost + ".");
    }
}

Status AtomicFile::commit() {
    if (auto finished = finishWriting(); !finished)
        return finished;
    auto moved = MoveOver(temporary_, destination_, existing_);
    if (!moved)
        return fail(moved.failure());
    named();
    return Success();
}

Result<bool>
AtomicFile::commitByExchange(const std::function<Status(const std::string& oldFile)>& settle) {
    if (auto finished = finishWriting(); !finished)
        return finished.failure();
    const std::optional<Status> exchanged = ExchangeNames(temporary_, destination_);
    // No exchange where the system offers none: the new file stays, closed, and its path is kept
    // for commit().
    if (!exchanged)
        return false;
    if (!*exchanged)
        return fail(exchanged->failure()).failure();
    // The old file now lies under the new file's name.
    if (Status settled = settle(temporary_); !settled) {
        Failure failure = settled.failure();
        // Once the names are swapped back, temporary_ holds the new file again, and fail removes
        // it.
        if (const std::optional<Status> back = ExchangeNames(temporary_, destination_);
            back && *back) {
            return fail(failure).failure(); // the new file, back under its own name, goes
        }
        // Never removed: under the new file's name lies the file as it was.
        failure.reason += (failure.reason.empty() ? "" : "; ") + destination_ +
                          " could not be put back: the file as it was is " + temporary_;
        // The path now holds the old file, so it is cleared to keep discard from removing it;
        // failed_ refuses later calls.
        temporary_.clear();
        failed_ = true;
        return failure;
    }
    named();
    return true;
}

NewFileOptions OutputFile(ExistingTarget existing) {
    NewFileOptions options;
    options.existing = existing;
    options.replaceLinkItself = true;
    return options;
}

Status WriteWholeFile(const std::string& target, std::span<const std::uint8_t> bytes,
                      ExistingTarget existing) {
    NewFileOptions options;
    options.existing = existing;
    return WriteWholeFile(target, bytes, options);
}

namespace {

// A new file that did not read back as written failed as a write does.
Status AsWriteFailure(Status written) {
    // Every other status, success included, passes through unchanged.
    if (!written && written.error() == ArchiveError::RewriteCheckFailed)
        return Failure{ArchiveError::WriteFailed, "the disk did not give back what was written"};
    return written;
}

} // namespace

Status WriteWholeFile(const std::string& target, std::span<const std::uint8_t> bytes,
                      const NewFileOptions& options) {
    auto file = AtomicFile::Begin(target, options);
    if (!file)
        return file.failure();
    // Read back from the disk before it takes its name, as the rewrite of an archive is.
    if (Status written = AsWriteFailure(WriteVerifiedBytes(bytes, file.value())); !written)
        return written;
    return file->commit();
}

Status CopyWholeFile(const std::string& source, const std::string& target,
                     ExistingTarget existing) {
    // A target that is replaced keeps its own looks; a new one takes the source's.
    const std::string resolved = ResolveLinks(target);
    // Replacing an existing target keeps the looks of the resolved file; a Refuse or an absent
    // target takes the source's looks.
    const bool replacing = existing == ExistingTarget::Replace && Exists(resolved);
    NewFileOptions options;
    options.existing = existing;
    options.model = replacing ? resolved : source;
    return CopyWholeFile(source, target, options);
}

Status CopyWholeFile(const std::string& source, const std::string& target,
                     const NewFileOptions& options) {
    // The source is opened first, so a source that cannot be read leaves no new file.
    auto input = ArchiveFile::Open(source);
    if (!input)
        return input.failure();
    auto output = AtomicFile::Begin(target, options);
    if (!output)
        return output.failure();
    if (Status written = AsWriteFailure(
            WriteVerifiedPieces(input.value(), {{0, input->size(), {}}}, output.value()));
        !written)
        return written;
    return output->commit();
}

} // namespace tessilor
