#pragma once

#include "nodes/textures/mivoBoidsPath.h"
#include "nodes/textures/mivoDisplacementNode.h"

#include <cstdint>
#include <string>
#include <vector>

class mivoTextureHolder;

// Moves the copies of a boids mesh along a path in the vertex program
// ("mivoStupidBoidsDisplacement"). The path runs through the members of the
// set connected into "pcnr" (mivoBoidsPath) and is sampled into a float
// texture of "texr" texels by 4 rows bound through "texattr": the point, the
// up and forward axes with their lengths, and a zero row. Each boid sits at
// its own start on the path ("boidsAttributes1".x) plus the travel offset
// "toff", at its own angle and distance around it, scaled by "bs", and with
// "rotb" also turned about its own axis ("boidsAttributes2", plus "rotoff").
// "ukd" puts that turn after the move instead of before the frame.
class mivoStupidBoidsDisplacementNode : public mivoDisplacementNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 85;

    mivoStupidBoidsDisplacementNode(const std::string& name, mivoNodeContainer* container);
    // Deletes the holder.
    ~mivoStupidBoidsDisplacementNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // "texattr" refits the path and rebuilds the texture.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    // The path texture's holder for "texattr" (null before its first build).
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    // "textureResolution": the path texture's width; other names: 1.
    void setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter) override;
    // "vertexWorldPos", "normal" and the boid's frame "stupidBoidsData".
    void generateDisplacementCode(mivoStatus& status, const std::string& name,
                                  mivoShadingProgramContainer* program) override;

    // Refits the path through the members of the set on "pcnr".
    void buildPathCurves();
    mivoVector4 pathPoint(float u) { return m_path.point(u); }
    mivoVector4 pathUp(float u) { return m_path.up(u); }
    mivoVector4 pathForward(float u) { return m_path.forward(u); }
    int32_t resolution() const { return m_resolution; }
    mivoAnimCurve& curve(int32_t index) { return m_path.curve(index); }
    // The texels of the last path texture, row after row.
    const std::vector<float>& texels() const { return m_texels; }

    static inline mivoAttributeBlueprint* s_pathSet = nullptr;
    static inline mivoAttributeBlueprint* s_resolution = nullptr;
    static inline mivoAttributeBlueprint* s_wrap = nullptr;
    static inline mivoAttributeBlueprint* s_texture = nullptr;
    static inline mivoAttributeBlueprint* s_travel = nullptr;
    static inline mivoAttributeBlueprint* s_rotate = nullptr;
    static inline mivoAttributeBlueprint* s_scale = nullptr;
    static inline mivoAttributeBlueprint* s_rotationOffset = nullptr;
    static inline mivoAttributeBlueprint* s_turnLast = nullptr;

private:
    void buildTexture();
    int32_t intValue(const mivoAttributeBlueprint* blueprint) const;
    std::string parameterName(mivoShadingProgramContainer* vertex, const mivoAttributeBlueprint* blueprint) const;

    mivoBoidsPath m_path;
    mivoTextureHolder* m_holder = nullptr;
    int32_t m_resolution = 1024;
    std::vector<float> m_texels;
    std::string m_imageName;
};
