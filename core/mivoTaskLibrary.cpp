/*
 * Maps task names to numeric ids and ids to kernel functions. A poster looks up the id once by
 * name, and the worker then turns it into a function by plain indexing. The two containers grow
 * together, so an id stays valid once given.
 */
#include "core/mivoTaskLibrary.h"

#include "core/mivoStaticObject.h"

namespace
{
MIVO_STATIC_OBJECT(s_library, kMivoStaticTaskLibrary, [] { mivoTaskLibrary::instance(); });
} // namespace

mivoTaskLibrary* mivoTaskLibrary::instance()
{
    static mivoTaskLibrary library;
    return &library;
}

// "taskCalcE" is registered with the library itself, so it is id 1 whoever
// uses the library first.
mivoTaskLibrary::mivoTaskLibrary() : m_kernels{nullptr}
{
    // Called on this object directly, as instance() would re-enter the static's unfinished
    // initialisation.
    registerTask(taskCalcE, "taskCalcE");
}

bool mivoTaskLibrary::registerTask(mivoTaskKernel kernel, std::string_view name)
{
    // The list size before the append is the new id; the null in slot 0 makes the first one 1.
    const auto [it, added] = m_ids.try_emplace(std::string(name), static_cast<uint32_t>(m_kernels.size()));
    if (added)
        m_kernels.push_back(kernel);
    return added;
}

uint32_t mivoTaskLibrary::findTask(std::string_view name) const
{
    const auto it = m_ids.find(name);
    return it == m_ids.end() ? 0 : it->second;
}

mivoTaskKernel mivoTaskLibrary::kernel(uint32_t id) const
{
    return id < m_kernels.size() ? m_kernels[id] : nullptr;
}

bool taskCalcE(uint32_t* arguments, mivoTaskBufferTable*, uint32_t, mivoTaskBufferTable* outputs, uint32_t outputCount,
               void*, uint32_t)
{
    if (outputCount == 0 || !outputs->pointers[0])
        return false;
    const uint32_t n = arguments[0];
    const uint32_t k = arguments[1];
    // For n = 2 and k = 2 the step is 1.5 and the result 2.25; k = 0 leaves 1.
    const float step = 1.0f / static_cast<float>(n) + 1.0f;
    float e = 1.0f;
    for (uint32_t i = 0; i < k; ++i)
        e *= step;
    *static_cast<float*>(outputs->pointers[0]) = e;
    return true;
}
