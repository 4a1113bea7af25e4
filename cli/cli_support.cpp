#include "cli/cli_support.h"

#include "cli/command_line.h"
#include "iff/archive_rewrite.h"
#include "iff/atomic_file.h"
#include "iff/chunk_walk.h"
#include "iff/code_page.h"
#include "iff/file_path.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>

namespace tessilor::cli {

// The document's text is written with no trailing newline; the flush and the error check on stdout
// happen later, when the command line's runner finishes.
void Print(const Json& document) {
    std::fputs(document.dump().c_str(), stdout);
}

namespace {

// A function-local static exists from its first use, whatever the order of static initialisation.
// While it is empty, Fail replaces nothing.
std::string& StandIn() {
    static std::string standIn;
    return standIn;
}

// Empty until a command is named; while it is empty, Fail adds no usage line to a usage error.
std::string& RunningCommand() {
    static std::string command;
    return command;
}

} // namespace

// Replaces any earlier name; Fail reads the current value at each call.
void NameStandardInput(const std::string& standIn) {
    StandIn() = standIn;
}

// The view's characters are copied into the owned string, so the caller's buffer need not outlive
// this call.
void NameRunningCommand(std::string_view command) {
    RunningCommand() = command;
}

// Works in two phases. First, every file is begun beside its name, written and read back; no file
// takes its name in this phase. Then every file is committed in order. A failure in the first
// phase drops the begun files and the folders this call made. A failure in the second phase is
// handled by the branches below.
int WriteFilesTogether(const std::filesystem::path& folder, const std::vector<std::string>& names,
                       const std::vector<std::vector<std::uint8_t>>& contents) {
    namespace fs = std::filesystem;
    // Must run before create_directories: once the folder exists, the list would come back empty
    // and nothing could be removed on failure.
    const std::vector<fs::path> made = MissingFolders(folder);
    std::error_code error;
    // The error_code overload reports failure through `error` instead of throwing.
    fs::create_directories(folder, error);
    if (error) {
        RemoveFolders(made);
        return Fail(kFileError, "Cannot make the folder " + Utf8FromPath(folder) + ": " +
                                    error.message() + ".");
    }
    // Holds each begun file until all of them are written; none is committed inside this loop.
    std::vector<AtomicFile> pending;
    for (std::size_t j = 0; j < names.size(); ++j) {
        const std::string path = Utf8FromPath(folder / names[j]);
        // Replace: a file already holding this name is replaced when the file is committed.
        Result<AtomicFile> file = AtomicFile::Begin(path, OutputFile(ExistingTarget::Replace));
        // When Begin failed, its failure becomes the status, so one branch below reports both
        // kinds of failure.
        const Status written =
            file ? WriteVerifiedBytes(contents[j], file.value()) : Status(file.failure());
        if (!written) {
            // The begun files are dropped before the folders are removed. std::filesystem::remove
            // leaves a folder that still holds anything.
            pending.clear();
            RemoveFolders(made);
            return Fail(kFileError, DescribeFailure(written.failure(), path));
        }
        pending.push_back(std::move(file).value());
    }
    // j counts the files already renamed, which is what the messages below report.
    for (std::size_t j = 0; j < pending.size(); ++j) {
        const Status renamed = pending[j].commit();
        if (renamed)
            continue;
        const std::string failure =
            DescribeFailure(renamed.failure(), Utf8FromPath(folder / names[j]));
        // The folder existed before this call, so files renamed into it may have replaced earlier
        // ones, and these are not restored. The sentence therefore says how many were replaced.
        // For example, with 3 files and a failure at the third (j = 2), it ends "2 of the 3 files
        // were replaced before it."
        if (made.empty())
            return Fail(kFileError, failure + " " + std::to_string(j) + " of the " +
                                        std::to_string(pending.size()) +
                                        " files were replaced before it.");
        // The folder was made by this call, so the files already renamed into it (names[0] to
        // names[j-1]) are removed, and then the folders, leaving nothing behind.
        pending.clear();
        for (std::size_t k = 0; k < j; ++k)
            fs::remove(folder / names[k], error);
        RemoveFolders(made);
        return Fail(kFileError, failure);
    }
    return kDone;
}

// The numeric values come from the ExitStatus enum: kUsageError 2, kFileError 4, kNotRewritable 5,
// kArchiveChanged 6. Any ArchiveError not listed here falls to the default and counts as a file's
// failure.
int ExitStatusFor(ArchiveError error) {
    switch (error) {
    case ArchiveError::IndexOutsideTable:
    case ArchiveError::TargetExists:
    case ArchiveError::TextEntryMissing:
        return kUsageError;
    case ArchiveError::NotRewritable:
    case ArchiveError::NotEditableTable:
    case ArchiveError::NotABitmap:
        return kNotRewritable;
    case ArchiveError::ArchiveChanged:
        return kArchiveChanged;
    default:
        return kFileError;
    }
}

int FailWith(const Failure& failure, const std::string& path) {
    return Fail(ExitStatusFor(failure.error), DescribeFailure(failure, path));
}

// Returns `status` unchanged, so a caller can write `return Fail(...)`.
int Fail(int status, const std::string& sentence) {
    std::string shown = sentence;
    // Every usage error of a command ends with the command's usage line.
    if (status == kUsageError && !RunningCommand().empty() &&
        shown.find("(usage: ") == std::string::npos) {
        // The final period is dropped because UsageError appends " (usage: ...)." For example,
        // "Bad value." while set runs becomes "Bad value (usage: tessilor-cli set FILE INDEX
        // NAME=VALUE...)."
        if (!shown.empty() && shown.back() == '.')
            shown.pop_back();
        shown = UsageError(RunningCommand(), shown);
    }
    if (const std::string& standIn = StandIn(); !standIn.empty()) {
        for (auto at = shown.find(standIn); at != std::string::npos;
             at = shown.find(standIn, at + 1))
            shown.replace(at, standIn.size(), "standard input");
    }
    std::cerr << kErrorPrefix << shown << '\n';
    return status;
}

// std::from_chars takes a '-' but not a '+', so a '+' is skipped only when a digit follows it.
// "+5" is parsed from "5" and gives 5. With "+-5" the '+' is kept, and from_chars stops there.
// Trailing text ("5x") leaves stop short of end, and a value too large for long gives
// result_out_of_range. Either way, and for a value outside [low, high], the result is nullopt.
std::optional<long> ParseInteger(const std::string& text, long low, long high) {
    // A leading '+' is a sign as scripts write it ("+5"), never a second one ("+-5").
    const bool plus = text.size() > 1 && text[0] == '+' && text[1] >= '0' && text[1] <= '9';
    const char* begin = text.data() + (plus ? 1 : 0);
    const char* end = text.data() + text.size();
    long value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// Archive text is taken as Windows-1252 and converted to UTF-8.
std::string Text(const std::string& archiveText) {
    return Windows1252ToUtf8(archiveText);
}

// The generic message for the outcome is replaced by DescribeUnscanned's, drawn from the file
// itself, only when the file opens again and a generic message exists. With no message, "message"
// is JSON null.
Json OutcomeDocument(ScanOutcome outcome, const std::string& path) {
    std::optional<ScanMessage> message = MessageFor(outcome);
    if (auto file = ArchiveFile::Open(path); file && message)
        message = DescribeUnscanned(file.value(), outcome);
    return Json::object()
        .set("outcome", ScanOutcomeName(outcome))
        .set("message", message ? Json(message->text) : Json());
}

// On success, the archive carries the path, the catalog and the stamp of the open the catalog was
// scanned from. An archive that opens but does not scan still gets its outcome document printed on
// standard output before failing with kNotScanned. The help text promises this: "the outcome is
// still printed".
LoadResult LoadArchive(const std::string& path) {
    ScannedArchive archive{path, {}, {}};
    // Assigned inside the block on every path that reaches the check below; the only path that
    // skips the assignment returns early.
    ScanOutcome outcome;
    {
        // The block limits the file's lifetime, so the file is closed before the outcome document
        // reopens it and before this function returns.
        auto file = ArchiveFile::Open(path);
        if (!file)
            return {std::nullopt, Fail(kFileError, DescribeFailure(file.failure(), path))};
        outcome = ScanArchive(file.value(), archive.catalog);
        archive.stamp = file->stamp();
    }
    if (outcome != ScanOutcome::Scanned) {
        Print(OutcomeDocument(outcome, path));
        return {std::nullopt,
                Fail(kNotScanned, path + " was not scanned: " + ScanOutcomeName(outcome) + ".")};
    }
    // Reached only after a successful scan.
    ReachWriteStep(WriteStep::ArchiveRead);
    return {std::move(archive), kDone};
}

namespace {

// For example: 1 gives "1 entry"; 0 and 3 give "0 entries" and "3 entries".
std::string Entries(int count) {
    return std::to_string(count) + (count == 1 ? " entry" : " entries");
}

// Digits with an optional sign, whatever their value.
bool IsWholeNumber(const std::string& text) {
    // At most one sign character is skipped, and at least one digit must follow it. "", "+" and
    // "-" are false, while "-3" is true. As a result, ParseIndex reports a negative index as
    // naming no entry rather than as not a number.
    const std::size_t digits = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    return text.size() > digits &&
           std::all_of(text.begin() + static_cast<std::ptrdiff_t>(digits), text.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// Gives one of three sentences: no index, not a number, or outside [0, count - 1]. A whole number
// too large for long also falls into the third case. With count 3, "3" gives "The index 3 names no
// entry of the ... table, which has 3 entries." With count 0 the high bound is -1, so every index
// is refused.
std::optional<int> ParseIndex(const std::string& text, const ChunkTable& table,
                              const char* tableName) {
    if (text.empty()) {
        Fail(kUsageError, std::string("No index was given: the ") + tableName + " table has " +
                              Entries(table.count) + ".");
        return std::nullopt;
    }
    if (!IsWholeNumber(text)) {
        Fail(kUsageError, "The index " + text + " is not a number: the " + tableName +
                              " table has " + Entries(table.count) + ", numbered from 0.");
        return std::nullopt;
    }
    const auto index = ParseInteger(text, 0, table.count - 1);
    if (!index) {
        Fail(kUsageError, "The index " + text + " names no entry of the " + tableName +
                              " table, which has " + Entries(table.count) + ".");
        return std::nullopt;
    }
    // Fits in int, since the value lies between 0 and table.count - 1.
    return static_cast<int>(*index);
}

// Walks upward from the normalised path while each folder is missing. It stops at the first folder
// that exists, at an error from exists, at a root, or when a relative path runs out. For example,
// with "out/a/b/" and only "out" existing, it returns out/a/b and then out/a.
std::vector<std::filesystem::path> MissingFolders(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> missing;
    fs::path path = folder.lexically_normal();
    // lexically_normal keeps a trailing separator, which leaves the filename empty.
    if (!path.has_filename())
        path = path.parent_path(); // "a/b/" names the folder "a/b"
    std::error_code error;
    // An error from exists ends the walk, so a folder whose existence cannot be checked is never
    // listed and so never removed.
    while (!path.empty() && !fs::exists(path, error) && !error) {
        missing.push_back(path);
        // A root is its own parent; without this break the loop would list it forever.
        if (path == path.parent_path())
            break;
        path = path.parent_path();
    }
    return missing;
}

// std::filesystem::remove fails on a folder that still holds anything, and that error is ignored,
// so such a folder stays. With the innermost folder first, each removal can empty its parent for
// the next one.
void RemoveFolders(const std::vector<std::filesystem::path>& folders) {
    std::error_code ignored;
    for (const std::filesystem::path& folder : folders)
        std::filesystem::remove(folder, ignored);
}

} // namespace tessilor::cli
