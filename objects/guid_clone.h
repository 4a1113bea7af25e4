#pragma once
// Fresh GUIDs: a copy of an archive in which every object holds a GUID of its own, and a new GUID
// written into one object of an archive in place (GiveNewGuid, below).
//
// A copy of an archive in which every object holds a GUID of its own. Two objects with one GUID
// make the game load only one of them, so a new object started from an existing archive needs
// fresh GUIDs: each object's first two GUID halves ("Artist:" and "Object #:") get a random
// 32-bit value that is not 0, not another object's of the copy, and not held by any object of
// the archives under the folders named. "Cloned from:" and "Attribute Clone:" are kept, and no
// other byte of the copy differs from the original, which is only read.
//
// The copy is written as a new file, flushed and only then given its name (iff/atomic_file.h):
// an interrupted copy leaves no file under that name.

#include "iff/ParseIFF.h"
#include "iff/archive_search.h"
#include "iff/atomic_file.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tessilor {

// An object's GUID: the four bytes at data offsets 28 to 31, the byte at 28 the highest, so that
// its eight hex digits read as the two halves do, "Artist:" first.
using Guid = std::uint32_t;

std::string GuidHex(Guid guid);
// The four-digit texts of the two halves, as the GUID boxes show them.
std::array<std::string, 2> GuidHalves(Guid guid);

// Every GUID held by an object of the archives found under `paths` (iff/archive_search.h), with
// the files that could not be scanned.
struct HeldGuids {
    std::unordered_set<Guid> guids;
    std::vector<UnusablePath> unreadable;
};
HeldGuids ReadHeldGuids(const std::vector<std::string>& paths);

// Random 32-bit values. Tests give a seeded source; the program uses the system's.
using RandomSource = std::function<std::uint32_t()>;
// The system's source of random numbers (std::random_device), never the clock.
RandomSource SystemRandomSource();

// A GUID that is neither 0 nor in `taken`, which it joins. With a working source the first draw
// nearly always serves; nothing when kGuidDraws draws in a row gave no fresh value, which only a
// broken source does.
inline constexpr int kGuidDraws = 100000;
std::optional<Guid> DrawFreshGuid(const RandomSource& random, std::unordered_set<Guid>& taken);

// A fresh GUID unique in the archives under `paths`: what the Object Attributes dialog offers.
std::optional<Guid> FreshGuidFor(const std::vector<std::string>& paths, const RandomSource& random);

struct ClonedObject {
    int index = 0;          // in the OBJD table
    std::string objectName; // as stored
    Guid oldGuid = 0;
    Guid newGuid = 0;
};

struct CloneReport {
    // Anything but Scanned: the source is no archive Tessilor lists objects of, and nothing was
    // written.
    ScanOutcome outcome = ScanOutcome::Scanned;
    std::vector<ClonedObject> objects;    // in OBJD table order
    std::vector<UnusablePath> unreadable; // files under the folders that could not be scanned
};

struct CloneRequest {
    std::string source;
    std::string destination;
    ExistingTarget existing = ExistingTarget::Refuse;
    // The folders (or files) whose archives' GUIDs the fresh ones avoid; empty: the folder of
    // the destination.
    std::vector<std::string> uniqueIn;
    RandomSource random; // empty: SystemRandomSource()
};

// Writes the copy. Nothing is written when an object's record cannot hold a GUID (NotAnObjectRecord
// or RecordTooShort, the reason naming the object), when the destination is the source itself
// or exists and may not be replaced (TargetExists), or when no fresh GUID could be drawn
// (NoFreshGuid); the failures of AtomicFile otherwise.
Result<CloneReport> CloneWithFreshGuids(const CloneRequest& request);

// --- A new GUID for one object, in place ----------------------------------------------------
//
// Separates two objects that hold one GUID (in one archive or in two) by writing a fresh GUID
// into one of them, in the archive itself: the Downloads browser's "Give a New GUID..." and
// `tessilor-cli new-guid`. Only the object's first two GUID halves ("Artist:" and "Object #:")
// change, through the in-place writer (WriteObjectDefinition) with all its checks and its lock:
// the words are written only while they still hold the GUID read, only into the archive read,
// and the file keeps its length and every other byte. "Cloned from:" and "Attribute Clone:" stay.

// The archive as the caller last read it, as a folder catalog row holds it: when given and the
// file differs, the index may name another object, so nothing is written.
struct ArchiveAsRead {
    std::uint64_t fileSize = 0;
    std::int64_t modified = 0; // nanoseconds since the system's epoch
};

struct NewGuidRequest {
    std::string archive;
    int objectIndex = 0; // in the archive's OBJD table, as tessilor-cli and the catalog count
    // The folders (or files) whose archives' GUIDs the fresh one avoids, searched as `guids`
    // searches them; empty: the folder of the archive. The archive's own objects' GUIDs are
    // avoided whether or not it lies under them.
    std::vector<std::string> uniqueIn;
    // Copy the archive to FILE.bak (MakeBackup) once every check has passed and before the first
    // byte is written; a failed backup writes nothing. The desktop program backs up once per
    // opening, tessilor-cli unless told --no-backup.
    bool backUp = true;
    std::optional<ArchiveAsRead> asRead;
    RandomSource random; // empty: SystemRandomSource()
};

struct NewGuidReport {
    // Anything but Scanned: the file is no archive Tessilor lists objects of; nothing written.
    ScanOutcome outcome = ScanOutcome::Scanned;
    int objectIndex = 0;
    std::string objectName; // as stored
    Guid oldGuid = 0;
    Guid newGuid = 0;
    bool backedUp = false; // FILE.bak was written
    // The archive once written, so that a caller can keep its rows without reading it again.
    ArchiveAsRead written;
    std::vector<UnusablePath> unreadable; // files under the folders that could not be scanned
};

// Writes the fresh GUID. Nothing is written when the index names no object
// (IndexOutsideTable), the file differs from `asRead` or changed between this read and the write
// (ArchiveChanged), the record cannot hold a GUID (NotAnObjectRecord, RecordTooShort), the
// archive is read-only or locked by a writer that changed it (the writer's failures), the backup
// fails (BackupFailed) or no fresh GUID could be drawn (NoFreshGuid). A write that fails part way
// is WriteFailed, its reason naming the halves written.
Result<NewGuidReport> GiveNewGuid(const NewGuidRequest& request);

} // namespace tessilor
