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
//   1. refuses the entry, logging "nested use of shader - use different
//      shader! mesh: " + the mesh node's name, while isInUse();
//   2. setInUse(true); evaluates the node's "sp" (loads the programs) and
//      "vac" (drops stale shader data);
//   3. takes the entry's shader data for the scene's render layer, made by
//      createShaderData and marked for update when there is none;
//   4. for each pass p of colorShader(): collects the pass streams, one per
//      varying of the pass's vertex program in order: the mesh's stream of
//      that name, else the shader data's, else one made by the generator
//      createVertexAttribute returns ("tangent" and "furLength" join the
//      mesh, others the shader data); a mesh without index-stream sets ends
//      the pass there. Then glBind(path, p) -> glGeometry(path, p, data,
//      streams, indices) -> glUnbind(path, p, streams, indices), logging
//      "glBind() " / "glGeometry() " / "glUnbind() " + the shader node's
//      name on a failure (glUnbind runs after a failed glBind or glGeometry
//      too, and must cope with it);
//   5. setInUse(false).
// While the window's current view renders depth only (a light's shadow
// map), the draw instead evaluates "dsp" and calls drawDepthGeometry with the
// mesh streams the depth program's pass 0 reads, logging "renderDepthOnly() "
// + the name on a failure.
//
// Together glBind, glGeometry and glUnbind bind pass p of the colour shader,
// bind each pass stream to the varying of its name and the index stream,
// draw (once per instance when the index stream carries instances), unbind
// all of it and restore every render-state change they made. Each returns
// status 0 on success and 1 on failure.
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
