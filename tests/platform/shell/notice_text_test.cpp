/*
 * Runs two text conversions over small tables of input and expected output. NoticeBody takes
 * notification HTML and must yield its visible text with the markup escaped, and GVariantString
 * takes wide text and must yield a quoted narrow literal. Both are called as plain functions, so
 * no window, store or second process takes part.
 */
#include "platform/shell/notice_text.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kivlode::shell::GVariantString;
using kivlode::shell::NoticeBody;

struct BodyCase {
    const char* name;
    const wchar_t* html;
    const wchar_t* body;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name when a case fails,
// instead of the bytes of the struct.
void PrintTo(const BodyCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoticeBodyTest : public testing::TestWithParam<BodyCase> {};

TEST_P(NoticeBodyTest, IsTheShownTextWithItsMarkupEscaped)
{
    EXPECT_EQ(NoticeBody(GetParam().html), GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoticeBodyTest,
    testing::Values(BodyCase{"lines", L"<html><body> Fix recorded!<br/>Lat: 1.5 <br/>Long:2</body></html>",
                             L"Fix recorded!\nLat: 1.5\nLong:2"},
                    // Escaped by the program, shown as text, escaped again for the service.
                    BodyCase{"entities", L"<html><body>no file /a/&lt;b&gt;x&amp;y&lt;/b&gt;</body></html>",
                             L"no file /a/&lt;b&gt;x&amp;y&lt;/b&gt;"},
                    // Markup the bubble does not render is text there, and so here.
                    BodyCase{"other markup", L"<i>a</i> & b", L"&lt;i&gt;a&lt;/i&gt; &amp; b"}),
    [](const auto& info) {
        // Parameter names may hold just letters, digits and underscores, so "other markup" becomes
        // "other_markup".
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(GVariantStringTest, QuotesEscapesAndKeepsOtherCharacters)
{
    const struct {
        const wchar_t* text;
        const char* literal;
    } cases[] = {
        {L"", "''"},
        {L"kivLODE data recorded!", "'kivLODE data recorded!'"},
        {L"it's a\\b", "'it\\'s a\\\\b'"},
        {L"a\nb\tc\x7f", "'a\\u000ab\\u0009c\\u007f'"},
        {L"\"double\" %s", "'\"double\" %s'"},
        {L"Z\u00fcrich \u2192", "'Z\xc3\xbcrich \xe2\x86\x92'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GVariantString(c.text), c.literal) << c.literal;
}

}  // namespace
