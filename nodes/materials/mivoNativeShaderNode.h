#pragma once

#include "nodes/materials/mivoSurfaceShaderNode.h"
#include "render/mivoRenderState.h"
#include "render/mivoShadingProgram.h"

#include <cstdint>
#include <string>
#include <vector>

class mivoShader;
class mivoShaderVaryingParameter;
class mivoTexture;
class mivoTextureHolder;

// The general-purpose material ("mivoNativeShader"): a surface shader whose
// colour program comes from the template "shaders/native.cg". On top of the
// surface shader it adds
//   - bump mapping: a texture connected to "bump" perturbs the normal in
//     tangent space;
//   - relief mapping: a texture connected to "disp" (normal in x and y, cone
//     ratio in z, height in w) is cone-stepped along the view vector, which
//     moves the texture coordinate, the world position and the depth written;
//   - transparency: "utransp" blends with source alpha;
//   - translucency: with "utransl" the faces toward and away from the eye are
//     first drawn additively into a screen-sized float texture (the pre-pass,
//     with the class-wide static shader "frontFaceShader"), which the colour
//     program reads in screen space through "ffaces".
// The render state follows "dsd" (culling off), "td" (no depth test) and "wd"
// (no depth writes); glUnbind restores all of it, the depth function too.
// Per-instance streams are drawn once per instance. Main thread only.
class mivoNativeShaderNode : public mivoSurfaceShaderNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 65;

    mivoNativeShaderNode(const std::string& name, mivoNodeContainer* container);
    ~mivoNativeShaderNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    // Declares the attributes and makes the class-wide front-face shader and
    // translucency texture holder (with the renderer's context current).
    void initializeAttributes() override;
    // The last native shader gone: the class-wide shader and holder go too,
    // before the renderer that made them can.
    void releaseAttributes() override;
    // The translucency texture for "ffaces"; the surface shader's otherwise.
    mivoTextureHolder* textureForAttribute(const std::string& name) override;

    // Code generation: the screen-space lookup of "ffaces", the translucency
    // define, and the bump, relief-mapping and tangent-space view values.
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;
    void appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines) override;
    void generateVertexCode(const std::string& name, mivoShadingProgramContainer* program) override;

    mivoStatus glBind(mivoDagPath* path, int32_t pass) override;
    mivoStatus glGeometry(mivoDagPath* path, int32_t pass, mivoSurfaceShaderData* data,
                          const mivoVertexStreams& streams, mivoIndexStream* indices) override;
    mivoStatus glUnbind(mivoDagPath* path, int32_t pass, const mivoVertexStreams& streams,
                        mivoIndexStream* indices) override;

    // A texture reaches one of the "bump" or "disp" channels.
    bool hasBumpTexture() const;
    bool hasDisplacementTexture() const;

    // The translucency pre-pass of a mesh into a target taken for this draw;
    // without either stream the target is only cleared (no thickness).
    void renderTranslucencyTexture(mivoVertexStream* position, mivoIndexStream* indices);
    // Hands the translucency render target back to the pool for this frame,
    // when this node's pre-pass took it and has not handed it back yet.
    void releaseTranslucencyTexture();

    static mivoShader* frontFaceShader() { return s_frontFaceShader; }
    static mivoTextureHolder* translucencyTexture() { return s_translucencyTexture; }

    static inline mivoAttributeBlueprint* s_bump = nullptr;
    static inline mivoAttributeBlueprint* s_disp = nullptr;
    static inline mivoAttributeBlueprint* s_depthScale = nullptr;
    static inline mivoAttributeBlueprint* s_displacementBumpStrength = nullptr;
    static inline mivoAttributeBlueprint* s_useTransparency = nullptr;
    static inline mivoAttributeBlueprint* s_transparency = nullptr;
    static inline mivoAttributeBlueprint* s_useTranslucency = nullptr;
    static inline mivoAttributeBlueprint* s_translucency0 = nullptr;
    static inline mivoAttributeBlueprint* s_translucency1 = nullptr;
    static inline mivoAttributeBlueprint* s_translucencyScale = nullptr;
    static inline mivoAttributeBlueprint* s_frontFaces = nullptr;
    static inline mivoAttributeBlueprint* s_evl = nullptr;

private:
    // The texture of the first of the compound's three channels that has one.
    bool channelHasTexture(const mivoAttributeBlueprint* compound) const;
    // The vertex inputs of the colour shader's pass-0 vertex program.
    const mivoShaderVaryingList* vertexInputs() const;
    void emitDisplacementMapping(mivoShadingProgramContainer* program);

    static inline mivoShader* s_frontFaceShader = nullptr;
    static inline mivoTextureHolder* s_translucencyTexture = nullptr;

    // The depth function glGeometry found, given back by glUnbind.
    int32_t m_savedDepthFunction = mivoRenderState().depthFunction;
    bool m_depthFunctionSaved = false;
    // The translucency target this node's pre-pass took, until handed back.
    mivoTexture* m_translucencyTaken = nullptr;
    std::vector<mivoVertexStream*> m_instancedStreams;
    std::vector<mivoShaderVaryingParameter*> m_instancedInputs;
};
