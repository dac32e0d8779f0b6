// The main of every test program: the whole program runs in a fresh
// temporary working folder, and each test in one more of its own, so that
// files a test leaves behind never reach the next one; the environment
// variables a test sets or removes are put back after it, and a test that
// leaves a pack mounted fails. The log's clock stands still.
#include "core/mivoFileSystem.h"
#include "core/mivoLogTime.h"
#include "tests/support/mivoExitThreads.h"
#include "tests/support/mivoOwnProcess.h"
#include "tests/support/mivoStillLogClock.h"
#include "tests/support/mivoTestDirectory.h"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <pthread.h>
#include <sstream>
#include <string>

extern char** environ;

namespace
{
std::map<std::string, std::string> environmentNow()
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry)
    {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return variables;
}

void restoreEnvironment(const std::map<std::string, std::string>& saved)
{
    for (const auto& [name, value] : environmentNow())
        if (!saved.contains(name))
            unsetenv(name.c_str());
    for (const auto& [name, value] : saved)
        setenv(name.c_str(), value.c_str(), 1);
}

class mivoTestIsolation : public ::testing::EmptyTestEventListener
{
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override { m_program.emplace(); }
    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_environment = environmentNow();
        m_mountedAtStart = isUnderMount("./a");
        m_test.emplace();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // A pack left mounted would serve its members to every later test in
        // place of their own files: the test that left it fails, by name.
        if (!m_mountedAtStart && isUnderMount("./a"))
            ADD_FAILURE() << "the test left a pack mounted over its working folder; unmount it when the test ends, "
                             "however it ends (mivoTestMounts, tests/support/mivoTestPack.h)";
        m_test.reset();
        restoreEnvironment(m_environment);
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override { m_program.reset(); }

private:
    std::optional<mivoTestDirectory> m_program;
    std::optional<mivoTestDirectory> m_test;
    std::map<std::string, std::string> m_environment;
    bool m_mountedAtStart = false;
};
} // namespace

#if defined(MIVO_LSAN_OPTIONS)
// The options CTest passes, as defaults: a program run by hand reads the same
// leak suppressions. The variables, where set, still come after them.
extern "C" const char* __asan_default_options()
{
    return MIVO_ASAN_OPTIONS;
}
extern "C" const char* __lsan_default_options()
{
    return MIVO_LSAN_OPTIONS;
}
extern "C" const char* __ubsan_default_options()
{
    return MIVO_UBSAN_OPTIONS;
}
#endif

namespace
{
// CTest's other variables (GTK's accessibility bridge off, llvmpipe drawing
// in the calling thread), where unset, and no session bus, before anything
// reads them; and its sanitizer options, so that the programs a test starts
// (the player) read the same suppressions as this one when it is run by hand.
void setTestVariables()
{
#if defined(MIVO_LSAN_OPTIONS)
    setenv("ASAN_OPTIONS", MIVO_ASAN_OPTIONS, 0);
    setenv("LSAN_OPTIONS", MIVO_LSAN_OPTIONS, 0);
    setenv("UBSAN_OPTIONS", MIVO_UBSAN_OPTIONS, 0);
#endif
#if defined(MIVO_TEST_VARIABLES)
    std::istringstream variables(MIVO_TEST_VARIABLES);
    for (std::string variable; variables >> variable;)
        if (const size_t equals = variable.find('='); equals != std::string::npos)
            setenv(variable.substr(0, equals).c_str(), variable.substr(equals + 1).c_str(), 0);
#endif
    // No session bus, whatever the environment names: the bus library's
    // first use (SDL's video start) would fork a helper to launch one for an
    // address left out, empty or "autolaunch:", and a child forked while
    // another thread holds the sanitizer's stack store (the mounting thread
    // logging) spins on it for ever before it can exec. No test needs a bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// A program a script starts in the background has SIGINT and SIGQUIT ignored,
// and one under nohup SIGHUP: the programs the tests start would inherit
// that, and the tests that end them by a signal expect the default.
void takeQuitSignalsAsByDefault()
{
    sigset_t quitSignals;
    sigemptyset(&quitSignals);
    for (const int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTERM})
    {
        std::signal(signal, SIG_DFL);
        sigaddset(&quitSignals, signal);
    }
    pthread_sigmask(SIG_UNBLOCK, &quitSignals, nullptr);
}
} // namespace

int main(int argc, char** argv)
{
    // First, so that its check comes after every exit handler of the run.
    mivoCheckThreadsAtExit();
    setTestVariables();
    takeQuitSignalsAsByDefault();
    mivoLogSetClock(&mivoStillLogClock);
    // The display connection stays open while the tests run, and is closed
    // with the driver's threads once they have.
    mivoHoldVideoForTheRun();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new mivoTestIsolation);
    const int result = RUN_ALL_TESTS();
    mivoReleaseVideoForTheRun();
    return result;
}
