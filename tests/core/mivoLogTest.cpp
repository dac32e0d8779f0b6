#include "core/mivoLog.h"

#include "core/mivoErrorCode.h"
#include "core/mivoLogTime.h"
#include "tests/support/mivoStillLogClock.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <chrono>
#include <libxml/HTMLparser.h>
#include <set>
#include <string>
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

// The log file as a browser reads it: its text, and the markup it holds
// other than the line ends and the parser's own frame (html, body, p).
struct BrowsedLog
{
    std::string text;
    std::vector<std::string> markup;
};

void browse(xmlNode* node, BrowsedLog& log)
{
    static const std::set<std::string> frame = {"html", "body", "p", "br"};
    for (; node != nullptr; node = node->next)
    {
        const std::string name = node->name ? reinterpret_cast<const char*>(node->name) : "";
        if (node->type == XML_TEXT_NODE)
            log.text += reinterpret_cast<const char*>(node->content);
        else if (node->type != XML_ELEMENT_NODE || !frame.contains(name))
            log.markup.push_back(name);
        browse(node->children, log);
    }
}

BrowsedLog browsedLog(const std::string& file)
{
    BrowsedLog log;
    const htmlDocPtr document = htmlReadMemory(file.data(), static_cast<int>(file.size()), "mivoLog.html", "UTF-8",
                                               HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (document == nullptr)
        return {"", {"(not read)"}};
    browse(xmlDocGetRootElement(document), log);
    xmlFreeDoc(document);
    return log;
}

// Whatever a line quotes (names in angle brackets, the start of a comment,
// a tag a timeline script holds) is text in the file: a browser shows every
// line as it was logged, and the file holds no markup but the line ends. The
// console, and the lines read back, show the lines as they are.
TEST_F(LogTest, WhatALineQuotesIsTextToABrowser)
{
    const std::vector<std::string> quoted = {
        "element <Paeg> of <Document> is not read",
        "attribute \"posX\" of <TextRegion> is not read",
        "unknown word <!-- in timeline script script.pss line 3",
        "unknown word <img src=x onerror=alert(1)> in timeline script script.pss line 4",
        "<script>alert(1)</script>",
        "a & b, &amp; &lt;br&gt; and <br> as they stand",
        "--> ]]> <![CDATA[ <?xml ?> <p>",
    };
    testing::internal::CaptureStderr();
    mivoLogSetConsoleOpen(true);
    std::string expected;
    std::vector<std::string> lines;
    for (const std::string& text : quoted)
    {
        logWarning(text);
        expected += "mivoEngine v2.8 WARNING: " + text + "\n";
        lines.push_back("WARNING: " + text);
    }
    logInfo("the last line");
    expected += "mivoEngine v2.8: the last line\n";
    lines.push_back("INFO: the last line");
    mivoLogSetConsoleOpen(false);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);

    const std::string file = readFile("mivoLog.html");
    const BrowsedLog browsed = browsedLog(file);
    EXPECT_EQ(browsed.text, expected) << file;
    EXPECT_EQ(browsed.markup, std::vector<std::string>()) << file;
    EXPECT_EQ(logLines(), lines);
    // Only the three characters HTML needs are written otherwise.
    EXPECT_EQ(file.substr(0, file.find('\n') + 1),
              "mivoEngine v2.8 WARNING: element &lt;Paeg&gt; of &lt;Document&gt; is not read<br>\n");
    EXPECT_NE(file.find("WARNING: a &amp; b, &amp;amp; &amp;lt;br&amp;gt; and &lt;br&gt; as they stand<br>\n"),
              std::string::npos)
        << file;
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

// Until a start has read the setting that says whether there is a console,
// its lines are held: a console that opens is first echoed them, each once
// and in order; one closed first drops them, and a later opening echoes
// nothing held. A warning told to standard error apart, while the console is
// not open, is not echoed again. Of a flood before the setting the first
// thousand lines are echoed, and how many more there were. The file holds
// every line as it came.
TEST_F(LogTest, LinesBeforeTheConsoleIsKnownAreEchoedOnceItOpens)
{
    struct Case
    {
        const char* what;
        void (*run)();
        std::string echoed;
    };
    std::string flood;
    for (int line = 0; line < 1000; ++line)
        flood += "mivoEngine v2.8: line " + std::to_string(line) + "\n";
    flood += "mivoEngine v2.8: 3 more lines logged before the console opened are in the log file only\n"
             "mivoEngine v2.8: after\n";
    const Case cases[] = {
        {"opened",
         []
         {
             logInfo("a");
             logError("b");
             logWarning("b");
             mivoLogSetConsoleOpen(true);
             logInfo("c");
             mivoLogSetConsoleOpen(false);
             logInfo("unseen");
             mivoLogSetConsoleOpen(true);
             logInfo("d");
         },
         "mivoEngine v2.8: a\nmivoEngine v2.8 ERROR: b\nmivoEngine v2.8 WARNING: b\nmivoEngine v2.8: c\n"
         "mivoEngine v2.8: d\n"},
        {"closed first",
         []
         {
             logInfo("a");
             mivoLogSetConsoleOpen(false);
             mivoLogSetConsoleOpen(true);
             logInfo("b");
         },
         "mivoEngine v2.8: b\n"},
        {"told apart",
         []
         {
             logWarningOnStandardError("no sound");
             logInfo("a");
             mivoLogSetConsoleOpen(true);
             logWarningOnStandardError("no sound again");
         },
         "WARNING: no sound\nmivoEngine v2.8: a\nmivoEngine v2.8 WARNING: no sound again\n"},
        {"a flood",
         []
         {
             for (int line = 0; line < 1003; ++line)
                 logInfo("line " + std::to_string(line));
             mivoLogSetConsoleOpen(true);
             logInfo("after");
         },
         flood},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        clearLog();
        mivoLogHoldForConsole();
        testing::internal::CaptureStderr();
        c.run();
        mivoLogSetConsoleOpen(false);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.echoed);
        EXPECT_EQ(logText().find("more lines logged"), std::string::npos) << "the count is the console's alone";
    }
    // The flood's file: every line.
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 1004u);
    EXPECT_EQ(lines[1002], "INFO: line 1002");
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

