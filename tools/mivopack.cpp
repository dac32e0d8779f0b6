// mivopack: builds the compressed pack the player mounts from a production
// folder, lists a pack's members, and unpacks them into a folder.
//
//   mivopack build <folder> <pack> [level]   level -1 (default) or 0 to 9
//   mivopack list <pack>
//   mivopack extract <pack> <folder>
//
// Members are named by their path below the folder in the engine's normal
// form ("./scenes/harbour.pa"), which is how the player asks for them. Files
// are reached by the paths given, not through the engine's open order. The
// settings file "mivo.ini" at the folder's top is never packed, nor is a
// writer's unfinished file (".<name>.<pid>.<n>.new"): each is named. A link to a
// folder is packed as that folder under the link's name; what cannot be
// packed (a dangling link, a link back to a folder it lies in, what is
// neither a file nor a folder) is named and no pack is written. Two files that
// would give one member name are refused, both named, and so is a folder with
// no file to pack. A pack the player would refuse (damaged, bytes after its
// end, no members, a name held by more than one record) is neither listed
// nor extracted.
#include "core/mivoCacheFileSystem.h"
#include "core/mivoCompressedPack.h"
#include "core/mivoFileSystem.h"
#include "core/mivoMemFile.h"
#include "core/mivoMemoryShortage.h"
#include "core/mivoPackFile.h"
#include "core/mivoShownText.h"
#include "core/mivoStdFile.h"
#include "platform/mivoWholeFileWriter.h"
#include "tools/mivoToolArguments.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <new>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const char* const kSettingsFile = "mivo.ini";

// The pack pair in memory; the data may grow as far as the player can unpack.
struct MemoryPack
{
    mivoMemFile* header = new mivoMemFile(kMivoFileReadWrite, 0xFFFFFFFFu);
    mivoMemFile* data = new mivoMemFile(kMivoFileReadWrite, mivoCacheServerFile::kMaximumSize);
    mivoPackFile* pack = nullptr;

    MemoryPack() { pack = new mivoPackFile(header, data); }
    ~MemoryPack()
    {
        pack->release();
        header->release();
        data->release();
    }
};

// A file object as a handle of the engine's file system; the handle keeps a
// reference of its own.
mivoHandle handleOf(mivoFile* file)
{
    file->addRef();
    return mivoFileSystemInternal::instance().registerFile(file, kMivoNoHandle);
}

// The files of a production folder, found by walking it; a link to a folder
// is walked as the folder it leads to.
struct FolderFiles
{
    std::vector<fs::path> files;
    bool settingsLeftOut = false;
    // New files of whole-file writers, being written or left by a writer
    // that was killed: never a finished file.
    std::vector<fs::path> unfinished;
    // Something could not be packed: a dangling link, a link that loops, a
    // folder that cannot be read, or what is neither a file nor a folder.
    // Each is named; the walk goes on so that every one is.
    bool refused = false;
};

// A folder being walked: where the walk reached it and what it is.
struct WalkedFolder
{
    fs::path path;
    fs::path real;
};

void refuse(FolderFiles& found, const std::string& message)
{
    std::fprintf(stderr, "mivopack: %s\n", message.c_str());
    found.refused = true;
}

