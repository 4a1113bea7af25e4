#pragma once
// Archive text is single-byte text in the Windows-1252 code page.

#include <optional>
#include <string>
#include <string_view>

namespace tessilor {

// Each byte becomes one character; the five bytes the code page leaves undefined
// (0x81 0x8D 0x8F 0x90 0x9D) become the code points of the same value.
std::string Windows1252ToUtf8(std::string_view text);

// The UTF-8 text in the code page, one byte per character. Archive texts end at a NUL and the
// readers take control bytes as markers, so a NUL and every control character but tab, CR and
// LF are refused, as is every character the code page lacks (the five undefined bytes decode to
// control characters, so they are refused too) and text that is not UTF-8. On refusal gives
// nothing and puts into `refused` the words that name the first refused character, as in
// "the character \"中\" (U+4E2D), which the Windows-1252 code page lacks".
std::optional<std::string> Utf8ToWindows1252(std::string_view text, std::string& refused);

// "U+00A3": a code point as the user reads it in a message.
std::string CodePointName(char32_t codePoint);

} // namespace tessilor
