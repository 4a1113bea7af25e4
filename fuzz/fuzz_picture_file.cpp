// Feeds arbitrary bytes to the picture decoder of import-thumbnail (Windows bitmaps, PNG and
// JPEG); a decoder that crashes, reads outside the bytes, hangs, or returns a picture larger than
// the bound or whose pixels do not match its size is a finding.

#include "viewers/bitmap_codec.h"
#include "viewers/picture_file.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto picture = tessilor::DecodePictureFile({data, size});
    if (!picture)
        return 0;
    const auto& p = picture.value();
    const auto pixels = static_cast<std::uint64_t>(p.width) * static_cast<std::uint64_t>(p.height);
    if (p.width <= 0 || p.height <= 0 || pixels > tessilor::kLargestBitmap ||
        p.pixels.size() != pixels) {
        std::fprintf(stderr, "limit passed: a %d x %d picture of %zu pixels\n", p.width, p.height,
                     p.pixels.size());
        std::abort();
    }
    return 0;
}
