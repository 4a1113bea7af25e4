// Feeds arbitrary bytes to the scan and to every archive reader, entry by entry; a reader that
// crashes, reads outside memory, hangs or passes one of its limits is a finding.

#include "fuzz/input_file.h"
#include "tests/support/exercise_readers.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = tessilor::fuzz::WriteInput(data, size);
    const std::string broken =
        tessilor::testing::ExerciseReaders(path, tessilor::fuzz::ExportFolder());
    if (!broken.empty()) {
        std::fprintf(stderr, "limit passed: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
