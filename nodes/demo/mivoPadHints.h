#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class mivoNodeContainer;
class mivoRandom;
class mivoRenderer;
class mivoShader;
class mivoTextureHolder;

// The game-pad hints of the pause overlay: which pad buttons the current
// scene's controller nodes listen to, and the pictures the time-line display
// draws for them with the hint tables of mivoHintNode. Buttons in use are
// drawn bright and may pulse or shake, as the scene's first hint node asks;
// the others faint. Main thread only.
class mivoPadHints
{
public:
    // The hint node's settings; all 0 for a scene without a hint node.
    struct Settings
    {
        int32_t triangleOn = 0;
        // "psc0", "psc1", "psc2", "psc3", "psc4", "psc5s1", "psc5s2".
        float pulse[7] = {};
        float trianglePulse = 0.0f;
    };
    // What the display knows of the frame.
    struct Frame
    {
        // The millisecond clock.
        int64_t now = 0;
        // The overlay's transition factor (1 when fully shown).
        float transition = 1.0f;
        // The display's "ms" and "dr" are non-zero.
        bool photoRequested = false;
        bool restartable = false;
        // The scene's first credit notifier has a credit left to collect.
        bool creditPending = false;
        bool swapConfirm = false;
    };
    // One picture to draw over [x0, x1] x [y0, y1] of the overlay space.
    struct Quad
    {
        std::string picture;
        mivoTextureHolder* texture;
        float alpha;
        float x0, y0, x1, y1;
    };

    mivoPadHints();
    ~mivoPadHints();

    mivoPadHints(const mivoPadHints&) = delete;
    mivoPadHints& operator=(const mivoPadHints&) = delete;

    // Every hint name found in use since the last demo restart.
    static std::set<std::string>& padHintSet();

    // The hint names of the pad inputs that the scene's controller nodes
    // listen to and have enabled ("pad1." channels whose input maps to a hint
    // other than "NOT_USED", with the confirm buttons exchanged when
    // `swapConfirm` is set); they are added to padHintSet.
    static std::set<std::string> gatherButtonsInUse(mivoNodeContainer* scene, bool swapConfirm);
    // The settings of the scene's first hint node.
    static Settings settingsOf(mivoNodeContainer* scene);
    // True when `credit` names an entry of `collected` that is still 0; an
    // index outside the list names no credit.
    static bool creditPending(int32_t credit, const std::vector<int32_t>& collected);

    // The pictures of one overlay draw, in drawing order: the hints of
    // padHintSet (but the primary button), then the primary button,
    // TRIANGLE, SELECT and SQUARE. Advances the pulses by the time since
    // the previous call.
    std::vector<Quad> plan(const std::set<std::string>& buttonsInUse, const Settings& settings, const Frame& frame);

    // Draws the quads with the "hint" program: "alphaSampler" and "alpha"
    // per quad, in the overlay projection the caller set.
    static void draw(mivoRenderer& renderer, mivoShader& shader, const std::vector<Quad>& quads);

    // Both phases back to 0 and the previous draw at `now`; the random
    // source stays.
    void restartClock(int64_t now);

    float hintPhase() const { return m_hintPhase; }
    float trianglePhase() const { return m_trianglePhase; }

private:
    float pulse(float& phase, float rate, float dt) const;
    void jitter(float scale, float& dx, float& dy);

    float m_hintPhase = 0.0f;
    float m_trianglePhase = 0.0f;
    int64_t m_lastHintTime = 0;
    mivoRandom* m_random = nullptr;
};
