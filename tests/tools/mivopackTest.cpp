#include "core/mivoCompressedPack.h"
#include "core/mivoFileSystem.h"
#include "core/mivoStdioFile.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestPack.h"

#include <fcntl.h>
#include <map>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

class MivopackTest : public mivoTestFixture
{
protected:
    struct Run
    {
        int exitCode = -1;
        std::string output; // standard output
        std::string errors; // standard error
    };

    // The longest a run of the tool may take before it is stopped: every run
    // here takes a second or two, and one that would go on without end (a
    // folder packed again and again) fails its row in place of holding the
    // suite.
    static constexpr int kToolSeconds = 30;

    // Runs the tool, or the build of it given, in the working directory with
    // the test's environment changed by `variables` (mivoEnvironmentWith).
    static Run mivopack(std::vector<std::string> args, const char* tool = MIVO_PACK_TOOL,
                        const std::vector<std::string>& variables = {})
    {
        args.insert(args.begin(), tool);
        args = mivoGuarded(args, kToolSeconds);
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "tool-output.txt", O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "tool-errors.txt", O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<std::string> environment = mivoEnvironmentWith(variables);
        std::vector<char*> envp;
        for (std::string& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        Run run;
        pid_t pid = 0;
        const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
        if (mivoGuardStopped(run.exitCode))
            ADD_FAILURE() << "mivopack ran past " << kToolSeconds << " s and was stopped";
        run.output = readFile("tool-output.txt");
        run.errors = readFile("tool-errors.txt");
        fs::remove("tool-output.txt");
        fs::remove("tool-errors.txt");
        return run;
    }

    // What "demo.pack" holds before a build that is refused.
    static constexpr const char* kPackBefore = "the pack built before";

    // A build refused: the errors name why, nothing else is said, and the
    // pack built before stays as it was.
    static void expectRefused(const Run& built, const std::string& errors)
    {
        EXPECT_EQ(built.exitCode, 1);
        EXPECT_EQ(built.errors, errors);
        EXPECT_EQ(built.output, "");
        EXPECT_EQ(readFile("demo.pack"), kPackBefore);
    }

    // A production folder: nested folders, an empty file, text, and
    // incompressible files around the block size.
    static std::vector<std::pair<std::string, std::string>> writeProduction()
    {
        std::mt19937 random(7);
        auto noise = [&](size_t size)
        {
            std::string bytes(size, '\0');
            for (char& c : bytes)
                c = static_cast<char>(random());
            return bytes;
        };
        std::string text;
        for (int i = 0; text.size() < 400000; ++i)
            text += "connectAttr \"a" + std::to_string(i) + ".out\" \"b.in\";\n";
        const std::vector<std::pair<std::string, std::string>> files = {
            {"script.pss", "init\nend_init\n"},
            {"empty.txt", ""},
            {"scenes/harbour/harbour.pa", text},
            {"mivo/texturesWIN32/00ff.dds", noise(kMivoPackChunkSize)},
            {"mivo/sounds/theme.mp3", noise(2 * kMivoPackChunkSize - 9)},
            {"mivo/memoryBuffers/a b.mbo", noise(kMivoPackChunkSize - 1)},
        };
        for (const auto& [name, bytes] : files)
            writeFile("production/" + name, bytes);
        return files;
    }
};

TEST_F(MivopackTest, RoundTripsAFolder)
{
    const auto files = writeProduction();
    const Run built = mivopack({"build", "production", "demo.pack", "9"});
    ASSERT_EQ(built.exitCode, 0) << built.errors;
    EXPECT_EQ(built.errors, "");

    const Run listed = mivopack({"list", "demo.pack"});
    EXPECT_EQ(listed.exitCode, 0) << listed.errors;
    for (const auto& [name, bytes] : files)
        EXPECT_NE(listed.output.find(std::to_string(bytes.size()) + " ./" + name + "\n"), std::string::npos) << name;
    // The listing is the members alone, in name order, for a script to read.
    std::map<std::string, size_t> members;
    for (const auto& [name, bytes] : files)
        members["./" + name] = bytes.size();
    std::string listing;
    for (const auto& [name, size] : members)
    {
        const std::string count = std::to_string(size);
        listing += std::string(10 - count.size(), ' ') + count + " " + name + "\n";
    }
    EXPECT_EQ(listed.output, listing);

    const Run extracted = mivopack({"extract", "demo.pack", "copy"});
    EXPECT_EQ(extracted.exitCode, 0) << extracted.errors;
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator("copy"))
        count += entry.is_regular_file();
    EXPECT_EQ(count, files.size());
    for (const auto& [name, bytes] : files)
        EXPECT_TRUE(readFile("copy/" + name) == bytes) << name;

