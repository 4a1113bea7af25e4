#pragma once
// tessilor-cli run from the tests as a script runs it. Built into the test program that names the
// program it tests in TESSILOR_CLI.

#include "tests/support/run_command.h"

#include <string>
#include <vector>

namespace tessilor::testing {

// Runs tessilor-cli with the arguments; standard error is kept apart.
CommandRun Cli(const std::vector<std::string>& arguments);

// Whether `part` stands anywhere in `text`.
bool Has(const std::string& text, const std::string& part);

} // namespace tessilor::testing
