#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

// Makes a fresh temporary directory the working directory for the lifetime of
// the object and reopens the engine log there, so "mivoLog.html" and every
// relative engine path land in it, and makes its ".config" folder the user's
// configuration folder (where the registry is kept). The directory is removed
// afterwards.
class mivoTestDirectory
{
public:
    mivoTestDirectory();
    ~mivoTestDirectory();

    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_previous;
    std::filesystem::path m_path;
    std::optional<std::string> m_previousConfig;
};

// An engine log file (a player's, in its folder) read back: the text of each
// line as it was logged, its HTML escaping taken back, followed by "<br>" and
// a newline as in the file. Empty when there is no such file.
std::string mivoLogTextOf(const std::string& path);

// Base fixture: each test runs in its own fresh working directory.
class mivoTestFixture : public ::testing::Test
{
protected:
    // The whole text of "mivoLog.html" written so far (mivoLogTextOf).
    static std::string logText();
    // The same without the "using file from local directory" warnings, for
    // tests that read loose files where the player would read its pack.
    static std::string logTextWithoutLocalReads();
    // Empties "mivoLog.html".
    static void clearLog();
    // The log's lines as "ERROR: text", "WARNING: text" or "INFO: text".
    static std::vector<std::string> logLines();
    // The same without the "using file from local directory" warnings.
    static std::vector<std::string> logLinesWithoutLocalReads();
    // The log's warnings of a value beyond a node's limit, refused or
    // clamped, as mivoDependencyNode writes them.
    static std::vector<std::string> limitWarnings();
    // How many times text occurs in the log so far, a counted warning or error once per repeat.
    static int logCount(const std::string& text);
    // How many times an engine error code was reported so far.
    static int errorCount(int code);
    // Writes a file (relative to the working directory), creating folders.
    static void writeFile(const std::string& path, const std::string& bytes);
    // The same for a program that only its owner may run, read or change.
    static void writeProgram(const std::string& path, const std::string& text);
    static std::string readFile(const std::string& path);

private:
    mivoTestDirectory m_directory;
};
