#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Every tool reads its whole command line before it writes anything: asked
// for its usage, it prints it on standard output and ends 0; given what it
// does not take, or a value outside its range, it names the fault on
// standard error with the usage after it and ends 2. Either way the folder it
// ran in is left as it was: no log, no folder, no picture.
class ToolUsageTest : public mivoTestFixture
{
protected:
    struct UsageRun
    {
        int status = -1;
        std::string output;
        std::string errors;
        // What the run left in its folder besides its standard output and error.
        std::vector<std::string> left;
    };

    // A fresh empty folder of the test's own.
    static fs::path freshFolder()
    {
        static int runs = 0;
        const fs::path folder = fs::absolute("run" + std::to_string(++runs));
        fs::create_directory(folder);
        return folder;
    }

    // What a folder holds besides a run's standard output and error: each
    // folder ("name/") and file ("name <size>"), in order.
    static std::vector<std::string> contentsOf(const fs::path& folder)
    {
        std::vector<std::string> contents;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        {
            const std::string name = fs::relative(entry.path(), folder).string();
            if (name == "stdout.txt" || name == "stderr.txt")
                continue;
            contents.push_back(entry.is_directory() ? name + "/" : name + " " + std::to_string(entry.file_size()));
        }
        std::sort(contents.begin(), contents.end());
        return contents;
    }

    // Runs the tool in the folder, with the test's environment changed by
    // `variables` (mivoEnvironmentWith).
    static UsageRun runIn(const fs::path& folder, const std::string& tool, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& variables = {})
    {
        std::vector<std::string> command = {tool};
        command.insert(command.end(), arguments.begin(), arguments.end());
        mivoProgramStart start;
        // A tool that took the arguments for work would take long; a hang is stopped.
        start.arguments = mivoGuarded(command, 60);
        start.folder = folder.string();
        start.variables = variables;
        UsageRun run;
        run.status = mivoRunProgram(start);
        run.output = readFile((folder / "stdout.txt").string());
        run.errors = readFile((folder / "stderr.txt").string());
        run.left = contentsOf(folder);
        return run;
    }

    // Runs the tool in a fresh empty folder of its own.
    static UsageRun runInEmptyFolder(const std::string& tool, const std::vector<std::string>& arguments)
    {
        return runIn(freshFolder(), tool, arguments);
    }

    // A folder with what the failing runs are given: a production folder, a
    // file and an empty folder.
    static fs::path folderWithWork()
    {
        const fs::path folder = freshFolder();
        writeFile((folder / "production/script.pss").string(), "init\nend_init\n");
        writeFile((folder / "afile").string(), "a file");
        fs::create_directory(folder / "afolder");
        return folder;
    }
};

// A tool, a command line it takes, and the lines it refuses besides an
// unknown option.
struct UsageTool
{
    const char* path;
    std::vector<std::string> taken;
    // Each refused command line and the fault its message names.
    std::vector<std::pair<std::vector<std::string>, std::string>> refused;
    // What the usage says of each ranged value.
    std::vector<std::string> ranges = {};
};

