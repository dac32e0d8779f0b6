#include "render/mivoPassLog.h"

#include "render/mivoRenderTargetSet.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoRecordingRenderer.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Plays a script of what nodes ask of the renderer into a recorder, one
// command a line:
//   ask <node> ... done      the node asks for what is between
//   bind <t>[+<t>...]        binds the named targets ("window": none)
//   push / pop               saves the bound targets / binds the saved ones again
//   clear c|d|cd             clears colour and/or depth
//   draw                     draws into the bound targets
//   read <t>                 a shader samples the target
//   copy <from> <to>         copies one target over another
//   frame <label>            the frame is shown
// Targets a, b, c are colour targets, z a depth target.
class PassScript : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        m_app.setRenderer(&m_renderer);
        mivoStatus status;
        for (const char* name : {"a", "b", "c", "z"})
        {
            mivoTextureHolder& holder = m_holders[name];
            holder.createRenderTarget(status, 64, 64, *name == 'z' ? UNCOMPRESSED_DEPTH24 : UNCOMPRESSED_BYTES,
                                      *name == 'z' ? 1 : 4, name, false);
            static_cast<mivoFakeTexture*>(holder.texture())->setName(name);
        }
    }
    void TearDown() override
    {
        m_holders.clear();
        m_app.setRenderer(nullptr);
    }

    mivoRenderTargetSet targets(const std::string& names)
    {
        mivoRenderTargetSet set;
        if (names == "window")
            return set;
        std::istringstream parts(names);
        size_t i = 0;
        for (std::string name; std::getline(parts, name, '+') && i < set.targets.size();)
            set.targets[i++] = &m_holders.at(name);
        return set;
    }

    // The faults found so far; the recorder keeps recording.
    std::vector<std::string> play(mivoPassLog& recorder, const std::string& script)
    {
        recorder.start();
        std::vector<std::unique_ptr<mivoPassAsker>> askers;
        std::vector<mivoRenderTargetSet> saved;
        mivoRenderTargetSet bound;
        std::istringstream lines(script);
        for (std::string line; std::getline(lines, line);)
        {
            std::istringstream words(line);
            std::string command, first, second;
            words >> command >> first >> second;
            if (command == "ask")
                askers.push_back(std::make_unique<mivoPassAsker>([first] { return first; }));
            else if (command == "done")
                askers.pop_back();
            else if (command == "bind")
            {
                bound = targets(first);
                mivoPassLog::bound(bound);
            }
            else if (command == "push")
            {
                saved.push_back(bound);
                mivoPassLog::pushedTargets();
            }
            else if (command == "pop")
            {
                bound = saved.back();
                saved.pop_back();
                mivoPassLog::poppingTargets();
                mivoPassLog::bound(bound);
            }
            else if (command == "clear")
                mivoPassLog::cleared((first.find('c') != std::string::npos ? 1u : 0u) |
                                     (first.find('d') != std::string::npos ? 2u : 0u));
            else if (command == "draw")
                mivoPassLog::drew();
            else if (command == "read")
                mivoPassLog::read(&m_holders.at(first));
            else if (command == "copy")
            {
                mivoPassLog::sidePass();
                mivoPassLog::copied(&m_holders.at(first), &m_holders.at(second));
            }
            else if (command == "frame")
                recorder.endFrame(first);
        }
        return recorder.faults();
    }

    mivoTestApp m_app;
    mivoRecordingRenderer m_renderer;
    std::map<std::string, mivoTextureHolder> m_holders;
};

struct ScriptCase
{
    const char* name;
    const char* script;
    std::vector<std::string> faults;
};

