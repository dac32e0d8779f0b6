#pragma once

#include <cstdint>
#include <string_view>

// The integer a dynamic attribute's suffix starts with ("12b" gives 12): 0
// when it does not start with a digit, or with a sign and a digit where a
// sign is allowed; held to the int range.
int32_t mivoLeadingInteger(std::string_view text, bool allowSign = false);
