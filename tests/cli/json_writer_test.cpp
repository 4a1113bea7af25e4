// Every JSON document of tessilor-cli is UTF-8, whatever the bytes it is given: a file name in
// another encoding keeps its readable part, and each byte that starts no UTF-8 character
// becomes U+FFFD.

#include "cli/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace tessilor::cli {
namespace {

// The document of one string, without its quotes and line end.
std::string Written(const std::string& text) {
    const std::string document = Json(text).dump();
    return document.substr(1, document.size() - 3);
}

TEST(JsonWriterTest, StringsAreValidUtf8WithEachStrayByteAsReplacementCharacter) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string text;
        std::string written;
    };
    const Case cases[] = {
        {"plain text", "chair.iff", "chair.iff"},
        {"escapes", "a\"b\\c\nd\x01", "a\\\"b\\\\c\\nd\\u0001"},
        {"UTF-8 kept", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
         "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"Latin-1 e acute", "caf\xE9.iff", "caf" + fffd + ".iff"},
        {"Latin-1 at the end", "caf\xE9", "caf" + fffd},
        {"lone continuation bytes", "\x80\xBF", fffd + fffd},
        {"overlong slash", "\xC0\xAF", fffd + fffd},
        {"overlong three bytes", "\xE0\x80\xAF", fffd + fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"cut short, then text", "\xE2\x82x", fffd + fffd + "x"},
        {"bytes no UTF-8 uses", "\xF5\xFF", fffd + fffd},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Written(c.text), c.written) << c.name;
}

TEST(JsonWriterTest, KeysAreWrittenAlike) {
    const std::string document = Json::object().set("caf\xE9", 1).dump();
    EXPECT_EQ(document, "{\n  \"caf\xEF\xBF\xBD\": 1\n}\n");
}

// Floats of an archive (slot offsets, attenuation) print as the shortest number that reads back
// the same; JSON has no NaN nor infinity, so those print as null.
TEST(JsonWriterTest, NumbersWithFractionsReadBackAndNonNumbersAreNull) {
    const Json values(Json::Array{Json(0.0), Json(-1.0), Json(0.1), Json(static_cast<double>(0.1f)),
                                  Json(1e300), Json(std::numeric_limits<double>::quiet_NaN()),
                                  Json(-std::numeric_limits<double>::infinity())});
    EXPECT_EQ(values.dump(), "[0, -1, 0.1, 0.10000000149011612, 1e+300, null, null]\n");
}

// Long lists are printed member by member; each object must read exactly as the same object
// built as a Json would.
TEST(JsonWriterTest, AnObjectWrittenMemberByMemberReadsAsTheSameJson) {
    struct Member {
        std::string key;
        std::optional<std::string> text; // null when missing
        std::optional<std::int64_t> number;
    };
    const std::vector<std::vector<Member>> objects = {
        {},
        {{"name", "Chair", {}}, {"price", {}, -450}, {"guid", {}, {}}},
        {{"caf\xE9", "a\"b\\c\n\x01 caf\xC3\xA9", {}}, {"size", {}, 9007199254740993}},
    };
    for (int depth : {0, 2}) {
        for (const std::vector<Member>& members : objects) {
            Json built = Json::object();
            std::string written;
            JsonObjectWriter writer(written, depth);
            for (const Member& m : members) {
                const JsonName name(m.key, depth);
                if (m.text) {
                    built.set(m.key, *m.text);
                    writer.text(name, *m.text);
                } else if (m.number) {
                    built.set(m.key, *m.number);
                    writer.number(name, *m.number);
                } else {
                    built.set(m.key, nullptr);
                    writer.null(name);
                }
            }
            writer.close();
            EXPECT_EQ(written, built.dumpNested(depth)) << members.size() << " at " << depth;
        }
    }
    std::string kept;
    JsonObjectWriter(kept, 1).written(JsonName("path", 1), JsonString("a\\b")).close();
    EXPECT_EQ(kept, "{\n    \"path\": \"a\\\\b\"\n  }");
}

} // namespace
} // namespace tessilor::cli
