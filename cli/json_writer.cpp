/*
 * Builds JSON text in memory and prints it with two spaces of indentation per level. A Json holds
 * one value in a variant, and write recurses through arrays and objects, starting each nested line
 * with NewLine. Every string and key goes through WriteString, which passes printable ASCII and
 * well-formed UTF-8 unchanged, escapes the quote, the backslash and control bytes, and shows any
 * other byte as U+FFFD. JsonName builds a member's line break, indentation and quoted key once, so
 * that JsonObjectWriter can write objects laid out exactly as write lays them out.
 * JsonDocumentPrinter sends a top-level object to a FILE member by member, printing each value at
 * depth 1. In both writers an empty_ flag decides whether a member opens the brace or follows a
 * comma, and close must come after the last member.
 */
#include "cli/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace tessilor::cli {

// std::get throws std::bad_variant_access when this value is not an Object; a repeated key is
// kept, and both members print in insertion order.
Json& Json::set(std::string key, Json value) {
    std::get<Object>(value_).emplace_back(std::move(key), std::move(value));
    return *this;
}

// As with set, std::get throws std::bad_variant_access when this value is not an Array.
Json& Json::push(Json value) {
    std::get<Array>(value_).push_back(std::move(value));
    return *this;
}

// Starts at indent 0 and adds the final line break that dumpNested leaves out.
std::string Json::dump() const {
    std::string out;
    write(out, 0);
    out.push_back('\n');
    return out;
}

// The first line gets no indentation, since the caller has already written what precedes the
// value; inner lines are indented depth + 1 levels and the closing bracket depth levels.
std::string Json::dumpNested(int depth) const {
    std::string out;
    write(out, depth);
    return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at text[i], or 0 when the byte there starts
// none: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t i) {
    // The lambda does no bounds check: byte(i + 1) and later bytes are read only after the size
    // test below has passed.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // The second byte's range is narrowed for some lead bytes: E0 needs A0..BF (no overlong
    // forms), ED needs 80..9F (no surrogates), F0 needs 90..BF, and F4 needs 80..8F (nothing above
    // U+10FFFF). For example, ED A0 80 would be U+D800, but A0 > 9F, so the result is 0.
    unsigned char low = 0x80; // the bounds of the second byte
    unsigned char high = 0xBF;
    // C0 and C1 are left out because they only begin overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        // A continuation byte (80..BF) or a byte F5..FF cannot begin a sequence.
        return 0;
    }
    // text.size() - i < length catches a sequence cut off by the end of the text; callers always
    // pass i < size, so the subtraction cannot wrap.
    if (text.size() - i < length || byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    // The third and fourth bytes may be any continuation byte, 80..BF.
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    }
    return length;
}

// The bytes that stand for themselves inside a JSON string: printable ASCII but the quote and
// the backslash.
constexpr auto kPlainByte = [] {
    // The array starts all false, so control bytes, 0x7F and every byte from 0x80 up take the
    // slower path below.
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c)
        plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return plain;
}();

