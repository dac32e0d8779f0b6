/*
 * Draws the demo's overlays in a 1920 x 1080 space: the greetings panel, then the pause bands with
 * their bars, icons and times, then the darkening of photo mode, which also takes the photo.
 * initializeAttributes loads the shaders, pictures and font that the drawing uses, and
 * releaseAttributes frees the shaders and pictures. Credits, latches and panel flags live in
 * mivoDemoProgress: the drawing moves the panel flags through their phases and compute reports
 * them as outputs. Timing comes from displayNow, so one replaceable clock drives the panel, the
 * flash and the pad hints.
 */
#include "nodes/demo/mivoTimeLineDisplayNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoMatrix.h"
#include "core/mivoTimer.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoLimits.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoTypeAttributes.h"
#include "graph/mivoView.h"
#include "media/mivoPNGWriter.h"
#include "media/mivoTextureFormat.h"
#include "nodes/demo/mivoCreditNotifierNode.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "nodes/demo/mivoOverlayDrawing.h"
#include "nodes/demo/mivoPadHints.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextDescriptionDocument.h"
#include "render/mivoTextQuads.h"
#include "render/mivoTextResource.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

namespace
{
constexpr int32_t kDisplayColorMask = 30;
constexpr int32_t kDisplaySourceAlpha = 770;
constexpr int32_t kDisplayOneMinusSourceAlpha = 771;
// Height of each pause band in overlay units. It is also the distance the bands and what lies on
// them slide while the pause comes and goes.
constexpr float kBandHeight = 135.0f;
// Turns the units of the text layout into overlay units.
constexpr float kGlyphScale = 92.0f;
// Room of the glyph buffers, in characters.
constexpr int32_t kGlyphRoom = 16;
// Every character timeText writes.
constexpr const char* kTimeTextCharacters = "0123456789:";
constexpr size_t kCreditCount = 10;

// The greetings panel: its square in the overlay space and its timing.
constexpr float kPanelLeft = 555.0f;
constexpr float kPanelBottom = 135.0f;
constexpr float kPanelRight = 1365.0f;
constexpr float kPanelTop = 945.0f;
// The panel fades in for 2000 ms, holds for 6000 and fades out for 2000, so it is gone 10000 ms
// after its start.
constexpr int32_t kShowTime = 6000;
// Used twice for the cell of a new credit: as the delay before it starts to fade in and as the
// length of its hold.
constexpr int32_t kCellTime = 3000;
constexpr int32_t kFadeTime = 2000;
// Photo mode: the darkening, its fade after the capture, and the strips.
constexpr float kDarkening = 0.74f;
constexpr int32_t kFlashTime = 2000;
// The strips must add up to the photo's height, as the writer is told that height in advance. For
// 1080 rows, 40 strips mean 27 rows each.
constexpr int32_t kStripCount = 40;

// Indexes into the pictures, in loading order.
enum Picture
{
    // The order must match picturePaths, because the pictures are loaded in that order and then
    // picked by these numbers.
    kGreetings,
    kGreetingsAlpha,
    kPhoto,
    kBarBottom,
    kBarBottomSigil,
    kBarTop,
    kBarAlpha,
    // This is index 7. Section k has its fill at 7 + 2(k - 1) and its icon one further, so section
    // 3 uses 11 and 12, and the font atlas follows the five pairs at 17.
    kFirstSection, // fill of section 1, then its icon, then section 2 ...
    kFontAtlas = kFirstSection + 10,
    kPictureCount
};

int64_t (*g_displayClock)() = nullptr;

// Milliseconds from the clock given to setClock, or from the engine's timer while none is set.
int64_t displayNow()
{
    return g_displayClock ? g_displayClock() : static_cast<int64_t>(getTimeMilliseconds());
}

mivoTextResource& sharedFont()
{
    static mivoTextResource font;
    return font;
}

// One document is reused for the read-outs. drawReadOut writes into its first paragraph, so
// initializeAttributes must have added a page before.
mivoTextDescriptionDocument& layout()
{
    static mivoTextDescriptionDocument document;
    return document;
}

mivoPadHints& padHints()
{
    static mivoPadHints hints;
    return hints;
}

struct GlyphBuffers
{
    // A glyph takes 16 floats, four corners of four components, which makes 256 for the 16
    // characters.
    float positions[kGlyphRoom * 16];
    float normals[kGlyphRoom * 16];
    float textureCoordinates[kGlyphRoom * 16];
};

// The buffers are shared and overwritten by each read-out, so its quads have to be drawn before
// the next one is laid out.
GlyphBuffers& glyphBuffers()
{
    static GlyphBuffers buffers;
    return buffers;
}

// The overlays' shared drawing state on the current render state: the
// 1920 x 1080 overlay space, no depth, colour writes and alpha blending.
void overlayState(mivoRenderer& renderer)
{
    // Nothing set here is put back here: callers push the render state before and pop it after
    // drawing.
    renderer.setMatrix(mivoRenderer::kModelView, mivoMatrix::identity);
    renderer.setMatrix(mivoRenderer::kProjection, mivoMatrix::identity);
    renderer.multOrtho(mivoRenderer::kProjection, 0.0f, 1920.0f, 0.0f, 1080.0f, -10.0f, 10.0f);
    renderer.setDepthFunction(-1);
    renderer.setRenderingMask(kDisplayColorMask, 0);
    renderer.setBlendFunction(kDisplaySourceAlpha, kDisplayOneMinusSourceAlpha);
}

void plainQuad(float x0, float y0, float x1, float y1, float block[16])
{
    // The corners run round the edge from the lower left, since y grows upwards in the overlay
    // space.
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (int corner = 0; corner < 4; ++corner)
    {
        block[corner * 4] = corners[corner][0];
        block[corner * 4 + 1] = corners[corner][1];
        block[corner * 4 + 2] = 0.0f;
        block[corner * 4 + 3] = 1.0f;
    }
}
} // namespace

