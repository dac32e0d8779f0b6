/*
 * Reads the digits at the start of a text as an int32_t, stopping at the first other character.
 */
#include "nodes/demo/mivoDemoText.h"

#include <algorithm>
#include <limits>

int32_t mivoLeadingInteger(std::string_view text, bool allowSign)
{
    size_t at = 0;
    bool negative = false;
    if (allowSign && !text.empty() && (text[0] == '-' || text[0] == '+'))
    {
        negative = text[0] == '-';
        at = 1;
    }
    int64_t value = 0;
    // One above the int maximum, so "-2147483648" keeps its value, while a positive 2147483648 is
    // cut to 2147483647. Clamping at every digit keeps the 64-bit product from overflowing.
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = std::min<int64_t>(value * 10 + (text[at] - '0'), kLimit);
    if (negative)
        return static_cast<int32_t>(std::max<int64_t>(-value, std::numeric_limits<int32_t>::min()));
    return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}
