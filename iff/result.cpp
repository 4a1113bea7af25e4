/*
 * Turns a Failure into the single sentence the user sees: each ArchiveError has its own wording,
 * most of them naming the path, and the system's reason, when there is one, follows after a colon
 * before the closing period.
 */
#include "iff/result.h"

namespace tessilor {

std::string DescribeFailure(const Failure& failure, const std::string& path) {
    std::string text;
    switch (failure.error) {
    case ArchiveError::CannotOpen:
        text = "Cannot open " + path + " for reading";
        break;
    case ArchiveError::CannotOpenToWrite:
        text = "Cannot open " + path + " for writing";
        break;
    case ArchiveError::WriteFailed:
        text = "Writing to " + path + " failed";
        break;
    case ArchiveError::IndexOutsideTable:
        text = "The index names no entry of the archive's table";
        break;
    case ArchiveError::NotAnObjectRecord:
        text =
            "The object's offset in " + path + " does not hold an OBJD chunk; nothing was written";
        break;
    case ArchiveError::RecordTooShort:
        text =
            "The object record in " + path + " is too short for these fields; nothing was written";
        break;
    case ArchiveError::ArchiveChanged:
        text = "The archive " + path + " has changed since it was read; nothing was written";
        break;
    case ArchiveError::CannotCreateFile:
        text = "Cannot make a new file in the folder of " + path + ", so nothing was written";
        break;
    case ArchiveError::TargetExists:
        text = path + " already exists; nothing was written";
        break;
    case ArchiveError::NotRewritable:
        text = "Tessilor cannot rewrite " + path + ", so nothing was written";
        break;
    case ArchiveError::NotEditableTable:
        text = "This table's layout is not one Tessilor edits, so nothing was written to " + path;
        break;
    case ArchiveError::BackupFailed:
        // The backup's name is the archive's path with ".bak" added, so this sentence names the
        // backup rather than the archive itself.
        text = "Cannot write the backup " + path + ".bak, so nothing was written";
        break;
    case ArchiveError::RewriteCheckFailed:
        text = "The new archive did not read back as written, so " + path + " was left as it was";
        break;
    case ArchiveError::NotABitmap:
        text = path + " is not a bitmap Tessilor can read";
        break;
    case ArchiveError::NoFreshGuid:
        text =
            "No GUID could be drawn that no other object holds, so nothing was written to " + path;
        break;
    case ArchiveError::ReadOnlyArchive:
        text = path + " is read-only, so nothing was written";
        break;
    case ArchiveError::UnreadableChunk:
        text = "A chunk of " + path + " cannot be read";
        break;
    case ArchiveError::TextEntryMissing:
        // Here the reason is the missing entry and finishes the sentence, so it is added without a
        // colon, even when empty, and the shared ending below is skipped: reason "entry 3" gives
        // "Nothing was written to a.iff: the table lacks entry 3."
        text = "Nothing was written to " + path + ": the table lacks";
        return text + " " + failure.reason + ".";
    }
    if (!failure.reason.empty())
        text += ": " + failure.reason;
    return text + ".";
}

} // namespace tessilor