mivoTimeLineDisplayNode::mivoTimeLineDisplayNode(const std::string& name, mivoNodeContainer* container)
    : mivoLocatorNode(name, container)
{
    registerNodeType<mivoTimeLineDisplayNode>();
    mivoBoundingBox box = ownBox();
    // The overlays are placed on the screen and not around the node, so its box is marked as not
    // bounded.
    box.bounded = 0;
    setOwnBox(box);
}

mivoTimeLineDisplayNode::~mivoTimeLineDisplayNode()
{
    unregisterNodeType<mivoTimeLineDisplayNode>();
}

mivoDependencyNode* mivoTimeLineDisplayNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoTimeLineDisplayNode(name, container);
}

void mivoTimeLineDisplayNode::setClock(int64_t (*clock)())
{
    // A null pointer brings back the engine's timer.
    g_displayClock = clock;
}

const std::vector<std::string>& mivoTimeLineDisplayNode::picturePaths()
{
    static const std::vector<std::string> paths = []
    {
        std::vector<std::string> list = {
            "/textures/buttons/greetings.jpg", "/textures/buttons/greetingsAlpha.jpg",  "textures/buttons/PHOTO.jpg",
            "textures/buttons/BAR_BOTTOM.jpg", "textures/buttons/BAR_BOTTOM_SIGIL.jpg", "textures/buttons/BAR_TOP.jpg",
            "textures/buttons/BAR_ALPHA.jpg"};
        // k = 1 lands on indexes 7 and 8 and k = 5 on 15 and 16. Adding a picture before or inside
        // this loop shifts the rest and needs the same change in the enum.
        for (int k = 1; k <= 5; ++k)
        {
            list.push_back("textures/buttons/BAR_SIGIL" + std::to_string(k) + ".jpg");
            list.push_back("textures/buttons/ICON_SIGIL" + std::to_string(k) + ".jpg");
        }
        list.push_back("textures/fonts.jpg");
        return list;
    }();
    return paths;
}

std::vector<std::string> mivoTimeLineDisplayNode::shaderNames()
{
    return {"hint", "timeLineDisplay", "greetings", "greetings2", "bar"};
}

mivoTextureHolder* mivoTimeLineDisplayNode::picture(const std::string& path)
{
    const std::vector<std::string>& paths = picturePaths();
    // Both lengths are checked because the pictures are empty before loading and after release.
    // The holder returned still belongs to the list and is deleted with it.
    for (size_t i = 0; i < paths.size() && i < s_pictures.size(); ++i)
        if (paths[i] == path)
            return s_pictures[i];
    return nullptr;
}

const mivoTextResource& mivoTimeLineDisplayNode::font()
{
    return sharedFont();
}

void mivoTimeLineDisplayNode::announceNewCredit()
{
    // Only raises the flag. The panel reacts at its next draw and takes the credit's number from
    // the progress.
    mivoDemoProgress::instance().newCredit = true;
}

std::string mivoTimeLineDisplayNode::timeText(int32_t ms)
{
    char text[32];
    // 83456 ms reads 01:23:456. Minutes are not wrapped into hours, so 6000000 ms reads
    // 100:00:000; the buffer has room for the largest value.
    std::snprintf(text, sizeof text, "%02d:%02d:%03d", (ms / 1000) / 60, (ms / 1000) % 60, ms % 1000);
    return text;
}

void mivoTimeLineDisplayNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    const auto output = [&](const char* name)
    { return attributes.add(createIntBlueprint(name, 0), mivoTypeAttributes::kOutput); };
    s_greetingsRequest = attributes.add(createIntBlueprint("dg", 0));
    s_time = attributes.add(createIntBlueprint("t", 0));
    s_fadingIn = output("din");
    s_fadingOut = output("dout");
    s_collecting = output("col");
    s_allCollected = output("df");
    s_panelShown = output("dvis");
    // No output depends on this input: the pause overlay reads it directly when it draws the
    // section bar.
    s_sectionProgress = attributes.add(createFloatBlueprint("sp", 0.0f));
    s_someCollected = output("dr");
    s_photo = attributes.add(createIntBlueprint("ms", 0));
    s_photoOut = output("msout");
    for (mivoAttributeBlueprint* out :
         {s_fadingIn, s_fadingOut, s_collecting, s_allCollected, s_panelShown, s_someCollected})
        attributes.affects(s_time, out);
    attributes.affects(s_photo, s_photoOut);
    attributes.affects(s_time, s_photoOut);

    mivoDemoProgress& progress = mivoDemoProgress::instance();
    // A later first node (all display nodes gone and one made again) finds
    // the list already there: it keeps its ten entries.
    if (progress.collectedCredits.size() < kCreditCount)
        progress.collectedCredits.resize(kCreditCount, 0);
    // A credit still waiting to be shown is dropped and the panel flags return to their defaults,
    // so no phase from before carries on with a stale start time.
    progress.newCredit = false;
    progress.creditBarFlags = mivoCreditBarFlags();
    padHints().restartClock(displayNow());

    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (renderer)
    {
        // The context is made current for the shaders and stays so until the pictures are loaded
        // too. Without a renderer no shader is loaded here, which is why the drawing code tests
        // each one.
        renderer->makeCurrent();
        using mivoOverlayDrawing::loadStaticShader;
        s_hint = loadStaticShader(*renderer, "hint", "shaders/hintProgram.cg", "error while loading hintProgram",
                                  "error while linking hintProgram");
        s_timeLineDisplay = loadStaticShader(*renderer, "timeLineDisplay", "shaders/timeLineDisplayProgram.cg",
                                             "error while loading timeLineDisplayProgram",
                                             "error while linking timeLineDisplayProgram");
        s_greetings = loadStaticShader(*renderer, "greetings", "shaders/greetingsProgram.cg",
                                       "error while loading greetingsProgram", "error while linking greetingsProgram");
        s_greetings2 =
            loadStaticShader(*renderer, "greetings2", "shaders/greetingsProgram2.cg",
                             "error while loading greetingsProgram2", "error while linking greetingsProgram2");
        s_bar = loadStaticShader(*renderer, "bar", "shaders/simple/color.cg", "error while loading bar program",
                                 "error while linking bar program");
    }
    const std::vector<std::string>& paths = picturePaths();
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const bool greetings = i == kGreetings || i == kGreetingsAlpha;
        // One entry is added per path, whatever the loader returns, so the indexes stay in step
        // with the enum.
        s_pictures.push_back(mivoOverlayDrawing::loadPicture(
            paths[i], greetings ? mivoOverlayDrawing::kLinearMipmapLinear : mivoOverlayDrawing::kLinear, greetings,
            s_heldPictures, name()));
    }
    if (renderer)
        renderer->restoreContext();

    mivoEngineServices* services = mivoEngineServices::instance();
    const std::string fontPath = (services ? services->dataDirectory() : std::string()) + "/fonts.fdes";
    sharedFont().loadFile(fontPath, "node " + name());
    // One page with one region and one paragraph is the least that drawReadOut needs, as it takes
    // the front of each list.
    mivoTextRegion region;
    region.paragraphs.emplace_back();
    mivoTextPage page;
    page.regions.push_back(region);
    layout().pages().push_back(page);
    // The read-outs draw digits and colons only: a font that lacks one is
    // named once here, not at every draw.
    if (sharedFont().isLoaded())
    {
        // The check uses a document of its own, so that its text does not end up in the layout of
        // the read-outs.
        mivoTextDescriptionDocument readOuts;
        page.regions.front().paragraphs.front().text = kTimeTextCharacters;
        readOuts.pages().push_back(page);
        reportMissingCharacters(readOuts, sharedFont(), "the time read-outs of node " + name(),
                                "font description " + fontPath);
    }
    progress.hiddenUnlocked = 0;
}

void mivoTimeLineDisplayNode::releaseAttributes()
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    // The context has to be current before the shaders and pictures are deleted, since they hold
    // resources of the renderer.
    if (renderer)
        renderer->makeCurrent();
    for (mivoShader** shader : {&s_hint, &s_timeLineDisplay, &s_greetings, &s_greetings2, &s_bar})
    {
        // The pointers are cleared as well, because the drawing code takes a non-null one as a
        // usable shader.
        delete *shader;
        *shader = nullptr;
    }
    for (mivoTextureHolder* holder : s_pictures)
        delete holder;
    s_pictures.clear();
    mivoOverlayDrawing::releasePictures(s_heldPictures);
    if (renderer)
        renderer->restoreContext();
}

void mivoTimeLineDisplayNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    const mivoAttributeBlueprint* which = plug.blueprint();
    mivoDemoProgress& progress = mivoDemoProgress::instance();
    const mivoCreditBarFlags& flags = progress.creditBarFlags;
    int32_t value = 0;
    // During a transition "shown" still holds the state the panel is leaving: not shown means
    // fading in, shown means fading out.
    if (which == s_fadingIn)
        value = flags.transition && !flags.shown;
    else if (which == s_fadingOut)
        value = flags.transition && flags.shown;
    else if (which == s_collecting)
        value = flags.newCreditShown;
    else if (which == s_allCollected)
    {
        size_t i = 0;
        // Stops at the first credit not collected, so reaching the end means that all are. An
        // empty list does not count as complete.
        while (i < progress.collectedCredits.size() && progress.collectedCredits[i] != 0)
            ++i;
        if (i == progress.collectedCredits.size() && i != 0)
        {
            value = 1;
            // Reading this output has a lasting effect: the unlock is set here and is not taken
            // back if a credit is cleared later.
            progress.hiddenUnlocked = 1;
        }
    }
    else if (which == s_panelShown)
        value = flags.shown;
    else if (which == s_someCollected)
    {
        // Here a credit counts only at exactly 1, while the test for all of them accepts any
        // non-zero value.
        for (int credit : progress.collectedCredits)
            value = value || credit == 1;
    }
    else if (which == s_photoOut)
        value = 1;
    else
        return mivoLocatorNode::compute(status, plug);
    plug.setInt(status, value);
    status.set(mivoStatus::kSuccess);
}

