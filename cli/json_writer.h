#pragma once
// A small JSON document: values are built in memory, then printed with two-space indentation.
// Strings are UTF-8; archive text is decoded before it is put in.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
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
    void write(std::string& out, int indent) const;
    std::variant<std::nullptr_t, bool, std::int64_t, std::string, Array, Object> value_;
};

} // namespace tessilor::cli
