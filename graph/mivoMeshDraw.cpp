/*
 * Draws a mesh for one DAG path by walking the shading groups of that path's instance. For each
 * group it resolves the shading engine, lets the current render layer replace it, finds the
 * surface shader, and then runs that shader's passes with the vertex streams its vertex program
 * asks for. Streams the mesh lacks are generated during the draw and kept for later ones, so
 * drawing changes both the mesh and its per-layer shader data. A depth-only view leaves this path
 * early and uses the shader's depth program instead.
 */
#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoMesh.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoSurfaceShader.h"
#include "graph/mivoSurfaceShaderData.h"
#include "graph/mivoView.h"
#include "render/mivoIndexStream.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoVertexAttribute.h"
#include "render/mivoVertexStream.h"

namespace
{
// Returns the first stream with this hash, or null; the order of the list decides between
// duplicates.
mivoVertexStream* findByHash(const std::vector<mivoVertexStream*>& streams, int32_t nameHash)
{
    for (mivoVertexStream* stream : streams)
        if (stream->nameHash() == nameHash)
            return stream;
    return nullptr;
}

// The surface shader connected to the shading engine's "ss", or null.
mivoSurfaceShader* surfaceShaderOf(mivoDependencyNode* shadingEngine, const mivoDependencyNode* owner)
{
    const mivoAttributeHandle input = shadingEngine->findAttribute("ss");
    // A missing attribute is logged, while an unconnected one or a source of another node type
    // quietly yields null, and draw skips the group.
    if (input.isNull())
    {
        logError("mivoMeshNode visit (can't find surfaceShader attribute) " + owner->name());
        return nullptr;
    }
    const mivoAttributeHandle source = input.source();
    mivoDependencyNode* node = source.isNull() ? nullptr : source.node();
    if (node == nullptr || !node->isOfType(kMivoSurfaceShaderNodeId))
        return nullptr;
    return dynamic_cast<mivoSurfaceShader*>(node);
}

void evaluateAttribute(mivoDependencyNode* node, const char* name)
{
    // An attribute the node does not have is skipped without an error, so shader nodes need not
    // offer all the names asked for. The evaluation status is dropped.
    const mivoAttributeHandle attribute = node->findAttribute(name);
    if (attribute.isNull())
        return;
    mivoStatus status;
    attribute.evaluate(status);
}
} // namespace

mivoDependencyNode* mivoMesh::findShadingEngine(mivoShadingGroupEntry& entry) const
{
    // The pointer is looked up by id at the first need and then cached in the entry. A failed
    // lookup caches nothing, so the next draw tries again; a new id takes effect only once the
    // cached pointer is cleared, as the entry's reset does.
    if (entry.shadingEngine == nullptr && m_owner != nullptr && m_owner->container() != nullptr)
        entry.shadingEngine = m_owner->container()->findById(entry.shadingEngineId);
    return entry.shadingEngine;
}

// Finds the engine that the current render layer puts in place of the given one. In each
// adjustment, child 0 comes from a plug of this mesh's owner and child 1 leads to the replacement.
// If the owner's plug feeds engine A and child 1 feeds engine B, the result is B. With no scene,
// layer or matching adjustment the given engine comes back.
mivoDependencyNode* mivoMesh::renderLayerOverride(mivoDependencyNode* shadingEngine) const
{
    mivoNodeContainer* scene = m_owner ? m_owner->container() : nullptr;
    const mivoAttributeHandle layerPlug = scene ? scene->renderLayerHandle() : mivoAttributeHandle();
    mivoDependencyNode* layer = layerPlug.isNull() ? nullptr : layerPlug.node();
    if (layer == nullptr)
        return shadingEngine;
    const mivoAttributeHandle adjustments = layer->findAttribute("oajs");
    if (adjustments.isNull())
        return shadingEngine;
    for (int e = 0; e < adjustments.numElements(); ++e)
    {
        const mivoAttributeHandle element = adjustments.elementAt(e);
        if (element.numChildren() < 2)
            continue;
        const mivoAttributeHandle plug = element.child(0).source();
        if (plug.isNull() || plug.node() != m_owner)
            continue;
        // The plug is looked up again by name on the owner to walk its destinations: only an
        // adjustment whose plug feeds the engine in question applies.
        const mivoAttributeHandle ownAttribute = m_owner->findAttribute(plug.plugName());
        if (ownAttribute.isNull())
            continue;
        bool feedsEngine = false;
        for (int d = 0; d < ownAttribute.numDestinations() && !feedsEngine; ++d)
            feedsEngine = ownAttribute.destination(d).node() == shadingEngine;
        const mivoAttributeHandle replacement = element.child(1);
        // Later elements are compared with the replacement, not with the engine first passed in.
        // The result may be null if the destination has no node, which draw checks for.
        if (feedsEngine && replacement.numDestinations() > 0)
            shadingEngine = replacement.destination(0).node();
    }
    return shadingEngine;
}

