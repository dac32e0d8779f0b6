#include "platform/mivoPlatformThread.h"

#include <chrono>

mivoPlatformThread::~mivoPlatformThread()
{
    detach();
}

void mivoPlatformThread::start(std::function<void()> body)
{
    detach();
    m_thread = std::thread(std::move(body));
}

void mivoPlatformThread::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void mivoPlatformThread::detach()
{
    if (m_thread.joinable())
        m_thread.detach();
}

void mivoPlatformSleep(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
