/*
 * Checks how the engine's settings are read from mivo.ini, written back and reported on when the
 * text is faulty. A test writes a settings file, lets a fresh settings object read it, and
 * compares the flattened fields and often the exact log lines with what is expected. Reading
 * reports ok even for a missing, refused or faulty file, so faults show only in the log and in
 * fields that keep their earlier value. Reading takes mivo.ini from the current directory, while
 * writing is given a directory, and the log has to be cleared before a read whose lines are
 * compared exactly.
 */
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

// Flattens all twelve settings into one string, so a single comparison covers the whole object and
// a mismatch prints every field by name. A setting added to the class but not here would go
// unchecked in the table and round-trip tests. The quotes around the two text fields make an empty
// value or stray blanks visible.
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
    // The defaults are spelled out literally here, because the other tests compare against a
    // default-constructed object and would not notice a changed default.
    EXPECT_EQ(describe(settings), "width 640 height 480 windowed 0 vsync 1 multisampling 'none' noMusic 0 loop 0 "
                                  "displayPanel 1 scriptFileName 'script.pss' debugConsole 0 benchmark 0 quality 2");
    // No mivo.ini has been written in this test, and a missing file counts as success that changes
    // nothing.
    EXPECT_TRUE(settings.unserialize().ok());
    EXPECT_EQ(describe(settings), describe(mivoInitializationFile()));
}

// A file past its bound is refused unread, as if it were missing (sparse:
// nothing is written past its first line).
TEST_F(InitializationFileTest, AFilePastItsBoundIsRefusedUnread)
{
    constexpr uint32_t kBound = mivoInitializationFile::kMaxFileBytes;
    writeFile("mivo.ini", "width 800\n");
    // One byte past the bound is the smallest size that must be refused. Growing the file keeps
    // its first line, so a reader that ignored the bound would still find width 800.
    std::filesystem::resize_file("mivo.ini", kBound + 1);
    mivoInitializationFile settings;
    EXPECT_TRUE(settings.unserialize().ok());
    // 640 is the default; 800 here would mean the file had been read after all.
    EXPECT_EQ(settings.width, 640);
    EXPECT_EQ(logLinesWithoutLocalReads(),
              Lines{"ERROR: settings file mivo.ini refused: its " + std::to_string(kBound + 1) + " bytes pass the " +
                    std::to_string(kBound) + " bytes a settings file may have"});
}