// Adds the files below the last folder of `walked` (the folders it lies in
// come before it) to `found`.
void collectFiles(std::vector<WalkedFolder>& walked, const fs::path& top, const fs::path& output, FolderFiles& found)
{
    const fs::path folder = walked.back().path;
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, error), end; it != end && !error; it.increment(error))
        entries.push_back(it->path());
    if (error)
        return refuse(found, "cannot read " + folder.string() + ": " + error.message());
    std::sort(entries.begin(), entries.end());
    for (const fs::path& entry : entries)
    {
        std::error_code unknown;
        const bool link = fs::is_symlink(fs::symlink_status(entry, unknown));
        const fs::file_status status = fs::status(entry, error);
        if (link && status.type() == fs::file_type::not_found)
        {
            refuse(found, entry.string() + " is a link to " + fs::read_symlink(entry, unknown).string() +
                              ", which does not exist");
            continue;
        }
        if (error)
        {
            refuse(found, "cannot follow " + entry.string() + ": " + error.message());
            continue;
        }
        if (fs::is_directory(status))
        {
            const fs::path real = fs::canonical(entry, error);
            if (error)
            {
                refuse(found, "cannot follow " + entry.string() + ": " + error.message());
                continue;
            }
            const auto around = std::find_if(walked.begin(), walked.end(),
                                             [&real](const WalkedFolder& outer) { return outer.real == real; });
            if (around != walked.end())
            {
                refuse(found, entry.string() + " is a link to " + around->path.string() +
                                  ", a folder it lies in: its files would be packed without end");
                continue;
            }
            walked.push_back({entry, real});
            collectFiles(walked, top, output, found);
            walked.pop_back();
            continue;
        }
        if (!fs::is_regular_file(status))
        {
            refuse(found, entry.string() + " is neither a file nor a folder");
            continue;
        }
        if (fs::equivalent(entry, output, unknown))
            continue;
        if (mivoIsUnfinishedWholeFile(entry.filename().string()))
        {
            found.unfinished.push_back(entry);
            continue;
        }
        // The viewer's settings live beside the player. The player may read
        // them before or after the mount ends, so a packed copy would take
        // over only sometimes, and edits beside the player would be lost.
        if (entry.lexically_relative(top) == kSettingsFile)
        {
            found.settingsLeftOut = true;
            continue;
        }
        found.files.push_back(entry);
    }
}

int build(const fs::path& folder, const fs::path& output, int level)
{
    std::error_code error;
    const fs::file_status folderStatus = fs::status(folder, error);
    if (folderStatus.type() == fs::file_type::not_found || (error && folderStatus.type() == fs::file_type::none))
    {
        std::fprintf(stderr, "mivopack: cannot read the folder %s: %s\n", folder.c_str(),
                     (error ? error : std::make_error_code(std::errc::no_such_file_or_directory)).message().c_str());
        return 1;
    }
    if (!fs::is_directory(folderStatus))
    {
        std::fprintf(stderr, "mivopack: %s is not a folder\n", folder.c_str());
        return 1;
    }
    FolderFiles found;
    std::vector<WalkedFolder> walked = {{folder, fs::canonical(folder, error)}};
    collectFiles(walked, folder, output, found);
    if (found.refused)
        return 1;
    // The player and the listing refuse a pack without members.
    if (found.files.empty())
    {
        std::fprintf(stderr, "mivopack: %s holds no files to pack\n", folder.c_str());
        return 1;
    }
    std::vector<fs::path>& files = found.files;
    const bool settingsLeftOut = found.settingsLeftOut;
    std::sort(files.begin(), files.end());

    // Member names are in the engine's normal form, which trims blanks around
    // folder names and takes a '\' in a file name for a separator, so two
    // files can give one name. A pack would answer for both with the later
    // one: such files are refused, each pair named, before any is read.
    std::vector<std::string> names;
    std::map<std::string, const fs::path*> packedAs;
    bool collide = false;
    for (const fs::path& file : files)
    {
        names.push_back(normalizedPath(file.lexically_relative(folder).generic_string()));
        const auto [first, added] = packedAs.emplace(names.back(), &file);
        if (!added && !names.back().empty())
        {
            std::fprintf(stderr, "mivopack: %s and %s are both packed as %s\n", first->second->c_str(), file.c_str(),
                         names.back().c_str());
            collide = true;
        }
    }
    if (collide)
        return 1;

    // The player unpacks the data into one cache file: a folder whose files
    // would not fit is refused before any of them is read.
    constexpr uint64_t kLimit = mivoCacheServerFile::kMaximumSize;
    uint64_t total = 0;
    const fs::path* passing = nullptr;
    for (const fs::path& file : files)
    {
        std::error_code unknown;
        const uint64_t size = fs::file_size(file, unknown);
        total += unknown ? 0 : size;
        if (!passing && total > kLimit)
            passing = &file;
    }
    if (passing)
    {
        std::fprintf(stderr,
                     "mivopack: the files of %s hold %llu bytes, more than the %llu bytes a pack's data may have; %s "
                     "passes the limit\n",
                     folder.c_str(), static_cast<unsigned long long>(total), static_cast<unsigned long long>(kLimit),
                     passing->c_str());
        return 1;
    }

    MemoryPack memory;
    for (size_t i = 0; i < files.size(); ++i)
    {
        const fs::path& file = files[i];
        const std::string& name = names[i];
        mivoStdFile* content = new mivoStdFile(file.c_str(), kMivoFileRead);
        bool added = false;
        try
        {
            added = !name.empty() && content->isOpen() && memory.pack->addFile(name.c_str(), *content).ok();
        }
        catch (const std::bad_alloc&)
        {
            content->release();
            std::error_code unknown;
            const uint64_t size = fs::file_size(file, unknown);
            std::fprintf(stderr, "mivopack: %s\n",
                         mivoMemoryShortageText("reading " + file.string(), unknown ? 0 : size).c_str());
            return 1;
        }
        content->release();
        if (!added)
        {
            std::fprintf(stderr, "mivopack: cannot pack %s\n", file.c_str());
            return 1;
        }
    }

    // A pack that cannot be written is named, with the cause, by its writer.
    mivoStdFile* packFile = new mivoStdFile(output.c_str(), kMivoFileWrite);
    if (!packFile->isOpen())
    {
        packFile->release();
        return 1;
    }
    const mivoHandle out = mivoFileSystemInternal::instance().registerFile(packFile, kMivoNoHandle);
    for (mivoFile* part : {static_cast<mivoFile*>(memory.header), static_cast<mivoFile*>(memory.data)})
    {
        const mivoHandle in = handleOf(part);
        setReadPosition(in, 0);
        compressPackStream(in, out, level);
        closeFile(in);
    }
    // The pack replaces an earlier one only when whole; the log has named
    // the output and the cause when it could not be kept.
    if (!closeFile(out))
        return 1;
    std::printf("%s, %s\n", mivoCounted(memory.pack->entryCount(), "member").c_str(),
                mivoCounted(memory.data->size(), "byte").c_str());
    if (settingsLeftOut)
        std::printf("%s left out: the player reads its settings beside itself\n", kSettingsFile);
    for (const fs::path& file : found.unfinished)
        std::printf("%s left out: a writer's unfinished file\n", file.c_str());
    return 0;
}