    // The player reads the tool's pack.
    mivoTestMounts unmountAfter;
    unmountAfter(mountCompressedPack("demo.pack", nullptr));
    for (const auto& [name, bytes] : files)
    {
        mivoStdioFile* file = stdioOpen(name.c_str(), "rb");
        ASSERT_NE(file, nullptr) << name;
        std::string back(bytes.size() + 1, '\0');
        back.resize(stdioRead(back.data(), 1, back.size(), file));
        EXPECT_TRUE(back == bytes) << name;
        stdioClose(file);
    }
    EXPECT_EQ(logCount("using file from local directory"), 1);
}

TEST_F(MivopackTest, TheSettingsBesideThePlayerStayOutOfThePack)
{
    writeFile("production/script.pss", "init\nend_init\n");
    writeFile("production/mivo.ini", "displayPanel 0\n");
    writeFile("production/scenes/mivo.ini", "a scene's own file of that name\n");
    const Run built = mivopack({"build", "production", "demo.pack"});
    ASSERT_EQ(built.exitCode, 0) << built.errors;
    EXPECT_NE(built.output.find("2 members"), std::string::npos) << built.output;
    EXPECT_NE(built.output.find("mivo.ini left out: the player reads its settings beside itself\n"), std::string::npos)
        << built.output;

    const Run listed = mivopack({"list", "demo.pack"});
    EXPECT_EQ(listed.output.find(" ./mivo.ini\n"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("./scenes/mivo.ini"), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find("./script.pss"), std::string::npos) << listed.output;
}

// The build's one line counts the members and their bytes, one of either
// in the singular.
TEST_F(MivopackTest, TheBuildSaysHowManyMembersAndBytesItPacked)
{
    const struct
    {
        std::vector<std::pair<std::string, std::string>> files;
        const char* said;
    } cases[] = {
        {{{"script.pss", "x"}}, "1 member, 1 byte\n"},
        {{{"script.pss", ""}}, "1 member, 0 bytes\n"},
        {{{"script.pss", "x"}, {"mivo/sea.pa", "yz"}}, "2 members, 3 bytes\n"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.said);
        fs::remove_all("production");
        for (const auto& [name, bytes] : test.files)
            writeFile("production/" + name, bytes);
        const Run built = mivopack({"build", "production", "demo.pack"});
        EXPECT_EQ(built.exitCode, 0) << built.errors;
        EXPECT_EQ(built.output, test.said);
    }
}

TEST_F(MivopackTest, Failures)
{
    writeProduction();
    struct Case
    {
        std::vector<std::string> args;
        int exitCode;
        const char* errors;
    };
    const Case cases[] = {
        {{}, 2, "usage"},
        {{"build", "production"}, 2, "usage"},
        {{"build", "production", "x.pack", "11"}, 2, "usage"},
        {{"build", "missing", "x.pack"}, 1, "mivopack: cannot read the folder missing: No such file or directory\n"},
        {{"build", "production", "no/such/folder/x.pack"}, 1, "cannot write"},
        {{"list", "missing.pack"}, 1, "ERROR: file not found: missing.pack\n"},
        {{"list", "cut.pack"}, 1, "packing truncated"},
        {{"extract", "cut.pack", "copy"}, 1, "mivopack: cut.pack is damaged: it ends inside its block at byte "},
        {{"list", "twice.pack"},
         1,
         "mivopack: twice.pack is damaged: its directory holds more than one record of ./a.txt\n"},
        {{"extract", "twice.pack", "copy"},
         1,
         "mivopack: twice.pack is damaged: its directory holds more than one record of ./a.txt\n"},
        // A pack is its two streams and nothing after them, and a production
        // has files: as the player refuses them, so does the listing.
        {{"list", "tail.pack"}, 1, "mivopack: tail.pack is damaged: 4 bytes after the pack's end\n"},
        {{"extract", "tail.pack", "copy"}, 1, "mivopack: tail.pack is damaged: 4 bytes after the pack's end\n"},
        {{"list", "empty.pack"}, 1, "mivopack: empty.pack is damaged: it holds no members\n"},
        {{"list", "zeros.pack"},
         1,
         "mivopack: zeros.pack is damaged: 65528 bytes after the pack's end; it holds no members\n"},
        {{"list", "huge.pack"},
         1,
         "mivopack: huge.pack is damaged: 3221225464 bytes after the pack's end; it holds no members\n"},
        // So the tool writes no pack without members.
        {{"build", "nothing", "nothing.pack"}, 1, "mivopack: nothing holds no files to pack\n"},
        {{"build", "settings", "nothing.pack"}, 1, "mivopack: settings holds no files to pack\n"},
    };
    ASSERT_EQ(mivopack({"build", "production", "demo.pack"}).exitCode, 0);
    writeFile("cut.pack", readFile("demo.pack").substr(0, 200000));
    // Whole, but one name stands for two members: which one is meant cannot be told.
    writeTestPack("twice", {{"a.txt", "first"}, {"b.txt", "other"}, {"a.txt", ""}});
    writeCompressedPack("twice.pack", "twice", 6);
    writeFile("tail.pack", readFile("demo.pack") + "tail");
    // Zeros read as two empty streams; the largest is sparse.
    const std::pair<const char*, uint64_t> zeros[] = {
        {"empty.pack", 8}, {"zeros.pack", 64 << 10}, {"huge.pack", 3ull << 30}};
    for (const auto& [name, size] : zeros)
    {
        writeFile(name, "");
        fs::resize_file(name, size);
    }
    fs::create_directory("nothing");
    writeFile("settings/mivo.ini", "displayPanel 0\n");
    for (const Case& c : cases)
    {
        const Run run = mivopack(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.errors;
        EXPECT_NE(run.errors.find(c.errors), std::string::npos) << run.errors;
    }
    // A damaged pack is refused whole, as the player refuses to mount it.
    EXPECT_FALSE(fs::exists("copy"));
    EXPECT_FALSE(fs::exists("nothing.pack"));
}

// The engine's normal form trims blanks around folder names and reads '\'
// as a folder separator, so two files may give one member name. The pack
// could keep only one of them: both are named and nothing is written, and a
// pack already there stays as it was. Names that stay apart are all packed,
// and the count is of the members the pack holds.
TEST_F(MivopackTest, FilesGivingOneMemberNameAreRefusedNamingBoth)
{
    const struct
    {
        const char* what;
        std::vector<std::string> files;
        std::string errors; // empty: packed
    } cases[] = {
        {"a blank after a folder name",
         {"mivo/sea /sea.pa", "mivo/sea/sea.pa"},
         "mivopack: production/mivo/sea/sea.pa and production/mivo/sea /sea.pa are both packed as "
         "./mivo/sea/sea.pa\n"},
        {"a blank before a folder name and a tab after another",
         {" mivo/sea.pa", "mivo/sky\t/sky.pa", "mivo/sea.pa", "mivo/sky/sky.pa"},
         "mivopack: production/ mivo/sea.pa and production/mivo/sea.pa are both packed as ./mivo/sea.pa\n"
         "mivopack: production/mivo/sky/sky.pa and production/mivo/sky\t/sky.pa are both packed as "
         "./mivo/sky/sky.pa\n"},
        {"a backslash in a file name",
         {"mivo\\sea.pa", "mivo/sea.pa"},
         "mivopack: production/mivo/sea.pa and production/mivo\\sea.pa are both packed as ./mivo/sea.pa\n"},
        {"blanks inside file names", {"mivo/sea .pa", "mivo/sea.pa", "mivo/a b.pa", "mivo/ab.pa"}, ""},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        fs::remove_all("production");
        for (const std::string& file : test.files)
            writeFile("production/" + file, file);
        writeFile("demo.pack", kPackBefore);
        const Run built = mivopack({"build", "production", "demo.pack"});
        if (!test.errors.empty())
        {
            expectRefused(built, test.errors);
            continue;
        }
        ASSERT_EQ(built.exitCode, 0) << built.errors;
        EXPECT_EQ(built.output.substr(0, built.output.find(',')), std::to_string(test.files.size()) + " members");
        const Run listed = mivopack({"list", "demo.pack"});
        for (const std::string& file : test.files)
            EXPECT_NE(listed.output.find(std::to_string(file.size()) + " ./" + file + "\n"), std::string::npos)
                << listed.output;
    }
}

// A folder whose files would not fit in the player's cache file is refused
// before any of them is read, naming the limit, the total and the file that
// passes it. The files are sparse: nothing is written to make them.
TEST_F(MivopackTest, AFolderPastThePackLimitNamesTheLimitTheTotalAndTheFile)
{
    constexpr uint64_t kLimit = mivoCacheServerFile::kMaximumSize;
    const struct
    {
        const char* name;
        uint64_t size;
    } files[] = {{"a.bin", kLimit / 2}, {"b.bin", kLimit / 2 + 1}, {"c.txt", 0}, {"d.txt", 5}};
    for (const auto& file : files)
    {
        writeFile("production/" + std::string(file.name), "");
        fs::resize_file("production/" + std::string(file.name), file.size);
    }
    const Run built = mivopack({"build", "production", "demo.pack"});
    EXPECT_EQ(built.exitCode, 1);
    EXPECT_EQ(built.errors, "mivopack: the files of production hold " + std::to_string(kLimit + 6) +
                                " bytes, more than the " + std::to_string(kLimit) +
                                " bytes a pack's data may have; production/b.bin passes the limit\n");
    EXPECT_FALSE(fs::exists("demo.pack"));
}

// Memory that runs short while a file is read or the pack is compressed is
// named as a shortage, with the file and its size, and the tool exits 1,
// leaving the pack built before as it was. The tool's build here refuses
// every block of the size its environment gives, as a process under an
// address-space limit would.
TEST_F(MivopackTest, AShortageOfMemoryIsNamedAndLeavesThePackBuiltBefore)
{
    // Sparse: nothing is written to make it.
    writeFile("large/texture.dds", "");
    fs::resize_file("large/texture.dds", 16 << 20);
    writeFile("small/script.pss", "init\nend_init\n");
    const struct
    {
        const char* folder;
        size_t failFrom;
        std::string errors;
    } cases[] = {
        // The memory file's table of its 16 KiB blocks.
        {"large", 32 << 10, "mivopack: out of memory while reading large/texture.dds (16 MB)\n"},
        // The compressor's chunk.
        {"small", kMivoPackChunkSize, "mivopack: out of memory while building demo.pack\n"},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.folder);
        writeFile("demo.pack", kPackBefore);
        expectRefused(mivopack({"build", test.folder, "demo.pack"}, MIVO_PACK_TOOL,
                               {"MIVO_ALLOCATIONS_FAIL_FROM=" + std::to_string(test.failFrom)}),
                      test.errors);
    }
}

// A link to a folder is packed as the folder it leads to, under the link's
// name, which is how the player asks for its members. What cannot be packed
// is named, every one, and no pack is written: a link that leads nowhere, a
// link back to a folder it lies in (its files would be packed without end),
// links that lead to each other, and what is neither a file nor a folder.
TEST_F(MivopackTest, LinkedFoldersArePackedAndWhatCannotBePackedIsNamed)
{
    const struct
    {
        const char* what;
        // Links to make below "production": (link, where it leads).
        std::vector<std::pair<std::string, std::string>> links;
        bool pipe;                        // a named pipe "production/mivo/pipe"
        std::vector<std::string> members; // empty: refused
        std::string errors;
    } cases[] = {
        {"a link to a folder beside the production",
         {{"mivo/sea", "../../sea"}},
         false,
         {"./mivo/sea/sea.pa", "./mivo/sea/waves/wave.mbo", "./scenes/harbour.pa", "./script.pss"},
         ""},
        {"links to a folder inside it and to a file",
         {{"mivo/sky", "../scenes"}, {"mivo/again.pss", "../script.pss"}},
         false,
         {"./mivo/again.pss", "./mivo/sky/harbour.pa", "./scenes/harbour.pa", "./script.pss"},
         ""},
        {"a link that leads nowhere",
         {{"mivo/sea", "../../nowhere"}},
         false,
         {},
         "mivopack: production/mivo/sea is a link to ../../nowhere, which does not exist\n"},
        {"links back to folders they lie in",
         {{"mivo/again", ".."}, {"mivo/self", "."}},
         false,
         {},
         "mivopack: production/mivo/again is a link to production, a folder it lies in: its files would be packed "
         "without end\n"
         "mivopack: production/mivo/self is a link to production/mivo, a folder it lies in: its files would be "
         "packed without end\n"},
        {"links that lead to each other",
         {{"mivo/a", "b"}, {"mivo/b", "a"}},
         false,
         {},
         "mivopack: cannot follow production/mivo/a: Too many levels of symbolic links\n"
         "mivopack: cannot follow production/mivo/b: Too many levels of symbolic links\n"},
        {"a named pipe", {}, true, {}, "mivopack: production/mivo/pipe is neither a file nor a folder\n"},
    };
    writeFile("sea/sea.pa", "sea");
    writeFile("sea/waves/wave.mbo", "wave");
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        fs::remove_all("production");
        writeFile("production/script.pss", "init\nend_init\n");
        writeFile("production/scenes/harbour.pa", "harbour");
        fs::create_directories("production/mivo");
        for (const auto& [link, target] : test.links)
            fs::create_symlink(target, "production/" + link);
        if (test.pipe)
        {
            ASSERT_EQ(mkfifo("production/mivo/pipe", 0644), 0);
        }
        writeFile("demo.pack", kPackBefore);
        const Run built = mivopack({"build", "production", "demo.pack"});
        if (test.members.empty())
        {
            expectRefused(built, test.errors);
            continue;
        }
        ASSERT_EQ(built.exitCode, 0) << built.errors;
        EXPECT_EQ(built.errors, "");
        EXPECT_EQ(built.output.substr(0, built.output.find(',')), std::to_string(test.members.size()) + " members");
        // The listing's lines are a size and a name; the engine's own lines
        // come between.
        std::istringstream listed(mivopack({"list", "demo.pack"}).output);
        std::vector<std::string> members;
        for (std::string line; std::getline(listed, line);)
            if (const size_t name = line.find(" ./"); name != std::string::npos)
                members.push_back(line.substr(name + 1));
        EXPECT_EQ(members, test.members);
    }
}
} // namespace
