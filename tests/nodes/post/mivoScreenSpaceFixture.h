#pragma once

// What the screen-space effect tests share: a renderer on the fake Cg
// runtime that records every quad with the pass bound, the target and the
// viewport; a node that hands out a render target as its texture output;
// and a fixture with a scene whose input and depth textures feed the node
// under test.

#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoRendererPrimitives.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoFakeCgRenderer.h"
#include "tests/support/mivoFakeDemoServices.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestShader.h"

#include <array>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// One quad as it reached the API.
struct mivoRecordedQuad
{
    // The tag of the fragment program bound ("pass 1", "downsample 0"), empty without one.
    std::string pass;
    mivoTextureHolder* target = nullptr;
    std::array<int32_t, 4> viewport{};
    int32_t sourceBlend = 0;
    int32_t destinationBlend = 0;
    std::vector<float> data;
};

class mivoPassRenderer;

class mivoPassRecorder : public mivoRendererPrimitives
{
public:
    explicit mivoPassRecorder(mivoPassRenderer& renderer) : m_renderer(renderer) {}
    bool initialize() override { return true; }
    void release() override {}
    void drawPoint(const float*, uint32_t) override {}
    void drawLine(const float*, uint32_t) override {}
    void drawTriangle(const float*, uint32_t) override {}
    void drawQuad(const float* data, uint32_t format) override;
    void drawQuads(const float*, uint32_t, int32_t, int32_t) override {}
    void drawQuadStrip(const float*, uint32_t, int32_t, int32_t) override {}
    void drawPolygon(const float*, int32_t, uint32_t) override {}

    std::vector<mivoRecordedQuad> quads;
    std::vector<uint32_t> formats;

private:
    mivoPassRenderer& m_renderer;
};

class mivoPassRenderer : public mivoFakeCgRenderer
{
public:
    mivoPassRenderer() : recorder(*new mivoPassRecorder(*this)) { m_primitives = &recorder; }
    mivoPassRecorder& recorder;
};

inline void mivoPassRecorder::drawQuad(const float* data, uint32_t format)
{
    mivoRecordedQuad quad;
    // The last program bound whose source carries a tag.
    for (auto it = m_renderer.cg.boundSources.rbegin(); it != m_renderer.cg.boundSources.rend(); ++it)
    {
        const size_t at = it->find("// tag ");
        if (at == std::string::npos)
            continue;
        quad.pass = it->substr(at + 7, it->find('\n', at) - at - 7);
        break;
    }
    const mivoRenderState& state = m_renderer.renderState();
    quad.target = m_renderer.renderTargets().targets[0];
    quad.viewport = {state.viewportX, state.viewportY, state.viewportWidth, state.viewportHeight};
    quad.sourceBlend = state.srcBlendFactor;
    quad.destinationBlend = state.destBlendFactor;
    quad.data.assign(data, data + 32);
    quads.push_back(quad);
    formats.push_back(format);
}

// A texture output "os" (a compound of four floats) showing a render target of its own.
class mivoTextureSourceNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = 0x9F0481;
    mivoTextureSourceNode(const std::string& name, mivoNodeContainer* container, int32_t width, int32_t height,
                          mivoTextureFormat format = UNCOMPRESSED_FLOAT16)
        : mivoDependencyNode(name, container)
    {
        registerNodeType<mivoTextureSourceNode>();
        mivoStatus status;
        holder.createRenderTarget(status, width, height, format, 4, name, false);
        // Clamped and linear, without mip levels, as a frame's render target is sampled.
        holder.setSamplerState0(mivoSamplerState::kClampToEdge);
        holder.setSamplerState1(mivoSamplerState::kClampToEdge);
        holder.setSamplerState2(mivoSamplerState::kClampToEdge);
        holder.setSamplerState3(mivoSamplerState::kLinear);
        holder.setSamplerState4(mivoSamplerState::kLinear);
    }
    ~mivoTextureSourceNode() override { unregisterNodeType<mivoTextureSourceNode>(); }
    void compute(mivoStatus& status, mivoAttributeHandle) override { status.set(mivoStatus::kSuccess); }
    void initializeAttributes() override
    {
        mivoTypeAttributes attributes;
        mivoAttributeBlueprint* output = createCompoundBlueprint("os");
        for (const char* channel : {"osr", "osg", "osb", "osa"})
            attributes.addChild(output, createFloatBlueprint(channel, 1.0f));
        attributes.add(output, mivoTypeAttributes::kOutput);
    }
    mivoTextureHolder* textureForAttribute(const std::string& name) override
    {
        return name == "os" ? &holder : nullptr;
    }
    // A program reading the output samples the texture at texture coordinate set 0.
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override
    {
        if (!program || plug.attribute() != findAttribute("os").attribute())
            return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
        program->generateVertexCode("texCoord0");
        plug.assignExpression(status, "tex2D(" + program->samplerNameForAttribute(plug.attribute()) + ",texCoord0.xy)",
                              program);
        status.set(mivoStatus::kSuccess);
    }
    mivoTextureHolder holder;
};

