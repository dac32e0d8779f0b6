#include "tests/support/mivoPrivateScreen.h"

#include "tests/support/mivoProgramRun.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

mivoPrivateScreen::mivoPrivateScreen(const std::vector<std::string>& options, const std::string& folder)
    : m_folder(folder)
{
    std::filesystem::create_directories(m_folder + "/asked");
    // An earlier screen of the folder left its number written; the shell
    // empties the file only once it runs, after the first look below.
    std::filesystem::remove(m_folder + "/display.txt");
    // The server picks a free display number itself and writes it, as
    // tools/with-display.sh has it do: numbers counted from the bottom,
    // never the top ones that tests running beside this one take as unserved.
    std::vector<std::string> command = {"sh", "-c",
                                        "exec Xvfb -displayfd 3 -nolisten tcp -noreset \"$@\" 3>display.txt", "Xvfb"};
    command.insert(command.end(), options.begin(), options.end());
    m_server = mivoStartProgram({command, {}, m_folder});
    for (int tries = 0; m_server > 0 && tries < 600; ++tries)
    {
        std::ifstream written(m_folder + "/display.txt");
        std::string number;
        if (std::getline(written, number) && !written.eof() && !number.empty())
        {
            m_display = ":" + number;
            break;
        }
        usleep(50000);
    }
    for (int tries = 0; !m_display.empty() && tries < 600 && !answers(); ++tries)
        usleep(50000);
}

mivoPrivateScreen::~mivoPrivateScreen()
{
    stop();
}

void mivoPrivateScreen::stop()
{
    if (m_server <= 0)
        return;
    kill(m_server, SIGTERM);
    mivoWaitForProgram(m_server);
    m_server = -1;
}

bool mivoPrivateScreen::answers() const
{
    return mivoRunProgram({{"xdpyinfo"}, {"DISPLAY=" + m_display}, m_folder + "/asked"}) == 0;
}

bool mivoPrivateScreen::managed() const
{
    // A window manager that keeps to the desktops' conventions names its
    // check window on the root window.
    return output({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
}

bool mivoPrivateScreen::shows(const std::string& title) const
{
    return output({"xwininfo", "-root", "-tree"}).find("\"" + title + "\"") != std::string::npos;
}

bool mivoPrivateScreen::hasMessageBoxFonts() const
{
    // The pattern SDL asks the X server for; xlsfonts lists what matches.
    return !output({"xlsfonts", "-fn", "-*-*-medium-r-normal--*-120-*-*-*-*-*-*"}).empty();
}

std::string mivoPrivateScreen::output(const std::vector<std::string>& command) const
{
    mivoRunProgram({command, {"DISPLAY=" + m_display}, m_folder + "/asked"});
    std::ifstream printed(m_folder + "/asked/stdout.txt");
    return std::string((std::istreambuf_iterator<char>(printed)), std::istreambuf_iterator<char>());
}
