#include "core/mivoDigest.h"
#include "core/mivoLog.h"
#include "core/mivoStatus.h"
#include "core/mivoToolRunner.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoShaderAuthor.h"
#include "media/mivoImage.h"
#include "media/mivoJPEGImage.h"
#include "media/mivoPNGImage.h"
#include "media/mivoPNGWriter.h"
#include "media/mivoTGAImage.h"
#include "platform/mivoPlatformAviWriter.h"
#include "platform/mivoWholeFileWriter.h"
#include "render/mivoResourceFile.h"
#include "tests/support/mivoFaultyDisk.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Every writer of a file a user keeps, against the faults of a machine, and
// against its own failures on a disk with room (a close that fails, an
// encoder that gives up): the write is reported as failed, the log (or a
// tool's standard error) names the file and the cause once, the earlier file
// is byte for byte as it was and nothing is left beside it.
class WholeFileTest : public mivoTestFixture
{
protected:
    // Every member has a default: a row names what it needs.
    struct Writer
    {
        const char* name = nullptr;
        // The folder the fault is brought about in, and the target there.
        std::string folder = {};
        std::string target = {};
        // How the writer's line starts when the new file cannot be made, and
        // when it cannot be written (or, on a disk with room, when the
        // writer fails on its own).
        std::string createText = {};
        std::string writeText = {};
        std::function<bool(const std::string& path)> write = {};
        // A tool: its messages are on its standard error, and its standard
        // output never holds its success line ("" for a tool that prints
        // none).
        const char* successLine = nullptr;
        std::vector<mivoDiskFault> faults = {mivoDiskFault::kFull, mivoDiskFault::kReadOnly,
                                             mivoDiskFault::kTargetIsFolder};
        // What an error line starts with: the log's mark, or a tool's name
        // where the tool says it itself.
        std::string mark = "ERROR: ";
        // The folder a tool runs in, its standard output and error there
        // ("" for the test's own).
        std::string runsIn = {};
        // What the line names after the target, for a writer that fails on
        // its own (else ": " and the system's cause).
        std::string cause = {};
        // Files a tool writes whole into the folder before the target, and
        // the room a full disk leaves them.
        std::vector<std::string> writtenBefore = {};
        size_t roomLeft = 0;
        // What the line names in place of the target, when the tool fails
        // before it (a folder it makes first).
        std::string shown = {};
    };

    // Runs a tool, its standard output and error in "stdout.txt" and
    // "stderr.txt" in the folder it runs in; true when it exited 0.
    static bool runTool(const std::vector<std::string>& arguments, const std::string& folder = "")
    {
        mivoProgramStart start;
        start.arguments = arguments;
        start.folder = folder;
        return mivoRunProgram(start) == 0;
    }

    // True when the image saver logged no error.
    static bool savedWithoutError(mivoImage& image)
    {
        const mivoLogReports before = mivoLogThreadReports();
        image.saveImage();
        return mivoLogThreadReports().errors == before.errors;
    }

    static bool writePhoto(const std::string& path)
    {
        mivoPNGWriter writer;
        if (writer.saveImage(path, 64, 48, 3, true).failed())
            return false;
        std::vector<uint8_t> row(64 * 4);
        bool written = true;
        for (int y = 0; y < 48; ++y)
        {
            for (size_t x = 0; x < row.size(); ++x)
                row[x] = uint8_t(x * 7 + y * 13);
            written = writer.writeRow(row.data()).ok() && written;
        }
        return writer.close().ok() && written;
    }

    static bool writeVideo(const std::string& path)
    {
        auto writer = mivoAviFileWriter::create(path);
        if (!writer)
            return false;
        mivoAviStreamInfo info;
        info.type = mivoFourCC("vids");
        info.rate = 25;
        info.frameRight = 8;
        info.frameBottom = 8;
        const int video = writer->makeCompressedStream(writer->createStream(info), mivoAviChooseCompression());
        mivoAviBitmapFormat picture;
        picture.width = 8;
        picture.height = 8;
        picture.imageSize = 8 * 8 * 3;
        uint8_t format[kMivoAviBitmapFormatSize];
        mivoAviEncodeBitmapFormat(picture, format);
        const std::vector<uint8_t> frame(8 * 8 * 3, 0x5A);
        return writer->setFormat(video, format, sizeof format) &&
               writer->write(video, 0, 1, frame.data(), frame.size(), true) && writer->finish();
    }
};

