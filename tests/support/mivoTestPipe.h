#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Whose open a pipe with nobody at its other end would keep waiting.
enum class mivoPipeWaiter
{
    kReader, // a reader's, for a writer
    kWriter, // a writer's, for a reader
};

// A named pipe made at a path (relative to the working directory), for tests
// of readers and writers that must refuse one at once. Should an open wait on
// it all the same, a guard takes the other end after a generous time, so that
// the wait ends and the test fails instead of hanging: for a reader it opens
// the pipe for writing, and again until the pipe goes; for a writer it opens
// it for reading and reads what comes until the pipe goes. The pipe is
// removed with the object.
class mivoTestPipe
{
public:
    explicit mivoTestPipe(std::string path, mivoPipeWaiter waiter = mivoPipeWaiter::kReader);
    ~mivoTestPipe();
    mivoTestPipe(const mivoTestPipe&) = delete;
    mivoTestPipe& operator=(const mivoTestPipe&) = delete;

    bool made() const { return m_made; }
    // True when the guard ended a wait on the pipe.
    bool released() const;

private:
    std::string m_path;
    bool m_made = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_removing = false;
    bool m_released = false;
    std::thread m_guard;
};
