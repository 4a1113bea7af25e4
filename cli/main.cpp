// tessilor-cli: the archive core on the command line. Each command prints one JSON document on
// standard output; errors go to standard error as one sentence.

#include "cli/cli_support.h"

#include <cstring>
#include <iostream>

namespace {

using namespace tessilor::cli;

struct CommandEntry {
    const char* name;
    const char* usage;
    Command run;
};

constexpr CommandEntry kCommands[] = {
    {"scan", "scan FILE", ScanCommand},
    {"objects", "objects FILE", ObjectsCommand},
    {"object", "object FILE INDEX", ObjectCommand},
    {"set", "set FILE INDEX NAME=VALUE...", SetCommand},
    {"description", "description FILE INDEX", DescriptionCommand},
    {"strings", "strings FILE INDEX", StringsCommand},
    {"export-strings", "export-strings FILE INDEX [--dir DIR]", ExportStringsCommand},
    {"bhav", "bhav FILE INDEX", BhavCommand},
    {"dgrp", "dgrp FILE INDEX", DgrpCommand},
    {"ttas", "ttas FILE INDEX", TtasCommand},
    {"palette", "palette FILE INDEX", PaletteCommand},
    {"thumbnails", "thumbnails FILE --dir DIR", ThumbnailsCommand},
    {"guids", "guids PATH...", GuidsCommand},
};

void PrintUsage(std::ostream& out) {
    out << "Usage: tessilor-cli COMMAND ARGUMENTS\nCommands:\n";
    for (const CommandEntry& command : kCommands)
        out << "  " << command.usage << '\n';
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        PrintUsage(std::cerr);
        return kUsageError;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        PrintUsage(std::cout);
        return kDone;
    }
    for (const CommandEntry& command : kCommands) {
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(Arguments(argv + 2, argv + argc));
    }
    return Fail(kUsageError, std::string("Unknown command \"") + argv[1] + "\"; see tessilor-cli --help.");
}
