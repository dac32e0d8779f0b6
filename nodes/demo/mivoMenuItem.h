#pragma once

#include <string>

class mivoTextureHolder;

// One entry of the in-demo menu: the action it stands for, its picture once
// loaded, and the timeline it switches to. Copied freely.
class mivoMenuItem
{
public:
    mivoMenuItem();
    mivoMenuItem(const std::string& action, const std::string& group);

    std::string action;
    mivoTextureHolder* picture = nullptr;
    std::string group;
};
