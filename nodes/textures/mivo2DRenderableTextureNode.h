#pragma once

#include "media/mivoTextureFormat.h"
#include "nodes/textures/mivoTextureNode.h"

// A texture a view renders into ("mivo2DRenderableTexture"). Its input "is"
// is connected from a plug of a node that renders views: a camera's colour
// ("os", or "ct" + layer), depth ("ods", or "dt" + layer) or render-data
// ("opps") output, or a light's shadow output ("olds"). Computing "os" takes a
// render target of the plug's kind from the texture pool and, for a colour
// plug, makes the source render its view into it now. Render targets live for
// one frame; the frame dirties "is" so that "os" is computed anew each frame.
// The window keeps one such node fed by the main camera's colour and shows it
// with drawToScreen. Main thread only.
class mivo2DRenderableTextureNode : public mivoTextureNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 48;
    // The most texels of the target ("texw" x "texh"): those of 4096 x 3072.
    // The camera renders the whole scene into it, and the targets of its
    // depth and of the passes after it follow its size, about 40 bytes a
    // texel in all: the harbour at 3840 x 2160 peaked 293 MB above its
    // 1280 x 720 (0.9 s a frame on software OpenGL, 0.2 s at 1280 x 720, on
    // a loaded machine), and at 5120 x 2880 550 MB above, past the budget of
    // one value (mivoLimits::kMaxValueBytes), at 1.5 s a frame.
    static constexpr int64_t kMaxTargetTexels = int64_t(4096) * 3072;

    mivo2DRenderableTextureNode(const std::string& name, mivoNodeContainer* container);
    ~mivo2DRenderableTextureNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    mivoAttributeHandle frameRedrawInput() override { return attribute(s_input); }
    void initializeAttributes() override;
    // "os", "ods" and "opps" sample the texture untiled at the "tct" coordinate.
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;

    // Draws the texture (rendering the frame when it is dirty) into the
    // default framebuffer, centred in scale x the window, keeping texw : texth:
    // bars above and below a picture wider than the region, the top and bottom
    // cut off one narrower. Logs "no camera" and draws nothing without a source;
    // renders and draws nothing into an empty region (a minimised window).
    void drawToScreen(int32_t width, int32_t height, float scale);

    // Where drawToScreen shows the picture: the viewport in pixels and the
    // quad's texture coordinates, s from 0 to s1 and t from t0 to t1.
    struct ScreenPlacement
    {
        int32_t x = 0;
        int32_t y = 0;
        int32_t width = 0;
        int32_t height = 0;
        float s1 = 1.0f;
        float t0 = 0.0f;
        float t1 = 1.0f;
    };
    // The placement of a textureWidth x textureHeight picture, held in a
    // target of adjustedWidth x adjustedHeight, in scale x a window of
    // width x height; false when the region or the picture is empty or the
    // region does not fit the viewport's integers.
    static bool placeOnScreen(int32_t width, int32_t height, float scale, int32_t textureWidth, int32_t textureHeight,
                              int32_t adjustedWidth, int32_t adjustedHeight, ScreenPlacement& placement);

    // The render-layer plug of the source for a colour or depth plug: the
    // source's "rl" for "os" and "ods", "rl" + layer for "ct"/"dt" + layer,
    // else null.
    static mivoAttributeHandle renderLayerPlugFor(mivoAttributeHandle source);
    // The render-target size for the window's default targets: 1920 x 1080 is
    // 800 x 450 at quality 0 and 1280 x 720 at quality 1; any other size or
    // quality stays.
    static void applyQuality(int32_t quality, int32_t& width, int32_t& height);

    static inline mivoAttributeBlueprint* s_input = nullptr;
    static inline mivoAttributeBlueprint* s_width = nullptr;
    static inline mivoAttributeBlueprint* s_height = nullptr;

private:
    void createTarget(int32_t width, int32_t height, mivoTextureFormat format, int32_t components);
};
