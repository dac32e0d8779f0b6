/*
 * Counts uses down without destroying anything: going from 1 to 0 succeeds, and one release more
 * fails.
 */
#include "render/mivoRenderingResource.h"

#include "core/mivoLog.h"

mivoStatus mivoRenderingResource::release()
{
    if (m_useCount <= 0)
    {
        logError("rendering resource's refCounter below zero");
        m_useCount = 0;
        return mivoStatus(mivoStatus::kFailure);
    }
    --m_useCount;
    return mivoStatus();
}
