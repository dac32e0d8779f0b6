#include "nodes/materials/mivoFurShaderNode.h"

#include "app/mivoWindow.h"
#include "core/mivoDigest.h"
#include "core/mivoEngineServices.h"
#include "graph/mivoDirtyPropagation.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoObjectSetNode.h"
#include "graph/mivoShaderAuthor.h"
#include "graph/mivoTransformNode.h"
#include "media/mivoDDSImage.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageManager.h"
#include "render/mivoIndexStream.h"
#include "render/mivoShader.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoTextureHolder.h"
#include "render/mivoVertexAttribute.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoAuthoredPass.h"
#include "tests/support/mivoGLDrawing.h"
#include "tests/support/mivoMaterialDrawFixture.h"
#include "tests/support/mivoTestMaterialNode.h"
#include "tests/support/mivoTestMeshes.h"
#include "tests/support/mivoTestPack.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr size_t kSliceBytes = 256 * 256 * 3;

// The byte of channel c of the texel (x, y) in slice z.
uint8_t texel(const std::vector<uint8_t>& bytes, int x, int y, int z, int c)
{
    return bytes[z * kSliceBytes + (static_cast<size_t>(y) * 256 + x) * 3 + c];
}

// The volume is the same on every run, and every column follows the ramps:
// the green fade along a hair (76 at slice 0, 93 at slice 1, 255 from slice
// 16 on), the density constant along the column, and a tip profile in blue
// that ends at a slice m between 5 and 32.
TEST(FurNoiseVolume, BytesAreRepeatableAndFollowTheRamps)
{
    const std::vector<uint8_t> bytes = mivoFurShaderNode::noiseVolumeBytes();
    ASSERT_EQ(bytes.size(), 32 * kSliceBytes);
    EXPECT_EQ(bytes, mivoFurShaderNode::noiseVolumeBytes());
    // Pinned: a change to the generator or to the order of its draws shows here.
    mivoDigest digest;
    md5Digest(bytes.data(), static_cast<int>(bytes.size()), digest);
    EXPECT_EQ(digest.toHexString(), "0a48aee963407dac7f47ff47dabe0075");
    int sparse = 0;
    for (int x = 0; x < 256; x += 5)
        for (int y = 0; y < 256; y += 7)
        {
            SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
            ASSERT_EQ(texel(bytes, x, y, 0, 1), 76);
            ASSERT_EQ(texel(bytes, x, y, 1, 1), 93);
            int m = 0;
            while (m < 32 && texel(bytes, x, y, m, 2) != 0)
                ++m;
            ASSERT_GE(m, 5);
            for (int z = 0; z < 32; ++z)
            {
                ASSERT_EQ(texel(bytes, x, y, z, 0), texel(bytes, x, y, 0, 0));
                if (z >= 16)
                {
                    ASSERT_EQ(texel(bytes, x, y, z, 1), 255);
                }
                if (z >= m)
                {
                    ASSERT_EQ(texel(bytes, x, y, z, 2), 0);
                }
                else if (z > 0)
                {
                    ASSERT_LE(texel(bytes, x, y, z, 2), texel(bytes, x, y, z - 1, 2)) << "the tip thins";
                }
            }
            sparse += texel(bytes, x, y, 0, 0) < 0.4 * 255 ? 1 : 0;
        }
    EXPECT_GT(sparse, 0) << "some columns are drawn thin";
}

// Meshes drawn by a fur shader with identity matrices into the 64 x 64
// window; its programs are authored into "mivo/".
class FurShaderDraw : public mivoMaterialDrawFixture
{
protected:
    void SetUp() override
    {
        mivoMaterialDrawFixture::SetUp();
        registerImageLoaders();
    }

    void TearDown() override
    {
        m_scene.clear();
        mivoImageManager::clearLoaders();
        mivoMaterialDrawFixture::TearDown();
    }

    void makeShader()
    {
        addWorld();
        m_shader = material<mivoFurShaderNode>("moss", "mossSG", m_engine);
    }

    mivoMeshNode* addSquare()
    {
        mivoTransformNode* place = add<mivoTransformNode>("square", m_world);
        mivoMeshNode* node = add<mivoMeshNode>("squareShape", place);
        mivoStatus status;
        mivoMesh* mesh = nullptr;
        node->findAttribute("o").getMesh(status, mesh);
        // Coordinates across the square give its vertices a tangent.
        mivoTestMeshes::buildSquare(*mesh);
        joinEngine(node, mesh, m_engine, 0);
        return node;
    }

