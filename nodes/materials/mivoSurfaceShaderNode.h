#pragma once

#include "graph/mivoDependencyNode.h"
#include "graph/mivoSurfaceShader.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class mivoMesh;
class mivoTextureHolder;

// The base of the materials ("surfaceShader", never created by name): the
// node through which the meshes of every shading engine its "oc" feeds are
// drawn. It owns the colour shader "sp" and the depth shader "dsp" (made by
// the renderer's shader pool, loaded from the shader cache when the
// structural attributes of the same names are computed), the Fresnel ramp
// "ftex", and the material attributes the programs read as parameters. A
// concrete shader type implements the drawing operations of the mesh draw's
// contract (mivoSurfaceShader) and sets programPath in its constructor.
//
// Lights join through dynamic inputs "lcd<k>" / "lcs<k>"; a displacement
// node joins through "dsc" and then answers vertex-code requests and program
// parameters first. Main thread only.
class mivoSurfaceShaderNode : public mivoDependencyNode, public mivoSurfaceShader
{
public:
    static constexpr int32_t kTypeId = kMivoSurfaceShaderNodeId;
    // Bytes of the Fresnel ramp: reflectance by the cosine of the angle
    // between the normal and the direction to the eye, 0 to 1.
    static constexpr int32_t kFresnelTexels = 512;
    using FresnelRamp = std::array<uint8_t, kFresnelTexels>;
    // Light inputs "lcd<k>" count for k below this.
    static constexpr int32_t kMaxLights = 1024;

    // Makes the two shaders through the application's renderer (none
    // without one: such a node never draws).
    mivoSurfaceShaderNode(const std::string& name, mivoNodeContainer* container);
    // Deletes the Fresnel texture holder and the two shaders.
    ~mivoSurfaceShaderNode() override;

    mivoDependencyNode* shaderNode() override { return this; }

    // "sp", "dsp", "ftex" and "vac"; every other plug goes to the base.
    // Always succeeds: load and link failures are logged.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override;
    // An "lcd<k>" input also dirties "sp": a light changes the program.
    void dependentPlugs(mivoStatus& status, mivoAttributeHandle attribute,
                        std::vector<mivoAttributeHandle>& plugs) override;
    // The Fresnel ramp's holder for "ftex" (null before its first compute).
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    bool rendersPass(int32_t) const override { return false; }
    void renderView(mivoStatus& status, const std::string&) override { status.set(mivoStatus::kSuccess); }

    // Code generation (the authoring side of the shader cache): the Fresnel
    // lookup for "ftex"; the light count, Fresnel, BRDF, tone-mapping,
    // renderer-data and shadow-displacement defines; the varyings of the
    // colour and depth programs; "shininess", the shadow-map depth, and
    // "lighting": the fragment program's light sums "lightDiffuse" and
    // "lightSpecular" (float3), which the light connected to each "lcd<k>"
    // input adds its contribution to, in the order of the inputs.
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;
    void appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines) override;
    void declareVaryings(mivoShadingProgramContainer* program) override;
    void generateVertexCode(const std::string& name, mivoShadingProgramContainer* program) override;
    // The displacement node on "dsc" sets the parameters first; the generic
    // uniforms otherwise.
    void setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter) override;

    // The base makes a mivoSurfaceShaderData.
    mivoSurfaceShaderData* createShaderData(const mivoVertexStreams& meshStreams) override;
    // The base makes a mivoTangentVertexAttribute for "tangent"; subclasses
    // add names and fall back to it.
    mivoVertexAttribute* createVertexAttribute(mivoDagPath* path, const std::string& streamName) override;
    // Draws "position" with pass 0 of the depth shader into a shadow map.
    mivoStatus drawDepthGeometry(mivoDagPath* path, const mivoVertexStreams& streams,
                                 mivoIndexStream* indices) override;

    // One more than the highest light index whose "lcd<k>" input is
    // connected, among the dynamic attributes in their order; 0 without one.
    // An index outside 0 .. kMaxLights - 1 is refused with a warning.
    int32_t numberOfLights();
    const std::string& programPath() const { return m_programPath; }
    mivoTextureHolder* fresnelTexture() const { return m_fresnelTexture; }

    // The index of refraction "frcf" selects (0 for 0, 1.333 for unknown values).
    static float indexOfRefraction(int32_t selector);
    // The ramp "ftex" holds for a "frcf" value.
    static FresnelRamp fresnelRamp(int32_t selector);

    static inline mivoAttributeBlueprint* s_colorShader = nullptr;
    static inline mivoAttributeBlueprint* s_depthShader = nullptr;
    static inline mivoAttributeBlueprint* s_brdf = nullptr;
    static inline mivoAttributeBlueprint* s_color = nullptr;
    static inline mivoAttributeBlueprint* s_ambientColor = nullptr;
    static inline mivoAttributeBlueprint* s_incandescence = nullptr;
    static inline mivoAttributeBlueprint* s_diffuse = nullptr;
    static inline mivoAttributeBlueprint* s_shininess = nullptr;
    static inline mivoAttributeBlueprint* s_fresnelSelector = nullptr;
    static inline mivoAttributeBlueprint* s_fresnelTextureAttribute = nullptr;
    static inline mivoAttributeBlueprint* s_toneMapping = nullptr;
    static inline mivoAttributeBlueprint* s_middleGrey = nullptr;
    static inline mivoAttributeBlueprint* s_maxWhite = nullptr;
    static inline mivoAttributeBlueprint* s_doubleSided = nullptr;
    static inline mivoAttributeBlueprint* s_writeDepth = nullptr;
    static inline mivoAttributeBlueprint* s_testDepth = nullptr;
    static inline mivoAttributeBlueprint* s_writeRendererData = nullptr;
    static inline mivoAttributeBlueprint* s_outColor = nullptr;
    static inline mivoAttributeBlueprint* s_vertexAttributeReset = nullptr;
    static inline mivoAttributeBlueprint* s_specular = nullptr;
    static inline mivoAttributeBlueprint* s_reflectedColor = nullptr;
    static inline mivoAttributeBlueprint* s_reflectivity = nullptr;
    static inline mivoAttributeBlueprint* s_displacement = nullptr;
    static inline mivoAttributeBlueprint* s_displaceShadows = nullptr;

protected:
    int32_t intValue(const mivoAttributeBlueprint* blueprint) const;
    // The node connected to "dsc", or null.
    mivoDependencyNode* displacementSource() const;
    // Tells a tentacle displacement node on "dsc" that the path's surface is drawn.
    void announceTentacleSurface(mivoDagPath* path);
    // The meshes of the shading engines "oc" feeds, the ones this shader draws.
    std::vector<mivoMesh*> memberMeshes() const;

    std::string m_programPath;

private:
    void generateLighting(mivoShadingProgramContainer* fragment);
    void loadColorShader();
    void loadDepthShader();
    void buildFresnelTexture();
    void resetMeshShaderData();

    mivoTextureHolder* m_fresnelTexture = nullptr;
};
