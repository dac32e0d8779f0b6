#pragma once

#include "nodes/textures/mivoBoidsPath.h"
#include "nodes/textures/mivoDisplacementNode.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class mivoTextureHolder;
class mivoTypeAttributes;

// The nine attributes every boids displacement declares first, in this
// order: "pcnr", "texr", "texw", "texattr", "toff", "rotb", "bs", "rotoff", "ukd".
struct mivoBoidsPlugs
{
    mivoAttributeBlueprint* pathSet = nullptr;
    mivoAttributeBlueprint* resolution = nullptr;
    mivoAttributeBlueprint* wrap = nullptr;
    mivoAttributeBlueprint* texture = nullptr;
    mivoAttributeBlueprint* travel = nullptr;
    mivoAttributeBlueprint* rotate = nullptr;
    mivoAttributeBlueprint* scale = nullptr;
    mivoAttributeBlueprint* rotationOffset = nullptr;
    mivoAttributeBlueprint* turnLast = nullptr;
};

// The base of the boids displacements ("mivoStupidBoidsDisplacement",
// "mivoStupidSkinnedBoidsDisplacement"; never created by name): the path
// through the members of the set on "pcnr", the float texture on "texattr"
// whose rows 0 to 3 hold it, and the code steps both programs share. A
// derived class declares the common attributes into its own mivoBoidsPlugs
// (declareBoidsAttributes), fills the texels and writes its own code.
class mivoBoidsDisplacementNode : public mivoDisplacementNode
{
public:
    // Deletes the holder.
    ~mivoBoidsDisplacementNode() override;

    // The texture's holder for "texattr" (null before its first build).
    mivoTextureHolder* textureForAttribute(const std::string& name) override;

    // Refits the path through the members of the set on "pcnr".
    void buildPathCurves();
    mivoVector4 pathPoint(float u) { return m_path.point(u); }
    mivoVector4 pathUp(float u) { return m_path.up(u); }
    mivoVector4 pathForward(float u) { return m_path.forward(u); }
    // The texels of the last texture, row after row.
    const std::vector<float>& texels() const { return m_texels; }

protected:
    // `plugs` is the derived class's, filled by its initializeAttributes;
    // `imageName` names the texture's image and is unique to the node.
    mivoBoidsDisplacementNode(const std::string& name, mivoNodeContainer* container, const mivoBoidsPlugs& plugs,
                              const std::string& imageName);

    // Declares the nine common attributes: "pcnr", "texr" and "texw" affect
    // "texattr"; "rotb" and "ukd" affect the displacement output.
    static void declareBoidsAttributes(mivoTypeAttributes& attributes, mivoBoidsPlugs& plugs);

    // The texture width "texr" selects (0 to 3: 256 to 2048), `otherwise`
    // for other values.
    int32_t selectedResolution(int32_t otherwise) const;
    // Puts the texels (width x height texels of four floats) into the
    // holder, made when there is none: wrap s from "texw", clamped t and r,
    // nearest filtering.
    void setTexture(int32_t width, int32_t height);
    // Drops the holder and the texels.
    void dropTexture();

    // The vertex program of `program` when `name` is one the boids answer
    // ("stupidBoidsData", "vertexWorldPos", "normal"); null with status
    // failure otherwise.
    static mivoShadingProgramContainer* boidsVertexProgram(mivoStatus& status, const std::string& name,
                                                           mivoShadingProgramContainer* program);
    // `place` and the boid's own turn of `variable` when "rotb" is set: the
    // turn after `place` with "ukd" set, before it otherwise.
    void emitPlacedAndTurned(mivoShadingProgramContainer* vertex, const std::string& variable,
                             const std::function<void()>& place) const;
    // The "normal" branch before and after the derived class's own steps:
    // the boid's data, the normal input and the inverse transpose declared;
    // then the eye-space normal, framed and turned, and its varying.
    static void beginNormal(mivoShadingProgramContainer* vertex);
    void endNormal(mivoShadingProgramContainer* vertex) const;

    int32_t intValue(const mivoAttributeBlueprint* blueprint) const;
    std::string parameterName(mivoShadingProgramContainer* vertex, const mivoAttributeBlueprint* blueprint) const;

    const mivoBoidsPlugs& m_plugs;
    mivoBoidsPath m_path;
    mivoTextureHolder* m_holder = nullptr;
    std::vector<float> m_texels;

private:
    std::string m_imageName;
};
