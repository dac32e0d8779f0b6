#pragma once

#include "nodes/post/mivoScreenQuadNode.h"

#include <cstdint>
#include <string>

// "mivoDisplayCredit": one credit picture over the finished frame. A quad
// from "v0" to "v1" (normalised device coordinates) multiplies the frame by
// the colour of the node's program "sp" ("shaders/displayCredit.cg"), which
// receives the pictures "ictex" and "ictex2", the dissolve "diss" and the
// opacity "alph" through its parameter bindings. The first texture-coordinate
// set is the window "us", "vs" to "ue", "ve"; the second is the same window
// turned by "ra" radians counter-clockwise about "rc", in a space twice as
// wide as high. White pictures leave the frame unchanged. Main thread only.
class mivoDisplayCreditNode : public mivoScreenQuadNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 73;
    // Texture-coordinate sets 0 and 1, then positions.
    static constexpr uint32_t kQuadFormat = 49;
    // The window's corners "us", "vs", "ue" and "ve" lie within this many
    // picture widths of the origin. Further out, the picture shrinks below a
    // pixel of any screen, while the filtering of the texture reads ever more
    // repetitions of it within each pixel (the work grows with the square of
    // the window's size: at 65536 one frame takes minutes). A corner beyond
    // it, or no number, is refused with a warning and the credit is not
    // drawn: the frame stays as it was.
    static constexpr int64_t kMaxWindowCorner = 256;

    mivoDisplayCreditNode(const std::string& name, mivoNodeContainer* container);
    ~mivoDisplayCreditNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override;
    void drawLocator(mivoDagPath* path) override;

    // The quad of the node's current values, in the layout of kQuadFormat.
    void buildQuad(float quad[48]) const;
    // True when every window corner is within kMaxWindowCorner; warns of
    // each one that is not.
    bool windowWithinLimits() const;

    static inline mivoAttributeBlueprint* s_picture = nullptr;
    static inline mivoAttributeBlueprint* s_picture2 = nullptr;
    static inline mivoAttributeBlueprint* s_dissolve = nullptr;
    static inline mivoAttributeBlueprint* s_alpha = nullptr;
    static inline mivoAttributeBlueprint* s_uStart = nullptr;
    static inline mivoAttributeBlueprint* s_vStart = nullptr;
    static inline mivoAttributeBlueprint* s_uEnd = nullptr;
    static inline mivoAttributeBlueprint* s_vEnd = nullptr;
    static inline mivoAttributeBlueprint* s_lowerLeft = nullptr;
    static inline mivoAttributeBlueprint* s_upperRight = nullptr;
    static inline mivoAttributeBlueprint* s_angle = nullptr;
    static inline mivoAttributeBlueprint* s_centre = nullptr;
    static inline mivoAttributeBlueprint* s_program = nullptr;
};
