/*
 * Exercises three texture nodes (a flat picture, a cube map cut from a cross, a cube map read from
 * a six-face file) with picture files on disk and a recording renderer. A typical test stores a
 * picture under the digest of its path, adds nodes to the scene, sets attributes, which marks them
 * dirty, and pulls the output. It then checks the fake texture, the image cache and its reference
 * counts, the log, or the generated shader code. Nodes of one test share the fixture's
 * application, cache and scene, so looping tests clear the scene to release pictures between
 * rounds. A picture must be stored before the pull meant to find it.
 */
#include "app/mivoPreviewPipeline.h"
#include "core/mivoDigest.h"
#include "graph/mivoNodeContainer.h"
#include "media/mivoDDSImage.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageManager.h"
#include "media/mivoPNGImage.h"
#include "nodes/textures/mivo2DFileTextureNode.h"
#include "nodes/textures/mivoCubeMapCrossTextureNode.h"
#include "nodes/textures/mivoCubeMapFileTextureNode.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoAuthoredPass.h"
#include "tests/support/mivoHandMadeDds.h"
#include "tests/support/mivoRecordingRenderer.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestNodes.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The digest covers the path exactly as passed, directory and extension included, so
// "textures/sign.png" and "textures/sign_f.png" lead to unrelated file names.
std::string keyOf(const std::string& path)
{
    return md5DigestOfString(path).toHexString();
}

// An application of a production variant other than the first.
class mivoVariantApp : public mivoTestApp
{
public:
    int32_t variant() const override { return m_variant; }
    // Writable so that one application can serve several variants in turn. The default 1 has an
    // empty suffix, so tests that leave it alone load plain names.
    int32_t m_variant = 1;
};

// RGB bytes of a w x h picture whose texel (x, y) is f(x, y).
std::vector<uint8_t> picture(uint32_t w, uint32_t h, const std::function<std::array<uint8_t, 3>(uint32_t, uint32_t)>& f)
{
    // Rows are written top to bottom without padding, so texel (x, y) starts at byte (y * w + x) *
    // 3. In a picture 4 wide, texel (1, 2) starts at byte 27.
    std::vector<uint8_t> bytes;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const std::array<uint8_t, 3> texel = f(x, y);
            bytes.insert(bytes.end(), texel.begin(), texel.end());
        }
    return bytes;
}

// Sets up loaders, renderer and directory for each test and takes them down in an order that lets
// the nodes release their textures first.
class FileTextures : public mivoTestFixture
{
protected:
    FileTextures()
    {
        // The loaders are registered outside this fixture's objects, which is why the destructor
        // has to clear them again before the next test registers its own.
        registerImageLoaders();
        // The application keeps only a pointer to the renderer. Both members are already
        // constructed when this body runs, so the order of their declarations does no harm here.
        m_app.setRenderer(&m_renderer);
        // The path is relative to the working directory, and the store helpers write into it. An
        // existing directory is left as it is.
        std::filesystem::create_directories("mivo/texturesWIN32");
    }

    ~FileTextures() override
    {
        // The nodes go first, while the renderer and the image cache they hold references in are
        // still there.
        m_scene.clear();
        // Members are destroyed in reverse order of declaration, so m_renderer dies before m_app.
        // Without this call the application would be left pointing at a destroyed renderer during
        // its own destruction.
        m_app.setRenderer(nullptr);
        mivoImageManager::clearLoaders();
    }

    // A picture stored where the image manager looks for the path's key.
    static void storeDDS(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint8_t>& rgb,
                         int32_t faces = 1)
    {
        // The stored name is the bare digest with no extension, and several tests store DDS data
        // for a path ending in ".png", so the format cannot be told from either name.
        mivoDDSImage image("mivo/texturesWIN32/" + keyOf(path));
        image.allocate(w, h, 1, 3, UNCOMPRESSED_BYTES, false, faces);
        // With several faces the bytes run on from face 0 into the following ones, which works
        // because the image has a single level. The caller must pass exactly w * h * 3 * faces
        // bytes, since nothing checks the size: six 4 x 4 faces take 288.
        std::copy(rgb.begin(), rgb.end(), image.levelData(0, 0));
        image.saveImage();
    }

    static void storePNG(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint8_t>& rgb)
    {
        mivoPNGImage image("mivo/texturesWIN32/" + keyOf(path));
        image.allocate(w, h, 1, 3, UNCOMPRESSED_BYTES, false, 1);
        // One face only, so rgb must hold exactly w * h * 3 bytes; the 12 x 16 cross takes 576.
        std::copy(rgb.begin(), rgb.end(), image.levelData(0, 0));
        image.saveImage();
    }

