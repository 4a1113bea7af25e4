#pragma once
// Pictures for thumbnails, in plain C++ so that the desktop program and tessilor-cli make the
// same pixels: fitting a picture into another's size, making a palette for it, and finding each
// colour's nearest palette entry. Reading and writing them as bitmap files is
// viewers/bitmap_codec.h.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessilor {

struct Rgba {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t alpha = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Pixels in rows from the top, each row from the left.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgba> pixels; // width * height

    const Rgba& at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

// The picture scaled to fit inside width x height keeping its proportions, centred on the
// background colour; transparent parts of the picture show the background.
Picture FitPicture(const Picture& picture, int width, int height, Rgba background);

// A palette of at most `colours` colours made for the picture: its own colours when it has no
// more, otherwise the averages of the boxes of a median cut. `keep` is always one of them, exact.
std::vector<Rgba> MakePalette(const Picture& picture, int colours, std::optional<Rgba> keep);

// The entry of a palette nearest to each colour (red, green and blue; the first of equally near
// ones), each colour looked up once however many pixels have it. Entry 0 for an empty palette.
class NearestInPalette {
  public:
    explicit NearestInPalette(std::vector<Rgba> palette) : palette_(std::move(palette)) {}
    std::uint32_t indexOf(const Rgba& colour);

  private:
    std::vector<Rgba> palette_;
    std::unordered_map<std::uint32_t, std::uint32_t> found_; // by colour, alpha left out
};

} // namespace tessilor
