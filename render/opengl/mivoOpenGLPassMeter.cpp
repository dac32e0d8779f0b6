/*
 * Times GPU work in stretches: each measure() closes the stretch opened by the constructor or by
 * the call before, waits for the GPU, reports the result and opens the next one. m_counting
 * remembers whether a query is running, so that the next call or the destructor knows to end it.
 */
#include "render/opengl/mivoOpenGLPassMeter.h"

#include "platform/mivoPlatformGLWindow.h"

namespace
{
constexpr const char* kQueries = "GL_ARB_occlusion_query";

template <typename Function> Function entryPoint(const mivoPlatformGLWindow& window, const char* name)
{
    return reinterpret_cast<Function>(window.procAddress(kQueries, name));
}
} // namespace

mivoOpenGLPassMeter::mivoOpenGLPassMeter(const mivoPlatformGLWindow& window)
    : m_genQueries(entryPoint<PFNGLGENQUERIESARBPROC>(window, "glGenQueriesARB")),
      m_deleteQueries(entryPoint<PFNGLDELETEQUERIESARBPROC>(window, "glDeleteQueriesARB")),
      m_beginQuery(entryPoint<PFNGLBEGINQUERYARBPROC>(window, "glBeginQueryARB")),
      m_endQuery(entryPoint<PFNGLENDQUERYARBPROC>(window, "glEndQueryARB")),
      m_queryResult(entryPoint<PFNGLGETQUERYOBJECTUIVARBPROC>(window, "glGetQueryObjectuivARB")),
      m_start(std::chrono::steady_clock::now())
{
    // The query is made only when all five entry points were found, so a nonzero m_query also
    // vouches for the pointers used later.
    if (m_genQueries && m_deleteQueries && m_beginQuery && m_endQuery && m_queryResult)
        m_genQueries(1, &m_query);
}

mivoOpenGLPassMeter::~mivoOpenGLPassMeter()
{
    if (m_counting)
        m_endQuery(GL_SAMPLES_PASSED_ARB);
    if (m_query)
        m_deleteQueries(1, &m_query);
}

void mivoOpenGLPassMeter::measure(double& milliseconds, uint64_t& fragments, bool more)
{
    if (m_counting)
        m_endQuery(GL_SAMPLES_PASSED_ARB);
    glFinish();
    // Taken after the wait and before the query result is fetched, so the fetch is not timed.
    milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_start).count();
    fragments = 0;
    if (m_counting)
    {
        GLuint samples = 0;
        m_queryResult(m_query, GL_QUERY_RESULT_ARB, &samples);
        fragments = samples;
    }
    m_counting = more && m_query != 0;
    if (m_counting)
        m_beginQuery(GL_SAMPLES_PASSED_ARB, m_query);
    m_start = std::chrono::steady_clock::now();
}