    // A flat Radiance picture of w x h texels (R, G, B, E bytes).
    static void storeHDR(const std::string& path, uint32_t w, uint32_t h, const std::vector<uint8_t>& rgbe)
    {
        // The resolution line gives the height before the width, so a picture 3 wide and 4 high is
        // written as "-Y 4 +X 3".
        std::string text =
            "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y " + std::to_string(h) + " +X " + std::to_string(w) + "\n";
        // The texels follow the header as raw bytes, four for each, with no run-length packing.
        // std::string carries zero bytes as well, so binary data passes through whole.
        text.append(rgbe.begin(), rgbe.end());
        writeFile("mivo/texturesWIN32/" + keyOf(path), text);
    }

    template <class Node> Node* add(const std::string& name)
    {
        auto* node = new Node(name, &m_scene);
        // The scene owns the node from here on. The returned pointer holds until the scene is
        // cleared or the node is removed and deleted by the test.
        m_scene.add(node);
        return node;
    }

    static void set(mivoDependencyNode* node, const char* attribute, const std::string& value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = node->findAttribute(attribute);
        plug.setString(status, value);
        // Marks what depends on the attribute as out of date, so that the next pull computes with
        // the new value. Tests that change an attribute and pull the same node again rely on this.
        plug.propagateDirty();
    }

    static void set(mivoDependencyNode* node, const char* attribute, int32_t value)
    {
        mivoStatus status;
        const mivoAttributeHandle plug = node->findAttribute(attribute);
        plug.setInt(status, value);
        plug.propagateDirty();
    }

    // Pulls "os" and gives the fake texture the holder shows.
    static mivoFakeTexture* pull(mivoTextureNode* node)
    {
        mivoStatus status;
        node->findAttribute("os").evaluate(status);
        // A missing or refused picture is not a failed evaluation: the node falls back to its zero
        // texture and the status stays ok, so this check holds in those tests too.
        EXPECT_TRUE(status.ok());
        // The cast relies on the recording renderer being the one that made the texture. Callers
        // that read through the result check it for null first.
        return static_cast<mivoFakeTexture*>(node->holder()->texture());
    }

    mivoImageManager& images() { return m_app.pipeline()->imageManager(); }
    // Goes from path to digest to cache key, the same steps the nodes' pictures are filed under.
    // Looking an image up takes no reference, so tests can read refCount() through it without
    // changing the count; the result is null when nothing is cached.
    mivoImage* cached(const std::string& path) { return images().cachedImage(mivoImageManager::cacheKey(keyOf(path))); }

    mivoVariantApp m_app;
    mivoRecordingRenderer m_renderer;
    // Declared last, so it is destroyed before the renderer and the application.
    mivoNodeContainer m_scene;
};

TEST_F(FileTextures, VariantNames)
{
    // Only variants 2 to 8 have a suffix; 0, 1 and the out-of-range 9 give an empty one.
    const std::pair<int32_t, const char*> suffixes[] = {{0, ""},   {1, ""},   {2, "_j"}, {3, "_f"}, {4, "_g"},
                                                        {5, "_i"}, {6, "_s"}, {7, "_p"}, {8, "_d"}, {9, ""}};
    for (const auto& [variant, suffix] : suffixes)
        EXPECT_EQ(mivo2DFileTextureNode::variantSuffix(variant), suffix) << variant;

    // The suffix goes in front of the last dot only, so "a.b.png" splits into "a.b" and ".png". A
    // name without a dot gets it at the end, and an empty suffix leaves the name unchanged.
    const char* const names[][3] = {
        {"a.b.png", "_f", "a.b_f.png"},
        {"sky", "_f", "sky_f"},
        {"textures/stone.png", "", "textures/stone.png"},
    };
    for (const auto& name : names)
        EXPECT_EQ(mivo2DFileTextureNode::variantName(name[0], name[1]), name[2]) << name[0];
}