    // The log's errors but those of looking the noise volume up in a cache
    // that does not hold it yet.
    static std::vector<std::string> unexpectedErrors()
    {
        std::vector<std::string> errors;
        for (const std::string& line : logLines())
            if (line.rfind("ERROR", 0) == 0 && line.find(mivoFurShaderNode::noiseVolumeKey()) == std::string::npos)
                errors.push_back(line);
        return errors;
    }

    // A 2 x 2 x 2 noise volume in the image cache, each slice one texel
    // (red, green, blue) throughout, for the next first fur shader to load:
    // a shell then takes the bottom slice's colour at offset 0, the top
    // slice's at offset 1 and half of each at 0.5.
    static void cacheTwoSliceVolume(const std::array<uint8_t, 3>& bottom, const std::array<uint8_t, 3>& top)
    {
        std::filesystem::create_directories("mivo/texturesWIN32");
        auto* volume = new mivoDDSImage("mivo/texturesWIN32/" + mivoFurShaderNode::noiseVolumeKey());
        volume->allocate(2, 2, 2, 3, UNCOMPRESSED_BYTES, false, 1);
        uint8_t* texels = volume->levelData(0, 0);
        for (int i = 0; i < 8; ++i)
            std::copy_n((i < 4 ? bottom : top).data(), 3, texels + 3 * i);
        volume->saveImage();
        volume->release();
    }

    // The colour program from the engine's own template, as the production
    // builder makes it.
    void authorFurProgram()
    {
        mivoShaderAuthor author(9420);
        std::string error;
        ASSERT_TRUE(author.author(m_shader, "", "sp", mivoTestMaterialNode::engineTemplate("fur.cg"), error).ok())
            << error;
        ASSERT_TRUE(author.writeFiles("mivo"));
    }

    void setFloats(const std::string& name, const std::vector<float>& values)
    {
        const mivoAttributeHandle attribute = m_shader->findAttribute(name);
        mivoStatus status;
        if (values.size() == 1)
            attribute.setFloat(status, values.front());
        for (size_t i = 0; values.size() > 1 && i < values.size(); ++i)
            attribute.child(static_cast<int32_t>(i)).setFloat(status, values[i]);
        attribute.propagateDirty();
    }

    // The square of addSquare set back to depth -0.5, so that the eye (at
    // the origin) is off its plane, with its texture coordinates turned a
    // quarter (u runs along y, v along -x) and its normals leant towards x.
    // Its vertices' frame is then: tangent (0, 1, 0), normal (0.6, 0, 0.8)
    // and binormal (-0.8, 0, 0.6), three directions apart on the screen.
    mivoMeshNode* addFramedSquare()
    {
        mivoMeshNode* node = addSquare();
        mivoStatus status;
        mivoMesh* mesh = nullptr;
        node->findAttribute("o").getMesh(status, mesh);
        const std::vector<mivoVertexStream*>& streams = mesh->vertexStreams();
        float* position = findVertexStream(streams, "position")->lock(6, true);
        float* normal = findVertexStream(streams, "normal")->lock(6, true);
        float* coordinates = findVertexStream(streams, "texCoord0")->lock(6, true);
        for (int i = 0; i < 6; ++i)
        {
            coordinates[4 * i] = position[4 * i + 1] + 0.5f;
            coordinates[4 * i + 1] = 0.5f - position[4 * i];
            position[4 * i + 2] = -0.5f;
            normal[4 * i] = 0.6f;
            normal[4 * i + 1] = 0.0f;
            normal[4 * i + 2] = 0.8f;
        }
        for (const char* name : {"position", "normal", "texCoord0"})
            findVertexStream(streams, name)->unlock();
        return node;
    }

    // The square drawn on black in a frame of its own (the programs read
    // their attributes again); the window's pixels read back, RGBA from the
    // bottom row up.
    std::vector<uint8_t> drawOnBlack(mivoMeshNode* node)
    {
        clearBoundShaderParameters();
        mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
        renderer().setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        renderer().clear(3);
        node->draw(node->dagPath());
        std::vector<uint8_t> pixels(4 * kWidth * kHeight);
        mivoStatus status;
        renderer().readPixels(status, 0, 0, kWidth, kHeight, pixels.data(), pixels.size(), 0);
        EXPECT_TRUE(status.ok());
        return pixels;
    }

