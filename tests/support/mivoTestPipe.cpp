#include "tests/support/mivoTestPipe.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Far beyond any open that does not wait: only a hang reaches it.
constexpr std::chrono::seconds kGenerousWait{30};
} // namespace

mivoTestPipe::mivoTestPipe(std::string path, mivoPipeWaiter waiter) : m_path(std::move(path))
{
    std::remove(m_path.c_str());
    m_made = ::mkfifo(m_path.c_str(), 0644) == 0;
    if (!m_made)
        return;
    m_guard = std::thread(
        [this, waiter]
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_done.wait_for(lock, kGenerousWait, [this] { return m_removing; }))
                return;
            if (waiter == mivoPipeWaiter::kWriter)
            {
                // A reader's open lets a waiting writer's open return; it
                // stays open, read, so that the writes neither block nor
                // meet a pipe without a reader.
                const int reader = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                m_released = reader >= 0;
                char bytes[4096];
                while (!m_done.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_removing; }))
                    while (reader >= 0 && ::read(reader, bytes, sizeof bytes) > 0)
                    {
                    }
                if (reader >= 0)
                    ::close(reader);
                return;
            }
            // A writer's open lets a waiting reader's open return; its close
            // ends the reader's reads.
            while (!m_done.wait_for(lock, std::chrono::milliseconds(100), [this] { return m_removing; }))
            {
                const int writer = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (writer >= 0)
                {
                    m_released = true;
                    ::close(writer);
                }
            }
        });
}

mivoTestPipe::~mivoTestPipe()
{
    if (!m_made)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_removing = true;
    }
    m_done.notify_all();
    m_guard.join();
    std::remove(m_path.c_str());
}

bool mivoTestPipe::released() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_released;
}