TEST_F(FileTextures, LoadsByTheDigestOfTheNameWithTheVariantFallback)
{
    // The first byte tells the two pictures apart, 10 here and 20 in the variant's, while the
    // other two hold the column and row: texel (1, 0) is {10, 1, 0}.
    const std::vector<uint8_t> plain = picture(2, 2,
                                               [](uint32_t x, uint32_t y) {
                                                   return std::array<uint8_t, 3>{10, uint8_t(x), uint8_t(y)};
                                               });
    const std::vector<uint8_t> french = picture(2, 2,
                                                [](uint32_t x, uint32_t y) {
                                                    return std::array<uint8_t, 3>{20, uint8_t(x), uint8_t(y)};
                                                });
    storeDDS("textures/sign.png", 2, 2, plain);
    storeDDS("textures/sign_f.png", 2, 2, french);

    struct Case
    {
        int32_t variant;
        int32_t lt;
        const char* loaded;
    };
    const Case cases[] = {
        {3, 1, "textures/sign_f.png"},
        // The variant picture is only looked for with "lt" set.
        {3, 0, "textures/sign.png"},
        // No "_g" picture is stored: the plain one stands in.
        {4, 1, "textures/sign.png"},
        {1, 1, "textures/sign.png"},
        {0, 1, "textures/sign.png"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << " lt " << c.lt);
        // Has to be set before the pull, as the name to load is chosen from it while the node
        // computes.
        m_app.m_variant = c.variant;
        auto* node = add<mivo2DFileTextureNode>("sign");
        set(node, "cm", 0);
        set(node, "lt", c.lt);
        set(node, "fn", std::string("textures/sign.png"));
        mivoFakeTexture* texture = pull(node);
        ASSERT_NE(texture, nullptr);
        // The key is that of the picture actually loaded. For variant 4 it is the digest of the
        // plain name, not of the "_g" name that was tried first.
        EXPECT_EQ(node->imageKey(), keyOf(c.loaded));
        EXPECT_EQ(texture->texels, std::string(c.loaded) == "textures/sign.png" ? plain : french);
        EXPECT_EQ(texture->levels, 1) << "\"cm\" 0 uploads the levels the picture has";
        ASSERT_NE(cached(c.loaded), nullptr);
        EXPECT_EQ(cached(c.loaded)->exportName(), keyOf(c.loaded));
        m_scene.clear();
        // An empty cache also means the next round reads its picture from disk again instead of
        // finding this one.
        EXPECT_EQ(images().cachedCount(), 0u) << "the node gave its picture back";
    }
    // Only the probe for the absent "_g" picture reports a missing file.
    EXPECT_EQ(logCount("ERROR: file not found: ./mivo/texturesWIN32/" + keyOf("textures/sign_g.png")), 1);
    // Counted over all five rounds, so a successful fallback must not add a second error of its
    // own.
    EXPECT_EQ(logCount("ERROR:"), 1) << logText();
}

TEST_F(FileTextures, PackListMipmapsAndSamplerWords)
{
    // 4 x 4 texels of three bytes make 48.
    storeDDS("textures/stone.png", 4, 4, std::vector<uint8_t>(48, 100));
    storeDDS("textures/slate.png", 4, 4, std::vector<uint8_t>(48, 60));
    struct Case
    {
        const char* picture;
        int32_t etdds;
        int32_t cm;
        bool packList;
        int32_t levels;
    };
    // Each round has its own picture, so a key listed in the first cannot be counted in the
    // second. Three levels are the full chain of a 4 x 4 picture: 4 x 4, 2 x 2 and 1 x 1.
    for (const Case& c : {Case{"textures/stone.png", 1, 1, true, 3}, Case{"textures/slate.png", 0, 0, false, 1}})
    {
        auto* node = add<mivo2DFileTextureNode>("stone");
        set(node, "etdds", c.etdds);
        set(node, "cm", c.cm);
        set(node, "fn", std::string(c.picture));
        // "wr" is set to a value as well, to show below that it leaves the holder's word at its
        // default.
        for (const auto& [attribute, value] :
             {std::pair{"ws", 1}, {"wt", 2}, {"wr", 1}, {"min", 4}, {"mag", 4}, {"anis", 4}})
            set(node, attribute, value);
        const mivoFakeTexture* texture = pull(node);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->levels, c.levels);
        const std::string key = mivoImageManager::cacheKey(keyOf(c.picture));
        // The key must be in exactly one of the two lists, so both are checked in each round.
        EXPECT_EQ(images().packListNames().count(key), c.packList ? 1u : 0u);
        EXPECT_EQ(images().otherNames().count(key), c.packList ? 0u : 1u);
        const mivoSamplerState& words = node->holder()->samplerStates();
        EXPECT_EQ(words.wrapS, 1);
        EXPECT_EQ(words.wrapT, 2);
        EXPECT_EQ(words.wrapR, mivoSamplerState().wrapR) << "\"wr\" is not a 2D texture's";
        EXPECT_EQ(words.minFilter, 4);
        EXPECT_EQ(words.magFilter, 4);
        EXPECT_EQ(words.anisotropy, 4);
        m_scene.clear();
    }
}

