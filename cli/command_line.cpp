// The command line of tessilor-cli: one parser (CLI11) for every command, so that options, "--",
// --help and the words of a usage error are the same everywhere. CLI11 reports a command line it
// cannot take by throwing; every throw is caught in this file, and the command runs only once
// parsing has ended.

#include "cli/command_line.h"

#include "cli/cli_support.h"
#include "cli/standard_input.h"

#include "tessilor_version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace tessilor::cli {

namespace {

// A list takes at most this many values, more than any system passes to a program: CLI11 gives
// a list a positional only while it lacks values (see List()).
constexpr int kMostListValues = 1 << 20;

// Required, so a positional left out is named in Problem's "Missing ..." sentence.
void Positional(CLI::App& command, const char* name, std::string& value) {
    command.add_option(name, value)->required();
}

// The last positional: every argument left, one by one and as given. A plain CLI11 list would
// split a value such as "[a,b]" into "a" and "b", and would hand the arguments after "--" back to
// the program's own parser (which takes none) once it holds one value.
void List(CLI::App& command, const char* name, std::vector<std::string>& values) {
    // Required, so the list needs at least one value. It is the last positional each command
    // declares, so it receives every argument left after the others are filled.
    command.add_option(name, values)
        ->required()
        ->expected(kMostListValues)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// Required only for thumbnails and export-sprites. The type name DIR appears in Problem's
// sentences "--dir needs DIR" and "Missing --dir DIR".
void Dir(CLI::App& command, Arguments& arguments, bool required) {
    command.add_option("--dir", arguments.dir)->type_name("DIR")->required(required);
}

// Given anywhere after the command, the flag sets noBackup; the command decides what it skips.
void NoBackup(CLI::App& command, Arguments& arguments) {
    command.add_flag("--no-backup", arguments.noBackup);
}

// What each command takes, in the order of its usage line.
void TakesFile(CLI::App& command, Arguments& arguments) {
    // FILE is the only positional here. When it is "-", RunParsedCommand replaces it with the
    // standard-input archive's path.
    Positional(command, "FILE", arguments.file);
}

// FILE before INDEX: CLI11 fills positionals in the order they are declared.
void TakesEntry(CLI::App& command, Arguments& arguments) {
    Positional(command, "FILE", arguments.file);
    Positional(command, "INDEX", arguments.index);
}

// FILE and, when given, INDEX.
void TakesFileAndIndex(CLI::App& command, Arguments& arguments) {
    // Not required: when absent, `index` stays empty, and the command reads that as "every table".
    Positional(command, "FILE", arguments.file);
    command.add_option("INDEX", arguments.index);
}

// The list comes after FILE and INDEX, so those two take the first arguments and the list takes
// the rest.
void TakesSet(CLI::App& command, Arguments& arguments) {
    TakesEntry(command, arguments);
    List(command, "NAME=VALUE", arguments.assignments);
    NoBackup(command, arguments);
}

// Same shape as set, with NAME=TEXT as the list's name in usage errors.
void TakesDescriptionTexts(CLI::App& command, Arguments& arguments) {
    TakesEntry(command, arguments);
    List(command, "NAME=TEXT", arguments.assignments);
    NoBackup(command, arguments);
}

// Shared by set-strings and set-menu; both list their assignments as N=TEXT.
void TakesNumberedTexts(CLI::App& command, Arguments& arguments) {
    TakesEntry(command, arguments);
    List(command, "N=TEXT", arguments.assignments);
    NoBackup(command, arguments);
}

// export-strings: --dir is optional, and the command writes into the current folder without it.
void TakesExport(CLI::App& command, Arguments& arguments) {
    TakesEntry(command, arguments);
    Dir(command, arguments, false);
}

// thumbnails cannot run without a folder, so --dir is required.
void TakesThumbnails(CLI::App& command, Arguments& arguments) {
    TakesFile(command, arguments);
    Dir(command, arguments, true);
}

// The flag sets exitCode; guids and catalog decide whether a shared GUID ends in status 1.
void ExitCode(CLI::App& command, Arguments& arguments) {
    command.add_flag("--exit-code", arguments.exitCode);
}

// guids takes no other positional, so every non-option argument is a PATH.
void TakesPaths(CLI::App& command, Arguments& arguments) {
    List(command, "PATH", arguments.paths);
    ExitCode(command, arguments);
}

// Each use of the option adds one folder to uniqueIn, in the order given.
void UniqueIn(CLI::App& command, Arguments& arguments) {
    // One folder each time it is given: "--unique-in A DEST" leaves DEST a positional.
    command.add_option("--unique-in", arguments.uniqueIn)
        ->type_name("DIR")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// SRC goes into `file`, so RunParsedCommand's check for "-" covers both SRC and DEST.
void TakesClone(CLI::App& command, Arguments& arguments) {
    Positional(command, "SRC", arguments.file);
    Positional(command, "DEST", arguments.destination);
    UniqueIn(command, arguments);
    command.add_flag("--replace", arguments.replace);
}

// catalog shares `paths` and --exit-code with guids; its list is named DIR in messages.
void TakesCatalog(CLI::App& command, Arguments& arguments) {
    List(command, "DIR", arguments.paths);
    command.add_flag("--conflicts", arguments.onlyConflicts);
    command.add_flag("--unreadable", arguments.onlyUnreadable);
    ExitCode(command, arguments);
}

// new-guid takes FILE and INDEX like set, then the repeatable --unique-in and --no-backup.
void TakesNewGuid(CLI::App& command, Arguments& arguments) {
    TakesEntry(command, arguments);
    UniqueIn(command, arguments);
    NoBackup(command, arguments);
}

// PICTURE follows INDEX, so it is the third positional; --dir is optional here.
void TakesPicture(CLI::App& command, Arguments& arguments) {
    TakesEntry(command, arguments);
    Positional(command, "PICTURE", arguments.picture);
    NoBackup(command, arguments);
    Dir(command, arguments, false);
}

// add-map takes FILE and --no-backup.
void TakesAddMap(CLI::App& command, Arguments& arguments) {
    TakesFile(command, arguments);
    NoBackup(command, arguments);
}

// The --replace flag is stored in the same field that clone uses.
void TakesChunkExport(CLI::App& command, Arguments& arguments) {
    TakesFile(command, arguments);
    Positional(command, "OFFSET", arguments.offset);
    Positional(command, "OUT", arguments.chunkData);
    command.add_flag("--replace", arguments.replace);
}

// IN is stored in `chunkData`, the field export-chunk uses for OUT.
void TakesChunkImport(CLI::App& command, Arguments& arguments) {
    TakesFile(command, arguments);
    Positional(command, "OFFSET", arguments.offset);
    Positional(command, "IN", arguments.chunkData);
    NoBackup(command, arguments);
}

// Shared by export-sprites and render.
void DrawingFlags(CLI::App& command, Arguments& arguments) {
    command.add_flag("--raw-alpha", arguments.rawAlpha);
    command.add_flag("--hide-transparent-index", arguments.hideTransparentIndex);
}

// ID is kept as text in spriteId; the command checks it.
void TakesSpriteExport(CLI::App& command, Arguments& arguments) {
    TakesFile(command, arguments);
    Positional(command, "ID", arguments.spriteId);
    Dir(command, arguments, true);
    DrawingFlags(command, arguments);
}

// --direction and --zoom stay optional text. Their type names only label them in "needs"
// sentences, and the command checks their range.
void TakesRender(CLI::App& command, Arguments& arguments) {
    TakesEntry(command, arguments);
    Positional(command, "OUT.png", arguments.out);
    command.add_option("--direction", arguments.direction)->type_name("0..3");
    command.add_option("--zoom", arguments.zoom)->type_name("1..3");
    DrawingFlags(command, arguments);
    command.add_flag("--reverse-layers", arguments.reverseLayers);
}

// --depth is optional: depthPicture stays empty when it is not given.
void TakesSpriteImport(CLI::App& command, Arguments& arguments) {
    TakesFile(command, arguments);
    Positional(command, "ID", arguments.spriteId);
    Positional(command, "FRAME", arguments.frame);
    Positional(command, "PICTURE", arguments.picture);
    command.add_option("--depth", arguments.depthPicture)->type_name("PICTURE");
    NoBackup(command, arguments);
}

// One row per command. `name` is matched against the command line; `usage` is printed by
// PrintUsage and appended by UsageError; `run` executes the command; `declare` attaches the
// command's arguments to its CLI11 subcommand.
struct CommandEntry {
    const char* name;
    const char* usage;
    Command run;
    void (*declare)(CLI::App& command, Arguments& arguments);
    // What `tessilor-cli COMMAND --help` prints below the usage: the arguments and, for the
    // writing commands, the fields and the files they write.
    const char* help = nullptr;
    // Printed after `help`, with no newline added. In kCommands, only set's row gives one.
    std::string (*fields)() = nullptr;
};

// The order of this table sets the order of PrintUsage's list and the indices in Parser::commands.
// chosen() returns one of these indices.
constexpr CommandEntry kCommands[] = {
    {"scan", "scan FILE", ScanCommand, TakesFile,
     "Checks the archive's header, finds its resource map and prints the outcome, where each\n"
     "known chunk type stands in the map, and every table of the chunk catalog (offset, ID and\n"
     "name of each entry; for objects also the catalog ID and the object name).\n"
     "  FILE   the archive\n"
     "Exits 0 whatever the outcome, when the file could be read."},
    {"objects", "objects FILE", ObjectsCommand, TakesFile,
     "Lists the objects as the main window does: the row (name and chunk ID), price, room,\n"
     "type, catalog name and the thumbnail's position.\n"
     "  FILE   the archive"},
    {"object", "object FILE INDEX", ObjectCommand, TakesEntry,
     "Prints every field of one object, as the Object Attributes dialog shows them.\n"
     "  FILE   the archive\n"
     "  INDEX  the object's index in the OBJD table, from 0 (its row in `objects`)"},
    {"set", "set FILE INDEX NAME=VALUE...", SetCommand, TakesSet,
     "Changes fields of one object in place, then prints the object as `object` does. The\n"
     "archive keeps its length and every other byte. Every value is checked before the file\n"
     "is touched; the groups are written in the order Scores, BuyMode, Value, Skills, Guids.\n"
     "The archive is first copied to FILE.bak, unless --no-backup stands anywhere after set.\n"
     "  FILE        the archive, written in place\n"
     "  INDEX       the object's index in the OBJD table, from 0\n"
     "  NAME=VALUE  a field and its new value, one or more:",
     SettableFieldsHelp},
    {"description", "description FILE INDEX", DescriptionCommand, TakesEntry,
     "Prints the catalog name, developer notes and description of a CTSS entry.\n"
     "  FILE   the archive\n"
     "  INDEX  the entry's index in the CTSS table, from 0; -1 prints the texts shown for an\n"
     "         object without a description"},
    {"strings", "strings FILE INDEX", StringsCommand, TakesEntry,
     "Prints the strings of a string table.\n"
     "  FILE   the archive\n"
     "  INDEX  the table's index in the STR# table, from 0"},
    {"export-strings", "export-strings FILE INDEX [--dir DIR]", ExportStringsCommand, TakesExport,
     "Writes a string table as text, as the Strings Editor exports it, to a file named\n"
     "\"#\" ID \"#\" NAME \".cst\", replacing a file of that name; prints its path.\n"
     "  FILE     the archive (only read)\n"
     "  INDEX    the table's index in the STR# table, from 0\n"
     "  --dir DIR  the folder written into; without it, the current folder"},
    {"bhav", "bhav FILE INDEX", BhavCommand, TakesEntry,
     "Prints a behaviour function instruction by instruction: its bytes as hex cells, and each\n"
     "instruction decoded (the primitive or the tree it calls, where it goes on true and on\n"
     "false, its operands named where the primitive's layout is known, an expression as\n"
     "`lhs op rhs`), with the labels of the tree's parameters and locals (TPRP).\n"
     "  FILE   the archive\n"
     "  INDEX  the function's index in the BHAV table, from 0"},
    {"functions", "functions FILE [INDEX]", FunctionsCommand, TakesFileAndIndex,
     "Prints the entry-point tables (OBJf): each entry point's name and its guard and action\n"
     "trees (global, private or semi-global by their ID, with the archive's name for them).\n"
     "  FILE   the archive\n"
     "  INDEX  an object's index in the OBJD table, from 0: only its table (the OBJf chunk of\n"
     "         its ID); without it, every table"},
    {"constants", "constants FILE", ConstantsCommand, TakesFile,
     "Prints every constants table (BCON) with the labels, comments and ranges of its\n"
     "constants from the TRCN chunk of the same ID.\n"
     "  FILE   the archive"},
    {"interactions", "interactions FILE", InteractionsCommand, TakesFile,
     "Prints every interaction table (TTAB): each interaction's menu text from the TTAs chunk\n"
     "of the same ID, its action and guard trees, flags, autonomy and the motives it\n"
     "advertises. Versions 4 to 8 are decoded; later ones are printed as hex.\n"
     "  FILE   the archive"},
    {"slots", "slots FILE", SlotsCommand, TakesFile,
     "Prints every slot table (SLOT): each slot's type, offset, scores, routing flags and, by\n"
     "version, proximity, gradient, height, facing and resolution.\n"
     "  FILE   the archive"},
    {"dgrp", "dgrp FILE INDEX", DgrpCommand, TakesEntry,
     "Prints the rows of a draw group.\n"
     "  FILE   the archive\n"
     "  INDEX  the group's index in the DGRP table, from 0"},
    {"ttas", "ttas FILE INDEX", TtasCommand, TakesEntry,
     "Prints the pie-menu strings of a TTAs entry and the menu tree they make.\n"
     "  FILE   the archive\n"
     "  INDEX  the entry's index in the TTAs table, from 0"},
    {"palette", "palette FILE INDEX", PaletteCommand, TakesEntry,
     "Prints the colours of a palette as red, green, blue.\n"
     "  FILE   the archive\n"
     "  INDEX  the palette's index in the PALT table, from 0"},
    {"thumbnails", "thumbnails FILE --dir DIR", ThumbnailsCommand, TakesThumbnails,
     "Writes the body of every BMP_ entry, as stored, to DIR/thumbnail-J.bmp (J from 0),\n"
     "replacing files of those names once all are written, and lists them. A failed command\n"
     "leaves the folder as it was: earlier files unchanged, a folder it made removed.\n"
     "  FILE      the archive (only read)\n"
     "  --dir DIR  the folder written into, made when missing"},
    {"guids", "guids PATH... [--exit-code]", GuidsCommand, TakesPaths,
     "Lists each GUID that two or more objects hold, in one archive or across several, with\n"
     "the objects that hold it; files that cannot be scanned are listed under \"unreadable\".\n"
     "  PATH   an archive, or a folder walked for files whose names end in \".iff\" in any case\n"
     "  --exit-code  exit 1 when two or more objects share a GUID, for scripts\n"
     "Exits 0 whenever it ran, unless --exit-code is given and a GUID is shared."},
    {"catalog", "catalog DIR... [--conflicts] [--unreadable] [--exit-code]", CatalogCommand,
     TakesCatalog,
     "Lists every object of the archives under the folders, one row each, as the Downloads\n"
     "browser does: its archive's path and file in the folder, index, name and chunk ID, price,\n"
     "room, type, catalog name, the description's first line, GUID (as `guids` prints it), how\n"
     "many other objects hold that GUID, and the archive's size and modification time (UTC);\n"
     "then each archive that cannot be read, with the reason. Archives are found as `guids`\n"
     "finds them, each file once.\n"
     "  DIR           a folder walked for files whose names end in \".iff\" in any case, or an\n"
     "                archive\n"
     "  --conflicts   list only the objects whose GUID another object holds\n"
     "  --unreadable  list only the archives that cannot be read\n"
     "                (with both, both kinds are listed; with neither, everything)\n"
     "  --exit-code   exit 1 when two or more objects share a GUID, for scripts\n"
     "Exits 0 whenever it ran, unless --exit-code is given and a GUID is shared."},
    {"clone", "clone SRC DEST [--unique-in DIR]... [--replace]", CloneCommand, TakesClone,
     "Writes a copy of an archive in which every object's GUID (\"Artist:\" and \"Object #:\")\n"
     "is a fresh random value: not 0, not another object's of the copy, not held by any object\n"
     "of the archives under the folders searched. Everything else stays byte for byte; the\n"
     "copy is named only once it is whole. Prints each object's old and new GUID.\n"
     "  SRC              the archive copied (only read)\n"
     "  DEST             the copy\n"
     "  --unique-in DIR  a folder (or archive) whose GUIDs the fresh ones avoid, searched as\n"
     "                   `guids` searches; may be given more than once; by default DEST's folder\n"
     "  --replace        replace an existing DEST (without it, an existing DEST exits 2)"},
    {"new-guid", "new-guid FILE INDEX [--unique-in DIR]... [--no-backup]", NewGuidCommand,
     TakesNewGuid,
     "Gives one object a fresh random GUID (\"Artist:\" and \"Object #:\"), in place: not 0, not\n"
     "held by another object of the archive, nor by any object of the archives under the\n"
     "folders searched. Only those two words change, checked as `set` checks its words; the\n"
     "archive is first copied to FILE.bak, unless --no-backup is given. Prints the object's old\n"
     "and new GUID.\n"
     "  FILE             the archive, written in place\n"
     "  INDEX            the object's index in the OBJD table, from 0\n"
     "  --unique-in DIR  a folder (or archive) whose GUIDs the fresh one avoids, searched as\n"
     "                   `guids` searches; may be given more than once; by default FILE's folder\n"
     "  --no-backup      do not copy the archive to FILE.bak first\n"
     "Exits 6 when the archive changed between the read and the write."},
    {"set-description", "set-description FILE INDEX NAME=TEXT... [--no-backup]",
     SetDescriptionCommand, TakesDescriptionTexts,
     "Changes the texts of a CTSS entry, then prints it as `description` does, read back.\n"
     "The archive is rewritten whole (a new file, flushed, renamed over the old one) after it\n"
     "was first copied to FILE.bak, unless --no-backup stands anywhere after the command.\n"
     "  FILE       the archive\n"
     "  INDEX      the entry's index in the CTSS table, from 0\n"
     "  NAME=TEXT  catalogName, developerNotes or description, and its UTF-8 text; the last\n"
     "             value of a field named twice counts\n"
     "Exits 5 when the archive or the table is not one Tessilor can rewrite; 6 when it changed."},
    {"set-strings", "set-strings FILE INDEX N=TEXT... N.comment=TEXT... [--no-backup]",
     SetStringsCommand, TakesNumberedTexts,
     "Changes strings of a string table, then prints it as `strings` does, read back. The\n"
     "archive is rewritten and backed up as set-description does.\n"
     "  FILE       the archive\n"
     "  INDEX      the table's index in the STR# table, from 0\n"
     "  N=TEXT     the string that `strings` shows as N (from 0)\n"
     "  N.comment=TEXT  its comment\n"
     "The bytes 1, 3 and the pound sign end a list for the readers and are refused.\n"
     "Exits 5 when the archive or the table is not one Tessilor can rewrite."},
    {"set-menu", "set-menu FILE INDEX N=TEXT... N.note=TEXT... [--no-backup]", SetMenuCommand,
     TakesNumberedTexts,
     "Changes pie-menu texts of a TTAs entry, then prints it as `ttas` does, read back. The\n"
     "archive is rewritten and backed up as set-description does.\n"
     "  FILE       the archive\n"
     "  INDEX      the entry's index in the TTAs table, from 0\n"
     "  N=TEXT     the whole text (\"/\" included) that `ttas` shows as N, from 0\n"
     "  N.note=TEXT  its developer note\n"
     "Exits 5 when the archive or the table is not one Tessilor can rewrite."},
    {"import-thumbnail", "import-thumbnail FILE INDEX PICTURE [--no-backup] [--dir DIR]",
     ImportThumbnailCommand, TakesPicture,
     "Replaces the body of a BMP_ entry with a picture, made a Windows bitmap of the old\n"
     "thumbnail's width, height and bit depth (scaled to fit, keeping its proportions, on the\n"
     "old picture's corner colour; 8 bits or fewer get a palette made for the picture), through\n"
     "the rewrite that checks the archive's layout and writes all or nothing. Prints the entry\n"
     "as `thumbnails` does, read back from the file.\n"
     "  FILE         the archive, rewritten\n"
     "  INDEX        the entry's index in the BMP_ table, from 0\n"
     "  PICTURE      a PNG or JPEG picture, or a Windows bitmap (.bmp) of 1, 4, 8, 16, 24 or 32\n"
     "               bits, uncompressed or with bit-field masks; other formats: convert them\n"
     "               first, or use the desktop program, which reads every format Qt reads\n"
     "  --no-backup  do not copy the archive to FILE.bak first\n"
     "  --dir DIR    also write the new thumbnail to DIR/thumbnail-INDEX.bmp\n"
     "Exits 5 when the archive or the old thumbnail is not one Tessilor can rewrite."},
    {"chunks", "chunks FILE", ChunksCommand, TakesFile,
     "Lists every chunk of the archive in file order, as the walk from offset 64 finds them,\n"
     "whether or not its resource map lists them: offset, type, ID, flags, label, size (with\n"
     "the 76-byte header) and whether the map lists it. Says whether the chunks run back to\n"
     "back to the end of the file and, where they do not, where the walk stopped and why;\n"
     "names each map entry that points at no chunk of its type. Works on an archive without a\n"
     "resource map.\n"
     "  FILE   the archive\n"
     "Exits 0 whatever it finds, when the file could be read."},
    {"add-map", "add-map FILE [--no-backup]", AddMapCommand, TakesAddMap,
     "Gives an archive without a resource map the map that lists every chunk, appended at the\n"
     "end of the file, through the rewrite that checks, reads back and writes all or nothing;\n"
     "the map is kept only when the archive then scans to the catalog its chunks give. Prints\n"
     "the map's offset and how many chunks of each type it lists.\n"
     "  FILE         the archive, rewritten\n"
     "  --no-backup  do not copy the archive to FILE.bak first\n"
     "Exits 5, with the reason and nothing written, for an archive that has a map, whose chunks\n"
     "do not run back to back to its end, or that no map can list."},
    {"export-chunk", "export-chunk FILE OFFSET OUT [--replace]", ExportChunkCommand,
     TakesChunkExport,
     "Writes the data of one chunk (its bytes after the 76-byte header) to a new file, named\n"
     "only once it is whole and read back. Works on an archive without a resource map.\n"
     "  FILE       the archive (only read)\n"
     "  OFFSET     where the chunk begins, in bytes, as `chunks` prints it\n"
     "  OUT        the file written\n"
     "  --replace  replace an existing OUT (without it, an existing OUT exits 2)"},
    {"import-chunk", "import-chunk FILE OFFSET IN [--no-backup]", ImportChunkCommand,
     TakesChunkImport,
     "Replaces the data of one chunk with the bytes of a file, through the rewrite that checks\n"
     "the archive's layout, moves the chunks after it, keeps the map in step and writes all or\n"
     "nothing.\n"
     "  FILE         the archive, rewritten\n"
     "  OFFSET       where the chunk begins, in bytes, as `chunks` prints it\n"
     "  IN           the new data; at most 65,459 bytes for the types Tessilor reads (OBJD,\n"
     "               PALT, CTSS, STR#, TTAs, DGRP, BHAV, BMP_), 64 MiB for the others\n"
     "  --no-backup  do not copy the archive to FILE.bak first\n"
     "Exits 2 when IN is larger than that; 5 when the archive is not one Tessilor can rewrite\n"
     "(one without a resource map among them), or the chunk is the map."},
    {"sprites", "sprites FILE", SpritesCommand, TakesFile,
     "Lists every sprite chunk (SPR2 and SPR#) of the archive and each of its frames: state\n"
     "(decoded, empty, dead or invalid, with the reason), size, flags and channels, the palette\n"
     "it is drawn with, transparent index and position; then the palettes, the draw groups\n"
     "with their images, and the chunks that could not be read, with the reason. Works on an\n"
     "archive without a resource map.\n"
     "  FILE   the archive"},
    {"export-sprites", "export-sprites FILE ID --dir DIR [--raw-alpha] [--hide-transparent-index]",
     ExportSpritesCommand, TakesSpriteExport,
     "Draws each frame K of a sprite to DIR/sprite-ID-K.png (8-bit RGBA) and, for a frame with\n"
     "depth, DIR/sprite-ID-K-depth.png (8-bit grey: 0 nearest, 255 empty), replacing files of\n"
     "those names once all are written; a failed command leaves the folder as it was. Frames\n"
     "are drawn with the sprite's palette, else the archive's first.\n"
     "  FILE      the archive (only read)\n"
     "  ID        the sprite chunk's ID (SPR2, else SPR#), as `sprites` lists it\n"
     "  --dir DIR  the folder written into, made when missing\n"
     "  --raw-alpha  show stored alpha as it is, not as a level from 0 to 31\n"
     "  --hide-transparent-index  draw stored pixels of the transparent index invisible"},
    {"render", "render FILE INDEX [--direction 0..3] [--zoom 1..3] OUT.png", RenderCommand,
     TakesRender,
     "Draws one view of an object as the game draws its tile, from the draw group its record\n"
     "names (its base graphic): each layer's frame placed by\n"
     "its offsets in the tile's canvas (136x384 near, 68x192 medium, 34x96 far), mirrored\n"
     "where flagged, in stored order (the last on top), to the PNG file OUT.png (8-bit RGBA),\n"
     "replacing a file of that name. Layers naming a sprite or frame the archive lacks are\n"
     "left out and listed as notices.\n"
     "  FILE         the archive (only read)\n"
     "  INDEX        the object's index in the OBJD table, from 0\n"
     "  OUT.png      the picture written\n"
     "  --direction N  the view, a quarter turn from 0 to 3 (default 0)\n"
     "  --zoom N     1 far, 2 medium, 3 near (default 3)\n"
     "  --raw-alpha  show stored alpha as it is, not as a level from 0 to 31\n"
     "  --hide-transparent-index  draw stored pixels of the transparent index invisible\n"
     "  --reverse-layers  draw the last layer first"},
    {"import-sprite", "import-sprite FILE ID FRAME PICTURE [--depth PICTURE] [--no-backup]",
     ImportSpriteCommand, TakesSpriteImport,
     "Replaces frame FRAME of a version 1000 SPR2 sprite with a picture: colours mapped to the\n"
     "frame's palette (exact where present, else the nearest entry; the count of changed\n"
     "pixels is printed), alpha to 32 levels, depth from the depth picture, else the old\n"
     "frame's where the size matches, else 0. The other frames keep their bytes. The archive is\n"
     "rewritten through the rewrite that checks its layout and writes all or nothing.\n"
     "  FILE         the archive, rewritten\n"
     "  ID           the sprite chunk's ID, as `sprites` lists it\n"
     "  FRAME        the frame's index, from 0\n"
     "  PICTURE      a PNG or JPEG picture, or a Windows bitmap, with alpha or without\n"
     "  --depth PICTURE  a picture of the same size whose red channel is the depth\n"
     "  --no-backup  do not copy the archive to FILE.bak first\n"
     "Exits 5 when the sprite is not one Tessilor writes or the archive holds no palette."},
};

// The commands that write their archive or a new one modelled on it: "-" is no file they can
// write.
constexpr std::string_view kWritingCommands[] = {
    "set",   "new-guid", "set-description", "set-strings",  "set-menu", "import-thumbnail",
    "clone", "add-map",  "import-chunk",    "import-sprite"};

// An exact, case-sensitive match on the name; nullptr when no row matches.
const CommandEntry* FindCommand(std::string_view name) {
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const CommandEntry& entry) { return entry.name == name; });
    return found == std::end(kCommands) ? nullptr : found;
}

// Goes to the stream given: standard output for --help, standard error when no argument was given
// at all.
void PrintUsage(std::ostream& out) {
    out << "Usage: tessilor-cli COMMAND ARGUMENTS\n"
           "       tessilor-cli COMMAND --help    the command's arguments\n"
           "       tessilor-cli --version         the version (also -V)\n"
           "Commands:\n";
    for (const CommandEntry& command : kCommands)
        out << "  " << command.usage << '\n';
    out << "Options may stand anywhere after the command; after \"--\", every argument is a\n"
           "file or a value (a file named -x, say). A FILE of \"-\" is standard input, for the\n"
           "commands that only read their archive.\n"
           "Each command prints one JSON document. Exit status: 0 done, 1 (guids and catalog\n"
           "with --exit-code) a GUID is shared, 2 usage error, 3 the file is not a scannable\n"
           "archive (the outcome is still printed), 4 the file cannot be read or written (a\n"
           "read-only archive among them, or standard output), 5 the archive or the table is\n"
           "not one Tessilor can rewrite, 6 the archive changed since it was read, or another\n"
           "writer kept it: nothing was written, run it again.\n";
}

// Writes to standard output: the usage line, then `help` and `fields` where the row has them.
void PrintCommandHelp(const CommandEntry& command) {
    std::cout << "Usage: tessilor-cli " << command.usage << '\n';
    if (command.help != nullptr)
        std::cout << command.help << '\n';
    if (command.fields != nullptr)
        std::cout << command.fields();
}

// What CLI11 would take as an option: "-x" or "--x", but not a negative number.
bool LooksLikeOption(const std::string& argument) {
    // For example, "-x" and "--dir" look like options, while "-5", "-0.5" and "-" do not.
    return argument.size() > 1 && argument[0] == '-' && !(argument[1] >= '0' && argument[1] <= '9');
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// `commands` holds pointers returned by add_subcommand; they stay valid as long as `program`
// lives.
struct Parser {
    CLI::App program;
    std::vector<CLI::App*> commands; // one per entry of kCommands, in its order

    // The command that the line names, as an index into kCommands; -1 when none was parsed.
    int chosen() const {
        // The first parsed subcommand. Because exactly one is required, at most one can be parsed.
        for (std::size_t i = 0; i < commands.size(); ++i) {
            if (commands[i]->parsed())
                return static_cast<int>(i);
        }
        return -1;
    }
};

// Every command's options are bound to the same Arguments, but only the chosen command's are
// filled. commands[i] matches kCommands[i] because both follow the same loop order.
void Declare(Parser& parser, Arguments& arguments) {
    // On Windows CLI11 would take "/name" for an option, and a path such as /home/a.iff with it;
    // options start with "-" there too. The commands inherit this.
    parser.program.allow_windows_style_options(false);
    // Set before the subcommands are added, since a CLI11 subcommand copies its parent's help flag
    // when it is made.
    parser.program.set_help_flag("-h,--help");
    // Only the program has a version flag; "set --version" is not declared for a command.
    parser.program.set_version_flag("-V,--version", "tessilor-cli " TESSILOR_VERSION);
    // Exactly one command: a later argument that names a command (a file named "scan") is an
    // argument of the first.
    parser.program.require_subcommand(1);
    for (const CommandEntry& entry : kCommands) {
        parser.commands.push_back(parser.program.add_subcommand(entry.name));
        entry.declare(*parser.commands.back(), arguments);
    }
}

// The usage error in one sentence, from what CLI11 left in the parser: the arguments it could not
// place, the option its message names, or the arguments still missing.
std::string Problem(const Parser& parser, const CLI::ParseError& error,
                    const std::vector<std::string>& commandLine) {
    // How far CLI11 got: the command it reached, or -1 when it reached none.
    const int chosen = parser.chosen();
    const CLI::App* command = chosen < 0 ? nullptr : parser.commands[chosen];
    // The command's leftover arguments come before the program's.
    std::vector<std::string> unplaced = command ? command->remaining() : std::vector<std::string>();
    for (const std::string& argument : parser.program.remaining())
        unplaced.push_back(argument);
    std::erase(unplaced, "--"); // kept by CLI11 where it ended the options
    // The first "--" on the line, after the program's name. Arguments after it are never reported
    // as options.
    const auto mark = std::find(commandLine.begin() + 1, commandLine.end(), "--");
    // For example, in "strings a.iff 0 -- -x" the "-x" lies past the mark, so it is reported as an
    // unexpected argument, not an unknown option.
    const auto isOption = [&](const std::string& argument) {
        return LooksLikeOption(argument) &&
               std::find(commandLine.begin() + 1, mark, argument) != mark;
    };
    // For example, "tessilor-cli --frob" gives Unknown option "--frob"; "tessilor-cli frob" gives
    // Unknown command "frob".
    if (command == nullptr) {
        if (unplaced.empty())
            return "No command was given; see tessilor-cli --help.";
        return (isOption(unplaced[0]) ? "Unknown option " : "Unknown command ") +
               Quoted(unplaced[0]) + "; see tessilor-cli --help.";
    }
    const std::string name = kCommands[chosen].name;
    // Leftover arguments are reported before any other problem, and only the first of them is
    // named.
    if (!unplaced.empty())
        return UsageError(name,
                          (isOption(unplaced[0]) ? "Unknown option " : "Unexpected argument ") +
                              Quoted(unplaced[0]));
    // An option given twice, or without its value: CLI11's message begins with its name.
    for (const CLI::Option* option : command->get_options()) {
        // Only named options are matched, never positionals. count() tells the two cases apart:
        // above 1 means given twice, otherwise the value is missing. For example, "--dir needs
        // DIR".
        if (!option->get_positional() &&
            std::string_view(error.what()).starts_with(option->get_name() + ":"))
            return UsageError(name, option->count() > 1
                                        ? option->get_name() + " is given more than once"
                                        : option->get_name() + " needs " + option->get_type_name());
    }
    // Names every required argument that was not given. For example, "thumbnails a.iff" gives
    // "Missing --dir DIR (usage: tessilor-cli thumbnails FILE --dir DIR)." and "object" alone
    // gives "Missing FILE and INDEX".
    std::string missing;
    for (const CLI::Option* option : command->get_options()) {
        if (!option->get_required() || option->count() > 0)
            continue;
        missing += missing.empty() ? "Missing " : " and ";
        missing += option->get_positional() ? option->get_name()
                                            : option->get_name() + " " + option->get_type_name();
    }
    // Only when nothing is missing does CLI11's own message stand.
    return UsageError(name, missing.empty() ? std::string(error.what()) : missing);
}

struct Choice {
    const CommandEntry* command = nullptr; // nullptr: nothing to run, the status says how it ended
    int status = kDone;
};

// The inner try handles what parse throws. The outer one catches errors thrown while the parser is
// being declared.
Choice Parse(const std::vector<std::string>& commandLine, Arguments& arguments) {
    try {
        Parser parser;
        Declare(parser, arguments);
        // CLI11 takes the arguments last first, without the program's name.
        std::vector<std::string> reversed(commandLine.rbegin(), commandLine.rend() - 1);
        try {
            parser.program.parse(reversed);
        } catch (const CLI::CallForHelp&) {
            const int chosen = parser.chosen();
            // "tessilor-cli --help COMMAND" asks for the program's help.
            if (chosen < 0 || parser.program.get_help_ptr()->count() > 0)
                PrintUsage(std::cout);
            else
                PrintCommandHelp(kCommands[chosen]);
            return {nullptr, kDone};
        } catch (const CLI::CallForVersion& version) {
            // what() holds the text given to set_version_flag.
            std::cout << version.what() << '\n';
            return {nullptr, kDone};
        } catch (const CLI::ParseError& error) {
            // No command has been named yet at this point, so Fail adds no usage line; Problem
            // already adds one where a command was reached.
            return {nullptr, Fail(kUsageError, Problem(parser, error, commandLine))};
        }
        const int chosen = parser.chosen();
        if (chosen < 0) // a command is required: CLI11 has said so already
            return {nullptr, Fail(kUsageError, "No command was given; see tessilor-cli --help.")};
        // Points into kCommands, a constexpr array that lives as long as the program.
        return {&kCommands[chosen], kDone};
    } catch (const CLI::Error& error) {
        // Only a parser declared wrongly gets here: a fault of this program, not of its user.
        return {nullptr, Fail(kUsageError, std::string("the command line cannot be read: ") +
                                               error.what() + ".")};
    }
}

} // namespace

// A name that matches no row stands in place of the usage line. For example, UsageError("strings",
// "Missing INDEX") gives "Missing INDEX (usage: tessilor-cli strings FILE INDEX)."
std::string UsageError(std::string_view command, const std::string& problem) {
    const CommandEntry* entry = FindCommand(command);
    return problem + " (usage: tessilor-cli " +
           (entry ? std::string(entry->usage) : std::string(command)) + ").";
}

namespace {

// Runs the command that the command line names; `ran` is its name, or empty when none ran.
int RunParsedCommand(const std::vector<std::string>& commandLine, std::string_view& ran) {
    // With nothing after the program's name, the full usage goes to standard error with status 2,
    // and CLI11 is never called.
    if (commandLine.size() < 2) {
        PrintUsage(std::cerr);
        return kUsageError;
    }
    // Filled through the bindings Declare makes.
    Arguments arguments;
    const Choice choice = Parse(commandLine, arguments);
    if (choice.command == nullptr)
        return choice.status;
    // Set before the command runs, so WithOutputWritten can tell whether a writing command ran.
    ran = choice.command->name;
    // Named after parsing and before the run, so usage errors the command reports carry its usage
    // line, while Problem's sentences get theirs from Problem itself.
    NameRunningCommand(ran);
    // "-" is standard input, read whole before the command runs; a file named "-" is "./-".
    if (arguments.file == "-" || arguments.destination == "-") {
        const std::string_view name = choice.command->name;
        // A writing command is refused before standard input is read at all.
        if (std::find(std::begin(kWritingCommands), std::end(kWritingCommands), name) !=
            std::end(kWritingCommands))
            return Fail(kUsageError,
                        UsageError(name, std::string(name) +
                                             " writes a file, and standard input (-) is none: "
                                             "name the archive's file"));
        int status = kDone;
        // Read sets `status` when it gives nothing back.
        const auto standardInput = StandardInputArchive::Read(status);
        if (!standardInput)
            return status;
        arguments.file = standardInput->path();
        return choice.command->run(arguments);
    }
    return choice.command->run(arguments);
}

// Standard output carries the command's one document. When it cannot be written (a full disk, a
// closed descriptor), ending with success would pass a cut-off document, or none, for the answer.
int WithOutputWritten(int status, std::string_view command) {
    // errno is cleared so that a value found after the flushes comes from them.
    errno = 0;
    // The C++ stream is flushed first, then C's stdout, where Print writes with fputs.
    std::cout.flush();
    const bool flushed = std::fflush(stdout) == 0;
    // All three must hold: fflush succeeded, the stream is still good, and stdout carries no error
    // flag.
    if (flushed && std::cout && std::ferror(stdout) == 0)
        return status;
    std::string sentence = "Cannot write the output";
    if (errno != 0)
        sentence += std::string(": ") + std::strerror(errno);
    const bool wrote = std::find(std::begin(kWritingCommands), std::end(kWritingCommands),
                                 command) != std::end(kWritingCommands);
    // A writing command that succeeded has already changed its file, so the sentence says the
    // change stands. The status still becomes kFileError, whatever it was before.
    if (status == kDone && wrote)
        sentence += "; what " + std::string(command) + " changed was written all the same";
    return Fail(kFileError, sentence + ".");
}

} // namespace

// Every outcome passes through WithOutputWritten, including help, the version and usage errors; in
// those cases `ran` stays empty.
int RunCommandLine(const std::vector<std::string>& commandLine) {
    std::string_view ran;
    const int status = RunParsedCommand(commandLine, ran);
    return WithOutputWritten(status, ran);
}

} // namespace tessilor::cli
