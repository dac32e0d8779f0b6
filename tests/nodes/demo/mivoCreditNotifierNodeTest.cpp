/*
 * Checks how a credit notifier turns draws into viewing time, and viewing time into a collected
 * credit. The fixture places the crate, moves a clock of its own and calls the notifier's draw, so
 * a test decides for each draw where the crate is and how many milliseconds have passed. Outputs
 * are pulled through a separate tick, which lets a test read progress without adding viewing time.
 * Collections land in the process-wide mivoDemoProgress and in the log. The last test draws
 * nothing and asks inView directly which views count.
 */
#include "nodes/demo/mivoCreditNotifierNode.h"

#include "app/mivoWindow.h"
#include "graph/mivoCameraNode.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoView.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "tests/support/mivoDagFixture.h"
#include "tests/support/mivoTestMeshes.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
// A credit: a notifier with a unit crate below it, looked at through a view
// whose frustum is the cube |x|, |y|, |z| <= 10, on a clock of our own.
class CreditNotifier : public mivoDagFixture
{
protected:
    // A static member can be passed as a plain function address, with no fixture object behind it;
    // s_now is static for the same reason.
    static uint32_t clock() { return s_now; }

    CreditNotifier() : m_view(nullptr)
    {
        // The progress object outlives each test, so leftovers must go first. The ten zeros then
        // give credit 4 an entry to be marked in; with an empty list nothing would be collected.
        mivoDemoProgress::instance().clear();
        mivoDemoProgress::instance().collectedCredits.assign(10, 0);
        mivoCreditNotifierNode::setClock(&clock);
        // Each row is a plane (a, b, c, d) whose inner side satisfies a*x + b*y + c*z + d >= 0.
        // The first gives x + 10 >= 0, so x >= -10; the second gives -x + 10 >= 0, so x <= 10.
        const float planes[6][4] = {{1, 0, 0, 10},  {-1, 0, 0, 10}, {0, 1, 0, 10},
                                    {0, -1, 0, 10}, {0, 0, 1, 10},  {0, 0, -1, 10}};
        for (int i = 0; i < 6; ++i)
            m_view.frustum().planes[i] = {planes[i][0], planes[i][1], planes[i][2], planes[i][3]};
        m_app.window()->setCurrentView(&m_view);
        m_notifier = add<mivoCreditNotifierNode>("credit", m_world);
        mivoMeshNode* crate = add<mivoMeshNode>("crateShape", m_notifier);
        mivoMesh* mesh = nullptr;
        mivoStatus status;
        crate->findAttribute("o").getMesh(status, mesh);
        mivoTestMeshes::build(*mesh, {{{-0.5f, -0.5f, 0}}, {{0.5f, -0.5f, 0}}, {{0.5f, 0.5f, 0}}}, false);
        crate->findAttribute("o").setMesh(status, mesh);
        crate->findAttribute("o").propagateDirty();
        // The box is set by hand because the triangle is flat at z = 0, while the tests want a
        // crate one unit deep on each axis.
        crate->setOwnBox(mivoBoundingBox({-0.5f, -0.5f, -0.5f, 1}, {0.5f, 0.5f, 0.5f, 1}));
        setFloat("ncon", 1.0f);
        setInt(m_notifier, "cn", 4);
        // The tests share s_now, so each one winds it back. Starting away from zero also matters:
        // a count measured from time zero would show 5000 on the first draw instead of 0.
        s_now = 5000;
    }
    ~CreditNotifier() override
    {
        // The window holds a pointer to m_view, which is destroyed right after this body, before
        // the base fixture; the pointer has to be dropped first.
        m_app.window()->setCurrentView(nullptr);
        mivoCreditNotifierNode::setClock(nullptr);
        mivoDemoProgress::instance().clear();
    }