TEST_F(FileTextures, NodesOnOnePictureShareItAndTheLastReleasesIt)
{
    storeDDS("textures/wood.png", 2, 2, std::vector<uint8_t>(12, 7));
    auto* first = add<mivo2DFileTextureNode>("first");
    auto* second = add<mivo2DFileTextureNode>("second");
    EXPECT_EQ(first->holder()->textureName(), "mivo2DAllocator") << "a new node shows the 1 x 1 zero texture";
    EXPECT_EQ(first->holder()->width(), 1);
    for (mivo2DFileTextureNode* node : {first, second})
    {
        set(node, "fn", std::string("textures/wood.png"));
        pull(node);
    }
    mivoImage* wood = cached("textures/wood.png");
    ASSERT_NE(wood, nullptr);
    // One reference for each node, on a single cached image.
    EXPECT_EQ(wood->refCount(), 2);
    EXPECT_EQ(first->holder()->texture(), second->holder()->texture());

    // The same name again keeps the very image: taken again before the
    // previous reference is given back.
    set(first, "fn", std::string("textures/wood.png"));
    pull(first);
    EXPECT_EQ(cached("textures/wood.png"), wood);
    // Taking the new reference raises the count to 3 and giving back the old one returns it to 2.
    // A count of 3 here would mean the old reference was leaked.
    EXPECT_EQ(wood->refCount(), 2);

    // An empty name gives the picture back and shows the zero texture.
    set(first, "fn", std::string());
    pull(first);
    EXPECT_TRUE(first->imageKey().empty());
    EXPECT_EQ(first->holder()->textureName(), "mivo2DAllocator");
    // Reading through the earlier pointer is still valid because the second node keeps the image
    // alive.
    EXPECT_EQ(wood->refCount(), 1);

    // removeByName hands the node over to the caller, who has to delete it. From here on the wood
    // pointer must not be used, so the next check asks the cache instead.
    delete m_scene.removeByName("second", "");
    EXPECT_EQ(cached("textures/wood.png"), nullptr) << "the last node released the picture";

    // A picture that is not stored: the zero texture, no key, no failure,
    // and one line naming the file as the scene names it and the node.
    set(first, "fn", std::string("textures/missing.png"));
    pull(first);
    EXPECT_TRUE(first->imageKey().empty());
    EXPECT_EQ(first->holder()->textureName(), "mivo2DAllocator");
    EXPECT_EQ(logCount("ERROR: picture \"textures/missing.png\" of node \"first\" (mivo/texturesWIN32/" +
                       keyOf("textures/missing.png") + ") does not exist"),
              1)
        << logText();
}

// A picture its reader refuses is named with the node that asked and the
// cause, by every kind of file texture node.
TEST_F(FileTextures, ARefusedPictureNamesTheFileTheNodeAndTheCause)
{
    // A DDS header of 64 x 64 RGB texels with a body of 100 bytes.
    const std::string header = mivoDdsHeader(64, 64, 0, 0, 24);
    // The header promises 64 * 64 * 3 = 12288 bytes of texels; the 100 supplied make the reader
    // refuse the file.
    writeFile("mivo/texturesWIN32/" + keyOf("textures/cut.png"), header + std::string(100, 'x'));
    mivoTextureNode* nodes[] = {add<mivo2DFileTextureNode>("flat"), add<mivoCubeMapCrossTextureNode>("cross"),
                                add<mivoCubeMapFileTextureNode>("cube")};
    for (mivoTextureNode* node : nodes)
    {
        SCOPED_TRACE(node->name());
        // The three nodes ask for the same file, so the log is emptied to let each round count
        // only its own message.
        clearLog();
        set(node, "fn", std::string("textures/cut.png"));
        pull(node);
        // No key is kept for a refused picture, so the node has no reference to give back later.
        EXPECT_TRUE(node->imageKey().empty());
        EXPECT_EQ(logCount("ERROR: picture \"textures/cut.png\" of node \"" + node->name() + "\" (mivo/texturesWIN32/" +
                           keyOf("textures/cut.png") +
                           ") refused: its body is shorter than its header claims: 12288 bytes of texels, 100 in the "
                           "file"),
                  1)
            << logText();
    }
}

