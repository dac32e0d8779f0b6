// The player on a machine without a sound device: the sound libraries'
// search for one prints nothing, and the player says once, in its log and on
// standard error, that the sound is silent.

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
    writeEmptyProduction("player",
                         "displayPanel 0 windowed 1 width 160 height 90 benchmark 0 noMusic 0 quality 0 loop 0", 300);
    writeFile("alsoft.conf", "[alsa]\ndevice = mivo-no-such-device\n[oss]\ndevice = /mivo-no-such-dsp\n");
    const std::string conf = (std::filesystem::current_path() / "alsoft.conf").string();

    const mivoProgramStart player = {
        guarded({MIVO_PLAYER_PATH}), {"ALSOFT_DRIVERS=alsa,oss", "ALSOFT_CONF=" + conf}, "player"};
    ASSERT_EQ(mivoRunProgram(player), 0) << readFile("player/stderr.txt");
    EXPECT_EQ(readFile("player/stderr.txt"), std::string("WARNING: ") + kSilentWarning + "\n");
    const std::string log = mivoLogTextOf("player/mivoLog.html");
    const size_t warning = log.find(kSilentWarning);
    EXPECT_NE(warning, std::string::npos) << log;
    EXPECT_EQ(log.find(kSilentWarning, warning + 1), std::string::npos) << log;
    EXPECT_NE(log.find("Total loading time: "), std::string::npos) << log;
}
} // namespace
