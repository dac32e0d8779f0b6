#pragma once

#include "core/mivoRandom.h"
#include "core/mivoVector4.h"
#include "nodes/textures/mivoTreeBranch.h"

#include <cstdint>
#include <memory>
#include <string>

// The plant's parameters, one per attribute of the tree texture node, read
// again before every step so that animated values act at their own time.
struct mivoTreeParameters
{
    int32_t segmentCount = 200;     // "nseg": N of the root, read at the start only
    int32_t seed = 300;             // "seed"
    float rootWidth = 1.0f;         // "rootw": half-width of the root
    float rootRotation = 0.0f;      // "rootrot": degrees per step
    float segmentLength = 0.04f;    // "tstep": also the head squares' rate and the wobble clock's advance
    float rootBranchPeriod = 0.1f;  // "rootBranchPeriod"
    float branchPeriod = 0.1f;      // "bp"
    float childSegments = 0.66f;    // "ctps"
    float childWidth = 0.66f;       // "ctpw"
    float headSizeMinimum = 0.1f;   // "mmas" child "0"
    float headSizeRange = 1.0f;     // "mmas" child "1"
    float sproutingSegments = 0.2f; // "msntb"
    float initialBend = 0.0f;       // "ibm"
    int32_t viewFollowsTip = 1;     // "hc"
    float bending = 1.0f;           // "brm"
    float branchAngle = 90.0f;      // "ba": degrees
    int32_t sinusoidalBending = 0;  // "sb"
    float growthSpeed = 0.5f;       // "us"
    int32_t maximumChildren = 4;    // "mcb"
    float headFraction = 0.5f;      // "af"
    float lifeTime = 1.0f;          // "lt"
    float headTextureLength = 0.2f; // "headTextureLength"
};

// What stepping the plant needs of its scene: the scene's clock, which
// drives the animated parameters, and the parameters at the scene's time.
class mivoTreeScene
{
public:
    virtual ~mivoTreeScene() = default;
    virtual float time() = 0;
    // Moves the scene's time-driven attributes to `seconds`.
    virtual void setTime(float seconds) = 0;
    virtual void readParameters(mivoTreeParameters& parameters) = 0;
    // False when no parameter can change with the scene's time.
    virtual bool parametersFollowTime() { return true; }
};

// The growing plant of the tree texture, simulated in fixed steps of 0.04 s
// of scene time from a start time; no drawing. Updating to a time runs the
// steps up to it; a time at most one step past the start restarts the plant
// from its seed, so a scene played again, or scrubbed back to the start,
// grows the same plant. Main thread only.
class mivoTreeSimulation
{
public:
    static constexpr float kStepSeconds = 0.04f;
    // The most steps one update runs: 2^17, some 87 minutes of plant time,
    // more than a production plays. An update further ahead stops there and
    // is behind(); the next updates go on from there, as many steps each.
    // Only a time that leaps absurdly far meets the bound, which keeps it
    // from holding a frame for minutes.
    static constexpr int32_t kMaxStepsPerUpdate = 1 << 17;
    // From 2^20 s, some 12 days, a step of 0.04 s no longer moves the float
    // clock: no later time is ever reached.
    static constexpr int32_t kLatestClock = 1 << 20;

    // `owner` names the plant in log lines.
    explicit mivoTreeSimulation(const std::string& owner);
    ~mivoTreeSimulation();

    // A new plant: the root made from the parameters (N from "nseg", at
    // least 2), the clock at the start time, and one more sprout period drawn
    // for the root than a restart draws. An N above the branches' most
    // (mivoTreeBranch::kMaxSegmentCount) keeps the plant there is.
    void start(const mivoTreeParameters& parameters, float startTime);
    // The picture's update to the current time: the steps up to it (at most
    // kMaxStepsPerUpdate), or a restart when it is not more than one step
    // past the start time. A jump forward is caught up at once: one step per
    // 0.04 s, each moving the scene's clock there and reading the
    // parameters, unless no parameter follows the scene's time; then they
    // are read once and the scene's clock is left alone until it is given
    // its time back. The root's texture coordinates are written after the
    // last step.
    void update(float startTime, float currentTime, mivoTreeScene& scene);
    // The last update stopped at kMaxStepsPerUpdate short of its time.
    bool behind() const { return m_behind; }
    // The parameters a restart and the next drawing read.
    void setParameters(const mivoTreeParameters& parameters) { m_parameters = parameters; }
    const mivoTreeParameters& parameters() const { return m_parameters; }
    // One drawn frame: the head squares' wobble clock moves on by "tstep".
    void advanceWobbleClock() { m_wobbleClock += m_parameters.segmentLength; }

    const mivoTreeBranch* root() const { return m_root.get(); }
    const mivoTreePlantSize& plantSize() const { return m_plantSize; }
    int32_t segmentCount() const { return m_segmentCount; }
    float clock() const { return m_clock; }
    int32_t stepCount() const { return m_stepCount; }
    int32_t updateCount() const { return m_updateCount; }
    float wobbleClock() const { return m_wobbleClock; }
    float startTime() const { return m_startTime; }
    float currentTime() const { return m_currentTime; }
    const mivoRandom& random() const { return m_random; }

private:
    // Re-seeds, resets the root and the wobble clock.
    void restart();
    void advance(float currentTime, mivoTreeScene& scene);
    mivoTreeGrowth growth() { return {m_random, m_parameters, m_wobbleClock, &m_plantSize}; }

    std::string m_owner;
    mivoTreeParameters m_parameters;
    // Before the root: the branches count themselves out of it as they go.
    mivoTreePlantSize m_plantSize;
    bool m_fullReported = false;
    std::unique_ptr<mivoTreeBranch> m_root;
    mivoRandom m_random{300};
    float m_clock = 0.0f;
    int32_t m_stepCount = 0;
    int32_t m_updateCount = 0;
    float m_wobbleClock = 0.0f;
    int32_t m_segmentCount = 0;
    float m_startTime = 0.0f;
    float m_currentTime = 0.0f;
    bool m_behind = false;
};
