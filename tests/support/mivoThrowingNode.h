#pragma once

#include "render/mivoTextureHolder.h"
#include "tests/support/mivoTestDagNodes.h"

#include <cstdint>
#include <string>

// A test shape whose own operations throw while told to, standing for a node
// type with a fault the engine must survive: its compute of "o" (2 x the
// float "i") throws std::bad_alloc, its draw a std::runtime_error, its view
// render a std::logic_error, and its texture pull of "ot" (an int output
// whose texture it gives) an int. It counts the calls made to each. Script
// type name "throwingNode".
class mivoThrowingNode : public mivoTestShapeNode
{
public:
    static constexpr int32_t kTypeId = 0x9F0105;

    enum Throws : uint8_t
    {
        kInCompute = 1,
        kInDraw = 2,
        kInTexturePull = 4,
        kInViewRender = 8,
    };

    explicit mivoThrowingNode(const std::string& name, mivoNodeContainer* container = nullptr);
    ~mivoThrowingNode() override;

    void initializeAttributes() override;
    void releaseAttributes() override {}
    void compute(mivoStatus& status, mivoAttributeHandle attribute) override;
    void draw(mivoDagPath* path) override;
    mivoTextureHolder* textureForAttribute(const std::string& name) override;
    void renderView(mivoStatus& status, const std::string& name) override;

    // The Throws bits of the calls that throw.
    uint8_t throws = 0;
    int computes = 0;
    int draws = 0;
    int texturePulls = 0;
    int viewRenders = 0;
    mivoTextureHolder texture;

    static inline mivoAttributeBlueprint* s_i = nullptr;
    static inline mivoAttributeBlueprint* s_o = nullptr;
    static inline mivoAttributeBlueprint* s_ot = nullptr;
};