// The calls are in stacking order: each overlay is blended over the ones before it, with the photo
// darkening on top. The path is not needed, as nothing is placed in the scene.
void mivoTimeLineDisplayNode::drawLocator(mivoDagPath*)
{
    drawGreetingsPanel();
    drawPauseOverlay();
    drawPhotoMode();
}

// Opacity at time a for a hold of length b. With b = 6000 it rises until 2000, stays 1 until 8000
// and reaches 0 at 10000; a = 9000 gives (6000 - 9000 + 4000) / 2000 = 0.5. Zero and negative
// times give 0, so a start in the future is simply invisible.
float mivoTimeLineDisplayNode::panelFade(int32_t a, int32_t b)
{
    if (a > 0 && a < kFadeTime)
        return static_cast<float>(a) / static_cast<float>(kFadeTime);
    if (a >= kFadeTime && a <= b + kFadeTime)
        return 1.0f;
    if (a > b + kFadeTime && a < b + 2 * kFadeTime)
        return static_cast<float>(b - a + 2 * kFadeTime) / static_cast<float>(kFadeTime);
    return 0.0f;
}

// Only the timing and the photo state are cleared; the panel flags in the progress are left as
// they are.
void mivoTimeLineDisplayNode::resetPhotoAndPanel()
{
    s_panelStart = 0;
    s_photoRequested = false;
    s_flashActive = false;
    s_flashStart = 0;
}

// Runs the panel through hidden, fading in, shown and fading out. The phase is held in the flags
// "transition" and "shown", and the time within it is measured from s_panelStart. Events first
// move the start, then the opacity is taken, and only then are finished phases closed.
void mivoTimeLineDisplayNode::drawGreetingsPanel()
{
    mivoEngineServices* services = mivoEngineServices::instance();
    const bool loading = services && services->windowLoading();
    const int32_t request = mivoIntValue(this, s_greetingsRequest);
    mivoDemoProgress& progress = mivoDemoProgress::instance();
    mivoCreditBarFlags& flags = progress.creditBarFlags;
    if (!progress.newCredit && !flags.transition && !flags.shown && request == 0 && !loading)
        return;
    const int32_t time = static_cast<int32_t>(displayNow());

    // Entry 0 is constantly 1 and credit i sits at entry i + 1, which is why the table has eleven
    // entries for ten credits.
    std::array<float, 11> tab{};
    tab[0] = 1.0f;
    for (size_t i = 0; i < kCreditCount && i < progress.collectedCredits.size(); ++i)
        tab[1 + i] = static_cast<float>(progress.collectedCredits[i]);

    // A new credit starts the fade-in, or restarts the hold of a shown panel.
    if (progress.newCredit && !flags.transition)
    {
        if (!flags.shown)
        {
            s_panelStart = time;
            flags.transition = true;
        }
        else if (!flags.newCreditShown)
        {
            // Starting 2000 ms in the past skips the fade-in and gives a full hold from now. The
            // flag keeps this from happening at each draw, which would hold the panel open as long
            // as the credit is new.
            s_panelStart = time - kFadeTime;
            flags.newCreditShown = true;
        }
    }
    // A request fades a shown panel out and a hidden one in.
    if (request != 0)
    {
        flags.transition = true;
        // A shown panel is moved to 8000 ms, the point where the fade-out begins; a hidden one
        // starts at 0. The start is set again at each draw with a request, so the fade runs from
        // the last of them.
        s_panelStart = flags.shown ? time - kShowTime - kFadeTime : time;
    }
    // The start time stays as it is, because panelFade begins to fall at this same point.
    if (flags.shown && time - s_panelStart > kShowTime + kFadeTime && !flags.transition)
        flags.transition = true;

    float alpha = 0.0f;
    if (progress.newCredit || flags.transition || flags.shown)
    {
        const int32_t e = time - s_panelStart;
        alpha = panelFade(e, kShowTime);
        const int32_t credit = progress.lastCollectedCredit;
        // The new credit's cell gets its own fade in place of its collected value. It starts 3000
        // ms after the panel, so at 4000 the cell is at 0.5 and at 5000 it is full.
        if (progress.newCredit && credit >= 0 && credit < static_cast<int32_t>(kCreditCount))
            tab[1 + static_cast<size_t>(credit)] = panelFade(e - kCellTime, kCellTime);
    }
    // At 5000 ms the cell has reached 1, the value of a collected credit, so the table can take
    // over without a visible jump. A running transition delays this.
    if (progress.newCredit && time - s_panelStart >= kCellTime + kFadeTime && !flags.transition)
    {
        progress.newCredit = false;
        flags.newCreditShown = false;
    }
    // The fade-in ends after 2000 ms. Marking the credit as shown stops the branch above from
    // restarting the hold for the same credit.
    if (flags.transition && time - s_panelStart >= kFadeTime && !flags.shown)
    {
        flags.transition = false;
        flags.shown = true;
        if (progress.newCredit)
            flags.newCreditShown = true;
    }
    // The fade-out ends at 10000 ms, where the opacity has reached 0, and the panel counts as
    // hidden again.
    if (flags.transition && time - s_panelStart >= kShowTime + 2 * kFadeTime && flags.shown)
    {
        flags.transition = false;
        flags.shown = false;
    }
    // While loading the panel shows at whatever the phases give, which is
    // nothing outside a phase.
    if (alpha == 0.0f)
        return;

    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (!renderer)
        return;
    renderer->pushRenderState();
    overlayState(*renderer);
    // The first 16 floats are texture coordinates and the last 16 positions, four of each per
    // corner.
    float block[32];
    mivoOverlayDrawing::texturedQuad(kPanelLeft, kPanelBottom, kPanelRight, kPanelTop, block);
    const auto picture = [](int index) { return size_t(index) < s_pictures.size() ? s_pictures[index] : nullptr; };
    // The mask is drawn first with its own shader, and the coloured picture with the credit table
    // is blended over it. Either is left out when its shader is missing.
    if (s_greetings2)
        mivoOverlayDrawing::drawQuad(*renderer, *s_greetings2, block, mivoOverlayDrawing::kTexturedQuad, "alphaSampler",
                                     picture(kGreetingsAlpha), "alpha", alpha);
    if (s_greetings)
    {
        mivoShadingProgramContainer* fragment = s_greetings->program(1, 0);
        if (fragment)
        {
            // The second texture is set by hand because drawQuad takes only one, and it is
            // released again once the quad is drawn.
            fragment->setTextureParameter("alphaSampler", picture(kGreetingsAlpha));
            fragment->setFloatArrayParameter("tab", tab.data(), static_cast<int32_t>(tab.size()));
        }
        mivoOverlayDrawing::drawQuad(*renderer, *s_greetings, block, mivoOverlayDrawing::kTexturedQuad, "colorSampler",
                                     picture(kGreetings), "alpha", alpha);
        if (fragment)
            fragment->releaseTextureParameter("alphaSampler");
    }
    renderer->setBlendFunction(-1, -1);
    renderer->popRenderState();
}

