// Text from the store made safe for HTML, CSV and JSON.

#include <gtest/gtest.h>

#include "dashboard/text.h"

namespace {

// Well-formed UTF-8 is kept, and any byte outside a valid sequence (a lone lead byte, an overlong
// form, a surrogate, a code point past U+10FFFF) is read as a Latin-1 character; the NUL case is
// built with an explicit length so it really reaches ToUtf8.
TEST(DashboardText, Latin1BytesBecomeTheirCharactersAndUtf8StaysAsItIs) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain", "plain"},
        {"Br\xE9lcom", "Br\xC3\xA9lcom"},                          // Latin-1 é
        {"Br\xC3\xA9lcom", "Br\xC3\xA9lcom"},                      // already UTF-8
        {"\xC3", "\xC3\x83"},                                      // a lead byte alone
        {"\xE0\x80\x80", "\xC3\xA0\xC2\x80\xC2\x80"},              // overlong
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},              // a surrogate
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},  // above U+10FFFF
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                  // U+1F600
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dashboard::ToUtf8(c.in), c.out) << c.in;
    }
}

TEST(DashboardText, HtmlEscapesMarkupAndQuotes) {
    // The trailing Latin-1 byte comes out as UTF-8, so Html converts its input as ToUtf8 does,
    // besides escaping.
    EXPECT_EQ(dashboard::Html("<script>a=\"b\" & 'c'</script>\xE9"),
              "&lt;script&gt;a=&quot;b&quot; &amp; &#39;c&#39;&lt;/script&gt;\xC3\xA9");
}

// A leading =, +, -, @, tab or CR gets an apostrophe; a comma, quote or line break then wraps the
// cell in quotes with inner quotes doubled, as the CR and HYPERLINK cases show.
TEST(DashboardText, CsvCellsQuotedAndFormulasNeutralised) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"bench-1", "bench-1"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"=1+2", "'=1+2"},
        {"+1", "'+1"},
        {"-1", "'-1"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "\"'\r=1\""},
        {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
        {"a=1", "a=1"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dashboard::CsvCell(c.in), c.out) << c.in;
    }
}

TEST(DashboardText, UrlQueryValuesArePercentEncoded) {
    // The Latin-1 byte is percent-encoded as that single byte, not converted to UTF-8 first, and
    // '~' is left unencoded.
    EXPECT_EQ(dashboard::UrlQueryValue("a b&c=d#\xE9~"), "a%20b%26c%3Dd%23%E9~");
}

}  // namespace
