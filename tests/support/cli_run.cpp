#include "tests/support/cli_run.h"

namespace tessilor::testing {

CommandRun Cli(const std::vector<std::string>& arguments) {
    return RunProgram(TESSILOR_CLI, arguments);
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace tessilor::testing
