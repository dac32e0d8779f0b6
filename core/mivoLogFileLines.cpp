/*
 * Turns plain text lines into the log's HTML form and back. Both directions share the kEscapes
 * table, so what one writes the other can undo. Reading splits on the line end before it
 * unescapes: a "<br>" inside a text was stored as "&lt;br&gt;" and so cannot end the line early.
 */
#include "core/mivoLogFileLines.h"

#include <array>

namespace
{
constexpr std::string_view kLineEnd = "<br>\n";

struct Escape
{
    char character;
    std::string_view entity;
};
constexpr std::array<Escape, 3> kEscapes = {{{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}}};

void appendUnescaped(std::string& text, std::string_view escaped)
{
    size_t at = 0;
    while (at < escaped.size())
    {
        const size_t amp = escaped.find('&', at);
        text.append(escaped.substr(at, amp - at));
        if (amp == std::string_view::npos)
            return;
        // An '&' that starts no known entity stays as it is, and the scan goes on right after it.
        // In "a&lt;b", amp is 1 and at becomes 5, the 'b'.
        at = amp + 1;
        char character = '&';
        for (const Escape& escape : kEscapes)
            if (escaped.substr(amp, escape.entity.size()) == escape.entity)
            {
                character = escape.character;
                at = amp + escape.entity.size();
                break;
            }
        text.push_back(character);
    }
}
} // namespace

void mivoAppendLogFileLine(std::string& file, std::string_view text)
{
    file.reserve(file.size() + text.size() + kLineEnd.size());
    for (const char c : text)
    {
        const Escape* escape = nullptr;
        for (const Escape& candidate : kEscapes)
            if (candidate.character == c)
                escape = &candidate;
        if (escape)
            file.append(escape->entity);
        else
            file.push_back(c);
    }
    file.append(kLineEnd);
}

std::vector<std::string> mivoLogFileTexts(std::string_view file)
{
    std::vector<std::string> texts;
    size_t at = 0;
    while (at < file.size())
    {
        size_t end = file.find(kLineEnd, at);
        if (end == std::string_view::npos)
            end = file.size();
        appendUnescaped(texts.emplace_back(), file.substr(at, end - at));
        // Without a final line end this lands past file.size(), which ends the loop too.
        at = end + kLineEnd.size();
    }
    return texts;
}
