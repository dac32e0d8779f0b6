#include "core/mivoLog.h"

#include "core/mivoErrorCode.h"
#include "tests/support/mivoTestDirectory.h"

#include <thread>
#include <vector>

namespace
{
using LogTest = mivoTestFixture;

TEST_F(LogTest, LevelsWriteExactLines)
{
    logError("disk on fire");
    logWarning("x");
    logInfo("hello");
    logLine("raw text");
    EXPECT_EQ(logText(), "mivoEngine v2.8 ERROR: disk on fire<br>\n"
                         "mivoEngine v2.8 WARNING: x<br>\n"
                         "mivoEngine v2.8: hello<br>\n"
                         "raw text<br>\n");
}

TEST_F(LogTest, ReportEngineErrorNamesTheCode)
{
    reportEngineError(eMivoInvalidHandle);
    reportEngineError(eMivoBlobsJobMaxOpenVoxelsExceeded);
    EXPECT_EQ(logText(), "mivoEngine v2.8 ERROR: mivoFileSystem exception: eMivoInvalidHandle<br>\n"
                         "mivoEngine v2.8 ERROR: mivoFileSystem exception: eMivoBlobsJobMaxOpenVoxelsExceeded<br>\n");
}

TEST(ErrorCodeTest, NamesKeepTheirNumbers)
{
    struct Case
    {
        int code;
        const char* name;
    };
    const Case cases[] = {
        {0, "eMivoUnknownError"},
        {9, "eMivoInvalidHandle"},
        {20, "eMivoDeletingReferedObject"},
        {21, "eMivoNegativRefCount"},
        {29, "eMivoCryptInvalidAlgoritm"},
        {31, "ePackAddToDataFileError"},
        {34, "ePathToLong"},
        {39, "eMivoStreamUnsupported"},
        {47, "eMivoNullTaskId"},
        {55, "eMivoBlobsJobMaxOpenVoxelsExceeded"},
        {56, "eMivoUnknownError"},
        {-1, "eMivoUnknownError"},
    };
    EXPECT_EQ(eMivoErrorCodeCount, 56);
    for (const Case& c : cases)
        EXPECT_STREQ(mivoErrorCodeName(c.code), c.name) << c.code;
}

TEST_F(LogTest, ConsoleEchoOnlyWhileOpen)
{
    testing::internal::CaptureStderr();
    logInfo("before");
    mivoLogSetConsoleOpen(true);
    logWarning("during");
    mivoLogSetConsoleOpen(false);
    logInfo("after");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "mivoEngine v2.8 WARNING: during\n");
    EXPECT_NE(logText().find("after"), std::string::npos);
}

TEST_F(LogTest, ThreeThreadsNeverInterleaveLines)
{
    constexpr int kLines = 2000;
    std::vector<std::thread> threads;
    for (char id : {'a', 'b', 'c'})
        threads.emplace_back(
            [id]
            {
                const std::string message(40, id);
                for (int i = 0; i < kLines; ++i)
                    logInfo(message);
            });
    for (std::thread& t : threads)
        t.join();

    const std::string text = logText();
    size_t start = 0;
    int lines = 0;
    while (start < text.size())
    {
        const size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        ASSERT_EQ(line.size(), 17u + 40u + 4u) << line;
        const char id = line[17];
        EXPECT_EQ(line, "mivoEngine v2.8: " + std::string(40, id) + "<br>");
        start = end + 1;
        ++lines;
    }
    EXPECT_EQ(lines, 3 * kLines);
}

// How many times text occurs in the log as a whole line.
int linesOf(const std::string& log, const std::string& text)
{
    int count = 0;
    const std::string line = text + "<br>\n";
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size()))
        count += at == 0 || log[at - 1] == '\n';
    return count;
}

TEST_F(LogTest, ALineRepeatedWithoutEndIsWrittenInFullOnlySoOftenThenCounted)
{
    constexpr int kWrittenInFull = 10000;
    const std::string row = "mivoEngine v2.8 ERROR: row 17: nothing to build";
    const std::string more = "mivoEngine v2.8: the line above was repeated ";
    struct Case
    {
        const char* what;
        int repeats;
        // What ends the run of repeats: another line, a flush or a reopening.
        enum class End
        {
            otherLine,
            flush,
            reopen,
        } end;
        int written;
        const char* countLine; // null: none
    };
    const Case cases[] = {
        {"a few repeats are all written", 3, Case::End::otherLine, 3, nullptr},
        {"as many as are written in full", kWrittenInFull, Case::End::otherLine, kWrittenInFull, nullptr},
        {"a flood, then another line", 200000, Case::End::otherLine, kWrittenInFull, "190000 more times"},
        {"a flood, then a flush", kWrittenInFull + 1, Case::End::flush, kWrittenInFull, "1 more times"},
        {"a flood, then the log is reopened", kWrittenInFull + 5, Case::End::reopen, kWrittenInFull, "5 more times"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        clearLog();
        logInfo("before");
        for (int i = 0; i < c.repeats; ++i)
            logError("row 17: nothing to build");
        if (c.end == Case::End::otherLine)
            logWarning("after");
        else if (c.end == Case::End::flush)
            mivoLogFlush();
        else
            mivoLogReopen(); // the file stays as it is until a line comes

        const std::string log = logText();
        EXPECT_EQ(linesOf(log, row), c.written);
        const size_t count = log.find(more);
        if (c.countLine == nullptr)
        {
            EXPECT_EQ(count, std::string::npos);
            continue;
        }
        // The count follows the last line written, and ends the log or comes
        // before the line that ended the repeats.
        EXPECT_EQ(linesOf(log, more + c.countLine), 1);
        EXPECT_EQ(log.rfind(row + "<br>\n", count) + row.size() + 5, count);
        const std::string after = c.end == Case::End::otherLine ? "mivoEngine v2.8 WARNING: after<br>\n" : "";
        EXPECT_EQ(log.substr(count), more + c.countLine + "<br>\n" + after);
        EXPECT_LT(log.size(), 64u * kWrittenInFull) << "the flood reached the disk";
    }
}

TEST_F(LogTest, RepeatsAreCountedPerRunAndOnTheConsoleToo)
{
    testing::internal::CaptureStderr();
    mivoLogSetConsoleOpen(true);
    for (int run = 0; run < 2; ++run)
    {
        for (int i = 0; i < 10003; ++i)
            logWarning("again");
        logInfo("between");
    }
    mivoLogSetConsoleOpen(false);
    const std::string console = testing::internal::GetCapturedStderr();
    const std::string log = logText();
    EXPECT_EQ(linesOf(log, "mivoEngine v2.8: the line above was repeated 3 more times"), 2);
    EXPECT_EQ(linesOf(log, "mivoEngine v2.8 WARNING: again"), 20000);
    size_t counts = 0;
    for (size_t at = console.find("repeated 3 more times\n"); at != std::string::npos;
         at = console.find("repeated 3 more times\n", at + 1))
        ++counts;
    EXPECT_EQ(counts, 2u);
}

TEST_F(LogTest, UnwritableLogKeepsRunning)
{
    // A directory where the file should be: opening fails, logging goes on.
    std::filesystem::create_directory("mivoLog.html");
    mivoLogReopen();
    testing::internal::CaptureStderr();
    mivoLogSetConsoleOpen(true);
    logError("still here");
    mivoLogSetConsoleOpen(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "mivoEngine v2.8 ERROR: still here\n");
}
} // namespace
