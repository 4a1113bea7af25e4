#pragma once
// What every tessilor-cli command shares: exit statuses, its arguments, opening an archive.

#include "cli/json_writer.h"
#include "iff/ParseIFF.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessilor::cli {

enum ExitStatus {
    kDone = 0,
    kConflictsFound = 1, // guids and catalog with --exit-code: objects share a GUID
    kUsageError = 2,     // unknown command or field, bad value, index outside the table
    kNotScanned = 3,     // the archive's scan outcome is not Scanned
    kFileError = 4,      // the file cannot be read or written
    kArchiveChanged = 6, // the archive changed since it was read, or another writer kept it;
                         // nothing was written
    kNotRewritable = 5,  // the archive or the table is not one Tessilor can rewrite
};

// What the command line gave a command, as the parser (command_line.cpp) found it; each command
// fills the fields it takes. Values are the text given: the command checks them.
struct Arguments {
    std::string file;                     // FILE, or clone's SRC
    std::string index;                    // INDEX: the table it counts decides what it may be
    std::string offset;                   // OFFSET: where a chunk begins, in bytes
    std::vector<std::string> assignments; // NAME=VALUE... or NAME=TEXT... of a writing command
    std::vector<std::string> paths;       // guids' PATH...
    std::string destination;              // clone's DEST
    std::string picture;                  // import-thumbnail's PICTURE
    std::string chunkData;                // export-chunk's OUT, import-chunk's IN
    std::optional<std::string> dir;       // --dir DIR
    std::vector<std::string> uniqueIn;    // --unique-in DIR of clone and new-guid, each time given
    bool noBackup = false;                // --no-backup
    bool replace = false;                 // clone's --replace
    bool onlyConflicts = false;           // catalog's --conflicts
    bool onlyUnreadable = false;          // catalog's --unreadable
    bool exitCode = false;                // --exit-code of guids and catalog
    std::string spriteId;                 // ID of a sprite command: the sprite chunk's ID
    std::string frame;                    // import-sprite's FRAME
    std::optional<std::string> depthPicture; // import-sprite's --depth PICTURE
    std::optional<std::string> direction;    // render's --direction
    std::optional<std::string> zoom;         // render's --zoom
    std::string out;                         // render's OUT.png
    bool rawAlpha = false;                   // --raw-alpha of export-sprites and render
    bool hideTransparentIndex = false;       // --hide-transparent-index
    bool reverseLayers = false;              // render's --reverse-layers
};

// A command takes its parsed arguments and returns its exit status; it prints one JSON document
// on standard output, or one sentence on standard error.
using Command = int (*)(const Arguments& arguments);

// Prints a document on standard output.
void Print(const Json& document);
// What begins every line that tessilor-cli writes on standard error, so that a script's log tells
// whose message it is.
inline constexpr const char* kErrorPrefix = "tessilor-cli: ";
// Prints one clear sentence on standard error, after kErrorPrefix, and gives the status back.
int Fail(int status, const std::string& sentence);
// The exit status of a command that failed with `error`, the one mapping every writing command
// uses: a refused name or index is a usage error, a layout or table Tessilor does not rewrite
// kNotRewritable, an archive another program changed kArchiveChanged, the rest a file's failure.
int ExitStatusFor(ArchiveError error);
// Fail() with that status and the failure's sentence, naming `path`.
int FailWith(const Failure& failure, const std::string& path);
// The command that runs: a usage error Fail() says ends with that command's usage line.
void NameRunningCommand(std::string_view command);
// The path that stands for standard input ("-"): Fail() names it "standard input".
void NameStandardInput(const std::string& standIn);

// A decimal integer that fills the whole text, with an optional sign ("+5", "-5"), within
// [low, high].
std::optional<long> ParseInteger(const std::string& text, long low, long high);

// Archive text as UTF-8.
std::string Text(const std::string& archiveText);

// An archive opened for a command: scanned, with a catalog. When `archive` is empty, the
// command has already failed with `status` (the outcome document printed for kNotScanned).
struct ScannedArchive {
    std::string path;
    ChunkCatalog catalog;
    FileStamp stamp; // of the open the catalog was scanned from
};
struct LoadResult {
    std::optional<ScannedArchive> archive;
    int status = kDone;
};
LoadResult LoadArchive(const std::string& path);

// Parses INDEX against a table's count; fails with a usage error naming the table.
std::optional<int> ParseIndex(const std::string& text, const ChunkTable& table,
                              const char* tableName);

// The outcome document for an archive that was not scanned, its message true of the file at path.
Json OutcomeDocument(ScanOutcome outcome, const std::string& path);

// Commands.
int ScanCommand(const Arguments& arguments);
int ObjectsCommand(const Arguments& arguments);
int ObjectCommand(const Arguments& arguments);
int SetCommand(const Arguments& arguments);
int DescriptionCommand(const Arguments& arguments);
int StringsCommand(const Arguments& arguments);
int ExportStringsCommand(const Arguments& arguments);
int BhavCommand(const Arguments& arguments);
int DgrpCommand(const Arguments& arguments);
int TtasCommand(const Arguments& arguments);
int PaletteCommand(const Arguments& arguments);
int ThumbnailsCommand(const Arguments& arguments);
int GuidsCommand(const Arguments& arguments);
int CloneCommand(const Arguments& arguments);
int NewGuidCommand(const Arguments& arguments);
int CatalogCommand(const Arguments& arguments);
int SetDescriptionCommand(const Arguments& arguments);
int SetStringsCommand(const Arguments& arguments);
int SetMenuCommand(const Arguments& arguments);
int ImportThumbnailCommand(const Arguments& arguments);
int ChunksCommand(const Arguments& arguments);
int AddMapCommand(const Arguments& arguments);
int ExportChunkCommand(const Arguments& arguments);
int ImportChunkCommand(const Arguments& arguments);
int SpritesCommand(const Arguments& arguments);
int ExportSpritesCommand(const Arguments& arguments);
int RenderCommand(const Arguments& arguments);
int ImportSpriteCommand(const Arguments& arguments);

// A picture file read whole for a command that imports it; a file larger than any picture the
// decoder takes is refused unread. Without bytes the command has failed with `status`.
std::optional<std::vector<std::uint8_t>> ReadPictureFile(const std::string& path, int& status);
int FunctionsCommand(const Arguments& arguments);
int ConstantsCommand(const Arguments& arguments);
int InteractionsCommand(const Arguments& arguments);
int SlotsCommand(const Arguments& arguments);

// Writes files named `names` with `contents` into `folder`, made when missing. Every new file is
// written whole, flushed and read back beside its name before the first one takes its name; a
// failure leaves the folder as it was found. The status of the failure (printed), or kDone.
int WriteFilesTogether(const std::filesystem::path& folder, const std::vector<std::string>& names,
                       const std::vector<std::vector<std::uint8_t>>& contents);

// The folders that making `folder` would create, innermost first.
std::vector<std::filesystem::path> MissingFolders(const std::filesystem::path& folder);
// Removes the folders a failed command made, innermost first, each only when it is empty.
void RemoveFolders(const std::vector<std::filesystem::path>& folders);
// Folders made for a command's output, removed again unless the command succeeds (kept()).
struct MadeFolders {
    std::vector<std::filesystem::path> folders;
    bool kept = false;
    ~MadeFolders() {
        if (!kept)
            RemoveFolders(folders);
    }
};

// The fields that `set` takes, with their values, for its --help.
std::string SettableFieldsHelp();

} // namespace tessilor::cli
