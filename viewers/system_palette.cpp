/*
 * Holds one shared palette function, at first one reporting none; reads fall back to black, and
 * each ScopedSystemPalette swaps a palette in and restores the one it replaced.
 */
#include "viewers/system_palette.h"

#include <utility>

namespace tessilor {

namespace {

// A true-colour display has no colour table to ask.
std::optional<SystemPaletteEntry> NoSystemPalette(int) {
    return std::nullopt;
}

SystemPalette& CurrentPalette() {
    static SystemPalette palette = NoSystemPalette;
    return palette;
}

} // namespace

SystemPaletteEntry ReadSystemPaletteEntry(int index) {
    const SystemPalette& palette = CurrentPalette();
    // An empty function that a guard installs also reads as black.
    if (!palette)
        return {};
    return palette(index).value_or(SystemPaletteEntry{});
}

ScopedSystemPalette::ScopedSystemPalette(SystemPalette palette)
    : previous_(std::exchange(CurrentPalette(), std::move(palette))) {}

ScopedSystemPalette::~ScopedSystemPalette() {
    CurrentPalette() = std::move(previous_);
}

} // namespace tessilor