    mivoFurShaderNode* m_shader = nullptr;
    mivoShadingEngineNode* m_engine = nullptr;
};

// Without a cached volume the first fur shader builds it, caches it under
// the key the image cache reads, and the next first fur shader loads it.
TEST_F(FurShaderDraw, TheNoiseVolumeIsBuiltCachedAndLoaded)
{
    const std::string cached = "mivo/texturesWIN32/" + mivoFurShaderNode::noiseVolumeKey();
    EXPECT_EQ(mivoFurShaderNode::noiseVolumeKey(), md5DigestOfString("mivoFurImage.dds").toHexString());
    makeShader();
    ASSERT_NE(mivoFurShaderNode::noiseTexture(), nullptr);
    EXPECT_EQ(mivoFurShaderNode::noiseTexture()->width(), 256);
    EXPECT_EQ(mivoFurShaderNode::noiseTexture()->depth(), 32);
    ASSERT_TRUE(std::filesystem::exists(cached));
    const std::string first = readFile(cached);
    m_scene.clear();
    EXPECT_EQ(mivoFurShaderNode::noiseTexture(), nullptr) << "the last fur shader took the volume with it";

    // A smaller volume in the cache is loaded as it is: nothing is built or written.
    auto* small = new mivoDDSImage(cached);
    ASSERT_TRUE(std::filesystem::exists("mivo/texturesWIN32"));
    small->allocate(4, 4, 2, 3, UNCOMPRESSED_BYTES, false, 1);
    small->saveImage();
    small->release();
    const size_t smallSize = readFile(cached).size();
    makeShader();
    ASSERT_NE(mivoFurShaderNode::noiseTexture(), nullptr);
    EXPECT_EQ(mivoFurShaderNode::noiseTexture()->width(), 4);
    EXPECT_EQ(readFile(cached).size(), smallSize) << "nothing written";
    EXPECT_GT(first.size(), 32 * kSliceBytes) << "the built volume was cached whole";
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
}

// A cache that cannot be written (here the cache folder's place is taken by
// a file) leaves the volume built and used all the same.
TEST_F(FurShaderDraw, TheNoiseVolumeIsUsedWhenItCannotBeCached)
{
    writeFile("mivo", "not a folder");
    makeShader();
    ASSERT_NE(mivoFurShaderNode::noiseTexture(), nullptr);
    EXPECT_EQ(mivoFurShaderNode::noiseTexture()->width(), 256);
    EXPECT_EQ(logCount("cannot cache the fur noise volume"), 1) << logText();
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
}

// Under a mounted pack (the player's production) the pack is never written:
// without the volume among its members the volume is built and used but not
// cached; with it there, it is loaded from the pack and nothing is built.
TEST_F(FurShaderDraw, AMountedPackIsReadButNeverWritten)
{
    const std::string cached = "mivo/texturesWIN32/" + mivoFurShaderNode::noiseVolumeKey();
    mivoTestMounts unmountAfter;
    const mivoHandle empty = unmountAfter(mountTestPack({{"script.pss", "init"}}, "./", "furEmpty"));
    makeShader();
    ASSERT_NE(mivoFurShaderNode::noiseTexture(), nullptr);
    EXPECT_EQ(mivoFurShaderNode::noiseTexture()->width(), 256);
    EXPECT_EQ(logCount("built, not cached: mivo/texturesWIN32/" + mivoFurShaderNode::noiseVolumeKey()), 1) << logText();
    EXPECT_FALSE(std::filesystem::exists(cached)) << "nothing on disk either";
    const mivoHandle opened = openFile(normalizedPath(cached).c_str(), kMivoFileRead);
    EXPECT_EQ(opened, kMivoNoHandle) << "and no member was added to the pack";
    if (opened != kMivoNoHandle)
        closeFile(opened);
    m_scene.clear();
    closeFile(empty);

    // The production's pack ships a (here small) volume: it is what is used.
    auto* small = new mivoDDSImage("small.dds");
    small->allocate(4, 4, 2, 3, UNCOMPRESSED_BYTES, false, 1);
    small->saveImage();
    small->release();
    unmountAfter(mountTestPack({{cached, readFile("small.dds")}}, "./", "furShipped"));
    clearLog();
    makeShader();
    ASSERT_NE(mivoFurShaderNode::noiseTexture(), nullptr);
    EXPECT_EQ(mivoFurShaderNode::noiseTexture()->width(), 4);
    EXPECT_EQ(logCount("fur noise volume"), 0) << logText();
    EXPECT_FALSE(std::filesystem::exists(cached));
    m_scene.clear();
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
}

