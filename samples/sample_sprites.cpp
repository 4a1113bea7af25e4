#include "samples/sample_sprites.h"

#include "viewers/sprite_drawing.h"
#include "viewers/sprites.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace tessilor::sample {

namespace {

using testing::Bytes;
using testing::PutLe16;
using testing::PutLe32;

// At the near zoom a tile's diamond is 128 by 64 pixels and a tile's height 78 pixels: the game's
// view from 30 degrees above the floor, turned 45 degrees.
constexpr float kHalfDiamondWidth = 64;
constexpr float kHalfDiamondHeight = 32;
constexpr float kUnitHeight = 78;
// The direction towards the viewer, along which every point of a pixel's line of sight lies.
constexpr float kViewX = 1, kViewY = 1, kViewZ = 2 * kHalfDiamondHeight / kUnitHeight;

constexpr std::uint8_t kTransparentIndex = 0;
constexpr int kShades = 31;
// Subpixels a side: a pixel's coverage gives its alpha.
constexpr int kSamples = 4;

struct Hit {
    float t = 0; // how far towards the viewer
    float normalX = 0, normalY = 0, normalZ = 0;
    Ramp ramp = Ramp::Upholstery;
};

// The nearest point of the solid on the line through (x, y, 0) towards the viewer.
bool NearestPoint(const Solid& solid, float x, float y, Hit& hit) {
    float near = (solid.z0 - 0) / kViewZ, far = (solid.z1 - 0) / kViewZ;
    int farAxis = 2;
    if (solid.shape == Solid::Box) {
        const float xNear = solid.x0 - x, xFar = solid.x1 - x; // kViewX is 1
        const float yNear = solid.y0 - y, yFar = solid.y1 - y;
        near = std::max({near, xNear, yNear});
        if (xFar < far) {
            far = xFar;
            farAxis = 0;
        }
        if (yFar < far) {
            far = yFar;
            farAxis = 1;
        }
        if (near > far)
            return false;
        hit.t = far;
        hit.normalX = farAxis == 0 ? 1.f : 0.f;
        hit.normalY = farAxis == 1 ? 1.f : 0.f;
        hit.normalZ = farAxis == 2 ? 1.f : 0.f;
        hit.ramp = solid.ramp;
        return true;
    }
    // Along the floor the line moves (1, 1) per unit: 2t^2 + 2t(ex + ey) + ex^2 + ey^2 - r^2 = 0.
    const float radius = (solid.x1 - solid.x0) / 2;
    const float ex = x - (solid.x0 + solid.x1) / 2, ey = y - (solid.y0 + solid.y1) / 2;
    const float b = ex + ey;
    const float discriminant = b * b - 2 * (ex * ex + ey * ey - radius * radius);
    if (discriminant < 0)
        return false;
    const float root = std::sqrt(discriminant);
    const float sideNear = (-b - root) / 2, sideFar = (-b + root) / 2;
    near = std::max(near, sideNear);
    const bool top = far <= sideFar;
    far = std::min(far, sideFar);
    if (near > far)
        return false;
    hit.t = far;
    if (top) {
        hit.normalX = hit.normalY = 0;
        hit.normalZ = 1;
    } else {
        hit.normalX = (ex + far) / radius;
        hit.normalY = (ey + far) / radius;
        hit.normalZ = 0;
    }
    hit.ramp = solid.ramp;
    return true;
}

// Lit from above, the viewer's left and a little behind.
std::uint8_t ShadeOf(const Hit& hit) {
    constexpr float lx = 0.35f, ly = 0.75f, lz = 1.2f;
    const float length = std::sqrt(lx * lx + ly * ly + lz * lz);
    const float lit =
        std::max(0.f, (hit.normalX * lx + hit.normalY * ly + hit.normalZ * lz) / length);
    const int shade = 1 + static_cast<int>(std::lround((0.3f + 0.7f * lit) * (kShades - 1)));
    return static_cast<std::uint8_t>(static_cast<int>(hit.ramp) * 32 + std::min(shade, kShades));
}

// 0 nearest the viewer; 255 is left for empty pixels.
std::uint8_t DepthOf(float t) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(128 - t * 64), 0l, 254l));
}

