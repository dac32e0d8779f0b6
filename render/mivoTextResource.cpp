#include "render/mivoTextResource.h"

#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "core/mivoStdioFile.h"
#include "core/mivoTextSource.h"

#include <vector>

namespace
{
// One glyph entry: a character and its pixel rectangle x, y, width, height.
struct Entry
{
    uint8_t character = 0;
    int32_t rectangle[4] = {};
};

std::string quoted(std::string_view word)
{
    return "\"" + mivoShownWord(word) + "\"";
}

std::string quoted(uint8_t character)
{
    return quoted(std::string_view(reinterpret_cast<const char*>(&character), 1));
}

// Reads a font description a line at a time: the first line's page width,
// page height and glyph count, then lines of whole glyph entries. A line that
// holds no whole entries is named and skipped, a glyph that lies outside its
// page is refused by name, and the other glyphs are kept.
class FontReader
{
public:
    FontReader(std::string bytes, const std::string& path, const std::string& ofReader)
        : m_source(std::move(bytes), "font description " + path), m_ofReader(ofReader)
    {
    }

    // False when the page's size cannot be read: then no glyph can be.
    bool read(std::map<uint8_t, mivoGlyph>& glyphs);
    // Whether a line or a glyph was refused, or the count disagrees.
    bool faulty() const { return m_faulty; }

private:
    bool readPageSide(const char* side, bool firstWord, int32_t& value);
    void readCount();
    // Reads the entries of the line from the read position; false, with the
    // reason, when the line does not hold whole entries.
    bool readLine(std::vector<Entry>& entries, std::string& reason);
    void keep(const Entry& entry, const mivoTextWord& line, std::map<uint8_t, mivoGlyph>& glyphs);
    void fault(const std::string& what, size_t offset);

    mivoTextSource m_source;
    std::string m_ofReader;
    int32_t m_width = 0;
    int32_t m_height = 0;
    // -1 when the first line gives none.
    int32_t m_count = -1;
    size_t m_countOffset = 0;
    // The line of the page's size and the count.
    int32_t m_countLine = 0;
    bool m_faulty = false;
    // The line each character's glyph was read from.
    std::map<uint8_t, int32_t> m_lines;
};

void FontReader::fault(const std::string& what, size_t offset)
{
    m_faulty = true;
    logError("mivoTextResource::loadFile(): broken font description" + m_ofReader + ": " + what + m_source.at(offset));
}

bool FontReader::readPageSide(const char* side, bool firstWord, int32_t& value)
{
    mivoTextWord word;
    if (!(firstWord ? m_source.next(word) : m_source.nextOnLine(word)))
    {
        fault(std::string("its first line ends before the page ") + side + "; no glyph is read", m_source.position());
        return false;
    }
    m_countLine = word.line;
    if (mivoParseTextInt(word.text, value) && value > 0)
        return true;
    const std::string why = mivoParseTextInt(word.text, value) ? "is not above 0" : mivoNumberFault(word.text, true);
    fault(std::string("its page ") + side + " " + quoted(word.text) + " " + why + "; no glyph is read", word.offset);
    return false;
}

void FontReader::readCount()
{
    mivoTextWord word;
    if (!m_source.nextOnLine(word))
    {
        fault("its first line ends before the glyph count", m_source.position());
        return;
    }
    int32_t count = 0;
    if (!mivoParseTextInt(word.text, count) || count < 0)
    {
        const std::string why = mivoParseTextInt(word.text, count) ? "is below 0" : mivoNumberFault(word.text, true);
        fault("its glyph count " + quoted(word.text) + " " + why, word.offset);
        return;
    }
    m_count = count;
    m_countOffset = word.offset;
}

bool FontReader::readLine(std::vector<Entry>& entries, std::string& reason)
{
    mivoTextWord word;
    while (m_source.nextOnLine(word))
    {
        const mivoTextWord first = word;
        Entry entry;
        bool whole = word.text.size() == 1;
        if (whole)
            entry.character = static_cast<uint8_t>(word.text[0]);
        else
            reason = quoted(word.text) + " is no single character";
        for (int32_t i = 0; whole && i < 4; ++i)
        {
            if (!m_source.nextOnLine(word))
            {
                whole = false;
                reason = "it has " + std::to_string(i) + " of the 4 numbers of a glyph";
            }
            else if (!mivoParseTextInt(word.text, entry.rectangle[i]))
            {
                whole = false;
                reason = quoted(word.text) + " " + mivoNumberFault(word.text, true);
            }
        }
        if (!whole)
        {
            if (!entries.empty())
                reason = quoted(first.text) + " after its glyph starts no whole glyph";
            return false;
        }
        entries.push_back(entry);
    }
    return true;
}

void FontReader::keep(const Entry& entry, const mivoTextWord& line, std::map<uint8_t, mivoGlyph>& glyphs)
{
    const int64_t x = entry.rectangle[0], y = entry.rectangle[1], w = entry.rectangle[2], h = entry.rectangle[3];
    const std::string glyph = "the glyph " + quoted(entry.character) + " (" + std::to_string(x) + " " +
                              std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h) + ")";
    if (w < 0 || h < 0)
    {
        fault(glyph + " has a negative size and is refused", line.offset);
        return;
    }
    if (x < 0 || y < 0 || x + w > m_width || y + h > m_height)
    {
        fault(glyph + " lies outside its " + std::to_string(m_width) + " x " + std::to_string(m_height) +
                  " page and is refused",
              line.offset);
        return;
    }
    const auto earlier = m_lines.find(entry.character);
    if (earlier != m_lines.end())
        logWarning("mivoTextResource::loadFile(): font description" + m_ofReader + ": a second glyph for " +
                   quoted(entry.character) + " replaces the one of line " + std::to_string(earlier->second) +
                   m_source.at(line));
    m_lines[entry.character] = line.line;
    const float fw = static_cast<float>(m_width);
    const float fh = static_cast<float>(m_height);
    const float r[4] = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h)};
    glyphs[entry.character] = {r[0] / fw, r[1] / fh, r[2] / fw, r[3] / fh, r[0] / fh, r[1] / fh, r[2] / fh, r[3] / fh};
}

