#include "core/mivoErrorCode.h"
#include "core/mivoLog.h"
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
    EXPECT_EQ(logText(),
              "mivoEngine v2.8 ERROR: disk on fire<br>\n"
              "mivoEngine v2.8 WARNING: x<br>\n"
              "mivoEngine v2.8: hello<br>\n"
              "raw text<br>\n");
}

TEST_F(LogTest, ReportEngineErrorNamesTheCode)
{
    reportEngineError(eMivoInvalidHandle);
    reportEngineError(eMivoBlobsJobMaxOpenVoxelsExceeded);
    EXPECT_EQ(logText(),
              "mivoEngine v2.8 ERROR: mivoFileSystem exception: eMivoInvalidHandle<br>\n"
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
        {0, "eMivoUnknownError"},        {9, "eMivoInvalidHandle"},
        {20, "eMivoDeletingReferedObject"}, {21, "eMivoNegativRefCount"},
        {29, "eMivoCryptInvalidAlgoritm"}, {31, "ePackAddToDataFileError"},
        {34, "ePathToLong"},             {39, "eMivoStreamUnsupported"},
        {47, "eMivoNullTaskId"},         {55, "eMivoBlobsJobMaxOpenVoxelsExceeded"},
        {56, "eMivoUnknownError"},       {-1, "eMivoUnknownError"},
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
        threads.emplace_back([id] {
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
