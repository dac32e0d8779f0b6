/*
 * Turns the pad inputs a scene listens to into a list of textured quads and draws them.
 * gatherButtonsInUse and settingsOf read the scene's nodes, plan combines their results with the
 * frame's state, and draw sends the finished quads to the shader. Two things last between draws:
 * the set of hint names seen so far, held by the demo progress singleton, and the pulse phases and
 * last draw time held by the object. plan changes those phases, so it belongs once in each overlay
 * draw, and restartClock sets the time its first step is measured from.
 */
#include "nodes/demo/mivoPadHints.h"

#include "core/mivoRandom.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoControllerNode.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "nodes/demo/mivoHintNode.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"

#include <cmath>

namespace
{
constexpr float kTwoPi = 6.2831854820251465f;
// How far the two rows of hints slide, in overlay units, as the transition goes from 0 to 1.
constexpr float kBandShift = 135.0f;
constexpr uint32_t kHintQuad = 17;

// A node without the attribute reads as 0, which plan takes as "this effect is off".
float floatOf(mivoDependencyNode* node, const std::string& name)
{
    mivoStatus status;
    float value = 0.0f;
    const mivoAttributeHandle attribute = node->findAttribute(name);
    if (!attribute.isNull())
        attribute.getFloat(status, value);
    return value;
}

int32_t intOf(mivoDependencyNode* node, const std::string& name)
{
    mivoStatus status;
    int32_t value = 0;
    const mivoAttributeHandle attribute = node->findAttribute(name);
    if (!attribute.isNull())
        attribute.getInt(status, value);
    return value;
}

bool contains(const std::set<std::string>& names, const std::string& name)
{
    return names.count(name) != 0;
}
} // namespace

mivoPadHints::mivoPadHints() = default;

mivoPadHints::~mivoPadHints()
{
    delete m_random;
}

std::set<std::string>& mivoPadHints::padHintSet()
{
    return mivoDemoProgress::instance().padHintSet;
}

void mivoPadHints::restartClock(int64_t now)
{
    m_hintPhase = 0.0f;
    m_trianglePhase = 0.0f;
    m_lastHintTime = now;
}

std::set<std::string> mivoPadHints::gatherButtonsInUse(mivoNodeContainer* scene, bool swapConfirm)
{
    std::set<std::string> inUse;
    if (!scene)
        return inUse;
    const std::map<std::string, std::string>& hintNames = mivoHintNode::inputHintNames();
    for (mivoDependencyNode* node : scene->nodesOfType(mivoControllerNode::kTypeId))
    {
        for (mivoAttribute* attribute : node->dynamicAttributes())
        {
            const mivoAttributeHandle handle(attribute);
            const std::string& name = handle.name();
            if (name.find("is") == std::string::npos || handle.type() != kMivoStringAttribute)
                continue;
            mivoStatus status;
            std::string path;
            handle.getString(status, path);
            if (path.find("pad1") == std::string::npos)
                continue;
            path = mivoControllerNode::channelPath(path, swapConfirm);
            // The first five characters are the "pad1." prefix, so "pad1.SHAKE" is looked up as
            // "SHAKE". The size test keeps substr from throwing on a shorter path. The lookup
            // follows channelPath so that it sees the exchanged confirm buttons.
            const auto hint = hintNames.find(path.size() > 5 ? path.substr(5) : std::string());
            const std::string hintName = hint == hintNames.end() ? std::string() : hint->second;
            if (hintName == "NOT_USED")
                continue;
            // The input "is3" is switched by "es3". An input without such a switch counts as
            // enabled.
            const mivoAttributeHandle enable = node->findAttribute("es" + name.substr(2));
            int32_t enabled = 1;
            if (!enable.isNull())
                enable.getInt(status, enabled);
            if (enabled != 0)
                inUse.insert(hintName);
        }
    }
    // Names are only added here, so a button that drops out of use stays in the set and plan goes
    // on drawing it, but faint.
    padHintSet().insert(inUse.begin(), inUse.end());
    return inUse;
}

mivoPadHints::Settings mivoPadHints::settingsOf(mivoNodeContainer* scene)
{
    Settings settings;
    if (!scene)
        return settings;
    const std::vector<mivoDependencyNode*>& hints = scene->nodesOfType(mivoHintNode::kTypeId);
    if (hints.empty())
        return settings;
    mivoDependencyNode* node = hints.front();
    settings.triangleOn = intOf(node, "sci");
    // The order fixes the meaning of the indices in plan: p[0] is "psc0", p[5] is "psc5s1" and
    // p[6] is "psc5s2".
    const char* const pulses[] = {"psc0", "psc1", "psc2", "psc3", "psc4", "psc5s1", "psc5s2"};
    for (int i = 0; i < 7; ++i)
        settings.pulse[i] = floatOf(node, pulses[i]);
    settings.trianglePulse = floatOf(node, "pti");
    return settings;
}

