#pragma once

#include <cstdint>
#include <functional>
#include <thread>

// One system thread. A thread is never killed: one that must be given up is
// detached and left to end with the process.
class mivoPlatformThread
{
public:
    mivoPlatformThread() = default;
    // Detaches a thread that is still attached.
    ~mivoPlatformThread();

    mivoPlatformThread(const mivoPlatformThread&) = delete;
    mivoPlatformThread& operator=(const mivoPlatformThread&) = delete;

    // Runs body on a new thread; false when the system gives no thread.
    bool start(std::function<void()> body);
    // True from a successful start until join or detach.
    bool attached() const { return m_thread.joinable(); }
    // Waits for the body to return.
    void join();
    void detach();

private:
    std::thread m_thread;
};

void mivoPlatformSleep(uint32_t milliseconds);
