#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// An X server of the test's own (Xvfb), on a display no other serves, stopped
// with the object or before. Its output goes to files in `folder`, that of
// the programs that ask it something to `folder`/asked.
class mivoPrivateScreen
{
public:
    // `options`: Xvfb's arguments beyond the display, e.g. {"-extension",
    // "GLX"} for a screen without GLX, {"-fp", "built-ins"} for one with none
    // of the X core fonts but the server's own.
    explicit mivoPrivateScreen(const std::vector<std::string>& options = {}, const std::string& folder = "xvfb");
    ~mivoPrivateScreen();
    mivoPrivateScreen(const mivoPrivateScreen&) = delete;
    mivoPrivateScreen& operator=(const mivoPrivateScreen&) = delete;

    void stop();
    const std::string& display() const { return m_display; }
    bool answers() const;
    // Whether a window manager runs on the screen.
    bool managed() const;
    // Whether a window of that title is on the screen.
    bool shows(const std::string& title) const;
    // Whether the screen has an X core font SDL's message box draws its text
    // with (Debian's xfonts-base); without one, SDL shows no box.
    bool hasMessageBoxFonts() const;

private:
    // What the program printed, run against the screen.
    std::string output(const std::vector<std::string>& command) const;

    std::string m_display;
    std::string m_folder;
    pid_t m_server = -1;
};
