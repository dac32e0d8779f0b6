#pragma once

#include "nodes/textures/mivoBoidsDisplacementNode.h"

#include <cstdint>
#include <string>

// Moves the copies of a boids mesh along a path in the vertex program
// ("mivoStupidBoidsDisplacement"). The path runs through the members of the
// set connected into "pcnr" (mivoBoidsPath) and is sampled into a float
// texture of "texr" texels by 4 rows bound through "texattr": the point, the
// up and forward axes with their lengths, and a zero row. Each boid sits at
// its own start on the path ("boidsAttributes1".x) plus the travel offset
// "toff", at its own angle and distance around it, scaled by "bs", and with
// "rotb" also turned about its own axis ("boidsAttributes2", plus "rotoff").
// "ukd" puts that turn after the move instead of before the frame.
class mivoStupidBoidsDisplacementNode : public mivoBoidsDisplacementNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 85;

    mivoStupidBoidsDisplacementNode(const std::string& name, mivoNodeContainer* container);
    ~mivoStupidBoidsDisplacementNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // "texattr" refits the path and rebuilds the texture.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    // "textureResolution": the path texture's width; other names: 1.
    void setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter) override;
    // "vertexWorldPos", "normal" and the boid's frame "stupidBoidsData".
    void generateDisplacementCode(mivoStatus& status, const std::string& name,
                                  mivoShadingProgramContainer* program) override;

    int32_t resolution() const { return m_resolution; }
    mivoAnimCurve& curve(int32_t index) { return m_path.curve(index); }

    static inline mivoBoidsPlugs s_plugs;

private:
    void buildTexture();

    int32_t m_resolution = 1024;
};
