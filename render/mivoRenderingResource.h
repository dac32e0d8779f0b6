#pragma once

#include "core/mivoStatus.h"

#include <cstdint>

// Base of every GPU-side object the renderer creates and its pools share. The
// use count tells a pool whether anyone still holds the object; it never
// deletes the object by itself.
class mivoRenderingResource
{
public:
    mivoRenderingResource() = default;
    virtual ~mivoRenderingResource() = default;

    mivoRenderingResource(const mivoRenderingResource&) = delete;
    mivoRenderingResource& operator=(const mivoRenderingResource&) = delete;

    // Writes a description of the object to the standard output stream.
    virtual void dump() = 0;

    void addRef() { ++m_useCount; }
    // One use less; at 0 the error is logged, the count stays 0 and the
    // result is a failure.
    mivoStatus release();
    int32_t useCount() const { return m_useCount; }

private:
    int32_t m_useCount = 0;
};