TEST_F(ToolUsageTest, HelpPrintsTheUsageAndWhatAToolDoesNotTakeIsNamedBothWritingNothing)
{
    const std::string level = "level must be a whole number from -1 to 9, not ";
    const UsageTool tools[] = {
        {MIVO_PACK_TOOL,
         {"build", "production", "demo.pack"},
         {{{"build", "production", "demo.pack", "10"}, level + "\"10\""},
          {{"build", "production", "demo.pack", "fast"}, level + "\"fast\""},
          {{"build", "production", "demo.pack", "9", "extra"}, "unexpected argument extra"},
          {{"build", "production"}, "missing <pack>"},
          {{"pack", "production", "demo.pack"}, "unknown command pack: the commands are build, list or extract"},
          {{"extract", "demo.pack"}, "missing <folder>"}},
         {"-1 to 9"}},
        {MIVO_FONT_TOOL,
         {"fonts", "--size", "8"},
         {{{"fonts", "--size", "300"}, "--size must be a whole number from 6 to 256, not \"300\""},
          {{"fonts", "--atlas", "256"},
           "--atlas must be <width>x<height>, each a whole number from 16 to 8192, not \"256\""},
          {{"fonts", "--size"}, "--size needs <pixels>"},
          {{"fonts", "--size", "8", "--size", "9"}, "--size given twice"},
          {{"fonts", "other"}, "unexpected argument other"}},
         {"6 to 256", "16 to 8192"}},
        {MIVO_MUSIC_TOOL,
         {"music.mp3", "--wav", "music.wav"},
         {{{}, "missing <out.mp3> or --wav <out.wav>"}, {{"a.mp3", "b.mp3"}, "unexpected argument b.mp3"}}},
        {MIVO_OVERLAY_TOOL, {"fonts", "data"}, {{{"fonts"}, "missing <data folder>"}}},
        {MIVO_SCENE_BUILDER, {"data"}, {{{"data", "more"}, "unexpected argument more"}}},
        {MIVO_DOF_KERNEL_TOOL, {"data/mivo"}, {{{}, "missing <cache root>"}}},
        {MIVO_NOISE_TOOL, {"data/mivo"}, {{{"data/mivo", "more"}, "unexpected argument more"}}},
        {MIVO_NOISE_VOLUME_TOOL, {"data/mivo"}, {{{}, "missing <cache root>"}}},
        {MIVO_DIGEST_TOOL, {"a.txt", "b.txt"}, {{{}, "missing <file>"}}},
    };
    for (const UsageTool& tool : tools)
    {
        const std::string name = fs::path(tool.path).filename().string();
        SCOPED_TRACE(name);
        const UsageRun help = runInEmptyFolder(tool.path, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.output.rfind("usage: " + name + " ", 0), 0u) << help.output;
        EXPECT_EQ(help.errors, "");
        EXPECT_TRUE(help.left.empty()) << help.left.front();
        for (const std::string& range : tool.ranges)
            EXPECT_NE(help.output.find(range), std::string::npos) << range;

        // Asked for among the arguments it would take, as much as alone.
        std::vector<std::string> withShortHelp = tool.taken;
        withShortHelp.insert(withShortHelp.begin() + 1, "-h");
        const UsageRun shortHelp = runInEmptyFolder(tool.path, withShortHelp);
        EXPECT_EQ(shortHelp.status, 0);
        EXPECT_EQ(shortHelp.output, help.output);
        EXPECT_EQ(shortHelp.errors, "");
        EXPECT_TRUE(shortHelp.left.empty()) << shortHelp.left.front();

        std::vector<std::pair<std::vector<std::string>, std::string>> refused = tool.refused;
        std::vector<std::string> unknown = tool.taken;
        unknown.push_back("--colour");
        refused.emplace_back(unknown, "unknown option --colour");
        for (const auto& [arguments, fault] : refused)
        {
            SCOPED_TRACE(fault);
            const UsageRun run = runInEmptyFolder(tool.path, arguments);
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.output, "");
            EXPECT_EQ(run.errors, name + ": " + fault + "\n" + help.output);
            EXPECT_TRUE(run.left.empty()) << run.left.front();
        }
    }
}
// What a tool cannot do is said once, on standard error, as what is wrong
// with what, with the system's cause where there is one: an output that
// cannot be written is not "not found", a folder that does not exist is not
// "not a folder", a file that is a folder is said to be one. A tool that
// fails ends 1, prints nothing on standard output (the music's score comes
// only with the music), and leaves the folder it ran in as it was: no log
// file, no folder made, nothing half written.
TEST_F(ToolUsageTest, AFailureIsNamedOnceWithItsCauseLeavingTheFolderAsItWas)
{
    // A pack to extract, made once.
    const fs::path packFolder = folderWithWork();
    ASSERT_EQ(runIn(packFolder, MIVO_PACK_TOOL, {"build", "production", "sample.pack"}).status, 0);
    const std::string pack = (packFolder / "sample.pack").string();
    const std::string engine = "mivoEngine v2.8 ERROR: ";
    const std::string unmade = "/proc/x/texturesWIN32: No such file or directory\n";
    const struct
    {
        const char* tool;
        std::vector<std::string> arguments;
        std::string errors;
    } failures[] = {
        {MIVO_PACK_TOOL,
         {"build", "production", "/proc/x.pack"},
         engine + "cannot write /proc/x.pack: No such file or directory\n"},
        {MIVO_PACK_TOOL, {"build", "production", "afolder"}, engine + "cannot write afolder: Is a directory\n"},
        {MIVO_PACK_TOOL,
         {"build", "missing", "x.pack"},
         "mivopack: cannot read the folder missing: No such file or directory\n"},
        {MIVO_PACK_TOOL, {"build", "afile", "x.pack"}, "mivopack: afile is not a folder\n"},
        {MIVO_PACK_TOOL, {"list", "missing.pack"}, engine + "file not found: missing.pack\n"},
        {MIVO_PACK_TOOL, {"extract", pack, "afile"}, "mivopack: afile is not a folder\n"},
        {MIVO_DIGEST_TOOL, {"missing"}, "mivodigest: cannot read missing: No such file or directory\n"},
        {MIVO_DIGEST_TOOL, {"afolder"}, "mivodigest: cannot read afolder: not a regular file (a folder)\n"},
        {MIVO_MUSIC_TOOL, {"/proc/x.mp3"}, engine + "mivomusic: cannot write /proc/x.mp3: No such file or directory\n"},
        {MIVO_NOISE_TOOL, {"/proc/x"}, engine + "cannot create " + unmade},
        {MIVO_NOISE_VOLUME_TOOL, {"/proc/x"}, engine + "cannot create " + unmade},
        {MIVO_DOF_KERNEL_TOOL, {"/proc/x"}, engine + "cannot create " + unmade},
        {MIVO_FONT_TOOL, {"/proc/x", "--size", "8"}, engine + "cannot create /proc/x: No such file or directory\n"},
        {MIVO_OVERLAY_TOOL,
         {"missing", "data"},
         "mivooverlaypictures: no font in missing: cannot read missing/fonts.fdes: No such file or directory\n"},
        {MIVO_SCENE_BUILDER, {"/proc/x"}, "mivoscenes: cannot create /proc/x: No such file or directory\n"},
    };
    for (const auto& failure : failures)
    {
        SCOPED_TRACE(fs::path(failure.tool).filename().string() + " " + failure.arguments.front());
        const fs::path folder = folderWithWork();
        const std::vector<std::string> before = contentsOf(folder);
        const UsageRun run = runIn(folder, failure.tool, failure.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors, failure.errors);
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.left, before);
    }
}

