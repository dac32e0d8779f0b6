// The memory buffers of the sample production's title word GLASS, changed
// one way at a time: what a buffer cannot give is named with its stream, its
// mesh and its scene's line, once, and indices that name no vertex never
// reach the GPU.

#include "core/mivoDigest.h"
#include "render/mivoGPUBuffersPool.h"
#include "render/mivoIndexBuffer.h"
#include "render/opengl/mivoOpenGLRenderer.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoProductionSceneFixture.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
// The streams of titleGlassShape, as mivo/title/title.pa line 13 names them.
const std::string kPosition = "4c0ac0b3a8739d8513c9c3068ff66a3d";
// This digest serves twice: as the name of the buffer file and as the key of the GPU index buffer
// below.
const std::string kTriangles = "f7d609fdc960cbc83f4ac91408611089";
const std::string kOrigin = ", mesh titleGlassShape.o of scene script mivo/title/title.pa line 13";

std::string bufferPath(const std::string& hex)
{
    return "mivo/memoryBuffers/" + hex + ".mbo";
}

class ProductionMeshBuffers : public mivoProductionSceneFixture
{
protected:
    void SetUp() override
    {
        mivoProductionSceneFixture::SetUp();
        // The title's text description, for the frame as the player shows it.
        std::filesystem::copy(mivoProductionData::dataFolder() + "/text", "text");
    }

    // Reads from the data folder, not from the working folder, whose files the cases overwrite.
    std::string original(const std::string& hex)
    {
        return readFile(mivoProductionData::dataFolder() + "/" + bufferPath(hex));
    }

    // The GPU buffer the glass word's indices went to, or null.
    mivoIndexBuffer* glassIndices()
    {
        mivoDigest digest;
        digest.fromHexString(kTriangles);
        auto& named = renderer().gpuBuffersPool()->namedIndexBuffers();
        const auto found = named.find(digest);
        return found == named.end() ? nullptr : found->second;
    }
};

// Each 32-bit word of the bytes set to the value.
std::string everyWord(std::string bytes, uint32_t value)
{
    // Stops at the last whole word; up to 3 bytes left over stay as they are.
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
        std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
}

// Replaces one 32-bit word, counted from 0 in units of 4 bytes; the caller must keep it within the
// bytes, since no check is made here.
std::string withWord(std::string bytes, size_t word, uint32_t value)
{
    std::memcpy(bytes.data() + 4 * word, &value, 4);
    return bytes;
}

std::string withFloat(std::string bytes, size_t word, float value)
{
    std::memcpy(bytes.data() + 4 * word, &value, 4);
    return bytes;
}

