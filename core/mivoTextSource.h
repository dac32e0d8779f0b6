#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The one reader of every text the engine reads: scene scripts, the timeline
// script, mivo.ini, font and text descriptions. It owns the rules all of
// them share, so that a fault named in one reader is named in all:
// - white space is blanks, tabs, line and page ends, whatever the locale;
// - LF, CR LF and CR alone each end a line;
// - a UTF-8 byte-order mark at the head of a text is no word;
// - a number is a whole word or it is bad (decimal with a point, never the
//   "6" of "6e4x");
// - a place is "<text's name> line <N>", and a word is quoted through
//   mivoShownWord (bytes that are not printable as \xNN, cut at length).
// A format's own reader says only what is particular to it.

bool mivoIsTextSpace(int c);
bool mivoIsLineEnd(int c);

constexpr std::string_view kMivoByteOrderMark = "\xEF\xBB\xBF";
// Where a text's words start: past a byte-order mark at its head.
size_t mivoTextStart(std::string_view text);

// Integers: an optional sign and decimal digits, or a number in the float
// form whose value is a whole 32-bit integer ("1e2", "100.0"). Floats: an
// optional sign, decimal digits with an optional point and an optional
// exponent ("e" or "E", a sign, digits); no hexadecimal. A float is a finite
// number within the float range ("1e-40", below the normal range, is one):
// "nan", "inf", "infinity", a value beyond the range ("1e400") and one that
// rounds to zero ("1e-400") are refused, and so is an integer beyond its
// range. False, value unchanged, when the whole word is not such a number.
bool mivoParseTextInt(std::string_view word, int32_t& value);
bool mivoParseTextFloat(std::string_view word, float& value);
// Whether a word starts as a number: an optional sign, then a digit or a
// point and a digit. Such a word is a value written wrongly; any other may
// be the next statement of a text whose value was left out.
bool mivoStartsAsNumber(std::string_view word);
// Whether the whole word is written in the float form, finite or not: a
// number the texts take, or "nan", "inf", "1e400", "1e-400", which are values
// written wrongly as well.
bool mivoIsFloatWord(std::string_view word);
// Why a word is not the number wanted, for a message that quotes it:
// "is no number", "is a number with a tail" or, for an integer, "is no whole
// 32-bit integer"; for a float, "is no finite number", "is beyond the float
// range" or "rounds to zero". Empty for a float the texts take.
std::string mivoNumberFault(std::string_view word, bool integer);

// " in <name> line <N>": the place a message about a line of a named text
// ends with, for readers that know the line but not the offset.
std::string mivoTextPlace(std::string_view name, int32_t line);

// Characters. A text that is well-formed UTF-8 is read as UTF-8; any other
// (Latin-1, Windows-1252) is read a byte a character.
// The length (1 to 4) of the well-formed UTF-8 sequence at the offset, with
// its code point; 0 when the bytes there are none (a lone continuation byte,
// a sequence cut short, an overlong form, a surrogate, past U+10FFFF).
size_t mivoUtf8Sequence(std::string_view text, size_t offset, uint32_t& code);
bool mivoIsUtf8(std::string_view text);
// Where the text stops being well-formed UTF-8: the offset of its first
// byte that starts no sequence, or its size when it is UTF-8 throughout.
size_t mivoUtf8End(std::string_view text);

// The text with each line end (CR LF, or CR alone) written LF, for a reader
// outside the engine that ends lines at LF only (the Cg compiler): its line
// numbers then count the lines as every reader here does.
std::string mivoTextWithLineFeeds(std::string_view text);

// Hands out the characters of a text as code points, by the rule above.
class mivoTextCharacters
{
public:
    explicit mivoTextCharacters(std::string_view text) : m_text(text), m_utf8(mivoIsUtf8(text)) {}
    // The next character; false at the end of the text.
    bool next(uint32_t& code);
    // How many characters the whole text holds.
    size_t count() const;

private:
    std::string_view m_text;
    bool m_utf8;
    size_t m_at = 0;
};

// Turns offsets of a text into lines, counting on from the last offset
// asked, so that messages in text order cost one pass over the text.
class mivoTextLines
{
public:
    explicit mivoTextLines(std::string_view text) : m_text(text) {}
    // The line (from 1) that holds the offset.
    int32_t lineOf(size_t offset);
    // The text of the line that holds the offset, without its line end and
    // the blanks around it.
    std::string_view lineText(size_t offset) const;

private:
    std::string_view m_text;
    size_t m_countedTo = 0;
    int32_t m_line = 1;
};

// A word of a text and where it starts.
struct mivoTextWord
{
    std::string_view text;
    size_t offset = 0;
    int32_t line = 0;
};

// Hands out the words of a whole text, each with its offset and line. The
// text is held by the reader; words view it.
class mivoTextSource
{
public:
    // name is how messages name the text: a kind and a file, as in
    // "timeline script script.pss".
    mivoTextSource(std::string text, std::string name);

    mivoTextSource(const mivoTextSource&) = delete;
    mivoTextSource& operator=(const mivoTextSource&) = delete;

    const std::string& text() const { return m_text; }
    const std::string& name() const { return m_name; }

    // The next word; false at the end of the text.
    bool next(mivoTextWord& word);
    // The next word on the line of the read position; false, reading
    // nothing, at the line's end or the text's.
    bool nextOnLine(mivoTextWord& word);
    // The next word without reading it; false at the end of the text.
    bool peek(mivoTextWord& word);
    // True when only blanks lie between the read position and the end of
    // its line or of the text.
    bool lineEnds() const;
    // Reads the words left on the line of the read position; how many there
    // were, and the first of them.
    int32_t skipLine(mivoTextWord& first);

    size_t position() const { return m_at; }
    void seek(size_t offset) { m_at = offset < m_text.size() ? offset : m_text.size(); }

    int32_t lineOf(size_t offset) { return m_lines.lineOf(offset); }
    // " in <name> line <N>": the place a message about the offset ends with.
    std::string at(size_t offset);
    std::string at(const mivoTextWord& word) { return at(word.offset); }
    // The line's own text, printable, for a message that quotes it.
    std::string quotedLine(size_t offset) const;

private:
    void skipSpace();

    std::string m_text;
    std::string m_name;
    mivoTextLines m_lines;
    size_t m_at = 0;
};
