/*
 * Checks the path functions, the handle generator, file lookup and modification times. One table
 * of inputs and normal forms drives two tests: the first normalises each input, the second feeds
 * each normal form back in and expects no change. The pure text tests use plain TEST, while those
 * that write files or count reported errors run on the fixture. Handles come from a counter shared
 * by the whole process, so those tests compare draws with each other and do not expect fixed
 * values.
 */
#include "core/mivoPath.h"

#include "core/mivoErrorCode.h"
#include "tests/support/mivoTestDirectory.h"

#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{
using PathTest = mivoTestFixture;

struct NormalCase
{
    const char* input;
    const char* expected;
};

// In the first row "." is dropped, "b/.." cancels out and "./" is put in front, which gives
// "./a/c.txt". Blanks around a directory name are trimmed, but those in a file name stay, as "d/
// spaced name .txt" shows. Each expected text must itself be a normal form, because
// NormalFormIsStable uses it as input.
const NormalCase kNormalCases[] = {
    {"a/./b/../c.txt", "./a/c.txt"},
    {"data\\Textures\\..\\sky.dds", "./data/sky.dds"},
    {"../../x", "./x"},
    {" dir \\ sub /f.ext", "./dir/sub/f.ext"},
    {"dir\r\n/\tsub\t/f", "./dir/sub/f"},
    {"C:\\data\\f", "C:/data/f"},
    {"C:\\x\\y.bmp", "C:/x/y.bmp"},
    {"x:y:z", "x:/y:z"},
    {"/abs/file", "./abs/file"},
    {"name", "./name"},
    {"", "./"},
    {".profile", "./.profile"},
    {"home/.profile", "./home/.profile"},
    {"archive.tar.gz", "./archive.tar.gz"},
    {"Data/Mixed Case.TXT", "./Data/Mixed Case.TXT"},
    {"d/ spaced name .txt", "./d/ spaced name .txt"},
    {"a//b///c", "./a/b/c"},
    // Only a letter and ':' at the start is a device; no text climbs above
    // the root, neither through a longer "device" nor through a final "..".
    {"../../x:/y", "./x:/y"},
    {"ab:/../../y", "./y"},
    {"1:/x", "./1:/x"},
    {"C:/../../x", "C:/x"},
    {"C:..\\..\\etc\\passwd", "C:/etc/passwd"},
    {"..\\..\\etc\\passwd", "./etc/passwd"},
    {"../..", "./"},
    {"a/b/..", "./a/"},
    {"a/.", "./a/"},
    {"..", "./"},
};

TEST(PathNormalTest, NormalForm)
{
    for (const NormalCase& c : kNormalCases)
    {
        char buffer[kMivoPathBufferSize];
        EXPECT_TRUE(normalizePath(buffer, c.input)) << c.input;
        EXPECT_STREQ(buffer, c.expected) << c.input;
        // The string form has to agree with the buffer form on every row.
        EXPECT_EQ(normalizedPath(c.input), c.expected) << c.input;
    }
}

TEST(PathNormalTest, NormalFormIsStable)
{
    for (const NormalCase& c : kNormalCases)
    {
        char buffer[kMivoPathBufferSize];
        // Here the buffer is both source and destination, so the call must cope with reading the
        // text it is rewriting.
        std::strcpy(buffer, c.expected);
        EXPECT_TRUE(normalizePathInPlace(buffer));
        EXPECT_STREQ(buffer, c.expected);
    }
}

TEST(PathNormalTest, DecomposeSplitsDeviceDirectoryNameExtension)
{
    struct Case
    {
        const char* input;
        const char* device;
        const char* directory;
        const char* name;
        const char* extension;
    };
    // Only the first colon ends a device, so "x:y:z" keeps "y:z" as its name. The last dot starts
    // the extension, unless it is the first character of the name, as in ".hidden". A path without
    // any directory still reports "/", and the separators are kept as they were written.
    const Case cases[] = {
        {"x:y:z", "x:", "/", "y:z", ""},
        {"C:\\data\\f.txt", "C:", "\\data\\", "f", ".txt"},
        {"dir/.hidden", "", "dir/", ".hidden", ""},
        {"archive.tar.gz", "", "/", "archive.tar", ".gz"},
        {"../../x:/y", "", "../../x:/", "y", ""},
    };
    for (const Case& c : cases)
    {
        const mivoPathParts parts = decomposePath(c.input);
        EXPECT_EQ(parts.device, c.device) << c.input;
        EXPECT_EQ(parts.directory, c.directory) << c.input;
        EXPECT_EQ(parts.name, c.name) << c.input;
        EXPECT_EQ(parts.extension, c.extension) << c.input;
    }
}

