#pragma once

#include "nodes/materials/mivoSurfaceShaderNode.h"

#include <cstdint>
#include <string>
#include <vector>

class mivoImage;
class mivoShaderVaryingParameter;
class mivoTextureHolder;

// Fur drawn with shells ("mivoFurShader"): a surface shader whose colour
// program comes from the template "shaders/fur.cg" and which draws every mesh
// "ns" times, each shell pushed further out along the per-vertex fur vector
// (the "furLength" stream, made from the image "fn" names; "fl" scales it).
// The fur's look is a 256 x 256 x 32 noise volume shared by every fur shader:
// red the density, green the fade along a hair, blue the hair's tip profile.
// It is built once with the engine's generator seeded with 0 and cached as a
// DDS file under the image cache's digest name, so that later runs load it;
// when the cache cannot be written (a read-only working folder), or lies in
// a mounted pack, which is never written, the built volume is used all the
// same. Needs 3D textures. Main thread only.
class mivoFurShaderNode : public mivoSurfaceShaderNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 21;
    static constexpr int32_t kNoiseSide = 256;
    static constexpr int32_t kNoiseSlices = 32;
    // The most shells a mesh is drawn with (a larger "ns" is clamped to it).
    // Every shell is a blended draw of the whole mesh and about 48 KB of the
    // renderer's draw records for the production's moss. The cap is where
    // one frame of the moss at 1280 x 720 on software OpenGL reaches about
    // 2 s (0.12 s with its 12 shells, on a loaded machine): 4096 took 2.0 s
    // and 197 MB more (1024 took 0.86 s and 49 MB, 256 0.39 s).
    static constexpr int32_t kMaxShells = 4096;

    mivoFurShaderNode(const std::string& name, mivoNodeContainer* container);
    // Gives back the reference on the fur-length image.
    ~mivoFurShaderNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // The surface shader's outputs; computing "vac" (which "fn" affects)
    // also drops the "furLength" stream of every mesh drawn with the shader.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    // Declares the attributes and builds (or loads) the noise volume.
    void initializeAttributes() override;
    // Deletes the noise volume's holder and gives its image back.
    void releaseAttributes() override;
    // The noise volume for "ft"; the surface shader's answer otherwise.
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    // "furLength" from the image "fn" names; the surface shader's otherwise.
    mivoVertexAttribute* createVertexAttribute(mivoDagPath* path, const std::string& streamName) override;

    // Code generation: the shell colour "ft" (a view-dependent lookup of the
    // noise volume at the shell's depth, discarded below "akil") and the
    // vertex pushed out along the fur vector ("position").
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;
    void generateVertexCode(const std::string& name, mivoShadingProgramContainer* program) override;

    mivoStatus glBind(mivoDagPath* path, int32_t pass) override;
    // Blends, binds the pass and draws one shell per "ns", setting
    // "currentOffset" (k / (ns - 1), 0 for a single shell) in both programs.
    mivoStatus glGeometry(mivoDagPath* path, int32_t pass, mivoSurfaceShaderData* data,
                          const mivoVertexStreams& streams, mivoIndexStream* indices) override;
    // Blending off; a pass a failed glGeometry left bound is unbound.
    mivoStatus glUnbind(mivoDagPath* path, int32_t pass, const mivoVertexStreams& streams,
                        mivoIndexStream* indices) override;

    // The noise volume's bytes (three per texel, red first; slice, row,
    // column order) as the generator seeded with 0 makes them.
    static std::vector<uint8_t> noiseVolumeBytes();
    // The image-cache key of the volume: the digest text of "mivoFurImage.dds".
    static std::string noiseVolumeKey();
    // Loads the volume from the image cache, or builds it (caching it when the
    // cache can be written), and makes the shared holder; the node of that
    // name asks for it, and is named with a picture the texture refuses.
    static mivoStatus buildNoiseVolume(const std::string& nodeName);
    // Why the fur length cannot be read from a picture (its layout, or its
    // pixels gone to a texture), or empty when it can: a byte a component.
    static std::string furLengthRefusal(const mivoImage& image);
    static mivoStatus deleteNoiseTexture();
    static mivoTextureHolder* noiseTexture() { return s_noiseTexture; }

    const std::string& furLengthImageKey() const { return m_furLengthImageKey; }

    static inline mivoAttributeBlueprint* s_shells = nullptr;
    static inline mivoAttributeBlueprint* s_alphaKill = nullptr;
    static inline mivoAttributeBlueprint* s_mipScale = nullptr;
    static inline mivoAttributeBlueprint* s_mipPower = nullptr;
    static inline mivoAttributeBlueprint* s_furLength = nullptr;
    static inline mivoAttributeBlueprint* s_furColor0 = nullptr;
    static inline mivoAttributeBlueprint* s_furColor1 = nullptr;
    static inline mivoAttributeBlueprint* s_furShadowColor = nullptr;
    static inline mivoAttributeBlueprint* s_tiling = nullptr;
    static inline mivoAttributeBlueprint* s_offset = nullptr;
    static inline mivoAttributeBlueprint* s_furLengthImage = nullptr;
    static inline mivoAttributeBlueprint* s_furTexture = nullptr;

private:
    static void releaseNoiseImage();
    void dropFurLengthStreams();

    static inline mivoTextureHolder* s_noiseTexture = nullptr;
    // The image manager holds a reference for the volume it loaded.
    static inline bool s_holdsNoiseImage = false;

    std::string m_furLengthImageKey;
    bool m_passBound = false;
    int32_t m_boundPass = 0;
    std::vector<mivoVertexStream*> m_instancedStreams;
    std::vector<mivoShaderVaryingParameter*> m_instancedInputs;
};
