#pragma once

#include "graph/mivoLocatorNode.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class mivoPadHints;
class mivoShader;
class mivoTextDescriptionDocument;
class mivoTextResource;
class mivoTextureHolder;

// "mivoTimeLineDisplay": the player's on-screen display, drawn over the frame
// where the scene's draw traversal reaches it. Each newly collected credit is
// announced by the greetings panel, which fades in, lights the credit's cell,
// holds and fades out ("dg" shows or hides it on request). While the production is paused
// (and while it loads) it frames the picture with letterbox bands sliding in
// with the pause, the time-line bar, the section bar with its five icons, the
// current timeline's time and end as "MM:SS:mmm" (the bar filled by their
// ratio) and the game-pad hints of the scene.
// "ms" takes a photo: that frame darkens under a camera icon, the next draw
// writes the picture as a 1920 x 1080 PNG and the darkening fades out. While
// "ms" stays set (a key's trigger, while the key is held) every draw writes
// the picture again and asks anew, so the screen stays dark.
// Its outputs report the greetings panel's flags and the viewer's credits.
//
// The programs, the eighteen pictures, the font and the text layout are the
// type's, made with its first node and (but the font and layout) freed with
// its last. Everything is drawn in a virtual 1920 x 1080 space, y upwards.
// Main thread only.
class mivoTimeLineDisplayNode : public mivoLocatorNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 70;

    mivoTimeLineDisplayNode(const std::string& name, mivoNodeContainer* container);
    ~mivoTimeLineDisplayNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override;
    void drawLocator(mivoDagPath* path) override;

    // Sets the new-credit flag of the demo progress when it is clear.
    static void announceNewCredit();

    // "MM:SS:mmm" of a millisecond count, the minutes with at least two digits.
    static std::string timeText(int32_t ms);
    // The picture paths of the type, in loading order.
    static const std::vector<std::string>& picturePaths();
    // The names of the five programs, in creation order.
    static std::vector<std::string> shaderNames();
    static mivoTextureHolder* picture(const std::string& path);
    static const mivoTextResource& font();
    // The node's pad hint names found in use at its latest draw.
    const std::set<std::string>& buttonsInUse() const { return m_buttonsInUse; }

    // The millisecond clock the hints, the greetings panel and the photo's
    // flash run by; null restores the real one.
    static void setClock(int64_t (*clock)());

    // The greetings panel's opacity a milliseconds into a panel held for b
    // milliseconds: rising over 2000 ms, held, falling over 2000 ms.
    static float panelFade(int32_t a, int32_t b);
    // Where the photo is written: "dupa.png" in the working directory, the
    // folder the player was started in (never inside the production's pack).
    static const char* photoFileName() { return "dupa.png"; }
    static bool photoRequested() { return s_photoRequested; }
    static bool flashActive() { return s_flashActive; }
    // Back to no photo and no panel start (tests).
    static void resetPhotoAndPanel();

    // The photo's size and its strips.
    static constexpr int32_t kPhotoWidth = 1920;
    static constexpr int32_t kPhotoHeight = 1080;
    static constexpr int32_t kStripRows = 27;

private:
    void drawGreetingsPanel();
    void drawPauseOverlay();
    void drawPhotoMode();
    void capturePhoto();
    void drawReadOut(int32_t ms, float x0, float y0);

    std::set<std::string> m_buttonsInUse;

    static inline mivoAttributeBlueprint* s_greetingsRequest = nullptr;
    static inline mivoAttributeBlueprint* s_time = nullptr;
    static inline mivoAttributeBlueprint* s_fadingIn = nullptr;
    static inline mivoAttributeBlueprint* s_fadingOut = nullptr;
    static inline mivoAttributeBlueprint* s_collecting = nullptr;
    static inline mivoAttributeBlueprint* s_allCollected = nullptr;
    static inline mivoAttributeBlueprint* s_panelShown = nullptr;
    static inline mivoAttributeBlueprint* s_sectionProgress = nullptr;
    static inline mivoAttributeBlueprint* s_someCollected = nullptr;
    static inline mivoAttributeBlueprint* s_photo = nullptr;
    static inline mivoAttributeBlueprint* s_photoOut = nullptr;

    static inline mivoShader* s_hint = nullptr;
    static inline mivoShader* s_timeLineDisplay = nullptr;
    static inline mivoShader* s_greetings = nullptr;
    static inline mivoShader* s_greetings2 = nullptr;
    static inline mivoShader* s_bar = nullptr;
    static inline std::vector<mivoTextureHolder*> s_pictures;
    static inline std::vector<std::string> s_heldPictures;

    static inline int32_t s_panelStart = 0;
    static inline bool s_photoRequested = false;
    static inline bool s_flashActive = false;
    static inline int32_t s_flashStart = 0;
};
