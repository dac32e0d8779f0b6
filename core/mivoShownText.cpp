/*
 * Builds the text that messages show: escaped file bytes, shortened words and counted nouns.
 */
#include "core/mivoShownText.h"

#include <algorithm>

std::string mivoPrintableText(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size() + 16);
    for (const char character : text)
    {
        // Unsigned, because a negative char would make c >> 4 a negative index; byte 0x0A gives
        // \x0A.
        const auto c = static_cast<unsigned char>(character);
        if (c >= 0x20 && c < 0x7f)
        {
            shown.push_back(character);
            continue;
        }
        shown.append("\\x").push_back(kHex[c >> 4]);
        shown.push_back(kHex[c & 15]);
    }
    return shown;
}

std::string mivoShownWord(std::string_view word)
{
    // The cut comes before the escaping, so it counts source bytes: 205 of them end in "... (5
    // more characters)".
    const size_t kept = std::min(word.size(), kMivoShownWordCharacters);
    std::string shown = mivoPrintableText(word.substr(0, kept));
    if (kept < word.size())
        shown.append("... (").append(std::to_string(word.size() - kept)).append(" more characters)");
    return shown;
}

std::string mivoCounted(uint64_t count, std::string_view noun)
{
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}
