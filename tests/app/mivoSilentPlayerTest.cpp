// The player on a machine without a sound device: the sound libraries'
// search for one prints nothing, and the player says once, in its log and on
// standard error, that the sound is silent.

#include "tests/support/mivoTestDirectory.h"

#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace
{
constexpr const char* kSilentWarning = "no sound output device could be opened: the sound is silent";

// Runs the player in `folder` with the variables of `extra` in place of the
// test's own of those names; its standard error lands in "stderr.txt" there.
// The player's exit status, or 128 plus the signal that ended it.
int runSilentPlayer(const std::string& folder, const std::vector<std::string>& extra)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string variable = *entry;
        bool replaced = false;
        for (const std::string& own : extra)
            replaced = replaced || variable.rfind(own.substr(0, own.find('=') + 1), 0) == 0;
        if (!replaced)
            environment.push_back(variable);
    }
    environment.insert(environment.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // A guard ends a player that waits on a box nobody answers.
    std::vector<std::string> args = {"timeout", "-k", "10", "300", MIVO_PLAYER_PATH};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class SilentPlayer : public mivoTestFixture
{
};

// OpenAL Soft tries ALSA and OSS, as on a machine with neither a sound card
// nor a sound server; the devices it is told to open do not exist, so that
// a machine with sound behaves alike. Both libraries would report each
// failure on standard error.
TEST_F(SilentPlayer, SaysOnceThatTheSoundIsSilentAndTheSoundLibrariesSayNothing)
{
    writeFile("player/mivo.ini",
              "displayPanel 0 windowed 1 width 160 height 90 benchmark 0 noMusic 0 quality 0 loop 0");
    writeFile("player/script.pss", "init\nset timeLineEnd 300\nend_init\nbegin\nloadScene \"one.pa\"\n"
                                   "playScene \"one.pa\" null null 0 0 300 1\nend\n");
    writeFile("player/one.pa", "");
    writeFile("player/one.pb", "");
    writeFile("alsoft.conf", "[alsa]\ndevice = mivo-no-such-device\n[oss]\ndevice = /mivo-no-such-dsp\n");
    const std::string conf = (std::filesystem::current_path() / "alsoft.conf").string();

    ASSERT_EQ(runSilentPlayer("player", {"ALSOFT_DRIVERS=alsa,oss", "ALSOFT_CONF=" + conf}), 0)
        << readFile("player/stderr.txt");
    EXPECT_EQ(readFile("player/stderr.txt"), std::string("WARNING: ") + kSilentWarning + "\n");
    const std::string log = readFile("player/mivoLog.html");
    const size_t warning = log.find(kSilentWarning);
    EXPECT_NE(warning, std::string::npos) << log;
    EXPECT_EQ(log.find(kSilentWarning, warning + 1), std::string::npos) << log;
    EXPECT_NE(log.find("Total loading time: "), std::string::npos) << log;
}
} // namespace
