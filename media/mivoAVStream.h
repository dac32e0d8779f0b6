#pragma once

#include "core/mivoRefCounter.h"
#include "core/mivoStatus.h"

#include <cstdint>
#include <string>

class mivoAVManager;

// A video file opened for reading or writing, shared by name through its
// manager. A new stream holds one reference; when the last one goes, the
// stream is deleted and its manager forgets it.
class mivoAVStream : public mivoRefCounter
{
public:
    mivoAVStream() = default;
    ~mivoAVStream() override;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int frameCount() const { return m_frameCount; }
    int millisecondsPerFrame() const { return m_msPerFrame; }
    // The reader's next frame, or the number of frames the writer has written.
    int currentFrame() const { return m_currentFrame; }
    // Set: frames are 3 bytes per pixel; clear: 4.
    bool threeBytesPerPixel() const { return m_threeBytesPerPixel != 0; }
    const std::string& fileName() const { return m_fileName; }

protected:
    int m_width = 0;
    int m_height = 0;
    int m_frameCount = 0;
    int m_msPerFrame = 0;
    int m_reserved = 0;
    int m_currentFrame = 0;
    int m_threeBytesPerPixel = 0;
    std::string m_fileName;

private:
    friend class mivoAVManager;
    mivoAVManager* m_manager = nullptr;
};

class mivoAVStreamReader : public mivoAVStream
{
public:
    // Copies frame index into destination: width x height pixels of 3 or 4
    // bytes (see threeBytesPerPixel), bottom row first, rows not padded.
    // Fails, logging why, for an index outside the stream or a frame that
    // cannot be decoded; destination is then untouched.
    virtual mivoStatus GetFrame(int index, void* destination) = 0;
};

class mivoAVStreamWriter : public mivoAVStream
{
public:
    // Appends one frame: width x height pixels of 3 bytes (blue, green, red),
    // bottom row first, rows not padded.
    virtual mivoStatus writeFrame(const void* pixels) = 0;
};
