#pragma once

#include "core/mivoStatus.h"
#include "render/mivoIndexStream.h"
#include "render/mivoVertexStream.h"

#include <cstdint>
#include <string>

class mivoDagPath;
class mivoDependencyNode;
class mivoShader;
class mivoSurfaceShaderData;
class mivoVertexAttribute;

// The material a mesh's shading group names, as the mesh draw
// (mivoMesh::draw) sees it: the drawing contract that every surface-shader
// node type (nodes/materials, mivoSurfaceShaderNode and its subclasses)
// implements. Each keeps its colour shader and its depth shader (mivoShader,
// loaded from the shader cache) in the members below, which the draw reads.
//
// The mesh draw, per shading-group entry:
//   refuse when isInUse(); setInUse(true); evaluate the node's "sp" and "vac";
//   for each pass p of colorShader(): match the pass's varyings to streams,
//   glBind(path, p) -> glGeometry(path, p, data, streams, indices) ->
//   glUnbind(path, p, streams, indices), logging "glBind() " / "glGeometry() " /
//   "glUnbind() " + the shader node's name on a failure; setInUse(false).
// Depth-only views evaluate "dsp" and call drawDepthGeometry instead.
//
// Main thread only.
class mivoSurfaceShader
{
public:
    virtual ~mivoSurfaceShader() = default;

    // The node that is the material: the draw logs its name and pulls its
    // "sp", "vac" and "dsp" before drawing.
    virtual mivoDependencyNode* shaderNode() = 0;

    // True while a mesh is drawn with this shader; a nested draw is refused.
    bool isInUse() const { return m_inUse; }
    void setInUse(bool inUse) { m_inUse = inUse; }

    // The colour shader's passes and the depth shader's pass 0 are drawn;
    // null until the node has loaded them.
    mivoShader* colorShader() const { return m_colorShader; }
    mivoShader* depthShader() const { return m_depthShader; }

    // Prepares drawing pass `pass` of the colour shader (binds it and sets
    // its parameters): status 0 on success.
    virtual mivoStatus glBind(mivoDagPath* path, int32_t pass) = 0;
    // Binds the streams (in the order of the pass's vertex-program varyings)
    // and draws the index stream (may be null): status 0 on success.
    virtual mivoStatus glGeometry(mivoDagPath* path, int32_t pass, mivoSurfaceShaderData* data,
                                  const mivoVertexStreams& streams, mivoIndexStream* indices) = 0;
    // Undoes what glBind and glGeometry bound: status 0 on success.
    virtual mivoStatus glUnbind(mivoDagPath* path, int32_t pass, const mivoVertexStreams& streams,
                                mivoIndexStream* indices) = 0;
    // Draws the mesh with pass 0 of the depth shader into a shadow map.
    virtual mivoStatus drawDepthGeometry(mivoDagPath* path, const mivoVertexStreams& streams,
                                         mivoIndexStream* indices) = 0;

    // A new per-mesh data object for this shader, owned by the caller (the
    // mesh's shading-group entry).
    virtual mivoSurfaceShaderData* createShaderData(const mivoVertexStreams& meshStreams) = 0;
    // A new generator of the named stream, owned by the caller (who runs it
    // once and deletes it); null when the shader makes none.
    virtual mivoVertexAttribute* createVertexAttribute(mivoDagPath* path, const std::string& streamName) = 0;

protected:
    mivoShader* m_colorShader = nullptr;
    mivoShader* m_depthShader = nullptr;

private:
    bool m_inUse = false;
};
