// tessilor-cli: the archive core on the command line. Each command prints one JSON document on
// standard output; errors go to standard error as one sentence.

#include "cli/cli_support.h"
#include "cli/command_line.h"

#include "iff/atomic_file.h"
#include "iff/standard_streams.h"

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include "iff/file_path.h"
#include "iff/windows_api.h"

#include <fcntl.h>
#include <io.h>
#endif

namespace {

// The command line as UTF-8: the program name, the command and its arguments.
int Run(const std::vector<std::string>& commandLine) {
    tessilor::OpenClosedStandardStreams();
#ifdef SIGXFSZ
    // A write past the file-size limit (ulimit -f) then fails like a full disk and is reported,
    // instead of ending the program with its new file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    // What a write could not keep of a replaced file, and leftovers it removed, go with errors.
    tessilor::SetNoticeSink([](const std::string& notice) {
        std::cerr << tessilor::cli::kErrorPrefix << notice << "\n";
    });
    return tessilor::cli::RunCommandLine(commandLine);
}

} // namespace

#ifdef _WIN32
// Windows hands the arguments over as UTF-16: the narrow argv would hold "?" for every character
// outside the ANSI code page. What the program prints is UTF-8, and a console shows it as such;
// lines end in "\n" as on every other system.
int wmain(int argc, wchar_t** argv) {
    ::SetConsoleOutputCP(CP_UTF8);
    ::_setmode(::_fileno(stdin), _O_BINARY); // an archive given as "-"
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    std::vector<std::string> commandLine;
    for (int i = 0; i < argc; ++i)
        commandLine.push_back(tessilor::Utf8FromWide(argv[i]));
    return Run(commandLine);
}
#else
int main(int argc, char** argv) {
    return Run(std::vector<std::string>(argv, argv + argc));
}
#endif
