#pragma once

#include <string>
#include <sys/types.h>

// An X server of the test's own (Xvfb), on a display no other serves, with
// GLX or without, its output and the probes' in the folder "xvfb"; stopped
// with the object, or before.
class mivoPrivateScreen
{
public:
    explicit mivoPrivateScreen(bool glx);
    ~mivoPrivateScreen() { stop(); }
    mivoPrivateScreen(const mivoPrivateScreen&) = delete;
    mivoPrivateScreen& operator=(const mivoPrivateScreen&) = delete;

    // Ends the server, as a lost screen ends, and waits for it.
    void stop();
    const std::string& display() const { return m_display; }
    // Whether the server answers a client.
    bool answers() const;
    // Whether a window of that title is mapped on the screen.
    bool showsWindow(const std::string& title) const;

private:
    std::string m_display;
    pid_t m_server = -1;
};
