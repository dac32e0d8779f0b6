/*
 * Decides where a reader's report goes: to the log when the reader is used alone, or into the
 * current mivoImageRequestScope when one is open. The scope in force is a single static pointer
 * that every reporting function looks at. Inside a scope only a refusal is stored, for the scope's
 * owner to log; missing files and foreign formats are dropped.
 */
#include "media/mivoImageRefusal.h"

#include "core/mivoLog.h"

namespace
{
mivoImageRequestScope*& currentRequest()
{
    static mivoImageRequestScope* s_request = nullptr;
    return s_request;
}

// A reader's own line, which the image manager's request speaks for.
void logWhenAlone(const std::string& line)
{
    if (!currentRequest())
        logError(line);
}
} // namespace

// Scopes nest: each remembers the one it covers and the destructor puts that one back, so they
// must end in the reverse order of their creation.
mivoImageRequestScope::mivoImageRequestScope() : m_outer(currentRequest())
{
    currentRequest() = this;
}

mivoImageRequestScope::~mivoImageRequestScope()
{
    currentRequest() = m_outer;
}

void refuseImage(const std::string& path, mivoImageRefusalKind kind, const std::string& cause)
{
    if (mivoImageRequestScope* request = currentRequest())
    {
        // The first refusal is the reader's own; a later one would only
        // repeat it from a step further on.
        if (!request->m_refused)
        {
            request->m_refused = true;
            request->m_kind = kind;
            request->m_cause = cause;
        }
        return;
    }
    logImageRefusal("picture \"" + path + "\"", kind, cause);
}

void reportMissingImage(const std::string& message, const std::string& path)
{
    logWhenAlone(message + path);
}

void reportOtherImageFormat(const std::string& line)
{
    logWhenAlone(line);
}

void refuseImageHeader(const std::string& line, mivoImageRefusalKind kind, const std::string& cause)
{
    // Just one of the two calls has an effect, as logWhenAlone is silent inside a request. The
    // path can be empty because refuseImage uses it only outside one.
    if (currentRequest())
        refuseImage(std::string(), kind, cause);
    logWhenAlone(line);
}

std::string describeImageRequest(const std::string& key, const mivoImageRequester& requester)
{
    std::string text = "picture";
    if (!requester.fileName.empty())
        text += " \"" + requester.fileName + "\"";
    if (!requester.nodeName.empty())
        text += " of node \"" + requester.nodeName + "\"";
    // Without a file name the key stands in its place, as in picture "mivo/texturesWIN32/a.png";
    // with one, the key follows in brackets.
    return text + (requester.fileName.empty() ? " \"" + key + "\"" : " (" + key + ")");
}

void logImageRefusal(const std::string& picture, mivoImageRefusalKind kind, const std::string& cause)
{
    switch (kind)
    {
    case mivoImageRefusalKind::kStopped:
        return;
    case mivoImageRefusalKind::kOverBudget:
        logWarning(picture + " refused: " + cause);
        return;
    default:
        logError(picture + " refused: " + cause);
        return;
    }
}
