/*
 * Builds a scene graph in memory and then writes it to a folder as a script, a binary companion,
 * and the buffers, pictures and shader programs it needs. Nodes and attributes are looked up by
 * name at the moment of a call, so they must be made before they are set or connected. Mesh bytes,
 * pictures, data files and shader requests gather in the builder until write() puts them on disk.
 * There the pictures go out first, the texture nodes then read them, and the shaders are authored
 * last. Errors end the process with a message, so callers get no failed state to handle.
 */
#include "tools/production/mivoSceneBuilder.h"

#include "app/mivoBaseApp.h"
#include "app/mivoPreviewPipeline.h"
#include "core/mivoDigest.h"
#include "graph/mivoAnimCurveNode.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDependencyNode.h"
#include "graph/mivoMesh.h"
#include "graph/mivoShaderAuthor.h"
#include "media/mivoDDSImage.h"
#include "nodes/demo/mivoClipImageNode.h"
#include "nodes/demo/mivoDisplayCreditNode.h"
#include "nodes/materials/mivoSurfaceShaderNode.h"
#include "nodes/post/mivoScreenSpacePassNode.h"
#include "nodes/textures/mivoProceduralMarbleNode.h"
#include "nodes/textures/mivoTextureNode.h"
#include "platform/mivoWholeFileWriter.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
// One author for every scene, so that program numbers never repeat.
mivoShaderAuthor& shaderAuthor()
{
    // Made on the first call and kept until the process ends; write() and mivoAuthorStaticShader()
    // both go through it. A second author would start again from the same number.
    static mivoShaderAuthor author(1);
    return author;
}

