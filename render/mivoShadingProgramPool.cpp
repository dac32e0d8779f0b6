#include "render/mivoShadingProgramPool.h"

#include "core/mivoLog.h"
#include "render/mivoRenderer.h"
#include "render/mivoShadingProgram.h"
#include "render/mivoShadingProgramContainer.h"

mivoShadingProgramPool::~mivoShadingProgramPool()
{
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
}

mivoShadingProgram* mivoShadingProgramPool::getProgram(const mivoShadingProgramContainer& container)
{
    const Key key(container.kind(), container.programId());
    const auto found = m_programs.find(key);
    if (found != m_programs.end())
        return found->second;
    mivoShadingProgram* program =
        m_renderer->createShadingProgram(container.kind(), container.sourceText(), container.programId(),
                                         container.sourceFileName(), container.profileMode());
    if (program)
    {
        program->addRef();
        m_programs[key] = program;
    }
    return program;
}

mivoStatus mivoShadingProgramPool::compileAll()
{
    for (const auto& entry : m_programs)
        if (entry.second->compile().failed())
            return mivoStatus(mivoStatus::kFailure);
    return mivoStatus();
}