// Every shell draws with its "currentOffset" (k / (ns - 1)) blended over the
// ones before; no shells draw nothing; the pass ends unbound with blending off.
TEST_F(FurShaderDraw, EachShellDrawsWithItsOffset)
{
    makeShader();
    mivoShaderAuthor author(9400);
    std::string error;
    ASSERT_TRUE(author.author(m_shader, "", "sp", mivoTestMaterialNode::testTemplate("testShells.cg"), error).ok())
        << error;
    ASSERT_TRUE(author.writeFiles("mivo"));
    mivoMeshNode* mesh = addSquare();
    for (const int shells : {0, 1, 2, 3})
    {
        SCOPED_TRACE(shells);
        mivoStatus status;
        m_shader->findAttribute("ns").setInt(status, shells);
        mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
        renderer().setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        renderer().clear(3);
        const std::string before = renderer().renderState().text();
        mesh->draw(mesh->dagPath());
        EXPECT_EQ(renderer().renderState().text(), before);
        float red = 0.0f, green = 0.0f;
        for (int k = 0; k < shells; ++k)
        {
            const float offset = shells > 1 ? static_cast<float>(k) / static_cast<float>(shells - 1) : 0.0f;
            red = 0.5f * offset + 0.5f * red;
            green = 0.5f * (1.0f - offset) + 0.5f * green;
        }
        const std::array<int, 4> centre = pixel(32, 32);
        EXPECT_NEAR(centre[0], red * 255.0f, 2.0f);
        EXPECT_NEAR(centre[1], green * 255.0f, 2.0f);
    }
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
}

