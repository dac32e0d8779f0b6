#include "nodes/textures/mivoTreeSimulation.h"

#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTreePlants.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
constexpr float kStart = 1.0f;

// A scene whose clock the plant moves: it records every time it is set to and
// hands out the parameters, optionally animated over its time.
class TestScene : public mivoTreeScene
{
public:
    float time() override { return sceneTime; }
    void setTime(float seconds) override
    {
        sceneTime = seconds;
        times.push_back(seconds);
    }
    void readParameters(mivoTreeParameters& out) override
    {
        out = parameters;
        if (animate)
            animate(sceneTime, out);
    }
    bool parametersFollowTime() override { return followTime; }

    mivoTreeParameters parameters;
    bool followTime = true;
    std::function<void(float, mivoTreeParameters&)> animate;
    float sceneTime = 7.5f;
    std::vector<float> times;
};

// A simulation with its scene, started and restarted as the node does when
// its scene plays from the start time.
struct Plant
{
    explicit Plant(const mivoTreeParameters& parameters = {})
    {
        scene.parameters = parameters;
        simulation.setParameters(parameters);
        simulation.start(parameters, kStart);
        simulation.update(kStart, kStart, scene);
    }

    // One update to `seconds` after the start.
    void updateTo(float seconds) { simulation.update(kStart, kStart + seconds, scene); }
    // Updates one step at a time (the first update runs the two steps at
    // and after the start), checking `each` after every update.
    void stepThrough(int32_t steps, const std::function<void(const mivoTreeBranch&)>& each)
    {
        for (int32_t i = 0; i < steps; ++i)
        {
            const int32_t done = simulation.stepCount();
            updateTo(done == 0 ? 0.06f : static_cast<float>(done) * 0.04f + 0.02f);
            each(*simulation.root());
        }
    }

    TestScene scene;
    mivoTreeSimulation simulation{"tree"};
};

void forEachChild(const mivoTreeBranch& branch, const std::function<void(const mivoTreeBranch&)>& visit)
{
    for (const auto& child : branch.children())
    {
        visit(*child);
        forEachChild(*child, visit);
    }
}

using mivoTreePlants::samePlant;
using mivoTreePlants::sameVector;

int32_t branchCount(const mivoTreeBranch& root)
{
    int32_t count = 0;
    forEachChild(root, [&](const mivoTreeBranch&) { ++count; });
    return count;
}

// The generator's state after `draws` draws from the seed.
uint32_t stateAfter(uint32_t seed, int draws)
{
    mivoRandom random(seed);
    for (int i = 0; i < draws; ++i)
        random.next();
    return random.state();
}

TEST(TreeSimulation, TheRootCarriesItsHeadRampBehindItsTip)
{
    const struct
    {
        int32_t segments;
        float headLength;
        int32_t rampQuads;
    } cases[] = {
        {200, 0.2f, 40},                 // the last quad ends just above 0
        {300, 0.2f, 59},                 // the last subtraction falls below 0: one quad short
        {10, 0.1f, 1},                   // a ramp of one quad spans the whole texture
        {200, 0.0f, 0},  {20, 2.0f, 20}, // longer than the ring: it stops where it wraps a second time
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(std::to_string(item.segments) + " segments, head length " + std::to_string(item.headLength));
        mivoTreeParameters parameters;
        parameters.segmentCount = item.segments;
        parameters.headTextureLength = item.headLength;
        // Past one turn of the ring, so that the ramp wraps below quad 0.
        Plant plant(parameters);
        plant.updateTo(static_cast<float>(item.segments + 7) * 0.04f + 0.02f);
        const mivoTreeBranch& root = *plant.simulation.root();
        ASSERT_EQ(root.length(), item.segments);

        int32_t rampQuads = 0;
        float lowest = 1.0f;
        for (int32_t quad = 0; quad < item.segments; ++quad)
        {
            const mivoVector4* corners = &root.texCoord(4 * quad);
            if (corners[0].z == 9.0f)
            {
                ++rampQuads;
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ(corners[i].z, 9.0f);
                lowest = std::min(lowest, corners[0].y);
                continue;
            }
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(sameVector(corners[i], {0.0f, 0.0f, 0.0f, 0.0f})) << "quad " << quad;
        }
        EXPECT_EQ(rampQuads, item.rampQuads);
        EXPECT_GE(lowest, 0.0f);
        if (item.rampQuads < 2 || item.rampQuads == item.segments)
            continue;

        // The tip quad runs from 1 - x to 1, the one behind it is 1 - x all
        // over, and each further one joins the quad after it.
        const float step = 1.0f / (std::floor(static_cast<float>(item.segments) * item.headLength) - 1.0f);
        const int32_t tip = root.tipIndex();
        const int32_t behind = tip == 0 ? item.segments - 1 : tip - 1;
        EXPECT_EQ(root.texCoord(4 * tip).y, 1.0f - step);
        EXPECT_EQ(root.texCoord(4 * tip + 2).y, 1.0f);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(root.texCoord(4 * behind + i).y, 1.0f - step);
        for (int32_t quad = behind, after = tip, n = 1; n < rampQuads; ++n)
        {
            EXPECT_TRUE(sameVector(root.texCoord(4 * quad + 2), root.texCoord(4 * after + 1)));
            EXPECT_TRUE(sameVector(root.texCoord(4 * quad + 3), root.texCoord(4 * after)));
            after = quad;
            quad = quad == 0 ? item.segments - 1 : quad - 1;
        }
    }
}