namespace
{
// The window's picture as four bytes a pixel (B, G, R, A), rows bottom
// first; empty when it cannot be read.
std::vector<uint8_t> readWindow(mivoRenderer& renderer, int32_t width, int32_t height)
{
    // The product is taken in 64 bits, so that a large window cannot overflow before it is
    // compared with the limit. A 1920 x 1080 window needs 8294400 bytes.
    if (width <= 0 || height <= 0 || int64_t(width) * int64_t(height) * 4 > mivoLimits::kMaxBytes)
        return {};
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    mivoStatus status;
    renderer.readPixels(status, 0, 0, width, height, pixels.data(), pixels.size(), mivoRenderer::kPixelsAsBGRA8);
    // A failed read gives an empty picture, which capturePhoto takes as having none, not as a
    // black one.
    return status.ok() ? pixels : std::vector<uint8_t>();
}

// Row y (from the bottom) of the photo, scaled from the window's picture.
void scaledWindowRow(const std::vector<uint8_t>& window, int32_t width, int32_t height, int32_t y, uint8_t* row)
{
    // Takes the nearest row below without blending. For a window 720 high, photo row 1079 gives
    // 719, so the result stays inside the window for each row of the photo. The product is taken
    // in 64 bits.
    const int64_t sourceRow = int64_t(y) * height / mivoTimeLineDisplayNode::kPhotoHeight;
    for (int32_t x = 0; x < mivoTimeLineDisplayNode::kPhotoWidth; ++x)
    {
        // The same for columns: with a window 1280 wide, column 960 of the photo reads column 640.
        const int64_t sourceColumn = int64_t(x) * width / mivoTimeLineDisplayNode::kPhotoWidth;
        std::copy_n(&window[size_t((sourceRow * width + sourceColumn) * 4)], 4, row + size_t(x) * 4);
    }
}
} // namespace