// Every command of every tool, its memory running short: the shortage is
// named on standard error, once, with what the tool was doing, and the tool
// ends 1, never by an uncaught exception's abort; it leaves no log file. The
// tools of the sanitized build refuse every block from the size their
// environment gives (tests/support/mivoAllocationFailure.h), as a process
// whose address-space limit leaves no room for it does: each row gives a
// size that its command needs a block of, and that nothing before the
// command's work does.
TEST_F(ToolUsageTest, AShortageOfMemoryIsNamedInEveryCommandOfEveryTool)
{
#ifndef MIVO_TOOLS_REFUSE_BLOCKS
    FAIL() << "the tools refuse blocks on a test's demand in the sanitized build only (./test)";
#endif
    // A pack to read, and a font to draw with, made once.
    const fs::path made = folderWithWork();
    ASSERT_EQ(runIn(made, MIVO_PACK_TOOL, {"build", "production", "sample.pack"}).status, 0);
    ASSERT_EQ(runIn(made, MIVO_FONT_TOOL, {"font", "--size", "8"}).status, 0);
    const std::string pack = (made / "sample.pack").string();
    const std::string font = (made / "font").string();
    const struct
    {
        const char* tool;
        std::vector<std::string> arguments;
        size_t failFrom;
        // The line that names the shortage.
        std::string shortage;
    } shortages[] = {
        // The compressor's chunk.
        {MIVO_PACK_TOOL,
         {"build", (made / "production").string(), "x.pack"},
         32 << 10,
         "mivopack: out of memory while building x.pack"},
        // The unpacked members' blocks.
        {MIVO_PACK_TOOL, {"list", pack}, 32 << 10, "mivopack: out of memory while listing " + pack},
        {MIVO_PACK_TOOL, {"extract", pack, "out"}, 32 << 10, "mivopack: out of memory while extracting " + pack},
        // The fur's noise volume.
        {MIVO_SCENE_BUILDER, {"built"}, 1 << 20, "mivoscenes: out of memory while building the production into built"},
        // The piece's PCM.
        {MIVO_MUSIC_TOOL, {"music.mp3"}, 1 << 20, "mivomusic: out of memory while composing the music"},
        {MIVO_MUSIC_TOOL, {"--wav", "music.wav"}, 1 << 20, "mivomusic: out of memory while composing the music"},
        // The glyphs' coverage and the pictures' texels.
        {MIVO_FONT_TOOL,
         {"font", "--size", "8"},
         16 << 10,
         "mivofont: out of memory while rendering the font into font"},
        {MIVO_OVERLAY_TOOL,
         {font, "data"},
         4 << 10,
         "mivooverlaypictures: out of memory while drawing the overlays' pictures into data"},
        // The reader's pieces.
        {MIVO_DIGEST_TOOL, {pack}, 32 << 10, "mivodigest: out of memory while digesting the files"},
        // The small pictures' files.
        {MIVO_DOF_KERNEL_TOOL,
         {"root"},
         1 << 10,
         "mivodofkernel: out of memory while writing the depth of field's kernel into root"},
        {MIVO_NOISE_TOOL, {"root"}, 1 << 10, "mivonoise: out of memory while writing the noise picture into root"},
        {MIVO_NOISE_VOLUME_TOOL,
         {"root"},
         32 << 10,
         "mivonoisevolume: out of memory while writing the noise volume into root"},
    };
    for (const auto& row : shortages)
    {
        SCOPED_TRACE(fs::path(row.tool).filename().string() + " " + row.arguments.front());
        const UsageRun run = runIn(freshFolder(), row.tool, row.arguments,
                                   {"MIVO_ALLOCATIONS_FAIL_FROM=" + std::to_string(row.failFrom)});
        EXPECT_EQ(run.status, 1) << run.errors;
        int named = 0;
        std::istringstream lines(run.errors);
        for (std::string line; std::getline(lines, line);)
            named += line.find("out of memory while ") != std::string::npos;
        EXPECT_EQ(named, 1) << run.errors;
        EXPECT_NE(run.errors.find(row.shortage + "\n"), std::string::npos) << run.errors;
        for (const std::string& left : run.left)
            EXPECT_NE(left.rfind("mivoLog", 0), 0u) << left;
    }
}

