/*
 * Loads the harbour scene with two fake controllers registered, then checks that input reaches its
 * cameras and that its rumble values reach the pad. Input goes in through dispatchInput and a
 * flush, after which the attributes are read. Motor levels go the other way, pulled by
 * readFeedback at the scene time last set. The controllers manager is one shared instance, so the
 * fixture adds its controllers before the scene is loaded and takes callbacks, controllers and
 * pending input out again at the end.
 */
#include "app/mivoControllerCallback.h"
#include "app/mivoControllersManager.h"
#include "app/mivoPreviewPipeline.h"
#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoExpressionParser.h"
#include "tests/nodes/demo/mivoDemoTestNodes.h"
#include "tests/nodes/demo/mivoFakeController.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <cmath>

namespace
{
// The sample production's harbour, with stand-ins for the pad and the keyboard.
class PadProduction : public mivoTestFixture
{
protected:
    PadProduction()
    {
        mivoProductionData::installCacheFolders();
        m_app.pipeline()->registerEngineNodeTypes();
        m_pad = new mivoFakeController({"CROSS", "ANALOG_RIGHT_X", "MOTOR0", "MOTOR1", "GLITCH_MOTOR"});
        m_keyboard = new mivoFakeController({"SPACE"});
        manager().addController("pad1", m_pad);
        manager().addController("keyboard1", m_keyboard);
    }
    ~PadProduction() override
    {
        m_scene.clear();
        manager().deleteCallbacks(&m_scene);
        manager().deleteControllers();
        mivoBaseControllerCallback::clearPending();
        mivoExpressionParser::clearCache();
        m_app.pipeline()->unregisterEngineNodeTypes();
    }

    static mivoControllersManager& manager() { return mivoControllersManager::instance(); }
    mivoDependencyNode* node(const std::string& name)
    {
        for (mivoDependencyNode* candidate : m_scene.nodes())
            if (candidate->name() == name)
                return candidate;
        ADD_FAILURE() << name;
        return nullptr;
    }
    float motor(const char* output)
    {
        // Stays -1 when nothing is bound to the output, so a missing binding cannot pass for a
        // motor at rest, which reads 0.
        float value = -1.0f;
        m_pad->readFeedback(output, &m_scene, value);
        return value;
    }

    mivoTestApp m_app;
    mivoNodeContainer m_scene;
    mivoFakeController* m_pad;
    mivoFakeController* m_keyboard;
};

TEST_F(PadProduction, PadAndKeyboardSteerTheHarbourAndThePadRumblesOnTheBeat)
{
    mivoStatus status;
    m_scene.loadScene(status, "mivo/harbour/harbour.pa");
    ASSERT_FALSE(status.failed());
    mivoDependencyNode* camera = node("harbourCam");
    ASSERT_NE(camera, nullptr);

    // The stick leans the camera up to 6 degrees; a held button rattles it
    // by 2.5 degrees. The quay camera leans and rattles with it.
    constexpr double kDegree = 3.14159265358979 / 180.0;
    m_scene.setTimeMs(1000);
    EXPECT_EQ(getFloat(camera, "rz"), 0.0f);
    m_pad->dispatchInput("ANALOG_RIGHT_X", &m_scene, 0.5f);
    manager().flushCallbacks();
    EXPECT_NEAR(getFloat(camera, "rz"), 3.0 * kDegree, 1e-6);
    EXPECT_EQ(getFloat(node("quayCam"), "rz"), getFloat(camera, "rz"));
    // With the stick back at rest, the shake alone is left in rz.
    m_pad->dispatchInput("ANALOG_RIGHT_X", &m_scene, 0.0f);
    m_keyboard->dispatchInput("SPACE", &m_scene, 1.0f);
    manager().flushCallbacks();
    m_scene.setTimeMs(1010);
    // The expected sine is worked out from the time the node really holds. Half a millisecond
    // shifts the phase by 0.045 radians, far more than the 1e-6 tolerance would forgive.
    const float clock = getFloat(node("cameraShake"), "t");
    EXPECT_NEAR(clock, 1010.0f, 0.5f);
    EXPECT_NEAR(getFloat(camera, "rz"), 2.5 * kDegree * std::sin(double(clock) * 0.09), 1e-6);

    // Beats every 500 ms, bars every 2000 ms.
    struct Beat
    {
        int32_t ms;
        float motor0;
        float motor1;
    };
    // MOTOR0 follows the beat and MOTOR1 the bar: 500 is a beat inside a bar, so MOTOR0 alone
    // runs, while 2030 lies 30 ms into both. 250 and 1700 lie 250 and 200 ms after a beat, when
    // both have stopped.
    for (const Beat& beat : {Beat{0, 0.5f, 0.9f}, Beat{60, 0.5f, 0.9f}, Beat{250, 0.0f, 0.0f}, Beat{500, 0.5f, 0.0f},
                             Beat{1700, 0.0f, 0.0f}, Beat{2030, 0.5f, 0.9f}})
    {
        m_scene.setTimeMs(beat.ms);
        EXPECT_FLOAT_EQ(motor("MOTOR0"), beat.motor0) << beat.ms;
        EXPECT_FLOAT_EQ(motor("MOTOR1"), beat.motor1) << beat.ms;
        EXPECT_EQ(motor("GLITCH_MOTOR"), 0.0f) << beat.ms;
    }
}
} // namespace
