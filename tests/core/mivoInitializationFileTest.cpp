#include "core/mivoInitializationFile.h"

#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

namespace
{
using Lines = std::vector<std::string>;

class InitializationFileTest : public mivoTestFixture
{
};

std::string describe(const mivoInitializationFile& s)
{
    std::ostringstream text;
    text << "width " << s.width << " height " << s.height << " windowed " << s.windowed << " vsync " << s.vsync
         << " multisampling '" << s.multisampling << "' noMusic " << s.noMusic << " loop " << s.loop << " displayPanel "
         << s.displayPanel << " scriptFileName '" << s.scriptFileName << "' debugConsole " << s.debugConsole
         << " benchmark " << s.benchmark << " quality " << s.quality;
    return text.str();
}

TEST_F(InitializationFileTest, DefaultsWithoutAFile)
{
    mivoInitializationFile settings;
    EXPECT_EQ(describe(settings), "width 640 height 480 windowed 0 vsync 1 multisampling 'none' noMusic 0 loop 0 "
                                  "displayPanel 1 scriptFileName 'script.pss' debugConsole 0 benchmark 0 quality 2");
    EXPECT_TRUE(settings.unserialize().ok());
    EXPECT_EQ(describe(settings), describe(mivoInitializationFile()));
}

// A file past its bound is refused unread, as if it were missing (sparse:
// nothing is written past its first line).
TEST_F(InitializationFileTest, AFilePastItsBoundIsRefusedUnread)
{
    constexpr uint32_t kBound = mivoInitializationFile::kMaxFileBytes;
    writeFile("mivo.ini", "width 800\n");
    std::filesystem::resize_file("mivo.ini", kBound + 1);
    mivoInitializationFile settings;
    EXPECT_TRUE(settings.unserialize().ok());
    EXPECT_EQ(settings.width, 640);
    EXPECT_EQ(logLinesWithoutLocalReads(),
              Lines{"ERROR: settings file mivo.ini refused: its " + std::to_string(kBound + 1) + " bytes pass the " +
                    std::to_string(kBound) + " bytes a settings file may have"});
}

TEST_F(InitializationFileTest, ReadsKeysAndValues)
{
    struct Case
    {
        const char* text;
        std::function<void(mivoInitializationFile&)> expect;
        Lines logged;
    };
    const Case cases[] = {
        {"", [](auto&) {}, {}},
        {" \r\n\t \n", [](auto&) {}, {}},
        {"width 800\r\nheight 600\r\nwindowed 1 vsync 0 noMusic 1 loop 1 displayPanel 0 debugConsole 1\n"
         "benchmark 1 quality 0 scriptFileName other.pss multisampling none",
         [](auto& s)
         {
             s.width = 800;
             s.height = 600;
             s.windowed = 1;
             s.vsync = 0;
             s.noMusic = 1;
             s.loop = 1;
             s.displayPanel = 0;
             s.debugConsole = 1;
             s.benchmark = 1;
             s.quality = 0;
             s.scriptFileName = "other.pss";
         },
         {}},
        // A mode name is two words; the word after them is the next key.
        {"multisampling 4x  MSAA width 1024",
         [](auto& s)
         {
             s.multisampling = "4x MSAA";
             s.width = 1024;
         },
         {}},
        {"width 800 width 1024", [](auto& s) { s.width = 1024; }, {}},
        {"quality 7", [](auto& s) { s.quality = 7; }, {}},
        {"colour 5 width 700", [](auto& s) { s.width = 700; }, {"ERROR: ParseError: colour", "ERROR: ParseError: 5"}},
        // Faults that differ only in a number are each reported.
        {"colour 5 shade 7 width 700",
         [](auto& s) { s.width = 700; },
         {"ERROR: ParseError: colour", "ERROR: ParseError: 5", "ERROR: ParseError: shade", "ERROR: ParseError: 7"}},
        {"width\nheight\nwidth\nloop 1",
         [](auto& s) { s.loop = 1; },
         {"ERROR: ParseError: mivo.ini line 1: width has no value; it stays 640",
          "ERROR: ParseError: mivo.ini line 2: height has no value; it stays 480",
          "ERROR: ParseError: mivo.ini line 3: width has no value; it stays 640"}},
        // A value that cannot be read leaves its field as it was, is logged
        // with its line, and every setting after it is still read.
        {"height 600 width abc loop 1",
         [](auto& s)
         {
             s.height = 600;
             s.loop = 1;
         },
         {"ERROR: ParseError: mivo.ini line 1: width needs a whole number, not \"abc\"; it stays 640"}},
        {"width 99999999999\nloop 1\nquality 12x\nheight 600",
         [](auto& s)
         {
             s.loop = 1;
             s.height = 600;
         },
         {"ERROR: ParseError: mivo.ini line 1: width needs a whole number, not \"99999999999\"; it stays 640",
          "ERROR: ParseError: mivo.ini line 3: quality needs a whole number, not \"12x\"; it stays 2"}},
        {"width 800\nwidth -\nheight +600",
         [](auto& s)
         {
             s.width = 800;
             s.height = 600;
         },
         {"ERROR: ParseError: mivo.ini line 2: width needs a whole number, not \"-\"; it stays 800"}},
        // A key never stands in for a missing value.
        {"windowed\nwidth 1024\nmultisampling MSAA\nloop 1",
         [](auto& s)
         {
             s.width = 1024;
             s.loop = 1;
         },
         {"ERROR: ParseError: mivo.ini line 1: windowed has no value; it stays 0",
          "ERROR: ParseError: mivo.ini line 3: multisampling needs \"none\" or a mode name of two words, not \"MSAA\" "
          "alone; it stays none"}},
        // Text that ends before a value.
        {"height 600 width",
         [](auto& s) { s.height = 600; },
         {"ERROR: ParseError: mivo.ini line 1: width has no value; it stays 640"}},
        {"multisampling 8x",
         [](auto&) {},
         {"ERROR: ParseError: mivo.ini line 1: multisampling needs \"none\" or a mode name of two words, not \"8x\" "
          "alone; it stays none"}},
        {"scriptFileName\n\n",
         [](auto&) {},
         {"ERROR: ParseError: mivo.ini line 1: scriptFileName has no value; it stays script.pss"}},
    };
    for (const Case& c : cases)
    {
        writeFile("mivo.ini", c.text);
        clearLog();
        mivoInitializationFile settings;
        EXPECT_TRUE(settings.unserialize().ok());
        mivoInitializationFile expected;
        c.expect(expected);
        EXPECT_EQ(describe(settings), describe(expected)) << c.text;
        EXPECT_EQ(logLinesWithoutLocalReads(), c.logged) << c.text;
    }
}

TEST_F(InitializationFileTest, LoggedWordsAreCutAndTheirControlBytesEscaped)
{
    const std::string huge(1000 * 1000, 'w');
    const std::string binary("a\0b\x01\x7f\xff<br>", 10);
    writeFile("mivo.ini", huge + "\nwidth " + huge + "1\nheight " + binary + "\nscriptFileName x\x02" + huge +
                              "\nscriptFileName\nmultisampling " + binary + "\nloop 1");
    clearLog();
    mivoInitializationFile settings;
    EXPECT_TRUE(settings.unserialize().ok());
    EXPECT_EQ(settings.loop, 1);
    EXPECT_EQ(settings.scriptFileName, "x\x02" + huge);

    const std::string w200(200, 'w');
    const std::string escaped = "a\\x00b\\x01\\x7F\\xFF<br>";
    EXPECT_EQ(
        logLinesWithoutLocalReads(),
        (Lines{"ERROR: ParseError: " + w200 + "... (999800 more characters)",
               "ERROR: ParseError: mivo.ini line 2: width needs a whole number, not \"" + w200 +
                   "... (999801 more characters)\"; it stays 640",
               "ERROR: ParseError: mivo.ini line 3: height needs a whole number, not \"" + escaped + "\"; it stays 480",
               "ERROR: ParseError: mivo.ini line 5: scriptFileName has no value; it stays x\\x02" +
                   std::string(198, 'w') + "... (999802 more characters)",
               "ERROR: ParseError: mivo.ini line 6: multisampling needs \"none\" or a mode name of two words, not "
               "\"" +
                   escaped + "\" alone; it stays none"}));
    const std::string log = logText();
    EXPECT_LT(log.size(), 4096u);
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](char c) { return c != '\n' && (c < 0x20 || c >= 0x7f); }), 0);
}

