#pragma once

#include <string>

// Who asked for a picture: the file as the scene names it and the node that
// shows it. Either may be empty when the asker has no such name.
struct mivoImageRequester
{
    std::string fileName;
    std::string nodeName;
};

// Why a reader turned down a file of its own format.
enum class mivoImageRefusalKind
{
    kDamaged,    // its bytes do not make the picture its header announces
    kShortBody,  // its body is shorter than its header claims
    kOverBudget, // it passes the largest side or the memory a picture may cost
    kDiskOnly,   // its reader reads only the disk, and the file is in the pack
    kStopped,    // the end of the program was asked for while it was read
};

// A reader calls this when a file is of its format but does not load. While
// the image manager runs its loaders for a request, the refusal is kept for
// the manager, which names the picture and the node that asked and tries no
// other reader. Otherwise it is logged at once with the path: a warning for a
// picture over its budget, an error for the others, nothing for a stop
// (which has no cause to give).
void refuseImage(const std::string& path, mivoImageRefusalKind kind, const std::string& cause);

// A reader calls this when it cannot open path: message + path is logged as
// an error, except while the image manager runs its loaders, which then
// reports the missing picture once itself.
void reportMissingImage(const std::string& message, const std::string& path);

// A reader's header check calls this for a file that is not of its format,
// as far as the reader can tell: called alone, the reader logs line as an
// error; while the image manager runs its loaders nothing is said, since a
// later reader may take the file (the manager reports one that none takes).
void reportOtherImageFormat(const std::string& line);

// A reader's header check calls this for a file of its format that it does
// not read (a variant it does not take, or a broken header): called alone,
// the reader logs line as an error; while the image manager runs its loaders
// the file is refused with cause instead, which ends the search, and the
// manager names the picture and the node that asked.
void refuseImageHeader(const std::string& line, mivoImageRefusalKind kind, const std::string& cause);

// The image manager's request while its loaders run (main thread, one at a
// time): refusals of any path are kept here instead of being logged.
class mivoImageRequestScope
{
public:
    mivoImageRequestScope();
    ~mivoImageRequestScope();
    mivoImageRequestScope(const mivoImageRequestScope&) = delete;
    mivoImageRequestScope& operator=(const mivoImageRequestScope&) = delete;

    bool refused() const { return m_refused; }
    mivoImageRefusalKind kind() const { return m_kind; }
    const std::string& cause() const { return m_cause; }

private:
    friend void refuseImage(const std::string&, mivoImageRefusalKind, const std::string&);
    friend void reportMissingImage(const std::string&, const std::string&);

    mivoImageRequestScope* m_outer;
    bool m_refused = false;
    mivoImageRefusalKind m_kind = mivoImageRefusalKind::kDamaged;
    std::string m_cause;
};

// How a refusal names a picture: `picture "textures/sky.png" of node "sky"
// (mivo/texturesWIN32/<digest>)`; what the requester lacks is left out.
std::string describeImageRequest(const std::string& key, const mivoImageRequester& requester);
// Logs a refusal of the picture at key at the level its kind asks for.
void logImageRefusal(const std::string& picture, mivoImageRefusalKind kind, const std::string& cause);
