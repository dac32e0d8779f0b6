#pragma once

#include "graph/mivoAnimCurve.h"
#include "graph/mivoDependencyNode.h"

#include <cstdint>
#include <string>
#include <vector>

class mivoTextureHolder;

// A stroke along a path through the scene ("mivoProceduralBlood"): points of
// the shaded object within "swidth" times the path's local width of the path
// get the stroke colour "scol", all others the background "bckg". The path is
// given by the members of the set whose plug is connected into "pcnr": their
// world positions in member order, and the x scale of each as its width. The
// node fits curves of x, y, z and width through them, bakes the curves into a
// 1024 x 1 float texture bound through "ctex", and emits the fragment code
// that marches along that texture. Main thread only.
class mivoProceduralBloodNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 89;
    // Texels of the curve texture.
    static constexpr int32_t kCurveTexels = 1024;
    // The most samples of one marching pass (a larger "steps" is clamped to
    // it). Both passes run for every pixel of the surface, unrolled into its
    // program: the hull's 8 made 32 add about 200 ms a frame (under two
    // frames of the production), 64 took 300 ms and a start longer by 25 s,
    // and at 256 compiling the program held the start for minutes and 700 MB.
    static constexpr int64_t kMaxSteps = 32;

    mivoProceduralBloodNode(const std::string& name, mivoNodeContainer* container);
    // Deletes the holder.
    ~mivoProceduralBloodNode() override;

    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    // "os" fits the curves and rebuilds the curve texture.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    // The curve texture for "ctex"; null for any other name and before the
    // first build.
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    // "os": the marching code, building the curve texture first when there is
    // none yet. It cannot be a single expression: with the inline flag an
    // error is logged and the statements are emitted all the same.
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override;

    // Curves 0 to 2 are the path's x, y and z over its normalised length,
    // curve 3 its width over the member index.
    mivoAnimCurve& curve(int32_t index) { return m_curves[index]; }
    // Refits the curves through the members of the set connected to "pcnr".
    // Members without a DAG path are skipped with a warning. A single member
    // gives one key at time 0; members that all lie at one point are spaced
    // evenly over the path's time, as the width keys always are.
    void fitCurves();
    // The texels of the curve texture from the curves as they are: 1024 x
    // (x, y, z, width) at t = 0, 1/1023, ... 1, or (0, 0, t, 1) while the x
    // curve has no keys.
    void bakeCurveTexels(std::vector<float>& texels);

    static inline mivoAttributeBlueprint* s_output = nullptr;
    static inline mivoAttributeBlueprint* s_curveTexture = nullptr;
    static inline mivoAttributeBlueprint* s_steps = nullptr;
    static inline mivoAttributeBlueprint* s_strokeWidth = nullptr;
    static inline mivoAttributeBlueprint* s_strokeLength = nullptr;
    static inline mivoAttributeBlueprint* s_pathConnection = nullptr;
    static inline mivoAttributeBlueprint* s_background = nullptr;
    static inline mivoAttributeBlueprint* s_strokeColor = nullptr;
    static inline mivoAttributeBlueprint* s_unused = nullptr;

private:
    // Fits the curves and hands the holder a new curve texture.
    void buildCurveTexture();

    mivoAnimCurve m_curves[4];
    mivoTextureHolder* m_holder = nullptr;
    // The curve texture's image name, unique to the node within the process.
    std::string m_imageName;
};