TEST_F(InitializationFileTest, WrittenFileReadsBack)
{
    mivoInitializationFile written;
    written.width = 1280;
    written.height = 720;
    written.windowed = 1;
    written.vsync = 0;
    written.multisampling = "8x CSAA";
    written.noMusic = 1;
    written.loop = 1;
    written.displayPanel = 0;
    written.scriptFileName = "demo2.pss";
    written.debugConsole = 1;
    written.benchmark = 1;
    written.quality = 1;
    writeFile("settings/placeholder", "");
    written.serialize("settings");

    EXPECT_EQ(readFile("settings/mivo.ini"), "width\t\t\t\t\t\t1280\n"
                                             "height\t\t\t\t\t720\n"
                                             "windowed\t\t\t\t\t1\n"
                                             "vsync\t\t\t\t\t\t0\n"
                                             "multisampling\t\t\t\t8x CSAA\n"
                                             "noMusic\t\t\t\t\t1\n"
                                             "loop\t\t\t\t\t\t1\n"
                                             "displayPanel\t\t\t\t0\n"
                                             "scriptFileName\t\t\tdemo2.pss\n"
                                             "debugConsole\t\t\t\t1\n"
                                             "benchmark\t\t\t\t\t1\n"
                                             "quality\t\t\t\t\t1\n");

    writeFile("mivo.ini", readFile("settings/mivo.ini"));
    clearLog();
    mivoInitializationFile read;
    EXPECT_TRUE(read.unserialize().ok());
    EXPECT_EQ(describe(read), describe(written));
    EXPECT_EQ(logLinesWithoutLocalReads(), Lines{});

    // The defaults survive the round trip too.
    mivoInitializationFile().serialize(".");
    mivoInitializationFile defaults;
    defaults.width = 1;
    defaults.unserialize();
    EXPECT_EQ(describe(defaults), describe(mivoInitializationFile()));
}
} // namespace
