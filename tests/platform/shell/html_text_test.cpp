/*
 * Checks the conversion of notification HTML to plain text with a table of input and output pairs,
 * each run as a test of its own. The table fixes two sides of the contract: html and body tags,
 * line breaks and known entities are rendered, and all other markup comes out character for
 * character. White space is folded and trimmed around both.
 */
#include "platform/shell/html_text.h"

#include <gtest/gtest.h>

namespace {

using kivlode::shell::HtmlToText;

struct Case {
    const char* name;
    const wchar_t* html;
    const wchar_t* text;
};

// Puts the case's name into failure messages in place of the struct's raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class HtmlToTextTest : public testing::TestWithParam<Case> {};

TEST_P(HtmlToTextTest, RendersTheSubsetAndShowsEverythingElseAsText)
{
    EXPECT_EQ(HtmlToText(GetParam().html), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlToTextTest,
    testing::Values(
        // What the save-location run posts.
        Case{"waiting", L"<html><body>Waiting for GPS Fix...</body></html>", L"Waiting for GPS Fix..."},
        Case{"recorded",
             L"<html><body> Fix recorded!<br/>Time: 9:5:3 UTC<br/>Lat: -33.856784 <br/>Long:151.215297</body></html>",
             L"Fix recorded!\r\nTime: 9:5:3 UTC\r\nLat: -33.856784\r\nLong:151.215297"},
        // Tags in any case, with attributes, and every form of br.
        Case{"tags_and_breaks", L"<HTML><Body bgcolor=\"red\">a<BR>b<br />c</br>d<br/><br>e</BODY></HTML>",
             L"a\r\nb\r\nc\r\nd\r\n\r\ne"},
        // White space folds; a dropped tag still parts words.
        Case{"white_space", L"  one \t two\r\n three  ", L"one two three"},
        Case{"dropped_tags_part_words", L"<body>a</body><body>b</body>", L"a b"},
        // Entities, named and numeric; unknown or unterminated ones stay.
        Case{"named_entities", L"&lt;b&gt; &amp; &quot;q&quot; &apos;s&apos; 5&deg;", L"<b> & \"q\" 's' 5\u00B0"},
        Case{"numeric_entities", L"&#65;&#x42;&#X43; &#x1F600;", L"ABC \U0001F600"},
        Case{"nbsp", L"a&nbsp;&nbsp;b", L"a\u00A0\u00A0b"},
        Case{"bad_entities", L"&bogus; &amp &#xZZ; &#0; &#x110000;", L"&bogus; &amp &#xZZ; \uFFFD \uFFFD"},
        // Other markup is shown, never interpreted.
        Case{"script_shown", L"<b>bold</b> <script>alert(1)</script>", L"<b>bold</b> <script>alert(1)</script>"},
        Case{"links_shown", L"<a href=\"x\">link</a><img src=x onerror=y>",
             L"<a href=\"x\">link</a><img src=x onerror=y>"},
        Case{"near_misses", L"<brx> <br-> < br> <bodyx>", L"<brx> <br-> < br> <bodyx>"},
        Case{"bare_brackets", L"1 < 2 and 3 > 2, <unclosed", L"1 < 2 and 3 > 2, <unclosed"}, Case{"empty", L"", L""}));

}  // namespace