// Finds a source picture, brings it to the photo's size and writes it strip by strip. Everything
// from the push to the pop runs in order, because the strips are read from the target that is
// current in between.
void mivoTimeLineDisplayNode::capturePhoto()
{
    mivoEngineServices* services = mivoEngineServices::instance();
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    // The request stays set here, so the photo is tried again at the next draw.
    if (!services || !renderer)
        return;
    renderer->pushRenderTargets();
    renderer->pushRenderState();
    // The frame's picture: the colour texture the main camera renders into,
    // else whatever the current target holds, a render texture or the window.
    mivoTextureHolder* source = nullptr;
    mivoView* view = services->mainView();
    if (view && view->node() && view->node()->isOfType(kMivoCameraNodeId))
    {
        services->findOrCreateRenderTexture("mivoDefaultColorTexture");
        source = services->renderTexture("mivoDefaultColorTexture");
    }
    // Without the camera's texture, the first current target that is not a depth texture is used.
    if (!source)
        for (mivoTextureHolder* target : renderer->renderTargets().targets)
            if (target && !target->isDepthTexture())
            {
                source = target;
                break;
            }
    const int32_t windowWidth = services->windowWidth();
    const int32_t windowHeight = services->windowHeight();
    std::vector<uint8_t> window;
    // The window is read only when there is no texture to scale and the window is the current
    // target. Its pixels are copied now, before any target is changed.
    if (!source && renderer->renderTargets().isDefaultFramebuffer())
        window = readWindow(*renderer, windowWidth, windowHeight);

    // Whatever the quality and the multisampling, a render target's picture
    // is scaled into a single-sample 1920 x 1080 target of bytes and read
    // from there; the window's is scaled as it is read.
    mivoStatus status;
    mivoTextureHolder photo;
    bool pictured = !window.empty();
    if (source)
    {
        // The node's address in the name keeps the targets of two nodes apart.
        photo.createRenderTarget(status, kPhotoWidth, kPhotoHeight, UNCOMPRESSED_BYTES, 4,
                                 "/internalImages/photo" + std::to_string(reinterpret_cast<uintptr_t>(this)), false);
        // The photo target becomes current here, and the strips further down are read from it.
        renderer->setRenderTargets(status, mivoRenderTargetSet(&photo, nullptr, nullptr, 0));
        renderer->setViewport(0, 0, kPhotoWidth, kPhotoHeight);
        renderer->resetRenderState();
        renderer->setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        renderer->clear(1);
        renderer->scaleRenderTarget(status, source, &photo);
        pictured = status.ok();
    }

    bool written = false;
    std::string cause;
    if (!pictured)
        logError("no picture to take a photo of");
    else
    {
        const size_t rowBytes = static_cast<size_t>(kPhotoWidth) * 4;
        // One strip is held at a time and reused, instead of the whole photo; a row is 7680 bytes
        // at a width of 1920.
        std::vector<uint8_t> strip(rowBytes * kStripRows);
        mivoPNGWriter writer;
        // Once the file is open every row is handed over, so that it ends as
        // a whole picture; any read or write that failed spoils the photo.
        const bool opened = writer.saveImage(photoFileName(), kPhotoWidth, kPhotoHeight, 3, true).ok();
        written = opened;
        // PNG stores the top row first, while the rows read here start at the bottom. So the
        // strips are taken from the last to the first, and the rows in each strip as well.
        for (int32_t s = kStripCount - 1; opened && s >= 0; --s)
        {
            bool read = true;
            // An empty window means that the picture was scaled into the photo target.
            if (window.empty())
            {
                mivoStatus stripRead;
                renderer->readPixels(stripRead, 0, kStripRows * s, kPhotoWidth, kStripRows, strip.data(), strip.size(),
                                     mivoRenderer::kPixelsAsBGRA8);
                read = stripRead.ok();
            }
            else
                for (int32_t r = 0; r < kStripRows; ++r)
                    scaledWindowRow(window, windowWidth, windowHeight, kStripRows * s + r,
                                    strip.data() + static_cast<size_t>(r) * rowBytes);
            bool rows = true;
            // writeRow stands before "&& rows" on purpose: the other way round, one failure would
            // stop the remaining rows from being handed over.
            for (int32_t r = kStripRows - 1; r >= 0; --r)
                rows = writer.writeRow(strip.data() + static_cast<size_t>(r) * rowBytes).ok() && rows;
            written = read && rows && written;
        }
        // The file is closed whenever it was opened, even after a failure, because close() comes
        // before the test of "written".
        written = opened && writer.close().ok() && written;
        // Asked for after the close, so that a failure of the close itself can be named too.
        cause = writer.failureCause();
    }
    photo.releaseRenderTarget();
    renderer->popRenderTargets();
    renderer->popRenderState();

    // Cleared whether or not the photo was written, so that a failure is not repeated at each
    // draw. The flash starts in both cases.
    s_photoRequested = false;
    s_flashActive = true;
    s_flashStart = static_cast<int32_t>(displayNow());
    if (!written)
    {
        logError(std::string("photo not written: ") + photoFileName() + (cause.empty() ? "" : ": " + cause));
        return;
    }
    logInfo(std::string("photo written: ") + photoFileName());
    // Reached only when the whole file was written, so an incomplete picture is not published.
    services->publishPicture(photoFileName(), "a picture ...");
}

void mivoTimeLineDisplayNode::drawPhotoMode()
{
    // The request comes from an earlier draw, and the capture runs before this draw adds its
    // darkening, so the hint and the dark layer of this call are not in the photo.
    if (s_photoRequested)
        capturePhoto();
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    // Draws the black layer and leaves the render state pushed, so that a caller can draw more on
    // top; each call must be followed by done(). The renderer and s_bar have to exist, which both
    // callers test.
    const auto darken = [&](float alpha)
    {
        renderer->pushRenderState();
        overlayState(*renderer);
        if (mivoShadingProgramContainer* vertex = s_bar->program(0, 0))
            vertex->setStateMatrixParameter("mivoModelViewProjection", mivoRenderer::kModelViewProjection,
                                            mivoShadingProgramContainer::kMatrixUnchanged);
        if (mivoShadingProgramContainer* fragment = s_bar->program(1, 0))
            fragment->setFloat4Parameter("color", 0.0f, 0.0f, 0.0f, alpha);
        float block[16];
        plainQuad(0.0f, 0.0f, 1920.0f, 1080.0f, block);
        s_bar->bindPass(0);
        renderer->drawQuad(block, mivoOverlayDrawing::kPlainQuad);
        s_bar->unbindPass(0);
    };
    const auto done = [&]
    {
        renderer->setBlendFunction(-1, -1);
        renderer->popRenderState();
    };
    if (mivoIntValue(this, s_photo) != 0)
    {
        // The steady darkening replaces a flash that is still fading, so that the two do not add
        // up.
        s_flashActive = false;
        // The photo itself is taken at the next draw, at the top of this method.
        s_photoRequested = true;
        if (renderer && s_bar)
        {
            darken(kDarkening);
            if (s_hint)
            {
                float block[32];
                // The hint is 130 x 100 units and centred on the screen, at 960, 540.
                mivoOverlayDrawing::texturedQuad(895.0f, 490.0f, 1025.0f, 590.0f, block);
                mivoOverlayDrawing::drawQuad(
                    *renderer, *s_hint, block, mivoOverlayDrawing::kTexturedQuad, "alphaSampler",
                    size_t(kPhoto) < s_pictures.size() ? s_pictures[kPhoto] : nullptr, "alpha", 1.0f);
            }
            done();
        }
    }
    if (s_flashActive)
    {
        const int32_t e = static_cast<int32_t>(displayNow()) - s_flashStart;
        if (e > kFlashTime)
            s_flashActive = false;
        else if (renderer && s_bar)
        {
            // The darkening left by the request fades out evenly: 0.74 at the start, 0.37 after
            // 1000 ms and 0 after 2000.
            darken(kDarkening * (1.0f - static_cast<float>(e) / static_cast<float>(kFlashTime)));
            done();
        }
    }
}

