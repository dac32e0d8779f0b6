#pragma once

#include "graph/mivoLocatorNode.h"

#include <cstdint>
#include <map>
#include <string>

class mivoShader;
class mivoTextureHolder;

// "mivoHint": a scene's pad-hint settings, read by the time-line display when
// it draws the pad hints in the pause overlay (mivoPadHints): "sci" selects
// the TRIANGLE's picture, "psc0" to "psc4" and "pti" are pulse rates, "psc5s1"
// and "psc5s2" switch fixed-rate pulses. The node draws nothing.
//
// The type owns the process-wide hint tables, built with its first node and
// destroyed with its last: the hint pictures with their overlay rectangles,
// the button pictures ("_On" and "_Off"), and the pad's input names mapped to
// hint names. Main thread only.
class mivoHintNode : public mivoLocatorNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 69;

    // A hint picture and its rectangle in the 1920 x 1080 overlay space.
    struct HintButton
    {
        std::string name;
        mivoTextureHolder* picture = nullptr;
        int32_t x = 0, y = 0, width = 0, height = 0;
    };
    // A button with its lit and unlit pictures.
    struct HintOnOffButton
    {
        std::string name;
        mivoTextureHolder* on = nullptr;
        mivoTextureHolder* off = nullptr;
        int32_t x = 0, y = 0, width = 0, height = 0;
    };

    mivoHintNode(const std::string& name, mivoNodeContainer* container);
    ~mivoHintNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    // Destroys the tables and empties the pad hint set.
    void releaseAttributes() override;
    void drawLocator(mivoDagPath* path) override;

    static const std::map<std::string, HintButton>& hintPictures() { return s_hintPictures; }
    static const std::map<std::string, HintOnOffButton>& buttonHints() { return s_buttonHints; }
    // Pad input name (after "pad1.") to hint name, or "NOT_USED".
    static const std::map<std::string, std::string>& inputHintNames() { return s_inputHintNames; }

    static inline mivoAttributeBlueprint* s_show = nullptr;
    static inline mivoAttributeBlueprint* s_triangleOn = nullptr;
    static inline mivoAttributeBlueprint* s_shakeAccumulation = nullptr;
    static inline mivoAttributeBlueprint* s_pulses[8] = {};

private:
    // The tables and pictures of the type, loaded by the node of that name.
    static void loadTables(const std::string& nodeName);

    static inline mivoShader* s_hintShader = nullptr;
    static inline mivoShader* s_shakeAccumulationShader = nullptr;
    static inline std::map<std::string, HintButton> s_hintPictures;
    static inline std::map<std::string, HintOnOffButton> s_buttonHints;
    static inline std::map<std::string, std::string> s_inputHintNames;
};
