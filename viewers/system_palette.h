#pragma once
// One entry of the display's system palette: the colour table of a display that shows 256
// colours at a time. The desktops Tessilor runs on draw in true colour and have no such table,
// so the display reports none and every entry reads as black. Tests give a palette of their own
// with ScopedSystemPalette.

#include <cstdint>
#include <functional>
#include <optional>

namespace tessilor {

struct SystemPaletteEntry {
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const SystemPaletteEntry&) const = default;
};

// The display's palette: the entry at an index, or nothing when the display has no palette or
// the index lies outside it.
using SystemPalette = std::function<std::optional<SystemPaletteEntry>(int index)>;

// The entry at `index`; black when the display has no system palette or the index lies outside
// it.
SystemPaletteEntry ReadSystemPaletteEntry(int index);

// Replaces the display's palette until the guard goes away (tests only).
class ScopedSystemPalette {
  public:
    explicit ScopedSystemPalette(SystemPalette palette);
    ~ScopedSystemPalette();
    ScopedSystemPalette(const ScopedSystemPalette&) = delete;
    ScopedSystemPalette& operator=(const ScopedSystemPalette&) = delete;

  private:
    SystemPalette previous_;
};

} // namespace tessilor
