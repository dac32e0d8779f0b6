#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// A named pipe made at a path (relative to the working directory), for tests
// of readers that must refuse one unread. Should an open wait on it all the
// same, a guard opens the pipe for writing after a generous time, and again
// until the pipe goes, so that the wait ends and the test fails instead of
// hanging. The pipe is removed with the object.
class mivoTestPipe
{
public:
    explicit mivoTestPipe(std::string path);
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
