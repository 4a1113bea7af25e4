#pragma once
// Archive text is single-byte text in the Windows-1252 code page.

#include <string>
#include <string_view>

namespace tessilor {

// Each byte becomes one character; the five bytes the code page leaves undefined
// (0x81 0x8D 0x8F 0x90 0x9D) become the code points of the same value.
std::string Windows1252ToUtf8(std::string_view text);

} // namespace tessilor
