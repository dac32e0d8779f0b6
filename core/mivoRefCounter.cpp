/*
 * Ends an object's life once a release brings its count to exactly 0, and reports counts out of
 * range.
 */
#include "core/mivoRefCounter.h"

#include "core/mivoErrorCode.h"

mivoRefCounter::~mivoRefCounter()
{
    if (m_count < 0)
        reportEngineError(eMivoNegativRefCount);
    else if (m_count > 1)
        reportEngineError(eMivoDeletingReferedObject);
}

void mivoRefCounter::release(int32_t n)
{
    m_count -= n;
    if (m_count < 0)
        reportEngineError(eMivoNegativRefCount);
    else if (m_count == 0)
        destroy();
}

void mivoRefCounter::destroy()
{
    // Needs an object made with new.
    delete this;
}
