#include "app/mivoPreviewPipeline.h"

#include "core/mivoLog.h"
#include "media/mivoAVManager.h"
#include "media/mivoSound.h"
#include "media/mivoSoundManager.h"

namespace
{
int32_t s_nodeIdCounter = 0;
}

mivoPreviewPipeline::mivoPreviewPipeline() = default;

mivoPreviewPipeline::~mivoPreviewPipeline()
{
    if (m_soundManager)
    {
        if (mivoSound* music = m_soundManager->music())
            music->stop();
        delete m_soundManager;
        m_soundManager = nullptr;
    }
    delete m_avManager;
    m_avManager = nullptr;
}

std::string mivoPreviewPipeline::nodeTypeName(int32_t typeId) const
{
    const auto found = m_typeNames.find(typeId);
    return found == m_typeNames.end() ? std::string() : found->second;
}

void mivoPreviewPipeline::addRequirement(const std::string& name)
{
    ++m_requirements[name];
}

void mivoPreviewPipeline::removeRequirement(const std::string& name)
{
    const auto found = m_requirements.find(name);
    if (found == m_requirements.end())
    {
        logError("failed to find requirement to remove!");
        return;
    }
    if (--found->second <= 0)
        m_requirements.erase(found);
}

void mivoPreviewPipeline::registerCacheFile(const std::string& path, int kind, int value)
{
    m_cacheFiles[mapIndex(kind)][path] = static_cast<uint8_t>(value);
}

int32_t mivoPreviewPipeline::nextNodeId()
{
    return ++s_nodeIdCounter;
}

void mivoPreviewPipeline::noteNodeId(int32_t id)
{
    if (s_nodeIdCounter < id)
        s_nodeIdCounter = id;
}
