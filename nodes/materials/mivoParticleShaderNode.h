#pragma once

#include "nodes/materials/mivoSurfaceShaderNode.h"

#include <cstdint>
#include <string>
#include <vector>

class mivoParticleShaderData;
class mivoRenderer;
class mivoVertexStream;

// The material of point meshes ("mivoParticleShader"): every point is a
// particle drawn as one camera-facing quad. The four corners of a quad are
// four copies of the particle's vertex, kept n elements apart in the shader
// data's own streams, with the corner in "texCoord0"; the vertex program
// spreads them around the point, rotated and scaled by "particleData".
//
// Before each draw the particles are culled on the CPU (size and alpha
// factors, view frustum, the depth window "mind" .. "maxd", the share "ptd"
// to draw), sorted back to front and given their distance fade; the index
// list "quads" then names the visible particles in drawing order. The draw
// blends into colour targets 0 and 1 of the last camera render without
// writing depth. Main thread only.
class mivoParticleShaderNode : public mivoSurfaceShaderNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 7;

    mivoParticleShaderNode(const std::string& name, mivoNodeContainer* container);
    ~mivoParticleShaderNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // "vs" (the current view's view matrix) and "ivs" (its transpose); the
    // rest goes to the surface shader.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override {}

    void appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines) override;
    void declareVaryings(mivoShadingProgramContainer* program) override;
    void generateVertexCode(const std::string& name, mivoShadingProgramContainer* program) override;

    mivoStatus glBind(mivoDagPath* path, int32_t pass) override;
    mivoStatus glGeometry(mivoDagPath* path, int32_t pass, mivoSurfaceShaderData* data,
                          const mivoVertexStreams& streams, mivoIndexStream* indices) override;
    mivoStatus glUnbind(mivoDagPath* path, int32_t pass, const mivoVertexStreams& streams,
                        mivoIndexStream* indices) override;
    mivoSurfaceShaderData* createShaderData(const mivoVertexStreams& meshStreams) override;
    // "particleData" and "particleDistanceData"; the surface shader's otherwise.
    mivoVertexAttribute* createVertexAttribute(mivoDagPath* path, const std::string& streamName) override;

    // Copies every pass stream the data has a stream of into its four corner
    // blocks and writes the corners into "texCoord0".
    virtual void expandParticleQuads(const mivoVertexStreams& streams, mivoParticleShaderData* data);
    // Culls, sorts and fades the particles for the current view and rewrites
    // "quads" (a null path stands for a root path).
    void updateVisibleParticles(mivoDagPath* path, mivoParticleShaderData* data);
    // Binds the data's streams to the inputs of the colour shader's vertex
    // program and draws "quads"; failure, logged, when an input has no stream.
    mivoStatus drawParticleQuads(mivoDagPath* path, mivoParticleShaderData* data);

    // The GL blend factor a "srcb" or "dstb" code stands for: the tables'
    // entries, any other valid factor passed through, -1 for a value that
    // is no blend factor.
    static int32_t sourceBlendFactor(int32_t code);
    static int32_t destinationBlendFactor(int32_t code);

    static inline mivoAttributeBlueprint* s_secondColor = nullptr;
    static inline mivoAttributeBlueprint* s_alpha = nullptr;
    static inline mivoAttributeBlueprint* s_secondAlpha = nullptr;
    static inline mivoAttributeBlueprint* s_particleSize = nullptr;
    static inline mivoAttributeBlueprint* s_particleOffset = nullptr;
    static inline mivoAttributeBlueprint* s_rotationOffset = nullptr;
    static inline mivoAttributeBlueprint* s_randomRotation = nullptr;
    static inline mivoAttributeBlueprint* s_randomSize = nullptr;
    static inline mivoAttributeBlueprint* s_randomAlpha = nullptr;
    static inline mivoAttributeBlueprint* s_alphaTesting = nullptr;
    static inline mivoAttributeBlueprint* s_alphaKill = nullptr;
    static inline mivoAttributeBlueprint* s_invalidateView = nullptr;
    static inline mivoAttributeBlueprint* s_viewMatrix = nullptr;
    static inline mivoAttributeBlueprint* s_viewMatrixTransposed = nullptr;
    static inline mivoAttributeBlueprint* s_useBlending = nullptr;
    static inline mivoAttributeBlueprint* s_sourceBlend = nullptr;
    static inline mivoAttributeBlueprint* s_destinationBlend = nullptr;
    static inline mivoAttributeBlueprint* s_sort = nullptr;
    static inline mivoAttributeBlueprint* s_distanceFade = nullptr;
    static inline mivoAttributeBlueprint* s_drawPercentage = nullptr;
    static inline mivoAttributeBlueprint* s_minDepth = nullptr;
    static inline mivoAttributeBlueprint* s_maxDepth = nullptr;
    static inline mivoAttributeBlueprint* s_nearFadeEnd = nullptr;
    static inline mivoAttributeBlueprint* s_farFadeBegin = nullptr;
    static inline mivoAttributeBlueprint* s_phaseRange = nullptr;
    static inline mivoAttributeBlueprint* s_rateRange = nullptr;
    static inline mivoAttributeBlueprint* s_sizeRange = nullptr;
    static inline mivoAttributeBlueprint* s_alphaRange = nullptr;

protected:
    float floatValue(const mivoAttributeBlueprint* blueprint) const;
    // Sets the blend function from "srcb" and "dstb" when "ub" is set; a
    // value that is no blend factor falls back to source alpha over (warned
    // once per node and value pair).
    void applyBlending(mivoRenderer* renderer);
    // Reads "sp" (loading the programs when dirty) and dirties "invs", so
    // that "vs" and "ivs" follow the view being drawn.
    void refreshProgramAndView();

private:
    int32_t m_warnedBlend[2] = {0, 0};
    bool m_blendWarned = false;
    // The streams drawParticleQuads has bound, in input order.
    std::vector<mivoVertexStream*> m_boundStreams;
};