void mivoMesh::draw(mivoDagPath* path)
{
    mivoEngineServices* services = mivoEngineServices::instance();
    mivoRenderer* renderer = services ? services->renderer() : nullptr;
    if (renderer == nullptr || path == nullptr || m_owner == nullptr || m_owner->container() == nullptr)
        return;
    renderer->setMatrix(mivoRenderer::kModelView, path->parentWorldMatrix());
    const int32_t instance = path->instanceNumber();
    // An instance without a list of shading groups draws nothing.
    if (instance < 0 || static_cast<size_t>(instance) >= m_shaderDataLists.size())
        return;
    const mivoView* view = services->currentView();

    for (mivoShadingGroupEntry& entry : m_shaderDataLists[instance])
    {
        if (drawsNothing(entry.set))
            continue;
        mivoDependencyNode* shadingEngine = findShadingEngine(entry);
        if (shadingEngine == nullptr)
            continue;
        shadingEngine = renderLayerOverride(shadingEngine);
        if (shadingEngine == nullptr)
            continue;
        mivoSurfaceShader* shader = surfaceShaderOf(shadingEngine, m_owner);
        if (shader == nullptr)
            continue;
        // Depth drawing uses the mesh's first index set whatever the entry's set is, so it runs
        // once per path, for the first group that has a shader, and ends the draw.
        if (view != nullptr && view->depthOnly())
        {
            renderDepthOnly(path, shader);
            return;
        }
        if (shader->isInUse())
        {
            logError("nested use of shader - use different shader! mesh: " + m_owner->name());
            continue;
        }
        // The flag goes up before the evaluations, so a draw they set off that reaches the same
        // shader is refused by the check above. Both evaluations precede the use of the shader's
        // programs and the creation of its data.
        shader->setInUse(true);
        evaluateAttribute(shader->shaderNode(), "sp");
        evaluateAttribute(shader->shaderNode(), "vac");

        // Shader data is kept per render layer, in a slot numbered by the layer id; a negative id
        // uses slot 0. For layer 2 an empty list grows to three slots, with 0 and 1 left null
        // until those layers are drawn.
        const size_t layer = static_cast<size_t>(std::max(m_owner->container()->renderLayerId(), 0));
        if (entry.shaderData.size() <= layer)
            entry.shaderData.resize(layer + 1, nullptr);
        mivoSurfaceShaderData* data = entry.shaderData[layer];
        if (data == nullptr)
        {
            data = shader->createShaderData(m_vertexStreams);
            data->markForUpdate();
            entry.shaderData[layer] = data;
        }

        mivoShader* colorShader = shader->colorShader();
        const int32_t passes = colorShader ? colorShader->passCount() : 0;
        for (int32_t p = 0; p < passes; ++p)
        {
            // Each pass binds its own list: a nested draw cannot empty it.
            std::vector<mivoVertexStream*> bindList;
            // The inputs of the pass's vertex program decide which streams are bound. The mesh's
            // own streams win over those in the shader data, and generation is the last resort; an
            // input that none of them supplies is left out of the list.
            const mivoShadingProgramContainer* vertexProgram = colorShader->program(0, p);
            if (vertexProgram != nullptr)
            {
                for (const auto& varying : vertexProgram->varyingParameters())
                {
                    const int32_t hash = varying->nameHash();
                    mivoVertexStream* stream = findByHash(m_vertexStreams, hash);
                    if (stream == nullptr)
                        stream = findByHash(data->streams(), hash);
                    if (stream == nullptr)
                        stream = generateStream(path, shader, data, varying->name(), hash);
                    if (stream != nullptr)
                        bindList.push_back(stream);
                }
            }
            if (m_indexStreamSets.empty())
                continue;
            mivoIndexStream* indices = nullptr;
            // The cast turns a negative set into a huge number, so -1 fails the range test as well
            // and indices stays null.
            if (static_cast<size_t>(entry.set) < m_indexStreamSets.size() && !m_indexStreamSets[entry.set].empty())
                indices = m_indexStreamSets[entry.set].front();
            if (shader->glBind(path, p).failed())
            {
                // Unbinding also follows a failed bind or a failed geometry call, with the same
                // list and indices.
                logError("glBind() " + shader->shaderNode()->name());
                shader->glUnbind(path, p, bindList, indices);
                shader->setInUse(false);
                continue;
            }
            if (shader->glGeometry(path, p, data, bindList, indices).failed())
            {
                logError("glGeometry() " + shader->shaderNode()->name());
                shader->glUnbind(path, p, bindList, indices);
                shader->setInUse(false);
                continue;
            }
            if (shader->glUnbind(path, p, bindList, indices).failed())
            {
                logError("glUnbind() " + shader->shaderNode()->name());
                shader->setInUse(false);
            }
        }
        shader->setInUse(false);
    }
}