// Unpacks the pack file into memory; false, reported, when it cannot be
// read (the file and the cause logged) or is damaged.
bool unpack(const fs::path& packPath, MemoryPack& memory)
{
    mivoStdFile* packFile = new mivoStdFile(packPath.c_str(), kMivoFileRead);
    if (!packFile->isOpen())
    {
        packFile->release();
        return false;
    }
    const mivoHandle in = mivoFileSystemInternal::instance().registerFile(packFile, kMivoNoHandle);
    const mivoHandle header = handleOf(memory.header);
    const mivoHandle data = handleOf(memory.data);
    mivoStatus unpacked;
    mivoUnpackDamage damage;
    unpackFilePair(data, header, in, nullptr, &unpacked, nullptr, &damage);
    const uint64_t packSize = fileSize(in);
    const uint64_t packEnd = readPosition(in);
    closeFile(in);
    closeFile(header);
    closeFile(data);
    // As the player refuses to mount a damaged pack, or one it refuses
    // although whole, its members are not listed or extracted as if it were
    // whole; the log has told what is wrong with a damaged one.
    const std::string refused =
        unpacked.failed() ? std::string() : describeRefusedPack(*memory.header, packSize, packEnd);
    if (unpacked.failed() || !refused.empty())
    {
        std::string where = refused;
        if (damage.found)
            where = describeUnpackDamage(damage, *memory.header);
        std::fprintf(stderr, "mivopack: %s is damaged%s%s\n", packPath.c_str(), where.empty() ? "" : ": ",
                     where.c_str());
        return false;
    }
    memory.pack->release();
    memory.header->setReadPosition(0);
    memory.pack = new mivoPackFile(memory.header, memory.data);
    return true;
}

