/*
 * Draws the in-demo menu and carries out the chosen entry. Two paths meet in s_visibleItems:
 * drawing refills it with indices into s_menuItems, and evaluating "bs" looks a pressed selection
 * up in it to switch the time line. The fade flag is kept in mivoDemoProgress, so "fout" reports
 * state that outlasts a single computation. Entries, programs and pictures are static, so nodes of
 * this type share one list and one blink clock.
 */
#include "nodes/demo/mivoMenuNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoMatrix.h"
#include "core/mivoTimer.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoTypeAttributes.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "nodes/demo/mivoOverlayDrawing.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoTextureHolder.h"

namespace
{
constexpr int32_t kColorMask = 30;
constexpr int32_t kMenuSourceAlpha = 770;
constexpr int32_t kMenuOneMinusSourceAlpha = 771;
// blink() rises, holds and falls for 1000 ms each, so its limits have to change together with this
// period.
constexpr int64_t kBlinkPeriod = 3000;

// Each row holds the action, which also names the picture file, and the target time line. Order
// matters: rebuildVisibleItems() decides by index which entry is listed, so inserting or moving a
// row means changing its cases, whereas press() compares the action text.
const std::pair<const char*, const char*> kEntries[] = {
    {"continue", "demo"},   {"dwell", "demo"},    {"watch", "demo"},        {"demoscene", "demoscene"},
    {"credits", "credits"}, {"hidden", "hidden"}, {"warnings", "warnings"},
};

std::string picturePath(const std::string& action)
{
    return "textures/menu/" + action + ".jpg";
}
} // namespace

mivoMenuNode::mivoMenuNode(const std::string& name, mivoNodeContainer* container) : mivoLocatorNode(name, container)
{
    // Registration comes first, because "bs" belongs to the type and has to exist before it is
    // looked up below.
    registerNodeType<mivoMenuNode>();
    mivoBoundingBox box = ownBox();
    // The menu is placed by its own screen matrices, so a box in the scene would not describe
    // where it appears.
    box.bounded = 0;
    setOwnBox(box);
    if (container)
        container->addEvaluationRoot(findAttribute("bs"));
}

mivoMenuNode::~mivoMenuNode()
{
    // The root is removed while "bs" can still be found; unregistering the last node frees what
    // the type owns.
    if (mivoNodeContainer* scene = container())
        scene->removeEvaluationRoot(findAttribute("bs"));
    unregisterNodeType<mivoMenuNode>();
}

mivoDependencyNode* mivoMenuNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoMenuNode(name, container);
}

void mivoMenuNode::initializeAttributes()
{
    mivoDemoProgress::instance().menuFadeFlag = 1;
    mivoTypeAttributes attributes;
    s_selected = attributes.add(createIntBlueprint("cs", 0));
    s_press = attributes.add(createIntBlueprint("pb", 0));
    s_listShown = attributes.add(createIntBlueprint("ma", 0));
    s_unlockAll = attributes.add(createIntBlueprint("sc", 0));
    s_count = attributes.add(createIntBlueprint("bs", 0), mivoTypeAttributes::kOutput);
    s_fadeIn = attributes.add(createIntBlueprint("fin", 0));
    s_fadeOut = attributes.add(createIntBlueprint("fout", 0), mivoTypeAttributes::kOutput);
    attributes.affects(s_fadeIn, s_fadeOut);
    // Only "pb" and "sc" are declared as inputs of "bs". "cs" is merely read while a press is
    // handled, so moving the selection does not by itself ask for a new computation.
    attributes.affects(s_press, s_count);
    attributes.affects(s_unlockAll, s_count);
    mivoDependencyNode::addRequirement("shaderModel_2_0");

    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    // Without a renderer both programs stay null, and drawEntry() then draws nothing.
    if (renderer)
    {
        renderer->makeCurrent();
        s_normalProgram = mivoOverlayDrawing::loadStaticShader(*renderer, "menuN", "shaders/simple/menu_normal.cg",
                                                               "error while loading menuProgramN",
                                                               "error while linking menuProgramN");
        s_highlightProgram = mivoOverlayDrawing::loadStaticShader(*renderer, "menuL", "shaders/simple/menu_lit.cg",
                                                                  "error while loading menuProgramL",
                                                                  "error while linking menuProgramL");
    }
    for (const auto& [action, group] : kEntries)
        s_menuItems.emplace_back(action, group);
    for (mivoMenuItem& item : s_menuItems)
        item.picture = mivoOverlayDrawing::loadPicture(
            picturePath(item.action), mivoOverlayDrawing::kLinearMipmapLinear, true, s_heldPictures, name());
    // The start entry stays out of s_menuItems, so it is never listed or pressed. Two pointers
    // lead to its picture; releaseAttributes() deletes it through s_startPicture alone.
    s_startItem = mivoMenuItem("start", "");
    s_startPicture = mivoOverlayDrawing::loadPicture(
        picturePath(s_startItem.action), mivoOverlayDrawing::kLinearMipmapLinear, true, s_heldPictures, name());
    s_startItem.picture = s_startPicture;
    if (renderer)
        renderer->restoreContext();
    s_menuStartTime = getTimeMilliseconds();
}

