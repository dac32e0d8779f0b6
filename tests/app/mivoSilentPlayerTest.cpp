// The player on a machine without a sound device: the sound libraries'
// search for one prints nothing, and the player says once, in its log and on
// standard error, that the sound is silent. With its console (debugConsole 1)
// standard error gets every line of the log besides, from the first on.

#include "tests/support/mivoPlayerRunFixture.h"
#include "tests/support/mivoProgramRun.h"

#include <filesystem>
#include <string>

namespace
{
constexpr const char* kSilentWarning = "no sound output device could be opened: the sound is silent";

using SilentPlayer = mivoPlayerRunFixture;

// OpenAL Soft tries ALSA and OSS, as on a machine with neither a sound card
// nor a sound server; the devices it is told to open do not exist, so that
// a machine with sound behaves alike. Both libraries would report each
// failure on standard error.
TEST_F(SilentPlayer, SaysOnceThatTheSoundIsSilentAndTheSoundLibrariesSayNothing)
{
    writeFile("alsoft.conf", "[alsa]\ndevice = mivo-no-such-device\n[oss]\ndevice = /mivo-no-such-dsp\n");
    const std::string conf = (std::filesystem::current_path() / "alsoft.conf").string();
    const std::string told = std::string("WARNING: ") + kSilentWarning + "\n";
    for (const int console : {0, 1})
    {
        const std::string folder = "console" + std::to_string(console);
        SCOPED_TRACE(folder);
        writeEmptyProduction(folder,
                             "displayPanel 0 windowed 1 width 160 height 90 benchmark 0 noMusic 0 quality 0 loop 0 "
                             "debugConsole " +
                                 std::to_string(console),
                             300);
        const mivoProgramStart player = {
            guarded({MIVO_PLAYER_PATH}), {"ALSOFT_DRIVERS=alsa,oss", "ALSOFT_CONF=" + conf}, folder};
        ASSERT_EQ(mivoRunProgram(player), 0) << readFile(folder + "/stderr.txt");
        const std::string errors = readFile(folder + "/stderr.txt");
        const std::string log = mivoLogTextOf(folder + "/mivoLog.html");
        const size_t warning = log.find(kSilentWarning);
        EXPECT_NE(warning, std::string::npos) << log;
        EXPECT_EQ(log.find(kSilentWarning, warning + 1), std::string::npos) << log;
        EXPECT_NE(log.find("Total loading time: "), std::string::npos) << log;
        if (console == 0)
        {
            EXPECT_EQ(errors, told);
            continue;
        }
        // The warning, said when the console was not yet known, is not
        // echoed again; the lines logged before the settings were read are
        // echoed once they are, ahead of the later ones.
        std::string echoed;
        for (size_t at = 0, end = log.find("<br>\n"); end != std::string::npos;
             at = end + 5, end = log.find("<br>\n", at))
            if (log.compare(at, end - at, std::string("mivoEngine v2.8 WARNING: ") + kSilentWarning) != 0)
                echoed += log.substr(at, end - at) + "\n";
        ASSERT_EQ(errors.substr(0, told.size()), told) << errors;
        const std::string rest = errors.substr(told.size());
        EXPECT_EQ(rest, echoed.substr(0, rest.size())) << "the log:\n" << log;
        EXPECT_NE(rest.find("closing filesystem!"), std::string::npos) << rest;
    }
}
} // namespace