// The range is tested before the element is read. With collected {1, 0}, credit 1 is pending,
// credit 0 is not, and credits -1 and 2 give false.
bool mivoPadHints::creditPending(int32_t credit, const std::vector<int32_t>& collected)
{
    return credit >= 0 && size_t(credit) < collected.size() && collected[size_t(credit)] == 0;
}

// Moves the phase on and returns its squared cosine, which stays within 0 to 1 and is 1 at phase
// 0. The rate is in cosine cycles per second with dt in milliseconds, and squaring doubles the
// visible beats: at rate 1 the brightness falls from 1 to 0 in 250 ms and is back at 1 after 500
// ms.
float mivoPadHints::pulse(float& phase, float rate, float dt) const
{
    phase += dt * kTwoPi / 1000.0f * rate;
    const float c = std::cos(phase);
    return c * c;
}

// Replaces dx and dy with a fresh random offset. It needs m_random, which plan creates before its
// first use.
void mivoPadHints::jitter(float scale, float& dx, float& dy)
{
    const float angle = m_random->uniform(0.0f, 360.0f);
    const float radius = m_random->uniform(2.0f, 16.0f) * scale;
    dx = std::sin(angle) * radius;
    dy = std::cos(angle) * radius;
}

std::vector<mivoPadHints::Quad> mivoPadHints::plan(const std::set<std::string>& buttonsInUse, const Settings& settings,
                                                   const Frame& frame)
{
    if (!m_random)
        m_random = new mivoRandom(0);
    // The time must be stored at once, as every pulse below uses this one dt and the next call
    // measures from here.
    const float dt = static_cast<float>(frame.now - m_lastHintTime);
    m_lastHintTime = frame.now;
    const std::string primary = frame.swapConfirm ? "CIRCLE" : "CROSS";
    const std::string secondary = frame.swapConfirm ? "CROSS" : "CIRCLE";
    // The two bands move in opposite directions and meet their resting places at transition 1. At
    // transition 0.5 the hints are shifted by 67.5 and the buttons by -67.5.
    const float top = kBandShift * (1.0f - frame.transition);
    const float bottom = kBandShift * (frame.transition - 1.0f);
    const float* p = settings.pulse;

    std::vector<Quad> quads;
    for (const auto& [name, hint] : mivoHintNode::hintPictures())
    {
        // The primary button has its own on and off pictures and is added after this loop, so it
        // is left out here to avoid drawing it twice.
        if (!contains(padHintSet(), name) || name == primary)
            continue;
        float alpha = 0.1f;
        float dx = 0.0f;
        float dy = 0.0f;
        if (contains(buttonsInUse, name))
        {
            alpha = 1.0f;
            // The pulses in this function share m_hintPhase, except the TRIANGLE one. Each pulsing
            // hint adds its own step, so two of them in one draw move the phase on twice.
            if (name == "SHAKE" && p[1] != 0.0f)
            {
                alpha = pulse(m_hintPhase, p[1], dt);
                jitter(p[1] / 2.0f + 0.25f, dx, dy);
            }
            if ((name == "L2" || name == "R2") && p[2] != 0.0f)
            {
                // p[2] is only a switch here, as the rate is fixed at 0.15. The sign of the sine
                // picks the trigger that fades while the other stays at 1. The sine changes sign
                // where the squared cosine is 1, so the hand-over shows no jump in brightness.
                m_hintPhase += dt * kTwoPi / 1000.0f * 0.15f;
                const float s = std::sin(m_hintPhase);
                const float c = std::cos(m_hintPhase);
                if ((name == "L2" && s < 0.0f) || (name == "R2" && s >= 0.0f))
                    alpha = c * c;
            }
            if (name == "YAW" && p[3] != 0.0f)
                alpha = pulse(m_hintPhase, p[3], dt);
            if (name == secondary && p[4] != 0.0f)
                alpha = pulse(m_hintPhase, p[4], dt);
            // p[5] also works as a switch with a fixed rate. When p[4] is set too, the phase moves
            // twice and this later alpha is the one kept.
            if (name == secondary && p[5] != 0.0f)
                alpha = pulse(m_hintPhase, 1.6f, dt);
            if (name == "SHAKE" && p[6] != 0.0f)
            {
                alpha = pulse(m_hintPhase, 1.6f, dt);
                // 1.05 is what the formula for p[1] gives at rate 1.6 (1.6 / 2 + 0.25), so the
                // offset is between 2.1 and 16.8 units long.
                jitter(1.05f, dx, dy);
            }
        }
        const float x = float(hint.x) + dx;
        const float y = float(hint.y) - 10.0f + dy + top;
        quads.push_back({name, hint.picture, alpha, x, y, x + float(hint.width), y + float(hint.height)});
    }

    const auto& buttons = mivoHintNode::buttonHints();
    const auto button = [&](const std::string& name, bool on, float alpha)
    {
        const mivoHintNode::HintOnOffButton& b = buttons.at(name);
        const float y = float(b.y) + bottom;
        quads.push_back({name + (on ? "_On" : "_Off"), on ? b.on : b.off, alpha, float(b.x), y, float(b.x + b.width),
                         y + float(b.height)});
    };
    if (buttons.count(primary))
    {
        float alpha = 1.0f;
        if (p[0] != 0.0f)
            alpha = pulse(m_hintPhase, p[0], dt);
        // With p[0] at 0 the "on" picture is shown steadily; otherwise the "off" picture pulses.
        button(primary, p[0] == 0.0f, alpha);
    }
    if (buttons.count("TRIANGLE"))
    {
        float alpha = 1.0f;
        // A separate phase keeps this beat independent of the other hints. It pulses only while
        // the triangle setting is 0 and a credit is still to be collected.
        if (settings.triangleOn == 0 && settings.trianglePulse != 0.0f && frame.creditPending)
            alpha = pulse(m_trianglePhase, settings.trianglePulse, dt);
        const bool used = contains(buttonsInUse, "TRIANGLE");
        const bool on = used && settings.triangleOn != 0;
        // The faint 0.2 replaces the pulse when no controller listens to TRIANGLE, though the
        // phase has still moved on.
        button("TRIANGLE", on, !on && !used ? 0.2f : alpha);
    }
    if (buttons.count("SELECT"))
    {
        const bool faint = !frame.photoRequested && !contains(buttonsInUse, "SELECT");
        button("SELECT", frame.photoRequested, faint ? 0.2f : 1.0f);
    }
    if (buttons.count("SQUARE"))
    {
        const bool used = contains(buttonsInUse, "SQUARE");
        const bool on = !used && frame.restartable;
        // A used SQUARE shows "off" at full brightness, an unused one in a restartable scene shows
        // "on" at full brightness, and otherwise "off" is faint.
        button("SQUARE", on, !used && !on ? 0.2f : 1.0f);
    }
    return quads;
}

