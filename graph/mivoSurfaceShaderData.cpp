#include "graph/mivoSurfaceShaderData.h"

#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoSurfaceShader.h"
#include "render/mivoStorageKind.h"

#include <numeric>

mivoSurfaceShaderData::~mivoSurfaceShaderData()
{
    deleteStreams();
}

void mivoSurfaceShaderData::update(const mivoVertexStreams&)
{
    m_rebuild = 0;
}

void mivoSurfaceShaderData::deleteStreams()
{
    for (mivoVertexStream* stream : m_streams)
        delete stream;
    m_streams.clear();
}

mivoParticleShaderData::mivoParticleShaderData(mivoSurfaceShader* shader, const mivoVertexStreams& meshStreams)
    : mivoSurfaceShaderData(shader), m_quads("quads", eMivoStorageTransient, 1)
{
    const mivoVertexStream* position = findVertexStream(meshStreams, "position");
    if (!position)
        return;
    if (!findVertexStream(m_streams, "texCoord0"))
        m_streams.push_back(new mivoVertexStream("texCoord0", eMivoStorageTransient, 1));
    allocateParticles(position->count());
}

void mivoParticleShaderData::allocateParticles(int32_t count)
{
    const size_t n = static_cast<size_t>(std::max(count, 0));
    m_order.resize(n);
    std::iota(m_order.begin(), m_order.end(), 0u);
    m_depths.assign(n, 0.0f);
    m_scratch.assign(n, 0);
    m_sortKeys.assign(n, 0);
}

namespace
{
int32_t intAttribute(mivoDependencyNode* node, const char* name)
{
    if (!node)
        return 0;
    const mivoAttributeHandle attribute = node->findAttribute(name);
    int32_t value = 0;
    if (!attribute.isNull())
    {
        mivoStatus status;
        attribute.getInt(status, value);
    }
    return value;
}
} // namespace

void mivoParticleShaderData::update(const mivoVertexStreams& meshStreams)
{
    mivoDependencyNode* node = m_shader ? m_shader->shaderNode() : nullptr;
    const bool kept = intAttribute(node, "sort") != 0 || intAttribute(node, "udf") != 0;
    // The copies the culling reads at every draw while "sort" or "udf" is set
    // keep their storage whatever the two are now: either may be switched on
    // at a later draw, which would otherwise read copies given up at their
    // first upload. The others are kept only while one of them is set.
    const auto kindOf = [kept](const std::string& name)
    {
        const bool culled = name == "position" || name == "normal" || name == "particleData";
        return kept || culled ? eMivoStorageOwned : eMivoStorageTransient;
    };
    // The corners are not a mesh stream: a mesh rebuilt since (its shader
    // data invalidated, the own streams deleted) or made after this data
    // would otherwise draw without them.
    if (!findVertexStream(m_streams, "texCoord0"))
        m_streams.push_back(new mivoVertexStream("texCoord0", eMivoStorageTransient, 1));
    for (const mivoVertexStream* stream : meshStreams)
        if (!findVertexStream(m_streams, stream->name()))
            m_streams.push_back(new mivoVertexStream(stream->name(), kindOf(stream->name()), 0));

    const mivoVertexStream* meshPosition = findVertexStream(meshStreams, "position");
    const int32_t particles = meshPosition ? meshPosition->count() : 0;
    const mivoVertexStream* ownPosition = findVertexStream(m_streams, "position");
    if ((ownPosition ? ownPosition->count() : 0) != 4 * particles)
    {
        allocateParticles(particles);
        uint32_t* indices = m_quads.lock(4 * particles, true);
        for (int32_t i = 0; indices && i < particles; ++i)
            for (int32_t k = 0; k < 4; ++k)
                indices[4 * i + k] = m_order[i] + static_cast<uint32_t>(k * particles);
        m_quads.unlock();
        m_quads.setDrawRange(0, 4 * particles, mivoIndexStream::kQuads);
    }
    mivoSurfaceShaderData::update(meshStreams);
}