// The solids turned a half turn about the tile's centre: the object seen from behind.
std::vector<Solid> TurnedHalfway(std::vector<Solid> solids) {
    for (Solid& solid : solids) {
        solid = Solid{solid.shape, -solid.x1, -solid.x0, -solid.y1,
                      -solid.y0,   solid.z0,  solid.z1,  solid.ramp};
    }
    return solids;
}

// One view of the solids at a zoom (scale 1 near, 1/2 medium, 1/4 far), cropped to what it
// covers and placed in the tile's canvas.
SpriteFrame DrawView(const std::vector<Solid>& solids, const TileCanvas& canvas, float scale,
                     std::uint16_t paletteId) {
    const int pixels = canvas.width * canvas.height;
    std::vector<std::uint8_t> index(static_cast<std::size_t>(pixels), kTransparentIndex);
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(pixels), 0);
    std::vector<std::uint8_t> depth(static_cast<std::size_t>(pixels), 255);
    // The subpixels nearest the pixel's centre first: the first that meets a solid colours it.
    std::array<std::pair<float, float>, kSamples * kSamples> offsets;
    for (int k = 0; k < kSamples * kSamples; ++k)
        offsets[static_cast<std::size_t>(k)] = {
            (static_cast<float>(k % kSamples) + 0.5f) / kSamples,
            (static_cast<float>(k / kSamples) + 0.5f) / kSamples};
    std::stable_sort(offsets.begin(), offsets.end(), [](auto a, auto b) {
        return std::hypot(a.first - 0.5f, a.second - 0.5f) <
               std::hypot(b.first - 0.5f, b.second - 0.5f);
    });
    int left = canvas.width, right = -1, top = canvas.height, bottom = -1;
    for (int row = 0; row < canvas.height; ++row)
        for (int column = 0; column < canvas.width; ++column) {
            int covered = 0;
            Hit shown;
            for (const auto& [dx, dy] : offsets) {
                const float screenX =
                    (static_cast<float>(column - canvas.centre) + dx) / scale / kHalfDiamondWidth;
                const float screenY =
                    (static_cast<float>(row - canvas.baseline) + dy) / scale / kHalfDiamondHeight;
                const float floorX = (screenX + screenY) / 2, floorY = (screenY - screenX) / 2;
                Hit nearest;
                bool any = false;
                for (const Solid& solid : solids) {
                    Hit hit;
                    if (NearestPoint(solid, floorX, floorY, hit) && (!any || hit.t > nearest.t)) {
                        nearest = hit;
                        any = true;
                    }
                }
                if (!any)
                    continue;
                if (covered++ == 0)
                    shown = nearest;
            }
            if (covered == 0)
                continue;
            const auto at = static_cast<std::size_t>(row * canvas.width + column);
            index[at] = ShadeOf(shown);
            depth[at] = DepthOf(shown.t);
            const int full = kSamples * kSamples;
            alpha[at] =
                static_cast<std::uint8_t>(covered == full ? 255 : (covered * 31 + full - 1) / full);
            left = std::min(left, column);
            right = std::max(right, column);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
    SpriteFrame frame;
    frame.flags = kFrameColour | kFrameDepth | kFrameAlpha;
    frame.paletteId = paletteId;
    frame.transparentIndex = kTransparentIndex;
    frame.state = FrameState::Decoded;
    if (right < 0)
        return frame; // nothing to draw: an empty frame
    frame.width = right - left + 1;
    frame.height = bottom - top + 1;
    frame.x = static_cast<std::int16_t>(left);
    frame.y = static_cast<std::int16_t>(top);
    for (int row = top; row <= bottom; ++row)
        for (int column = left; column <= right; ++column) {
            const auto at = static_cast<std::size_t>(row * canvas.width + column);
            frame.index.push_back(index[at]);
            frame.alpha.push_back(alpha[at]);
            frame.depth.push_back(depth[at]);
            frame.kind.push_back(alpha[at] == 0     ? PixelKind::Transparent
                                 : alpha[at] == 255 ? PixelKind::Opaque
                                                    : PixelKind::Translucent);
        }
    return frame;
}

} // namespace

