#pragma once

#include "tests/support/mivoTestApp.h"

#include <set>
#include <string>
#include <vector>

// A test application whose pause mechanism, timelines and loading flag are
// fakes the test sets: the pause calls are recorded as lines ("togglePause",
// "resume", "scrub 0.5", "switch menu 0", "save", "end demo 900", "forget",
// "restart"), and the
// current timeline, its entry and the registered names are plain fields.
class mivoFakeDemoServices : public mivoTestApp
{
public:
    bool loading = false;
    bool paused = false;
    bool halted = false;
    // The current timeline's name; empty while none is current.
    std::string currentName = "demo";
    int32_t at = 0;
    int32_t end = 60000;
    // The current entry; none while entryNumber is 0.
    int32_t entryNumber = 0;
    std::string entryScene;
    float entrySpeed = 1.0f;
    bool entryChanged = false;
    std::set<std::string> registered = {"demo"};
    // The menu's "continue" position.
    std::string savedName = "demo";
    int32_t savedMs = 0;
    float transition = 1.0f;
    int32_t variantNumber = 1;
    std::vector<std::string> calls;
    std::vector<float> scrubs;

    bool windowLoading() const override { return loading; }
    bool hasCurrentTimeLine() const override { return !currentName.empty(); }
    int32_t timeLineAt() const override { return at; }
    std::string timeLineName() const override { return currentName; }
    int32_t timeLineEnd() const override { return end; }
    bool currentTimeLineEntry(int32_t& number, std::string& sceneName, float& speed) const override;
    bool timeLineEntryChanged() const override { return entryChanged; }
    bool hasTimeLine(const std::string& name) const override { return registered.count(name) != 0; }
    bool switchTimeLine(const std::string& name, int32_t startMs) override;
    void setTimeLineEnd(const std::string& name, int32_t ms) override;
    void saveTimeLinePosition() override { calls.push_back("save"); }
    bool savedTimeLinePosition(std::string& name, int32_t& ms) const override;
    // Recorded as "forget" and "restart".
    void forgetSavedTimeLinePosition() override;
    void restartDemo() override { calls.push_back("restart"); }
    int32_t variant() const override { return variantNumber; }
    float pauseTransition() const override { return transition; }
    bool isPaused() const override { return paused; }
    bool isHalted() const override { return halted; }
    // Toggling flips the paused flag; resuming clears it.
    void togglePause() override;
    void resumePlay() override;
    void scrub(float speed) override { scrubs.push_back(speed); }
};
