/*
 * Splits a text into words with their offsets and line numbers, and turns words into numbers or
 * into phrases saying why they are none. mivoTextSource moves one position through its text, while
 * mivoTextLines works out line numbers from offsets only when asked. The number functions share
 * readFloat, so parsing and fault reporting agree on what a float is. The UTF-8 functions all
 * build on mivoUtf8Sequence, which judges one character at a time.
 */
#include "core/mivoTextSource.h"

#include "core/mivoShownText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

bool mivoIsTextSpace(int c)
{
    // Compared directly, so the result does not depend on the locale, and a negative value from a
    // signed char is simply no space.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool mivoIsLineEnd(int c)
{
    return c == '\n' || c == '\r';
}

size_t mivoTextStart(std::string_view text)
{
    return text.starts_with(kMivoByteOrderMark) ? kMivoByteOrderMark.size() : 0;
}

namespace
{
bool isDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Where the number of a word starts: after a "+" that a digit or a point
// follows (numbers may carry a plus sign, which std::from_chars does not read).
const char* numberStart(std::string_view word)
{
    // The look at the next character keeps "+-5" from being read as -5: its plus stays, and
    // std::from_chars then refuses the word.
    const bool plus = word.size() > 1 && word[0] == '+' && (isDecimalDigit(word[1]) || word[1] == '.');
    return word.data() + (plus ? 1 : 0);
}

// A decimal number that std::from_chars found beyond the float range: true
// when it is too large (infinite), false when too small (zero), from the
// power of ten of its first significant digit.
bool beyondLargest(const char* at, const char* end)
{
    // Only a minus can stand here, because numberStart has already passed a plus.
    at += *at == '-' ? 1 : 0;
    long power = 0;
    bool significant = false;
    for (; at < end && isDecimalDigit(*at); ++at)
    {
        // Each digit after the first significant one raises the power: "1234" gives 3, and leading
        // zeros count for nothing.
        if (significant)
            ++power;
        else
            significant = *at != '0';
    }
    // Zeros after the point lower the power until a significant digit is met, so "0.001" gives -3.
    // When the whole part was significant, the loop only steps over the point.
    if (at < end && *at == '.')
        for (++at; at < end && isDecimalDigit(*at) && !significant; ++at)
        {
            --power;
            significant = *at != '0';
        }
    while (at < end && isDecimalDigit(*at))
        ++at;
    if (at < end && (*at == 'e' || *at == 'E'))
    {
        ++at;
        const bool negative = at < end && *at == '-';
        at += at < end && (*at == '-' || *at == '+') ? 1 : 0;
        long exponent = 0;
        // The cap keeps a long exponent from overflowing and is still far outside the float range.
        for (; at < end && isDecimalDigit(*at); ++at)
            exponent = std::min(exponent * 10 + (*at - '0'), 1000000L);
        power += negative ? -exponent : exponent;
    }
    // The word is known to be out of range, so the sign of the power decides: "1e39" gives 39, too
    // large; "0.001e-50" gives -53, too small.
    return power >= 0;
}
} // namespace

bool mivoStartsAsNumber(std::string_view word)
{
    // Accepts a sign, then a point, then needs a digit: "-.5" and "12px" pass, "-" and "." do not.
    size_t at = !word.empty() && (word[0] == '-' || word[0] == '+') ? 1 : 0;
    if (at < word.size() && word[at] == '.')
        ++at;
    return at < word.size() && isDecimalDigit(word[at]);
}

bool mivoParseTextInt(std::string_view word, int32_t& value)
{
    const char* begin = numberStart(word);
    const char* end = word.data() + word.size();
    int32_t whole = 0;
    // Both conditions matter: "1e3" parses as 1 without an error but stops at the "e", and so goes
    // on to the float form, which gives 1000.
    const auto [stop, error] = std::from_chars(begin, end, whole);
    if (error == std::errc() && stop == end)
    {
        value = whole;
        return true;
    }
    // The float form, when its value is a whole integer.
    double number = 0.0;
    // A double holds every 32-bit integer exactly, so the range test is exact: "2147483648" is
    // refused rather than rounded. On failure value keeps what it had.
    const auto [floatStop, floatError] = std::from_chars(begin, end, number, std::chars_format::general);
    if (floatError != std::errc() || floatStop != end || !std::isfinite(number) || number != std::trunc(number) ||
        number < double(std::numeric_limits<int32_t>::min()) || number > double(std::numeric_limits<int32_t>::max()))
        return false;
    value = static_cast<int32_t>(number);
    return true;
}

namespace
{
// How the float form reads a whole word.
enum class FloatForm : uint8_t
{
    finite,
    notFinite,    // "nan", "inf", "infinity"
    beyondRange,  // too large for a float: infinite
    roundsToZero, // a value other than zero too small for a float
    noFloat,
};

bool hasNonZeroDigit(const char* at, const char* end)
{
    // Stops at the exponent, whose digits do not make the value nonzero: "0e5" is a true zero.
    for (; at < end && *at != 'e' && *at != 'E'; ++at)
        if (*at >= '1' && *at <= '9')
            return true;
    return false;
}

FloatForm readFloat(std::string_view word, float& value)
{
    if (word.empty())
        return FloatForm::noFloat;
    const char* begin = numberStart(word);
    const char* end = word.data() + word.size();
    float parsed = 0.0f;
    const auto [stop, error] = std::from_chars(begin, end, parsed, std::chars_format::general);
    // An out-of-range result still consumes the whole number, so it passes here and is sorted
    // below; a tail such as "1.5x" makes the word no float.
    if (stop != end || (error != std::errc() && error != std::errc::result_out_of_range))
        return FloatForm::noFloat;
    if (error == std::errc::result_out_of_range)
        return beyondLargest(begin, end) ? FloatForm::beyondRange : FloatForm::roundsToZero;
    if (!std::isfinite(parsed))
        return FloatForm::notFinite;
    // Catches a tiny value delivered as zero without an error, so that "1e-60" is not mistaken for
    // a written zero.
    if (parsed == 0.0f && hasNonZeroDigit(begin, end))
        return FloatForm::roundsToZero;
    value = parsed;
    return FloatForm::finite;
}
} // namespace

bool mivoParseTextFloat(std::string_view word, float& value)
{
    return readFloat(word, value) == FloatForm::finite;
}

bool mivoIsFloatWord(std::string_view word)
{
    float ignored = 0.0f;
    return readFloat(word, ignored) != FloatForm::noFloat;
}

std::string mivoNumberFault(std::string_view word, bool integer)
{
    // Meant for a word whose parsing has failed: with integer set, even "5" would get the integer
    // phrase, since only the float form is tested here.
    float ignored = 0.0f;
    const FloatForm form = readFloat(word, ignored);
    if (form == FloatForm::noFloat)
        return mivoStartsAsNumber(word) ? "is a number with a tail" : "is no number";
    if (integer)
        return "is no whole 32-bit integer";
    switch (form)
    {
    case FloatForm::notFinite:
        return "is no finite number";
    case FloatForm::beyondRange:
        return "is beyond the float range";
    case FloatForm::roundsToZero:
        return "rounds to zero";
    default:
        return "";
    }
}

std::string mivoTextPlace(std::string_view name, int32_t line)
{
    return " in " + mivoPrintableText(name) + " line " + std::to_string(line);
}

size_t mivoUtf8Sequence(std::string_view text, size_t offset, uint32_t& code)
{
    if (offset >= text.size())
        return 0;
    const auto lead = static_cast<unsigned char>(text[offset]);
    size_t length = 1;
    // The smallest code that needs this length; a smaller one is an overlong form and is refused
    // below.
    uint32_t lowest = 0;
    if (lead < 0x80)
        length = 1;
    else if ((lead & 0xe0) == 0xc0)
        length = 2, lowest = 0x80;
    else if ((lead & 0xf0) == 0xe0)
        length = 3, lowest = 0x800;
    else if ((lead & 0xf8) == 0xf0)
        length = 4, lowest = 0x10000;
    else
        return 0;
    if (text.size() - offset < length)
        return 0;
    // The shift leaves the lead byte's payload bits: 0x1f for two bytes, 0x0f for three, 0x07 for
    // four. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    uint32_t value = length == 1 ? lead : lead & (0x7fu >> length);
    for (size_t k = 1; k < length; ++k)
    {
        const auto next = static_cast<unsigned char>(text[offset + k]);
        if ((next & 0xc0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3fu);
    }
    // Refuses overlong forms (C0 80 gives 0, below 0x80), codes past the Unicode range and
    // surrogates. code is written only after this test.
    if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;
    code = value;
    return length;
}

bool mivoIsUtf8(std::string_view text)
{
    return mivoUtf8End(text) == text.size();
}

size_t mivoUtf8End(std::string_view text)
{
    uint32_t code = 0;
    size_t at = 0;
    for (size_t length = 0; at < text.size(); at += length)
    {
        // A length of 0 ends the walk, so the result is the offset of the first bad or cut-off
        // sequence, or the text's size.
        length = mivoUtf8Sequence(text, at, code);
        if (length == 0)
            break;
    }
    return at;
}

std::string mivoTextWithLineFeeds(std::string_view text)
{
    std::string fed;
    fed.reserve(text.size());
    for (size_t at = 0; at < text.size(); ++at)
    {
        // The CR of a CR LF pair is dropped and its LF copied on the next turn, while a lone CR
        // becomes an LF: "a\r\nb\rc" gives "a\nb\nc".
        if (text[at] != '\r')
            fed.push_back(text[at]);
        else if (at + 1 == text.size() || text[at + 1] != '\n')
            fed.push_back('\n');
    }
    return fed;
}

bool mivoTextCharacters::next(uint32_t& code)
{
    if (m_at >= m_text.size())
        return false;
    if (m_utf8)
    {
        // Relies on the text being valid UTF-8 whenever m_utf8 is set, as a length of 0 would not
        // move m_at.
        m_at += mivoUtf8Sequence(m_text, m_at, code);
        return true;
    }
    code = static_cast<unsigned char>(m_text[m_at++]);
    return true;
}

size_t mivoTextCharacters::count() const
{
    if (!m_utf8)
        return m_text.size();
    // Every byte but a continuation byte starts a character.
    return static_cast<size_t>(std::count_if(m_text.begin(), m_text.end(),
                                             [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; }));
}

int32_t mivoTextLines::lineOf(size_t offset)
{
    offset = std::min(offset, m_text.size());
    if (offset < m_countedTo)
    {
        m_countedTo = 0;
        m_line = 1;
    }
    // A CR ends a line unless an LF follows it, which ends that line.
    for (size_t at = m_countedTo; at < offset; ++at)
        if (m_text[at] == '\n' || (m_text[at] == '\r' && (at + 1 == m_text.size() || m_text[at + 1] != '\n')))
            ++m_line;
    m_countedTo = offset;
    return m_line;
}

std::string_view mivoTextLines::lineText(size_t offset) const
{
    offset = std::min(offset, m_text.size());
    size_t begin = offset;
    // Any CR or LF stops the walk, so an offset on the LF of a CR LF pair gives an empty line
    // text.
    while (begin > 0 && !mivoIsLineEnd(m_text[begin - 1]))
        --begin;
    size_t end = offset;
    while (end < m_text.size() && !mivoIsLineEnd(m_text[end]))
        ++end;
    while (begin < end && mivoIsTextSpace(m_text[begin]))
        ++begin;
    while (end > begin && mivoIsTextSpace(m_text[end - 1]))
        --end;
    return std::string_view(m_text).substr(begin, end - begin);
}

// The parameter text has been moved from, so the other members are built from m_text, which must
// therefore be declared before m_lines and m_at. Starting m_at behind a byte order mark keeps the
// mark out of the first word.
mivoTextSource::mivoTextSource(std::string text, std::string name)
    : m_text(std::move(text)), m_name(mivoPrintableText(name)), m_lines(m_text), m_at(mivoTextStart(m_text))
{
}

void mivoTextSource::skipSpace()
{
    while (m_at < m_text.size() && mivoIsTextSpace(m_text[m_at]))
        ++m_at;
}

bool mivoTextSource::next(mivoTextWord& word)
{
    // Crosses line ends freely; callers that must stay on the line use nextOnLine.
    skipSpace();
    if (m_at == m_text.size())
        return false;
    const size_t start = m_at;
    while (m_at < m_text.size() && !mivoIsTextSpace(m_text[m_at]))
        ++m_at;
    // The word is a view into m_text, not a copy, so it must not outlive this source. At the end
    // of the text word is left as it was.
    word.text = std::string_view(m_text).substr(start, m_at - start);
    word.offset = start;
    word.line = m_lines.lineOf(start);
    return true;
}

bool mivoTextSource::nextOnLine(mivoTextWord& word)
{
    // The test has to come first, because next would skip the line end and take a word from a
    // later line.
    return !lineEnds() && next(word);
}

bool mivoTextSource::peek(mivoTextWord& word)
{
    const size_t at = m_at;
    const bool found = next(word);
    // Only the position needs restoring; the line counter may stay ahead, since lineOf copes with
    // earlier offsets.
    m_at = at;
    return found;
}

bool mivoTextSource::lineEnds() const
{
    for (size_t at = m_at; at < m_text.size(); ++at)
    {
        if (mivoIsLineEnd(m_text[at]))
            return true;
        if (!mivoIsTextSpace(m_text[at]))
            return false;
    }
    // The end of the text counts as a line end, so nextOnLine stops there too.
    return true;
}

int32_t mivoTextSource::skipLine(mivoTextWord& first)
{
    int32_t count = 0;
    mivoTextWord word;
    // Stops before the line end without consuming it. The result is the number of words passed
    // over, and first is set only when that is not 0.
    while (nextOnLine(word))
    {
        if (count++ == 0)
            first = word;
    }
    return count;
}

std::string mivoTextSource::at(size_t offset)
{
    return mivoTextPlace(m_name, m_lines.lineOf(offset));
}

std::string mivoTextSource::quotedLine(size_t offset) const
{
    return mivoShownWord(m_lines.lineText(offset));
}