TEST_F(InitializationFileTest, ReadsKeysAndValues)
{
    struct Case
    {
        // A C string ends at its first zero byte, so text holding such bytes cannot be a case here
        // and is tested separately further down.
        const char* text;
        // Applied to a default-constructed object, so it names only the fields that end up
        // different from their defaults. A value that equals its default, such as multisampling
        // none or height 480, is left out.
        std::function<void(mivoInitializationFile&)> expect;
        // The complete log in order, not a selection: an extra, missing or swapped line fails the
        // case.
        Lines logged;
    };
    const Case cases[] = {
        {"", [](auto&) {}, {}},
        {" \r\n\t \n", [](auto&) {}, {}},
        {"width 800\r\nheight 600\r\nwindowed 1 vsync 0 noMusic 1 loop 1 displayPanel 0 debugConsole 1\n"
         "benchmark 1 quality 0 scriptFileName other.pss multisampling none",
         [](auto& s)
         {
             // Several settings may share a line, CRLF and LF may be mixed, and the last value may
             // end with the text instead of a line end.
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
             // The two blanks between the words in the file become one in the stored name.
             s.multisampling = "4x MSAA";
             s.width = 1024;
         },
         {}},
        {"width 800 width 1024", [](auto& s) { s.width = 1024; }, {}},
        {"quality 7", [](auto& s) { s.quality = 7; }, {}},
        // A word that is no key is named with its line, together with the
        // values after it on its line; the next key is read.
        {"colour 5 width 700",
         [](auto& s) { s.width = 700; },
         {"ERROR: ParseError: colour (no key) and its value \"5\" were skipped in settings file mivo.ini line 1"}},
        {"widht 320\nheight 200",
         [](auto& s) { s.height = 200; },
         {"ERROR: ParseError: widht (no key) and its value \"320\" were skipped in settings file mivo.ini line 1"}},
        {"windowed 1\nmultisamplin MSAA 4x\t\nshade\n7 loop 1",
         [](auto& s)
         {
             s.windowed = 1;
             s.loop = 1;
         },
         {"ERROR: ParseError: multisamplin (no key) and its values \"MSAA 4x\" were skipped in settings file mivo.ini "
          "line 2",
          "ERROR: ParseError: shade (no key) was skipped in settings file mivo.ini line 3",
          "ERROR: ParseError: 7 (no key) was skipped in settings file mivo.ini line 4"}},
        // A word after a whole setting is no key either.
        {"width 800 600\nheight 480",
         [](auto& s) { s.width = 800; },
         {"ERROR: ParseError: 600 (no key) was skipped in settings file mivo.ini line 1"}},
        // Faults that differ only in a number are each reported.
        {"colour 5\ncolour 7\nwidth 700",
         [](auto& s) { s.width = 700; },
         {"ERROR: ParseError: colour (no key) and its value \"5\" were skipped in settings file mivo.ini line 1",
          "ERROR: ParseError: colour (no key) and its value \"7\" were skipped in settings file mivo.ini line 2"}},
        {"width\nheight\nwidth\nloop 1",
         [](auto& s) { s.loop = 1; },
         {"ERROR: ParseError: width has no value (it stays 640) in settings file mivo.ini line 1",
          "ERROR: ParseError: height has no value (it stays 480) in settings file mivo.ini line 2",
          "ERROR: ParseError: width has no value (it stays 640) in settings file mivo.ini line 3"}},
        // Every line end counts, CR alone too, and a byte-order mark is no
        // part of the first key.
        {"windowed 1\rwidth 320\rcolour 5\rheight x\r",
         [](auto& s)
         {
             s.windowed = 1;
             s.width = 320;
         },
         {"ERROR: ParseError: colour (no key) and its value \"5\" were skipped in settings file mivo.ini line 3",
          "ERROR: ParseError: height needs a whole number: \"x\" is no number (it stays 480) in settings file "
          "mivo.ini line 4"}},
        {"\xEF\xBB\xBFwindowed 1\r\nwidth 320",
         [](auto& s)
         {
             // Were the mark kept as part of the word, windowed would be reported as no key and
             // stay 0.
             s.windowed = 1;
             s.width = 320;
         },
         {}},
        // Numbers follow the rules of every text the engine reads.
        {"width 1e3\nheight 600.0\nquality 1.5\nloop .5\nbenchmark 0x1",
         [](auto& s)
         {
             // What counts is the value, not the spelling: 1e3 is 1000 and 600.0 is 600, both
             // whole. 1.5 and .5 are numbers but not whole, and 0x1 reads as 0 followed by the
             // tail x1.
             s.width = 1000;
             s.height = 600;
         },
         {"ERROR: ParseError: quality needs a whole number: \"1.5\" is no whole 32-bit integer (it stays 2) in "
          "settings "
          "file mivo.ini line 3",
          "ERROR: ParseError: loop needs a whole number: \".5\" is no whole 32-bit integer (it stays 0) in settings "
          "file mivo.ini line 4",
          "ERROR: ParseError: benchmark needs a whole number: \"0x1\" is a number with a tail (it stays 0) in settings "
          "file mivo.ini line 5"}},
        // A value that cannot be read leaves its field as it was, is logged
        // with its line, and every setting after it is still read.
        {"height 600 width abc loop 1",
         [](auto& s)
         {
             s.height = 600;
             s.loop = 1;
         },
         {"ERROR: ParseError: width needs a whole number: \"abc\" is no number (it stays 640) in settings file "
          "mivo.ini line 1"}},
        {"width 99999999999\nloop 1\nquality 12x\nheight 600",
         [](auto& s)
         {
             // 99999999999 is beyond 2147483647, the largest signed 32-bit integer, and is refused
             // rather than clamped or wrapped.
             s.loop = 1;
             s.height = 600;
         },
         {"ERROR: ParseError: width needs a whole number: \"99999999999\" is no whole 32-bit integer (it stays 640) in "
          "settings file mivo.ini line 1",
          "ERROR: ParseError: quality needs a whole number: \"12x\" is a number with a tail (it stays 2) in settings "
          "file mivo.ini line 3"}},
        {"width 800\nwidth -\nheight +600",
         [](auto& s)
         {
             // The failed second width falls back to the 800 read just before, not to the default
             // 640, and the message names that value. A leading plus sign is accepted.
             s.width = 800;
             s.height = 600;
         },
         {"ERROR: ParseError: width needs a whole number: \"-\" is no number (it stays 800) in settings file mivo.ini "
          "line 2"}},
        // A key never stands in for a missing value.
        {"windowed\nwidth 1024\nmultisampling MSAA\nloop 1",
         [](auto& s)
         {
             // A value may stand on the line after its key, so the reader looks past the line end
             // for one. It finds width after windowed, and loop after MSAA; both are keys, so they
             // start their own settings instead of being used up as values.
             s.width = 1024;
             s.loop = 1;
         },
         {"ERROR: ParseError: windowed has no value (it stays 0) in settings file mivo.ini line 1",
          "ERROR: ParseError: multisampling needs \"none\" or a mode name of two words, not \"MSAA\" alone (it stays "
          "none) in settings file mivo.ini line 3"}},
        // Text that ends before a value.
        {"height 600 width",
         [](auto& s) { s.height = 600; },
         {"ERROR: ParseError: width has no value (it stays 640) in settings file mivo.ini line 1"}},
        {"multisampling 8x",
         [](auto&) {},
         {"ERROR: ParseError: multisampling needs \"none\" or a mode name of two words, not \"8x\" alone (it stays "
          "none) in settings file mivo.ini line 1"}},
        {"scriptFileName\n\n",
         [](auto&) {},
         {"ERROR: ParseError: scriptFileName has no value (it stays script.pss) in settings file mivo.ini line 1"}},
    };
    for (const Case& c : cases)
    {
        writeFile("mivo.ini", c.text);
        // Drops what earlier cases logged, since the comparison below is with the whole log.
        clearLog();
        // A new object for each case, because reading leaves fields the text does not set as they
        // were, and values would otherwise carry over.
        mivoInitializationFile settings;
        // Holds for the faulty cases too: a parse error is logged and does not make the read fail.
        EXPECT_TRUE(settings.unserialize().ok());
        mivoInitializationFile expected;
        c.expect(expected);
        // The case's text is added to the failure message, as the loop gives no other hint which
        // case failed.
        EXPECT_EQ(describe(settings), describe(expected)) << c.text;
        EXPECT_EQ(logLinesWithoutLocalReads(), c.logged) << c.text;
    }
}