TEST_F(FileTextures, AKeyWhoseImageNeverCameGivesNothingBack)
{
    // A node asked for a picture that was not there; another node loads it
    // later. Destroying the first must not take the second one's reference.
    auto* early = add<mivo2DFileTextureNode>("early");
    set(early, "fn", std::string("textures/late.png"));
    pull(early);
    // Stored only after the first node's pull, so that node has the name set but never obtained
    // the image.
    storeDDS("textures/late.png", 2, 2, std::vector<uint8_t>(12, 9));
    auto* late = add<mivo2DFileTextureNode>("late");
    set(late, "fn", std::string("textures/late.png"));
    pull(late);
    delete m_scene.removeByName("early", "");
    ASSERT_NE(cached("textures/late.png"), nullptr);
    // The one reference is that of the later node. Had the destroyed node released the key it
    // asked for, the count would have dropped from 1 to 0 and the image would have left the cache.
    EXPECT_EQ(cached("textures/late.png")->refCount(), 1);
}

// Six 4 x 4 faces, each texel telling its face, column and row apart.
std::vector<uint8_t> cubeFace(int face)
{
    // The largest values, 201, 150 and 180, still fit a byte. Texel (3, 2) of face 5 is {201, 150,
    // 120}. The added 1 keeps face 0 different from the zero bytes that fill the unused cells of
    // the cross.
    return picture(4, 4,
                   [face](uint32_t x, uint32_t y) {
                       return std::array<uint8_t, 3>{uint8_t(40 * face + 1), uint8_t(x * 50), uint8_t(y * 60)};
                   });
}

// The faces laid out as a vertical cross of 12 x 16 texels, the bottom
// square turned by 180 degrees.
std::vector<uint8_t> crossOf(const std::vector<std::vector<uint8_t>>& faces)
{
    struct Cell
    {
        uint32_t row, column;
    };
    // Indexed by face number, with row and column counted in squares of 4 texels. Face 0 at {1, 2}
    // covers columns 8 to 11 and rows 4 to 7 of the cross.
    const Cell cells[6] = {{1, 2}, {1, 0}, {0, 1}, {2, 1}, {1, 1}, {3, 1}};
    // The six cells not taken by a face stay zero.
    std::vector<uint8_t> cross(12 * 16 * 3, 0);
    for (int face = 0; face < 6; ++face)
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
            {
                // Reversing both column and row is the half turn: the top left texel of the bottom
                // square is taken from (3, 3) of face 5.
                const uint32_t sx = face == 5 ? 3 - x : x;
                const uint32_t sy = face == 5 ? 3 - y : y;
                const uint8_t* texel = &faces[face][(sy * 4 + sx) * 3];
                // The target row is 12 texels wide, not 4. The first texel of face 0 lands at ((1
                // * 4 + 0) * 12 + 2 * 4 + 0) * 3 = byte 168.
                std::copy(texel, texel + 3, &cross[((cells[face].row * 4 + y) * 12 + cells[face].column * 4 + x) * 3]);
            }
    return cross;
}

TEST_F(FileTextures, ACrossAndASixFaceDDSGiveTheSameFaces)
{
    // The same faces are kept separately for comparison and joined end to end for the DDS file, so
    // both nodes are measured against one source.
    std::vector<std::vector<uint8_t>> faces;
    std::vector<uint8_t> allFaces;
    for (int face = 0; face < 6; ++face)
    {
        faces.push_back(cubeFace(face));
        allFaces.insert(allFaces.end(), faces.back().begin(), faces.back().end());
    }
    storePNG("textures/skyCross.png", 12, 16, crossOf(faces));
    storeDDS("textures/skyCube.dds", 4, 4, allFaces, 6);

    auto* cross = add<mivoCubeMapCrossTextureNode>("cross");
    auto* file = add<mivoCubeMapFileTextureNode>("file");
    set(cross, "fn", std::string("textures/skyCross.png"));
    set(file, "fn", std::string("textures/skyCube.dds"));
    const mivoFakeTexture* fromCross = pull(cross);
    const mivoFakeTexture* fromFile = pull(file);
    ASSERT_NE(fromCross, nullptr);
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(cross->holder()->textureKind(), eMivoTextureCubeMap);
    // The 12 x 16 cross is three faces wide, which gives faces of 4 texels.
    EXPECT_EQ(fromCross->width(), 4);
    // Compares every byte of the six faces, so a face in the wrong place or a bottom square left
    // unturned would show.
    EXPECT_EQ(fromCross->faceTexels, faces);
    EXPECT_EQ(fromFile->faceTexels, faces);
    EXPECT_EQ(fromCross->levels, 3) << "the cross always gets mip levels";
    EXPECT_EQ(fromFile->levels, 1) << "the file node builds none";
    EXPECT_EQ(file->holder()->samplerStates().minFilter, mivoSamplerState::kLinear)
        << "a cube stored without mip levels is not sampled through them";
    EXPECT_EQ(cross->holder()->samplerStates().minFilter, mivoSamplerState::kLinearMipmapLinear);
    EXPECT_FALSE(cross->isHDR());
    const std::string crossKey = mivoImageManager::cacheKey(keyOf("textures/skyCross.png"));
    const std::string fileKey = mivoImageManager::cacheKey(keyOf("textures/skyCube.dds"));
    EXPECT_EQ(images().otherNames().count(crossKey), 1u) << "the cross is asked for with pack list 0";
    EXPECT_EQ(images().packListNames().count(fileKey), 1u);

    // A second cross node finds the image converted and its levels built:
    // it uploads the same texture and converts nothing again.
    auto* again = add<mivoCubeMapCrossTextureNode>("again");
    set(again, "fn", std::string("textures/skyCross.png"));
    pull(again);
    EXPECT_EQ(again->holder()->texture(), cross->holder()->texture());
    // The shared cached image itself was turned into six faces, which is why a later user must
    // recognise it as done and not cut it again.
    EXPECT_EQ(cached("textures/skyCross.png")->faceCount(), 6);
    EXPECT_EQ(cached("textures/skyCross.png")->refCount(), 2);
    // So does the first node computing again (the pixels went with the upload).
    set(cross, "ws", 1);
    pull(cross);
    EXPECT_EQ(cross->holder()->samplerState0(), 1);
    // The sampler words belong to each holder, so changing one on the first node leaves both
    // showing the same texture.
    EXPECT_EQ(cross->holder()->textureName(), again->holder()->textureName());
    EXPECT_EQ(logCount("ERROR:"), 0);
}