TEST_F(PassScript, FindsTheWastedAndRepeatedPasses)
{
    const ScriptCase kCases[] = {
        {"a camera's target read by the window's pass",
         "ask cam\nbind a+z\nclear cd\ndraw\ndraw\ndone\nbind window\nclear c\nread a\ndraw\nframe one\n",
         {}},
        {"a target drawn and cleared again unread",
         "ask blur\nbind a\nclear c\ndraw\ndone\nask glow\nbind a\nclear c\ndraw\ndone\nbind window\nread "
         "a\nframe one\n",
         {"one: 'a' drawn by blur is cleared by glow before anything read it"}},
        {"a target cleared twice with nothing drawn between",
         "ask cam\nbind a\nclear c\nclear c\ndraw\ndone\nread a\nframe one\n",
         {"one: 'a' is cleared by cam and again by cam with nothing drawn between"}},
        {"the window cleared twice; its own picture is never read",
         "bind window\nclear cd\nask show\nbind window\nclear c\ndraw\ndone\nframe one\n",
         {"one: the window is cleared by window and again by show with nothing drawn between"}},
        {"a depth target is never read",
         "ask cam\nbind a+z\nclear cd\ndraw\ndone\nread a\nask cam\nbind b+z\nclear cd\ndraw\ndone\nread b\nframe "
         "one\n",
         {}},
        {"a target unread at the frame's end, cleared first in the next frame",
         "ask tree\nbind a\nclear c\ndraw\ndone\nframe one\nask tree\nbind a\nclear c\ndraw\ndone\nread a\nframe "
         "two\n",
         {"two: 'a' drawn by tree in the frame before is cleared by tree before anything read it"}},
        {"a feedback target read in the next frame before it is drawn anew",
         "ask water\nbind a\nclear c\ndraw\ndone\nframe one\nask water\nread a\nbind b\nclear c\ndraw\ndone\nread "
         "b\nask water\nbind a\nclear c\ndraw\ndone\nframe two\n",
         {}},
        {"a node asking the same pass twice",
         "ask post\nbind a\nclear c\nread c\ndraw\ndone\nbind window\nread a\ndraw\nask post\nbind a\nclear "
         "c\nread c\ndraw\ndone\nbind window\nread a\ndraw\nframe one\n",
         {"one: post draws into 'a' in two separate evaluations or draws"}},
        {"a node asking the same pass twice in one evaluation",
         "ask post\nbind a\nclear c\nread c\ndraw\nbind window\nread a\ndraw\nbind a\nclear c\nread c\ndraw\n"
         "bind window\nread a\ndraw\ndone\nframe one\n",
         {"one: post asks the same pass into 'a' twice"}},
        {"a node drawn again within its own draw is in the same call",
         "ask glow\nbind a\nclear c\nread c\ndraw\nask glow\nbind b\nclear c\nread a\ndraw\ndone\nbind a\nclear "
         "c\nread b\ndraw\ndone\nbind window\nread a\ndraw\nframe one\n",
         {}},
        {"ping-pong passes read what the other drew anew",
         "ask src\nbind a\nclear c\ndraw\ndone\nask blur\nbind b\nclear c\nread a\ndraw\nbind a\nclear c\nread "
         "b\ndraw\nbind b\nclear c\nread a\ndraw\ndone\nread b\nframe one\n",
         {}},
        {"a copy over a target nobody read",
         "ask cam\nbind a\nclear c\ndraw\ndone\nask dof\ncopy a b\ncopy a b\ndone\nread b\nframe one\n",
         {"one: dof asks the same pass into 'b' twice",
          "one: 'b' drawn by dof is copied over by dof before anything read it"}},
        {"a further colour target cleared every frame and never read",
         "ask cam\nbind a+b\nclear c\ndraw\ndone\nread a\nframe one\nask cam\nbind a+b\nclear c\ndraw\ndone\n"
         "read a\nframe two\n",
         {"two: 'b' drawn by cam in the frame before is cleared by cam before anything read it"}},
        {"a further colour target read after its pass",
         "ask cam\nbind a+b\nclear c\ndraw\ndone\nread a\nread b\nframe one\nask cam\nbind a+b\nclear "
         "c\ndraw\ndone\nread a\nread b\nframe two\n",
         {}},
        {"a further colour target cleared twice with nothing drawn between",
         "ask cam\nbind a+b\nclear c\ndone\nask sky\nbind c+b\nclear c\ndraw\ndone\nread a\nread b\nread "
         "c\nframe one\n",
         {"one: 'b' is cleared by cam and again by sky with nothing drawn between"}},
        {"a nested pass returns to the outer one",
         "ask cam\nbind a+z\nclear cd\ndraw\npush\nask glass\nbind c\nclear c\ndraw\ndone\npop\nread c\ndraw\ndone\n"
         "bind window\nread a\ndraw\nframe one\n",
         {}},
    };
    for (const ScriptCase& test : kCases)
    {
        SCOPED_TRACE(test.name);
        mivoPassLog recorder;
        EXPECT_EQ(play(recorder, test.script), test.faults);
        EXPECT_EQ(mivoPassLog::active(), &recorder);
    }
    EXPECT_EQ(mivoPassLog::active(), nullptr);
}

