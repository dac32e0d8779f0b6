/*
 * Holds the pictures, shaders and name tables for on-screen pad hints, shared by the whole node
 * type; a node's own drawLocator draws nothing. initializeAttributes creates the attributes and
 * then calls loadTables, which copies the constant rows below into static maps and loads a picture
 * for each entry. releaseAttributes deletes what was loaded and empties the maps. When there is a
 * renderer, both make its context current around the graphics work and restore the previous state
 * afterwards.
 */
#include "nodes/demo/mivoHintNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "nodes/demo/mivoOverlayDrawing.h"
#include "nodes/demo/mivoPadHints.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoTextureHolder.h"

namespace
{
// The name serves twice: as the key in the static map and as the stem of the picture's file name.
struct Rectangle
{
    const char* name;
    int32_t x, y, width, height;
};

// CIRCLE and CROSS have the same rectangle, so they take one place on the screen.
constexpr Rectangle kHintPictures[] = {
    {"DPAD", 362, 987, 57, 61},          {"CIRCLE", 1521, 997, 41, 41},
    {"CROSS", 1521, 997, 41, 41},        {"L2", 230, 998, 92, 40},
    {"R2", 1598, 997, 92, 40},           {"ANALOG_LEFT", 613, 987, 89, 59},
    {"ANALOG_RIGHT", 1217, 987, 89, 59}, {"YAW", 1351, 990, 135, 56},
    {"SHAKE", 454, 977, 123, 84},
};

// The places lie 105 apart (385, 490, 595, 700), CROSS and CIRCLE sharing the first. These names
// go into a map of their own, so they do not collide with the CROSS and CIRCLE above.
constexpr Rectangle kButtonHints[] = {
    {"CROSS", 385, 38, 80, 80},  {"CIRCLE", 385, 38, 80, 80}, {"TRIANGLE", 490, 38, 80, 80},
    {"SQUARE", 595, 38, 80, 80}, {"SELECT", 700, 38, 80, 80},
};

// Maps many inputs to one hint, such as both axes of a stick. A value need not have a picture:
// "R1", "L1" and "NOT_USED" are in neither table above, so a lookup with them finds no entry. Note
// that "PRESSURE_L2" leads to "L2" while plain "L2" leads to "NOT_USED", and likewise for R2.
constexpr std::pair<const char*, const char*> kInputHintNames[] = {
    {"LEFT", "DPAD"},
    {"DOWN", "DPAD"},
    {"RIGHT", "DPAD"},
    {"UP", "DPAD"},
    {"PRESSURE_LEFT", "DPAD"},
    {"PRESSURE_DOWN", "DPAD"},
    {"PRESSURE_RIGHT", "DPAD"},
    {"PRESSURE_UP", "DPAD"},
    {"SELECT", "SELECT"},
    {"SQUARE", "SQUARE"},
    {"PRESSURE_SQUARE", "SQUARE"},
    {"CROSS", "CROSS"},
    {"PRESSURE_CROSS", "CROSS"},
    {"CIRCLE", "CIRCLE"},
    {"PRESSURE_CIRCLE", "CIRCLE"},
    {"TRIANGLE", "TRIANGLE"},
    {"PRESSURE_TRIANGLE", "TRIANGLE"},
    {"R1", "R1"},
    {"PRESSURE_R1", "R1"},
    {"L1", "L1"},
    {"PRESSURE_L1", "L1"},
    {"PRESSURE_L2", "L2"},
    {"PRESSURE_R2", "R2"},
    {"ANALOG_RIGHT_X", "ANALOG_RIGHT"},
    {"ANALOG_RIGHT_Y", "ANALOG_RIGHT"},
    {"ANALOG_LEFT_X", "ANALOG_LEFT"},
    {"ANALOG_LEFT_Y", "ANALOG_LEFT"},
    {"YAW", "YAW"},
    {"YAW_DIFF", "YAW"},
    {"SHAKE_X", "SHAKE"},
    {"SHAKE_Y", "SHAKE"},
    {"SHAKE_Z", "SHAKE"},
    {"START", "NOT_USED"},
    {"R2", "NOT_USED"},
    {"L2", "NOT_USED"},
    {"L3", "NOT_USED"},
    {"R3", "NOT_USED"},
    {"SENSOR_X", "NOT_USED"},
    {"SENSOR_Y", "NOT_USED"},
    {"SENSOR_Z", "NOT_USED"},
    {"SENSOR_G", "NOT_USED"},
    {"X_AXIS", "NOT_USED"},
    {"Y_AXIS", "NOT_USED"},
    {"Z_AXIS", "NOT_USED"},
    {"ROLL", "NOT_USED"},
    {"PITCH", "NOT_USED"},
};

// A static shader loaded and compiled; failures are logged and the shader kept.
mivoShader* loadHintShader(mivoRenderer& renderer, const std::string& name, const std::string& program)
{
    mivoShader* shader = renderer.createShader(nullptr, name);
    if (!shader)
        return nullptr;
    if (shader->load("shaders/" + program + ".cg", 1).failed())
        logError("error while loading hintProgram");
    if (shader->compile().failed())
        logError("error while linking hintProgram");
    return shader;
}

// The picture paths whose images the tables hold.
std::vector<std::string>& heldPictures()
{
    // loadPicture and releasePictures must be given this same list, as it is the record of what
    // has to be released.
    static std::vector<std::string> names;
    return names;
}

// A hint's picture, linearly filtered without mip levels.
mivoTextureHolder* loadPicture(const std::string& path, const std::string& nodeName)
{
    return mivoOverlayDrawing::loadPicture(path, mivoOverlayDrawing::kLinear, false, heldPictures(), nodeName);
}
} // namespace