TEST(TreeSimulation, StepsOfFourHundredthsFollowTheTime)
{
    const struct
    {
        float seconds; // after the start
        int32_t steps;
    } cases[] = {
        {-1.0f, 0},                // before the start: a restart
        {0.0f, 0},                 // at the start: a restart
        {0.04f, 0},                // not more than one step past it: a restart
        {0.041f, 2},               // at the start and one step later
        {0.1f, 3},   {5.02f, 126}, // a jump of seconds is caught up at once
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.seconds);
        Plant plant;
        plant.scene.times.clear();
        plant.updateTo(item.seconds);
        const mivoTreeSimulation& simulation = plant.simulation;
        EXPECT_EQ(simulation.stepCount(), item.steps);
        EXPECT_EQ(simulation.updateCount(), item.steps == 0 ? 0 : 1);
        EXPECT_EQ(simulation.root()->length(), std::min(item.steps, 200));
        if (item.steps == 0)
        {
            EXPECT_TRUE(plant.scene.times.empty());
            EXPECT_EQ(simulation.clock(), kStart);
            continue;
        }
        // The scene is set to each step's clock, then given its time back.
        ASSERT_EQ(plant.scene.times.size(), static_cast<size_t>(item.steps + 1));
        float clock = kStart;
        for (int32_t i = 0; i < item.steps; ++i, clock += 0.04f)
            EXPECT_EQ(plant.scene.times[i], clock) << "step " << i;
        EXPECT_EQ(plant.scene.times.back(), 7.5f);
        EXPECT_EQ(simulation.clock(), clock);
    }
}

TEST(TreeSimulation, ABackwardJumpPastTheFirstStepChangesNothing)
{
    Plant moved;
    Plant still;
    moved.updateTo(3.02f);
    still.updateTo(3.02f);
    moved.scene.times.clear();
    moved.updateTo(1.5f);
    EXPECT_TRUE(moved.scene.times.empty());
    EXPECT_EQ(moved.simulation.stepCount(), still.simulation.stepCount());
    EXPECT_TRUE(samePlant(*moved.simulation.root(), *still.simulation.root(), "root"));
    // Forward again, it grows on from where it stood.
    moved.updateTo(4.02f);
    still.updateTo(4.02f);
    EXPECT_TRUE(samePlant(*moved.simulation.root(), *still.simulation.root(), "root"));
}

TEST(TreeSimulation, RestartAndScrubGrowTheSamePlant)
{
    // Straight to 10 s: past one turn of the root's ring, with branches, heads
    // and deaths on the way.
    Plant straight;
    straight.updateTo(10.02f);
    const mivoTreeBranch& expected = *straight.simulation.root();
    ASSERT_EQ(expected.length(), 200);
    ASSERT_GT(branchCount(expected), 3);

    // Frame by frame at 30 frames a second, then back to the start and on.
    Plant replayed;
    for (int frame = 1; frame <= 300; ++frame)
        replayed.updateTo(static_cast<float>(frame) / 30.0f);
    replayed.updateTo(10.02f);
    EXPECT_TRUE(samePlant(*replayed.simulation.root(), expected, "root"));

    replayed.updateTo(0.0f);
    const mivoTreeBranch& restarted = *replayed.simulation.root();
    EXPECT_EQ(restarted.length(), 0); // no quad of the earlier growth is drawn again
    EXPECT_TRUE(restarted.children().empty());
    EXPECT_EQ(replayed.simulation.stepCount(), 0);
    replayed.updateTo(4.0f);
    replayed.updateTo(10.02f);
    EXPECT_TRUE(samePlant(*replayed.simulation.root(), expected, "root"));

    // Another seed grows another plant.
    mivoTreeParameters other;
    other.seed = 301;
    Plant different(other);
    different.updateTo(10.02f);
    EXPECT_FALSE(samePlant(*different.simulation.root(), expected, "root"));
}

