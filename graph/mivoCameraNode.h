#pragma once

#include "graph/mivoDagNode.h"
#include "render/mivoRenderTargetSet.h"

#include <cstdint>
#include <string>

class mivoShader;
class mivoTextureHolder;
class mivoView;

// The scene camera ("camera"): renders the scene from its place into the
// textures of the render-to-texture nodes connected to its outputs "os",
// "ods" and "opps" (or to dynamic outputs "ct<suffix>"/"dt<suffix>" for the
// source name "rl<suffix>"), with a letterboxed viewport and a Maya-style
// projection. The first camera also makes what every camera and some other
// drawing share: the camera, background and colour shaders, and the noise
// picture behind the camera shake. Main thread only.
class mivoCameraNode : public mivoDagNode
{
public:
    // The largest "pw": a portion 16 times the target's size is past the
    // viewport any GL takes; a render with a "pw" beyond it (or below 0, or
    // no number) leaves the targets cleared and logs a warning.
    static constexpr int64_t kMaxPortionWidth = 16;

    mivoCameraNode(const std::string& name, mivoNodeContainer* container);
    ~mivoCameraNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void initializeAttributes() override;
    void releaseAttributes() override;
    // "os", "ods" and "opps": the view's target textures 0, 1 and 2 of the last render.
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    bool rendersPass(int32_t pass) const override { return pass == 0 || pass == 1; }
    // Renders the scene into the targets of the outputs the source name picks.
    void renderView(mivoStatus& status, const std::string& sourceName) override;
    mivoView* renderTarget() override { return m_view; }
    void viewport(int32_t frameWidth, int32_t frameHeight, int32_t& x, int32_t& y, int32_t& width,
                  int32_t& height) override;
    float aspectRatio() const override;
    // The camera's own point placed by the parent path's world matrix.
    void boundingBox(mivoStatus& status, mivoDagPath* path, mivoBoundingBox& box) override;

    // 1 horizontal or 2 vertical (or another non-zero "ff") for a frame of that size.
    int32_t filmFit(int32_t width, int32_t height) const;
    // The camera's output for an output name and a render's source name:
    // "os" becomes "ct<suffix>", "ods" "dt<suffix>" and "opps" nothing for
    // any source name other than "" and "rl".
    static std::string outputNameForSource(const std::string& name, const std::string& sourceName);

    // Draws four vertices (texture coordinates, then positions, four floats
    // each) textured by the holder through the camera shader.
    static void drawTexturedQuad(const float* vertices, mivoTextureHolder* holder);

    // The shake: nodes that draw call updateCameraShake each frame and read
    // it back; the next camera render resets it before it renders, so the
    // part of a target a render fills never depends on it.
    static void updateCameraShake(float phase, float amplitude);
    static void cameraShakeOffset(float& x, float& y, float& z);
    // The mean of the three offsets.
    static float cameraShakeAmount();
    static void resetCameraShake();

    // Shared resources; null until the first camera exists.
    static mivoShader* cameraShader() { return s_cameraShader; }
    static mivoShader* backgroundShader() { return s_backgroundShader; }
    static mivoShader* colorShader() { return s_colorShader; }
    static mivoTextureHolder* noiseTexture() { return s_noiseHolder; }
    // The targets of the last camera render.
    static const mivoRenderTargetSet& lastRenderTargets() { return s_lastRenderTargets; }

    static inline mivoAttributeBlueprint* s_color = nullptr;
    static inline mivoAttributeBlueprint* s_focalLength = nullptr;
    static inline mivoAttributeBlueprint* s_focusDistance = nullptr;
    static inline mivoAttributeBlueprint* s_depthOfField = nullptr;
    static inline mivoAttributeBlueprint* s_fStop = nullptr;
    static inline mivoAttributeBlueprint* s_focusRegionScale = nullptr;
    static inline mivoAttributeBlueprint* s_filmFit = nullptr;
    static inline mivoAttributeBlueprint* s_nearClip = nullptr;
    static inline mivoAttributeBlueprint* s_farClip = nullptr;
    static inline mivoAttributeBlueprint* s_orthographic = nullptr;
    static inline mivoAttributeBlueprint* s_orthographicWidth = nullptr;
    static inline mivoAttributeBlueprint* s_aperture = nullptr;
    static inline mivoAttributeBlueprint* s_renderLayer = nullptr;
    static inline mivoAttributeBlueprint* s_colorOutput = nullptr;
    static inline mivoAttributeBlueprint* s_secondOutput = nullptr;
    static inline mivoAttributeBlueprint* s_thirdOutput = nullptr;
    static inline mivoAttributeBlueprint* s_portionWidth = nullptr;

private:
    float floatValue(const mivoAttributeBlueprint* blueprint) const;
    // The share of a target the camera's render fills, the one piece that
    // its render and its viewport read.
    float renderedFraction() const;
    int32_t intValue(const mivoAttributeBlueprint* blueprint) const;
    // The texture of the render-to-texture node connected to the output, or null.
    mivoTextureHolder* targetOf(const std::string& outputName);
    void drawBackground();
    void loadSharedResources();
    static void releaseSharedResources();

    mivoView* m_view;

    static inline mivoShader* s_cameraShader = nullptr;
    static inline mivoShader* s_backgroundShader = nullptr;
    static inline mivoShader* s_colorShader = nullptr;
    static inline mivoTextureHolder* s_noiseHolder = nullptr;
    static inline uint8_t* s_noisePixels = nullptr;
    static inline int32_t s_noiseWidth = 0;
    static inline int32_t s_noiseBytesPerTexel = 0;
    static inline float s_shake[3] = {0.0f, 0.0f, 0.0f};
    static inline int32_t s_shakeCounter = 0;
    static inline mivoRenderTargetSet s_lastRenderTargets;
};
