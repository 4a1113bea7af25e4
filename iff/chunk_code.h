#pragma once
// A four-character chunk type code ("OBJD", "rsmp", "BMP_").

#include <array>
#include <cstdint>
#include <string>

namespace tessilor {

class ChunkCode {
  public:
    constexpr ChunkCode(const char (&text)[5]) : chars_{text[0], text[1], text[2], text[3]} {}
    constexpr ChunkCode(std::uint8_t c0, std::uint8_t c1, std::uint8_t c2, std::uint8_t c3)
        : chars_{static_cast<char>(c0), static_cast<char>(c1), static_cast<char>(c2),
                 static_cast<char>(c3)} {}

    // The resource map stores each type code with its characters in reverse order.
    constexpr ChunkCode reversed() const { return ChunkCode(at(3), at(2), at(1), at(0)); }
    constexpr std::uint8_t at(int i) const { return static_cast<std::uint8_t>(chars_[i]); }
    std::string text() const { return std::string(chars_.data(), 4); }

    constexpr bool operator==(const ChunkCode&) const = default;

  private:
    std::array<char, 4> chars_;
};

} // namespace tessilor