// A seek an hour into the plant's time, caught up in one update whose
// parameters follow no time (read once, the scene's clock left alone), grows
// the plant of 30 frames a second whose every step moves the scene's clock.
// The root sprouts every 100 to 300 steps, so that few branches live at once
// and the two hours of growth stay cheap; its children sprout, open their
// heads and die on the way.
TEST(TreeSimulation, AnHourCaughtUpAtOnceGrowsThePlantOfFrameByFrame)
{
    mivoTreeParameters sparse;
    sparse.rootBranchPeriod = 1.0f;
    Plant framed(sparse);
    int32_t mostBranches = 0;
    for (int frame = 1; frame <= 30 * 3600; ++frame)
    {
        framed.updateTo(static_cast<float>(frame) / 30.0f);
        mostBranches = std::max(mostBranches, framed.simulation.plantSize().branches);
    }
    framed.updateTo(3600.02f);
    EXPECT_GT(mostBranches, 2);

    Plant jumped(sparse);
    jumped.scene.followTime = false;
    jumped.scene.times.clear();
    jumped.updateTo(3600.02f);
    EXPECT_FALSE(jumped.simulation.behind());
    EXPECT_EQ(jumped.scene.times, std::vector<float>{7.5f}) << "only given its time back";
    EXPECT_EQ(jumped.simulation.stepCount(), framed.simulation.stepCount());
    EXPECT_EQ(jumped.simulation.clock(), framed.simulation.clock());
    EXPECT_EQ(jumped.simulation.random().state(), framed.simulation.random().state());
    EXPECT_EQ(jumped.simulation.plantSize().branches, framed.simulation.plantSize().branches);
    EXPECT_TRUE(samePlant(*jumped.simulation.root(), *framed.simulation.root(), "root"));
}

TEST(TreeSimulation, AStartDrawsOneNumberMoreThanARestart)
{
    TestScene scene;
    mivoTreeSimulation simulation("tree");
    mivoTreeParameters parameters;
    parameters.seed = 1234;
    simulation.setParameters(parameters);
    simulation.start(parameters, kStart);
    // Life, period and growth rate of the root, then its sprout period again.
    EXPECT_EQ(simulation.random().state(), stateAfter(1234, 4));
    EXPECT_EQ(simulation.segmentCount(), 200);
    EXPECT_EQ(simulation.root()->sproutIndex(), -1);
    EXPECT_EQ(simulation.clock(), kStart);

    simulation.update(kStart, kStart, scene);
    EXPECT_EQ(simulation.random().state(), stateAfter(1234, 3));
}

TEST(TreeSimulation, AnimatedParametersActAtTheirStepsTime)
{
    Plant plant;
    // The root turns a right angle per step from 0.1 s after the start.
    plant.scene.animate = [](float time, mivoTreeParameters& parameters)
    {
        if (time > kStart + 0.1f)
            parameters.rootRotation = 90.0f;
    };
    plant.updateTo(0.18f); // steps at 0, 0.04, 0.08, 0.12 and 0.16
    ASSERT_EQ(plant.simulation.stepCount(), 5);
    const mivoVector4& direction = plant.simulation.root()->direction();
    EXPECT_NEAR(direction.x, 0.0f, 1e-6f);
    EXPECT_NEAR(direction.y, -1.0f, 1e-6f);
    EXPECT_EQ(plant.scene.sceneTime, 7.5f);
}

