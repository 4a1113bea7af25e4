#pragma once
// tessilor-cli run from the tests as a script runs it, and the JSON documents it prints read as
// values. Built into the test program that names the program it tests in TESSILOR_CLI.

#include "tests/support/run_command.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace tessilor::testing {

// Runs tessilor-cli with the arguments; standard error is kept apart.
CommandRun Cli(const std::vector<std::string>& arguments);

// Whether `part` stands anywhere in `text`.
bool Has(const std::string& text, const std::string& part);

// The JSON document that the run printed on standard output; a discarded value, which equals
// nothing, when it printed none or printed text that is no JSON.
nlohmann::json Document(const CommandRun& run);

// The value at a JSON pointer ("/objects/3/price"); a discarded value when the document holds
// none there.
nlohmann::json At(const nlohmann::json& document, const std::string& pointer);

} // namespace tessilor::testing