// Every case runs the same course: both files restored, the change applied, two frames rendered,
// then log, index buffer and picture compared.
TEST_F(ProductionMeshBuffers, WhatABufferCannotGiveIsNamedWithItsMeshAndLine)
{
    // withoutGlass asks just for a picture that differs from the unchanged one, and any compares
    // nothing.
    enum class Frame
    {
        unchanged,
        withoutGlass,
        any
    };
    struct Case
    {
        std::string what;
        // The new content of each file changed; an empty one is removed.
        std::function<std::vector<std::pair<std::string, std::string>>()> change;
        std::vector<std::string> named;
        // True also where the indices are missing: the stream is then 1872 zeros, each naming the
        // existing vertex 0, so it passes the range check and yields triangles without area.
        bool indicesUploaded;
        Frame frame;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string positions = original(kPosition);
    const std::string triangles = original(kTriangles);
    // The expected messages hold these counts as literals: 1248 positions of 16 bytes and 1872
    // indices of 4. Stopping here keeps changed data from failing the cases obscurely.
    ASSERT_EQ(positions.size(), 1248u * 16u);
    ASSERT_EQ(triangles.size(), 1872u * 4u);
    const std::string refused = "ERROR: index out of range: stream triangles names vertex ";
    const std::vector<Case> cases{
        {"unchanged", [] { return std::vector<std::pair<std::string, std::string>>{}; }, {}, true, Frame::unchanged},
        {"every index 1000000",
         [&] {
             return std::vector<std::pair<std::string, std::string>>{{kTriangles, everyWord(triangles, 1000000)}};
         },
         {refused + "1000000 of 1248 vertices and is not drawn" + kOrigin},
         false,
         Frame::withoutGlass},
        {"one index just past the vertices",
         [&] {
             // Valid indices run from 0 to 1247, so 1248 is the smallest bad one. A single such
             // index keeps the whole stream from being drawn.
             return std::vector<std::pair<std::string, std::string>>{{kTriangles, withWord(triangles, 1000, 1248)}};
         },
         {refused + "1248 of 1248 vertices and is not drawn" + kOrigin},
         false,
         Frame::withoutGlass},
        {"the indices missing",
         [&] {
             return std::vector<std::pair<std::string, std::string>>{{kTriangles, ""}};
         },
         {"ERROR: file not found: ./" + bufferPath(kTriangles),
          "ERROR: memory buffer not read: stream triangles, its memory buffer file ./" + bufferPath(kTriangles) +
              ": its 1872 elements are 0" + kOrigin},
         true,
         Frame::withoutGlass},
        {"the positions missing",
         [&] {
             return std::vector<std::pair<std::string, std::string>>{{kPosition, ""}};
         },
         {"ERROR: file not found: ./" + bufferPath(kPosition),
          "ERROR: memory buffer not read: stream position, its memory buffer file ./" + bufferPath(kPosition) +
              ": its 1248 elements are 0" + kOrigin},
         true,
         Frame::withoutGlass},
        {"partial elements",
         [&]
         {
             // 7488 + 2 bytes make 7490, and 19968 + 4 make 19972; the whole elements before the
             // tails are intact, so the picture must not change.
             return std::vector<std::pair<std::string, std::string>>{{kTriangles, triangles + "ab"},
                                                                     {kPosition, positions + "abcd"}};
         },
         {"WARNING: memory buffer size is not a whole number of elements: stream triangles, its memory buffer " +
              kTriangles + " holds 7490 bytes, elements of 4: the last 2 bytes are not read" + kOrigin,
          "WARNING: memory buffer size is not a whole number of elements: stream position, its memory buffer " +
              kPosition + " holds 19972 bytes, elements of 16: the last 4 bytes are not read" + kOrigin},
         true,
         Frame::unchanged},
        {"positions that are no numbers",
         [&]
         {
             // Float 4 * 7 + 1 = 29 is the second of element 7 and float 36 the first of element
             // 9: two bad floats out of 1248 * 4 = 4992, with element 7 the first.
             return std::vector<std::pair<std::string, std::string>>{
                 {kPosition, withFloat(withFloat(positions, 4 * 7 + 1, nan), 4 * 9, nan)}};
         },
         {"WARNING: memory buffer holds floats that are no finite numbers: stream position, its memory buffer " +
          kPosition + ", 2 of its 4992 floats, the first in element 7: they are read as 0" + kOrigin},
         true,
         Frame::any},
    };

    // Holds the picture of the first unchanged case, which must therefore come first in the list:
    // against an empty vector the withoutGlass check would pass for any picture.
    std::vector<uint8_t> unchanged;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        writeFile(bufferPath(kPosition), positions);
        writeFile(bufferPath(kTriangles), triangles);
        for (const auto& [hex, bytes] : test.change())
            if (bytes.empty())
                std::remove(bufferPath(hex).c_str());
            else
                writeFile(bufferPath(hex), bytes);
        clearLog();
        load("title");
        m_scene.setTime(2.0f);
        // A second frame reads nothing again and names nothing again.
        render("titleCamShape");
        const mivoGoldenFrame::Frame frame = render("titleCamShape");
        // Compared whole and in order, so an extra line, or one repeated by the second frame,
        // fails the case.
        EXPECT_EQ(logLinesWithoutLocalReads(), test.named) << logText();
        mivoIndexBuffer* indices = glassIndices();
        EXPECT_EQ(indices != nullptr, test.indicesUploaded);
        if (test.frame == Frame::unchanged && unchanged.empty())
            unchanged = frame.rgba;
        else if (test.frame == Frame::unchanged)
        {
            EXPECT_EQ(frame.rgba, unchanged);
        }
        else if (test.frame == Frame::withoutGlass)
        {
            EXPECT_NE(frame.rgba, unchanged);
        }
        // The next load reads its buffers anew, not a GPU buffer of their digests.
        m_scene.clear();
        // Runs after the clear, when no loaded scene holds the buffers. The key is the digest in
        // the file's name, which stays the same while the bytes change, so a surviving buffer
        // would answer for the next case's file.
        renderer().gpuBuffersPool()->purgeUnused();
    }
}
} // namespace