TEST(TreeSimulation, BranchCases)
{
    struct Case
    {
        const char* name;
        std::function<void(mivoTreeParameters&)> set;
        // Checked after every step; `seen` collects what the run must show.
        std::function<void(const mivoTreeBranch& root, int32_t& seen)> check;
        int32_t seenAtLeast;
    };
    int32_t previousChildren = 0;
    const Case cases[] = {
        {"a child stops sprouting at \"mcb\" children, the root never does",
         [](mivoTreeParameters& p) { p.maximumChildren = 1; },
         [](const mivoTreeBranch& root, int32_t& seen)
         {
             forEachChild(root,
                          [](const mivoTreeBranch& child)
                          {
                              EXPECT_LE(child.children().size(), 1u);
                              if (!child.children().empty())
                              {
                                  EXPECT_FALSE(child.canSprout());
                              }
                          });
             if (root.children().size() >= 2)
                 ++seen;
         },
         1},
        {"with \"af\" 0.5 only children of at most 50 segments open a head", [](mivoTreeParameters&) {},
         [](const mivoTreeBranch& root, int32_t& seen)
         {
             forEachChild(root,
                          [&](const mivoTreeBranch& child)
                          {
                              if (!child.head())
                                  return;
                              EXPECT_LE(child.segmentCount(), 50);
                              ++seen;
                          });
         },
         1},
        {"a sprout period truncated to 0 never sprouts", [](mivoTreeParameters& p) { p.rootBranchPeriod = 0.001f; },
         [](const mivoTreeBranch& root, int32_t& seen)
         {
             EXPECT_TRUE(root.children().empty());
             EXPECT_LT(root.sproutCountdown(), 0);
             ++seen;
         },
         1},
        {"a growth rate truncated to 0 leaves a child unGrown until its life runs out",
         [](mivoTreeParameters& p) { p.growthSpeed = 0.001f; },
         [&](const mivoTreeBranch& root, int32_t& seen)
         {
             for (const auto& child : root.children())
             {
                 EXPECT_EQ(child->length(), 0);
                 EXPECT_EQ(child->growthRate(), 0);
                 EXPECT_TRUE(child->children().empty());
             }
             const int32_t children = static_cast<int32_t>(root.children().size());
             if (children < previousChildren)
                 ++seen; // one has died and gone
             previousChildren = children;
         },
         1},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        mivoTreeParameters parameters;
        item.set(parameters);
        Plant plant(parameters);
        int32_t seen = 0;
        previousChildren = 0;
        plant.stepThrough(1500, [&](const mivoTreeBranch& root) { item.check(root, seen); });
        EXPECT_GE(seen, item.seenAtLeast);
    }
}

TEST(TreeSimulation, WidthsSizesAndSproutingUseRealRatios)
{
    Plant plant;
    std::vector<float> headSizes;
    int32_t sproutingChildren = 0;
    plant.stepThrough(1500,
                      [&](const mivoTreeBranch& root)
                      {
                          for (const auto& child : root.children())
                              sproutingChildren += child->canSprout() && child->children().empty() ? 1 : 0;
                          forEachChild(root,
                                       [&](const mivoTreeBranch& child)
                                       {
                                           if (child.head())
                                               headSizes.push_back(child.head()->targetSize());
                                       });
                      });
    // Children of a third or more of the root's segments may sprout.
    EXPECT_GT(sproutingChildren, 0);
    // Head sizes spread over minimum + [0, range).
    ASSERT_GT(headSizes.size(), 2u);
    const auto [smallest, largest] = std::minmax_element(headSizes.begin(), headSizes.end());
    EXPECT_GE(*smallest, 0.1f);
    EXPECT_LT(*largest, 1.1f);
    EXPECT_GT(*largest - *smallest, 0.1f);

    // A child's strip narrows from its base to half its width at the far end.
    int32_t pairs = 0;
    forEachChild(*plant.simulation.root(),
                 [&](const mivoTreeBranch& child)
                 {
                     const float n = static_cast<float>(child.segmentCount());
                     for (int32_t tip = 1; tip <= child.tipIndex(); ++tip, ++pairs)
                     {
                         const float width = (child.position(2 * tip + 1) - child.position(2 * tip)).length();
                         EXPECT_NEAR(width, 2.0f * child.halfWidth() * (1.0f - tip / (2.0f * n)), 1e-4f);
                     }
                 });
    EXPECT_GT(pairs, 10);
}

TEST(TreeSimulation, ADyingBranchWaitsForItsChildrenAndItsHead)
{
    mivoTreeParameters parameters;
    parameters.headFraction = 1.0f;
    parameters.lifeTime = 2.0f;
    parameters.growthSpeed = 0.2f;
    mivoRandom random(17);
    const mivoTreeGrowth growth{random, parameters, 0.0f};
    mivoTreeBranch branch(growth, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, 40, 2, 1.0f, 0.0f, true);
    ASSERT_GT(branch.growthRate(), 0);

    int32_t waited = 0;
    bool closed = false;
    int32_t steps = 0;
    for (; steps < 2000 && !(branch.life() <= 0 && branch.length() <= 0); ++steps)
    {
        const bool dying = branch.dying();
        const bool waits = !branch.children().empty() || (branch.head() && branch.head()->size() > 0.0f);
        const int32_t length = branch.length();
        branch.stepChild(growth);
        if (dying)
        {
            EXPECT_EQ(branch.life(), 0);
        }
        if (dying && waits)
        {
            EXPECT_EQ(branch.length(), length) << "step " << steps;
            ++waited;
        }
        if (branch.head() && branch.head()->closing())
        {
            EXPECT_TRUE(branch.dying());
            closed = true;
        }
        if (!dying && branch.dying())
            forEachChild(branch, [](const mivoTreeBranch& child) { EXPECT_TRUE(child.dying()); });
    }
    EXPECT_LT(steps, 2000) << "the branch never died";
    EXPECT_TRUE(closed);
    EXPECT_GT(waited, 0);
}

