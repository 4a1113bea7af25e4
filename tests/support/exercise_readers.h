#pragma once
// Runs the scan and every archive reader on every entry of its table, as the main window and
// each resource window would, and checks the limits that no archive may push a reader past.
// Shared by the truncation sweep and the fuzz targets, so that both follow every reader.

#include <string>

namespace tessilor::testing {

// Scans the archive at `path` and, when it scans, reads everything there is to read. Returns
// an empty text when every reader finished within its limits, otherwise what was exceeded.
std::string ExerciseReaders(const std::string& path);

} // namespace tessilor::testing
