#pragma once

#include "graph/mivoNodeContainer.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class mivoAttributeBlueprint;
class mivoAttributeHandle;
class mivoDependencyNode;

// One key of a time-driven curve: seconds of scene time and the value.
struct mivoCurveKey
{
    float seconds;
    float value;
};

// The triangles of a mesh shape: a position and a normal per vertex, three
// vertex numbers per triangle, and optionally a first texture coordinate
// per vertex (stream "texCoord0"). A skinned mesh also has, per vertex, four
// bone weights ("weights0") and the four bones' influence numbers
// ("boneIndices0", -1 for none).
struct mivoMeshGeometry
{
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 3>> normals;
    std::vector<uint32_t> triangles;
    std::vector<std::array<float, 2>> texCoords;
    std::vector<std::array<float, 4>> weights;
    std::vector<std::array<float, 4>> bones;
};

// One scene of the production under construction, made node by node through
// the pipeline's node creation and written by the engine's scene writer as
// "mivo/<scene>/<scene>.pa" with its binary companion ".pb". Node ids follow
// creation order. Every failure ends the builder with a message: a production
// that cannot be built must not be written half.
class mivoSceneBuilder
{
public:
    // A scene with its world transform and the default render layer.
    mivoSceneBuilder(const std::string& name, int32_t endMs);

    const std::string& name() const { return m_name; }
    mivoNodeContainer& scene() { return m_scene; }
    mivoDependencyNode* world() const { return m_world; }
    // "mivo/<scene>/<scene>.pa".
    std::string scriptPath() const { return "mivo/" + m_name + "/" + m_name + ".pa"; }

    // A node of the script type under the parent (no parent: a root node).
    // The written script creates it by that type name even where the type
    // makes a node of another ("mivoInstancer" makes a transform).
    mivoDependencyNode* node(const std::string& type, const std::string& name, mivoDependencyNode* parent = nullptr);
    // A transform under the parent (the world when none) placed at x, y, z.
    mivoDependencyNode* transform(const std::string& name, float x, float y, float z,
                                  mivoDependencyNode* parent = nullptr);
    // A camera shape under a transform under the world, with its background colour.
    void camera(const std::string& name, float x, float y, float z, float red, float green, float blue);
    // A time-driven curve of the type (linear between its keys) feeding a node's attribute.
    void animate(const std::string& curveType, const std::string& target, const std::string& attribute,
                 std::initializer_list<mivoCurveKey> keys);

    // A mesh shape "<name>Shape" under the parent transform, a member of the
    // shading engine (an "objectSet"-like "shadingEngine" node) drawn by its
    // surface shader. Its streams ("position", "normal") and its index list
    // ("triangles") are stored as memory buffers written with the scene. An
    // empty shading engine leaves the shape undrawn (a source of other nodes).
    mivoDependencyNode* mesh(const std::string& name, mivoDependencyNode* parent, const mivoMeshGeometry& geometry,
                             const std::string& shadingEngine);
    // A point mesh shape "<name>Shape" under the parent transform, each point
    // a particle for a particle material: streams "position" and "normal"
    // (all pointing up) and the index list "points", stored like a mesh's.
    mivoDependencyNode* pointMesh(const std::string& name, mivoDependencyNode* parent,
                                  const std::vector<std::array<float, 3>>& points, const std::string& shadingEngine);
    // A surface shader of the type feeding a new shading engine "<name>SG";
    // its colour and depth shaders are authored into the shader cache when
    // the scene is written (from the template its program path names, and
    // from "shaders/depthShader.cg"). False, making nothing but the shading
    // engine, when the type cannot be created by name.
    bool material(const std::string& type, const std::string& name);
    // A shader without owner node that the scene's materials draw with, made
    // from the template "shaders/<name>.cg" into "staticShaders/<name>.shd"
    // when the scene is written.
    void staticShader(const std::string& name);

    // A picture the scene's texture nodes name by `path`, written with the
    // scene under "mivo/texturesWIN32/" and the digest text of the path: an
    // uncompressed RGB DDS of width x height texels whatever the path's
    // extension (the readers go by the content; the PNG reader reads no
    // pack), an RGBA one when the texels have four bytes each, or for a path
    // ending in ".hdr" a flat Radiance file of R, G, B, E bytes. The rows are
    // given in the order the textures get them. A cube map of six faces
    // (`faces` 6, RGB only) is written as one DDS cube map with its mip
    // levels, its faces given one after the other in the order positive X,
    // negative X, positive Y, negative Y, positive Z, negative Z.
    void picture(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& texels,
                 int32_t faces = 1);
    // A file the scene's nodes read from the data folder by `path` (a text
    // description, say), written there with the scene.
    void dataFile(const std::string& path, const std::string& bytes);

