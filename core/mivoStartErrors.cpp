#include "core/mivoStartErrors.h"

#include "core/mivoLog.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

namespace
{
struct StartErrors
{
    std::mutex mutex;
    bool keeping = false;
    std::thread::id starter;
    bool kept = false;
    std::string message;
};

// Never destroyed: objects destroyed at exit may still log errors.
StartErrors& startErrors()
{
    static StartErrors* errors = new StartErrors;
    return *errors;
}

void stopKeeping(StartErrors& errors)
{
    errors.keeping = false;
    errors.kept = false;
    std::string().swap(errors.message);
}
} // namespace

void mivoStartStep()
{
    StartErrors& errors = startErrors();
    std::lock_guard lock(errors.mutex);
    stopKeeping(errors);
    errors.keeping = true;
    errors.starter = std::this_thread::get_id();
}

void mivoStartErrorLogged(std::string_view message)
{
    const bool shown = mivoLogConsoleOpen();
    StartErrors& errors = startErrors();
    std::lock_guard lock(errors.mutex);
    if (!errors.keeping || errors.kept || errors.starter != std::this_thread::get_id())
        return;
    // Shown by the console already, it is not said again; a later error of
    // the step is no cause.
    errors.kept = true;
    if (!shown)
        errors.message.assign(message);
}

std::string mivoStartTakeCause()
{
    StartErrors& errors = startErrors();
    std::lock_guard lock(errors.mutex);
    return std::move(errors.message);
}

void mivoStartSucceeded()
{
    StartErrors& errors = startErrors();
    std::lock_guard lock(errors.mutex);
    stopKeeping(errors);
}

void mivoStartFailed()
{
    StartErrors& errors = startErrors();
    std::lock_guard lock(errors.mutex);
    const std::string message = std::move(errors.message);
    stopKeeping(errors);
    if (message.empty())
        return;
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    std::fflush(stderr);
}
