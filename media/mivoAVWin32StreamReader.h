#pragma once

#include "media/mivoAVStream.h"
#include "platform/mivoPlatformAvi.h"

#include <memory>
#include <string>

class mivoAviVideoReader;

// Reads the frames of the first video stream of an AVI file. The file is
// outside input: whatever in it does not hold up gives a logged error and a
// failure, never a read outside the frame.
class mivoAVWin32StreamReader : public mivoAVStreamReader
{
public:
    mivoAVWin32StreamReader();
    ~mivoAVWin32StreamReader() override;

    // Opens path: its size, its video stream, the frame size, count and
    // duration, and a decoder, tried on one frame. Logs and fails when any of
    // them is missing.
    virtual mivoStatus createStreamFromFile(const std::string& path);
    mivoStatus GetFrame(int index, void* destination) override;

    // The name of a video codec by its code, or null when the code is not
    // one the codec table knows.
    static const char* codecName(uint32_t handler);

    // Files of this size or more are refused.
    static constexpr uint64_t kMaxFileSize = 131170305;

private:
    std::unique_ptr<mivoAviVideoReader> m_stream;
    mivoAviStreamInfo m_info;
};