    // Authors the node's shader `shaderName` into the shader cache when the
    // scene is written, from the template `templateFile` (under shaders/),
    // each "@{<key>}" of the template read as "@{<value>}" of `renamed` (the
    // element of an array attribute that belongs to the shader, say).
    void shader(const std::string& node, const std::string& shaderName, const std::string& templateFile,
                const std::map<std::string, std::string>& renamed = {});

    void setFloat(const std::string& node, const std::string& attribute, float value);
    void setFloat3(const std::string& node, const std::string& attribute, float x, float y, float z);
    void setInt(const std::string& node, const std::string& attribute, int32_t value);
    void setString(const std::string& node, const std::string& attribute, const std::string& value);
    void connect(const std::string& from, const std::string& output, const std::string& to, const std::string& input);
    // Makes the node's first instance a member of the set ("iog[0]" to the
    // set's next "dsm" element).
    void member(const std::string& node, const std::string& set);
    // Adds a dynamic attribute to the node, as a script's add line does; an
    // output is made neither writable nor stored. The blueprint is the node's.
    // A compound is refused: no add line carries one, so the player's scene
    // would lack it and every connection to it.
    void addAttribute(const std::string& node, mivoAttributeBlueprint* blueprint, bool output = false);
    // The same for a plain attribute of type "float", "int" or "string".
    void addAttribute(const std::string& node, const std::string& attribute, const std::string& type,
                      bool output = false);
    // The node's own affects between its dynamic attributes (the script's "CDA").
    void createDynamicAffects(const std::string& node);
    // Lights the material: adds its float inputs "lcd<k>" and "lcs<k>", k a
    // light's place in `lights`, connects the light's "lcd" and "lcs"
    // outputs to them and links them to the material's program.
    void lightMaterial(const std::string& material, const std::vector<std::string>& lights);

    mivoDependencyNode* find(const std::string& name);
    mivoAttributeHandle plug(const std::string& node, const std::string& attribute);
    // The camera's parent path and name, as the timeline script names it.
    std::string cameraWords(const std::string& cameraShapeName);

    // Writes the scene script and its companion under the data folder, with
    // the memory buffers of its meshes and the shaders of its materials.
    void write(const std::filesystem::path& folder) const;

private:
    // Computes the texture nodes that show pictures, and loads the marble
    // nodes' noise volume, with the folder as the working directory.
    void showPictures(const std::filesystem::path& folder) const;

    std::string m_name;
    mivoNodeContainer m_scene;
    mivoDependencyNode* m_world = nullptr;
    int32_t m_nextId = 1;
    // Memory-buffer files by hex digest.
    std::map<std::string, std::string> m_buffers;
    struct Picture
    {
        uint32_t width;
        uint32_t height;
        std::vector<uint8_t> texels;
        int32_t faces;
    };
    // Pictures by path.
    std::map<std::string, Picture> m_pictures;
    // Other files of the data folder by path.
    std::map<std::string, std::string> m_dataFiles;
    // The script's lines "CN <own type> <id> ..." with the type each node was
    // made under put back where the two differ.
    std::string withAuthoredTypes(const std::string& script) const;

    // The type name each node was made under, by id, where it is not the
    // node's own type name.
    std::map<int32_t, std::string> m_authoredTypes;
    // The next membership element of each shading engine.
    std::map<std::string, int32_t> m_members;
    struct NodeShader
    {
        std::string node;
        std::string shaderName;
        std::string templateFile;
        std::map<std::string, std::string> renamed;
    };
    // The node shaders to author besides the materials', in order.
    std::vector<NodeShader> m_shaders;
    std::vector<std::string> m_staticShaders;
};

// An axis-aligned box from (x0, y0, z0) to (x1, y1, z1), flat-shaded: each
// face has four vertices of its own with the face's outward normal.
mivoMeshGeometry mivoBoxGeometry(float x0, float y0, float z0, float x1, float y1, float z1);

// Authors the static shader named by the program path's base name
// ("shaders/simple/color.cg" gives "staticShaders/color.shd") from the
// template at that path; written with the next scene.
void mivoAuthorStaticShader(const std::string& programPath);
// Writes bytes to a file, making its folder; ends the builder with status 1
// on failure, the file and the cause logged.
void mivoWriteProductionFile(const std::filesystem::path& path, const std::string& bytes);
// Ends the builder with "mivoscenes: <message>" and status 1.
[[noreturn]] void mivoProductionFail(const std::string& message);
