// tessilor-cli: the archive core on the command line. Each command prints one JSON document on
// standard output; errors go to standard error as one sentence.

#include "cli/cli_support.h"

#include "tessilor_version.h"

#include "iff/atomic_file.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <iostream>
#include <string>

#ifdef _WIN32
#include "iff/file_path.h"
#include "iff/windows_api.h"

#include <fcntl.h>
#include <io.h>
#endif

namespace {

using namespace tessilor::cli;

struct CommandEntry {
    const char* name;
    const char* usage;
    Command run;
    // What `tessilor-cli COMMAND --help` prints below the usage: the arguments and, for the
    // writing commands, the fields and the files they write.
    const char* help = nullptr;
    std::string (*fields)() = nullptr;
};

constexpr CommandEntry kCommands[] = {
    {"scan", "scan FILE", ScanCommand,
     "Checks the archive's header, finds its resource map and prints the outcome, where each\n"
     "known chunk type stands in the map, and every table of the chunk catalog (offset, ID and\n"
     "name of each entry; for objects also the catalog ID and the object name).\n"
     "  FILE   the archive\n"
     "Exits 0 whatever the outcome, when the file could be read."},
    {"objects", "objects FILE", ObjectsCommand,
     "Lists the objects as the main window does: the row (name and chunk ID), price, room,\n"
     "type, catalog name and the thumbnail's position.\n"
     "  FILE   the archive"},
    {"object", "object FILE INDEX", ObjectCommand,
     "Prints every field of one object, as the Object Attributes dialog shows them.\n"
     "  FILE   the archive\n"
     "  INDEX  the object's index in the OBJD table, from 0 (its row in `objects`)"},
    {"set", "set FILE INDEX NAME=VALUE...", SetCommand,
     "Changes fields of one object in place, then prints the object as `object` does. The\n"
     "archive keeps its length and every other byte. Every value is checked before the file\n"
     "is touched; the groups are written in the order Scores, BuyMode, Value, Skills, Guids.\n"
     "The archive is first copied to FILE.bak, unless --no-backup stands anywhere after set.\n"
     "  FILE        the archive, written in place\n"
     "  INDEX       the object's index in the OBJD table, from 0\n"
     "  NAME=VALUE  a field and its new value, one or more:",
     SettableFieldsHelp},
    {"description", "description FILE INDEX", DescriptionCommand,
     "Prints the catalog name, developer notes and description of a CTSS entry.\n"
     "  FILE   the archive\n"
     "  INDEX  the entry's index in the CTSS table, from 0; -1 prints the texts shown for an\n"
     "         object without a description"},
    {"strings", "strings FILE INDEX", StringsCommand,
     "Prints the strings of a string table.\n"
     "  FILE   the archive\n"
     "  INDEX  the table's index in the STR# table, from 0"},
    {"export-strings", "export-strings FILE INDEX [--dir DIR]", ExportStringsCommand,
     "Writes a string table as text, as the Strings Editor exports it, to a file named\n"
     "\"#\" ID \"#\" NAME \".cst\", replacing a file of that name; prints its path.\n"
     "  FILE     the archive (only read)\n"
     "  INDEX    the table's index in the STR# table, from 0\n"
     "  --dir DIR  the folder written into; without it, the current folder"},
    {"bhav", "bhav FILE INDEX", BhavCommand,
     "Prints a behaviour function instruction by instruction.\n"
     "  FILE   the archive\n"
     "  INDEX  the function's index in the BHAV table, from 0"},
    {"dgrp", "dgrp FILE INDEX", DgrpCommand,
     "Prints the rows of a draw group.\n"
     "  FILE   the archive\n"
     "  INDEX  the group's index in the DGRP table, from 0"},
    {"ttas", "ttas FILE INDEX", TtasCommand,
     "Prints the pie-menu strings of a TTAs entry and the menu tree they make.\n"
     "  FILE   the archive\n"
     "  INDEX  the entry's index in the TTAs table, from 0"},
    {"palette", "palette FILE INDEX", PaletteCommand,
     "Prints the colours of a palette as red, green, blue.\n"
     "  FILE   the archive\n"
     "  INDEX  the palette's index in the PALT table, from 0"},
    {"thumbnails", "thumbnails FILE --dir DIR", ThumbnailsCommand,
     "Writes the body of every BMP_ entry, as stored, to DIR/thumbnail-J.bmp (J from 0),\n"
     "replacing files of those names once all are written, and lists them. A failed command\n"
     "leaves the folder as it was: earlier files unchanged, a folder it made removed.\n"
     "  FILE      the archive (only read)\n"
     "  --dir DIR  the folder written into, made when missing"},
    {"guids", "guids PATH...", GuidsCommand,
     "Lists each GUID that two or more objects hold, in one archive or across several, with\n"
     "the objects that hold it; files that cannot be scanned are listed under \"unreadable\".\n"
     "  PATH   an archive, or a folder walked for files whose names end in \".iff\" in any case\n"
     "Exits 0 whenever it ran."},
    {"clone", "clone SRC DEST [--unique-in DIR]... [--replace]", CloneCommand,
     "Writes a copy of an archive in which every object's GUID (\"Artist:\" and \"Object #:\")\n"
     "is a fresh random value: not 0, not another object's of the copy, not held by any object\n"
     "of the archives under the folders searched. Everything else stays byte for byte; the\n"
     "copy is named only once it is whole. Prints each object's old and new GUID.\n"
     "  SRC              the archive copied (only read)\n"
     "  DEST             the copy\n"
     "  --unique-in DIR  a folder (or archive) whose GUIDs the fresh ones avoid, searched as\n"
     "                   `guids` searches; may be given more than once; by default DEST's folder\n"
     "  --replace        replace an existing DEST (without it, an existing DEST exits 2)"},
    {"set-description", "set-description FILE INDEX NAME=TEXT... [--no-backup]",
     SetDescriptionCommand,
     "Changes the texts of a CTSS entry, then prints it as `description` does, read back.\n"
     "The archive is rewritten whole (a new file, flushed, renamed over the old one) after it\n"
     "was first copied to FILE.bak, unless --no-backup stands anywhere after the command.\n"
     "  FILE       the archive\n"
     "  INDEX      the entry's index in the CTSS table, from 0\n"
     "  NAME=TEXT  catalogName, developerNotes or description, and its UTF-8 text; the last\n"
     "             value of a field named twice counts\n"
     "Exits 5 when the archive or the table is not one Tessilor can rewrite; 6 when it changed."},
    {"set-strings", "set-strings FILE INDEX N=TEXT... N.comment=TEXT... [--no-backup]",
     SetStringsCommand,
     "Changes strings of a string table, then prints it as `strings` does, read back. The\n"
     "archive is rewritten and backed up as set-description does.\n"
     "  FILE       the archive\n"
     "  INDEX      the table's index in the STR# table, from 0\n"
     "  N=TEXT     the string that `strings` shows as N (from 0)\n"
     "  N.comment=TEXT  its comment\n"
     "The bytes 1, 3 and the pound sign end a list for the readers and are refused.\n"
     "Exits 5 when the archive or the table is not one Tessilor can rewrite."},
    {"set-menu", "set-menu FILE INDEX N=TEXT... N.note=TEXT... [--no-backup]", SetMenuCommand,
     "Changes pie-menu texts of a TTAs entry, then prints it as `ttas` does, read back. The\n"
     "archive is rewritten and backed up as set-description does.\n"
     "  FILE       the archive\n"
     "  INDEX      the entry's index in the TTAs table, from 0\n"
     "  N=TEXT     the whole text (\"/\" included) that `ttas` shows as N, from 0\n"
     "  N.note=TEXT  its developer note\n"
     "Exits 5 when the archive or the table is not one Tessilor can rewrite."},
    {"import-thumbnail", "import-thumbnail FILE INDEX PICTURE [--no-backup] [--dir DIR]",
     ImportThumbnailCommand,
     "Replaces the body of a BMP_ entry with a picture, made a Windows bitmap of the old\n"
     "thumbnail's width, height and bit depth (scaled to fit, keeping its proportions, on the\n"
     "old picture's corner colour; 8 bits or fewer get a palette made for the picture), through\n"
     "the rewrite that checks the archive's layout and writes all or nothing. Prints the entry\n"
     "as `thumbnails` does, read back from the file.\n"
     "  FILE         the archive, rewritten\n"
     "  INDEX        the entry's index in the BMP_ table, from 0\n"
     "  PICTURE      a Windows bitmap (.bmp) of 1, 4, 8, 16, 24 or 32 bits, uncompressed or with\n"
     "               bit-field masks; other formats: convert them first, or use the desktop\n"
     "               program, which reads every format Qt reads\n"
     "  --no-backup  do not copy the archive to FILE.bak first\n"
     "  --dir DIR    also write the new thumbnail to DIR/thumbnail-INDEX.bmp\n"
     "Exits 5 when the archive or the old thumbnail is not one Tessilor can rewrite."},
};

void PrintUsage(std::ostream& out) {
    out << "Usage: tessilor-cli COMMAND ARGUMENTS\n"
           "       tessilor-cli COMMAND --help    the command's arguments\n"
           "       tessilor-cli --version\n"
           "Commands:\n";
    for (const CommandEntry& command : kCommands)
        out << "  " << command.usage << '\n';
    out << "Each command prints one JSON document. Exit status: 0 done, 2 usage error, 3 the file\n"
           "is not a scannable archive (the outcome is still printed), 4 the file cannot be read\n"
           "or written (a read-only archive among them), 5 the archive or the table is not one\n"
           "Tessilor can rewrite, 6 the archive changed since it was read, or another writer kept\n"
           "it: nothing was written, run it again.\n";
}

void PrintCommandHelp(const CommandEntry& command) {
    std::cout << "Usage: tessilor-cli " << command.usage << '\n';
    if (command.help != nullptr)
        std::cout << command.help << '\n';
    if (command.fields != nullptr)
        std::cout << command.fields();
}

bool IsHelp(const std::string& argument) {
    return argument == "--help" || argument == "-h";
}

// The command line as UTF-8: the program name, the command and its arguments.
int Run(const Arguments& all) {
#ifdef SIGXFSZ
    // A write past the file-size limit (ulimit -f) then fails like a full disk and is reported,
    // instead of ending the program with its new file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // What a write could not keep of a replaced file, and leftovers it removed, go with errors.
    tessilor::SetNoticeSink([](const std::string& notice) { std::cerr << notice << "\n"; });
    if (all.size() < 2) {
        PrintUsage(std::cerr);
        return kUsageError;
    }
    if (IsHelp(all[1])) {
        PrintUsage(std::cout);
        return kDone;
    }
    if (all[1] == "--version") {
        std::cout << "tessilor-cli " TESSILOR_VERSION "\n";
        return kDone;
    }
    for (const CommandEntry& command : kCommands) {
        if (all[1] != command.name)
            continue;
        const Arguments arguments(all.begin() + 2, all.end());
        // "--help" anywhere after the command asks for its help; a file of that name is
        // reached as ./--help.
        if (std::any_of(arguments.begin(), arguments.end(), IsHelp)) {
            PrintCommandHelp(command);
            return kDone;
        }
        return command.run(arguments);
    }
    return Fail(kUsageError, "Unknown command \"" + all[1] + "\"; see tessilor-cli --help.");
}

} // namespace

#ifdef _WIN32
// Windows hands the arguments over as UTF-16: the narrow argv would hold "?" for every character
// outside the ANSI code page. What the program prints is UTF-8, and a console shows it as such;
// lines end in "\n" as on every other system.
int wmain(int argc, wchar_t** argv) {
    ::SetConsoleOutputCP(CP_UTF8);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    Arguments all;
    for (int i = 0; i < argc; ++i)
        all.push_back(tessilor::Utf8FromWide(argv[i]));
    return Run(all);
}
#else
int main(int argc, char** argv) {
    return Run(Arguments(argv, argv + argc));
}
#endif
