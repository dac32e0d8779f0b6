#include "render/mivoShadingProgramPool.h"

#include "core/mivoLog.h"
#include "render/mivoRenderer.h"
#include "render/mivoResourceFile.h"
#include "render/mivoShadingProgram.h"
#include "render/mivoShadingProgramContainer.h"

#include <string>
#include <vector>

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
    if (m_unreadable.count(key) != 0)
        return nullptr;
    // The program's file is read here, once: a file found neither in the pack
    // nor on the disk is reported by the file system then, and never looked
    // for again, where every frame's draw would otherwise ask for it.
    std::string sourceText = container.sourceText();
    std::string sourceFileName = container.sourceFileName();
    if (container.programId() != 0 && !sourceFileName.empty())
    {
        std::vector<char> bytes;
        if (!readResourceFile(sourceFileName, bytes,
                              {mivoShadingProgram::kMaxSourceBytes, "shading program source", ""}))
        {
            m_unreadable.insert(key);
            return nullptr;
        }
        sourceText.assign(bytes.begin(), bytes.end());
        sourceFileName.clear();
    }
    mivoShadingProgram* program = m_renderer->createShadingProgram(container.kind(), sourceText, container.programId(),
                                                                   sourceFileName, container.profileMode());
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
