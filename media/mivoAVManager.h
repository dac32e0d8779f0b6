#pragma once

#include "media/mivoAVStream.h"

#include <string>
#include <vector>

// Hands out video streams by file name: asking again for a file already open
// gives the same stream with one more reference.
class mivoAVManager
{
public:
    mivoAVManager() = default;
    // Deletes every stream still open, whatever its count.
    virtual ~mivoAVManager();
    mivoAVManager(const mivoAVManager&) = delete;
    mivoAVManager& operator=(const mivoAVManager&) = delete;

    // A reader of the file at path, or null when it cannot be read; the name
    // of a file open for writing gives null too.
    virtual mivoAVStreamReader* createReader(const std::string& path) = 0;
    // A writer of a new file at path, width x height pixels at frames per
    // second, with the MP3 file at audioPath as its sound track when that is
    // not empty. Null when the file cannot be made; the name of a file open
    // for reading gives null too.
    virtual mivoAVStreamWriter* createWriter(const std::string& path, int width, int height, int framesPerSecond,
                                             const std::string& audioPath) = 0;

    // Streams in creation order.
    const std::vector<mivoAVStream*>& streams() const { return m_streams; }

protected:
    // The open stream of that exact name, or null.
    mivoAVStream* findStream(const std::string& path) const;
    void addStream(mivoAVStream* stream);
    void deleteStreams();

private:
    friend class mivoAVStream;
    void forgetStream(mivoAVStream* stream);

    std::vector<mivoAVStream*> m_streams;
};

// The manager the application creates at start-up. The first one made is the
// global manager while it lives, and holds the AVI layer in use.
class mivoAVWin32Manager : public mivoAVManager
{
public:
    mivoAVWin32Manager();
    ~mivoAVWin32Manager() override;

    static mivoAVWin32Manager* global() { return s_global; }

    mivoAVStreamReader* createReader(const std::string& path) override;
    mivoAVStreamWriter* createWriter(const std::string& path, int width, int height, int framesPerSecond,
                                     const std::string& audioPath) override;

private:
    static inline mivoAVWin32Manager* s_global = nullptr;
};
