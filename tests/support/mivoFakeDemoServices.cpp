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