// Calls visit(name, member file) for every member in name order; members that
// cannot be opened are reported. False when there were such members.
template <typename Visit> bool forEachMember(MemoryPack& memory, Visit visit)
{
    bool whole = true;
    for (const auto& [name, entry] : memory.pack->entries())
    {
        mivoFile* member = memory.pack->openMember(name.c_str(), kMivoFileRead);
        if (!member)
        {
            std::fprintf(stderr, "mivopack: member %s is damaged\n", name.c_str());
            whole = false;
            continue;
        }
        whole = visit(name, *member) && whole;
        member->release();
    }
    return whole;
}

int list(const fs::path& packPath)
{
    MemoryPack memory;
    if (!unpack(packPath, memory))
        return 1;
    const bool whole = forEachMember(memory,
                                     [](const std::string& name, mivoFile& member)
                                     {
                                         std::printf("%10u %s\n", member.size(), name.c_str());
                                         return true;
                                     });
    return whole ? 0 : 1;
}

int extract(const fs::path& packPath, const fs::path& folder)
{
    // A target that is not a folder is said once, before the pack is read.
    std::error_code error;
    if (fs::exists(fs::symlink_status(folder, error)) && !fs::is_directory(folder, error))
    {
        std::fprintf(stderr, "mivopack: %s is not a folder\n", folder.c_str());
        return 1;
    }
    MemoryPack memory;
    if (!unpack(packPath, memory))
        return 1;
    fs::create_directories(folder, error);
    if (error)
    {
        std::fprintf(stderr, "mivopack: cannot create the folder %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    const bool whole =
        forEachMember(memory,
                      [&](const std::string& name, mivoFile& member)
                      {
                          // A normal name is "./" or a drive and ":/" before the folders;
                          // a part that climbs is refused, so every file lands inside.
                          const fs::path relative = name.substr(name.find('/') + 1);
                          if (relative.empty() || std::find(relative.begin(), relative.end(), "..") != relative.end())
                          {
                              std::fprintf(stderr, "mivopack: member name %s refused\n", name.c_str());
                              return false;
                          }
                          const fs::path target = folder / relative;
                          std::error_code made;
                          fs::create_directories(target.parent_path(), made);
                          // A member that cannot be written is named, with the cause, by its writer.
                          return mivoWriteWholeCopy(target.c_str(), member);
                      });
    return whole ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    std::string pack;
    int level = -1;
    mivoToolArguments arguments("mivopack", "Builds the compressed pack the player mounts from a production folder, "
                                            "lists a pack's members, and unpacks them into a folder.");
    arguments.command("build", "packs the files below <folder> into <pack>, leaving out a top-level mivo.ini");
    arguments.operand("folder", "the production folder, e.g. data", mivoToolArguments::text(folder));
    arguments.operand("pack", "the pack to write, e.g. build/play/demo.pack", mivoToolArguments::text(pack));
    arguments.optionalOperand("level", "zlib's compression level, 0 storing and 9 packing smallest",
                              "-1, zlib's default, when left out", mivoToolArguments::wholeNumber(level, -1, 9));
    arguments.command("list", "prints each member's size in bytes and name, a line each");
    arguments.operand("pack", "the pack to read", mivoToolArguments::text(pack));
    arguments.command("extract", "writes every member of <pack> into <folder>");
    arguments.operand("pack", "the pack to read", mivoToolArguments::text(pack));
    arguments.operand("folder", "the folder the members are written into", mivoToolArguments::text(folder));
    if (const std::optional<int> end = arguments.read(argc, argv))
        return *end;
    // The engine's unpacking says when it starts and how long it took on its
    // console; here that is standard error, so that standard output holds the
    // tool's results alone: a listing a script reads has the members only.
    std::streambuf* const console = std::cout.rdbuf(std::cerr.rdbuf());
    int status = 0;
    if (arguments.chosenCommand() == "build")
        status = arguments.run("building " + pack, [&] { return build(folder, pack, level); });
    else if (arguments.chosenCommand() == "list")
        status = arguments.run("listing " + pack, [&] { return list(pack); });
    else
        status = arguments.run("extracting " + pack, [&] { return extract(pack, folder); });
    std::cout.rdbuf(console);
    return status;
}
