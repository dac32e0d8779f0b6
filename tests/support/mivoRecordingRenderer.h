/*
 * Stands in for a real renderer in tests that check what is sent to the back-end, not what is
 * drawn. Calls that would need a graphics context do nothing or report success, and the create
 * methods hand out fakes. State, target and drawing calls are appended to public lists, which a
 * test reads afterwards.
 */
#pragma once

#include "render/mivoRenderer.h"
#include "render/mivoVertexArray.h"
#include "tests/support/mivoFakeResources.h"

#include <string>
#include <vector>

// A renderer back-end that draws nothing and records what reaches it: every
// applied state, every vertex array and every render-target set bound. Its
// resources are fakes.
class mivoRecordingRenderer : public mivoRenderer
{
public:
    // Holds a copy of the array's values at the time of the draw, so later changes to the array do
    // not alter the record.
    struct DrawnArray
    {
        int32_t kind;
        uint32_t format;
        int32_t vertexCount;
        std::vector<float> data;
    };

    explicit mivoRecordingRenderer(mivoRenderWindow* window = nullptr) : mivoRenderer(window) {}
    // Called here and not left to the base: once this destructor is done, virtual calls no longer
    // reach this class.
    ~mivoRecordingRenderer() override { destroyResources(); }

    void initialize(mivoStatus& status) override { status.set(mivoStatus::kSuccess); }
    void makeCurrent() override {}
    void restoreContext() override {}
    void beginFrame() override {}
    int32_t adjustRenderTargetSize(int32_t size) override { return size; }
    void listMultisampleModes(std::vector<std::string>& modes) override { modes.push_back("MSAA 2x"); }
    void addRequirement(const std::string& capability) override { m_requirements.push_back({capability, false}); }
    void initializeExtensions(mivoStatus& status) override { status.set(mivoStatus::kSuccess); }
    void setSwapInterval(bool) override {}
    void createStartupPicture() override {}
    void deleteStartupPicture() override {}
    void drawStartupPicture(int32_t) override {}

    mivoVertexBuffer* createVertexBuffer() override { return new mivoFakeVertexBuffer; }
    mivoIndexBuffer* createIndexBuffer() override { return new mivoFakeIndexBuffer; }
    mivoTexture* create2DTexture() override { return new mivoFakeTexture(eMivoTexture2D); }
    mivoTexture* create3DTexture() override { return new mivoFakeTexture(eMivoTexture3D); }
    mivoTexture* createCubeMapTexture() override { return new mivoFakeTexture(eMivoTextureCubeMap); }

    void applyRenderState() override
    {
        // Appended on every call, even when the state is the same as before, so the list's size is
        // the number of calls.
        applied.push_back(m_state);
        m_lastApplied = m_state;
    }
    void setRenderTargets(mivoStatus& status, const mivoRenderTargetSet& set) override
    {
        // Empty sets are recorded as well, so unbinding shows up as an entry of its own.
        boundTargets.push_back(set);
        m_renderTargets = set;
        status.set(mivoStatus::kSuccess);
    }
    void drawVertexArray(const mivoVertexArray& array) override
    {
        // An array without data is still recorded, with its vertex count and an empty list of
        // values.
        const float* data = array.data();
        drawn.push_back({array.kind(), array.format(), array.vertexCount(),
                         data ? std::vector<float>(data, data + array.floatCount()) : std::vector<float>()});
    }

    // Each list keeps the order of its own calls, but not the order between a state, a target and
    // a draw. Nothing here empties them, so a test clears them to look at one step.
    std::vector<mivoRenderState> applied;
    std::vector<mivoRenderTargetSet> boundTargets;
    std::vector<DrawnArray> drawn;
};
