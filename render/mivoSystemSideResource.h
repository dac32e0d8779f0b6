#pragma once

#include "core/mivoRefCounter.h"

// A reference-counted block in system memory whose data can be given up once
// the GPU holds a copy, and brought back from where it came from.
class mivoSystemSideResource : public mivoRefCounter
{
public:
    mivoSystemSideResource() : mivoRefCounter(1) {}

    // Frees the data and marks the resource released.
    virtual void releaseData() = 0;

    bool isReleased() const { return m_released; }

protected:
    bool m_released = false;
};
