#include "core/mivoLog.h"
#include "core/mivoStatus.h"
#include "core/mivoToolRunner.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoShaderAuthor.h"
#include "media/mivoImage.h"
#include "media/mivoPNGImage.h"
#include "media/mivoPNGWriter.h"
#include "media/mivoTGAImage.h"
#include "platform/mivoPlatformAviWriter.h"
#include "platform/mivoWholeFileWriter.h"
#include "tests/support/mivoFaultyDisk.h"
#include "tests/support/mivoProgramRun.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Every writer of a file a user keeps, against the faults of a machine: the
// write is reported as failed, the log (or a tool's standard error) names the
// file and the system's cause, the earlier file is byte for byte as it was
// and nothing is left beside it.
class WholeFileTest : public mivoTestFixture
{
protected:
    struct Writer
    {
        const char* name;
        // The folder the fault is brought about in, and the target there.
        std::string folder;
        std::string target;
        // How the writer's line starts when the new file cannot be made, and
        // when it cannot be written.
        std::string createText;
        std::string writeText;
        std::function<bool(const std::string& path)> write;
        // A tool: its messages are on its standard error, and its standard
        // output never holds its success line.
        const char* successLine = nullptr;
        std::vector<mivoDiskFault> faults = {mivoDiskFault::kFull, mivoDiskFault::kReadOnly,
                                             mivoDiskFault::kTargetIsFolder};
    };

    // Runs a tool, its standard output and error in "stdout.txt" and
    // "stderr.txt" beside the test; true when it exited 0.
    static bool runTool(const std::vector<std::string>& arguments)
    {
        mivoProgramStart start;
        start.arguments = arguments;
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
    // What the packing and copying tools read.
    writeFile("production/script.pss", "scene sample\n");
    writeFile("production/scenes/a.txt", std::string(3000, 'a'));
    writeFile("source.bin", std::string(40000, 's'));

    const std::string bytes(100000, 'b');
    const std::vector<Writer> writers = {
        {"the whole-file writer", "disk", "file.bin", "could not write ", "could not write ",
         [&](const std::string& path) { return mivoWriteWholeFile(path, bytes.data(), bytes.size()); }},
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
        {"a TGA image", "disk", "picture.tga", "file not found: ", "could not write ",
         [](const std::string& path)
         {
             mivoTGAImage image(path);
             image.allocate(32, 32, 1, 3, UNCOMPRESSED_BYTES, false, 1);
             return savedWithoutError(image);
         }},
        {"the video writer", "disk", "movie.avi", "cannot create the video file ", "cannot write the video file ",
         writeVideo},
        {"the scene container", "mivo/sample", "sample.pa", "file not found: ", "could not write ",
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
        {"mivopack build", "disk", "demo.pack", "file not found: ", "could not write ",
         [](const std::string& path) {
             return runTool({MIVO_PACK_TOOL, "build", "production", path});
         },
         "members"},
        // The piece is synthesised before it is written: one fault, the one
        // a user meets, is enough to show the tool uses the writer.
        {"mivomusic",
         "disk",
         "music.mp3",
         "",
         "mivomusic: cannot write ",
         [](const std::string& path) {
             return runTool({MIVO_MUSIC_TOOL, path});
         },
         "mp3 ",
         {mivoDiskFault::kFull}},
    };

    for (const Writer& writer : writers)
        for (const mivoDiskFault fault : writer.faults)
        {
            SCOPED_TRACE(std::string(writer.name) + ", " + mivoDiskFaultName(fault));
            clearLog();
            const mivoFaultyWrite run = mivoWriteUnderFault(fault, writer.folder, writer.target, writer.write);
            ASSERT_EQ(run.setupFailure, "");
            EXPECT_FALSE(run.reported);
            EXPECT_TRUE(run.earlierKept);
            EXPECT_TRUE(run.beside.empty()) << run.beside.front();
            // The line starts with the writer's own text and names the
            // file and the cause.
            const std::string& text = fault == mivoDiskFault::kFull ? writer.writeText : writer.createText;
            const std::string named =
                writer.target.substr(writer.target.rfind('/') + 1) + ": " + mivoDiskFaultCause(fault);
            const std::string said = writer.successLine ? readFile("stderr.txt") : logText();
            bool found = false;
            std::istringstream lines(said);
            for (std::string line; std::getline(lines, line);)
                found = found ||
                        (line.find("ERROR: " + text) != std::string::npos && line.find(named) != std::string::npos);
            EXPECT_TRUE(found) << text << "..." << named << " in\n" << said;
            if (writer.successLine)
            {
                EXPECT_EQ(readFile("stdout.txt").find(writer.successLine), std::string::npos) << readFile("stdout.txt");
            }
        }
}
} // namespace
