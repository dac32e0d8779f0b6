#pragma once

#include "core/mivoStatus.h"

#include <cstdint>
#include <string>

class mivoAttribute;
class mivoDependencyNode;
class mivoMatrix;
class mivoNodeContainer;
class mivoShaderParameter;
class mivoShadingProgramContainer;
class mivoTextureHolder;

// What shaders, shading-program containers and shader parameters use of the
// dependency graph (attributes, nodes and their scene), which lies above
// render/, and of texture holders. Each operation stands for the one of the
// same name on those classes; tests install their own. The graph installs
// its links (graph/mivoGraphShadingLinks) as the default before the entry
// runs; without it the base answers as if there were no nodes: no
// attributes, names or scenes. Texture holders are reached directly.
class mivoShadingProgramLinks
{
public:
    virtual ~mivoShadingProgramLinks() = default;

    // The installed links, or the default ones.
    static mivoShadingProgramLinks& instance();
    // Installs links for the process; null restores the default.
    static void install(mivoShadingProgramLinks* links);
    // The links install(nullptr) restores; null makes the base the default.
    static void setDefault(mivoShadingProgramLinks* links);

    // The attribute's kind: 0 float, 1 integer, 2 matrix, 3 mesh, 4 string, 5 compound, 6 plain.
    virtual int32_t attributeType(mivoAttribute* attribute);
    virtual std::string attributeShortName(mivoAttribute* attribute);
    // The name bindings use: the path name, or an element's name with its index.
    virtual std::string attributePlugName(mivoAttribute* attribute);
    virtual mivoDependencyNode* attributeNode(mivoAttribute* attribute);
    virtual int32_t numChildren(mivoAttribute* attribute);
    virtual mivoAttribute* child(mivoAttribute* attribute, int32_t index);
    // The getters evaluate what they read.
    virtual void getFloat(mivoAttribute* attribute, mivoStatus& status, float& value);
    virtual void getMatrix(mivoAttribute* attribute, mivoStatus& status, mivoMatrix& value);
    virtual mivoTextureHolder* texture(mivoAttribute* attribute);

    // The node's id in its scene.
    virtual int32_t nodeId(mivoDependencyNode* node);
    // The node of that id in the owner's scene; null when there is none.
    virtual mivoDependencyNode* findNode(mivoDependencyNode* owner, int32_t nodeId);
    // The attribute of that name on the node of that id in the owner's scene; null when either is missing.
    virtual mivoAttribute* findAttribute(mivoDependencyNode* owner, int32_t nodeId, const std::string& name);
    // The owner sets the values of a parameter bound to no attribute, by name.
    virtual void setProgramParameters(mivoDependencyNode* owner, mivoShaderParameter& parameter);
    virtual void generateVertexCode(mivoDependencyNode* owner, const std::string& name,
                                    mivoShadingProgramContainer& container);
    // A shader's owner: its scene, its name, and its attribute of that name
    // pulled (its compute brings the shader's state up to date).
    virtual mivoNodeContainer* nodeScene(mivoDependencyNode* node);
    virtual std::string nodeName(mivoDependencyNode* node);
    virtual std::string sceneName(mivoNodeContainer* scene);
    virtual void pullAttribute(mivoDependencyNode* node, const std::string& name);

    // The holder's texture kind: 0 1D, 1 2D, 2 3D, 3 cube map, 4 none.
    virtual int32_t textureKind(mivoTextureHolder* holder);
    // The held texture takes the holder's sampler settings.
    virtual void applySamplerStates(mivoTextureHolder* holder);
    // The OpenGL name of the held texture; 0 without one.
    virtual uint32_t textureName(mivoTextureHolder* holder);
};