// Draws one time as glyph quads, with x0 and y0 as the origin of the text. The caller must have
// bound the hint shader and set the font atlas, and the renderer must exist.
void mivoTimeLineDisplayNode::drawReadOut(int32_t ms, float x0, float y0)
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    layout().pages().front().regions.front().paragraphs.front().text = timeText(ms);
    // The cap keeps the glyphs within the buffers. A usual time such as 01:23:456 takes 9 of the
    // 16.
    int32_t quads = std::min(countTextCharacters(layout()), kGlyphRoom);
    GlyphBuffers& buffers = glyphBuffers();
    emitTextQuads(layout(), sharedFont(), quads, buffers.positions, buffers.normals, buffers.textureCoordinates);
    for (int32_t i = 0; i < quads; ++i)
    {
        float block[32];
        for (int corner = 0; corner < 4; ++corner)
        {
            // Corner 1 of glyph 2 starts at (2 * 4 + 1) * 4 = 36 in both buffers.
            const float* t = buffers.textureCoordinates + (i * 4 + corner) * 4;
            const float* p = buffers.positions + (i * 4 + corner) * 4;
            float* coordinate = block + corner * 4;
            float* point = block + 16 + corner * 4;
            std::copy(t, t + 4, coordinate);
            // The glyph is scaled first and then moved, so x0 and y0 are in overlay units and are
            // not scaled themselves.
            point[0] = x0 + kGlyphScale * p[0];
            point[1] = y0 + kGlyphScale * p[1];
            point[2] = kGlyphScale * p[2];
            point[3] = p[3];
        }
        renderer->drawQuad(block, mivoOverlayDrawing::kTexturedQuad);
    }
}

