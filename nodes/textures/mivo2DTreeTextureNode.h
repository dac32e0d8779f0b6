#pragma once

#include "core/mivoMatrix.h"
#include "nodes/textures/mivoTextureNode.h"
#include "nodes/textures/mivoTreeSimulation.h"

#include <optional>
#include <utility>

class mivoShader;

// A texture showing a growing plant ("mivo2DTreeTexture"): computing "os"
// steps the plant (mivoTreeSimulation) to "itime" from "stime" and draws it
// through the node's shader "sp" into an RGBA8 render target, with an
// orthographic view of the square +-100 / "camzoom" around "campos" (plus
// the root's tip when "hc" is 1), turned by "camrot" degrees. "itime" is
// usually connected to the scene time, so the picture grows frame by frame;
// the target is kept from frame to frame, and the head squares' wobble
// clock moves on only with the plant's time, so a picture drawn again while
// the time stands still is the same. Main thread only.
class mivo2DTreeTextureNode : public mivoTextureNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 81;
    // The most texels of the picture ("texw" x "texh"): 4096 x 4096, an RGBA8
    // target with its mip chain cleared, drawn and filtered every frame. At
    // the cap it adds about 65 MB and 80 ms a frame (half a frame of the
    // production); at 8192 x 8192 it would take 265 MB and 530 ms.
    static constexpr int64_t kMaxTargetTexels = int64_t(4096) * 4096;
    mivo2DTreeTextureNode(const std::string& name, mivoNodeContainer* container);
    ~mivo2DTreeTextureNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    mivoAttributeHandle frameRedrawInput() override { return attribute(s_width); }
    void initializeAttributes() override;
    // "os" samples the picture untiled at the "tct" coordinate.
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;
    void declareVaryings(mivoShadingProgramContainer* program) override;
    // "texCoord0" reaches the fragment program as all four components of
    // texture set 0: the third tells branch (0), root head (9) and head cell
    // (1 to 4) apart.
    void generateVertexCode(const std::string& name, mivoShadingProgramContainer* program) override;

    // The simulation's parameters as the attributes hold them now.
    void readParameters(mivoTreeParameters& parameters);
    // Whether a parameter of the simulation can change with the scene's
    // time: one of them (or a child of one) has an incoming connection or is
    // one of the scene's time-driven attributes.
    bool parametersFollowTime() const;
    // Steps the plant from the start time to the current time (a restart
    // when the current time is not past the first step).
    void updateSimulation(float startTime, float currentTime);

    const mivoTreeSimulation& simulation() const { return m_simulation; }
    mivoShader* shader() const { return m_shader; }
    // The projection and model-view matrices of the last picture.
    const mivoMatrix& lastProjection() const { return m_lastProjection; }
    const mivoMatrix& lastModelView() const { return m_lastModelView; }

    static inline mivoAttributeBlueprint* s_height = nullptr;
    static inline mivoAttributeBlueprint* s_width = nullptr;
    static inline mivoAttributeBlueprint* s_cameraPosition = nullptr;
    static inline mivoAttributeBlueprint* s_cameraRotation = nullptr;
    static inline mivoAttributeBlueprint* s_cameraZoom = nullptr;
    static inline mivoAttributeBlueprint* s_segmentCount = nullptr;
    static inline mivoAttributeBlueprint* s_seed = nullptr;
    static inline mivoAttributeBlueprint* s_rootWidth = nullptr;
    static inline mivoAttributeBlueprint* s_segmentLength = nullptr;
    static inline mivoAttributeBlueprint* s_rootRotation = nullptr;
    static inline mivoAttributeBlueprint* s_time = nullptr;
    static inline mivoAttributeBlueprint* s_startTime = nullptr;
    static inline mivoAttributeBlueprint* s_start = nullptr;
    static inline mivoAttributeBlueprint* s_rootBranchPeriod = nullptr;
    static inline mivoAttributeBlueprint* s_branchPeriod = nullptr;
    static inline mivoAttributeBlueprint* s_childSegments = nullptr;
    static inline mivoAttributeBlueprint* s_childWidth = nullptr;
    static inline mivoAttributeBlueprint* s_headSize = nullptr;
    static inline mivoAttributeBlueprint* s_sproutingSegments = nullptr;
    static inline mivoAttributeBlueprint* s_initialBend = nullptr;
    static inline mivoAttributeBlueprint* s_followTip = nullptr;
    static inline mivoAttributeBlueprint* s_bending = nullptr;
    static inline mivoAttributeBlueprint* s_branchAngle = nullptr;
    static inline mivoAttributeBlueprint* s_sinusoidalBending = nullptr;
    static inline mivoAttributeBlueprint* s_growthSpeed = nullptr;
    static inline mivoAttributeBlueprint* s_maximumChildren = nullptr;
    static inline mivoAttributeBlueprint* s_headFraction = nullptr;
    static inline mivoAttributeBlueprint* s_lifeTime = nullptr;
    static inline mivoAttributeBlueprint* s_headTextureLength = nullptr;
    static inline mivoAttributeBlueprint* s_shader = nullptr;
    static inline mivoAttributeBlueprint* s_branchColor = nullptr;
    static inline mivoAttributeBlueprint* s_background = nullptr;
    static inline mivoAttributeBlueprint* s_stemTexture = nullptr;
    static inline mivoAttributeBlueprint* s_stemAlpha = nullptr;
    static inline mivoAttributeBlueprint* s_headTexture = nullptr;

private:
    void computePicture();
    void loadShader();
    void drawBranch(const mivoTreeBranch& branch, bool root);
    float floatValue(const mivoAttributeBlueprint* blueprint) const;

    mivoShader* m_shader = nullptr;
    mivoTreeSimulation m_simulation;
    int32_t m_width = 0;
    int32_t m_height = 0;
    mivoMatrix m_lastProjection;
    mivoMatrix m_lastModelView;
    // The plant's start and current time of the last picture; none before it.
    std::optional<std::pair<float, float>> m_lastTimes;
    // The plant was left behind its time by the last picture, which warned.
    bool m_behindReported = false;
};
