/*
 * Turns notification HTML into plain text in one pass from left to right. HtmlToText splits the
 * input at '<' and '&', asks ClassifyTag or DecodeEntity what follows, and sends the outcome to a
 * LineWriter. The writer's Text folds white space while its Literal keeps the character as given,
 * so the choice between them decides whether a space survives. Whatever is not recognised falls
 * through as visible text.
 */
#include "platform/shell/html_text.h"

#include <cwctype>
#include <optional>

namespace kivlode::shell {

namespace {

constexpr wchar_t kReplacement = 0xFFFD;

bool IsSpace(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\f';
}

bool IsAsciiAlnum(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9');
}

bool EqualsIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    }
    return true;
}

enum class Tag { Drop, LineBreak, Text };

// tag is what stands between '<' and '>'.
Tag ClassifyTag(std::wstring_view tag)
{
    // An optional slash, then the longest run of letters and digits, is the name. A '<' followed
    // by a space or a sign has no name and stays text, as in "a < b > c".
    size_t i = 0;
    bool closing = i < tag.size() && tag[i] == L'/';
    if (closing)
        ++i;
    size_t start = i;
    while (i < tag.size() && IsAsciiAlnum(tag[i]))
        ++i;
    std::wstring_view name = tag.substr(start, i - start);
    if (name.empty())
        return Tag::Text;
    std::wstring_view rest = tag.substr(i);
    // The name must end at white space, a slash or the end of the tag, so "body-x" is not taken
    // for body.
    if (!rest.empty() && !IsSpace(rest.front()) && rest.front() != L'/')
        return Tag::Text;
    if (EqualsIgnoringCase(name, L"html") || EqualsIgnoringCase(name, L"body"))
        return Tag::Drop;
    if (EqualsIgnoringCase(name, L"br")) {
        // A br carrying anything but spaces and slashes, such as an attribute, is shown as text.
        // The html and body tags are dropped with their attributes.
        for (wchar_t c : rest) {
            if (!IsSpace(c) && c != L'/')
                return Tag::Text;
        }
        return Tag::LineBreak;
    }
    return Tag::Text;
}

void AppendCodePoint(std::wstring& out, unsigned long code)
{
    // Zero, values past the end of Unicode and lone surrogates have no character of their own and
    // become the replacement character.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        out.push_back(kReplacement);
    } else if (code >= 0x10000) {
        // Above 0xFFFF a UTF-16 surrogate pair is needed: 0x1F600 leaves 0xF600, whose upper ten
        // bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
        code -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
    } else {
        out.push_back(static_cast<wchar_t>(code));
    }
}

std::optional<unsigned long> NamedEntity(std::wstring_view name)
{
    static constexpr struct {
        std::wstring_view name;
        unsigned long code;
    } kEntities[] = {
        {L"amp", '&'},      {L"lt", '<'},       {L"gt", '>'},       {L"quot", '"'},     {L"apos", '\''},
        {L"nbsp", 0xA0},    {L"deg", 0xB0},     {L"copy", 0xA9},    {L"reg", 0xAE},     {L"middot", 0xB7},
        {L"plusmn", 0xB1},  {L"micro", 0xB5},   {L"ndash", 0x2013}, {L"mdash", 0x2014}, {L"hellip", 0x2026},
        {L"prime", 0x2032}, {L"Prime", 0x2033},
    };
    // The comparison is case-sensitive on purpose of the table: "prime" and "Prime" are different
    // characters.
    for (const auto& entity : kEntities) {
        if (entity.name == name)
            return entity.code;
    }
    return std::nullopt;
}

// entity is what stands between '&' and ';'.
std::optional<unsigned long> DecodeEntity(std::wstring_view entity)
{
    if (entity.empty())
        return std::nullopt;
    if (entity[0] != L'#')
        return NamedEntity(entity);
    bool hex = entity.size() > 1 && (entity[1] == L'x' || entity[1] == L'X');
    std::wstring_view digits = entity.substr(hex ? 2 : 1);
    // Eight digits at most keep the sum within 32 bits, even in hexadecimal, so the loop below
    // cannot overflow. Range is checked later, in AppendCodePoint.
    if (digits.empty() || digits.size() > 8)
        return std::nullopt;
    unsigned long code = 0;
    for (wchar_t c : digits) {
        int value = -1;
        if (c >= L'0' && c <= L'9')
            value = c - L'0';
        else if (hex && c >= L'a' && c <= L'f')
            value = c - L'a' + 10;
        else if (hex && c >= L'A' && c <= L'F')
            value = c - L'A' + 10;
        if (value < 0)
            return std::nullopt;
        code = code * (hex ? 16 : 10) + static_cast<unsigned long>(value);
    }
    return code;
}

// Collects text, folding white space the way a browser does inside a line.
class LineWriter {
public:
    void Text(wchar_t c)
    {
        if (IsSpace(c)) {
            // A space is only noted here and written when a visible character follows. Runs
            // therefore shrink to one space, and spaces at the start or end of a line never reach
            // the output.
            pendingSpace_ = !lineStart_;
            return;
        }
        Literal(c);
    }
    void Literal(wchar_t c)
    {
        // Writes the noted space first, then the character unfolded. Decoded entities come this
        // way, so a non-breaking space or "&#32;" is kept even at the start of a line.
        if (pendingSpace_)
            out_.push_back(L' ');
        pendingSpace_ = false;
        lineStart_ = false;
        out_.push_back(c);
    }
    void LineBreak()
    {
        out_ += L"\r\n";
        pendingSpace_ = false;
        lineStart_ = true;
    }
    // Moves the text out, so the writer is finished after this call.
    std::wstring Finish() { return std::move(out_); }

private:
    std::wstring out_;
    bool pendingSpace_ = false;
    bool lineStart_ = true;
};

}  // namespace

std::wstring HtmlToText(std::wstring_view html)
{
    LineWriter writer;
    size_t i = 0;
    while (i < html.size()) {
        wchar_t c = html[i];
        if (c == L'<') {
            // The first '>' ends the tag, even one inside a quoted attribute value.
            size_t end = html.find(L'>', i + 1);
            if (end != std::wstring_view::npos) {
                std::wstring_view tag = html.substr(i + 1, end - i - 1);
                switch (ClassifyTag(tag)) {
                case Tag::Drop:
                    // A dropped tag still separates words.
                    writer.Text(L' ');
                    i = end + 1;
                    continue;
                case Tag::LineBreak:
                    writer.LineBreak();
                    i = end + 1;
                    continue;
                case Tag::Text:
                    break;
                }
            }
            // Only the '<' is written. Scanning resumes right after it, so the rest of the unknown
            // tag passes as ordinary text, with its entities decoded and its white space folded.
            writer.Literal(c);
            ++i;
            continue;
        }
        if (c == L'&') {
            size_t end = html.find(L';', i + 1);
            // The limit allows up to 11 characters between '&' and ';', enough for "#x10FFFF", and
            // keeps a plain ampersand from pairing with a semicolon far along the text.
            if (end != std::wstring_view::npos && end - i <= 12) {
                if (auto code = DecodeEntity(html.substr(i + 1, end - i - 1))) {
                    std::wstring decoded;
                    AppendCodePoint(decoded, *code);
                    for (wchar_t d : decoded)
                        writer.Literal(d);
                    i = end + 1;
                    continue;
                }
            }
            writer.Literal(c);
            ++i;
            continue;
        }
        writer.Text(c);
        ++i;
    }
    return writer.Finish();
}

}  // namespace kivlode::shell
