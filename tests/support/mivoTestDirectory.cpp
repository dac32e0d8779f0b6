/*
 * Gives a test its own working directory and reads back what the engine logged there.
 * mivoTestDirectory moves the process into a new temporary folder and points XDG_CONFIG_HOME
 * inside it; its destructor undoes both and deletes the folder. The fixture's log readers all
 * start from logText, and the counts and filtered lists are built on its lines. The log's path is
 * relative and the directory and environment belong to the whole process, so these methods depend
 * on the test's folder still being the current one.
 */
#include "tests/support/mivoTestDirectory.h"

#include "core/mivoErrorCode.h"
#include "core/mivoLog.h"
#include "core/mivoLogFileLines.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

mivoTestDirectory::mivoTestDirectory() : m_previous(fs::current_path())
{
    // mkdtemp fills in the six X's in place and creates the folder, so the string must be writable
    // and holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "mivo-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory");
    m_path = pattern;
    fs::current_path(m_path);
    // The log's file name is relative, so the log is reopened once the directory has changed.
    mivoLogReopen();
    // The registry the player reads at start-up lives here too, never in the
    // home folder of whoever runs the tests.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"))
        m_previousConfig = config;
    setenv("XDG_CONFIG_HOME", (m_path / ".config").c_str(), 1);
}

mivoTestDirectory::~mivoTestDirectory()
{
    // A variable that was not set before is removed, not set to an empty string, so the
    // environment ends as it began.
    if (m_previousConfig)
        setenv("XDG_CONFIG_HOME", m_previousConfig->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
    mivoLogReopen();
    std::error_code error;
    // The process leaves the folder before it is deleted, and the error_code overloads keep a
    // failure here from throwing out of the destructor.
    fs::current_path(m_previous, error);
    fs::remove_all(m_path, error);
}

namespace
{
std::string wholeFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, so a caller cannot tell a missing file
    // from an empty one.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

std::string mivoLogTextOf(const std::string& path)
{
    std::string text;
    // Each line gets the same "<br>" ending, which errorCount and countedLogRepeats rely on for
    // their matches.
    for (const std::string& line : mivoLogFileTexts(wholeFile(path)))
        text.append(line).append("<br>\n");
    return text;
}

std::string mivoTestFixture::logText()
{
    return mivoLogTextOf("mivoLog.html");
}

namespace
{
int logOccurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    // The search resumes after each match, so overlaps are not counted: "aa" is found once in
    // "aaa". The part must not be empty, or the search would never advance.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A line that counts the repeats of a warning or an error written once
// before: the line each repeat would have been, and their number.
bool countedLogRepeats(const std::string& line, std::string& repeat, long long& more)
{
    static const std::string engine = "mivoEngine v2.8";
    const std::string error = engine + ": the error \"";
    const std::string warning = engine + ": the warning \"";
    const bool isError = line.rfind(error, 0) == 0;
    if (!isError && line.rfind(warning, 0) != 0)
        return false;
    // For example, a line that starts with mivoEngine v2.8: the error "disk full" came 3 gives the
    // repeat "mivoEngine v2.8 ERROR: disk full<br>" and the number 3.
    const size_t start = (isError ? error : warning).size();
    // The last match is taken, so a message that itself contains this text is not cut short. The 7
    // below is the length of the marker, which puts atoll at the number.
    const size_t end = line.rfind("\" came ");
    if (end == std::string::npos || end < start)
        return false;
    more = std::atoll(line.c_str() + end + 7);
    repeat = engine + (isError ? " ERROR: " : " WARNING: ") + line.substr(start, end - start) + "<br>\n";
    return true;
}
} // namespace

int mivoTestFixture::logCount(const std::string& text)
{
    // A repeated warning or error is written once and then counted: its
    // count is written now, and each repeat it counts is one more report.
    mivoLogFlush();
    std::istringstream lines(logText());
    std::string written;
    long long counted = 0;
    std::string line;
    while (std::getline(lines, line))
    {
        std::string repeat;
        long long more = 0;
        // The counting line is not searched itself; the line it stands for is, times its number. A
        // warning written once and then counted 3 times gives 4.
        if (countedLogRepeats(line, repeat, more))
            counted += more * logOccurrences(repeat, text);
        else
            written.append(line).push_back('\n');
    }
    return logOccurrences(written, text) + static_cast<int>(counted);
}

int mivoTestFixture::errorCount(int code)
{
    // The closing "<br>" ends the match at the code's name, so a longer name that begins the same
    // way is not counted.
    return logCount(std::string("mivoFileSystem exception: ") + mivoErrorCodeName(code) + "<br>");
}

namespace
{
// A warning that a file was read from the working directory, where the
// player would read its pack: a line of the log file or of logLines.
bool isLocalRead(const std::string& line)
{
    // The engine's prefix is left out of the pattern, so it matches both the raw log lines and the
    // shortened ones from logLines.
    return line.find("WARNING: using file from local directory: ") != std::string::npos;
}
} // namespace

std::string mivoTestFixture::logTextWithoutLocalReads()
{
    std::istringstream lines(logText());
    std::string kept, line;
    while (std::getline(lines, line))
        if (!isLocalRead(line))
            kept += line + "\n";
    return kept;
}

std::vector<std::string> mivoTestFixture::logLinesWithoutLocalReads()
{
    std::vector<std::string> lines = logLines();
    std::erase_if(lines, isLocalRead);
    return lines;
}

void mivoTestFixture::clearLog()
{
    mivoLogReopen();
    // The temporary stream truncates the file and closes it at once, leaving an empty log.
    std::ofstream("mivoLog.html", std::ios::trunc);
}

// Strips each line to its level and message: "mivoEngine v2.8 WARNING: x<br>" becomes "WARNING:
// x", and "mivoEngine v2.8: x<br>" becomes "INFO: x".
std::vector<std::string> mivoTestFixture::logLines()
{
    static const std::string engine = "mivoEngine v2.8";
    std::istringstream text(logText());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(text, line))
    {
        if (line.rfind(engine, 0) == 0)
            line.erase(0, engine.size());
        if (line.size() >= 4 && line.compare(line.size() - 4, 4, "<br>") == 0)
            line.resize(line.size() - 4);
        if (line.rfind(" ERROR: ", 0) == 0 || line.rfind(" WARNING: ", 0) == 0)
            line.erase(0, 1);
        else if (line.rfind(": ", 0) == 0)
            line = "INFO" + line;
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> mivoTestFixture::limitWarnings()
{
    std::vector<std::string> lines = logLines();
    std::erase_if(lines,
                  [](const std::string& line)
                  {
                      const bool beyond = line.find(" is above its limit ") != std::string::npos ||
                                          line.find(" is not within ") != std::string::npos;
                      // The predicate names what to drop, so a line stays only if it is a warning,
                      // speaks of a limit or range, and ends in "; refused" or "; clamped".
                      return line.rfind("WARNING: ", 0) != 0 || !beyond ||
                             !(line.ends_with("; refused") || line.ends_with("; clamped"));
                  });
    return lines;
}

void mivoTestFixture::writeFile(const std::string& path, const std::string& bytes)
{
    const fs::path p(path);
    // A bare file name has no parent path, so there is no folder to create.
    if (p.has_parent_path())
        fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void mivoTestFixture::writeProgram(const std::string& path, const std::string& text)
{
    writeFile(path, text);
    // This replaces the file's permissions instead of adding to them: the owner may read, write
    // and run it, and nobody else has access.
    fs::permissions(path, fs::perms::owner_all);
}

std::string mivoTestFixture::readFile(const std::string& path)
{
    return wholeFile(path);
}
