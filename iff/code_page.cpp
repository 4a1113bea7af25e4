/*
 * Converts text between UTF-8 and the single-byte Windows-1252 code page. Decoding maps each byte
 * to one code point, using kHighControls only for 0x80..0x9F, and encodes it with AppendUtf8.
 * Encoding walks the text with NextCodePoint and stops at the first character that fails one of
 * four checks, in this order: malformed UTF-8, NUL, refused control, no byte in the code page.
 * Characters that pass are mapped back through ByteFor, which searches the same table.
 */
#include "iff/code_page.h"

#include <cstdint>
#include <cstdio>

namespace tessilor {

namespace {

// Code points of the bytes 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Three bytes at most suffice, since its only caller passes bytes or table entries, all below
// 0x10000. Example: 0xE9 is below 0x800, so it becomes 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
void AppendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// The next character of UTF-8 text at `at`, moving `at` past it; nothing when the bytes there are
// not a shortest-form UTF-8 character of a Unicode scalar value.
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    int length;
    char32_t codePoint;
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return std::nullopt;
    }
    // Nothing is read past the text's end: a character cut short by the end is refused before its
    // continuation bytes are looked at.
    if (text.size() - at < static_cast<std::size_t>(length))
        return std::nullopt;
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<std::uint8_t>(text[at + static_cast<std::size_t>(i)]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    // Example: E0 80 80 decodes to 0 with length 3, below 0x800, so it is refused; two-byte forms
    // need no test because their lead is at least 0xC2.
    const bool overlong =
        (length == 3 && codePoint < 0x800) || (length == 4 && codePoint < 0x10000);
    // Example: F4 90 80 80 decodes to 0x110000 and is refused, as are UTF-16 surrogates.
    if (overlong || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return std::nullopt;
    at += static_cast<std::size_t>(length);
    return codePoint;
}

std::optional<std::uint8_t> ByteFor(char32_t codePoint) {
    // ASCII and 0xA0..0xFF map to the byte of the same value; any other code point is looked up in
    // the table, and its index i gives byte 0x80 + i.
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<std::uint8_t>(codePoint);
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == codePoint)
            return static_cast<std::uint8_t>(0x80 + i);
    }
    return std::nullopt;
}

bool IsRefusedControl(char32_t codePoint) {
    const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
    return control && codePoint != '\t' && codePoint != '\r' && codePoint != '\n';
}

} // namespace

std::string CodePointName(char32_t codePoint) {
    char name[16];
    std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(codePoint));
    return name;
}

std::optional<std::string> Utf8ToWindows1252(std::string_view text, std::string& refused) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const auto codePoint = NextCodePoint(text, at);
        if (!codePoint) {
            refused = "bytes that are not UTF-8 text (at byte " + std::to_string(start) + ")";
            return std::nullopt;
        }
        if (*codePoint == 0) {
            refused = "a NUL character (U+0000), which ends an archive text";
            return std::nullopt;
        }
        // This runs before ByteFor, so the code points of the five undefined bytes, which lie in
        // 0x80..0x9F, are refused here as controls and are never mapped back.
        if (IsRefusedControl(*codePoint)) {
            refused = "the control character " + CodePointName(*codePoint) +
                      ", which the readers may take as a marker";
            return std::nullopt;
        }
        const auto byte = ByteFor(*codePoint);
        if (!byte) {
            refused = "the character \"" + std::string(text.substr(start, at - start)) + "\" (" +
                      CodePointName(*codePoint) + "), which the Windows-1252 code page lacks";
            return std::nullopt;
        }
        out.push_back(static_cast<char>(*byte));
    }
    return out;
}

std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<std::uint8_t>(c);
        const char32_t codePoint = byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
        AppendUtf8(out, codePoint);
    }
    return out;
}

} // namespace tessilor