TEST_F(FileTextures, CubePicturesThatAreNoCubes)
{
    // A width of 5 cannot be divided into three whole faces, so this picture is no cross.
    storePNG("textures/odd.png", 5, 8, std::vector<uint8_t>(5 * 8 * 3, 3));
    auto* cross = add<mivoCubeMapCrossTextureNode>("cross");
    set(cross, "fn", std::string("textures/odd.png"));
    pull(cross);
    // The searched text has to match the logged one letter for letter, spelling included.
    EXPECT_EQ(logCount("ERROR: wrong dimmensions"), 1);
    EXPECT_EQ(logCount("ERROR: this image is not a cubeMap"), 1);
    EXPECT_EQ(cross->holder()->textureName(), "mivoCubeMapAllocator");

    storeDDS("textures/flat.dds", 4, 4, std::vector<uint8_t>(48, 3));
    auto* file = add<mivoCubeMapFileTextureNode>("file");
    set(file, "fn", std::string("textures/flat.dds"));
    pull(file);
    // The log has not been cleared since the cross was refused above, so this is that message plus
    // the one for the single-face file.
    EXPECT_EQ(logCount("ERROR: this image is not a cubeMap"), 2);
    EXPECT_EQ(file->holder()->textureName(), "mivoCubeMapAllocator");

    // A cross of DXT1 blocks (faces of one 4 x 4 block each) is refused
    // before a byte is copied, naming the file and the node.
    writeFile("mivo/texturesWIN32/" + keyOf("textures/blocks.dds"),
              mivoDdsHeader(12, 16, 0, 0x31545844, 0) + std::string(12 * 8, '\x5a'));
    // The file is complete: 12 x 16 texels are 3 x 4 = 12 blocks of 8 bytes. The refusal therefore
    // comes from the block format and not from a short body.
    auto* blocks = add<mivoCubeMapCrossTextureNode>("blocks");
    set(blocks, "fn", std::string("textures/blocks.dds"));
    pull(blocks);
    EXPECT_EQ(logCount("ERROR: picture \"textures/blocks.dds\" of node \"blocks\" (mivo/texturesWIN32/" +
                       keyOf("textures/blocks.dds") +
                       ") cannot be turned into a cube map: its texels are in 4 x 4 blocks (COMPRESSED_DXT1), which "
                       "cannot be cut into faces"),
              1)
        << logText();
    // The picture did load and stays cached with its single face, so the refusal left it
    // unconverted.
    EXPECT_EQ(cached("textures/blocks.dds")->faceCount(), 1);
    EXPECT_EQ(blocks->holder()->textureName(), "mivoCubeMapAllocator");
}