void mivoPadHints::draw(mivoRenderer& renderer, mivoShader& shader, const std::vector<Quad>& quads)
{
    for (const Quad& quad : quads)
    {
        // Four corners of four floats each: first the texture coordinates (s, t, 0, 1), then the
        // positions (x, y, 0, 1). Both halves must list the corners in the same order or the
        // picture is twisted.
        const float block[32] = {0.0f, 0.0f, 0.0f,    1.0f,    1.0f, 0.0f,    0.0f,    1.0f,    1.0f, 1.0f,    0.0f,
                                 1.0f, 0.0f, 1.0f,    0.0f,    1.0f, quad.x0, quad.y0, 0.0f,    1.0f, quad.x1, quad.y0,
                                 0.0f, 1.0f, quad.x1, quad.y1, 0.0f, 1.0f,    quad.x0, quad.y1, 0.0f, 1.0f};
        if (mivoShadingProgramContainer* vertex = shader.program(0, 0))
            vertex->setStateMatrixParameter("mivoModelViewProjection", mivoRenderer::kModelViewProjection,
                                            mivoShadingProgramContainer::kMatrixUnchanged);
        mivoShadingProgramContainer* fragment = shader.program(1, 0);
        if (fragment)
        {
            fragment->setTextureParameter("alphaSampler", quad.texture);
            fragment->setFloatParameter("alpha", quad.alpha);
        }
        shader.bindPass(0);
        renderer.drawQuad(block, kHintQuad);
        // The texture is released only after the quad has been drawn with it, and before the pass
        // is unbound.
        if (fragment)
            fragment->releaseTextureParameter("alphaSampler");
        shader.unbindPass(0);
    }
}
