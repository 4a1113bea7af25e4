#pragma once
// A small JSON document: values are built in memory, then printed with two-space indentation.
// Strings are UTF-8; archive text is decoded before it is put in.

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tessilor::cli {

class Json {
  public:
    using Array = std::vector<Json>;
    using Object = std::vector<std::pair<std::string, Json>>; // keeps the order of insertion

    Json() : value_(nullptr) {}
    Json(std::nullptr_t) : value_(nullptr) {}
    Json(bool value) : value_(value) {}
    Json(int value) : value_(std::int64_t{value}) {}
    Json(std::int64_t value) : value_(value) {}
    Json(std::uint64_t value) : value_(static_cast<std::int64_t>(value)) {}
    Json(std::uint32_t value) : value_(std::int64_t{value}) {}
    // A number with a fraction (a float of an archive); one that is no number prints as null.
    Json(double value) : value_(value) {}
    Json(const char* value) : value_(std::string(value)) {}
    Json(std::string value) : value_(std::move(value)) {}
    Json(Array value) : value_(std::move(value)) {}
    Json(Object value) : value_(std::move(value)) {}

    static Json array() { return Json(Array{}); }
    static Json object() { return Json(Object{}); }

    // For objects: appends a member. For arrays: appends an element.
    Json& set(std::string key, Json value);
    Json& push(Json value);

    std::string dump() const;
    // The value as it is printed `depth` levels deep inside a document, without a final new line:
    // a long document is printed piece by piece instead of being built whole.
    std::string dumpNested(int depth) const;

  private:
    friend class JsonObjectWriter;
    void write(std::string& out, int indent) const;
    std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> value_;
};

// A member's name as it is written before its value in an object `depth` levels deep: the line
// break, the indentation, the quoted name and the colon, made once for lists of thousands of
// objects that all write the same names.
class JsonName {
  public:
    JsonName(std::string_view name, int depth);

  private:
    friend class JsonObjectWriter;
    std::string written_;
};

// Writes one object member by member straight into `out`, laid out exactly as Json prints an
// object `depth` levels deep (the depth its names were made for). For lists of tens of thousands
// of objects, where building a Json for each would cost more than all the rest of the printing.
class JsonObjectWriter {
  public:
    JsonObjectWriter(std::string& out, int depth) : out_(out), depth_(depth) {}
    JsonObjectWriter& text(const JsonName& name, std::string_view value);
    JsonObjectWriter& number(const JsonName& name, std::int64_t value);
    JsonObjectWriter& null(const JsonName& name);
    // A value already written as JSON, such as one kept from an earlier object.
    JsonObjectWriter& written(const JsonName& name, std::string_view json);
    // Closes the object; an object without members prints as {}.
    void close();

  private:
    void key(const JsonName& name);
    std::string& out_;
    int depth_;
    bool empty_ = true;
};

// A top-level object printed member by member while it is made, for documents too large to build
// whole (tens of thousands of rows), laid out exactly as Json::dump lays it out. The text goes out
// in large pieces.
class JsonDocumentPrinter {
  public:
    explicit JsonDocumentPrinter(std::FILE* out) : out_(out) {}
    JsonDocumentPrinter(const JsonDocumentPrinter&) = delete;
    JsonDocumentPrinter& operator=(const JsonDocumentPrinter&) = delete;

    void member(std::string_view key, const Json& value);
    // A list as a member, element by element: `write` adds one element's JSON (as printed two
    // levels deep) to the text and says whether it wrote one.
    template <class Items, class Write>
    void listMember(std::string_view key, const Items& items, Write&& write) {
        std::string text = opening(key) + "[";
        bool first = true;
        for (const auto& item : items) {
            const std::size_t before = text.size();
            text += first ? "\n    " : ",\n    ";
            if (!write(text, item)) {
                text.resize(before);
                continue;
            }
            first = false;
            if (text.size() >= kPiece)
                put(text);
        }
        text += first ? "]" : "\n  ]";
        put(text);
    }
    // Ends the document.
    void close();

  private:
    static constexpr std::size_t kPiece = 64 * 1024;
    // What comes before a member's value: the separator, the indentation, the name.
    std::string opening(std::string_view key);
    void put(std::string& text);
    std::FILE* out_;
    bool empty_ = true;
};

// A JSON string of `text`, quotes included, as Json prints it.
std::string JsonString(std::string_view text);

} // namespace tessilor::cli