TEST_F(PathTest, OverLongPathsAreReportedNotOverrun)
{
    // The guard follows the path directly, as char arrays need no padding, so a write past the end
    // of the path changes the guard.
    struct Guarded
    {
        char path[kMivoPathBufferSize];
        char guard[16];
    };
    const std::string longInput(300, 'a');
    const std::string fits(257, 'b');    // "./" + 257 = 259 characters
    const std::string tooLong(258, 'c'); // "./" + 258 = 260 characters
    Guarded g;
    std::memset(&g, 0x5a, sizeof g);

    EXPECT_FALSE(normalizePath(g.path, longInput.c_str()));
    EXPECT_STREQ(g.path, "");
    EXPECT_TRUE(normalizePath(g.path, fits.c_str()));
    EXPECT_EQ(std::string(g.path), "./" + fits);
    EXPECT_FALSE(normalizePath(g.path, tooLong.c_str()));
    EXPECT_STREQ(g.path, "");
    // The raw text takes 258 + 1 = 259 bytes and fits the buffer. Only the "./" that normalising
    // adds makes it too long.
    std::memcpy(g.path, tooLong.c_str(), tooLong.size() + 1);
    EXPECT_FALSE(normalizePathInPlace(g.path));
    EXPECT_EQ(normalizedPath(longInput), "");
    for (char c : g.guard)
        EXPECT_EQ(c, 0x5a);
    // One report for each refusal: two from normalizePath, one from normalizePathInPlace and one
    // from normalizedPath.
    EXPECT_EQ(errorCount(ePathToLong), 4);
}

TEST(PathNormalTest, StripPathPrefix)
{
    char destination[kMivoPathBufferSize] = "untouched";
    // A prefix that does not match leaves the destination as it was. On a match the rest gets a
    // new "./", so stripping "./" gives the same path back.
    EXPECT_FALSE(stripPathPrefix(destination, "./data/", "./shaders/a.cg"));
    EXPECT_STREQ(destination, "untouched");
    EXPECT_TRUE(stripPathPrefix(destination, "./", "./shaders/a.cg"));
    EXPECT_STREQ(destination, "./shaders/a.cg");
    EXPECT_TRUE(stripPathPrefix(destination, "./data/", "./data/sub/b.txt"));
    EXPECT_STREQ(destination, "./sub/b.txt");

    // The text form normalises both sides and keeps the rest as it stands.
    struct Case
    {
        const char* path;
        const char* prefix;
        const char* expected;
    };
    // In the third row the path becomes "./mivo/x.mbo" and the prefix "./mivo", so the rest keeps
    // its slash. A path without the prefix comes back whole, but normalised.
    const Case cases[] = {
        {"./mivo/shaders/a.cg", "./", "mivo/shaders/a.cg"}, {"mivo\\shaders\\a.cg", "./mivo/", "shaders/a.cg"},
        {"./data/../mivo/x.mbo", "mivo", "/x.mbo"},         {"./other/b.txt", "./mivo/", "./other/b.txt"},
        {"other//./b.txt", "./mivo/", "./other/b.txt"},     {"./mivo/", "./mivo/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stripPathPrefix(std::string_view(c.path), std::string_view(c.prefix)), c.expected) << c.path;
}

// Handles are the counter, from 1 upwards, XORed with kMivoNoHandle: the
// first two of a process are 0x53D3A16C and 0x53D3A16F. Earlier tests of the
// program have drawn handles, so the run is checked from where it stands.
TEST(HandleTest, HandlesCountUpXoredWithTheNoHandleValue)
{
    // A second XOR with the same value undoes the first and gives the plain counter. A counter of
    // 0 would yield kMivoNoHandle itself, hence the lower bound of 1.
    const uint32_t counter = generateHandle() ^ kMivoNoHandle;
    EXPECT_GE(counter, 1u);
    EXPECT_EQ(generateHandle(), (counter + 1) ^ kMivoNoHandle);
    EXPECT_EQ(generateHandle(), (counter + 2) ^ kMivoNoHandle);
    EXPECT_EQ(1u ^ kMivoNoHandle, 0x53D3A16Cu);
    EXPECT_EQ(2u ^ kMivoNoHandle, 0x53D3A16Fu);
}

TEST(HandleTest, ThreadsNeverShareAHandle)
{
    constexpr int kPerThread = 20000;
    // The outer vector has its full size before a thread starts, so the references stay valid, and
    // each thread fills only its own list without a lock.
    std::vector<std::vector<mivoHandle>> drawn(4);
    std::vector<std::thread> threads;
    for (auto& list : drawn)
        threads.emplace_back(
            [&list]
            {
                for (int i = 0; i < kPerThread; ++i)
                    list.push_back(generateHandle());
            });
    for (std::thread& t : threads)
        t.join();
    std::set<mivoHandle> unique;
    for (const auto& list : drawn)
        unique.insert(list.begin(), list.end());
    // A handle drawn twice would be stored once and leave fewer than 80000 entries.
    EXPECT_EQ(unique.size(), 4u * kPerThread);
    EXPECT_EQ(unique.count(kMivoNoHandle), 0u);
}

TEST_F(PathTest, FindFileInDirectory)
{
    writeFile("data/x.txt", "x");
    EXPECT_EQ(findFileInDirectory("data/", "x.txt"), "./data/./x.txt");
    // A file that is not found yields the bare name under "./", without the directory.
    EXPECT_EQ(findFileInDirectory("data/", "y.txt"), "./y.txt");
}

TEST_F(PathTest, FileModificationTimeInWindowsUnits)
{
    EXPECT_EQ(fileModificationTime("missing.txt"), 0u);
    writeFile("t.txt", "t");
    // 2000-01-01 00:00:00 UTC plus 0.5 s.
    const timespec times[2] = {{946684800, 500000000}, {946684800, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, "t.txt", times, 0), 0);
    // Windows counts 100 ns steps from 1601, which is 11644473600 s before 1970. So 946684800 +
    // 11644473600 = 12591158400 s, times 10000000, plus 5000000 steps for the half second.
    EXPECT_EQ(fileModificationTime("t.txt"), 125911584005000000ull);
}
} // namespace