void mivoTimeLineDisplayNode::drawPauseOverlay()
{
    mivoEngineServices* services = mivoEngineServices::instance();
    // Gathered before the early return, so the list is kept up to date at each draw, paused or
    // not.
    m_buttonsInUse = mivoPadHints::gatherButtonsInUse(container(), services && services->swapsConfirmButtons());
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (!services || !renderer || (!services->isPaused() && !services->windowLoading()))
        return;
    const float f = services->pauseTransition();
    // b shifts the lower band's content and u the upper band's. With f = 0 they are -135 and 135,
    // just off the screen; with f = 0.5 they are -67.5 and 67.5; with f = 1 both are 0 and
    // everything is in place.
    const float b = kBandHeight * (f - 1.0f);
    const float u = kBandHeight * (1.0f - f);
    mivoDemoProgress& progress = mivoDemoProgress::instance();

    renderer->pushRenderState();
    overlayState(*renderer);

    using mivoOverlayDrawing::drawQuad;
    using mivoOverlayDrawing::kTexturedQuad;
    using mivoOverlayDrawing::texturedQuad;
    if (s_bar)
    {
        if (mivoShadingProgramContainer* vertex = s_bar->program(0, 0))
            vertex->setStateMatrixParameter("mivoModelViewProjection", mivoRenderer::kModelViewProjection,
                                            mivoShadingProgramContainer::kMatrixUnchanged);
        if (mivoShadingProgramContainer* fragment = s_bar->program(1, 0))
            fragment->setFloat4Parameter("color", 0.0f, 0.0f, 0.0f, 0.92f);
        s_bar->bindPass(0);
        float block[16];
        // The lower band rises from below the screen with f and the upper one comes down from
        // above, by the same shifts as b and u.
        plainQuad(0.0f, kBandHeight * f - kBandHeight, 1920.0f, kBandHeight * f, block);
        renderer->drawQuad(block, mivoOverlayDrawing::kPlainQuad);
        plainQuad(0.0f, 1080.0f - kBandHeight * f, 1920.0f, 1080.0f + kBandHeight * (1.0f - f), block);
        renderer->drawQuad(block, mivoOverlayDrawing::kPlainQuad);
        s_bar->unbindPass(0);
    }

    const auto picture = [](int index) { return size_t(index) < s_pictures.size() ? s_pictures[index] : nullptr; };
    const auto bar = [&](int fill, float x0, float y0, float x1, float y1, float s1)
    {
        if (!s_timeLineDisplay)
            return;
        float block[32];
        // The right texture coordinate follows the filled part, so a partly filled bar shows the
        // matching part of its picture instead of squeezing the whole into it.
        texturedQuad(x0, y0, x1, y1, block, 0.0f, 0.0f, s1, 1.0f);
        if (mivoShadingProgramContainer* fragment = s_timeLineDisplay->program(1, 0))
            fragment->setTextureParameter("hintAlphaSampler", picture(kBarAlpha));
        drawQuad(*renderer, *s_timeLineDisplay, block, kTexturedQuad, "hintSampler", picture(fill));
        if (mivoShadingProgramContainer* fragment = s_timeLineDisplay->program(1, 0))
            fragment->releaseTextureParameter("hintAlphaSampler");
    };
    // Latch 0 decides whether the section bar at the top is shown; latches 1 to 5 stand for the
    // sections.
    const bool sections = progress.rsLatches[0] != 0;
    bar(kBarBottom, 1219.0f, 102.0f + b, 1659.0f, 115.0f + b, 1.0f);
    if (sections)
        bar(kBarBottomSigil, 800.0f, 1006.0f + u, 1120.0f, 1019.0f + u, 1.0f);
    // The bar is the current timeline's whole length, which the total reads.
    const int32_t total = services->timeLineEnd();
    // A timeline without length gives 0 instead of a division by zero. Halfway through, the fill
    // ends at 1219 + 220 = 1439.
    const float p = total > 0 ? static_cast<float>(services->timeLineAt()) / static_cast<float>(total) : 0.0f;
    bar(kBarTop, 1219.0f, 102.0f + b, 1219.0f + 440.0f * p, 115.0f + b, p);
    if (sections)
    {
        int k = 1;
        // Finds the first section whose latch is not set, the one in progress. With all five set k
        // ends at 6, past the latches, and no fill is drawn.
        while (k <= 5 && progress.rsLatches[size_t(k)] != 0)
            ++k;
        if (k <= 5)
        {
            mivoStatus status;
            float q = 0.0f;
            attribute(s_sectionProgress).getFloat(status, q);
            // With sections 1 and 2 done, k is 3 and the fill is picture 11. A progress of 0.25
            // makes it 80 of 320 units wide.
            bar(kFirstSection + 2 * (k - 1), 800.0f, 1006.0f + u, 800.0f + 320.0f * q, 1019.0f + u, q);
        }
    }
    if (s_hint)
    {
        for (int k = 1; k <= 5; ++k)
        {
            // A finished section's icon is drawn in full, the others at a fifth of the opacity.
            const float alpha = progress.rsLatches[size_t(k)] != 0 ? 1.0f : 0.2f;
            // The icons are 50 wide and 77.5 apart, from 1259 to 1619, which centres the row under
            // the time bar from 1219 to 1659.
            const float x0 = 1259.0f + 77.5f * float(k - 1);
            float block[32];
            texturedQuad(x0, 40.0f + b, x0 + 50.0f, 90.0f + b, block);
            drawQuad(*renderer, *s_hint, block, kTexturedQuad, "alphaSampler", picture(kFirstSection + 2 * (k - 1) + 1),
                     "alpha", alpha);
        }

        // Both read-outs in one pass, on the baseline of the font's '0'.
        const auto zero = sharedFont().glyphs().find('0');
        // The height of '0' places the digits against the bar's middle, at 108.5. A font without
        // that glyph gives 0, and the baseline then lies on the middle itself.
        const float h0 = zero == sharedFont().glyphs().end() ? 0.0f : zero->second.y1;
        const float y0 = 102.0f + 13.0f / 2.0f - 0.6f * kGlyphScale * h0 + b;
        if (mivoShadingProgramContainer* vertex = s_hint->program(0, 0))
            vertex->setStateMatrixParameter("mivoModelViewProjection", mivoRenderer::kModelViewProjection,
                                            mivoShadingProgramContainer::kMatrixUnchanged);
        mivoShadingProgramContainer* fragment = s_hint->program(1, 0);
        if (fragment)
        {
            fragment->setTextureParameter("alphaSampler", picture(kFontAtlas));
            fragment->setFloatParameter("alpha", 1.0f);
        }
        // The atlas and the opacity are set before the pass is bound, and both read-outs rely on
        // them. The position stands left of the bar and the length right of it.
        s_hint->bindPass(0);
        drawReadOut(services->timeLineAt(), 1099.0f, y0);
        drawReadOut(total, 1672.0f, y0);
        if (fragment)
            fragment->releaseTextureParameter("alphaSampler");
        s_hint->unbindPass(0);

        mivoPadHints::Frame frame;
        frame.now = displayNow();
        frame.transition = f;
        frame.photoRequested = mivoIntValue(this, s_photo) != 0;
        frame.restartable = mivoIntValue(this, s_someCollected) != 0;
        frame.swapConfirm = services->swapsConfirmButtons();
        frame.creditPending = false;
        if (mivoNodeContainer* scene = container())
        {
            // Only the first notifier of the scene is asked. If it has no "cn", the credit stays
            // at -1 when it is handed to creditPending.
            const std::vector<mivoDependencyNode*>& notifiers = scene->nodesOfType(mivoCreditNotifierNode::kTypeId);
            if (!notifiers.empty())
            {
                mivoStatus status;
                int32_t credit = -1;
                const mivoAttributeHandle cn = notifiers.front()->findAttribute("cn");
                if (!cn.isNull())
                    cn.getInt(status, credit);
                frame.creditPending = mivoPadHints::creditPending(credit, progress.collectedCredits);
            }
        }
        // The hints are planned from the buttons gathered at the top of this method and from the
        // state of this frame, then drawn while the overlay state is still in force.
        const std::vector<mivoPadHints::Quad> quads =
            padHints().plan(m_buttonsInUse, mivoPadHints::settingsOf(container()), frame);
        mivoPadHints::draw(*renderer, *s_hint, quads);
    }
    renderer->setBlendFunction(-1, -1);
    renderer->popRenderState();
}