// Gives a template's whole text, and ends the process when the file cannot be opened, so an empty
// string means an empty template.
std::string readTemplate(const std::string& programPath)
{
    // "shaders/simple/color.cg" is "simple/color.cg" under the templates.
    const std::string prefix = "shaders/";
    // rfind with position 0 tests the start of the path alone. A path outside "shaders/" loses its
    // folders: "fx/blur.cg" is looked up as "blur.cg".
    const std::string file = programPath.rfind(prefix, 0) == 0 ? programPath.substr(prefix.size())
                                                               : std::filesystem::path(programPath).filename().string();
    // Binary mode keeps the template's line ends as they are on every platform.
    std::ifstream in(std::filesystem::path(MIVO_SHADER_TEMPLATES_DIR) / file, std::ios::binary);
    if (!in)
        mivoProductionFail("no shader template " + file + " in " + MIVO_SHADER_TEMPLATES_DIR);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Overwrites four bytes in place, lowest byte first, whatever the byte order of the machine. The
// string must already reach offset + 4, as nothing is grown or checked here.
void putWord(std::string& bytes, size_t offset, uint32_t value)
{
    // The value 0x100F at offset 8 becomes the bytes 0F 10 00 00 at offsets 8 to 11.
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An uncompressed 32-bit DDS of R, G, B, A texels (the engine's DDS writer
// makes RGB files only), its masks saying where each channel lies.
std::string rgbaDDS(uint32_t width, uint32_t height, const std::vector<uint8_t>& texels)
{
    // Four bytes of magic and a header of 124 bytes. The fields not set below stay zero, the mip
    // count among them, so the file holds a single level.
    std::string file(128, '\0');
    putWord(file, 0, 0x20534444);
    putWord(file, 4, 124);
    // The flags say which header fields count: 0x1007 covers caps, height, width and pixel format,
    // and 0x8 the row pitch. The pitch at offset 20 is read by this flag, so the two go together.
    putWord(file, 8, 0x1007 | 0x8);
    putWord(file, 12, height);
    putWord(file, 16, width);
    // Bytes in one row without padding: a width of 256 gives 1024.
    putWord(file, 20, width * 4);
    putWord(file, 76, 32);
    // 0x40 marks uncompressed RGB and 0x01 says that the alpha mask is valid; without the latter a
    // reader may ignore the fourth channel.
    putWord(file, 80, 0x41);
    putWord(file, 88, 32);
    // Red has the lowest byte of each little-endian word, so the bytes lie in the file as R, G, B,
    // A and the texels are appended without reordering.
    putWord(file, 92, 0x000000FF);
    putWord(file, 96, 0x0000FF00);
    putWord(file, 100, 0x00FF0000);
    putWord(file, 104, 0xFF000000);
    putWord(file, 108, 0x1000);
    file.append(texels.begin(), texels.end());
    return file;
}

// Makes the folder a file goes into; ends the builder, naming the folder and
// the cause, when it cannot.
void makeFolderOf(const std::filesystem::path& path)
{
    // The error_code overload reports a failure here instead of throwing. A folder that already
    // exists is no error, so repeated calls for one folder are fine.
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error)
        mivoProductionFail("cannot create " + path.parent_path().string() + ": " + error.message());
}

// A picture file: an uncompressed RGB (or, with four bytes a texel, RGBA)
// DDS, or a flat Radiance file of RGBE texels; the player reads them all
// from its pack.
void writePicture(const std::filesystem::path& path, bool radiance, uint32_t width, uint32_t height,
                  const std::vector<uint8_t>& texels, int32_t faces)
{
    // The byte count alone tells RGBA from RGB. For 2 x 2 texels, 16 bytes are RGBA, 12 are RGB
    // and 72 are the six RGB faces of a cube map, so a cube never takes this branch.
    if (!radiance && texels.size() == size_t(width) * height * 4)
    {
        mivoWriteProductionFile(path, rgbaDDS(width, height, texels));
        return;
    }
    if (radiance)
    {
        // The empty line ends the header, and the size line after it gives the height before the
        // width: 4 wide and 2 high is "-Y 2 +X 4". The texels must follow its line end directly.
        std::string file = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(height) + " +X " +
                           std::to_string(width) + "\n";
        file.append(texels.begin(), texels.end());
        mivoWriteProductionFile(path, file);
        return;
    }
    // The image is built in memory and its bytes are taken out below, so that this kind of picture
    // too goes through mivoWriteProductionFile(), which makes the folder and handles a failed
    // write.
    mivoDDSImage image(path.string());
    image.allocate(width, height, 1, 3, UNCOMPRESSED_BYTES, false, faces);
    // The faces lie one after another in texels, which must hold faces times this many bytes;
    // picture() checks that beforehand. With 2 x 2 texels a face is 12 bytes, and face 1 is copied
    // from bytes 12 to 23.
    const size_t faceBytes = size_t(width) * height * 3;
    for (int32_t face = 0; face < faces; ++face)
        std::copy(texels.begin() + face * faceBytes, texels.begin() + (face + 1) * faceBytes, image.levelData(face, 0));
    // A cube map carries its mip levels: its texture node builds none, and
    // the textures' default minification filter reads them.
    if (faces > 1 && image.createMipmaps().failed())
        mivoProductionFail("cannot make the mip levels of " + path.string());
    // An empty result stands for failure here, so no empty picture file is written.
    const std::string file = image.fileBytes();
    if (file.empty())
        mivoProductionFail("cannot make the DDS file " + path.string());
    mivoWriteProductionFile(path, file);
}

// Copies by length and not up to a terminator, since stream data is full of zero bytes. The data
// must be the block that the same stream's lock() gave.
template <class Stream> std::string bytesOf(Stream* stream, const void* data)
{
    return std::string(static_cast<const char*>(data), stream->byteSize());
}
} // namespace

// Gives every scene the same base: a world transform, which transform() falls back on as parent,
// and a render layer joined to its manager. The world is made first, so it takes the first id.
mivoSceneBuilder::mivoSceneBuilder(const std::string& name, int32_t endMs) : m_name(name)
{
    m_scene.setStartTime(0);
    m_scene.setEndTime(endMs);
    m_world = node("transform", "world");
    node("renderLayerManager", "renderLayerManager");
    node("renderLayer", "defaultRenderLayer");
    setInt("renderLayerManager", "crl", 0);
    setInt("renderLayerManager", "rlmi[0]", 0);
    setInt("defaultRenderLayer", "g", 1);
    connect("renderLayerManager", "rlmi[0]", "defaultRenderLayer", "rlid");
}

// Ids rise in the order of the calls. Names are not checked for duplicates, and find() returns the
// first match, so a second node of the same name could not be reached by name.
mivoDependencyNode* mivoSceneBuilder::node(const std::string& type, const std::string& name, mivoDependencyNode* parent)
{
    // The id -1 stands for no parent. The pipeline comes from the application, which must
    // therefore exist before a builder is made.
    mivoDependencyNode* made =
        createNode(&m_scene, type, name, m_nextId++, parent ? parent->id() : -1, *mivoBaseApp::instance()->pipeline());
    if (!made)
        mivoProductionFail("cannot make the " + type + " node " + name);
    // A type name that makes a node of another registered type ("mivoInstancer"
    // makes a transform) is written back as authored, not as the node's own.
    if (made->typeName() != type)
        m_authoredTypes[made->id()] = type;
    return made;
}

// A null parent means the world here, while in node() it means no parent at all.
mivoDependencyNode* mivoSceneBuilder::transform(const std::string& name, float x, float y, float z,
                                                mivoDependencyNode* parent)
{
    mivoDependencyNode* made = node("transform", name, parent ? parent : m_world);
    setFloat3(name, "t", x, y, z);
    return made;
}

// Makes two nodes: a transform under the world that carries the place, and a shape below it named
// with "Shape" at the end. cameraWords() wants the name of the shape.
void mivoSceneBuilder::camera(const std::string& name, float x, float y, float z, float red, float green, float blue)
{
    mivoDependencyNode* place = transform(name, x, y, z);
    node("camera", name + "Shape", place);
    setFloat3(name + "Shape", "col", red, green, blue);
}

// The curve is named after its target, so animating "tx" of "fishWay0" makes "fishWay0_tx". Since
// connect() finds the curve by that name, a given attribute should be animated once.
void mivoSceneBuilder::animate(const std::string& curveType, const std::string& target, const std::string& attribute,
                               std::initializer_list<mivoCurveKey> keys)
{
    const std::string curveName = target + "_" + attribute;
    // The cast is unchecked: curveType has to be a type whose node is an mivoAnimCurveNode.
    auto* curve = static_cast<mivoAnimCurveNode*>(node(curveType, curveName));
    mivoAnimCurve& keyed = curve->curve();
    // The keys are filled in by index, so the room for them is made first. They keep the order of
    // the list; nothing sorts them by time.
    keyed.resizeKeys(static_cast<int>(keys.size()));
    int index = 0;
    for (const mivoCurveKey& key : keys)
        *keyed.key(index++) =
            mivoAnimCurveKey(key.seconds, key.value, 0, 0, 0, 0, kMivoTangentLinear, kMivoTangentLinear);
    // A linear tangent depends on the neighbouring keys, so this waits until the last key is in;
    // the zeros given above are placeholders.
    keyed.computeTangents();
    connect(curveName, "o", target, attribute);
}

// Fills the mesh that the new shape holds behind its "o" attribute, and keeps a copy of each
// stream's bytes for write(). The normals must be as many as the positions, and the shading
// engine, if one is named, must exist already.
mivoDependencyNode* mivoSceneBuilder::mesh(const std::string& name, mivoDependencyNode* parent,
                                           const mivoMeshGeometry& geometry, const std::string& shadingEngine)
{
    mivoDependencyNode* shape = node("mesh", name + "Shape", parent);
    mivoStatus status;
    mivoMesh* built = nullptr;
    plug(name + "Shape", "o").getMesh(status, built);
    if (status.failed() || !built)
        mivoProductionFail("no mesh in " + name + "Shape");
    built->clear(true);

    const int32_t count = static_cast<int32_t>(geometry.positions.size());
    // The box starts from the first point and not from zero, which would pull the origin into it.
    // Points (2,0,0) and (5,1,0) give exactly those two corners; a mesh without points gets a box
    // of zeros.
    std::array<float, 3> low = geometry.positions.empty() ? std::array<float, 3>{} : geometry.positions.front();
    std::array<float, 3> high = low;
    for (const std::array<float, 3>& p : geometry.positions)
        for (int c = 0; c < 3; ++c)
        {
            low[c] = std::min(low[c], p[c]);
            high[c] = std::max(high[c], p[c]);
        }
    // Texture coordinates are optional, but once there are some, each position needs one, because
    // the loop below reads them by the vertex index.
    const bool textured = !geometry.texCoords.empty();
    if (textured && geometry.texCoords.size() != geometry.positions.size())
        mivoProductionFail("texture coordinates of " + name + " do not match its positions");
    for (const char* streamName : {"position", "normal", "texCoord0"})
    {
        // The first letter tells the three names apart; what is neither 'p' nor 't' is the normal.
        // A further stream name in the list would need a test of its own.
        const bool positions = streamName[0] == 'p';
        const bool coordinates = streamName[0] == 't';
        if (coordinates && !textured)
            continue;
        auto* stream = new mivoVertexStream(streamName, eMivoStorageDigestKeyed, 0);
        // Every vertex takes four floats, whatever the stream, so vertex i starts at data[4 * i].
        float* data = stream->lock(count, true);
        for (int32_t i = 0; i < count; ++i)
        {
            const std::array<float, 3> v =
                coordinates ? std::array<float, 3>{geometry.texCoords[i][0], geometry.texCoords[i][1], 0.0f}
                : positions ? geometry.positions[i]
                            : geometry.normals[i];
            data[4 * i] = v[0];
            data[4 * i + 1] = v[1];
            data[4 * i + 2] = v[2];
            // A position has w = 1 so that a matrix's translation moves it; a normal has 0 and is
            // turned without being moved.
            data[4 * i + 3] = positions ? 1.0f : 0.0f;
        }
        stream->unlock();
        // The digest is taken after unlock(), when the values are complete. It is the key of the
        // buffer and later its file name, so streams with equal digests share one entry and one
        // file.
        m_buffers[stream->digest().toHexString()] = bytesOf(stream, data);
        built->vertexStreams().push_back(stream);
    }
    // The weights decide whether the mesh is skinned: bones given without weights are ignored,
    // while weights without matching bones end the process.
    const bool skinned = !geometry.weights.empty();
    if (skinned &&
        (geometry.weights.size() != geometry.positions.size() || geometry.bones.size() != geometry.positions.size()))
        mivoProductionFail("bone weights of " + name + " do not match its positions");
    const std::pair<const char*, const std::vector<std::array<float, 4>>*> skinStreams[] = {
        {"weights0", &geometry.weights}, {"boneIndices0", &geometry.bones}};
    for (const auto& [streamName, values] : skinStreams)
    {
        if (!skinned)
            break;
        // Bone indices are stored as floats just as the weights are, four to a vertex, so both
        // streams are filled by the same copy.
        auto* stream = new mivoVertexStream(streamName, eMivoStorageDigestKeyed, 0);
        float* data = stream->lock(count, true);
        for (int32_t i = 0; i < count; ++i)
            std::copy((*values)[i].begin(), (*values)[i].end(), data + 4 * i);
        stream->unlock();
        m_buffers[stream->digest().toHexString()] = bytesOf(stream, data);
        built->vertexStreams().push_back(stream);
    }
    built->setSkinned(skinned);
    auto* triangles = new mivoIndexStream("triangles", eMivoStorageDigestKeyed, 0);
    // Counts indices and not triangles: the 12 triangles of a box give 36.
    const int32_t indexCount = static_cast<int32_t>(geometry.triangles.size());
    uint32_t* indices = triangles->lock(indexCount, true);
    std::copy(geometry.triangles.begin(), geometry.triangles.end(), indices);
    triangles->unlock();
    triangles->setDrawRange(0, indexCount, mivoIndexStream::kTriangles);
    m_buffers[triangles->digest().toHexString()] = bytesOf(triangles, indices);
    // pointMesh() later swaps the front entry of this set, so it relies on this list being the
    // first.
    built->firstIndexStreamSet().push_back(triangles);

    static_cast<mivoDagNode*>(shape)->setOwnBox(
        mivoBoundingBox(mivoVector4(low[0], low[1], low[2], 1.0f), mivoVector4(high[0], high[1], high[2], 1.0f)));
    // An undrawn shape keeps an empty list of shading groups.
    built->shaderDataLists().resize(1);
    // Returning here leaves the one shader data list made above in place but empty, and the shape
    // belongs to no set.
    if (shadingEngine.empty())
        return shape;
    built->shaderDataLists()[0].emplace_back();
    // The link is made twice, by id in the mesh and by a connection through member(). find() ends
    // the process for an unknown engine, so material() has to come before the mesh.
    built->shaderDataLists()[0][0].shadingEngineId = find(shadingEngine)->id();
    member(name + "Shape", shadingEngine);
    return shape;
}

// Each set has its own counter, which starts at 0: the first member goes to "dsm[0]", the next to
// "dsm[1]". Connections made to "dsm" directly are not counted and could take an element that is
// handed out here.
void mivoSceneBuilder::member(const std::string& node, const std::string& set)
{
    const int32_t element = m_members[set]++;
    connect(node, "iog[0]", set, "dsm[" + std::to_string(element) + "]");
}

// Sizes are checked when the picture is given, long before write() uses them, so an error shows up
// at the call that caused it. A path given again replaces the earlier picture. The ".hdr" test
// respects case.
void mivoSceneBuilder::picture(const std::string& path, uint32_t width, uint32_t height,
                               const std::vector<uint8_t>& texels, int32_t faces)
{
    if (faces != 1 && (faces != 6 || path.ends_with(".hdr") || texels.size() != size_t(width) * height * 3 * 6))
        mivoProductionFail("the cube map " + path + " has not six RGB faces of width x height texels");
    if (faces == 6)
    {
        m_pictures[path] = Picture{width, height, texels, faces};
        return;
    }
    // For 4 x 4 texels, an ".hdr" path needs 64 bytes of RGBE; another path may have 64 for RGBA
    // or 48 for RGB. Other sizes end the process.
    const size_t texelCount = size_t(width) * height;
    const bool rgba = !path.ends_with(".hdr") && texels.size() == texelCount * 4;
    const size_t components = path.ends_with(".hdr") || rgba ? 4 : 3;
    if (texels.size() != texelCount * components)
        mivoProductionFail("the picture " + path + " has not width x height texels");
    m_pictures[path] = Picture{width, height, texels, 1};
}

// The path is taken below the output folder as it stands, without the "mivo" folder or the digest
// that pictures get. The same path given again replaces the bytes.
void mivoSceneBuilder::dataFile(const std::string& path, const std::string& bytes)
{
    m_dataFiles[path] = bytes;
}

// Lets mesh() do the vertex streams, the box and the shading, then exchanges its triangle list for
// one drawn as points. The point count need not be a multiple of three.
mivoDependencyNode* mivoSceneBuilder::pointMesh(const std::string& name, mivoDependencyNode* parent,
                                                const std::vector<std::array<float, 3>>& points,
                                                const std::string& shadingEngine)
{
    mivoMeshGeometry geometry;
    geometry.positions = points;
    // Points have no surface, but mesh() reads a normal for every position, so each gets the
    // upward one.
    geometry.normals.assign(points.size(), {0.0f, 1.0f, 0.0f});
    for (uint32_t i = 0; i < static_cast<uint32_t>(points.size()); ++i)
        geometry.triangles.push_back(i);
    mivoDependencyNode* shape = mesh(name, parent, geometry, shadingEngine);
    // The shape's index list names every point once, drawn as points.
    mivoStatus status;
    mivoMesh* built = nullptr;
    // The same lookup has succeeded inside mesh() just before, so the mesh is there.
    plug(name + "Shape", "o").getMesh(status, built);
    // Its bytes are the list's: the memory buffer written is the same.
    mivoIndexStream* list = built->firstIndexStreamSet().front();
    auto* indices = new mivoIndexStream("points", eMivoStorageDigestKeyed, 0);
    const int32_t count = static_cast<int32_t>(points.size());
    uint32_t* data = indices->lock(count, true);
    std::copy(geometry.triangles.begin(), geometry.triangles.end(), data);
    indices->unlock();
    indices->setDrawRange(0, count, mivoIndexStream::kPoints);
    m_buffers[indices->digest().toHexString()] = bytesOf(indices, data);
    // The new list takes the place before the old one is deleted, so the mesh never holds a
    // pointer to a freed stream.
    built->firstIndexStreamSet().front() = indices;
    delete list;
    return shape;
}

// The shading engine is made even when the result is false, so meshes can still name it; it then
// has no surface shader connected.
bool mivoSceneBuilder::material(const std::string& type, const std::string& name)
{
    node("shadingEngine", name + "SG");
    // Asking the pipeline first matters, because node() would end the process for a type it cannot
    // make.
    if (!mivoBaseApp::instance()->pipeline()->creator(type))
        return false;
    node(type, name);
    connect(name, "oc", name + "SG", "ss");
    return true;
}

// Keeps the order of the first requests and drops repeats, so a scene authors each static shader
// once.
void mivoSceneBuilder::staticShader(const std::string& name)
{
    if (std::find(m_staticShaders.begin(), m_staticShaders.end(), name) == m_staticShaders.end())
        m_staticShaders.push_back(name);
}

void mivoSceneBuilder::shader(const std::string& node, const std::string& shaderName, const std::string& templateFile,
                              const std::map<std::string, std::string>& renamed)
{
    // Called for its check alone: a wrong node name fails here and not later in write(), where the
    // request is carried out.
    find(node);
    m_shaders.push_back({node, shaderName, templateFile, renamed});
}

// Both a missing attribute, caught in plug(), and a refused value end the process, so a return
// means the value was accepted. setInt() and setString() work alike.
void mivoSceneBuilder::setFloat(const std::string& node, const std::string& attribute, float value)
{
    mivoStatus status;
    plug(node, attribute).setFloat(status, value);
    if (status.failed())
        mivoProductionFail("cannot set " + node + "." + attribute);
}

void mivoSceneBuilder::setFloat3(const std::string& node, const std::string& attribute, float x, float y, float z)
{
    // A compound's children are named by suffix: "t" -> "tx", "col" -> "colr", "mma" -> "mma0".
    const char* suffixes = "012";
    // The endings are tried in the order x, r, digits. When no child fits, the digits remain and
    // plug() reports the missing "0" child by its full name.
    if (!find(node)->findAttribute(attribute + "x").isNull())
        suffixes = "xyz";
    else if (!find(node)->findAttribute(attribute + "r").isNull())
        suffixes = "rgb";
    // For "t" with 1, 2, 3 this sets "tx" to 1, "ty" to 2 and "tz" to 3, each through setFloat()
    // with its own error check.
    const float values[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        setFloat(node, attribute + suffixes[i], values[i]);
}

void mivoSceneBuilder::setInt(const std::string& node, const std::string& attribute, int32_t value)
{
    mivoStatus status;
    plug(node, attribute).setInt(status, value);
    if (status.failed())
        mivoProductionFail("cannot set " + node + "." + attribute);
}

void mivoSceneBuilder::setString(const std::string& node, const std::string& attribute, const std::string& value)
{
    mivoStatus status;
    plug(node, attribute).setString(status, value);
    if (status.failed())
        mivoProductionFail("cannot set " + node + "." + attribute);
}

// The direction is from an output to an input, and both must exist already; attributes that a node
// lacks by default have to be added first.
void mivoSceneBuilder::connect(const std::string& from, const std::string& output, const std::string& to,
                               const std::string& input)
{
    mivoStatus status;
    plug(from, output).connect(status, plug(to, input));
    if (status.failed())
        mivoProductionFail("cannot connect " + from + "." + output + " to " + to + "." + input);
}

void mivoSceneBuilder::addAttribute(const std::string& node, const std::string& attribute, const std::string& type,
                                    bool output)
{
    // An unknown type ends the process, so the null never reaches the call below. New attributes
    // start at 0 or at an empty string.
    mivoAttributeBlueprint* blueprint = nullptr;
    if (type == "float")
        blueprint = createFloatBlueprint(attribute, 0.0f);
    else if (type == "int")
        blueprint = createIntBlueprint(attribute, 0);
    else if (type == "string")
        blueprint = createStringBlueprint(attribute, "");
    else
        mivoProductionFail("no attribute type " + type);
    addAttribute(node, blueprint, output);
}

// The attribute exists once this returns, and the setters and connect() can use it at once.
void mivoSceneBuilder::addAttribute(const std::string& node, mivoAttributeBlueprint* blueprint, bool output)
{
    if (blueprint->isCompound())
        mivoProductionFail("a scene cannot add the compound " + node + "." + blueprint->name());
    mivoStatus status;
    blueprint->setDynamic(status, true);
    // An output is neither set from outside nor stored with the scene, since its node computes it;
    // an input is both.
    blueprint->setWritable(status, !output);
    blueprint->setStorable(status, !output);
    if (status.failed() || createAttributeInstance(find(node), blueprint).isNull())
        mivoProductionFail("cannot add " + node + "." + blueprint->name());
}

// To be called after the last dynamic attribute of the node has been added, as lightMaterial()
// does.
void mivoSceneBuilder::createDynamicAffects(const std::string& node)
{
    mivoStatus status;
    find(node)->createDynamicAffections(status);
    if (status.failed())
        mivoProductionFail("cannot link the dynamic attributes of " + node);
}

void mivoSceneBuilder::lightMaterial(const std::string& material, const std::vector<std::string>& lights)
{
    // Two lights give the inputs "lcd0", "lcs0", "lcd1" and "lcs1". The numbers start at 0 in
    // every call, so all the lights of a material belong in one call. Inside the inner loop, plug
    // is the attribute name and hides the method.
    for (size_t k = 0; k < lights.size(); ++k)
        for (const char* plug : {"lcd", "lcs"})
        {
            // A float input, which a scene's add line carries: the light's
            // float-triple output has no value to give, only the link.
            const std::string input = plug + std::to_string(k);
            addAttribute(material, input, "float");
            connect(lights[k], plug, material, input);
        }
    createDynamicAffects(material);
}

// Searches the nodes in order and never returns null, which is why callers use the result
// unchecked. Each lookup walks the list again, so its cost grows with the scene.
mivoDependencyNode* mivoSceneBuilder::find(const std::string& name)
{
    for (mivoDependencyNode* candidate : m_scene.nodes())
        if (candidate->name() == name)
            return candidate;
    mivoProductionFail("no node " + name + " in " + m_name);
}

mivoAttributeHandle mivoSceneBuilder::plug(const std::string& node, const std::string& attribute)
{
    const mivoAttributeHandle found = find(node)->findAttribute(attribute);
    // Stops here on a null handle, so the setters and connect() can work on the result directly.
    if (found.isNull())
        mivoProductionFail("no attribute " + node + "." + attribute);
    return found;
}

// Gives the shape's full path, a space and its bare name.
std::string mivoSceneBuilder::cameraWords(const std::string& cameraShapeName)
{
    mivoDependencyNode* found = find(cameraShapeName);
    return found->pathName() + " " + found->name();
}

// Replaces the type word in the lines that create nodes, going by the node's id, and copies the
// other lines unchanged.
std::string mivoSceneBuilder::withAuthoredTypes(const std::string& script) const
{
    std::string out;
    for (size_t start = 0; start < script.size();)
    {
        // Without a further line end, find() gives npos, and the minimum turns that into the end
        // of the text, so an unfinished last line is still handled.
        const size_t end = std::min(script.find('\n', start), script.size());
        std::string line = script.substr(start, end - start);
        std::istringstream words(line);
        std::string command;
        std::string type;
        int32_t id = 0;
        // The three words must be read successfully before the command is compared, so short lines
        // and lines without a number in third place pass through.
        if (words >> command >> type >> id && command == "CN")
        {
            const auto authored = m_authoredTypes.find(id);
            // The 3 skips "CN ". With id 7 authored as "mivoInstancer", "CN transform 7" is cut at
            // 3 + 9, which leaves " 7" to follow the new type.
            if (authored != m_authoredTypes.end())
                line = "CN " + authored->second + line.substr(3 + type.size());
        }
        out += line;
        // A line end is put back just where one was, so a script without changes comes out byte
        // for byte the same.
        if (end < script.size())
            out += '\n';
        start = end + 1;
    }
    return out;
}

// The order of the steps matters: pictures must be on disk before showPictures() has the nodes
// read them, and that must happen before the shaders are authored. The script is turned into text
// at the very start, so what the later steps do to the nodes does not enter it.
void mivoSceneBuilder::write(const std::filesystem::path& folder) const
{
    mivoStatus status;
    std::ostringstream script;
    std::ostringstream binary;
    m_scene.writeScene(status, script, binary);
    if (status.failed())
        mivoProductionFail("cannot write the scene " + m_name);
    const std::filesystem::path path = folder / scriptPath();
    // Authored type names go into the text alone; the binary companion is written as the scene
    // gave it, beside the script and with the extension ".pb".
    mivoWriteProductionFile(path, withAuthoredTypes(script.str()));
    mivoWriteProductionFile(std::filesystem::path(path).replace_extension(".pb"), binary.str());
    for (const auto& [hex, bytes] : m_buffers)
        mivoWriteProductionFile(folder / "mivo" / "memoryBuffers" / (hex + ".mbo"), bytes);
    for (const auto& [file, bytes] : m_dataFiles)
        mivoWriteProductionFile(folder / file, bytes);
    // The file is named by the digest of the path's text, without an extension. The spelling given
    // to picture() must therefore be the one by which the texture is looked up.
    for (const auto& [picturePath, picture] : m_pictures)
        writePicture(folder / "mivo" / "texturesWIN32" / md5DigestOfString(picturePath).toHexString(),
                     picturePath.ends_with(".hdr"), picture.width, picture.height, picture.texels, picture.faces);
    showPictures(folder);

    mivoShaderAuthor& author = shaderAuthor();
    for (mivoDependencyNode* candidate : m_scene.nodes())
    {
        auto* shader =
            candidate->isOfType(kMivoSurfaceShaderNodeId) ? dynamic_cast<mivoSurfaceShaderNode*>(candidate) : nullptr;
        if (!shader)
            continue;
        // Two programs per surface shader: "sp" from the node's own template and "dsp" from the
        // common depth template. The || stops at the first failure, so error describes that one.
        std::string error;
        if (author.author(shader, m_name, "sp", readTemplate(shader->programPath()), error).failed() ||
            author.author(shader, m_name, "dsp", readTemplate("shaders/depthShader.cg"), error).failed())
            mivoProductionFail("cannot author the shaders of " + shader->name() + ": " + error);
    }
    // Clip images and display credits draw through a node shader of their own.
    for (mivoDependencyNode* overlay : m_scene.nodes())
    {
        const bool clip = overlay->isOfType(mivoClipImageNode::kTypeId);
        if (!clip && !overlay->isOfType(mivoDisplayCreditNode::kTypeId))
            continue;
        std::string error;
        const std::string file = clip ? "shaders/clipImage.cg" : "shaders/displayCredit.cg";
        if (author.author(overlay, m_name, "sp", readTemplate(file), error).failed())
            mivoProductionFail("cannot author the shader of " + overlay->name() + ": " + error);
    }
    // These nodes name their own template through shaderFile(), so a new kind of pass needs no
    // change here.
    for (mivoDependencyNode* candidate : m_scene.nodes())
    {
        auto* effect = dynamic_cast<mivoScreenSpacePassNode*>(candidate);
        if (!effect)
            continue;
        std::string error;
        if (author.author(effect, m_name, "sp", readTemplate(effect->shaderFile()), error).failed())
            mivoProductionFail("cannot author the shader of " + effect->name() + ": " + error);
    }
    // A static shader belongs to no node, hence the null owner and the shader's own name as the
    // program name.
    for (const std::string& name : m_staticShaders)
    {
        std::string error;
        if (author.author(nullptr, m_name, name, readTemplate("shaders/" + name + ".cg"), error).failed())
            mivoProductionFail("cannot author the static shader " + name + ": " + error);
    }
    for (const NodeShader& wanted : m_shaders)
    {
        std::string text = readTemplate(wanted.templateFile);
        // Renames "@{from}" to "@{to}"; the 3 counts the characters "@{" and "}". The search goes
        // on behind the start of the new text, so it is not matched again. The pairs run one after
        // another in key order: with a to b and b to c, "@{a}" ends as "@{c}".
        for (const auto& [from, to] : wanted.renamed)
            for (size_t at = text.find("@{" + from + "}"); at != std::string::npos;
                 at = text.find("@{" + from + "}", at + to.size()))
                text.replace(at, from.size() + 3, "@{" + to + "}");
        std::string error;
        // Searched by hand because write() is const and find() is not. Without a break the last
        // match counts, while find() takes the first, so node names must be unique for both to
        // agree.
        mivoDependencyNode* owner = nullptr;
        for (mivoDependencyNode* candidate : m_scene.nodes())
            if (candidate->name() == wanted.node)
                owner = candidate;
        if (!owner || author.author(owner, m_name, wanted.shaderName, text, error).failed())
            mivoProductionFail("cannot author the shader " + wanted.shaderName + " of " + wanted.node + ": " + error);
    }
    // Comes last, when the requests of this scene have been authored. The files are those of the
    // shared author, not of this builder.
    for (const auto& [file, bytes] : author.files())
        mivoWriteProductionFile(folder / "mivo" / file, bytes);
}

void mivoSceneBuilder::showPictures(const std::filesystem::path& folder) const
{
    // The texture nodes read their pictures as the player will, from the
    // data folder, before their code is authored: a Radiance cross, for one,
    // adds the decoding of its texels.
    std::error_code error;
    // The current folder belongs to the whole process, so it is remembered here and restored
    // below. If it cannot be read, the change is not tried and the error is reported.
    const std::filesystem::path previous = std::filesystem::current_path(error);
    if (!error)
        std::filesystem::current_path(folder, error);
    if (error)
        mivoProductionFail("cannot enter " + folder.string() + ": " + error.message());
    const mivoDependencyNode* marble = nullptr;
    for (mivoDependencyNode* node : m_scene.nodes())
    {
        if (!marble && node->isOfType(mivoProceduralMarbleNode::kTypeId))
            marble = node;
        // The type test makes the static cast valid; for other nodes the pointer stays null and
        // the loop moves on.
        auto* texture = node->isOfType(mivoTextureNode::kTypeId) ? static_cast<mivoTextureNode*>(node) : nullptr;
        // Render-to-texture nodes draw views instead.
        if (!texture || !texture->frameRedrawInput().isNull())
            continue;
        // The value of "os" is not used: evaluating it is what makes the node read its picture.
        mivoStatus status;
        texture->findAttribute("os").evaluate(status);
    }
    // The marble nodes' shared noise volume, which their first node looked
    // for before the folder was written.
    if (marble && !mivoProceduralMarbleNode::noiseVolume())
        mivoProceduralMarbleNode::loadNoiseVolume(marble->name());
    // write() goes on to use its folder afterwards. If that is a relative path, it would lead to
    // the wrong place without this step back.
    std::filesystem::current_path(previous, error);
    if (error)
        mivoProductionFail("cannot go back to " + previous.string() + ": " + error.message());
}

// Serves shaders outside a scene, with an empty scene name. The name is the file's stem, so
// "shaders/simple/color.cg" is authored as "color". No file is written here; the result stays with
// the shared author.
void mivoAuthorStaticShader(const std::string& programPath)
{
    std::string error;
    const std::string name = std::filesystem::path(programPath).stem().string();
    if (shaderAuthor().author(nullptr, std::string(), name, readTemplate(programPath), error).failed())
        mivoProductionFail("cannot author the static shader " + name + ": " + error);
}

// Returns only after a successful write, since both a missing folder and a failed write end the
// process. The length is passed along, so zero bytes in the data are kept.
void mivoWriteProductionFile(const std::filesystem::path& path, const std::string& bytes)
{
    makeFolderOf(path);
    // The writer names the file and the cause of a failure.
    if (!mivoWriteWholeFile(path.string(), bytes.data(), bytes.size(), "cannot write "))
        std::exit(1);
}

// Does not return, and callers build on that: find() has no return after it, and checks before a
// pointer is used need no else branch.
void mivoProductionFail(const std::string& message)
{
    std::fprintf(stderr, "mivoscenes: %s\n", message.c_str());
    std::exit(1);
}

// Expects x0 <= x1, y0 <= y1 and z0 <= z1; with one pair swapped, the winding and the normals
// would no longer fit the outside. Texture coordinates and weights stay empty, so mesh() makes
// neither stream.
mivoMeshGeometry mivoBoxGeometry(float x0, float y0, float z0, float x1, float y1, float z1)
{
    using Point = std::array<float, 3>;
    struct Face
    {
        Point normal;
        Point corners[4];
    };
    // Corners counter-clockwise seen from outside.
    const Face faces[6] = {
        {{0, 0, 1}, {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}}},
        {{0, 0, -1}, {{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}}},
        {{1, 0, 0}, {{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}}},
        {{-1, 0, 0}, {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}}},
        {{0, 1, 0}, {{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}}},
        {{0, -1, 0}, {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}}},
    };
    mivoMeshGeometry geometry;
    for (const Face& face : faces)
    {
        // Each face has four vertices of its own, since a corner shared by three faces needs three
        // normals: 24 vertices in all.
        const uint32_t first = static_cast<uint32_t>(geometry.positions.size());
        for (const Point& corner : face.corners)
        {
            geometry.positions.push_back(corner);
            geometry.normals.push_back(face.normal);
        }
        // Cuts the face along the diagonal from its first to its third corner and keeps the
        // winding. The second face starts at 4 and gives 4, 5, 6 and 4, 6, 7.
        geometry.triangles.insert(geometry.triangles.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }
    return geometry;
}
