#pragma once
// Runs the scan and every archive reader on every entry of its table, as the main window and
// each resource window would, and checks the limits that no archive may push a reader past.
// Shared by the truncation sweep and the fuzz targets, so that both follow every reader.

#include <filesystem>
#include <string>

namespace tessilor::testing {

// Scans the archive at `path` and, when it scans, reads everything there is to read; string
// tables are exported into `exportFolder` and the exports removed again. Returns an empty text
// when every reader finished within its limits, otherwise what was exceeded.
std::string ExerciseReaders(const std::string& path, const std::filesystem::path& exportFolder);

} // namespace tessilor::testing