class TreeSimulationFaults : public mivoTestFixture
{
};

TEST_F(TreeSimulationFaults, BranchesOfFewerThanTwoPointsAreNeverMade)
{
    const struct
    {
        int32_t segments;
        float childSegments;
        int32_t rootSegments;
    } cases[] = {
        {1, 0.66f, 2},    {0, 0.66f, 2}, {-3, 0.66f, 2}, {200, 0.01f, 200}, // every child would have 0 or 1 point
        {200, 0.3f, 200},                                                   // great-grandchildren of 1 to 5 points
        {3, 0.66f, 3},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(std::to_string(item.segments) + " segments, children " + std::to_string(item.childSegments));
        clearLog();
        mivoTreeParameters parameters;
        parameters.segmentCount = item.segments;
        parameters.childSegments = item.childSegments;
        Plant plant(parameters);
        EXPECT_EQ(plant.simulation.root()->segmentCount(), item.rootSegments);
        EXPECT_EQ(logCount("WARNING: tree: \"nseg\""), item.segments < 2 ? 1 : 0);
        plant.stepThrough(
            800, [](const mivoTreeBranch& root)
            { forEachChild(root, [](const mivoTreeBranch& child) { ASSERT_GE(child.segmentCount(), 2); }); });
    }
}

// Children that grow longer than their parents, or never die, would grow
// the plant without end: a plant holding its most branches or vertices
// sprouts no more, and its branches count themselves out when they go.
TEST_F(TreeSimulationFaults, AFullPlantSproutsNoMoreChildren)
{
    const struct
    {
        const char* what;
        int32_t branches;
        int64_t vertices;
        bool sprouts;
    } cases[] = {
        {"room to grow", 0, 0, true},
        {"its most branches with the parent", mivoTreeBranch::kMaxPlantBranches - 1, 0, false},
        {"its most vertices with the parent", 0, mivoTreeBranch::kMaxPlantVertices - 80, false},
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE(item.what);
        mivoTreeParameters parameters;
        parameters.rootBranchPeriod = 0.05f; // the first sprout within a few segments
        parameters.lifeTime = 10.0f;
        mivoRandom random(17);
        mivoTreePlantSize plant;
        plant.branches = item.branches;
        plant.vertices = item.vertices;
        const mivoTreeGrowth growth{random, parameters, 0.0f, &plant};
        {
            // 40 points of 2 vertices.
            mivoTreeBranch branch(growth, {0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f}, 40, 2, 1.0f, 0.0f, true);
            EXPECT_EQ(plant.branches, item.branches + 1);
            EXPECT_EQ(plant.vertices, item.vertices + 80);
            for (int32_t step = 0; step < 100 && branch.sproutIndex() < 0; ++step)
                branch.stepChild(growth);
            ASSERT_GE(branch.sproutIndex(), 0) << "the branch came to sprout";
            EXPECT_EQ(branch.children().empty(), !item.sprouts);
            EXPECT_EQ(plant.full, !item.sprouts);
            EXPECT_LE(plant.branches, std::max(item.branches + 1, mivoTreeBranch::kMaxPlantBranches));
            EXPECT_LE(plant.vertices, std::max(item.vertices + 80, mivoTreeBranch::kMaxPlantVertices));
        }
        EXPECT_EQ(plant.branches, item.branches);
        EXPECT_EQ(plant.vertices, item.vertices);
    }
}

TEST(TreeSimulation, AClockThatNoLongerMovesStopsTheCatchUp)
{
    TestScene scene;
    mivoTreeSimulation simulation("tree");
    const float late = 2097152.0f; // 2^21 s: 0.04 is below half a float step there
    simulation.start({}, late);
    simulation.update(late, late + 1.0f, scene);
    EXPECT_EQ(simulation.stepCount(), 1);
    EXPECT_EQ(scene.sceneTime, 7.5f);
}
} // namespace