TEST_F(WholeFileTest, EveryWriterLeavesTheEarlierFileWhenItCannotWriteAWholeOne)
{
    mivoTestApp app;
    // A scene the container saves as mivo/<name>/<name>.pa.
    writeFile("sample.pa", "");
    writeFile("sample.pb", "");
    mivoNodeContainer scene;
    mivoStatus loaded;
    scene.loadScene(loaded, "sample.pa");
    ASSERT_TRUE(loaded.ok()) << logText();
    // A static shader the author keeps under the cache root.
    mivoShaderAuthor author;
    std::string error;
    ASSERT_TRUE(author.author(nullptr, "", "plain", "@vertex\nvoid main() {}\n@fragment\nvoid main() {}\n", error).ok())
        << error;
    ASSERT_FALSE(author.files().empty());
    const std::string shaderFile = author.files().begin()->first;
    // What the packing and copying tools read, a pack of it to extract,
    // and a small font to draw the overlays' pictures with.
    writeFile("production/script.pss", "scene sample\n");
    writeFile("production/scenes/a.txt", std::string(3000, 'a'));
    // Past the writer's buffer and not compressible: the pack goes on being
    // written after its first write has failed.
    std::mt19937 random(7);
    std::string noise(300000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    writeFile("production/noise.bin", noise);
    writeFile("source.bin", std::string(40000, 's'));
    ASSERT_TRUE(runTool({MIVO_PACK_TOOL, "build", "production", "production.pack"})) << readFile("stderr.txt");
    ASSERT_TRUE(runTool({MIVO_FONT_TOOL, "font", "--size", "8"})) << readFile("stderr.txt");

    const std::string bytes(100000, 'b');
    // The noise volumes, under the names the engine asks for them by.
    const std::string noiseVolume = md5DigestOfString("mivoNoiseVolume.dds").toHexString();
    const std::string furVolume = md5DigestOfString("mivoFurImage.dds").toHexString();
    constexpr size_t kNoiseVolumeBytes = 128 + 32 * 32 * 32 * 3;
    constexpr size_t kFurVolumeBytes = 128 + 256 * 256 * 32 * 3;
    const auto pages = [](size_t bytes) { return (bytes + 4095) / 4096 * 4096; };
    // Small enough to stay in the writer's buffer until the close, where a
    // full disk shows.
    const std::string smallBytes(3000, 's');
    const std::vector<Writer> writers = {
        {"the whole-file writer", "disk", "file.bin", "could not write ", "could not write ",
         [&](const std::string& path) { return mivoWriteWholeFile(path, bytes.data(), bytes.size()); }},
        {.name = "the whole-file writer, its close failing",
         .folder = "disk",
         .target = "closed.bin",
         .writeText = "could not write ",
         .write =
             [&](const std::string& path)
         {
             // Written straight to the file, nothing left to flush: the
             // close is what fails.
             mivoWholeFileWriter writer(path);
             return writer.write(bytes.data(), bytes.size()) && mivoCloseFilesBehindTheirWriters("disk") &&
                    writer.commit();
         },
         .faults = {mivoDiskFault::kNone},
         .cause = std::string(": ") + std::strerror(EBADF)},
        {"the photo", "disk", "dupa.png",
         "mivoPNGWriter::saveImage(): could not create file :", "mivoPNGWriter: could not write ", writePhoto},
        {"a PNG image", "disk", "picture.png",
         "mivoPNGImage::saveImage(): could not create file :", "mivoPNGImage::saveImage(): could not write ",
         [](const std::string& path)
         {
             mivoPNGImage image(path);
             image.allocate(32, 32, 1, 3, UNCOMPRESSED_BYTES, false, 1);
             return savedWithoutError(image);
         }},
        {"a TGA image", "disk", "picture.tga", "cannot write ", "could not write ",
         [](const std::string& path)
         {
             mivoTGAImage image(path);
             image.allocate(32, 32, 1, 3, UNCOMPRESSED_BYTES, false, 1);
             return savedWithoutError(image);
         }},
        {"the JPEG save", "disk", "picture.jpg", "cannot write ", "could not write ",
         [](const std::string& path)
         {
             mivoJPEGImage image(path);
             image.allocate(32, 32, 1, 3, UNCOMPRESSED_BYTES, false, 1);
             return savedWithoutError(image);
         }},
        // The encoder gives up after the file was made: what it made is
        // dropped.
        {.name = "a JPEG the encoder refuses",
         .folder = "disk",
         .target = "wide.jpg",
         .writeText = "mivoJPEGImage::saveImage(): an error occured while writing JPEG :",
         .write =
             [](const std::string& path)
         {
             // Wider than a JPEG can be.
             mivoJPEGImage image(path);
             image.allocate(65501, 1, 1, 3, UNCOMPRESSED_BYTES, false, 1);
             return savedWithoutError(image);
         },
         .faults = {mivoDiskFault::kNone},
         .cause = " (Maximum supported image dimension is 65500 pixels)"},
        {"the resource file", "disk", "buffer.mbo", "cannot write ", "could not write ",
         [&](const std::string& path) { return writeResourceFile(path, smallBytes.data(), smallBytes.size()); }},
        {"the video writer", "disk", "movie.avi", "cannot create the video file ", "cannot write the video file ",
         writeVideo},
        {"the scene container", "mivo/sample", "sample.pa", "cannot write ", "could not write ",
         [&](const std::string&)
         {
             mivoStatus status;
             scene.save(status);
             return status.ok();
         }},
        {"the shader cache", "cache", shaderFile, "cannot write the shader cache file ",
         "cannot write the shader cache file ", [&](const std::string&) { return author.writeFiles("cache"); }},
        {"the tool runner's copy", "disk", "copy.bin", "copyFile: cannot create ", "copyFile: cannot write ",
         [](const std::string& path) { return copyFile("source.bin", path.c_str()) == 0; }},
        {"mivopack build", "disk", "demo.pack", "cannot write ", "could not write ",
         [](const std::string& path) {
             return runTool({MIVO_PACK_TOOL, "build", "production", path});
         },
         "members"},
        // The tools below do their work before they write, or go on after a
        // failure: one fault, the one a user meets, is enough to show that
        // they write through the writer.
        {.name = "mivopack extract",
         .folder = "disk",
         .target = "script.pss",
         .writeText = "could not write ",
         .write =
             [](const std::string&) {
                 return runTool({MIVO_PACK_TOOL, "extract", "production.pack", "disk"});
             },
         .successLine = "",
         .faults = {mivoDiskFault::kFull}},
        {.name = "mivomusic",
         .folder = "disk",
         .target = "music.mp3",
         .writeText = "mivomusic: cannot write ",
         .write =
             [](const std::string& path) {
                 return runTool({MIVO_MUSIC_TOOL, path});
             },
         .successLine = "mp3 ",
         .faults = {mivoDiskFault::kFull}},
        {.name = "mivofont's description",
         .folder = "fonts",
         .target = "fonts.fdes",
         .writeText = "cannot write ",
         .write =
             [](const std::string&) {
                 return runTool({MIVO_FONT_TOOL, "fonts", "--size", "8"});
             },
         .successLine = "atlas ",
         .faults = {mivoDiskFault::kFull}},
        // The atlas is written after the description, which the disk has
        // room for.
        {.name = "mivofont's atlas",
         .folder = "fonts",
         .target = "fonts.dds",
         .writeText = "cannot write ",
         .write =
             [](const std::string&) {
                 return runTool({MIVO_FONT_TOOL, "fonts", "--size", "8"});
             },
         .successLine = "atlas ",
         .faults = {mivoDiskFault::kFull},
         .writtenBefore = {"fonts.fdes"},
         .roomLeft = 4096},
        {.name = "mivooverlaypictures",
         .folder = "overlays",
         .target = "fonts.fdes",
         .writeText = "cannot write ",
         .write =
             [](const std::string&) {
                 return runTool({MIVO_OVERLAY_TOOL, "font", "overlays"});
             },
         .successLine = "",
         .faults = {mivoDiskFault::kFull}},
        // A data folder that cannot take the pictures' folder: said at once,
        // its files left alone.
        {.name = "mivooverlaypictures, its data folder read-only",
         .folder = "overlays",
         .target = "fonts.fdes",
         .createText = "cannot create ",
         .write =
             [](const std::string&) {
                 return runTool({MIVO_OVERLAY_TOOL, "font", "overlays"});
             },
         .successLine = "",
         .faults = {mivoDiskFault::kReadOnly},
         .shown = "texturesWIN32"},
        {.name = "mivonoisevolume",
         .folder = "volume/texturesWIN32",
         .target = noiseVolume,
         .createText = "cannot write ",
         .writeText = "cannot write ",
         .write =
             [](const std::string&) {
                 return runTool({MIVO_NOISE_VOLUME_TOOL, "volume"});
             },
         .successLine = "texturesWIN32/"},
        {.name = "mivodofkernel",
         .folder = "kernel/texturesWIN32",
         .target = md5DigestOfString("textures/dofKernel.dds").toHexString(),
         .writeText = "cannot write ",
         .write =
             [](const std::string&) {
                 return runTool({MIVO_DOF_KERNEL_TOOL, "kernel"});
             },
         .successLine = "texturesWIN32/",
         .faults = {mivoDiskFault::kFull}},
        {.name = "mivonoise",
         .folder = "noise/texturesWIN32",
         .target = md5DigestOfString("textures/1Dnoise.jpg").toHexString(),
         .writeText = "could not write ",
         .write =
             [](const std::string&) {
                 return runTool({MIVO_NOISE_TOOL, "noise"});
             },
         .successLine = "texturesWIN32/",
         .faults = {mivoDiskFault::kFull}},
        // The production builder's log goes to its standard error.
        {.name = "the production builder",
         .folder = "builder/built/mivo/loader",
         .target = "loader.pa",
         .writeText = "cannot write ",
         .write =
             [](const std::string&) {
                 return runTool({MIVO_SCENE_BUILDER, "built"}, "builder");
             },
         .successLine = "",
         .faults = {mivoDiskFault::kFull},
         .runsIn = "builder"},
        // Its first files, the noise volumes, and then the pictures of its
        // scenes, all in one folder.
        {.name = "the production builder's noise volume",
         .folder = "builder/built/mivo/texturesWIN32",
         .target = noiseVolume,
         .writeText = "cannot write ",
         .write =
             [](const std::string&) {
                 return runTool({MIVO_SCENE_BUILDER, "built"}, "builder");
             },
         .successLine = "",
         .faults = {mivoDiskFault::kFull},
         .runsIn = "builder"},
        {.name = "the production builder's fur volume",
         .folder = "builder/built/mivo/texturesWIN32",
         .target = furVolume,
         .writeText = "cannot write ",
         .write =
             [](const std::string&) {
                 return runTool({MIVO_SCENE_BUILDER, "built"}, "builder");
             },
         .successLine = "",
         .faults = {mivoDiskFault::kFull},
         .runsIn = "builder",
         .writtenBefore = {noiseVolume},
         .roomLeft = kNoiseVolumeBytes},
        // The first picture after the volumes, the camera shake's noise:
        // room for them, page by page.
        {.name = "the production builder's picture",
         .folder = "builder/built/mivo/texturesWIN32",
         .target = md5DigestOfString("textures/1Dnoise.jpg").toHexString(),
         .writeText = "could not write ",
         .write =
             [](const std::string&) {
                 return runTool({MIVO_SCENE_BUILDER, "built"}, "builder");
             },
         .successLine = "",
         .faults = {mivoDiskFault::kFull},
         .runsIn = "builder",
         .writtenBefore = {noiseVolume, furVolume},
         .roomLeft = pages(kNoiseVolumeBytes) + pages(kFurVolumeBytes)},
    };

    for (const Writer& writer : writers)
        for (const mivoDiskFault fault : writer.faults)
        {
            SCOPED_TRACE(std::string(writer.name) + ", " + mivoDiskFaultName(fault));
            clearLog();
            const mivoFaultyWrite run =
                mivoWriteUnderFault(fault, writer.folder, writer.target, writer.write, writer.roomLeft);
            ASSERT_EQ(run.setupFailure, "");
            EXPECT_FALSE(run.reported);
            EXPECT_TRUE(run.earlierKept);
            for (const std::string& file : run.beside)
            {
                const bool before = std::find(writer.writtenBefore.begin(), writer.writtenBefore.end(), file) !=
                                    writer.writtenBefore.end();
                EXPECT_TRUE(before) << file << " was left beside the target";
            }
            // One line starts with the writer's own text and names the file
            // and the cause; the failure is said once, not again for each
            // later write.
            const bool creating = fault == mivoDiskFault::kReadOnly || fault == mivoDiskFault::kTargetIsFolder;
            const std::string text = writer.mark + (creating ? writer.createText : writer.writeText);
            const std::string named =
                (writer.shown.empty() ? writer.target.substr(writer.target.rfind('/') + 1) : writer.shown) +
                (writer.cause.empty() ? ": " + std::string(mivoDiskFaultCause(fault)) : writer.cause);
            const std::string outputs = writer.runsIn.empty() ? std::string() : writer.runsIn + "/";
            const std::string said = writer.successLine ? readFile(outputs + "stderr.txt") : logText();
            int found = 0;
            std::istringstream lines(said);
            for (std::string line; std::getline(lines, line);)
                found += line.find(text) != std::string::npos && line.find(named) != std::string::npos;
            EXPECT_EQ(found, 1) << text << "..." << named << " in\n" << said;
            EXPECT_EQ(said.find("more times"), std::string::npos) << said;
            if (writer.successLine && *writer.successLine)
            {
                const std::string printed = readFile(outputs + "stdout.txt");
                EXPECT_EQ(printed.find(writer.successLine), std::string::npos) << printed;
            }
        }
}
} // namespace