void mivoMenuNode::releaseAttributes()
{
    mivoDependencyNode::removeRequirement("shaderModel_2_0");
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (renderer)
        renderer->makeCurrent();
    // Programs and picture holders are deleted while the renderer's context is current, and the
    // holders go before the images they were given are released by name.
    delete s_normalProgram;
    delete s_highlightProgram;
    s_normalProgram = s_highlightProgram = nullptr;
    for (mivoMenuItem& item : s_menuItems)
        delete item.picture;
    s_menuItems.clear();
    s_visibleItems.clear();
    delete s_startPicture;
    s_startPicture = nullptr;
    s_startItem = mivoMenuItem();
    mivoOverlayDrawing::releasePictures(s_heldPictures);
    if (renderer)
        renderer->restoreContext();
}

void mivoMenuNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() == s_count)
        return computeCount(status, plug);
    if (plug.blueprint() == s_fadeOut)
    {
        mivoDemoProgress& progress = mivoDemoProgress::instance();
        mivoStatus read;
        int32_t clear = 0;
        findAttribute("fin").getInt(read, clear);
        // Clearing sticks: with "fin" at 1 the flag becomes 0, and it is still 0 after "fin"
        // returns to 0. In this class only initializeAttributes() raises it again.
        if (clear != 0)
            progress.menuFadeFlag = 0;
        plug.setInt(status, progress.menuFadeFlag);
        status.set(mivoStatus::kSuccess);
        return;
    }
    mivoLocatorNode::compute(status, plug);
}

void mivoMenuNode::computeCount(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoStatus read;
    int32_t unlockAll = 0;
    int32_t pressed = 0;
    findAttribute("sc").getInt(read, unlockAll);
    findAttribute("pb").getInt(read, pressed);
    if (unlockAll != 0)
        mivoDemoProgress::instance().unlockAll();
    if (pressed != 0)
    {
        int32_t selected = 0;
        findAttribute("cs").getInt(read, selected);
        press(selected, unlockAll != 0);
        // Without this reset the same press would be carried out again at the next computation.
        findAttribute("pb").setInt(read, 0);
    }
    // Nothing is rebuilt here, so an entry unlocked above is counted only after the list has been
    // drawn again.
    plug.setInt(status, static_cast<int32_t>(s_visibleItems.size()));
    status.set(mivoStatus::kSuccess);
}

// Maps a position in the visible list to an entry of s_menuItems, then acts on its action text.
// With no saved position and nothing unlocked the list is {1, 2, 3}, so selection 0 gives index 1,
// "dwell". `keepUnlocks` is true while "sc" is on.
void mivoMenuNode::press(int32_t selected, bool keepUnlocks)
{
    mivoEngineServices* services = mivoEngineServices::instance();
    // The selection may come from anywhere through the scene: an index
    // outside the list as last drawn names no entry.
    if (!services || selected < 0 || size_t(selected) >= s_visibleItems.size())
        return;
    const int32_t index = s_visibleItems[size_t(selected)];
    if (index < 0 || size_t(index) >= s_menuItems.size())
        return;
    // This is a copy, so its strings stay valid even if one of the calls below leads to the menu
    // tables being emptied.
    const mivoMenuItem item = s_menuItems[size_t(index)];
    const bool targetExists = services->hasTimeLine(item.group);
    // With "sc" on, only the saved position is dropped instead of restarting the demo. "dwell" and
    // "watch" do this even when their target time line does not exist.
    const auto restartOrForget = [&]
    {
        if (keepUnlocks)
            services->forgetSavedTimeLinePosition();
        else
            services->restartDemo();
    };
    if (item.action == "continue")
    {
        std::string name;
        int32_t ms = 0;
        // The position is read into locals, used for the switch and only then forgotten, so each
        // saved position is resumed once. The target is the saved time line, not the entry's own
        // group.
        services->savedTimeLinePosition(name, ms);
        services->switchTimeLine(name, ms);
        services->forgetSavedTimeLinePosition();
    }
    else if (item.action == "dwell")
    {
        restartOrForget();
        if (targetExists)
            services->switchTimeLine(item.group, 0);
    }
    else if (item.action == "watch")
    {
        restartOrForget();
        // The preset follows the restart, and is left out when "sc" is on.
        if (!keepUnlocks)
            mivoDemoProgress::instance().applyWatchPreset();
        if (targetExists)
            services->switchTimeLine(item.group, 0);
    }
    else if (targetExists)
        services->switchTimeLine(item.group, 0);
}

