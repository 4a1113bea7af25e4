/*
 * Fits pictures into a target size by averaging areas, builds palettes by median cut, and finds
 * each colour's nearest palette entry. Colours are packed into 24-bit keys without alpha, which
 * are used for counting, sorting and caching. FitPicture builds one coverage table per axis and
 * combines the two for each target pixel. MakePalette counts pixels per key and either returns the
 * picture's own colours or splits colour boxes. NearestInPalette searches the palette once per key
 * and reuses the answer.
 */
#include "viewers/thumbnail_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tessilor {

namespace {

// Red goes in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so (1, 2, 3) becomes 0x010203;
// colours differing only in alpha share a key.
std::uint32_t Key(const Rgba& colour) {
    return (std::uint32_t{colour.red} << 16) | (std::uint32_t{colour.green} << 8) | colour.blue;
}

Rgba FromKey(std::uint32_t key) {
    return {static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
            static_cast<std::uint8_t>(key), 255};
}

// Squared distance, at most 3 × 255² = 195075, which fits an int.
int Distance(const Rgba& a, const Rgba& b) {
    const int red = a.red - b.red;
    const int green = a.green - b.green;
    const int blue = a.blue - b.blue;
    return red * red + green * green + blue * blue;
}

// How much of each source pixel along one axis falls into each target pixel.
struct Coverage {
    // Index of the first covered source pixel; weights[k] belongs to source pixel first + k.
    int first = 0;
    std::vector<double> weights;
};

std::vector<Coverage> CoverageOf(int source, int target) {
    std::vector<Coverage> axis(static_cast<std::size_t>(target));
    // Source 3 and target 2 give a step of 1.5: target 0 covers [0, 1.5) with weights 1 and 0.5,
    // and target 1 covers [1.5, 3) from pixel 1 with weights 0.5 and 1.
    const double step = static_cast<double>(source) / target;
    for (int t = 0; t < target; ++t) {
        const double begin = t * step;
        // Clamped to the source so that rounding in (t + 1) * step cannot reach past the last
        // pixel.
        const double end = std::min<double>((t + 1) * step, source);
        Coverage& c = axis[static_cast<std::size_t>(t)];
        c.first = std::min(static_cast<int>(begin), source - 1);
        for (int s = c.first; s < source && s < end; ++s)
            c.weights.push_back(std::min<double>(end, s + 1) - std::max<double>(begin, s));
        // Ensures at least one weight, so the area FitPicture divides by is not zero.
        if (c.weights.empty())
            c.weights.push_back(1.0);
    }
    return axis;
}

// A box of the median cut: colours by key with their pixel counts.
struct ColourBox {
    std::vector<std::pair<std::uint32_t, std::uint64_t>> colours;
    // 0 is red, 1 green and 2 blue, matching the key shift 16 - 8 * channel.
    int channel = 0; // the channel of the widest range
    int range = 0;

    void measure() {
        int low[3] = {255, 255, 255};
        int high[3] = {0, 0, 0};
        for (const auto& [key, count] : colours) {
            for (int c = 0; c < 3; ++c) {
                const int value = static_cast<int>((key >> (16 - 8 * c)) & 0xFF);
                low[c] = std::min(low[c], value);
                high[c] = std::max(high[c], value);
            }
        }
        // Starting at -1 lets the first channel win in a non-empty box; the strict > gives ties to
        // red, then green.
        range = -1;
        for (int c = 0; c < 3; ++c) {
            if (high[c] - low[c] > range) {
                range = high[c] - low[c];
                channel = c;
            }
        }
    }
    Rgba average() const {
        std::uint64_t sum[3] = {0, 0, 0};
        std::uint64_t total = 0;
        for (const auto& [key, count] : colours) {
            for (int c = 0; c < 3; ++c)
                sum[c] += ((key >> (16 - 8 * c)) & 0xFF) * count;
            total += count;
        }
        const auto mean = [&](int c) {
            // Adding total / 2 rounds to nearest: a sum of 5 over a count of 2 gives 3.
            return static_cast<std::uint8_t>((sum[c] + total / 2) / total);
        };
        return {mean(0), mean(1), mean(2), 255};
    }
};

} // namespace