// The passes of a frame, each with its asker, targets, clears, draws and
// reads; a restored bind continues its pass; targets still unread when
// recording stops are not judged.
TEST_F(PassScript, RecordsEachPassOfTheFrame)
{
    mivoPassLog recorder;
    EXPECT_EQ(play(recorder, "ask cam\nbind a+z\nclear cd\ndraw\npush\nask glass\nbind c\nclear c\ndraw\ndone\npop\n"
                             "read c\ndraw\ndone\nask dof\ncopy a b\ndone\nbind window\nclear cd\nread b\ndraw\n"
                             "frame one\nask cam\nbind a+z\nclear cd\ndraw\ndone\n"),
              std::vector<std::string>());
    recorder.stop();
    const std::vector<mivoRecordedPass>& passes = recorder.lastFramePasses();
    ASSERT_EQ(passes.size(), 4u);
    EXPECT_EQ(passes[0].asker, "cam");
    EXPECT_EQ(passes[0].targetNames, "a+z");
    EXPECT_EQ(passes[0].clears, 1);
    EXPECT_EQ(passes[0].clearFlags, 3u);
    EXPECT_EQ(passes[0].draws, 2);
    ASSERT_EQ(passes[0].reads.size(), 1u);
    EXPECT_EQ(passes[0].reads[0].first, m_holders.at("c").texture());
    EXPECT_EQ(passes[1].asker, "glass");
    EXPECT_EQ(passes[1].targetNames, "c");
    EXPECT_EQ(passes[2].asker, "dof");
    EXPECT_TRUE(passes[2].copy);
    EXPECT_EQ(passes[2].targetNames, "b");
    EXPECT_EQ(passes[3].asker, "window");
    EXPECT_EQ(passes[3].targetNames, "window");
    EXPECT_EQ(passes[3].drawers, std::vector<std::string>{"window"});
    // Nothing reaches a stopped recorder.
    mivoPassLog::cleared(1);
    recorder.endFrame("two");
    EXPECT_TRUE(recorder.faults().empty());
}

// Told of every change of pass or drawer; call k gives the work before it k
// milliseconds and one fragment.
class PassLogCountingMeter : public mivoPassMeter
{
public:
    void measure(double& milliseconds, uint64_t& fragments, bool more) override
    {
        milliseconds = ++m_calls;
        fragments = 1;
        lasts += more ? 0 : 1;
    }
    int lasts = 0;

private:
    int m_calls = 0;
};

// Each piece of work is measured when the next one starts: a pass's clear,
// each drawer's draws within it, a nested pass and the outer one it returns
// to, a copy, and the window's pass at the frame's end.
TEST_F(PassScript, AMeterMeasuresTheWorkOfEachPassAndDrawer)
{
    mivoPassLog recorder;
    PassLogCountingMeter meter;
    recorder.setMeter(&meter, true);
    // The meter is called before each line marked with its call's number;
    // the last call ends the frame: 1 clear, 2 draw, 3 clear, 4 draw, 5 draw
    // (cam again), 6 draw (sky), 7 copy, 8 clear, 9 draw, 10 frame.
    play(recorder, "ask cam\nbind a+z\nclear cd\ndraw\npush\nask glass\nbind c\nclear c\ndraw\ndone\npop\n"
                   "draw\nask sky\ndraw\ndone\ndone\nask dof\ncopy a b\ndone\nbind window\nclear c\nread "
                   "b\ndraw\nframe one\n");
    recorder.stop();
    EXPECT_EQ(meter.lasts, 1);
    const std::vector<mivoRecordedPass>& passes = recorder.lastFramePasses();
    ASSERT_EQ(passes.size(), 4u);
    struct Expected
    {
        const char* targets;
        double milliseconds;
        uint64_t fragments;
        std::vector<std::string> drawers;
        std::vector<double> drawerMilliseconds;
    };
    const Expected expected[] = {
        {"a+z", 2 + 3 + 6 + 7, 4, {"cam", "sky"}, {3 + 6, 7}},
        {"c", 4 + 5, 2, {"glass"}, {5}},
        {"b", 8, 1, {"dof"}, {}},
        {"window", 9 + 10, 2, {"window"}, {10}},
    };
    for (size_t i = 0; i < passes.size(); ++i)
    {
        SCOPED_TRACE(expected[i].targets);
        EXPECT_EQ(passes[i].targetNames, expected[i].targets);
        EXPECT_EQ(passes[i].milliseconds, expected[i].milliseconds);
        EXPECT_EQ(passes[i].fragments, expected[i].fragments);
        EXPECT_EQ(passes[i].drawers, expected[i].drawers);
        EXPECT_EQ(passes[i].drawerMilliseconds, expected[i].drawerMilliseconds);
    }
    EXPECT_EQ(passes[0].targetFormat, "64x64 RGBA8+DEPTH24");
    EXPECT_EQ(passes[3].targetFormat, "");

    // Without drawers a pass's work is measured whole: one call fewer for
    // the camera's second drawer and none for a drawer after a clear.
    mivoPassLog passesOnly;
    PassLogCountingMeter whole;
    passesOnly.setMeter(&whole);
    play(passesOnly, "ask cam\nbind a+z\nclear cd\ndraw\nask sky\ndraw\ndone\ndone\nbind window\nclear "
                     "c\nread a\ndraw\nframe one\n");
    passesOnly.stop();
    ASSERT_EQ(passesOnly.lastFramePasses().size(), 2u);
    EXPECT_EQ(passesOnly.lastFramePasses()[0].milliseconds, 2);
    EXPECT_TRUE(passesOnly.lastFramePasses()[0].drawerMilliseconds.empty());
    EXPECT_EQ(passesOnly.lastFramePasses()[1].milliseconds, 3);
    passesOnly.setMeter(nullptr);
    recorder.setMeter(nullptr);
}
} // namespace
