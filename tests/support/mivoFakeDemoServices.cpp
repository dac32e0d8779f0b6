/*
 * Answers timeline and pause queries from plain fields that a test writes, and records the
 * commands it receives as text lines in calls, in the order they came.
 */
#include "tests/support/mivoFakeDemoServices.h"

bool mivoFakeDemoServices::currentTimeLineEntry(int32_t& number, std::string& sceneName, float& speed) const
{
    if (entryNumber == 0)
        return false;
    number = entryNumber;
    sceneName = entryScene;
    speed = entrySpeed;
    return true;
}

bool mivoFakeDemoServices::switchTimeLine(const std::string& name, int32_t startMs)
{
    if (!hasTimeLine(name))
        return false;
    // A refused switch leaves no line. An accepted one is only recorded: currentName and at keep
    // their values.
    calls.push_back("switch " + name + " " + std::to_string(startMs));
    return true;
}

void mivoFakeDemoServices::setTimeLineEnd(const std::string& name, int32_t ms)
{
    calls.push_back("end " + name + " " + std::to_string(ms));
}

void mivoFakeDemoServices::togglePause()
{
    calls.push_back("togglePause");
    paused = !paused;
}

void mivoFakeDemoServices::resumePlay()
{
    calls.push_back("resume");
    paused = false;
}

bool mivoFakeDemoServices::savedTimeLinePosition(std::string& name, int32_t& ms) const
{
    name = savedName;
    ms = savedMs;
    // Both outputs are written either way. "demo" at 0, the state that forgetting leaves, counts
    // as nothing saved, while "demo" at 900 returns true.
    return savedName != "demo" || savedMs != 0;
}

void mivoFakeDemoServices::forgetSavedTimeLinePosition()
{
    calls.push_back("forget");
    savedName = "demo";
    savedMs = 0;
}
