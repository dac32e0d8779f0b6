#pragma once

#include "nodes/materials/mivoSurfaceShaderNode.h"
#include "render/mivoRenderState.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// The smallest concrete material, for tests: its colour shader "sp" is made
// from the template tests/support/shaders/testSurface.cg (the colour "col"
// lit from one direction) and its depth shader "dsp" from the engine's
// shaders/depthShader.cg, both through the shader-cache authoring
// (authorShaders writes them under "mivo/" of the working directory). Its
// drawing operations bind pass p, bind each stream to the vertex input of
// its name, draw the index stream, and undo all of it; the culling and
// depth-function changes they make in between are restored by glUnbind.
// Each call is recorded as "bind <p>", "geometry <p>", "unbind <p>".
class mivoTestMaterialNode : public mivoSurfaceShaderNode
{
public:
    static constexpr int32_t kTypeId = 0x9F0304;

    mivoTestMaterialNode(const std::string& name, mivoNodeContainer* container);
    ~mivoTestMaterialNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // Writes the node's "_sp" and "_dsp" shaders of the scene into
    // "mivo/"; the colour template may be replaced (a two-pass one, say).
    // Materials of one test whose programs differ need numbers apart
    // (`firstNumber`): the renderer keeps a compiled program by its number.
    // False, with the reason in a test failure, when authoring fails.
    bool authorShaders(const std::string& sceneName, const std::string& colorTemplate = std::string(),
                       int32_t firstNumber = 9100);
    // The text of tests/support/shaders/<name> or shaders/<name>.
    static std::string testTemplate(const std::string& name);
    static std::string engineTemplate(const std::string& name);

    // Counts the computes of "sp", "dsp", "ftex" and "vac" in `computes`.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;

    mivoStatus glBind(mivoDagPath* path, int32_t pass) override;
    mivoStatus glGeometry(mivoDagPath* path, int32_t pass, mivoSurfaceShaderData* data,
                          const mivoVertexStreams& streams, mivoIndexStream* indices) override;
    mivoStatus glUnbind(mivoDagPath* path, int32_t pass, const mivoVertexStreams& streams,
                        mivoIndexStream* indices) override;

    std::vector<std::string> calls;
    std::map<std::string, int> computes;
    // What glGeometry bound, by stream name.
    std::vector<std::string> boundStreams;
    // Run inside glGeometry while the pass is bound (a nested draw, say).
    std::function<void()> onGeometry;

private:
    void bindStreams(int32_t pass, const mivoVertexStreams& streams, bool bind);

    mivoRenderState m_saved;
};
