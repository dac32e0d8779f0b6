/*
 * Owns the shaders made through one renderer and runs whole-pool steps over them in creation
 * order. createShader adds to the list, removeShader takes out without deleting, and the
 * destructor deletes what is left.
 */
#include "render/mivoShaderPool.h"

#include "core/mivoLog.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShaderParameter.h"

#include <algorithm>

mivoShaderPool::~mivoShaderPool()
{
    m_renderer->makeCurrent();
    while (!m_shaders.empty())
    {
        // Taken from the back, so the newest goes first. The list is tested again after the delete
        // because the shader may already have removed itself; popping blindly would then drop, and
        // leak, its neighbour.
        mivoShader* shader = m_shaders.back();
        delete shader;
        // A shader leaves the pool of the application's renderer, which need not be this one.
        if (!m_shaders.empty() && m_shaders.back() == shader)
            m_shaders.pop_back();
    }
    m_renderer->restoreContext();
}

mivoShader* mivoShaderPool::createShader(mivoDependencyNode* owner, const std::string& name)
{
    mivoShader* shader = m_renderer->newShader(owner, name);
    // Null is not stored, so the loops below can use each entry unchecked.
    if (shader)
        m_shaders.push_back(shader);
    return shader;
}

mivoStatus mivoShaderPool::removeShader(mivoShader* shader)
{
    const auto found = std::find(m_shaders.begin(), m_shaders.end(), shader);
    if (found == m_shaders.end())
        return mivoStatus(mivoStatus::kFailure);
    m_shaders.erase(found);
    return mivoStatus();
}

mivoStatus mivoShaderPool::compileAll()
{
    for (mivoShader* shader : m_shaders)
        if (shader->precompile().failed())
            return mivoStatus(mivoStatus::kFailure);
    return mivoStatus();
}

mivoStatus mivoShaderPool::serializeAll()
{
    // Shaders before the failing one stay written; the closing message appears only when all
    // succeed, or when the pool is empty.
    for (mivoShader* shader : m_shaders)
        if (shader->serialize().failed())
            return mivoStatus(mivoStatus::kFailure);
    logInfo("Shader serialization finished!");
    return mivoStatus();
}

void mivoShaderPool::clearBoundParameters()
{
    clearBoundShaderParameters();
}