// A DXT picture of one level is shown with that level, "cm" set or not, and
// computing it again reports nothing.
TEST_F(FileTextures, OneLevelOfBlocksNeedsNoMipLevels)
{
    // 8 x 8 texels are four blocks of 16 bytes each, which is the whole body for one level.
    writeFile("mivo/texturesWIN32/" + keyOf("textures/blocks.dds"),
              mivoDdsHeader(8, 8, 0, 0x35545844, 0) + std::string(4 * 16, '\x11'));
    auto* node = add<mivo2DFileTextureNode>("blocks");
    set(node, "fn", std::string("textures/blocks.dds"));
    // Each change makes the same node compute again on a picture it already holds, so the second
    // and third rounds cover the repeated case.
    for (const int32_t cm : {1, 0, 1})
    {
        set(node, "cm", cm);
        const mivoFakeTexture* texture = pull(node);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->levels, 1);
        // The cache key as texture name shows that the picture itself is displayed and not the
        // zero texture.
        EXPECT_EQ(node->holder()->textureName(), mivoImageManager::cacheKey(keyOf("textures/blocks.dds")));
    }
    EXPECT_EQ(logCount("ERROR"), 0) << logText();
}

TEST_F(FileTextures, CubeRequirementAndSamplerWords)
{
    // An absent entry and one counted down to zero both read as 0, so the final check does not
    // depend on whether the entry is erased.
    const auto requirement = [&]
    {
        const auto& requirements = m_app.pipeline()->requirements();
        const auto found = requirements.find("cubeMap");
        return found == requirements.end() ? 0 : found->second;
    };
    auto* cross = add<mivoCubeMapCrossTextureNode>("cross");
    auto* file = add<mivoCubeMapFileTextureNode>("file");
    EXPECT_EQ(requirement(), 2) << "one for each type";
    // The casts give both elements one type, which the braced list needs in order to be deduced.
    for (mivoTextureNode* node : {static_cast<mivoTextureNode*>(cross), static_cast<mivoTextureNode*>(file)})
    {
        for (const auto& [attribute, value] :
             {std::pair{"ws", 1}, {"wt", 2}, {"wr", 1}, {"min", 4}, {"mag", 4}, {"anis", 2}})
            set(node, attribute, value);
        // No picture is set on either node, so this also shows that the sampler words reach the
        // holder without one.
        pull(node);
        const mivoSamplerState& words = node->holder()->samplerStates();
        EXPECT_EQ(words.wrapS, 1);
        EXPECT_EQ(words.wrapT, 2);
        EXPECT_EQ(words.wrapR, 1);
        EXPECT_EQ(words.minFilter, 4);
        EXPECT_EQ(words.magFilter, 4);
        EXPECT_EQ(words.anisotropy, mivoSamplerState().anisotropy) << "a cube map keeps the holder's anisotropy";
    }
    m_scene.clear();
    // Destroying the nodes withdraws what they required.
    EXPECT_EQ(requirement(), 0);
}

