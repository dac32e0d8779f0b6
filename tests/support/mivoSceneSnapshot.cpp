/*
 * Reduces a scene to one text per node id, so that two scenes can be compared with plain equality.
 * For each node the walk writes the DAG paths and box, then curve keys, then attributes, static
 * before dynamic. writeValue picks the form by the attribute's class and hands a mesh to
 * writeMesh, which writes counts and digests in place of the stream data.
 */
#include "tests/support/mivoSceneSnapshot.h"

#include "graph/mivoAnimCurveNode.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoFloatAttribute.h"
#include "graph/mivoIntAttribute.h"
#include "graph/mivoMatrixAttribute.h"
#include "graph/mivoMeshAttribute.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoStringAttribute.h"
#include "render/mivoIndexStream.h"
#include "render/mivoVertexStream.h"

#include <initializer_list>
#include <sstream>

namespace
{
void writeMesh(std::ostream& text, mivoMesh& mesh)
{
    text << (mesh.isSkinned() ? "skinned" : "rigid");
    // The digest stands for the stream's content, so two meshes with equal counts but different
    // data still give different texts.
    for (const mivoVertexStream* stream : mesh.vertexStreams())
        text << " v:" << stream->name() << "/" << stream->count() << "/" << stream->digest().toHexString();
    // Sets, and the groups after them, are written in the order the mesh holds them, so a
    // reordering shows as a difference.
    for (const std::vector<mivoIndexStream*>& set : mesh.indexStreamSets())
    {
        text << " set";
        for (const mivoIndexStream* stream : set)
            text << " i:" << stream->name() << "/" << stream->count() << "/" << stream->digest().toHexString();
    }
    for (const mivoShaderDataList& group : mesh.shaderDataLists())
    {
        text << " group";
        for (const mivoShadingGroupEntry& entry : group)
            text << " " << entry.set << ":" << entry.shadingEngineId;
    }
}

void writeValue(std::ostream& text, mivoAttribute* attribute)
{
    // The classes are tried in turn and the first match writes the value. An attribute of a class
    // not listed here writes nothing, which leaves its line with a name and an empty value.
    if (const auto* value = dynamic_cast<const mivoFloatAttribute*>(attribute))
        text << value->value();
    else if (const auto* value = dynamic_cast<const mivoIntAttribute*>(attribute))
        text << value->value();
    else if (const auto* value = dynamic_cast<const mivoStringAttribute*>(attribute))
        text << '"' << value->value() << '"';
    else if (const auto* value = dynamic_cast<const mivoMatrixAttribute*>(attribute))
        for (const float element : value->value().m)
            text << element << " ";
    else if (auto* value = dynamic_cast<mivoMeshAttribute*>(attribute))
        writeMesh(text, value->mesh());
}
} // namespace

std::map<int32_t, std::string> mivoSceneSnapshot(const mivoNodeContainer& scene)
{
    std::map<int32_t, std::string> nodes;
    for (mivoDependencyNode* node : scene.nodes())
    {
        std::ostringstream text;
        // Nine significant digits tell any two different floats apart; the stream's default of six
        // would hide small differences.
        text.precision(9);
        text << node->typeName() << " " << node->name() << "\n";
        if (const auto* dagNode = dynamic_cast<const mivoDagNode*>(node))
        {
            const mivoDagPaths& paths = dagNode->dagPaths();
            for (size_t i = 0; i < paths.size(); ++i)
                text << "  path " << paths[i]->pathName() << "\n";
            // A mesh's box comes from the companion.
            const mivoBoundingBox& box = dagNode->ownBox();
            text << "  box " << box.corners[0].x << " " << box.corners[0].y << " " << box.corners[0].z << " "
                 << box.corners[6].x << " " << box.corners[6].y << " " << box.corners[6].z << "\n";
        }
        // A curve's keys come from the companion.
        if (auto* curveNode = dynamic_cast<mivoAnimCurveNode*>(node))
        {
            const mivoAnimCurve& curve = curveNode->curve();
            text << "  keys";
            // Each key is written as time:value, for example 1:6000.
            for (int i = 0; i < curve.keyCount(); ++i)
                text << " " << curve.key(i)->time() << ":" << curve.key(i)->value();
            text << "\n";
        }
        for (const mivoAttributeList* list : {&node->staticAttributes(), &node->dynamicAttributes()})
            for (mivoAttribute* attribute : *list)
            {
                // Null entries in a list are skipped, as are attributes a script cannot store.
                if (!attribute || !attribute->isStorable())
                    continue;
                text << "  " << attribute->name() << (attribute->isDynamic() ? " (dynamic)" : "") << " = ";
                writeValue(text, attribute);
                // The source is only named, by node id and attribute, as in "<- #12.sum"; its
                // value is not fetched.
                if (const mivoAttribute* source = attribute->source())
                    text << " <- #" << source->node()->id() << "." << source->name();
                text << "\n";
            }
        // Appending keeps the text of both nodes should two share an id, so a duplicate shows up
        // as a longer entry instead of vanishing.
        nodes[node->id()] += text.str();
    }
    return nodes;
}
