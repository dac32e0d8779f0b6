#pragma once

#include "media/mivoAVStream.h"
#include "platform/mivoPlatformAvi.h"

#include <memory>
#include <string>
#include <vector>

class mivoAviFileWriter;

// Writes a new AVI file: uncompressed 24-bit frames at a fixed rate, and
// optionally an MP3 sound track copied in whole at construction.
class mivoAVWin32StreamWriter : public mivoAVStreamWriter
{
public:
    // Creates the file and its streams; every failure is logged and leaves
    // the writer closed (see isOpen).
    mivoAVWin32StreamWriter(const std::string& path, int width, int height, int framesPerSecond,
                            const std::string& audioPath);
    // Finishes the file.
    ~mivoAVWin32StreamWriter() override;

    bool isOpen() const { return m_file && m_compressedVideoStream >= 0; }
    mivoStatus writeFrame(const void* pixels) override;

    // Bytes of one frame in the file: rows of 3-byte pixels padded to 4 bytes.
    uint64_t imageSize() const { return m_format.imageSize; }

private:
    struct AudioTrack;
    // Reads the frame header at the start of an MP3 file. Returns the refusal
    // message, or null when the header is usable. Only Layer III is taken,
    // since the track's format says Layer III.
    static const char* readMp3Header(const std::vector<uint8_t>& data, AudioTrack& track);
    bool open(const std::string& path, int framesPerSecond, const std::string& audioPath);
    bool writeAudioTrack(const std::vector<uint8_t>& mp3, const AudioTrack& track);
    void release();

    mivoAviStreamInfo m_videoInfo;
    mivoAviStreamInfo m_audioInfo;
    std::unique_ptr<mivoAviFileWriter> m_file;
    int m_rawVideoStream = -1;
    int m_compressedVideoStream = -1;
    int m_audioStream = -1;
    mivoAviBitmapFormat m_format;
    std::vector<uint8_t> m_frame;
};