mivoHintNode::mivoHintNode(const std::string& name, mivoNodeContainer* container) : mivoLocatorNode(name, container)
{
    registerNodeType<mivoHintNode>();
    // This is a copy of the box; the change takes effect through setOwnBox.
    mivoBoundingBox box = ownBox();
    box.bounded = 0;
    setOwnBox(box);
}

mivoHintNode::~mivoHintNode()
{
    unregisterNodeType<mivoHintNode>();
}

mivoDependencyNode* mivoHintNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoHintNode(name, container);
}

void mivoHintNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoLocatorNode::compute(status, plug);
}

void mivoHintNode::drawLocator(mivoDagPath*) {}

void mivoHintNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_show = attributes.add(createIntBlueprint("sh", 1));
    s_triangleOn = attributes.add(createIntBlueprint("sci", 0));
    s_shakeAccumulation = attributes.add(createFloatBlueprint("shacc", 0.0f));
    // The order here fixes the indices of s_pulses, which do not follow the digits in the names to
    // the end: "psc5s1" is 5, "psc5s2" is 6 and "pti" is 7. The loop's 8 has to match the length
    // of this list.
    const char* const pulses[] = {"psc0", "psc1", "psc2", "psc3", "psc4", "psc5s1", "psc5s2", "pti"};
    for (int i = 0; i < 8; ++i)
        s_pulses[i] = attributes.add(createFloatBlueprint(pulses[i], 0.0f));
    loadTables(name());
}

void mivoHintNode::loadTables(const std::string& nodeName)
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    // Without a renderer the shaders are not created, but the tables are still filled and the
    // pictures still asked for.
    if (renderer)
    {
        renderer->makeCurrent();
        s_hintShader = loadHintShader(*renderer, "hint", "hintProgram");
        s_shakeAccumulationShader = loadHintShader(*renderer, "hintShakeAccum", "hintProgramShakeAccum");
    }
    // Entries start with a null picture; the loops below fill them in once the maps hold all their
    // keys.
    for (const Rectangle& row : kHintPictures)
        s_hintPictures[row.name] = {row.name, nullptr, row.x, row.y, row.width, row.height};
    for (const Rectangle& row : kButtonHints)
        s_buttonHints[row.name] = {row.name, nullptr, nullptr, row.x, row.y, row.width, row.height};
    // The key becomes the path: "DPAD" gives "textures/buttons/DPAD.jpg".
    for (auto& [name, hint] : s_hintPictures)
        hint.picture = loadPicture("textures/buttons/" + name + ".jpg", nodeName);
    for (auto& [name, button] : s_buttonHints)
    {
        // Each button has two pictures, for CROSS "CROSS_On.jpg" and "CROSS_Off.jpg", apart from
        // the plain "CROSS.jpg" of the hint table.
        button.on = loadPicture("textures/buttons/" + name + "_On.jpg", nodeName);
        button.off = loadPicture("textures/buttons/" + name + "_Off.jpg", nodeName);
    }
    // Only after the last picture, since loading may need the context; the same condition as for
    // makeCurrent keeps the two calls paired.
    if (renderer)
        renderer->restoreContext();
    for (const auto& [input, hint] : kInputHintNames)
        s_inputHintNames[input] = hint;
}

void mivoHintNode::releaseAttributes()
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    // Comes before the deletes, so that graphics objects are freed with the renderer's context
    // current.
    if (renderer)
        renderer->makeCurrent();
    // Deleting null does nothing, so this also works when no renderer was there to create the
    // shaders.
    delete s_hintShader;
    delete s_shakeAccumulationShader;
    s_hintShader = s_shakeAccumulationShader = nullptr;
    // The maps hold plain pointers and clear() would not free the pictures, so they are deleted
    // first.
    for (auto& [name, hint] : s_hintPictures)
        delete hint.picture;
    for (auto& [name, button] : s_buttonHints)
    {
        delete button.on;
        delete button.off;
    }
    s_hintPictures.clear();
    s_buttonHints.clear();
    s_inputHintNames.clear();
    mivoPadHints::padHintSet().clear();
    // Follows the deletion of the holders, so no entry of the tables still refers to a picture
    // when its hold is given up.
    mivoOverlayDrawing::releasePictures(heldPictures());
    if (renderer)
        renderer->restoreContext();
}