// A setting names the line of the value it holds, for messages of those who
// use it; a default, or a value changed since, has no line.
TEST_F(InitializationFileTest, ASettingNamesTheLineOfTheValueItHolds)
{
    writeFile("mivo.ini", "width 800\r\rmultisampling\nMSAA 3x\nmultisampling 8x\nquality 1\nquality x\nwidth 900");
    mivoInitializationFile settings;
    settings.unserialize();
    EXPECT_EQ(settings.multisampling, "MSAA 3x");
    EXPECT_EQ(settings.sourceOf("multisampling"), "multisampling in settings file mivo.ini line 3");
    EXPECT_EQ(settings.sourceOf("quality"), "quality in settings file mivo.ini line 6");
    EXPECT_EQ(settings.sourceOf("width"), "width in settings file mivo.ini line 8");
    EXPECT_EQ(settings.sourceOf("height"), "height");
    // A name that is no setting comes back unchanged, just like a setting still at its default.
    EXPECT_EQ(settings.sourceOf("colour"), "colour");
    // The place starts with a blank and is empty when there is none, so it can be appended to a
    // message without a check.
    EXPECT_EQ(settings.placeOf("width"), " in settings file mivo.ini line 8");
    EXPECT_EQ(settings.placeOf("height"), "");
    // A plain assignment to the field, with no call to announce it, has to be enough to make the
    // remembered line disappear.
    settings.multisampling = "MSAA 4x";
    EXPECT_EQ(settings.sourceOf("multisampling"), "multisampling");
    EXPECT_EQ(settings.placeOf("multisampling"), "");
}

