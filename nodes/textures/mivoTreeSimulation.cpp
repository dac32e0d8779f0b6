#include "nodes/textures/mivoTreeSimulation.h"

#include "core/mivoLog.h"

mivoTreeSimulation::mivoTreeSimulation(const std::string& owner) : m_owner(owner) {}

mivoTreeSimulation::~mivoTreeSimulation() = default;

void mivoTreeSimulation::start(const mivoTreeParameters& parameters, float startTime)
{
    // More points than a branch may hold (the node warns of it) leaves the
    // plant as it is.
    if (parameters.segmentCount > mivoTreeBranch::kMaxSegmentCount)
        return;
    m_parameters = parameters;
    m_root.reset();
    m_plantSize.full = false;
    m_fullReported = false;
    restart();

    int32_t segmentCount = parameters.segmentCount;
    if (segmentCount < 2)
    {
        logWarning(m_owner + ": \"nseg\" " + std::to_string(segmentCount) + " is below 2, the root gets 2 segments");
        segmentCount = 2;
    }
    m_segmentCount = segmentCount;
    m_startTime = startTime;
    m_clock = startTime;
    m_stepCount = 0;
    m_updateCount = 0;

    m_root = std::make_unique<mivoTreeBranch>(growth(), mivoVector4(0.0f, 0.0f, 0.0f, 1.0f),
                                              mivoVector4(0.0f, 1.0f, 0.0f, 1.0f), segmentCount, 4,
                                              parameters.rootWidth, parameters.rootRotation, false);
    m_root->drawSproutPeriod(growth(), parameters.rootBranchPeriod);
}

void mivoTreeSimulation::restart()
{
    m_random.setSeed(static_cast<uint32_t>(m_parameters.seed));
    if (m_root)
        m_root->reset(growth());
    m_wobbleClock = 0.0f;
}

void mivoTreeSimulation::update(float startTime, float currentTime, mivoTreeScene& scene)
{
    m_startTime = startTime;
    m_currentTime = currentTime;
    m_behind = false;
    ++m_updateCount;
    if (currentTime > startTime + kStepSeconds)
    {
        advance(currentTime, scene);
        return;
    }
    m_clock = startTime;
    m_stepCount = 0;
    m_updateCount = 0;
    restart();
}

void mivoTreeSimulation::advance(float currentTime, mivoTreeScene& scene)
{
    const float sceneTime = scene.time();
    // Parameters no time moves are the same at every step: read once, they
    // spare each step a move of the scene's clock, which passes over every
    // time-driven attribute of the scene.
    const bool followTime = scene.parametersFollowTime();
    int32_t steps = 0;
    while (currentTime - m_clock > 0.0f)
    {
        if (steps == kMaxStepsPerUpdate)
        {
            m_behind = true;
            break;
        }
        if (followTime)
            scene.setTime(m_clock);
        if (followTime || steps == 0)
            scene.readParameters(m_parameters);
        if (m_root)
            m_root->stepRoot(growth());
        const float previous = m_clock;
        m_clock = previous + kStepSeconds;
        ++m_stepCount;
        ++steps;
        // Past about 2^20 s a step no longer moves a float clock: stop there
        // rather than step for ever.
        if (m_clock == previous)
            break;
    }
    if (steps > 0)
    {
        scene.setTime(sceneTime);
        if (m_root)
            m_root->writeRootTexCoords(m_parameters.headTextureLength);
    }
    if (m_plantSize.full && !m_fullReported)
    {
        logWarning(m_owner + ": the plant holds " + std::to_string(m_plantSize.branches) + " branches of " +
                   std::to_string(m_plantSize.vertices) + " vertices, the most it may; no more children sprout");
        m_fullReported = true;
    }
}
