#pragma once

#include "nodes/textures/mivoDisplacementNode.h"

#include <cstdint>
#include <string>
#include <vector>

class mivoTextureHolder;

// Pushes a mesh out along its normals by a travelling profile of bulges
// ("mivoBulbDisplacement"). "nob" bulbs, each with a start position, speed
// and height drawn from the ranges "ip", "vel" and "mag" (the C runtime's
// generator seeded with 0, so the same settings give the same bulbs), slide
// along a row of "texr" texels as "t" changes and wrap at its ends; each adds
// a half-cosine bump of 2 "bs" + 1 texels. The row is a one-component float
// texture bound through "texattr"; the vertex program reads it at the first
// texture coordinate's u times "tcs" and moves the vertex along "normal" by
// the height it reads.
class mivoBulbDisplacementNode : public mivoDisplacementNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 87;
    // The most bulbs "nob" asks for: a bump covers at most 25 of at most
    // 2048 texels, so a million of them crowd every texel hundreds of times.
    // At the cap the bulbs take 12 MB and laying them along the row takes
    // about 65 ms a frame, half a frame of the production.
    static constexpr int64_t kMaxBulbs = int64_t(1) << 20;

    struct Bulb
    {
        float position = 0.0f;
        float velocity = 0.0f;
        float magnitude = 0.0f;
    };

    mivoBulbDisplacementNode(const std::string& name, mivoNodeContainer* container);
    // Deletes the holder.
    ~mivoBulbDisplacementNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // "initattr" draws the bulbs, "texattr" builds the profile.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    // The profile's holder for "texattr" (null before its first build).
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    // "textureResolution": the width of the last profile; other names: 1.
    void setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter) override;
    void generateDisplacementCode(mivoStatus& status, const std::string& name,
                                  mivoShadingProgramContainer* program) override;

    const std::vector<Bulb>& bulbs() const { return m_bulbs; }
    int32_t resolution() const { return m_resolution; }
    // The heights of the last profile built.
    const std::vector<float>& lastProfile() const { return m_profile; }
    // The profile row for the bulbs at time t: `resolution` heights, each
    // bulb's bump of half width `halfWidth` added around its centre texel.
    static std::vector<float> profile(const std::vector<Bulb>& bulbs, float t, int32_t resolution, int32_t halfWidth);

    static inline mivoAttributeBlueprint* s_resolution = nullptr;
    static inline mivoAttributeBlueprint* s_time = nullptr;
    static inline mivoAttributeBlueprint* s_bulbSize = nullptr;
    static inline mivoAttributeBlueprint* s_count = nullptr;
    static inline mivoAttributeBlueprint* s_positions = nullptr;
    static inline mivoAttributeBlueprint* s_velocities = nullptr;
    static inline mivoAttributeBlueprint* s_magnitudes = nullptr;
    static inline mivoAttributeBlueprint* s_bulbList = nullptr;
    static inline mivoAttributeBlueprint* s_texture = nullptr;
    static inline mivoAttributeBlueprint* s_repeats = nullptr;

private:
    void drawBulbs();
    void buildProfile();

    std::vector<Bulb> m_bulbs;
    std::vector<float> m_profile;
    mivoTextureHolder* m_holder = nullptr;
    int32_t m_resolution = 1024;
    std::string m_imageName;
};