    void setFloat(const std::string& name, float value)
    {
        mivoStatus status;
        m_notifier->findAttribute(name).setFloat(status, value);
        m_notifier->findAttribute(name).propagateDirty();
    }
    // The outputs follow the scene's tick "itime".
    float output(const std::string& name)
    {
        setInt(m_notifier, "itime", ++m_tick);
        mivoStatus status;
        // Expected progress lies between 0 and 1, so a read that leaves the value untouched fails
        // the check instead of passing as "no progress".
        float value = -1.0f;
        m_notifier->findAttribute(name).getFloat(status, value);
        return value;
    }
    int32_t intOutput(const std::string& name)
    {
        setInt(m_notifier, "itime", ++m_tick);
        mivoStatus status;
        int32_t value = -1;
        m_notifier->findAttribute(name).getInt(status, value);
        return value;
    }

    // Where the crate is, in how much of the view.
    enum Place
    {
        kIn,
        kPartly,
        kOut
    };
    // One draw reaching the credit, ms after the previous one.
    void drawAfter(int32_t ms, Place place = kIn)
    {
        // The crate reaches 0.5 to each side of x. At 0 it is wholly inside, at 10 it spans 9.5 to
        // 10.5 and straddles the plane x = 10, and at 20 it starts at 19.5, wholly outside.
        const float x = place == kIn ? 0.0f : place == kPartly ? 10.0f : 20.0f;
        setVector(m_notifier, "t", x, 0.0f, 0.0f);
        s_now += static_cast<uint32_t>(ms);
        // Boxes are recomputed after the move and before the draw; otherwise the draw would be
        // judged by where the crate stood last time.
        computeBoxes();
        m_notifier->draw(m_notifier->dagPaths()[0]);
    }

    static inline uint32_t s_now = 0;
    mivoView m_view;
    mivoCreditNotifierNode* m_notifier = nullptr;
    int32_t m_tick = 0;
};

