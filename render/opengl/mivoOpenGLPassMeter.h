#pragma once

#include "render/mivoPassLog.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <chrono>

class mivoPlatformGLWindow;

// Measures the work a recorder records on the renderer's context: at every
// change of pass or drawer it waits until the work sent so far is done
// (glFinish) and tells its time, with the samples an occlusion query counted
// in it (the fragments drawn that passed the depth test).
// For benchmarks only: the waits stall the rasteriser between passes. Needs
// the context current in every call; without occlusion queries the
// fragments stay 0.
class mivoOpenGLPassMeter : public mivoPassMeter
{
public:
    explicit mivoOpenGLPassMeter(const mivoPlatformGLWindow& window);
    ~mivoOpenGLPassMeter() override;

    mivoOpenGLPassMeter(const mivoOpenGLPassMeter&) = delete;
    mivoOpenGLPassMeter& operator=(const mivoOpenGLPassMeter&) = delete;

    void measure(double& milliseconds, uint64_t& fragments, bool more) override;

private:
    PFNGLGENQUERIESARBPROC m_genQueries = nullptr;
    PFNGLDELETEQUERIESARBPROC m_deleteQueries = nullptr;
    PFNGLBEGINQUERYARBPROC m_beginQuery = nullptr;
    PFNGLENDQUERYARBPROC m_endQuery = nullptr;
    PFNGLGETQUERYOBJECTUIVARBPROC m_queryResult = nullptr;
    GLuint m_query = 0;
    bool m_counting = false;
    std::chrono::steady_clock::time_point m_start;
};
