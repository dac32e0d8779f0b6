/*
 * Gathers the generated files recorded under kinds 0 and 1 into one pack on disk and hands its
 * path on for compression. Members are keyed by their path without the data directory, which is
 * put back in front to open the file. A file that cannot be opened or is too large is logged and
 * left out, and the rest are still packed.
 */
#include "app/mivoBaseApp.h"
#include "app/mivoPreviewPipeline.h"
#include "core/mivoCompressedPack.h"
#include "core/mivoLog.h"
#include "core/mivoMemFile.h"
#include "core/mivoPackFile.h"
#include "core/mivoPath.h"
#include "core/mivoStdFile.h"

#include <vector>

namespace
{
// The largest file the pack builder takes.
constexpr uint32_t kMaximumMemberSize = 64u << 20;

// Copies the disk file whole into memory. False, with the copy incomplete,
// when the file is larger than a pack member may be.
bool copyWhole(mivoFile& from, mivoMemFile& to)
{
    std::vector<char> buffer(65536);
    for (;;)
    {
        const uint32_t count = from.read(buffer.data(), static_cast<uint32_t>(buffer.size()));
        // A read of nothing ends the copy, so an empty file counts as copied.
        if (count == 0)
            return true;
        if (to.write(buffer.data(), count) < count)
            return false;
    }
}
} // namespace

void mivoPreviewPipeline::buildPack(const std::string& outputPath, bool build, int level)
{
    mivoBaseApp* app = mivoBaseApp::instance();
    const std::string dataDirectory = app ? app->dataDirectory() : "./";
    const std::string packBase = (app ? app->cacheRoot() : dataDirectory + "mivo/") + "pack";

    std::map<std::string, uint8_t> members;
    // Because emplace keeps the first entry, a path recorded under both kinds keeps its value from
    // kind 0.
    for (int kind : {0, 1})
        for (const auto& [path, value] : m_cacheFiles[kind])
            members.emplace(stripPathPrefix(path, dataDirectory), value);

    if (build)
    {
        mivoPackFile* pack = new mivoPackFile(packBase.c_str(), true);
        for (const auto& [path, value] : members)
        {
            const std::string diskPath = dataDirectory + path;
            mivoStdFile* file = new mivoStdFile(diskPath.c_str(), kMivoFileRead);
            if (!file->isOpen())
            {
                // A generated file the production needs would be missing from the pack.
                logError("pack builder: cannot read " + diskPath);
                file->release();
                continue;
            }
            mivoMemFile* content = new mivoMemFile(kMivoFileReadWrite, kMaximumMemberSize);
            if (copyWhole(*file, *content))
                pack->addFile(normalizedPath(path).c_str(), *content);
            else
                logError("pack builder: " + diskPath + " is larger than 64 MiB and is not packed");
            content->release();
            file->release();
        }
        // Released before the compression step, which is given the pack's path and not this
        // object.
        pack->release();
    }
    writeCompressedPacks(outputPath.c_str(), build ? packBase.c_str() : "", "", level);
}