TEST_F(CreditNotifier, CollectsOnTheFirstDrawAfterItsViewingTime)
{
    mivoDemoProgress& progress = mivoDemoProgress::instance();
    // 100 ms frames: the first only starts the clock.
    for (int frame = 0; frame <= 40; ++frame)
        drawAfter(frame == 0 ? 0 : 100);
    // Forty steps of 100 ms make 4000, the viewing time in force while "ptime" is left alone.
    // Progress is full at 4000 / 4000, but collecting takes a count above the limit, so it happens
    // at 4001, one draw later.
    EXPECT_EQ(m_notifier->accumulated(), 4000);
    EXPECT_FALSE(m_notifier->collected());
    EXPECT_EQ(intOutput("ip"), 1);
    EXPECT_FLOAT_EQ(output("ipf"), 1.0f);
    EXPECT_FALSE(progress.newCredit);
    drawAfter(1);
    EXPECT_TRUE(m_notifier->collected());
    EXPECT_EQ(progress.collectedCredits, (std::vector<int>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(progress.lastCollectedCredit, 4);
    EXPECT_TRUE(progress.newCredit);
    EXPECT_FLOAT_EQ(output("ipf"), 1.0f);
    // The log numbers the credit as the greetings panel numbers its cell.
    EXPECT_EQ(logCount("credit 5 collected by credit<br>"), 1) << logText();

    // Collected once: later draws reset the count and report full progress.
    drawAfter(100);
    EXPECT_EQ(m_notifier->accumulated(), 0);
    EXPECT_FLOAT_EQ(output("ipf"), 1.0f);
    // The restart forgets the collection.
    m_notifier->reset();
    EXPECT_FALSE(m_notifier->collected());
    // With the crate out of view, the outputs show the bare state after the reset: neither a count
    // nor an earlier collection holds the progress up.
    drawAfter(100, kOut);
    EXPECT_FLOAT_EQ(output("ipf"), 0.0f);
    EXPECT_EQ(intOutput("ip"), 0);
}

TEST_F(CreditNotifier, AShadowMapDrawBetweenFramesNeitherCountsNorBreaksTheCount)
{
    mivoView shadow(nullptr);
    shadow.setDepthOnly(true);
    shadow.frustum() = m_view.frustum();
    setInt(m_notifier, "ptime", 300);
    for (int frame = 0; frame <= 4; ++frame)
    {
        drawAfter(frame == 0 ? 0 : 100);
        // The light's view does not hold the crate; its draw comes between two frames.
        m_app.window()->setCurrentView(&shadow);
        // The pass adds no time, but an out-of-view draw would set the count to 0 if it were
        // treated like a frame's draw.
        drawAfter(0, kOut);
        m_app.window()->setCurrentView(&m_view);
    }
    // The frames count 0, 100, 200, 300 and 400 ms. Only the last exceeds 300, so a single reset
    // on the way would leave the credit uncollected.
    EXPECT_TRUE(m_notifier->collected());
}

// A picture of the scene whose opacity follows the progress is drawn in the
// light's shadow pass too, and reads the outputs there: they report the
// count as it stands, and the count goes on.
TEST_F(CreditNotifier, ProgressReadInAShadowMapPassNeitherBreaksTheCount)
{
    mivoView shadow(nullptr);
    shadow.setDepthOnly(true);
    // The light looks away from the crate.
    shadow.frustum() = m_view.frustum();
    // This plane keeps x - 50 >= 0, which the crate at x = 0 fails, so an output that judged
    // visibility by the current view would lose the count.
    shadow.frustum().planes[0] = {1, 0, 0, -50};
    setInt(m_notifier, "ptime", 300);
    std::vector<float> progress;
    std::vector<int32_t> inProgress;
    for (int frame = 0; frame <= 4; ++frame)
    {
        drawAfter(frame == 0 ? 0 : 100);
        m_app.window()->setCurrentView(&shadow);
        progress.push_back(output("ipf"));
        inProgress.push_back(intOutput("ip"));
        m_app.window()->setCurrentView(&m_view);
    }
    EXPECT_TRUE(m_notifier->collected());
    // The counts 0, 100, 200 and 300 are divided by 300. The fifth frame collects at 400, and
    // progress stays at 1 instead of rising to 4/3.
    EXPECT_EQ(progress, (std::vector<float>{0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f, 1.0f}));
    EXPECT_EQ(inProgress, (std::vector<int32_t>{0, 1, 1, 1, 1}));
}

TEST_F(CreditNotifier, ViewingMustBeContinuous)
{
    struct Step
    {
        const char* what;
        int32_t ms;
        Place place;
        int32_t accumulated;
    };
    // The rows are one sequence on one notifier: each count builds on the draws before it, so a
    // row can't be moved or removed alone.
    const Step steps[] = {
        {"partly in view never starts a count", 0, kPartly, 0},
        {"still partly", 100, kPartly, 0},
        {"wholly in view starts it", 100, kIn, 0},
        {"", 150, kIn, 150},
        {"once running, partly in view goes on", 150, kPartly, 300},
        {"a gap of 200 ms is allowed", 200, kIn, 500},
        {"a gap of 201 ms starts again", 201, kIn, 0},
        {"the next draw restarts the clock", 50, kIn, 0},
        {"", 100, kIn, 100},
        {"turning away for one frame resets", 16, kOut, 0},
        {"back in view, counted from the last counted draw", 16, kIn, 32},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        drawAfter(step.ms, step.place);
        // The 201 ms gap clears the clock along with the count, so the draw 50 ms later still
        // gives 0. Turning away clears only the count: the next draw measures from the last
        // counted one, 16 + 16 = 32.
        EXPECT_EQ(m_notifier->accumulated(), step.accumulated);
    }
}

TEST_F(CreditNotifier, CountsOnlyWhileEnabledAsAnInteger)
{
    // The fraction is cut off before the comparison with 1, so 1.7 enables and 0.5 doesn't. Values
    // that no int32_t can hold, 1e10 and NaN, leave the notifier disabled.
    const std::pair<float, int32_t> table[] = {
        {0.0f, 0}, {0.5f, 0},  {1.0f, 100}, {1.7f, 100},
        {2.0f, 0}, {-0.5f, 0}, {1e10f, 0},  {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& [enable, accumulated] : table)
    {
        SCOPED_TRACE(enable);
        m_notifier->reset();
        setFloat("ncon", enable);
        drawAfter(0);
        drawAfter(100);
        EXPECT_EQ(m_notifier->accumulated(), accumulated);
    }
}

TEST_F(CreditNotifier, CreditNumbersThatCannotBeMarked)
{
    mivoDemoProgress& progress = mivoDemoProgress::instance();
    struct Case
    {
        const char* what;
        int32_t credit;
        size_t entries;
        bool collects;
        int32_t marked;
    };
    const Case cases[] = {
        {"a negative credit never collects", -1, 10, false, -1},
        {"without a credit list nothing is marked", 2, 0, false, -1},
        {"beyond the last entry marks the last", 25, 10, true, 9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        clearLog();
        m_notifier->reset();
        progress.collectedCredits.assign(c.entries, 0);
        progress.newCredit = false;
        setInt(m_notifier, "cn", c.credit);
        setInt(m_notifier, "ptime", 300);
        drawAfter(0);
        // Six draws make 600 ms, twice the viewing time, so a row that doesn't collect had ample
        // chance to. The row that does collects at the fourth, at 400 ms.
        for (int frame = 0; frame < 6; ++frame)
            drawAfter(100);
        EXPECT_EQ(m_notifier->collected(), c.collects);
        EXPECT_EQ(progress.newCredit, c.collects);
        if (c.collects)
        {
            // The index is cast only in this branch, where marked is a real entry; the other rows
            // carry -1. Credit 25 in a list of ten ends at index 9 and is logged as 10.
            EXPECT_EQ(progress.collectedCredits[size_t(c.marked)], 1);
            EXPECT_EQ(progress.lastCollectedCredit, c.marked);
            EXPECT_EQ(logCount("credit " + std::to_string(c.marked + 1) + " collected by credit<br>"), 1) << logText();
            continue;
        }
        // The count holds at the viewing time, and the progress is full.
        EXPECT_EQ(m_notifier->accumulated(), 300);
        EXPECT_FLOAT_EQ(output("ipf"), 1.0f);
        EXPECT_EQ(progress.collectedCredits, std::vector<int>(c.entries, 0));
        EXPECT_EQ(logCount("collected by"), 0) << logText();
    }
}

TEST_F(CreditNotifier, ACameraSetLimitsTheViewsThatCount)
{
    auto* camera = add<mivoCameraNode>("cameraShape", m_world);
    auto* other = add<mivoCameraNode>("otherShape", m_world);
    mivoObjectSetNode cameras("cameras", nullptr);
    mivoStatus status;
    camera->findAttribute("iog[0]").connect(status, cameras.findAttribute("dsm[0]"));
    ASSERT_TRUE(status.ok());
    // The set's partition number feeds "pcnr"; the notifier asks the set for its members.
    cameras.findAttribute("pcnr").connect(status, m_notifier->findAttribute("pcnr"));
    ASSERT_TRUE(status.ok());
    computeBoxes();
    mivoDagPath* path = m_notifier->dagPaths()[0];
    // Both cameras get the same frustum around the crate, so membership in the set alone can make
    // their answers differ.
    for (mivoCameraNode* looking : {camera, other})
        looking->renderTarget()->frustum() = m_view.frustum();
    m_app.window()->setCurrentView(other->renderTarget());
    EXPECT_EQ(m_notifier->inView(path), 0);
    m_app.window()->setCurrentView(camera->renderTarget());
    EXPECT_EQ(m_notifier->inView(path), 1);
    // Without a view nothing is in view.
    m_app.window()->setCurrentView(nullptr);
    EXPECT_EQ(m_notifier->inView(path), 0);
    // The set is a local while the notifier belongs to the fixture, so the connection is undone
    // while both ends still exist.
    cameras.findAttribute("pcnr").disconnect(status, m_notifier->findAttribute("pcnr"));
}
} // namespace