// Alpha is a trapezoid over time: 250 gives 0.25, 1500 gives 1 and 2600 gives (3000 - 2600) / 1000
// = 0.4. Zero, negative values and 3000 or more give 0.
float mivoMenuNode::blink(int64_t t)
{
    if (t > 0 && t < 1000)
        return static_cast<float>(t) / 1000.0f;
    if (t >= 1000 && t <= 2000)
        return 1.0f;
    if (t > 2000 && t < kBlinkPeriod)
        return static_cast<float>(kBlinkPeriod - t) / 1000.0f;
    return 0.0f;
}

// The case numbers are row positions in kEntries. With credits unlocked, no saved position, hidden
// still locked and a variant other than 2, the result is {1, 2, 3, 4}. A row added without a case
// of its own is never listed.
void mivoMenuNode::rebuildVisibleItems()
{
    s_visibleItems.clear();
    const mivoDemoProgress& progress = mivoDemoProgress::instance();
    mivoEngineServices* services = mivoEngineServices::instance();
    std::string name;
    int32_t ms = 0;
    for (size_t i = 0; i < s_menuItems.size(); ++i)
    {
        bool listed = false;
        switch (i)
        {
        case 0:
            // Only the return value counts here; the name and time are fetched again by press().
            listed = services && services->savedTimeLinePosition(name, ms);
            break;
        case 1:
        case 2:
        case 3:
            listed = true;
            break;
        case 4:
            listed = progress.creditsUnlocked != 0;
            break;
        case 5:
            listed = progress.hiddenUnlocked != 0;
            break;
        case 6:
            listed = services && services->variant() == 2;
            break;
        default:
            break;
        }
        if (listed)
            s_visibleItems.push_back(static_cast<int32_t>(i));
    }
}

std::vector<std::string> mivoMenuNode::visibleActions()
{
    std::vector<std::string> actions;
    // The indices need no range check: s_menuItems is filled once for the type, and
    // releaseAttributes() empties both lists together.
    for (int32_t index : s_visibleItems)
        actions.push_back(s_menuItems[size_t(index)].action);
    return actions;
}

void mivoMenuNode::drawEntry(mivoShader* shader, mivoTextureHolder* picture, float y, float alpha)
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (!renderer || !shader)
        return;
    float block[32];
    // `y` is the lower edge. The height is 0.3 * 16 / 9 / 8, about 0.0667, which on a 16:9 screen
    // makes the entry eight times as wide as it is high.
    mivoOverlayDrawing::texturedQuad(kEntryX, y, kEntryX + kEntryWidth, y + kEntryHeight, block);
    mivoOverlayDrawing::drawQuad(*renderer, *shader, block, mivoOverlayDrawing::kTexturedQuad, "alphaTexture", picture,
                                 "alpha", alpha);
}

void mivoMenuNode::drawLocator(mivoDagPath*)
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (!renderer)
        return;
    renderer->pushRenderState();
    renderer->setDepthFunction(-1);
    renderer->setRenderingMask(kColorMask, 0);
    renderer->setMatrix(mivoRenderer::kModelView, mivoMatrix::identity);
    renderer->setMatrix(mivoRenderer::kProjection, mivoMatrix::identity);
    // With identity matrices and this 0 to 1 projection, the entry geometry can be given directly
    // as fractions of the screen.
    renderer->multOrtho(mivoRenderer::kProjection, 0.0f, 1.0f, 0.0f, 1.0f, -10.0f, 10.0f);
    renderer->setBlendFunction(kMenuSourceAlpha, kMenuOneMinusSourceAlpha);

    mivoStatus read;
    int32_t listShown = 0;
    findAttribute("ma").getInt(read, listShown);
    if (listShown == 0)
    {
        // The remainder keeps the time within 0 to 2999: 7250 ms after the start it is 1250, where
        // the picture is fully opaque.
        const int64_t t = static_cast<int64_t>(getTimeMilliseconds() - s_menuStartTime) % kBlinkPeriod;
        drawEntry(s_normalProgram, s_startPicture, kStartY, blink(t));
    }
    else
    {
        rebuildVisibleItems();
        int32_t selected = 0;
        findAttribute("cs").getInt(read, selected);
        // The step is 0.01 less than the height, so neighbouring entries overlap by that much.
        const float step = kEntryHeight - 0.01f;
        const size_t count = s_visibleItems.size();
        for (size_t j = 0; j < count; ++j)
        {
            // Position 0 is highest because y grows upwards: with three entries the rows start at
            // about 0.293, 0.237 and 0.18. The last entry stays at kBottomY however long the list
            // is.
            const float y = kBottomY + static_cast<float>(count - 1 - j) * step;
            // Both sides are compared as signed 64-bit values, so a negative selection matches no
            // row and nothing is highlighted.
            mivoShader* shader = int64_t(j) == int64_t(selected) ? s_highlightProgram : s_normalProgram;
            drawEntry(shader, s_menuItems[size_t(s_visibleItems[j])].picture, y, 1.0f);
        }
    }
    renderer->setBlendFunction(-1, -1);
    renderer->popRenderState();
}
