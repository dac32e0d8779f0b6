/*
 * Converts an image's source file into a Windows texture and, from that, a console texture,
 * running the external tools through a replaceable function. The export name is checked before any
 * path is built from it, and the file times then decide whether there is work to do. The Windows
 * texture has to be written first, since it is the input of the console step.
 */
#include "media/mivoTextureToolRunner.h"

#include "core/mivoToolRunner.h"

namespace
{
mivoTextureToolRunner s_runner = nullptr;
}

mivoTextureToolRunner textureToolRunner()
{
    return s_runner ? s_runner : runToolAndWait;
}

void setTextureToolRunner(mivoTextureToolRunner runner)
{
    s_runner = runner;
}

#include "core/mivoLog.h"
#include "core/mivoPath.h"
#include "media/mivoImage.h"

#include <algorithm>
#include <cstdio>

namespace
{
// The tools are Windows programs: their paths use backslashes.
std::string backslashed(std::string text)
{
    std::replace(text.begin(), text.end(), '/', '\\');
    return text;
}

std::string multipleOfFour(uint32_t size)
{
    // Integer division rounds down to a multiple of four: 130 gives 128.
    return std::to_string(std::max(size, 1u) / 4 * 4);
}
} // namespace

bool exportNameStaysInside(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'))
        return false;
    size_t start = 0;
    while (start <= name.size())
    {
        // The last part has no separator after it, so the search result is cut to the name's
        // length. Whole parts are compared: "a..b" passes, while "a/../b" is refused although it
        // would end up inside.
        const size_t end = std::min(name.find_first_of("/\\", start), name.size());
        if (name.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}

void convertTexture(const mivoImage& image, const std::string& rootFolder, const std::string& toolsFolder,
                    bool copySource)
{
    if (!exportNameStaysInside(image.exportName()))
    {
        logError("convertTexture(): export name leaves the texture folders: " + image.exportName());
        return;
    }
    const std::string windowsTarget = normalizedPath(rootFolder + "texturesWIN32/" + image.exportName());
    const std::string consoleTarget = normalizedPath(rootFolder + "texturesPS3/" + image.exportName());
    // Only the console texture, the last one made, is compared with the source; equal times count
    // as up to date.
    if (fileModificationTime(image.name().c_str()) <= fileModificationTime(consoleTarget.c_str()))
        return;
    const mivoTextureToolRunner run = textureToolRunner();
    if (copySource)
    {
        const std::string source = normalizedPath(image.name());
        if (source != windowsTarget)
            copyFile(source.c_str(), windowsTarget.c_str());
    }
    else
    {
        std::vector<std::string> arguments = {
            "-file", backslashed(image.name()), "-outfile", backslashed(windowsTarget), "-timestamp", "-flip"};
        // An image with a single level gets a texture without mipmaps.
        if (image.levelCount() == 1)
            arguments.push_back("-nomipmap");
        for (const char* argument : {"-dxt1c", "-quality_highest", "-prescale"})
            arguments.push_back(argument);
        arguments.push_back(multipleOfFour(image.width()));
        arguments.push_back(multipleOfFour(image.height()));
        run(toolsFolder.c_str(), "nvdxt.exe", arguments);
    }
    // The Windows texture carries the extra ".dds" ending only while the second tool reads it, and
    // then gets its export name back.
    const std::string renamed = windowsTarget + ".dds";
    std::rename(windowsTarget.c_str(), renamed.c_str());
    run(toolsFolder.c_str(), "dds2gtf.exe", {"-o", backslashed(consoleTarget), backslashed(renamed)});
    std::rename(renamed.c_str(), windowsTarget.c_str());
}