TEST_F(LogTest, APlainLineRepeatedWithoutEndIsWrittenInFullOnlySoOftenThenCounted)
{
    constexpr int kWrittenInFull = 10000;
    const std::string row = "mivoEngine v2.8: row 17: nothing to build";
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
            logInfo("row 17: nothing to build");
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
            logInfo("again");
        logInfo("between");
    }
    mivoLogSetConsoleOpen(false);
    const std::string console = testing::internal::GetCapturedStderr();
    const std::string log = logText();
    EXPECT_EQ(linesOf(log, "mivoEngine v2.8: the line above was repeated 3 more times"), 2);
    EXPECT_EQ(linesOf(log, "mivoEngine v2.8: again"), 20000);
    size_t counts = 0;
    for (size_t at = console.find("repeated 3 more times\n"); at != std::string::npos;
         at = console.find("repeated 3 more times\n", at + 1))
        ++counts;
    EXPECT_EQ(counts, 2u);
}

TEST_F(LogTest, DiagnosticsOfEveryFrameAreWrittenOnceAndCountedAtTheEnd)
{
    // A minute of frames, each with the same complaints in turn: two missing
    // programs, a refused value that changes every frame and a cut whose
    // count changes, with a plain line between them.
    constexpr int kFrames = 3600;
    for (int frame = 0; frame < kFrames; ++frame)
    {
        mivoLogNewFrame();
        logError("file not found: ./mivo/compiledShaders/12.vs");
        logError("file not found: ./mivo/compiledShaders/13.fs");
        logWarning("tree1 (mivo2DTreeTexture): \"itime\" " + std::to_string(100.5 + frame) +
                   " is above its limit 100; refused");
        logWarning("metaball1: cut at " + std::to_string(1200 + frame % 7) + " vertices");
        logInfo("frame");
    }
    const std::vector<std::string> expectedBeforeTheEnd = {
        "ERROR: file not found: ./mivo/compiledShaders/12.vs",
        "ERROR: file not found: ./mivo/compiledShaders/13.fs",
        "WARNING: tree1 (mivo2DTreeTexture): \"itime\" 100.500000 is above its limit 100; refused",
        "WARNING: metaball1: cut at 1200 vertices",
        "INFO: frame",
    };
    std::vector<std::string> lines = logLines();
    lines.resize(std::min(lines.size(), expectedBeforeTheEnd.size()));
    EXPECT_EQ(lines, expectedBeforeTheEnd);
    EXPECT_EQ(linesOf(logText(), "mivoEngine v2.8: frame"), kFrames);

    mivoLogFlush();
    lines = logLines();
    ASSERT_GE(lines.size(), 4u);
    // In the order they first came.
    const std::vector<std::string> counts(lines.end() - 4, lines.end());
    const std::string more = std::to_string(kFrames - 1) + " more times";
    EXPECT_EQ(counts,
              (std::vector<std::string>{
                  "INFO: the error \"file not found: ./mivo/compiledShaders/12.vs\" came " + more,
                  "INFO: the error \"file not found: ./mivo/compiledShaders/13.fs\" came " + more,
                  "INFO: the warning \"tree1 (mivo2DTreeTexture): \"itime\" 100.500000 is above its limit "
                  "100; refused\" came " +
                      more + ", its numbers varying",
                  "INFO: the warning \"metaball1: cut at 1200 vertices\" came " + more + ", its numbers varying",
              }));
    EXPECT_LT(logText().size(), 100u * 1024u);

    // Counted and written: the next of each is written in full again.
    logError("file not found: ./mivo/compiledShaders/12.vs");
    EXPECT_EQ(logLines().back(), "ERROR: file not found: ./mivo/compiledShaders/12.vs");
}