// A scene on the pass renderer with an input texture (kWidth x kHeight)
// and a depth texture, and the node under test added by make().
class mivoScreenSpaceFixture : public mivoTestFixture
{
protected:
    static constexpr int32_t kWidth = 16;
    static constexpr int32_t kHeight = 8;

    mivoScreenSpaceFixture()
    {
        m_app.setRenderer(&m_renderer);
        m_input = add(new mivoTextureSourceNode("input", &m_scene, kWidth, kHeight));
        m_depth = add(new mivoTextureSourceNode("depth", &m_scene, kWidth, kHeight));
        m_outer = add(new mivoTextureSourceNode("outer", &m_scene, kWidth, kHeight));
    }
    ~mivoScreenSpaceFixture() override
    {
        m_scene.clear();
        m_app.setRenderer(nullptr);
    }

    template <class Node> Node* add(Node* node)
    {
        m_scene.add(node);
        return node;
    }
    template <class Node> Node* make(const std::string& name = "effect") { return add(new Node(name, &m_scene)); }

    static void connect(mivoDependencyNode* from, const std::string& output, mivoDependencyNode* to,
                        const std::string& input)
    {
        mivoStatus status;
        from->findAttribute(output).connect(status, to->findAttribute(input));
        ASSERT_TRUE(status.ok()) << output << " -> " << input;
    }
    static void setInt(mivoDependencyNode* node, const std::string& name, int32_t value)
    {
        mivoStatus status;
        node->findAttribute(name).setInt(status, value);
        node->findAttribute(name).propagateDirty();
    }
    static void setFloat(mivoDependencyNode* node, const std::string& name, float value)
    {
        mivoStatus status;
        node->findAttribute(name).setFloat(status, value);
        node->findAttribute(name).propagateDirty();
    }
    static void setString(mivoDependencyNode* node, const std::string& name, const std::string& value)
    {
        mivoStatus status;
        node->findAttribute(name).setString(status, value);
        node->findAttribute(name).propagateDirty();
    }
    static float getFloat(mivoDependencyNode* node, const std::string& name)
    {
        mivoStatus status;
        float value = 0.0f;
        node->findAttribute(name).getFloat(status, value);
        return value;
    }
    static int32_t getInt(mivoDependencyNode* node, const std::string& name)
    {
        mivoStatus status;
        int32_t value = 0;
        node->findAttribute(name).getInt(status, value);
        return value;
    }

    // Gives the shader `passes` passes whose fragment programs are tagged
    // "<tag> <pass>"; program numbers start at firstId.
    void addTaggedPasses(mivoShader* shader, const std::string& tag, int32_t passes, int32_t firstId)
    {
        auto* test = dynamic_cast<mivoTestShader*>(shader);
        ASSERT_NE(test, nullptr);
        for (int32_t i = 0; i < passes; ++i)
        {
            const int32_t vertex = firstId + 2 * i;
            writeFile("mivo/compiledShaders/" + std::to_string(vertex) + ".vs", "// vertex\n");
            writeFile("mivo/compiledShaders/" + std::to_string(vertex + 1) + ".fs",
                      "// tag " + tag + " " + std::to_string(i) + "\n");
            test->addProgramPass(vertex, vertex + 1, 1);
        }
    }

    // The tags of the recorded quads, in order.
    std::vector<std::string> passes() const
    {
        std::vector<std::string> tags;
        for (const mivoRecordedQuad& quad : m_renderer.recorder.quads)
            tags.push_back(quad.pass);
        return tags;
    }

    void clearRecords()
    {
        m_renderer.recorder.quads.clear();
        m_renderer.recorder.formats.clear();
        m_renderer.boundTargets.clear();
        m_renderer.applied.clear();
    }

    mivoFakeDemoServices m_app;
    mivoPassRenderer m_renderer;
    mivoNodeContainer m_scene;
    mivoTextureSourceNode* m_input = nullptr;
    mivoTextureSourceNode* m_depth = nullptr;
    mivoTextureSourceNode* m_outer = nullptr;
};
