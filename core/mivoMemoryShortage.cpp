/*
 * Words a memory shortage as one line and passes it to the log and to the start's error cause. The
 * first report sets a process-wide flag that nothing here clears; later reports return at once,
 * and mivoMemoryRanShort reads it.
 */
#include "core/mivoMemoryShortage.h"

#include "core/mivoLog.h"
#include "core/mivoShownText.h"
#include "core/mivoStartErrors.h"
#include "platform/mivoPlatformMemory.h"

#include <atomic>

namespace
{
std::atomic<bool> s_ranShort{false};

std::string megabytes(uint64_t bytes)
{
    constexpr uint64_t kMegabyte = 1u << 20;
    // Rounds up, so 1048577 bytes read as "2 MB".
    return std::to_string((bytes + kMegabyte - 1) / kMegabyte) + " MB";
}

std::string sizeText(uint64_t bytes)
{
    if (bytes >= (1u << 20))
        return megabytes(bytes);
    return mivoCounted(bytes, "byte");
}
} // namespace

std::string mivoMemoryShortageText(std::string_view what, uint64_t bytes)
{
    std::string details = bytes != 0 ? sizeText(bytes) : std::string();
    if (const uint64_t limit = mivoPlatformAddressSpaceLimit(); limit != 0)
        details += (details.empty() ? "" : "; ") + std::string("the address-space limit is ") + megabytes(limit);
    std::string line = "out of memory while " + std::string(what);
    if (!details.empty())
        line += " (" + details + ")";
    return line;
}

void mivoReportMemoryShortage(std::string_view what, uint64_t bytes)
{
    // Testing and setting in one atomic step lets just one of several threads reporting at once go
    // on.
    if (s_ranShort.exchange(true))
        return;
    // Freed blocks go back first: the line itself needs a little memory.
    mivoPlatformReturnFreeMemory();
    const std::string line = mivoMemoryShortageText(what, bytes);
    logError(line);
    mivoStartCauseFound(line);
}

bool mivoMemoryRanShort()
{
    return s_ranShort.load();
}