TEST_F(FileTextures, SamplingCode)
{
    // Both pictures are the smallest possible cross, 3 x 4 texels with faces of one texel. This
    // one takes four bytes a texel, 48 in all, against 36 for the PNG.
    storeHDR("textures/dawn.hdr", 3, 4, std::vector<uint8_t>(3 * 4 * 4, 128));
    storePNG("textures/day.png", 3, 4, std::vector<uint8_t>(3 * 4 * 3, 128));
    mivoTestBaseNode owner("surface");

    struct Case
    {
        int32_t tct;
        const char* coordinate;
        bool requested;
    };
    const Case cases[] = {{0, "texCoord0", true}, {1, "texCoord1", true},  {2, "normal", true},
                          {6, "objectPos", true}, {8, "texCoord0", false}, {9, "", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.tct);
        // These two coordinates are scaled by a pair of attributes in the flat lookup. For 0 the
        // text ends in "texCoord0.xy*float2(...)", for 2 in plain "normal.xy".
        const bool flat = c.tct == 0 || c.tct == 1;
        {
            // Whether the coordinate is asked of the vertex stage.
            mivoAuthoredPass fresh(&owner);
            auto* file = add<mivo2DFileTextureNode>("file");
            auto* cube = add<mivoCubeMapFileTextureNode>("cube");
            set(file, "tct", c.tct);
            set(cube, "tct", c.tct);
            fresh.generate(file, "os", 0);
            EXPECT_EQ(fresh.fragment()->wasRequested(c.coordinate), c.requested);
            // A second pass is needed because the flat node has already asked for the coordinate
            // in the first, which would hide whether the cube node does so itself.
            mivoAuthoredPass freshCube(&owner);
            freshCube.generate(cube, "os", 1);
            EXPECT_EQ(freshCube.fragment()->wasRequested(c.coordinate), c.requested);

            // The coordinate's own lines come first in a program; asked
            // for in advance, they are not emitted again.
            mivoAuthoredPass pass(&owner);
            pass.fragment()->generateVertexCode(c.coordinate);
            std::string expression;
            const std::string code = pass.generate(file, "os", 0, &expression);
            const std::string lookup =
                "tex2D(" + pass.name(file, "os") + "," + c.coordinate + ".xy" +
                (flat ? "*float2(" + pass.name(file, "ts") + "," + pass.name(file, "tt") + "))" : ")");
            // The temporary is declared with zeros first and assigned afterwards, so the expected
            // code has two statements for one lookup.
            EXPECT_EQ(code, "float4 mivoValue0=float4(0.0,0.0,0.0,0.0);\nmivoValue0=" + lookup + ";\n");
            EXPECT_EQ(expression, "mivoValue0");
            // Inline: the lookup itself, nothing emitted.
            EXPECT_EQ(pass.generate(file, "os", 1, &expression), "");
            EXPECT_EQ(expression, lookup);

            // A cube lookup needs three components, so a flat coordinate is completed with 1.0,
            // while the others pass their own xyz.
            const std::string cubeLookup =
                "texCUBE(" + pass.name(cube, "os") + "," +
                (flat ? "float3(" + std::string(c.coordinate) + ".xy,1.0))" : std::string(c.coordinate) + ".xyz)");
            EXPECT_EQ(pass.generate(cube, "os", 1, &expression), "");
            EXPECT_EQ(expression, cubeLookup);
            // The number goes on to 1 because this pass already handed out mivoValue0 to the flat
            // node; the inline calls in between used up none.
            EXPECT_EQ(pass.generate(cube, "os", 0, &expression),
                      "float4 mivoValue1=float4(0.0,0.0,0.0,0.0);\nmivoValue1=" + cubeLookup + ";\n");
            m_scene.clear();
        }
        for (const char* picture : {"textures/day.png", "textures/dawn.hdr"})
        {
            SCOPED_TRACE(picture);
            mivoAuthoredPass pass(&owner);
            pass.fragment()->generateVertexCode(c.coordinate);
            auto* cross = add<mivoCubeMapCrossTextureNode>("cross");
            set(cross, "tct", c.tct);
            set(cross, "fn", std::string(picture));
            // The picture must be loaded before code is generated, since whether it is HDR decides
            // which statements the node emits.
            pull(cross);
            const bool hdr = std::string(picture).ends_with(".hdr");
            EXPECT_EQ(cross->isHDR(), hdr);
            const std::string lookup =
                "texCUBE(" + pass.name(cross, "os") + "," +
                (flat ? "float3(" + std::string(c.coordinate) + ".xy,1.0))" : std::string(c.coordinate) + ".xyz)");
            // The program declares its temporaries as they are named; the
            // statements follow together.
            std::string expected = "float4 mivoValue0=float4(0.0,0.0,0.0,0.0);\n";
            // The HDR case needs a second temporary for the exponent.
            if (hdr)
                expected += "float mivoValue1=float(0.0);\n";
            expected += "mivoValue0=" + lookup + ";\n";
            // The fourth component holds a byte scaled to 0..1, so multiplying by 255 and
            // subtracting 128 recovers the exponent. A stored 128 gives 0 and leaves the colour
            // unchanged, and 129 gives 1 and doubles it.
            if (hdr)
                expected += "mivoValue1=mivoValue0.w*255.0-128.0;\n"
                            "mivoValue0=float4(mivoValue0.xyz*exp2(mivoValue1),0.0);\n";
            std::string expression;
            EXPECT_EQ(pass.generate(cross, "os", 0, &expression), expected);
            EXPECT_EQ(expression, "mivoValue0");
            m_scene.clear();
        }
    }
    // None of the inline requests in the loop went to a cross node, so the count starts from zero
    // for the check below.
    EXPECT_EQ(logCount("ERROR: cannot be calculated inline"), 0);
    // A new pass starts the numbering of temporaries again, hence mivoValue0 below.
    mivoAuthoredPass pass(&owner);
    auto* cross = add<mivoCubeMapCrossTextureNode>("cross");
    std::string expression;
    EXPECT_NE(pass.generate(cross, "os", 1, &expression), "") << "the cross node always emits statements";
    EXPECT_EQ(expression, "mivoValue0");
    // Asking for inline code is reported once but still answered with usable statements and an
    // expression.
    EXPECT_EQ(logCount("ERROR: cannot be calculated inline"), 1);
}
} // namespace
