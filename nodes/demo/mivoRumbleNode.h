#pragma once

#include "graph/mivoDependencyNode.h"

#include <cstdint>
#include <string>

// "mivoRumble": drives the first game pad's motors from three float
// attributes: "m0v" ("pad1.MOTOR0"), "m1v" ("pad1.MOTOR1") and "gm"
// ("pad1.GLITCH_MOTOR"). When it is made it binds one feedback callback per
// motor in its scene, which the pad reads after each frame's flush; made
// while there is no "pad1", it stays inert. Of two rumble nodes in a scene,
// the one made last drives the motors. Main thread only.
class mivoRumbleNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 71;

    mivoRumbleNode(const std::string& name, mivoNodeContainer* container);
    ~mivoRumbleNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;

    static inline mivoAttributeBlueprint* s_motor0 = nullptr;
    static inline mivoAttributeBlueprint* s_motor1 = nullptr;
    static inline mivoAttributeBlueprint* s_glitchMotor = nullptr;
};
