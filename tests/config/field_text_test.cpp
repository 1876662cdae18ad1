// Form text and field bytes: one character is one byte, through Latin-1.

#include "config/field_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using config::FieldBytesFromText;
using config::TextFromFieldBytes;

// Byte 0 is left out because a zero byte is refused on the way back, as a case below shows. Bytes
// 1..0xFF map to U+0001..U+00FF.
TEST(FieldText, EveryByteIsTheCharacterOfItsCodeAndBack) {
    std::string all;
    for (int byte = 1; byte <= 0xFF; ++byte) {
        all.push_back(static_cast<char>(byte));
    }
    const std::string text = TextFromFieldBytes(all);
    // Bytes 0x80 and up become two-byte UTF-8: 0xE9 is U+00E9, encoded as C3 A9.
    EXPECT_EQ(TextFromFieldBytes("Caf\xE9"), "Caf\xC3\xA9");  // "Café" in UTF-8
    const config::FieldBytes back = FieldBytesFromText(text);
    EXPECT_EQ(back.bytes, all);
    EXPECT_FALSE(back.refused);
}

// Each character with no Latin-1 byte is dropped, but refused names only the first. Malformed
// UTF-8 (stray, cut, overlong or surrogate sequences) is reported as U+FFFD.
TEST(FieldText, CharactersWithoutAByteAreLeftOutAndTheFirstNamed) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string bytes;
        std::optional<char32_t> refused;
    };
    const Case cases[] = {
        {"euro sign", "Caf\xE2\x82\xAC", "Caf", U'\u20AC'},
        {"CJK, then euro",
         "a\xE4\xB8\xAD"
         "b\xE2\x82\xAC",
         "ab", U'\u4E2D'},
        {"outside the BMP", "\xF0\x9F\x98\x80x", "x", U'\U0001F600'},
        {"zero byte", std::string("a\0b", 3), "ab", U'\0'},
        {"lone continuation byte", "a\x80z", "az", U'\uFFFD'},
        {"sequence cut short", "a\xC3", "a", U'\uFFFD'},
        {"overlong form of 'A'", "\xC1\x81", "", U'\uFFFD'},
        {"surrogate", "\xED\xA0\x80", "", U'\uFFFD'},
        {"U+0100, just past Latin-1", "\xC4\x80", "", U'\u0100'},
        {"U+00FF, the last with a byte", "\xC3\xBF", "\xFF", std::nullopt},
    };
    // Every case checks both the kept bytes and the refused character, so a drop with the wrong
    // report fails too.
    for (const Case& c : cases) {
        const config::FieldBytes result = FieldBytesFromText(c.utf8);
        EXPECT_EQ(result.bytes, c.bytes) << c.name;
        EXPECT_EQ(result.refused, c.refused) << c.name;
    }
}

}  // namespace