TEST_F(InitializationFileTest, LoggedWordsAreCutAndTheirControlBytesEscaped)
{
    const std::string huge(1000 * 1000, 'w');
    // The length is given because the text holds a zero byte, at which the constructor would
    // otherwise stop. The ten bytes are a, 00, b, 01, 7F, FF and the four of <br>.
    const std::string binary("a\0b\x01\x7f\xff<br>", 10);
    // The text holds the huge word three times, a little over 3,000,000 bytes. The bound on file
    // size has to stay above that, or the file would be refused and this test would fail.
    writeFile("mivo.ini", huge + "\nwidth " + huge + "1\nheight " + binary + "\nscriptFileName x\x02" + huge +
                              "\nscriptFileName\nmultisampling " + binary + "\nloop 1");
    clearLog();
    mivoInitializationFile settings;
    EXPECT_TRUE(settings.unserialize().ok());
    EXPECT_EQ(settings.loop, 1);
    // Cutting and escaping concern the log only; the setting keeps its full length and its control
    // byte.
    EXPECT_EQ(settings.scriptFileName, "x\x02" + huge);

    // A logged word keeps its first 200 characters, counted before escaping. Of 1,000,000
    // characters 999,800 are left over, and 999,801 with the 1 appended. The script name has
    // 1,000,002: x, the control byte and 198 w are shown, and 999,802 remain.
    const std::string w200(200, 'w');
    // The doubled backslashes stand for single ones in the log, where each escaped byte appears as
    // \x and two upper-case hex digits. Printable characters such as those of <br> pass unchanged.
    const std::string escaped = "a\\x00b\\x01\\x7F\\xFF<br>";
    EXPECT_EQ(logLinesWithoutLocalReads(),
              (Lines{"ERROR: ParseError: " + w200 +
                         "... (999800 more characters) (no key) was skipped in settings file "
                         "mivo.ini line 1",
                     "ERROR: ParseError: width needs a whole number: \"" + w200 +
                         "... (999801 more characters)\" is no number (it stays 640) in settings file mivo.ini line 2",
                     "ERROR: ParseError: height needs a whole number: \"" + escaped +
                         "\" is no number (it stays 480) in settings file mivo.ini line 3",
                     "ERROR: ParseError: scriptFileName has no value (it stays x\\x02" + std::string(198, 'w') +
                         "... (999802 more characters)) in settings file mivo.ini line 5",
                     "ERROR: ParseError: multisampling needs \"none\" or a mode name of two words, not \"" + escaped +
                         "\" alone (it stays none) in settings file mivo.ini line 6"}));
    const std::string log = logText();
    EXPECT_LT(log.size(), 4096u);
    // Where char is signed, bytes from 0x80 up are negative and caught by the first comparison;
    // where it is unsigned, the second one catches them. Only the line feeds between messages are
    // exempt.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](char c) { return c != '\n' && (c < 0x20 || c >= 0x7f); }), 0);
}

TEST_F(InitializationFileTest, WrittenFileReadsBack)
{
    // Every field gets a value other than its default, so a setting that writing or reading
    // skipped would show up in the comparison.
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
    // The empty file puts the directory in place before serialize is given it; serialize adds the
    // name mivo.ini itself.
    writeFile("settings/placeholder", "");
    written.serialize("settings");

    // The order of the settings and the number of tabs after each name are part of the expected
    // text. The reader takes a run of tabs as a single gap.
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

    // unserialize has no directory argument, so the written text is copied to where it looks.
    writeFile("mivo.ini", readFile("settings/mivo.ini"));
    clearLog();
    mivoInitializationFile read;
    EXPECT_TRUE(read.unserialize().ok());
    EXPECT_EQ(describe(read), describe(written));
    EXPECT_EQ(logLinesWithoutLocalReads(), Lines{});

    // The defaults survive the round trip too.
    mivoInitializationFile().serialize(".");
    mivoInitializationFile defaults;
    // A width other than the default shows that the file was really read: without the line for
    // width, it would stay 1.
    defaults.width = 1;
    defaults.unserialize();
    EXPECT_EQ(describe(defaults), describe(mivoInitializationFile()));
}
} // namespace
