#include "app/mivoPreviewPipeline.h"

#include "core/mivoLog.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoNodeContainer.h"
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

void mivoPreviewPipeline::registerType(int32_t typeId, const std::string& typeName, mivoNodeCreator creator)
{
    m_typeNames[typeId] = typeName;
    m_creators[typeName] = creator;
}

mivoNodeCreator mivoPreviewPipeline::creator(const std::string& typeName) const
{
    const auto found = m_creators.find(typeName);
    return found == m_creators.end() ? nullptr : found->second;
}

mivoDependencyNode* createNode(mivoNodeContainer* container, const std::string& typeName, const std::string& nodeName,
                               int32_t id, int32_t parentId, mivoPreviewPipeline& pipeline)
{
    const mivoNodeCreator creator = container ? pipeline.creator(typeName) : nullptr;
    if (!creator)
        return nullptr;
    mivoDependencyNode* node = creator(nodeName, container);
    if (!node)
        return nullptr;
    node->setId(id);
    mivoPreviewPipeline::noteNodeId(id);
    container->add(node);

    auto* dagNode = dynamic_cast<mivoDagNode*>(node);
    if (dagNode && (nodeName == "world" || parentId != -1))
    {
        mivoStatus status;
        if (!container->rootNode())
        {
            container->setRootNode(node);
            dagNode->addParent(status, nullptr);
        }
        else
        {
            const mivoDependencyNode* parent = container->findById(parentId);
            mivoDagPath* parentPath = parent ? parent->dagPath() : nullptr;
            if (!parentPath)
            {
                logInfo(nodeName + " could not find a parent (maybe unsupported transform?) - parented under root!");
                parentPath = container->rootNode()->dagPath();
            }
            if (parentPath)
                dagNode->addParent(status, parentPath);
        }
    }
    if (node->rendersPass(0))
        container->viewRenderers().add(node);
    return node;
}

void connectNodeAttributes(mivoNodeContainer* container, int32_t sourceId, const std::string& sourceAttribute,
                           int32_t destinationId, const std::string& destinationAttribute, bool connect,
                           mivoPreviewPipeline&)
{
    if (!container)
        return;
    mivoDependencyNode* source = container->findById(sourceId);
    mivoDependencyNode* destination = container->findById(destinationId);
    mivoStatus status(mivoStatus::kFailure);
    if (source && destination)
    {
        const mivoAttributeHandle from = source->findAttribute(sourceAttribute);
        const mivoAttributeHandle to = destination->findAttribute(destinationAttribute);
        if (!from.isNull() && !to.isNull())
        {
            if (connect)
                from.connect(status, to);
            else
                from.disconnect(status, to);
        }
    }
    if (status.ok())
        return;
    const std::string sourceName = source ? source->name() : std::to_string(sourceId);
    const std::string destinationName = destination ? destination->name() : std::to_string(destinationId);
    logError("connection between " + sourceName + "." + sourceAttribute + " and " + destinationName + "." +
             destinationAttribute + " failed");
}
