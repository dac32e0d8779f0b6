#include "core/mivoStartErrors.h"

#include "core/mivoLog.h"
#include "platform/mivoPlatformMessageBox.h"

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
    bool missingFile = false;
    std::thread::id packer;
    bool packKept = false;
    std::string packMessage;
    bool causeFound = false;
    std::string cause;
};

// Never destroyed: objects destroyed at exit may still log errors.
StartErrors& startErrors()
{
    static StartErrors* errors = new StartErrors;
    return *errors;
}

// Forgets the step's error.
void forgetStep(StartErrors& errors)
{
    errors.kept = false;
    errors.missingFile = false;
    std::string().swap(errors.message);
}

void stopKeeping(StartErrors& errors)
{
    forgetStep(errors);
    errors.keeping = false;
    errors.packer = std::thread::id();
    errors.packKept = false;
    std::string().swap(errors.packMessage);
    errors.causeFound = false;
    std::string().swap(errors.cause);
}

// The cause to say, taken: one found whatever the step, else the pack's for a
// step that missed a file, else the step's own.
std::string takeCause(StartErrors& errors)
{
    std::string taken;
    if (!errors.cause.empty())
        taken.swap(errors.cause);
    else if (errors.missingFile && !errors.packMessage.empty())
        taken.swap(errors.packMessage);
    else
        taken.swap(errors.message);
    std::string().swap(errors.cause);
    std::string().swap(errors.packMessage);
    std::string().swap(errors.message);
    return taken;
}
} // namespace

void mivoStartStep()
{
    StartErrors& errors = startErrors();
    std::lock_guard lock(errors.mutex);
    forgetStep(errors);
    errors.keeping = true;
    errors.starter = std::this_thread::get_id();
    // The pack is mounted before the step that reads it: a thread that
    // later gets the mounting thread's id is not heard as the pack's.
    errors.packer = std::thread::id();
}

void mivoStartPackStep()
{
    StartErrors& errors = startErrors();
    std::lock_guard lock(errors.mutex);
    errors.packer = std::this_thread::get_id();
    errors.packKept = false;
    std::string().swap(errors.packMessage);
}

void mivoStartErrorLogged(std::string_view message, bool missingFile)
{
    // Shown by the console already, an error is not said again; a later
    // error of the step or the pack is no cause.
    const bool shown = mivoLogConsoleOpen();
    StartErrors& errors = startErrors();
    std::lock_guard lock(errors.mutex);
    if (!errors.keeping)
        return;
    const std::thread::id thread = std::this_thread::get_id();
    if (thread == errors.starter && !errors.kept)
    {
        errors.kept = true;
        errors.missingFile = missingFile;
        if (!shown)
            errors.message.assign(message);
    }
    else if (thread == errors.packer && !errors.packKept)
    {
        errors.packKept = true;
        if (!shown)
            errors.packMessage.assign(message);
    }
}

void mivoStartCauseFound(std::string_view message)
{
    const bool shown = mivoLogConsoleOpen();
    StartErrors& errors = startErrors();
    std::lock_guard lock(errors.mutex);
    if (errors.causeFound)
        return;
    errors.causeFound = true;
    if (!shown)
        errors.cause.assign(message);
}

void mivoStartErrorsShown()
{
    StartErrors& errors = startErrors();
    std::lock_guard lock(errors.mutex);
    std::string().swap(errors.cause);
    std::string().swap(errors.packMessage);
    std::string().swap(errors.message);
}

std::string mivoStartTakeCause()
{
    StartErrors& errors = startErrors();
    std::lock_guard lock(errors.mutex);
    return takeCause(errors);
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
    const std::string message = takeCause(errors);
    stopKeeping(errors);
    if (message.empty())
        return;
    std::fprintf(stderr, "ERROR: %s\n", message.c_str());
    std::fflush(stderr);
}

void mivoStartFailedWithBox(const mivoPlatformSDLWindow* owner, const std::string& caption, const std::string& text)
{
    mivoStartFailed();
    mivoPlatformShowMessage(owner, caption, text);
}