// A mesh without a stream the program reads fails the draw with the error
// naming both; the pass the failed draw bound is unbound again, so what is
// drawn next does not go through the fur programs.
TEST_F(FurShaderDraw, AFailedDrawLeavesNoProgramBound)
{
    makeShader();
    mivoShaderAuthor author(9400);
    std::string error;
    ASSERT_TRUE(author.author(m_shader, "", "sp", mivoTestMaterialNode::testTemplate("testShells.cg"), error).ok())
        << error;
    ASSERT_TRUE(author.writeFiles("mivo"));
    mivoMeshNode* node = addSquare();
    mivoStatus status;
    mivoMesh* mesh = nullptr;
    node->findAttribute("o").getMesh(status, mesh);
    std::vector<mivoVertexStream*>& streams = mesh->vertexStreams();
    const auto normal = std::find_if(streams.begin(), streams.end(),
                                     [](const mivoVertexStream* stream) { return stream->name() == "normal"; });
    ASSERT_NE(normal, streams.end());
    delete *normal;
    streams.erase(normal);

    mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
    renderer().setClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    renderer().clear(3);
    const std::string before = renderer().renderState().text();
    node->draw(node->dagPath());
    EXPECT_EQ(logCount("moss attribute: normal not found in mesh:|squareShape"), 1) << logText();
    EXPECT_EQ(renderer().renderState().text(), before);
    mivoGLDrawing::quad(renderer(), -1.0f, -1.0f, 1.0f, 1.0f, {1.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(pixel(32, 32), (std::array<int, 4>{255, 0, 0, 255}));
}

// "furLength" comes from the image "fn" names: the node holds one reference
// under the image's key, moves it when "fn" changes and gives it back when
// "fn" is emptied; the stream reads the image at the texture coordinates.
TEST_F(FurShaderDraw, TheFurLengthStreamFollowsTheNamedImage)
{
    const std::string key = md5DigestOfString("moss.dds").toHexString();
    std::filesystem::create_directories("mivo/texturesWIN32");
    auto* picture = new mivoDDSImage("mivo/texturesWIN32/" + key);
    picture->allocate(1, 1, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    const uint8_t bytes[3] = {255, 128, 0};
    std::copy(bytes, bytes + 3, picture->levelData(0, 0));
    picture->saveImage();
    picture->release();
    makeShader();
    mivoMeshNode* node = addSquare();
    mivoStatus status;
    mivoMesh* mesh = nullptr;
    node->findAttribute("o").getMesh(status, mesh);

    const auto generate = [&](const std::string& name)
    {
        m_shader->findAttribute("fn").setString(status, name);
        std::unique_ptr<mivoVertexAttribute> attribute(m_shader->createVertexAttribute(node->dagPath(), "furLength"));
        EXPECT_NE(attribute, nullptr);
        EXPECT_TRUE(attribute->generate(mesh->vertexStreams(), mesh->firstIndexStreamSet()).ok());
        mivoVertexStream* stream = attribute->generatedStreams().front();
        const float* values = stream->lock(1, false);
        const std::array<float, 4> first = {values[0], values[1], values[2], values[3]};
        stream->unlock();
        for (mivoVertexStream* generated : attribute->generatedStreams())
            delete generated;
        return first;
    };
    EXPECT_EQ(generate("moss.dds"), (std::array<float, 4>{1.0f, 128.0f * 2.0f / 255.0f - 1.0f, -1.0f, 0.0f}));
    EXPECT_EQ(m_shader->furLengthImageKey(), key);
    EXPECT_EQ(generate(""), (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(m_shader->furLengthImageKey(), "");
    EXPECT_EQ(generate("missing.dds"), (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(m_shader->furLengthImageKey(), "");
}

// A 1 x 1 picture of the RGB bytes cached under the digest of `name`.
void writeFurPicture(const std::string& name, const std::array<uint8_t, 3>& bytes)
{
    std::filesystem::create_directories("mivo/texturesWIN32");
    auto* picture = new mivoDDSImage("mivo/texturesWIN32/" + md5DigestOfString(name).toHexString());
    picture->allocate(1, 1, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    std::copy(bytes.begin(), bytes.end(), picture->levelData(0, 0));
    picture->saveImage();
    picture->release();
}

// "fn" changed after a draw, as a scene line sets it, makes the mesh's
// "furLength" stream again at the next draw from the new picture (or from
// none), and the reference on the old picture is given back.
TEST_F(FurShaderDraw, ANewFurLengthPictureRemakesTheStreamAtTheNextDraw)
{
    writeFurPicture("moss.dds", {255, 128, 0});
    writeFurPicture("lichen.dds", {51, 255, 0});
    makeShader();
    mivoShaderAuthor author(9400);
    std::string error;
    ASSERT_TRUE(author.author(m_shader, "", "sp", mivoTestMaterialNode::testTemplate("testShells.cg"), error).ok())
        << error;
    ASSERT_TRUE(author.writeFiles("mivo"));
    mivoMeshNode* node = addSquare();
    mivoStatus status;
    mivoMesh* mesh = nullptr;
    node->findAttribute("o").getMesh(status, mesh);
    mivoImageManager* images = mivoEngineServices::currentImageManager();
    ASSERT_NE(images, nullptr);

    // The digest of six vertices of the stream's element for one texel.
    const auto expected = [](const std::array<float, 4>& element)
    {
        std::vector<float> elements;
        for (int i = 0; i < 6; ++i)
            elements.insert(elements.end(), element.begin(), element.end());
        mivoDigest digest;
        md5Digest(elements.data(), static_cast<int>(elements.size() * sizeof(float)), digest);
        return digest.toHexString();
    };
    const auto furLengthDigest = [&]
    {
        const mivoVertexStream* stream = findVertexStream(mesh->vertexStreams(), "furLength");
        EXPECT_EQ(std::count_if(mesh->vertexStreams().begin(), mesh->vertexStreams().end(),
                                [](const mivoVertexStream* s) { return s->name() == "furLength"; }),
                  1)
            << "one stream at a time";
        return stream ? stream->digest().toHexString() : std::string();
    };
    const auto drawWith = [&](const std::string& picture)
    {
        // What a scene's "setAttr" propagates.
        const mivoAttributeHandle name = m_shader->findAttribute("fn");
        name.setString(status, picture);
        propagateDirty(name.attribute(), kMivoPlainPropagation);
        propagateDirty(name.attribute(), kMivoStructuralPropagation);
        mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
        node->draw(node->dagPath());
    };
    const std::string moss = md5DigestOfString("moss.dds").toHexString();
    const std::string lichen = md5DigestOfString("lichen.dds").toHexString();
    // The manager's entry of a picture, which goes with its last reference.
    const auto cached = [&](const std::string& key) { return images->cachedImage(mivoImageManager::cacheKey(key)); };

    drawWith("moss.dds");
    EXPECT_EQ(furLengthDigest(), expected({1.0f, 128.0f * 2.0f / 255.0f - 1.0f, -1.0f, 0.0f}));
    EXPECT_EQ(m_shader->furLengthImageKey(), moss);
    ASSERT_NE(cached(moss), nullptr);
    EXPECT_EQ(cached(moss)->refCount(), 1);

    drawWith("lichen.dds");
    EXPECT_EQ(furLengthDigest(), expected({0.2f, 1.0f, -1.0f, 0.0f}));
    EXPECT_EQ(m_shader->furLengthImageKey(), lichen);
    EXPECT_EQ(cached(moss), nullptr) << "the old picture's reference was given back";
    ASSERT_NE(cached(lichen), nullptr);
    EXPECT_EQ(cached(lichen)->refCount(), 1);

    drawWith("");
    EXPECT_EQ(furLengthDigest(), expected({1.0f, 0.0f, 0.0f, 0.0f})) << "full length without a picture";
    EXPECT_EQ(m_shader->furLengthImageKey(), "");
    EXPECT_EQ(cached(lichen), nullptr);
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
}

// Where a colour occupies the window: the pixels' bounds (minimum and one
// past the maximum, in pixels from the bottom left) and their number.
struct FurRegion
{
    int x0, y0, x1 = 0, y1 = 0, count = 0;
};

FurRegion furRegionOf(const std::vector<uint8_t>& pixels, int side, const std::function<bool(const uint8_t*)>& is)
{
    FurRegion region{side, side};
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (is(pixels.data() + 4 * (y * side + x)))
            {
                region.x0 = std::min(region.x0, x);
                region.y0 = std::min(region.y0, y);
                region.x1 = std::max(region.x1, x + 1);
                region.y1 = std::max(region.y1, y + 1);
                ++region.count;
            }
    return region;
}

// The code the fur's generators give, as the production builder asks for
// it: the shell colour looks the noise volume (a 3D sampler) up at the
// tiled and offset texture coordinates and at the shell's depth, with a
// level-of-detail bias that grows where the view grazes the surface, and
// discards what is thinner than "akil"; the pushed-out position is scaled
// by "fl" and the shell's offset.
TEST_F(FurShaderDraw, TheFurCodeLooksTheVolumeUpWithAViewDependentBias)
{
    cacheTwoSliceVolume({0, 255, 255}, {255, 255, 255});
    makeShader();
    mivoAuthoredPass pass(m_shader);
    std::string colour;
    const std::string code = pass.generate(m_shader, "ft", 0, &colour);
    const auto uniform = [&](const char* attribute)
    { return pass.fragment()->attributeParameterName(m_shader->findAttribute(attribute).attribute()); };
    const std::string volume = pass.name(m_shader, "ft");
    EXPECT_NE(pass.fragment()->programSource().find("uniform sampler3D " + volume + ","), std::string::npos);
    EXPECT_NE(code.find("=tex3Dbias(" + volume + ",float4(float3(texCoord0.xy*" + uniform("ftsc") + "+" +
                        uniform("fto") + ",currentOffset),"),
              std::string::npos)
        << code;
    EXPECT_NE(code.find(",-" + uniform("mscl") + "*pow(saturate(dot(viewVector.xyz,reflectedView.xyz))," +
                        uniform("mpow") + ")))"),
              std::string::npos)
        << code;
    EXPECT_NE(code.find("if(" + colour + ".a<" + uniform("akil") + ") discard;\n"), std::string::npos) << code;

    pass.vertex()->generateVertexCode("position");
    const std::string length = pass.vertex()->attributeParameterName(m_shader->findAttribute("fl").attribute());
    EXPECT_NE(pass.vertex()->code().find("*" + length + "*currentOffset,1.0);\n"), std::string::npos)
        << pass.vertex()->code();
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
}

// Each shell stands on the mesh's own tangent frame: shell k of "ns" is the
// mesh pushed by k / (ns - 1) x "fl" x the fur vector, whose parts (the
// "furLength" picture's red along the normal, green along the tangent, blue
// along the binormal) differ in size here, on a square whose tangent is not
// its x axis and whose normal leans. Each shell's colour is the volume at
// its depth: the bottom slice's "fc0" (blue), the top slice's "fc1" (red),
// half of each between; so each colour fills its shell's square.
TEST_F(FurShaderDraw, ShellsArePushedAlongTheTangentFrame)
{
    cacheTwoSliceVolume({0, 255, 255}, {255, 255, 255});
    writeFurPicture("lean.dds", {128, 255, 64});
    makeShader();
    setFloats("fc0", {0.0f, 0.0f, 1.0f});
    setFloats("fc1", {1.0f, 0.0f, 0.0f});
    // Seen if the volume's red and green swapped roles.
    setFloats("fsc", {0.0f, 1.0f, 0.0f});
    setFloats("fl", {0.4f});
    mivoStatus status;
    m_shader->findAttribute("ns").setInt(status, 3);
    m_shader->findAttribute("fn").setString(status, "lean.dds");
    authorFurProgram();
    const std::vector<uint8_t> pixels = drawOnBlack(addFramedSquare());

    const float alongNormal = 128.0f / 255.0f;
    const float alongTangent = 255.0f * 2.0f / 255.0f - 1.0f;
    const float alongBinormal = 64.0f * 2.0f / 255.0f - 1.0f;
    // tangent (0, 1, 0), binormal (-0.8, 0, 0.6), normal (0.6, 0, 0.8); on
    // the screen, 32 pixels a unit.
    const float pushX = 0.4f * (-0.8f * alongBinormal + 0.6f * alongNormal) * 32.0f;
    const float pushY = 0.4f * alongTangent * 32.0f;
    const auto dark = [](uint8_t value) { return value < 20; };
    const auto bright = [](uint8_t value) { return value > 80; };
    const auto half = [](uint8_t value) { return value > 30 && value < 80; };
    const struct
    {
        const char* shell;
        float offset;
        std::function<bool(const uint8_t*)> is;
    } kShells[] = {
        {"bottom", 0.0f, [&](const uint8_t* p) { return dark(p[0]) && dark(p[1]) && bright(p[2]); }},
        {"middle", 0.5f, [&](const uint8_t* p) { return half(p[0]) && dark(p[1]) && half(p[2]); }},
        {"top", 1.0f, [&](const uint8_t* p) { return bright(p[0]) && dark(p[1]) && dark(p[2]); }},
    };
    int coloured = 0;
    for (const auto& shell : kShells)
    {
        SCOPED_TRACE(shell.shell);
        const FurRegion region = furRegionOf(pixels, kWidth, shell.is);
        // The base square spans pixels 16 to 48 either way.
        EXPECT_NEAR(region.x0, 16.0f + shell.offset * pushX, 1.0f);
        EXPECT_NEAR(region.x1, 48.0f + shell.offset * pushX, 1.0f);
        EXPECT_NEAR(region.y0, 16.0f + shell.offset * pushY, 1.0f);
        EXPECT_NEAR(region.y1, 48.0f + shell.offset * pushY, 1.0f);
        coloured += region.count;
    }
    const FurRegion drawn = furRegionOf(pixels, kWidth, [](const uint8_t* p) { return p[0] + p[1] + p[2] > 0; });
    EXPECT_EQ(drawn.count, coloured) << "every drawn pixel is one shell's colour";
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
}

// A shell fragment whose alpha (the volume's blue at its depth) is below
// "akil" is discarded; one above it blends over the shells below.
TEST_F(FurShaderDraw, FragmentsThinnerThanTheAlphaKillAreDiscarded)
{
    cacheTwoSliceVolume({0, 255, 255}, {255, 255, 128});
    makeShader();
    setFloats("fc0", {0.0f, 0.0f, 1.0f});
    setFloats("fc1", {1.0f, 0.0f, 0.0f});
    // Both shells on the square.
    setFloats("fl", {0.0f});
    mivoStatus status;
    m_shader->findAttribute("ns").setInt(status, 2);
    authorFurProgram();
    mivoMeshNode* node = addFramedSquare();
    const struct
    {
        float alphaKill;
        bool bottom, top;
    } kCases[] = {{0.4f, true, true}, {0.6f, true, false}, {1.5f, false, false}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.alphaKill);
        setFloats("akil", {c.alphaKill});
        const std::vector<uint8_t> pixels = drawOnBlack(node);
        const uint8_t* centre = pixels.data() + 4 * (30 * kWidth + 30);
        // The top shell is half opaque: half its red over the bottom's blue.
        EXPECT_EQ(centre[0] > 30, c.top) << int(centre[0]);
        EXPECT_EQ(centre[2] > 80, c.bottom && !c.top) << int(centre[2]);
        EXPECT_EQ(centre[2] > 30, c.bottom) << int(centre[2]);
        EXPECT_LT(centre[1], 20);
    }
    EXPECT_EQ(unexpectedErrors(), std::vector<std::string>());
}
} // namespace