Picture FitPicture(const Picture& picture, int width, int height, Rgba background) {
    Picture fitted;
    fitted.width = width;
    fitted.height = height;
    // The fill is forced opaque; every written pixel is opaque too.
    background.alpha = 255;
    fitted.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                         background);
    // An empty source or target leaves the plain background.
    if (picture.width <= 0 || picture.height <= 0 || width <= 0 || height <= 0)
        return fitted;
    // The smaller ratio keeps proportions: 200 x 100 into 64 x 64 gives a scale of 0.32, w 64, h
    // 32, left 0 and top 16.
    const double scale = std::min(static_cast<double>(width) / picture.width,
                                  static_cast<double>(height) / picture.height);
    // Clamped to at least one pixel, so a very thin picture still shows.
    const int w = std::clamp(static_cast<int>(std::lround(picture.width * scale)), 1, width);
    const int h = std::clamp(static_cast<int>(std::lround(picture.height * scale)), 1, height);
    const int left = (width - w) / 2;
    const int top = (height - h) / 2;
    const std::vector<Coverage> across = CoverageOf(picture.width, w);
    const std::vector<Coverage> down = CoverageOf(picture.height, h);
    for (int y = 0; y < h; ++y) {
        const Coverage& rows = down[static_cast<std::size_t>(y)];
        for (int x = 0; x < w; ++x) {
            const Coverage& columns = across[static_cast<std::size_t>(x)];
            // The average of the covered pixels, their colours weighted by their opacity.
            double sum[3] = {0, 0, 0};
            double alpha = 0;
            double area = 0;
            for (std::size_t j = 0; j < rows.weights.size(); ++j) {
                for (std::size_t i = 0; i < columns.weights.size(); ++i) {
                    const double weight = rows.weights[j] * columns.weights[i];
                    const Rgba& p = picture.at(columns.first + static_cast<int>(i),
                                               rows.first + static_cast<int>(j));
                    // Weighting by opacity means transparent pixels add no colour, only area.
                    const double opacity = weight * p.alpha / 255.0;
                    sum[0] += opacity * p.red;
                    sum[1] += opacity * p.green;
                    sum[2] += opacity * p.blue;
                    alpha += opacity;
                    area += weight;
                }
            }
            // Cover is the opaque share of the area; the rest shows the background, so a fully
            // transparent area comes out as the background colour.
            const double cover = alpha / area;
            const double under[3] = {static_cast<double>(background.red),
                                     static_cast<double>(background.green),
                                     static_cast<double>(background.blue)};
            std::uint8_t out[3];
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<std::uint8_t>(
                    std::clamp(std::lround(sum[c] / area + (1 - cover) * under[c]), 0L, 255L));
            fitted.pixels[static_cast<std::size_t>(top + y) * static_cast<std::size_t>(width) +
                          static_cast<std::size_t>(left + x)] = {out[0], out[1], out[2], 255};
        }
    }
    return fitted;
}

std::vector<Rgba> MakePalette(const Picture& picture, int colours, std::optional<Rgba> keep) {
    std::unordered_map<std::uint32_t, std::uint64_t> counts;
    for (const Rgba& pixel : picture.pixels)
        ++counts[Key(pixel)];
    // The kept colour's pixels are removed from the counts, so it neither takes a slot twice nor
    // pulls any box average.
    if (keep)
        counts.erase(Key(*keep));
    // With 16 colours and a kept one, 15 slots remain for the rest.
    const int room = std::max(colours - (keep ? 1 : 0), 0);

    std::vector<Rgba> palette;
    if (keep)
        palette.push_back({keep->red, keep->green, keep->blue, 255});
    if (counts.size() <= static_cast<std::size_t>(room)) {
        std::vector<std::pair<std::uint32_t, std::uint64_t>> own(counts.begin(), counts.end());
        // Sorting by key gives a fixed order despite the unordered map.
        std::sort(own.begin(), own.end());
        for (const auto& [key, count] : own)
            palette.push_back(FromKey(key));
        return palette;
    }

    // Median cut: the box with the widest range of one channel is split at the median pixel
    // along that channel until there are enough boxes.
    std::vector<ColourBox> boxes(1);
    boxes[0].colours.assign(counts.begin(), counts.end());
    std::sort(boxes[0].colours.begin(), boxes[0].colours.end());
    boxes[0].measure();
    // Splits until the boxes fill the room, stopping early when no box has more than one colour.
    while (boxes.size() < static_cast<std::size_t>(room)) {
        auto widest =
            std::max_element(boxes.begin(), boxes.end(),
                             [](const auto& a, const auto& b) { return a.range < b.range; });
        if (widest->range <= 0 || widest->colours.size() < 2)
            break;
        ColourBox& box = *widest;
        const int shift = 16 - 8 * box.channel;
        std::sort(box.colours.begin(), box.colours.end(), [shift](const auto& a, const auto& b) {
            return ((a.first >> shift) & 0xFF) < ((b.first >> shift) & 0xFF);
        });
        std::uint64_t total = 0;
        for (const auto& entry : box.colours)
            total += entry.second;
        std::size_t cut = 0;
        // Moves past colours while the pixels seen stay within half the total: counts 1, 1, 1, 5
        // (total 8) stop the cut at 3, leaving [1, 1, 1] and [5].
        for (std::uint64_t seen = 0;
             cut + 1 < box.colours.size() && seen + box.colours[cut].second <= total / 2;)
            seen += box.colours[cut++].second;
        // Counts 5, 1, 1, 1 leave the cut at 0; the clamp moves it to 1, so both halves keep at
        // least one colour.
        cut = std::clamp<std::size_t>(cut, 1, box.colours.size() - 1);
        ColourBox upper;
        upper.colours.assign(box.colours.begin() + static_cast<std::ptrdiff_t>(cut),
                             box.colours.end());
        box.colours.resize(cut);
        box.measure();
        upper.measure();
        boxes.push_back(std::move(upper));
    }
    // When a colour is kept it stays at index 0, ahead of the box averages.
    for (const ColourBox& box : boxes)
        palette.push_back(box.average());
    return palette;
}

std::uint32_t NearestInPalette::indexOf(const Rgba& colour) {
    // A new key gets a placeholder of 0, which stays when the palette is empty; the search runs
    // only on the first sight of a colour.
    const auto [found, added] = found_.try_emplace(Key(colour), 0);
    if (added) {
        int best = INT32_MAX;
        for (std::size_t i = 0; i < palette_.size(); ++i) {
            const int distance = Distance(colour, palette_[i]);
            // The strict < keeps the first of equally near entries.
            if (distance < best) {
                best = distance;
                found->second = static_cast<std::uint32_t>(i);
            }
        }
    }
    return found->second;
}

} // namespace tessilor
