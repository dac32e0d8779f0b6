/*
 * Checks a store of keys and typed values that is kept in one file per root below the user's
 * configuration directory. A test opens a key with CreateKey, sets values, reads them back through
 * RegistryUtils and closes the key. The integer results are part of what is checked: CreateKey
 * gives 0 for a new key and 1 for an existing one, a successful string read gives 2, and failures
 * are negative. The fixture moves the configuration directory into the test's working directory,
 * so tests do not see each other's values.
 */
#include "core/mivoRegistryUtils.h"

#include "core/mivoLog.h"
#include "tests/support/mivoCapturedOutput.h"
#include "tests/support/mivoTestDirectory.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace
{
namespace fs = std::filesystem;

constexpr const char* kPluginKey = "SOFTWARE\\Tamsel\\mivoMayaPlugin\\installPath";

// Each test gets a fresh configuration directory inside its working directory.
class RegistryTest : public mivoTestFixture
{
protected:
    // The directory is only named here, not created. The store has to make it, which lets one test
    // check its permissions and another put a plain file in its place.
    void SetUp() override
    {
        m_config = fs::current_path() / "config";
        setenv("XDG_CONFIG_HOME", m_config.c_str(), 1);
    }

    // Accepts a new key as well as an existing one. The caller has to close the key.
    mivoRegistryKey* openKey(const char* path = kPluginKey, mivoRegistryAccess access = mivoRegistryAccess::readWrite)
    {
        mivoRegistryKey* key = nullptr;
        EXPECT_GE(RegistryUtils::CreateKey(mivoRegistryRoot::localMachine, path, access, &key), 0);
        return key;
    }

    // The stored size includes the terminator, so "abc" is stored as 4 bytes. A failing ASSERT_EQ
    // leaves only this helper, and the calling test goes on.
    static void setString(mivoRegistryKey* key, const std::string& name, const std::string& text,
                          mivoRegistryValueType type = mivoRegistryValueType::string)
    {
        ASSERT_EQ(mivoRegistrySetValue(*key, name, type, text.c_str(), uint32_t(text.size() + 1)),
                  mivoRegistryResult::ok);
    }

    // Keeps only the permission bits, without those for the file type.
    static unsigned mode(const fs::path& path)
    {
        struct stat info = {};
        EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    }

    fs::path m_config;
};

TEST_F(RegistryTest, RoundTripInAnOwnerOnlyStore)
{
    EXPECT_EQ(mivoRegistryDirectory(), (m_config / "mivo").string());

    mivoRegistryKey* key = nullptr;
    ASSERT_EQ(RegistryUtils::CreateKey(mivoRegistryRoot::localMachine, kPluginKey, mivoRegistryAccess::readWrite, &key),
              0);
    setString(key, "MIVO_MAYA_PLUGIN_INSTALL_PATH", "/opt/maya plugin/");
    EXPECT_TRUE(RegistryUtils::CloseKey(key));

    key = nullptr;
    // The key was closed in between, so the result 1 and the value read below show that both
    // outlast the handle. Read access is enough for this.
    ASSERT_EQ(RegistryUtils::CreateKey(mivoRegistryRoot::localMachine, kPluginKey, mivoRegistryAccess::read, &key), 1);
    std::string path;
    EXPECT_EQ(RegistryUtils::ReadStringValue(key, "MIVO_MAYA_PLUGIN_INSTALL_PATH", path), 2);
    EXPECT_EQ(path, "/opt/maya plugin/");
    EXPECT_TRUE(RegistryUtils::CloseKey(key));

    // The store made both directories and the file itself, so each level must be closed to group
    // and others.
    EXPECT_EQ(mode(m_config), 0700u);
    EXPECT_EQ(mode(m_config / "mivo"), 0700u);
    EXPECT_EQ(mode(m_config / "mivo" / "localMachine.registry"), 0600u);
    EXPECT_EQ(logText(), "");
}

TEST_F(RegistryTest, RootsAndKeysAreSeparate)
{
    mivoRegistryKey* machine = openKey();
    setString(machine, "name", "machine");
    mivoRegistryKey* user = nullptr;
    ASSERT_EQ(RegistryUtils::CreateKey(mivoRegistryRoot::currentUser, kPluginKey, mivoRegistryAccess::readWrite, &user),
              0);
    mivoRegistryKey* other = openKey("SOFTWARE\\Other");

    std::string text;
    EXPECT_EQ(RegistryUtils::ReadStringValue(machine, "name", text), 2);
    EXPECT_EQ(text, "machine");
    // The value was set only under the machine root and the plugin key. One read tries the same
    // key under another root, the other another key under the same root. Output is captured
    // because a failed read prints its details.
    int fromUser = 0;
    int fromOther = 0;
    mivoCapturedStdout(
        [&]
        {
            fromUser = RegistryUtils::ReadStringValue(user, "name", text);
            fromOther = RegistryUtils::ReadStringValue(other, "name", text);
        });
    EXPECT_EQ(fromUser, -1);
    EXPECT_EQ(fromOther, -1);
    // Earlier the text held "machine", so a failed read clears the output string.
    EXPECT_EQ(text, "");
    for (mivoRegistryKey* key : {machine, user, other})
        RegistryUtils::CloseKey(key);
}

TEST_F(RegistryTest, ValuesKeepEveryByte)
{
    mivoRegistryKey* key = openKey("key\twith\nodd %41 bytes");
    // The literal "%41" must come back as three characters and not as the letter A. The long text
    // takes 2048 bytes with its terminator and still fits the read buffer.
    const std::string texts[] = {"tab\there", "line\nbreak\r\n",      "100% sure %41",
                                 "",          std::string(2047, 'x'), "\x7f\x01\xff\xc3\xa9"};
    for (const std::string& text : texts)
    {
        setString(key, "value %\t\n", text);
        std::string back;
        EXPECT_EQ(RegistryUtils::ReadStringValue(key, "value %\t\n", back), 2);
        EXPECT_EQ(back, text);
    }
    // A list of strings reads as its first string.
    setString(key, "list", std::string("one\0two\0", 8), mivoRegistryValueType::multiString);
    std::string first;
    // The value holds 9 bytes: the 8 given by explicit length, which keeps the inner terminators,
    // and the one setString adds. Reading stops at the first terminator.
    EXPECT_EQ(RegistryUtils::ReadStringValue(key, "list", first), 2);
    EXPECT_EQ(first, "one");
    RegistryUtils::CloseKey(key);
}

TEST_F(RegistryTest, ValueTooLongForTheBuffer)
{
    mivoRegistryKey* key = openKey();
    setString(key, "long", std::string(3000, 'a'));
    std::string out = "old";
    EXPECT_EQ(RegistryUtils::ReadStringValue(key, "long", out), -3);
    EXPECT_EQ(out, "");
    EXPECT_EQ(logText(), "mivoEngine v2.8 ERROR: bufferNotEnough<br>\n");

    char small[8];
    // The length goes in as the buffer's size and comes back as the size needed, here 3000
    // characters plus the terminator.
    uint32_t length = sizeof small;
    EXPECT_EQ(RegistryUtils::ReadString(key, small, "long", &length), -3);
    EXPECT_EQ(length, 3001u);
    length = 0;
    // No buffer and a size of 0 count as a buffer that is too small, not as a separate error.
    EXPECT_EQ(RegistryUtils::ReadString(key, nullptr, "long", &length), -3);
    RegistryUtils::CloseKey(key);
}

TEST_F(RegistryTest, NumbersAndMissingValuesAreErrors)
{
    mivoRegistryKey* key = openKey();
    const uint32_t number = 42;
    ASSERT_EQ(mivoRegistrySetValue(*key, "number", mivoRegistryValueType::number, &number, 4), mivoRegistryResult::ok);

    struct Case
    {
        const char* name;
        const char* systemText;
    };
    // Both cases return -1, and only the system text in the second log line tells a wrong type
    // from a missing value.
    for (const Case& c : {Case{"number", "Invalid argument"}, Case{"missing", "No such file or directory"}})
    {
        mivoLogReopen();
        std::string out = "old";
        int read = 0;
        const std::string printed =
            mivoCapturedStdout([&] { read = RegistryUtils::ReadStringValue(key, c.name, out); });
        EXPECT_EQ(read, -1) << c.name;
        EXPECT_EQ(out, "");
        EXPECT_EQ(logText(), std::string("mivoEngine v2.8 ERROR: RegistryUtils::ReadString error<br>\n"
                                         "mivoEngine v2.8 ERROR: ") +
                                 c.systemText + "<br>\n");
        // Key, length, name, type and the buffer's text, a line each.
        int lines = 0;
        for (char ch : printed)
            lines += ch == '\n';
        EXPECT_EQ(lines, 5) << printed;
        EXPECT_NE(printed.find(std::string("\n") + c.name + "\n"), std::string::npos) << printed;
    }
    RegistryUtils::CloseKey(key);
}

TEST_F(RegistryTest, ReadOnlyKeyRefusesWrites)
{
    mivoRegistryKey* key = openKey(kPluginKey, mivoRegistryAccess::read);
    // Opening with read access may still create the key, but setting a value through it is
    // refused.
    EXPECT_EQ(mivoRegistrySetValue(*key, "x", mivoRegistryValueType::string, "y", 2), mivoRegistryResult::refused);
    RegistryUtils::CloseKey(key);
}

TEST_F(RegistryTest, UnusableConfigurationDirectoryLeavesTheKeyUnset)
{
    // A file of that name keeps the directory from being made.
    writeFile("config", "a file where the folder should be");
    // This marker is never dereferenced. Finding it unchanged shows that a failed CreateKey does
    // not write to its output, so there is no key to close.
    mivoRegistryKey* key = reinterpret_cast<mivoRegistryKey*>(0x1);
    EXPECT_EQ(RegistryUtils::CreateKey(mivoRegistryRoot::localMachine, kPluginKey, mivoRegistryAccess::read, &key), -2);
    EXPECT_EQ(key, reinterpret_cast<mivoRegistryKey*>(0x1));
}

TEST_F(RegistryTest, DefaultDirectoryIsUnderHome)
{
    // HOME also points into the working directory, so the real home is not touched.
    const std::string home = fs::current_path().string();
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(mivoRegistryDirectory(), home + "/.config/mivo");
    // A relative path is ignored, just like an unset variable, and the default below HOME applies.
    setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
    EXPECT_EQ(mivoRegistryDirectory(), home + "/.config/mivo");

    mivoRegistryKey* key = nullptr;
    EXPECT_EQ(RegistryUtils::CreateKey(mivoRegistryRoot::currentUser, "k", mivoRegistryAccess::read, &key), 0);
    EXPECT_TRUE(fs::exists(home + "/.config/mivo/currentUser.registry"));
    RegistryUtils::CloseKey(key);
}
} // namespace