TEST_F(LogTest, ADiagnosticsKeyLeavesOutItsNumbersButNotTheDigitsOfNames)
{
    struct Case
    {
        const char* first;
        const char* second;
        bool sameKey;
    };
    const Case cases[] = {
        {"metaball1: cut at 1234 vertices", "metaball1: cut at 1240 vertices", true},
        {"metaball1: cut at 1234 vertices", "metaball2: cut at 1234 vertices", false},
        {"not found: compiledShaders/12.vs", "not found: compiledShaders/13.vs", false},
        {"not found: compiledShaders/12.vs", "not found: compiledShaders/12.fs", false},
        {"pCube1 has no mesh", "pCube2 has no mesh", false},
        {"pCube1 \"sz\" 256 is above its limit 128; refused", "pCube1 \"sz\" 300 is above its limit 128; refused",
         true},
        {"pCube1 \"sz\" 256 is above its limit 128; refused", "pCube1 \"sx\" 256 is above its limit 128; refused",
         false},
        {"pCube1 \"it\" -2.5e+30 is too big", "pCube1 \"it\" NaN is too big", true},
        {"pCube1 \"it\" infinity is too big", "pCube1 \"it\" 7. is too big", true},
        {"pCube1.uv[3] is unset", "pCube1.uv[4] is unset", false},
        {"row 3 (of 12): empty", "row 4 (of 12): empty", true},
        {"undefined symbol! token:'q' pos: 4.", "undefined symbol! token:'q' pos: 9.", true},
        {"undefined symbol! token:'q' pos: 4.", "undefined symbol! token:'r' pos: 4.", false},
        {"size 1280x720 refused", "size 1920x1080 refused", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        // One in each of two frames: a second text of the same key is the
        // same report repeating, counted; another key is written.
        clearLog();
        mivoLogNewFrame();
        logWarning(c.first);
        mivoLogNewFrame();
        logWarning(c.second);
        const std::vector<std::string> written = logLines();
        if (c.sameKey)
            EXPECT_EQ(written, (std::vector<std::string>{std::string("WARNING: ") + c.first}));
        else
            EXPECT_EQ(written, (std::vector<std::string>{std::string("WARNING: ") + c.first,
                                                         std::string("WARNING: ") + c.second}));
    }

    // The level is part of the key.
    clearLog();
    logWarning("pCube1 has no mesh");
    mivoLogNewFrame();
    logError("pCube1 has no mesh");
    EXPECT_EQ(logLines().size(), 2u);
}

// Reports of one key whose numbers differ are each written when they come
// in one frame (a file's faults, a scene's loading), up to four in the quiet
// period; from another frame on, one source is repeating them and they are
// counted. A text that comes again is counted in any case.
TEST_F(LogTest, ReportsDifferingInTheirNumbersAreWrittenUnlessOneSourceRepeatsThem)
{
    constexpr int kFrames = 600;
    const std::string cut = "metaball1: the surface needs more than 524288 vertices; cut at ";
    struct Case
    {
        const char* what;
        // The reports of one frame; frame is 0, 1, ...
        std::vector<std::string> (*reports)(const std::string& cut, int frame);
        int frames;
        std::vector<std::string> written; // count lines included, after a flush
    };
    const Case cases[] = {
        {"two settings errors, each a number where a key belongs",
         [](const std::string&, int) {
             return std::vector<std::string>{"ParseError: colour", "ParseError: 5", "ParseError: shade",
                                             "ParseError: 7"};
         },
         1,
         {"ERROR: ParseError: colour", "ERROR: ParseError: 5", "ERROR: ParseError: shade", "ERROR: ParseError: 7"}},
        {"one fault on many lines of a file",
         [](const std::string&, int)
         {
             std::vector<std::string> lines;
             for (int line = 1; line <= 6; ++line)
                 lines.push_back("ParseError: mivo.ini line " + std::to_string(line) + ": width has no value");
             lines.push_back("ParseError: mivo.ini line 3: width has no value");
             return lines;
         },
         1,
         {"ERROR: ParseError: mivo.ini line 1: width has no value",
          "ERROR: ParseError: mivo.ini line 2: width has no value",
          "ERROR: ParseError: mivo.ini line 3: width has no value",
          "ERROR: ParseError: mivo.ini line 4: width has no value",
          "INFO: the error \"ParseError: mivo.ini line 1: width has no value\" came 3 more times, its numbers "
          "varying"}},
        {"a cut every frame, its count changing",
         [](const std::string& cut, int frame)
         { return std::vector<std::string>{cut + std::to_string(524280 + frame % 9) + " vertices"}; },
         kFrames,
         {"WARNING: metaball1: the surface needs more than 524288 vertices; cut at 524280 vertices",
          "INFO: the warning \"metaball1: the surface needs more than 524288 vertices; cut at 524280 vertices\" came "
          "599 more times, its numbers varying"}},
        {"a cut every frame at the same count, after another report",
         [](const std::string& cut, int) {
             return std::vector<std::string>{"file not found: ./mivo/compiledShaders/12.vs", cut + "524287 vertices"};
         },
         kFrames,
         {"ERROR: file not found: ./mivo/compiledShaders/12.vs",
          "WARNING: metaball1: the surface needs more than 524288 vertices; cut at 524287 vertices",
          "INFO: the error \"file not found: ./mivo/compiledShaders/12.vs\" came 599 more times",
          "INFO: the warning \"metaball1: the surface needs more than 524288 vertices; cut at 524287 vertices\" came "
          "599 more times"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        clearLog();
        for (int frame = 0; frame < c.frames; ++frame)
        {
            mivoLogNewFrame();
            for (const std::string& report : c.reports(cut, frame))
            {
                if (report.rfind("ParseError", 0) == 0 || report.rfind("file", 0) == 0)
                    logError(report);
                else
                    logWarning(report);
            }
        }
        mivoLogFlush();
        EXPECT_EQ(logLines(), c.written);
    }
}

TEST_F(LogTest, TheTableOfDiagnosticsIsBounded)
{
    // A thousand newer keys push the oldest out: its count is written then,
    // and its next occurrence is written in full.
    constexpr int kKeys = 1000;
    logError("first fault");
    logError("first fault");
    for (int i = 0; i < kKeys; ++i)
        logError("fault of node" + std::to_string(i));
    const std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), size_t(kKeys) + 2u);
    EXPECT_EQ(lines[kKeys], "INFO: the error \"first fault\" came 1 more times");
    EXPECT_EQ(lines[kKeys + 1], "ERROR: fault of node999");
    logError("first fault");
    EXPECT_EQ(logLines().back(), "ERROR: first fault");
}

TEST_F(LogTest, ACountQuotesTheFirstLineOfALongMessageCut)
{
    const std::string listing = std::string(300, 'x') + "\nsecond line";
    logError("(7) : error C1008: undefined variable\n" + listing);
    mivoLogNewFrame();
    logError("(8) : error C1008: undefined variable\n" + listing);
    logError(listing);
    logError(listing);
    mivoLogFlush();
    const std::string log = logText();
    EXPECT_EQ(linesOf(log, "mivoEngine v2.8: the error \"(7) : error C1008: undefined variable...\" came 1 more "
                           "times, its numbers varying"),
              1);
    EXPECT_EQ(linesOf(log, "mivoEngine v2.8: the error \"" + std::string(200, 'x') + "...\" came 1 more times"), 1);
}

TEST_F(LogTest, ReopeningForgetsTheCountedDiagnostics)
{
    logWarning("texture 3 missing");
    mivoLogNewFrame();
    logWarning("texture 4 missing");
    clearLog();
    logWarning("texture 5 missing");
    EXPECT_EQ(logLines(), (std::vector<std::string>{"WARNING: texture 5 missing"}));
}

// The log's quiet period, read from a clock the test moves.
class LogClockTest : public mivoTestFixture
{
protected:
    LogClockTest()
    {
        s_now = {};
        mivoLogSetClock(&now);
    }
    ~LogClockTest() override { mivoLogSetClock(&mivoStillLogClock); }

    static void moveTo(double seconds)
    {
        s_now = std::chrono::steady_clock::time_point(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds)));
    }

