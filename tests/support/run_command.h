#pragma once
// Runs a program as a user or a script would, for the tests of tessilor-cli and tessilor.

#include <string>
#include <vector>

namespace tessilor::testing {

struct CommandRun {
    int status; // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err = {}; // what it wrote on standard error, where it was kept
};

// Runs the program with the arguments, each passed exactly as it stands (UTF-8, also on Windows,
// where the program receives them as UTF-16), and collects standard output and standard error.
// It runs in `workingFolder` when one is given.
CommandRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& workingFolder = {});

#ifndef _WIN32
// Runs a shell command line and collects what it writes on standard output.
CommandRun RunCommand(const std::string& commandLine);

// The program followed by each argument quoted for the shell.
std::string CommandLine(const std::string& program, const std::vector<std::string>& arguments);

// RunProgram as the unprivileged user "nobody" when this process is root, which may write any
// file; as this process's user otherwise. (On Windows the whole test run is made by an
// unprivileged user.)
CommandRun RunProgramWithoutRoot(const std::string& program,
                                 const std::vector<std::string>& arguments);
#endif

} // namespace tessilor::testing
