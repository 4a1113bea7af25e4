#pragma once
// The command line of tessilor-cli: which command runs, with which arguments.

#include <string>
#include <string_view>
#include <vector>

namespace tessilor::cli {

// Parses the command line (the program's name, the command and its arguments, as UTF-8), then
// runs the command; gives the exit status. Help, the version and usage errors end here.
int RunCommandLine(const std::vector<std::string>& commandLine);

// A usage error of `command` as one sentence: the problem, then the command's usage line.
std::string UsageError(std::string_view command, const std::string& problem);

} // namespace tessilor::cli
