#include "tests/support/mivoPrivateScreen.h"

#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoUnservedDisplay.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

mivoPrivateScreen::mivoPrivateScreen(bool glx) : m_display(mivoUnservedDisplay())
{
    std::filesystem::create_directories("xvfb");
    std::vector<std::string> command = {"Xvfb", m_display, "-nolisten", "tcp", "-noreset"};
    if (!glx)
        command.insert(command.end(), {"-extension", "GLX"});
    m_server = mivoStartProgram({command, {}, "xvfb"});
    for (int tries = 0; m_server > 0 && tries < 600 && !answers(); ++tries)
        usleep(50000);
}

void mivoPrivateScreen::stop()
{
    if (m_server <= 0)
        return;
    ::kill(m_server, SIGTERM);
    mivoWaitForProgram(m_server);
    m_server = -1;
}

bool mivoPrivateScreen::answers() const
{
    return mivoRunProgram({{"xdpyinfo"}, {"DISPLAY=" + m_display}, "xvfb"}) == 0;
}

bool mivoPrivateScreen::showsWindow(const std::string& title) const
{
    if (mivoRunProgram({{"xwininfo", "-name", title}, {"DISPLAY=" + m_display}, "xvfb"}) != 0)
        return false;
    std::ifstream listed("xvfb/stdout.txt");
    const std::string window((std::istreambuf_iterator<char>(listed)), std::istreambuf_iterator<char>());
    return window.find("Map State: IsViewable") != std::string::npos;
}
