#pragma once

#include <cstdint>

// A timeline of the production. timeLineAt is the time in milliseconds since
// the timeline started, as last set by the frame or the pause mechanism.
class mivoEditorTimeLine
{
public:
    virtual ~mivoEditorTimeLine() = default;

    int32_t timeLineAt = 0;
};
