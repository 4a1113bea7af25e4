/*
 * Thin helpers for the CLI tests: they run the program named by TESSILOR_CLI through RunProgram,
 * then parse its standard output and look values up in it without throwing.
 */
#include "tests/support/cli_run.h"

namespace tessilor::testing {

CommandRun Cli(const std::vector<std::string>& arguments) {
    return RunProgram(TESSILOR_CLI, arguments);
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

nlohmann::json Document(const CommandRun& run) {
    return nlohmann::json::parse(run.out, nullptr, false);
}

nlohmann::json At(const nlohmann::json& document, const std::string& pointer) {
    const nlohmann::json::json_pointer at(pointer);
    // Checking for a discarded document and a missing path first keeps at() from throwing on an
    // absent value.
    if (document.is_discarded() || !document.contains(at))
        return nlohmann::json::value_t::discarded;
    return document.at(at);
}

} // namespace tessilor::testing
