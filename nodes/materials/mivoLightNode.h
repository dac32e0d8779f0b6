#pragma once

#include "graph/mivoLocatorNode.h"

#include <cstdint>
#include <sstream>
#include <string>

class mivoShadingProgramContainer;

// The base of the lights ("mivoLight", never created by name): a DAG leaf
// placed by its transform, whose world matrix gives its position "lps" and
// the direction "ldr" of its local -Z axis. A light joins a material through
// its outputs "lcd" and "lcs", connected to the surface shader's dynamic
// inputs "lcd<k>" and "lcs<k>". When the material's fragment program is
// authored the light's generateOutputCode emits its contribution: its own
// statements into two float3 temporaries D and S, then the epilogue that
// blends them into the program's sums "lightDiffuse" and "lightSpecular"
// by the term modes "lso" and "ldo". A light draws nothing. Main thread only.
class mivoLightNode : public mivoLocatorNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 13;

    ~mivoLightNode() override;

    // "lps", "ldr" and "dlscd"; every other plug goes to the DAG node.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override {}

    // The factor text of a term mode: 0 "1.0", 1 "0.0", 2 the term, 3
    // saturate(term), 4 (1.0-term), 5 saturate(1.0-term), others empty.
    static std::string applyTermMode(int32_t mode, const std::string& term);

    static inline mivoAttributeBlueprint* s_contributionDiffuse = nullptr;
    static inline mivoAttributeBlueprint* s_contributionSpecular = nullptr;
    static inline mivoAttributeBlueprint* s_color = nullptr;
    static inline mivoAttributeBlueprint* s_direction = nullptr;
    static inline mivoAttributeBlueprint* s_position = nullptr;
    static inline mivoAttributeBlueprint* s_useShadowColor = nullptr;
    static inline mivoAttributeBlueprint* s_shadowColor = nullptr;
    static inline mivoAttributeBlueprint* s_sumMode = nullptr;
    static inline mivoAttributeBlueprint* s_ownMode = nullptr;
    static inline mivoAttributeBlueprint* s_wrapDiffuse = nullptr;
    static inline mivoAttributeBlueprint* s_wrapOffset = nullptr;
    static inline mivoAttributeBlueprint* s_wrapScale = nullptr;
    static inline mivoAttributeBlueprint* s_intensity = nullptr;
    static inline mivoAttributeBlueprint* s_emitDiffuse = nullptr;
    static inline mivoAttributeBlueprint* s_emitSpecular = nullptr;

protected:
    mivoLightNode(const std::string& name, mivoNodeContainer* container);

    // What one light's contribution code is built from: the program, its
    // own text stream, and the diffuse and specular temporaries.
    struct Contribution
    {
        mivoShadingProgramContainer* program = nullptr;
        std::ostringstream code;
        std::string diffuse;
        std::string specular;
    };

    // Starts the contribution: D and S from the program.
    void beginContribution(Contribution& contribution, mivoShadingProgramContainer* program) const;
    // The epilogue, then the text into the program, D and S recorded as the
    // expressions of "lcd" and "lcs", and the inline error when asked inline.
    void endContribution(mivoStatus& status, Contribution& contribution, uint8_t inlineFlag);
    // The uniform of one of this light's attributes in the program.
    std::string parameter(mivoShadingProgramContainer* program, const mivoAttributeBlueprint* blueprint) const;
    // The "brdf" of the material whose program is being built; 0 without one.
    static int32_t materialBrdf(const mivoShadingProgramContainer* program);
    // The clamped or wrapped diffuse factor N of the direction `toLight`
    // (requests "normal"), by "udls".
    void emitDiffuseFactor(Contribution& contribution, const std::string& factor, const std::string& toLight,
                           const char* wrappedAssignment) const;
    // S by the material's brdf (1 Phong, 2 Blinn; nothing otherwise) for the
    // direction `toLight`, with `scale` appended ("" or "*K").
    void emitSpecular(Contribution& contribution, const std::string& toLight, const std::string& scale) const;
    // True for "lcd", and for "lcs" when the type answers it too.
    bool isContributionPlug(mivoAttributeHandle plug, bool acceptSpecular) const;

    int32_t intValue(const mivoAttributeBlueprint* blueprint) const;
    float floatValue(const mivoAttributeBlueprint* blueprint) const;
    // The world matrix of the first DAG path; the identity without one.
    mivoMatrix worldMatrix() const;
};
