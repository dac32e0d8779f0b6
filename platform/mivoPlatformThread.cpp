/*
 * Runs a body on a std::thread that is let go, not waited for, on restart or destruction.
 */
#include "platform/mivoPlatformThread.h"

#include <chrono>
#include <system_error>

mivoPlatformThread::~mivoPlatformThread()
{
    detach();
}

bool mivoPlatformThread::start(std::function<void()> body)
{
    // Assigning over a still joinable std::thread would call std::terminate.
    detach();
    try
    {
        m_thread = std::thread(std::move(body));
    }
    catch (const std::system_error&)
    {
        return false;
    }
    return true;
}

void mivoPlatformThread::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void mivoPlatformThread::detach()
{
    // After a join, or before any start, std::thread::detach would throw.
    if (m_thread.joinable())
        m_thread.detach();
}

void mivoPlatformSleep(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