// The shared libraries a program names to be loaded before its main runs
// (its dynamic section's needed entries), each without its ".so" and what
// follows; empty when the file is no 64-bit ELF program with such a section.
// It reads the headers and those two sections alone, not the whole program.
std::vector<std::string> neededLibrariesOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    const auto read = [&](uint64_t at, void* bytes, size_t size)
    {
        file.seekg(static_cast<std::streamoff>(at));
        return static_cast<bool>(file.read(static_cast<char*>(bytes), static_cast<std::streamsize>(size)));
    };
    std::vector<std::string> needed;
    Elf64_Ehdr header;
    if (!read(0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64)
        return needed;
    const auto sectionAt = [&](size_t index, Elf64_Shdr& section)
    { return index < header.e_shnum && read(header.e_shoff + index * sizeof section, &section, sizeof section); };
    Elf64_Shdr dynamic, names;
    for (size_t index = 0; sectionAt(index, dynamic); ++index)
    {
        if (dynamic.sh_type != SHT_DYNAMIC || !sectionAt(dynamic.sh_link, names))
            continue;
        std::string text(names.sh_size, '\0');
        std::vector<Elf64_Dyn> entries(dynamic.sh_size / sizeof(Elf64_Dyn));
        if (!read(names.sh_offset, text.data(), text.size()) ||
            !read(dynamic.sh_offset, entries.data(), entries.size() * sizeof(Elf64_Dyn)))
            return {};
        for (const Elf64_Dyn& entry : entries)
        {
            if (entry.d_tag != DT_NEEDED || entry.d_un.d_val >= text.size())
                continue;
            const std::string name = text.c_str() + entry.d_un.d_val;
            needed.push_back(name.substr(0, name.find(".so")));
        }
    }
    return needed;
}

// A tool shows no dialog and draws nothing: it needs none of the libraries
// the player loads for its dialogs (GTK's, with GIO) and its shaders (Cg's),
// whose mappings before main left the builder under a small address-space
// limit no room to start, let alone to name its shortage (the dynamic loader
// ended it first, 127). A tool links only the code it reaches, which calls
// none of them. The test build's batches, each kept with all the globals the
// address sanitizer registers, still have some tools name the window's, the
// sound's and OpenGL's libraries that a tool of the normal build does not
// need; the libraries here no tool of either build needs. The player needs
// each of them, which shows every name here to be one the build links by.
TEST_F(ToolUsageTest, NoToolNeedsTheLibrariesOfTheDialogsOrOfCg)
{
    const std::vector<std::string> playerOnly = {"libgtk-3", "libgdk-3", "libgio-2.0", "libCg", "libCgGL"};
    // The names of `libraries` that are among `names`.
    const auto among = [](const std::vector<std::string>& libraries, const std::vector<std::string>& names)
    {
        std::vector<std::string> found;
        for (const std::string& library : libraries)
            if (std::find(names.begin(), names.end(), library) != names.end())
                found.push_back(library);
        return found;
    };
    EXPECT_EQ(among(playerOnly, neededLibrariesOf(MIVO_PLAYER_PATH)), playerOnly);
    for (const char* tool : {MIVO_PACK_TOOL, MIVO_SCENE_BUILDER, MIVO_MUSIC_TOOL, MIVO_FONT_TOOL, MIVO_OVERLAY_TOOL,
                             MIVO_DIGEST_TOOL, MIVO_DOF_KERNEL_TOOL, MIVO_NOISE_TOOL, MIVO_NOISE_VOLUME_TOOL})
    {
        SCOPED_TRACE(fs::path(tool).filename().string());
        const std::vector<std::string> needed = neededLibrariesOf(tool);
        EXPECT_EQ(among({"libc"}, needed), std::vector<std::string>{"libc"});
        EXPECT_EQ(among(needed, playerOnly), std::vector<std::string>{});
    }
}
} // namespace
