#include "iff/code_page.h"

#include <gtest/gtest.h>

using tessilor::Windows1252ToUtf8;

TEST(CodePageTest, DecodesWindows1252) {
    EXPECT_EQ(Windows1252ToUtf8("Chair"), "Chair");
    EXPECT_EQ(Windows1252ToUtf8("\xA3"
                                "5"),
              "\xC2\xA3"
              "5");                                       // pound sign
    EXPECT_EQ(Windows1252ToUtf8("\x80"), "\xE2\x82\xAC"); // euro sign
    EXPECT_EQ(Windows1252ToUtf8("\xE9"), "\xC3\xA9");     // e acute
    // The five undefined bytes keep their own code points.
    EXPECT_EQ(Windows1252ToUtf8("\x81\x8D\x8F\x90\x9D"),
              "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
    EXPECT_EQ(Windows1252ToUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}
