#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Memory ran short while the program made something (a file read into
// memory, a shader, a decoded sound). Every place that meets the shortage (a
// std::bad_alloc caught, an allocation error a library returns) says it
// through here, so the line is the same everywhere and said once:
//     out of memory while <what> (<size>; the address-space limit is N MB)
// The size is left out when unknown (0), the limit when none is set. Drawing
// on after a shortage only meets it again, further on, or crashes in a
// library that does not check: the run ends in order instead.

// The line.
std::string mivoMemoryShortageText(std::string_view what, uint64_t bytes);

// Logs the line as an error, the first shortage only, and makes it the cause
// a failed start names (core/mivoStartErrors.h). Any thread.
void mivoReportMemoryShortage(std::string_view what, uint64_t bytes);

// Whether memory has run short: the start fails, a running window ends.
bool mivoMemoryRanShort();
