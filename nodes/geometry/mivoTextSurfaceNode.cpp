/*
 * Builds a mesh of textured quads, one per drawn character, from a text description file and a
 * font description file. Evaluating "ptds" reads both files into m_text and m_font; evaluating "o"
 * pulls "ptds" first and then writes vertices, indices and the bounding box into the held mesh. If
 * either description is unusable the build stops early and the mesh stays as it was.
 */
#include "nodes/geometry/mivoTextSurfaceNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoStdioFile.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoLimits.h"
#include "graph/mivoMesh.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoTextQuads.h"
#include "render/mivoVertexStream.h"

#include <algorithm>

namespace
{
std::string textStringValue(const mivoDependencyNode* node, const mivoAttributeBlueprint* blueprint)
{
    std::string value;
    mivoStatus status;
    mivoAttributeHandle(node, blueprint).getString(status, value);
    return value;
}

// The path under the application's data directory.
std::string dataPath(const std::string& relative)
{
    // A folder of "data" or "data/" with "a.txt" gives "data/a.txt" in both cases; without
    // services or a folder the relative path is used as it stands.
    const mivoEngineServices* services = mivoEngineServices::instance();
    const std::string folder = services ? services->dataDirectory() : std::string();
    if (folder.empty())
        return relative;
    return folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

void registerCacheFile(const std::string& path)
{
    if (mivoEngineServices* services = mivoEngineServices::instance())
        services->registerCacheFile(path, 0, 0);
}
} // namespace

mivoTextSurfaceNode::mivoTextSurfaceNode(const std::string& name, mivoNodeContainer* container)
    : mivoNativeMeshNode(name, container)
{
    registerNodeType<mivoTextSurfaceNode>();
}

mivoTextSurfaceNode::~mivoTextSurfaceNode()
{
    unregisterNodeType<mivoTextSurfaceNode>();
}

mivoDependencyNode* mivoTextSurfaceNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoTextSurfaceNode(name, container);
}

void mivoTextSurfaceNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_textDescription = attributes.add(createStringBlueprint("td", ""));
    s_fontDescription = attributes.add(createStringBlueprint("fd", ""));
    // Serves as a dirty flag between the file names and the mesh: its evaluation loads the files,
    // and its number is not used.
    s_loadTrigger = attributes.add(createIntBlueprint("ptds", 0), mivoTypeAttributes::kOutput);
    attributes.affects(s_textDescription, s_loadTrigger);
    attributes.affects(s_fontDescription, s_loadTrigger);
    attributes.affects(s_loadTrigger, s_output);
}

void mivoTextSurfaceNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() == s_loadTrigger)
        loadFiles();
    else if (plug.blueprint() == s_output)
        buildQuads(plug);
    else
    {
        mivoNativeMeshNode::compute(status, plug);
        return;
    }
    // The node's own plugs report success even when a file could not be loaded; the base sets the
    // status for the others.
    status.set(mivoStatus::kSuccess);
}

void mivoTextSurfaceNode::loadFiles()
{
    // What a file does not give stays invalid: the build then keeps the mesh.
    const std::string reader = "node " + name();
    const std::string text = textStringValue(this, s_textDescription);
    const std::string textName = "text description " + dataPath(text) + " of " + reader;
    if (!text.empty())
    {
        std::string bytes;
        // Cleared before reading, so a failed read leaves an invalid text and not the previous
        // one.
        m_text.clear();
        const mivoFileBound bound{mivoTextDescriptionDocument::kMaxFileBytes, "text description", reader};
        const mivoWholeFile read = stdioReadWholeFile(dataPath(text), bytes, bound);
        if (read == mivoWholeFile::read)
            m_text.parse(bytes, textName);
        else if (read == mivoWholeFile::notOpened)
            logError(textName + " does not exist");
        registerCacheFile(text);
    }
    const std::string font = textStringValue(this, s_fontDescription);
    if (!font.empty())
    {
        m_font.loadFile(dataPath(font), reader);
        registerCacheFile(font);
    }
    // Once a text: the quads are built again whenever the mesh is.
    if (!text.empty() && m_text.isValid() && m_font.isLoaded())
        reportMissingCharacters(m_text, m_font, textName,
                                font.empty() ? std::string() : "font description " + dataPath(font));
}

void mivoTextSurfaceNode::buildQuads(mivoAttributeHandle plug)
{
    int32_t loaded = 0;
    mivoStatus status;
    // Reading the trigger runs loadFiles when a file name has changed, so it has to precede the
    // validity test.
    mivoAttributeHandle(this, s_loadTrigger).getInt(status, loaded);
    if (!m_text.isValid() || !m_font.isLoaded())
        return;

    mivoMesh& mesh = heldMesh(plug);
    mivoNativeMeshNode::compute(status, plug);
    mivoVertexStream* position = vertexStream(mesh, "position", eMivoStorageOwned);
    mivoVertexStream* normal = vertexStream(mesh, "normal", eMivoStorageOwned);
    mivoVertexStream* texCoord = vertexStream(mesh, "texCoord0", eMivoStorageOwned);
    mivoIndexStream* triangles = indexStream(mesh, "triangles", eMivoStorageOwned);

    // Four vertices a character: a text of more characters than a mesh may
    // hold quads for is refused with a warning and shows nothing.
    int32_t quads = countTextCharacters(m_text);
    if (!withinLimit("td", int64_t(quads), mivoLimits::kMaxVertices / 4))
        quads = 0;
    float* positions = position->lock(4 * quads, true);
    float* normals = normal->lock(4 * quads, true);
    float* coordinates = texCoord->lock(4 * quads, true);
    // Null pointers matter just when there is something to write. With quads at 0 the loops below
    // do not touch them.
    if (quads > 0 && (positions == nullptr || normals == nullptr || coordinates == nullptr))
        quads = 0;
    // Up to here `quads` is the room reserved; afterwards it is the number of quads written, which
    // the counts, bounds and indices below rely on.
    if (quads > 0)
        emitTextQuads(m_text, m_font, quads, positions, normals, coordinates);
    // Spaces wrote nothing: the streams hold the quads written.
    position->setCount(4 * quads);
    normal->setCount(4 * quads);
    texCoord->setCount(4 * quads);

    // Taken from the written vertices alone, four floats apart, and before the unlock below, while
    // the pointer still holds.
    mivoMeshBounds bounds;
    for (int32_t i = 0; i < 4 * quads; ++i)
        bounds.add(positions[4 * i], positions[4 * i + 1], positions[4 * i + 2]);

    uint32_t* indices = triangles->lock(6 * quads, true);
    for (int32_t q = 0; indices != nullptr && q < quads; ++q)
    {
        const uint32_t first = static_cast<uint32_t>(4 * q);
        // Two triangles share the diagonal from the first to the third corner: quad 2 starts at
        // vertex 8 and gives 8, 9, 10 and 8, 10, 11.
        const uint32_t corners[6] = {first, first + 1, first + 2, first, first + 2, first + 3};
        std::copy(corners, corners + 6, indices + 6 * q);
    }
    // If the indices could not be locked the range is empty, so no unwritten index is drawn.
    triangles->setDrawRange(0, indices != nullptr ? 6 * quads : 0, mivoIndexStream::kTriangles);
    position->unlock();
    normal->unlock();
    texCoord->unlock();
    triangles->unlock();

    setOwnBox(bounds.box());
    finishBuild(plug, true);
}
