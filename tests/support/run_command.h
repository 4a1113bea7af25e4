#pragma once
// Runs a program as a user or a script would, for the tests of tessilor-cli and tessilor.

#include <string>
#include <vector>

namespace tessilor::testing {

struct CommandRun {
    int status; // the exit status, or -1 when the program did not exit normally
    std::string out;
};

// Runs a shell command line and collects what it writes on standard output.
CommandRun RunCommand(const std::string& commandLine);

// The program followed by each argument quoted for the shell.
std::string CommandLine(const std::string& program, const std::vector<std::string>& arguments);

} // namespace tessilor::testing