private:
    static std::chrono::steady_clock::time_point now() { return s_now; }
    static inline std::chrono::steady_clock::time_point s_now;
};

TEST_F(LogClockTest, ACountIsWrittenAfterTenSecondsWithoutARepeat)
{
    const std::string ropes = "WARNING: buoy1: 3 ropes cut";
    const std::string count = "INFO: the warning \"buoy1: 3 ropes cut\" came ";
    struct Step
    {
        double seconds;
        // A warning's message, or an info line's after "info ".
        std::string line;
        std::vector<std::string> written;
    };
    const Step steps[] = {
        {0.0, "buoy1: 3 ropes cut", {ropes}},
        {4.0, "buoy1: 3 ropes cut", {}},
        // Quiet for ten seconds from the last repeat, not the first.
        {13.999, "info a", {"INFO: a"}},
        {14.0, "info b", {count + "1 more times", "INFO: b"}},
        // Counted and forgotten: written in full again.
        {14.5, "buoy1: 3 ropes cut", {ropes}},
        // Texts with other numbers, four in the quiet period, then counted.
        {15.0, "buoy1: 4 ropes cut", {"WARNING: buoy1: 4 ropes cut"}},
        {16.0, "buoy1: 5 ropes cut", {"WARNING: buoy1: 5 ropes cut"}},
        {17.0, "buoy1: 6 ropes cut", {"WARNING: buoy1: 6 ropes cut"}},
        {18.0, "buoy1: 7 ropes cut", {}},
        {27.9, "buoy2: 8 ropes cut", {"WARNING: buoy2: 8 ropes cut"}},
        // A warning ends the quiet ones before it is written.
        {28.0, "buoy1: 9 ropes cut", {count + "1 more times, its numbers varying", "WARNING: buoy1: 9 ropes cut"}},
        {30.0, "buoy2: 8 ropes cut", {}},
        {39.9, "info c", {"INFO: c"}},
        {40.0, "info d", {"INFO: the warning \"buoy2: 8 ropes cut\" came 1 more times", "INFO: d"}},
    };
    size_t seen = 0;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::to_string(step.seconds) + " s: " + step.line);
        moveTo(step.seconds);
        if (step.line.rfind("info ", 0) == 0)
            logInfo(step.line.substr(5));
        else
            logWarning(step.line);
        const std::vector<std::string> lines = logLines();
        ASSERT_GE(lines.size(), seen);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + std::ptrdiff_t(seen), lines.end()), step.written);
        seen = lines.size();
    }
    mivoLogFlush();
    EXPECT_EQ(logLines().size(), seen) << "nothing was left to count";
}

} // namespace
