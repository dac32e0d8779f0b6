#pragma once

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class mivoRenderer;

// Golden frames: a frame read back from the renderer compared with a PNG
// kept in the source tree (tests/goldens/<name>.png), made on this machine's
// Mesa llvmpipe under Xvfb.
namespace mivoGoldenFrame
{
// An RGBA frame, bottom row first (as the renderer reads pixels).
struct Frame
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

// The current target's pixels.
Frame readBack(mivoRenderer& renderer, int32_t width, int32_t height);

// Succeeds when every channel of every pixel is within `tolerance` of the
// golden's (alpha ignored). On a failure the frame and a difference picture
// (each channel's difference scaled by 8, the pixels out of tolerance in
// full red) are written as <name>.actual.png and <name>.difference.png under
// the build tree's "golden-failures" folder, named in the message. With
// MIVO_UPDATE_GOLDENS=1 in the environment the frame is written as the new
// golden instead, and the comparison succeeds: never set it in a normal run.
::testing::AssertionResult matches(const Frame& frame, const std::string& name, int32_t tolerance = 8);
} // namespace mivoGoldenFrame