bool mivoMesh::drawsNothing(int32_t set) const
{
    // A mesh its node never built (its input files are lost, say): the node
    // named what is missing when it could not build it.
    if (m_vertexStreams.empty())
        return true;
    // The leading :: selects the free function; inside the class the member of the same name would
    // hide it.
    const mivoVertexStream* position = ::findVertexStream(m_vertexStreams, "position");
    if (position != nullptr && position->count() == 0)
        return true;
    // A set that is out of range or has no stream is not called empty: draw goes on with null
    // indices. Only a first stream with a count of 0 stops it.
    if (set < 0 || static_cast<size_t>(set) >= m_indexStreamSets.size() || m_indexStreamSets[set].empty())
        return false;
    return m_indexStreamSets[set].front()->count() == 0;
}

// Asks the shader for a generator, runs it on the mesh's streams and first index set, and hands
// the results to a lasting owner. Null means that there is no generator or that no suitable stream
// came out.
mivoVertexStream* mivoMesh::generateStream(mivoDagPath* path, mivoSurfaceShader* shader, mivoSurfaceShaderData* data,
                                           const std::string& name, int32_t nameHash)
{
    mivoVertexAttribute* generator = shader->createVertexAttribute(path, name);
    if (generator == nullptr)
        return nullptr;
    static const mivoIndexStreams s_noIndices;
    generator->generate(m_vertexStreams, m_indexStreamSets.empty() ? s_noIndices : m_indexStreamSets.front());
    mivoVertexStream* bound = nullptr;
    const mivoVertexStreams& generated = generator->generatedStreams();
    // These two go to the mesh itself, so other shading groups and layers find them by hash
    // instead of generating them again. The first result is taken without comparing its hash.
    if (name == "furLength" || name == "tangent")
    {
        if (!generated.empty())
        {
            bound = generated.front();
            m_vertexStreams.push_back(bound);
        }
        // Any further stream would have no owner.
        for (size_t i = 1; i < generated.size(); ++i)
            delete generated[i];
    }
    else
    {
        for (mivoVertexStream* stream : generated)
        {
            // Other results belong to this layer's shader data, including those that do not match
            // the requested name; a later input may find them there.
            data->streams().push_back(stream);
            if (stream->nameHash() == nameHash)
                bound = stream;
        }
    }
    data->markForUpdate();
    // The generator goes but its streams stay, now held by the mesh or the shader data.
    delete generator;
    return bound;
}

// Draws the first index set with the depth program's inputs taken from the mesh alone: an input
// the mesh lacks is skipped, not generated. Without a depth shader the bind list is empty, and the
// shader is still asked to draw.
mivoStatus mivoMesh::renderDepthOnly(mivoDagPath* path, mivoSurfaceShader* shader)
{
    evaluateAttribute(shader->shaderNode(), "dsp");
    mivoShader* depthShader = shader->depthShader();
    std::vector<mivoVertexStream*> bindList;
    if (const mivoShadingProgramContainer* vertexProgram = depthShader ? depthShader->program(0, 0) : nullptr)
        for (const auto& varying : vertexProgram->varyingParameters())
            if (mivoVertexStream* stream = findByHash(m_vertexStreams, varying->nameHash()))
                bindList.push_back(stream);
    // Nothing to draw counts as success; only a failed draw call is logged and reported.
    if (!m_indexStreamSets.empty() && !drawsNothing(0))
    {
        mivoIndexStream* indices = m_indexStreamSets.front().empty() ? nullptr : m_indexStreamSets.front().front();
        if (shader->drawDepthGeometry(path, bindList, indices).failed())
        {
            logError("renderDepthOnly() " + shader->shaderNode()->name());
            return mivoStatus(mivoStatus::kFailure);
        }
    }
    return mivoStatus();
}
