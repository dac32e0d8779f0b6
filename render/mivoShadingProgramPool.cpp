/*
 * Caches shading programs by kind and id, creating them through the renderer on demand and
 * remembering the ones that failed. The pool owns its programs and deletes them directly. Calling
 * deleteAll() before destruction leaves the map empty, so the destructor then logs nothing.
 */
#include "render/mivoShadingProgramPool.h"

#include "core/mivoLog.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgram.h"
#include "render/mivoShadingProgramContainer.h"

#include <string>

mivoShadingProgramPool::~mivoShadingProgramPool()
{
    // The renderer is used here, so it must outlive the pool.
    m_renderer->makeCurrent();
    for (const auto& entry : m_programs)
    {
        logError("undeleted shading program!");
        delete entry.second;
    }
    m_programs.clear();
    m_renderer->restoreContext();
}

void mivoShadingProgramPool::deleteAll()
{
    for (const auto& entry : m_programs)
        delete entry.second;
    m_programs.clear();
    m_failed.clear();
}

mivoShadingProgram* mivoShadingProgramPool::getProgram(const mivoShadingProgramContainer& container)
{
    const Key key(container.kind(), container.programId());
    const auto found = m_programs.find(key);
    if (found != m_programs.end())
        return found->second;
    if (m_failed.count(key) != 0)
        return nullptr;
    const mivoShader* shader = container.shader();
    mivoShadingProgram* program = m_renderer->createShadingProgram(
        container.kind(), container.sourceText(), container.programId(), container.sourceFileName(),
        container.profileMode(), shader ? shader->place() : std::string());
    if (program)
    {
        // Counted once, at creation; later requests return the same pointer without adding a use.
        program->addRef();
        m_programs[key] = program;
    }
    else if (container.programId() != 0)
    {
        m_failed.insert(key);
    }
    return program;
}

mivoStatus mivoShadingProgramPool::compileAll()
{
    // Keys sort by kind first, so (0, 9) compiles before (1, 2); programs after a failure are not
    // reached.
    for (const auto& entry : m_programs)
        if (entry.second->compile().failed())
            return mivoStatus(mivoStatus::kFailure);
    return mivoStatus();
}