// A JSON string is UTF-8: text that is not (a file name in another encoding, say) shows each
// byte that starts no UTF-8 character as U+FFFD.
void WriteString(std::string& out, std::string_view text) {
    out.push_back('"');
    for (std::size_t i = 0; i < text.size();) {
        // A run of printable ASCII, nearly all of any text, goes in as it stands.
        std::size_t plain = i;
        while (plain < text.size() && kPlainByte[static_cast<unsigned char>(text[plain])])
            ++plain;
        if (plain > i) {
            out.append(text.substr(i, plain - i));
            i = plain;
            continue;
        }
        const char c = text[i];
        const std::size_t length = Utf8SequenceAt(text, i);
        // Only one byte is replaced before decoding resumes, so C0 41 prints as U+FFFD followed by
        // "A".
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        if (length > 1) {
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        // A length of 1 here means an ASCII byte outside kPlainByte: the quote, the backslash, a
        // control byte or 0x7F.
        ++i;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

void NewLine(std::string& out, int indent) {
    out.push_back('\n');
    out.append(static_cast<std::size_t>(indent) * 2, ' ');
}

} // namespace

void Json::write(std::string& out, int indent) const {
    if (std::holds_alternative<std::nullptr_t>(value_)) {
        out += "null";
    } else if (const bool* flag = std::get_if<bool>(&value_)) {
        out += *flag ? "true" : "false";
    } else if (const std::int64_t* number = std::get_if<std::int64_t>(&value_)) {
        out += std::to_string(*number);
    } else if (const double* real = std::get_if<double>(&value_)) {
        // The shortest text that reads back as the same number; JSON has no NaN nor infinity.
        std::array<char, 32> digits{};
        // With no format argument, to_chars gives the shortest text that reads back as the same
        // double, and 32 characters hold any such text.
        const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), *real);
        // NaN, infinity and any to_chars error all print as null.
        if (std::isfinite(*real) && written.ec == std::errc())
            out.append(digits.data(), written.ptr);
        else
            out += "null";
    } else if (const std::string* text = std::get_if<std::string>(&value_)) {
        WriteString(out, *text);
    } else if (const Array* array = std::get_if<Array>(&value_)) {
        if (array->empty()) {
            out += "[]";
            return;
        }
        // Arrays of plain numbers (palette colours, draw group rows) stay on one line.
        bool flat = true;
        // The array is flat only when every element is an integer or a double; any string, bool,
        // null or nested value puts each element on its own line, one level deeper.
        for (const Json& element : *array)
            flat = flat && (std::holds_alternative<std::int64_t>(element.value_) ||
                            std::holds_alternative<double>(element.value_));
        out.push_back('[');
        for (std::size_t i = 0; i < array->size(); ++i) {
            if (i > 0)
                out += flat ? ", " : ",";
            if (!flat)
                NewLine(out, indent + 1);
            (*array)[i].write(out, indent + 1);
        }
        if (!flat)
            NewLine(out, indent);
        out.push_back(']');
    } else {
        const Object& object = std::get<Object>(value_);
        // An empty object prints as {} with no line break, at any depth.
        if (object.empty()) {
            out += "{}";
            return;
        }
        out.push_back('{');
        for (std::size_t i = 0; i < object.size(); ++i) {
            if (i > 0)
                out.push_back(',');
            NewLine(out, indent + 1);
            WriteString(out, object[i].first);
            out += ": ";
            object[i].second.write(out, indent + 1);
        }
        NewLine(out, indent);
        out.push_back('}');
    }
}

JsonName::JsonName(std::string_view name, int depth) {
    // The text begins with a line break and depth + 1 levels of indentation, just as write places
    // each member of an object printed at depth.
    NewLine(written_, depth + 1);
    WriteString(written_, name);
    written_ += ": ";
}

void JsonObjectWriter::key(const JsonName& name) {
    // The first member opens the brace and each later one starts with a comma, so the output
    // matches write's layout.
    out_.push_back(empty_ ? '{' : ',');
    empty_ = false;
    out_ += name.written_;
}

JsonObjectWriter& JsonObjectWriter::text(const JsonName& name, std::string_view value) {
    key(name);
    WriteString(out_, value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::number(const JsonName& name, std::int64_t value) {
    key(name);
    char digits[24];
    // 24 characters hold any int64_t including its sign, so to_chars cannot run short.
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out_.append(digits, written.ptr);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::null(const JsonName& name) {
    key(name);
    out_ += "null";
    return *this;
}

JsonObjectWriter& JsonObjectWriter::written(const JsonName& name, std::string_view json) {
    key(name);
    // The text is inserted unchecked, so it must already be valid JSON laid out for this depth.
    out_ += json;
    return *this;
}

void JsonObjectWriter::close() {
    if (empty_) {
        out_ += "{}";
        return;
    }
    // The closing brace goes on its own line at the object's own depth, matching write.
    NewLine(out_, depth_);
    out_.push_back('}');
}

std::string JsonString(std::string_view text) {
    std::string out;
    WriteString(out, text);
    return out;
}

void JsonDocumentPrinter::member(std::string_view key, const Json& value) {
    // The value is printed at depth 1, so its members are indented four spaces inside the
    // top-level object.
    std::string text = opening(key) + value.dumpNested(1);
    put(text);
}

std::string JsonDocumentPrinter::opening(std::string_view key) {
    // The first member opens the document with a brace and every later one begins with a comma;
    // both then break the line and indent two spaces.
    std::string text = empty_ ? "{\n  " : ",\n  ";
    empty_ = false;
    return text + JsonString(key) + ": ";
}

void JsonDocumentPrinter::put(std::string& text) {
    std::fwrite(text.data(), 1, text.size(), out_);
    // The text is cleared after each write so that the caller can keep filling the same buffer,
    // which keeps its capacity.
    text.clear();
}

void JsonDocumentPrinter::close() {
    // A document with no members prints as {} and a line break, as Json::dump prints an empty
    // object.
    std::fputs(empty_ ? "{}\n" : "\n}\n", out_);
}

} // namespace tessilor::cli