SampleGraphics DrawSampleObject(const std::vector<Solid>& solids, std::uint16_t spriteId,
                                std::uint16_t paletteId, bool sameEveryWay) {
    // Frames zoom by zoom from near, each the front and then the back: frame
    // views * (3 - zoom) + view.
    std::vector<std::vector<Solid>> views = {solids};
    if (!sameEveryWay)
        views.push_back(TurnedHalfway(solids));
    const auto viewCount = static_cast<std::uint32_t>(views.size());
    std::vector<std::vector<std::uint8_t>> frameBytes;
    std::vector<SpriteFrame> frames;
    for (std::uint32_t zoom = 3; zoom >= 1; --zoom)
        for (const auto& view : views) {
            const TileCanvas canvas = CanvasForZoom(zoom);
            frames.push_back(
                DrawView(view, canvas, 1.f / static_cast<float>(1 << (3 - zoom)), paletteId));
            auto bytes = EncodeSpr2Frame(frames.back());
            if (!bytes.ok())
                std::abort(); // the views are far smaller than a row record can count
            frameBytes.push_back(std::move(bytes).value());
        }
    SampleGraphics graphics;
    graphics.sprite = LayOutSpr2(paletteId, frameBytes);

    // A quarter turn shows the object mirrored, as the symmetric solids look from there: the odd
    // directions draw the even ones' frames flipped about the tile's centre (a round object's
    // one view stands as it is).
    Bytes& group = graphics.drawGroup;
    PutLe16(group, 20000);
    PutLe16(group, 12);
    for (int turn = 0; turn < 4; ++turn)
        for (std::uint32_t zoom = 1; zoom <= 3; ++zoom) {
            const bool behind = turn >= 2 && !sameEveryWay;
            const std::uint16_t frameIndex =
                static_cast<std::uint16_t>(viewCount * (3 - zoom) + (behind ? 1 : 0));
            const SpriteFrame& frame = frames[frameIndex];
            const TileCanvas canvas = CanvasForZoom(zoom);
            const bool mirrored = turn % 2 == 1 && !sameEveryWay;
            // The frame's lower-left corner from the tile's centre and baseline.
            int x = frame.x - canvas.centre;
            const int y = frame.y + frame.height - canvas.baseline;
            if (mirrored)
                x = -x - frame.width;
            PutLe16(group, 1);
            group.push_back(static_cast<std::uint8_t>(DirectionBit(turn)));
            group.push_back(static_cast<std::uint8_t>(zoom));
            PutLe16(group, 0); // type
            PutLe16(group, spriteId);
            PutLe16(group, frameIndex);
            PutLe16(group, mirrored ? kLayerMirrored : 0);
            PutLe16(group, static_cast<std::uint16_t>(x));
            PutLe16(group, static_cast<std::uint16_t>(y));
        }
    return graphics;
}

Bytes SpritePalette() {
    constexpr std::array<std::array<int, 3>, 8> kRamps = {{
        {150, 45, 40},   // upholstery
        {95, 58, 32},    // dark wood
        {205, 155, 98},  // light wood
        {180, 182, 188}, // stone
        {250, 212, 105}, // lamp shade
        {135, 142, 152}, // metal
        {125, 72, 42},   // bakelite
        {236, 226, 196}, // cream
    }};
    Bytes out;
    PutLe32(out, 1);   // version
    PutLe32(out, 256); // colours
    out.resize(16, 0);
    for (int k = 0; k < 256; ++k) {
        const int shade = k % 32;
        const auto& base = kRamps[static_cast<std::size_t>(k / 32)];
        for (int channel = 0; channel < 3; ++channel) {
            // Shade 0 of every ramp is unused; entry 0 is the transparent key, magenta.
            int value = k == 0 ? (channel == 1 ? 0 : 255) : 0;
            if (shade > 0) {
                const float light = static_cast<float>(shade) / kShades;
                value =
                    static_cast<int>(static_cast<float>(base[static_cast<std::size_t>(channel)]) *
                                     (0.25f + 0.95f * light));
                if (light > 0.85f)
                    value +=
                        static_cast<int>(static_cast<float>(255 - value) * (light - 0.85f) * 2);
            }
            out.push_back(static_cast<std::uint8_t>(std::clamp(value, 0, 255)));
        }
    }
    return out;
}

} // namespace tessilor::sample
