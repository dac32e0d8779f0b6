/*
 * Checks a size against its bound in 64 bits, so that a file of 4 GiB or more does not wrap round
 * and pass as a small one.
 */
#include "core/mivoFileBound.h"

#include "core/mivoLog.h"

bool withinFileBound(const std::string& path, uint64_t size, const mivoFileBound& bound)
{
    if (size <= bound.maxBytes)
        return true;
    const std::string kind = bound.kind;
    const std::string reader = bound.reader.empty() ? "" : " of " + bound.reader;
    logError(kind + " " + path + reader + " refused: its " + std::to_string(size) + " bytes pass the " +
             std::to_string(bound.maxBytes) + " bytes a " + kind + " may have");
    return false;
}