bool FontReader::read(std::map<uint8_t, mivoGlyph>& glyphs)
{
    if (!readPageSide("width", true, m_width) || !readPageSide("height", false, m_height))
        return false;
    readCount();
    // Entries read and lines skipped, which the count should match.
    int32_t held = 0;
    mivoTextWord line;
    while (m_source.peek(line))
    {
        m_source.seek(line.offset);
        std::vector<Entry> entries;
        std::string reason;
        if (!readLine(entries, reason))
        {
            mivoTextWord skipped;
            m_source.skipLine(skipped);
            fault("the glyph line \"" + m_source.quotedLine(line.offset) + "\" is skipped: " + reason, line.offset);
            // Words after the count on its line are no glyph line it counts.
            held += line.line == m_countLine ? 0 : 1;
            continue;
        }
        for (const Entry& entry : entries)
            keep(entry, line, glyphs);
        held += static_cast<int32_t>(entries.size());
    }
    if (m_count >= 0 && m_count != held)
        fault("its glyph count " + std::to_string(m_count) + " disagrees with the " + std::to_string(held) +
                  " glyphs it holds",
              m_countOffset);
    return true;
}
} // namespace

void mivoTextResource::clear()
{
    m_glyphs.clear();
    m_loaded = false;
}

mivoStatus mivoTextResource::loadFile(const std::string& path, const std::string& reader)
{
    clear();
    const std::string ofReader = reader.empty() ? std::string() : " of " + reader;
    std::string bytes;
    const mivoWholeFile read = stdioReadWholeFile(path, bytes, {kMaxFileBytes, "font description", reader});
    if (read == mivoWholeFile::notOpened)
        logError("font description " + path + ofReader + " does not exist");
    if (read != mivoWholeFile::read)
        return mivoStatus(mivoStatus::kFailure);

    FontReader font(std::move(bytes), path, ofReader);
    if (!font.read(m_glyphs))
    {
        clear();
        return mivoStatus(mivoStatus::kFailure);
    }
    // A font whose every glyph was refused is none.
    m_loaded = !m_glyphs.empty() || !font.faulty();
    return font.faulty() ? mivoStatus(mivoStatus::kFailure) : mivoStatus();
}
