// Every node and service that takes a picture from the image manager,
// against every layout the six readers give (and those nodes make): each
// case runs the node as a frame does and draws what it shows, and either the
// node takes the picture, with its colour, or a log line names the picture,
// the node and why.

#include "core/mivoDigest.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoCameraNode.h"
#include "graph/mivoMesh.h"
#include "graph/mivoMeshNode.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoBMPImage.h"
#include "media/mivoDDSImage.h"
#include "media/mivoHDRImage.h"
#include "media/mivoImageManager.h"
#include "media/mivoJPEGImage.h"
#include "media/mivoPNGImage.h"
#include "media/mivoTGAImage.h"
#include "nodes/demo/mivoDemoProgress.h"
#include "nodes/demo/mivoHintNode.h"
#include "nodes/demo/mivoMenuNode.h"
#include "nodes/demo/mivoTimeLineDisplayNode.h"
#include "nodes/materials/mivoFurShaderNode.h"
#include "nodes/post/mivoDepthOfFieldNode.h"
#include "nodes/textures/mivo2DFileTextureNode.h"
#include "nodes/textures/mivoCubeMapCrossTextureNode.h"
#include "nodes/textures/mivoCubeMapFileTextureNode.h"
#include "nodes/textures/mivoProceduralMarbleNode.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoStorageKind.h"
#include "render/mivoTextureHolder.h"
#include "render/mivoVertexAttribute.h"
#include "render/mivoVertexStream.h"
#include "tests/support/mivoGLDrawing.h"
#include "tests/support/mivoMaterialDrawFixture.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestMaterialNode.h"
#include "tests/support/mivoTestMeshes.h"

#include <GL/gl.h>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using MakeImage = mivoImage* (*)(const std::string& name);
template <class Image> mivoImage* make(const std::string& name)
{
    return new Image(name);
}

// A picture as a reader gives it (the last rows as a node makes one); no
// reader where none gives the picture.
struct Layout
{
    const char* name;
    MakeImage reader;
    int32_t format;
    int32_t components;
    uint32_t width, height, depth;
    int32_t faces = 1;
    bool chain = false;
};

// What a consumer gave: whether it took the picture, the holders it shows
// it through (drawn once each), and the channels it read from the picture's
// texels itself (0 to 255: red, green and blue, or only the first).
struct Outcome
{
    bool took = false;
    std::vector<mivoTextureHolder*> shown;
    std::vector<float> read;
};

// Every texel of a picture has one colour, its red, green and blue apart, so
// that a consumer that reads the channels in another order is seen. A
// volume's later slices have another, so that a flat picture's consumer is
// seen to show the first. Floats are quarters, which half floats hold.
constexpr std::array<uint8_t, 4> kOwnColour = {48, 144, 224, 192};
constexpr std::array<uint8_t, 4> kLaterSliceColour = {200, 40, 96, 192};

bool isFloatFormat(int32_t format)
{
    return format == UNCOMPRESSED_FLOAT16 || format == UNCOMPRESSED_FLOAT32;
}

uint16_t rgb565(const std::array<uint8_t, 4>& colour)
{
    return uint16_t((colour[0] >> 3) << 11 | (colour[1] >> 2) << 5 | colour[2] >> 3);
}

// The bytes that repeat through the layout's pixels: one texel, or for
// block-compressed texels one 4 x 4 block whose texels all take its first
// colour.
std::vector<uint8_t> repeatedBytes(const Layout& layout, const std::array<uint8_t, 4>& colour)
{
    std::vector<uint8_t> bytes;
    if (mivoImage::isCompressedFormat(layout.format))
    {
        if (layout.format == COMPRESSED_DXT3)
            bytes.assign(8, 0xCC);
        else if (layout.format == COMPRESSED_DXT5)
            bytes = {colour[3], 0, 0, 0, 0, 0, 0, 0};
        const uint16_t first = rgb565(colour);
        // The second colour 0 keeps DXT1 blocks of four colours, none transparent.
        for (uint8_t byte : {uint8_t(first & 0xFF), uint8_t(first >> 8), uint8_t(0), uint8_t(0), uint8_t(0), uint8_t(0),
                             uint8_t(0), uint8_t(0)})
            bytes.push_back(byte);
        return bytes;
    }
    for (int32_t c = 0; c < layout.components; ++c)
    {
        if (isFloatFormat(layout.format))
        {
            const float value = float(c + 1) * 0.25f;
            const auto* word = reinterpret_cast<const uint8_t*>(&value);
            bytes.insert(bytes.end(), word, word + 4);
        }
        else
            bytes.push_back(colour[size_t(c)]);
    }
    // Blue first, as TGA and BMP store their texels.
    if (layout.format == UNCOMPRESSED_BYTES_BGRA && layout.components >= 3)
        std::swap(bytes[0], bytes[2]);
    return bytes;
}

// The red, green and blue (0 to 255) that the picture's first slice shows: a
// grey picture its grey in each; none for depths, shorts and a picture no
// reader gives.
std::optional<std::array<float, 3>> ownColour(const Layout& layout)
{
    if (!layout.reader)
        return std::nullopt;
    if (layout.format != UNCOMPRESSED_BYTES && layout.format != UNCOMPRESSED_BYTES_BGRA &&
        !isFloatFormat(layout.format) && !mivoImage::isCompressedFormat(layout.format))
        return std::nullopt;
    std::array<float, 3> colour{};
    for (size_t c = 0; c < 3; ++c)
    {
        const size_t channel = layout.components >= 3 ? c : 0;
        colour[c] = isFloatFormat(layout.format) ? float(channel + 1) * 0.25f * 255.0f : float(kOwnColour[channel]);
    }
    if (mivoImage::isCompressedFormat(layout.format))
    {
        // The block's 5, 6 and 5 bits, widened by repeating their top bits.
        const uint16_t packed = rgb565(kOwnColour);
        const uint32_t red = packed >> 11, green = (packed >> 5) & 63, blue = packed & 31;
        colour = {float(red << 3 | red >> 2), float(green << 2 | green >> 4), float(blue << 3 | blue >> 2)};
    }
    return colour;
}

// A texture output "os" showing whichever holder a test puts in it, sampled
// across the square as a flat picture, a volume or a cube.
class mivoShownHolderNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = 0x9F0611;
    mivoShownHolderNode(const std::string& name, mivoNodeContainer* container, int32_t kind)
        : mivoDependencyNode(name, container), m_kind(kind)
    {
        registerNodeType<mivoShownHolderNode>();
        // Its programs are written for a texture of this kind.
        mivoStatus status;
        m_placeholder.setImage(status, nullptr, kind, eMivoSourceImage);
    }
    ~mivoShownHolderNode() override { unregisterNodeType<mivoShownHolderNode>(); }
    void compute(mivoStatus& status, mivoAttributeHandle) override { status.set(mivoStatus::kSuccess); }
    void initializeAttributes() override
    {
        mivoTypeAttributes attributes;
        mivoAttributeBlueprint* output = createCompoundBlueprint("os");
        for (const char* channel : {"osr", "osg", "osb", "osa"})
            attributes.addChild(output, createFloatBlueprint(channel, 1.0f));
        attributes.add(output, mivoTypeAttributes::kOutput);
    }
    mivoTextureHolder* textureForAttribute(const std::string& name) override
    {
        return name != "os" ? nullptr : shown ? shown : &m_placeholder;
    }
    void generateOutputCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                            uint8_t inlineFlag) override
    {
        if (!program || plug.attribute() != findAttribute("os").attribute())
            return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
        program->generateVertexCode("texCoord0");
        const std::string sampler = program->samplerNameForAttribute(plug.attribute());
        std::string lookup = "tex2D(" + sampler + ",texCoord0.xy)";
        if (m_kind == eMivoTexture3D)
        {
            // The middle of the first slice of a volume of four.
            program->declareUniform(sampler, "sampler3D");
            lookup = "tex3D(" + sampler + ",float3(texCoord0.xy,0.125))";
        }
        else if (m_kind == eMivoTextureCubeMap)
        {
            program->declareUniform(sampler, "samplerCUBE");
            lookup = "texCUBE(" + sampler + ",float3(texCoord0.xy*2.0-1.0,1.0))";
        }
        plug.assignExpression(status, lookup, program);
        status.set(mivoStatus::kSuccess);
    }

    mivoTextureHolder* shown = nullptr;

private:
    int32_t m_kind;
    mivoTextureHolder m_placeholder;
};

// The layout every request of the image manager gets, whatever its path.
struct CurrentLayout
{
    static const Layout*& layout()
    {
        static const Layout* s_layout = nullptr;
        return s_layout;
    }

    static mivoImage* load(const std::string& path)
    {
        const Layout& l = *layout();
        if (!l.reader)
            return nullptr;
        mivoImage* image = l.reader(path);
        image->allocate(l.width, l.height, l.depth, l.components, l.format, l.chain, l.faces);
        fill(image->levelData(0, 0), image->dataSize(), repeatedBytes(l, kOwnColour));
        const size_t slice = image->levelSize(0) / image->depth();
        for (int32_t face = 0; face < image->faceCount(); ++face)
            for (uint32_t z = 1; z < image->depth(); ++z)
                fill(image->levelData(face, 0) + z * slice, slice, repeatedBytes(l, kLaterSliceColour));
        return image;
    }

    static void fill(uint8_t* bytes, size_t size, const std::vector<uint8_t>& repeated)
    {
        for (size_t i = 0; i < size; ++i)
            bytes[i] = repeated[i % repeated.size()];
    }
};

// The holder shows the picture, not its placeholder.
bool showsPicture(const mivoTextureHolder* holder)
{
    return holder && holder->texture() &&
           holder->textureName() != mivoTextureHolder::placeholderName(holder->textureKind());
}

class PictureConsumers : public mivoMaterialDrawFixture
{
protected:
    void SetUp() override
    {
        mivoMaterialDrawFixture::SetUp();
        mivoProductionData::installCacheFolders();
        mivoImageManager::clearLoaders();
        mivoImageManager::registerLoader(CurrentLayout::load);
        mivoDemoProgress::instance().clear();
        addWorld();
        for (int32_t kind : {eMivoTexture2D, eMivoTexture3D, eMivoTextureCubeMap})
            addShowingSquare(kind);
    }

    void TearDown() override
    {
        m_scene.clear();
        images().purgeUnused();
        mivoImageManager::clearLoaders();
        CurrentLayout::layout() = nullptr;
        mivoDemoProgress::instance().clear();
        mivoMaterialDrawFixture::TearDown();
    }

    // A square through a material that shows the source's holder, kept for the whole table.
    void addShowingSquare(int32_t kind)
    {
        const std::string name = "show" + std::to_string(kind);
        mivoShadingEngineNode* engine = nullptr;
        auto* material = mivoMaterialDrawFixture::material<mivoTestMaterialNode>(name, name + "SG", engine);
        auto* source = adopt(new mivoShownHolderNode(name + "Source", &m_scene, kind));
        mivoStatus status;
        for (const char* channel : {"r", "g", "b"})
            source->findAttribute(std::string("os") + channel)
                .connect(status, material->findAttribute(std::string("col") + channel));
        ASSERT_TRUE(material->authorShaders("",
                                            "@vertex\n"
                                            "@uniform float4x4 mivoProjection\n"
                                            "@output float4 outPosition POSITION\n"
                                            "outPosition = mul(mivoProjection, vertexWorldPos);\n"
                                            "@fragment\n"
                                            "@output float4 outColor COLOR\n"
                                            "outColor = float4(@{col}, 1.0);\n",
                                            9700 + 10 * kind));
        auto* place = add<mivoTransformNode>(name + "Square", m_world);
        auto* node = add<mivoMeshNode>(name + "SquareShape", place);
        mivoMesh* mesh = nullptr;
        node->findAttribute("o").getMesh(status, mesh);
        // Coordinates across the square give its vertices a tangent.
        mivoTestMeshes::buildSquare(*mesh);
        joinEngine(node, mesh, engine, 0);
        m_shows[kind] = {source, node};
    }

    // Draws the holder on the square of its kind.
    void show(mivoTextureHolder* holder)
    {
        const auto found = m_shows.find(holder->textureKind());
        ASSERT_NE(found, m_shows.end()) << "kind " << holder->textureKind();
        found->second.source->shown = holder;
        mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
        renderer().clear(3);
        renderer().applyRenderState();
        found->second.square->draw(found->second.square->dagPath());
        found->second.source->shown = nullptr;
    }

    template <class Node> Node* node(const std::string& name)
    {
        auto* made = adopt(new Node(name, &m_scene));
        return made;
    }

    static void setString(mivoDependencyNode* node, const char* name, const std::string& value)
    {
        mivoStatus status;
        node->findAttribute(name).setString(status, value);
        node->findAttribute(name).propagateDirty();
    }

    mivoImageManager& images() { return m_app.pipeline()->imageManager(); }

    struct Shows
    {
        mivoShownHolderNode* source;
        mivoMeshNode* square;
    };
    std::map<int32_t, Shows> m_shows;
};

// A texture node of the file name: its "os" computed, its holder shown.
template <class Node> Outcome textureNode(Node* node, const std::string& file)
{
    mivoStatus status;
    node->findAttribute("fn").setString(status, file);
    node->findAttribute("fn").propagateDirty();
    node->findAttribute("os").evaluate(status);
    return {!node->imageKey().empty() && showsPicture(node->holder()), {node->holder()}, {}};
}

class PictureConsumersTable;

// The long pictures (13 x 4096), and no picture from a reader (the fur,
// which then builds its noise volume, is seen doing so by its own tests).
constexpr uint32_t kTall = 1;
constexpr uint32_t kNoPicture = 2;

struct Consumer
{
    const char* name;
    // The node the refusal names, and the files (or the starts of the files) it asks for.
    const char* node;
    std::vector<std::string> files;
    // The layouts it is given besides the others (kTall, kNoPicture).
    uint32_t also;
    // Whether it expects a flat picture (not a volume or a cube map).
    bool flat;
    std::function<Outcome(PictureConsumersTable&)> run;
};

class PictureConsumersTable : public PictureConsumers
{
public:
    template <class Node> Node* create(const std::string& name) { return node<Node>(name); }
    using PictureConsumers::setString;
    mivoDagPath* worldPath() { return m_world->dagPath(); }
};

TEST_F(PictureConsumersTable, EveryConsumerTakesEveryLayoutOrNamesThePictureTheNodeAndTheCause)
{
    const Layout layouts[] = {
        {"PNG grey", make<mivoPNGImage>, UNCOMPRESSED_BYTES, 1, 12, 16, 1},
        {"PNG grey and alpha", make<mivoPNGImage>, UNCOMPRESSED_BYTES, 2, 12, 16, 1},
        {"PNG RGB", make<mivoPNGImage>, UNCOMPRESSED_BYTES, 3, 12, 16, 1},
        {"PNG RGBA", make<mivoPNGImage>, UNCOMPRESSED_BYTES, 4, 12, 16, 1},
        {"JPEG RGB kernel", make<mivoJPEGImage>, UNCOMPRESSED_BYTES, 3, 19, 19, 1},
        {"TGA BGR", make<mivoTGAImage>, UNCOMPRESSED_BYTES_BGRA, 3, 12, 16, 1},
        {"BMP BGR kernel", make<mivoBMPImage>, UNCOMPRESSED_BYTES_BGRA, 3, 19, 19, 1},
        {"BMP BGRA", make<mivoBMPImage>, UNCOMPRESSED_BYTES_BGRA, 4, 12, 16, 1},
        {"HDR RGBE", make<mivoHDRImage>, UNCOMPRESSED_BYTES, 4, 12, 16, 1},
        {"DDS R16F", make<mivoDDSImage>, UNCOMPRESSED_FLOAT16, 1, 12, 16, 1},
        {"DDS A16B16G16R16F", make<mivoDDSImage>, UNCOMPRESSED_FLOAT16, 4, 12, 16, 1},
        {"DDS R32F", make<mivoDDSImage>, UNCOMPRESSED_FLOAT32, 1, 12, 16, 1},
        // 16-bit integers are widened to these floats as they are read.
        {"DDS A32B32G32R32F", make<mivoDDSImage>, UNCOMPRESSED_FLOAT32, 4, 12, 16, 1},
        {"DDS DXT1", make<mivoDDSImage>, COMPRESSED_DXT1, 3, 12, 16, 1},
        {"DDS DXT1 kernel", make<mivoDDSImage>, COMPRESSED_DXT1, 3, 19, 19, 1},
        {"DDS DXT3", make<mivoDDSImage>, COMPRESSED_DXT3, 4, 12, 16, 1},
        {"DDS DXT5", make<mivoDDSImage>, COMPRESSED_DXT5, 4, 12, 16, 1},
        {"DDS RGBA8 chain", make<mivoDDSImage>, UNCOMPRESSED_BYTES, 4, 16, 16, 1, 1, true},
        {"DDS DXT1 chain", make<mivoDDSImage>, COMPRESSED_DXT1, 3, 16, 16, 1, 1, true},
        {"DDS RGB8 cube", make<mivoDDSImage>, UNCOMPRESSED_BYTES, 3, 8, 8, 1, 6},
        {"DDS DXT5 cube chain", make<mivoDDSImage>, COMPRESSED_DXT5, 4, 8, 8, 1, 6, true},
        {"DDS DXT5 cube of 6 x 10 faces", make<mivoDDSImage>, COMPRESSED_DXT5, 4, 6, 10, 1, 6},
        {"DDS RGB8 volume", make<mivoDDSImage>, UNCOMPRESSED_BYTES, 3, 12, 16, 4},
        {"DDS DXT5 volume", make<mivoDDSImage>, COMPRESSED_DXT5, 4, 16, 16, 4},
        {"RGB 1 x 1", make<mivoPNGImage>, UNCOMPRESSED_BYTES, 3, 1, 1, 1},
        {"RGB 6 x 10", make<mivoPNGImage>, UNCOMPRESSED_BYTES, 3, 6, 10, 1},
        {"RGB 13 x 4096", make<mivoPNGImage>, UNCOMPRESSED_BYTES, 3, 13, 4096, 1},
        {"floats of 3 components kernel", make<mivoImage>, UNCOMPRESSED_FLOAT32, 3, 19, 19, 1},
        {"shorts", make<mivoImage>, UNCOMPRESSED_SHORTS, 4, 12, 16, 1},
        {"depth 16", make<mivoImage>, UNCOMPRESSED_DEPTH16, 1, 12, 16, 1},
        {"depth 24", make<mivoImage>, UNCOMPRESSED_DEPTH24, 1, 12, 16, 1},
        {"none from a reader", nullptr, UNCOMPRESSED_BYTES, 3, 12, 16, 1},
    };
    using T = PictureConsumersTable;
    const Consumer consumers[] = {
        {"file texture",
         "flat",
         {"textures/flat.png"},
         kTall | kNoPicture,
         true,
         [](T& t) { return textureNode(t.create<mivo2DFileTextureNode>("flat"), "textures/flat.png"); }},
        {"cube-map file texture",
         "cube",
         {"textures/sky.dds"},
         kNoPicture,
         false,
         [](T& t) { return textureNode(t.create<mivoCubeMapFileTextureNode>("cube"), "textures/sky.dds"); }},
        {"cube-map cross texture",
         "cross",
         {"textures/cross.png"},
         kNoPicture,
         true,
         [](T& t) { return textureNode(t.create<mivoCubeMapCrossTextureNode>("cross"), "textures/cross.png"); }},
        {"marble noise volume",
         "marble",
         {"mivoNoiseVolume.dds"},
         kNoPicture,
         false,
         [](T& t)
         {
             t.create<mivoProceduralMarbleNode>("marble");
             mivoTextureHolder* volume = mivoProceduralMarbleNode::noiseVolume();
             return Outcome{showsPicture(volume), {volume}, {}};
         }},
        {"fur noise volume",
         "fur",
         {"mivoFurImage.dds"},
         0,
         false,
         [](T& t)
         {
             t.create<mivoFurShaderNode>("fur");
             mivoTextureHolder* volume = mivoFurShaderNode::noiseTexture();
             return Outcome{showsPicture(volume), {volume}, {}};
         }},
        {"fur length map",
         "furry",
         {"textures/furLength.png", "mivoFurImage.dds"},
         kTall,
         true,
         [](T& t)
         {
             auto* fur = t.create<mivoFurShaderNode>("furry");
             T::setString(fur, "fn", "textures/furLength.png");
             // What a draw of a mesh without the stream makes: the corners
             // of a square, each reading the map at its coordinates.
             auto* position = new mivoVertexStream("position", eMivoStorageOwned, 0);
             auto* coordinates = new mivoVertexStream("texCoord0", eMivoStorageOwned, 0);
             float* p = position->lock(4, true);
             float* uv = coordinates->lock(4, true);
             for (int i = 0; i < 4; ++i)
             {
                 const float corner[4] = {float(i & 1), float(i >> 1), 0.0f, 1.0f};
                 std::copy(corner, corner + 4, p + 4 * i);
                 std::copy(corner, corner + 4, uv + 4 * i);
             }
             position->unlock();
             coordinates->unlock();
             const mivoVertexStreams streams{position, coordinates};
             std::unique_ptr<mivoVertexAttribute> length(fur->createVertexAttribute(t.worldPath(), "furLength"));
             Outcome outcome;
             if (length && length->generate(streams, {}).ok() && !length->generatedStreams().empty())
             {
                 mivoVertexStream* made = length->generatedStreams().front();
                 const float* e = made->lock(4, false);
                 for (int i = 0; i < 4; ++i)
                     outcome.took = outcome.took || e[4 * i] != 1.0f;
                 // The length is red; the tangent and binormal lean, green
                 // and blue, come only from three channels.
                 if (outcome.took)
                     outcome.read = {e[0] * 255.0f};
                 if (outcome.took && CurrentLayout::layout()->components == 3)
                     outcome.read = {e[0] * 255.0f, (e[1] + 1.0f) * 127.5f, (e[2] + 1.0f) * 127.5f};
                 made->unlock();
                 for (mivoVertexStream* stream : length->generatedStreams())
                     delete stream;
             }
             delete position;
             delete coordinates;
             return outcome;
         }},
        {"depth of field kernel",
         "dof",
         {"kernels/disc.dds"},
         kNoPicture,
         true,
         [](T& t)
         {
             auto* dof = t.create<mivoDepthOfFieldNode>("dof");
             T::setString(dof, "kfn", "kernels/disc.dds");
             mivoStatus status;
             int32_t ignored = 0;
             dof->findAttribute("ki").getInt(status, ignored);
             // What its draw hands the program.
             const std::vector<float> scaled = dof->scaledKernel();
             EXPECT_EQ(scaled.size(), size_t(2 * dof->sampleCount()));
             return Outcome{!dof->kernelKey().empty(), {}, {}};
         }},
        {"camera noise",
         "camera",
         {"textures/1Dnoise.jpg"},
         kTall | kNoPicture,
         true,
         [](T& t)
         {
             t.create<mivoCameraNode>("camera");
             mivoCameraNode::updateCameraShake(0.25f, 1.0f);
             float x = 0.0f, y = 0.0f, z = 0.0f;
             mivoCameraNode::cameraShakeOffset(x, y, z);
             mivoCameraNode::resetCameraShake();
             // Each of red, green and blue shakes an axis by channel / 127 - 1.
             Outcome outcome{x != 0.0f || y != 0.0f || z != 0.0f, {}, {}};
             if (outcome.took)
                 outcome.read = {(x + 1.0f) * 127.0f, (y + 1.0f) * 127.0f, (z + 1.0f) * 127.0f};
             return outcome;
         }},
        {"hints",
         "hint",
         {"textures/buttons/"},
         kNoPicture,
         true,
         [](T& t)
         {
             t.create<mivoHintNode>("hint");
             Outcome outcome{true, {}, {}};
             for (const auto& [name, hint] : mivoHintNode::hintPictures())
             {
                 outcome.took = outcome.took && showsPicture(hint.picture);
                 if (outcome.shown.empty() && hint.picture)
                     outcome.shown.push_back(hint.picture);
             }
             return outcome;
         }},
        {"time-line display's overlays and font",
         "display",
         {"textures/", "/textures/"},
         kNoPicture,
         true,
         [](T& t)
         {
             t.create<mivoTimeLineDisplayNode>("display");
             Outcome outcome{true, {}, {}};
             for (const std::string& path : mivoTimeLineDisplayNode::picturePaths())
                 outcome.took = outcome.took && showsPicture(mivoTimeLineDisplayNode::picture(path));
             if (mivoTextureHolder* font = mivoTimeLineDisplayNode::picture("textures/fonts.jpg"))
                 outcome.shown.push_back(font);
             return outcome;
         }},
        {"menu's pictures",
         "menu",
         {"textures/menu/"},
         kNoPicture,
         true,
         [](T& t)
         {
             t.create<mivoMenuNode>("menu");
             Outcome outcome{!mivoMenuNode::menuItems().empty(), {}, {}};
             for (const mivoMenuItem& item : mivoMenuNode::menuItems())
                 outcome.took = outcome.took && showsPicture(item.picture);
             if (!mivoMenuNode::menuItems().empty())
                 outcome.shown.push_back(mivoMenuNode::menuItems().front().picture);
             return outcome;
         }},
    };
    for (const Layout& layout : layouts)
    {
        SCOPED_TRACE(layout.name);
        CurrentLayout::layout() = &layout;
        const uint32_t extra = (layout.height > 1024 ? kTall : 0) | (layout.reader ? 0 : kNoPicture);
        const std::optional<std::array<float, 3>> colour = ownColour(layout);
        for (const Consumer& consumer : consumers)
        {
            if ((extra & consumer.also) != extra)
                continue;
            SCOPED_TRACE(consumer.name);
            clearLog();
            const Outcome outcome = consumer.run(*this);
            for (mivoTextureHolder* holder : outcome.shown)
                if (holder)
                {
                    show(holder);
                    // What the middle of the square shows, in the picture's own colour.
                    const std::array<int, 4> drawn = pixel(kWidth / 2, kHeight / 2);
                    for (size_t c = 0; c < 3 && outcome.took && colour; ++c)
                        EXPECT_NEAR(drawn[c], (*colour)[c], 3.0f) << "drawn channel " << c;
                }
            for (size_t c = 0; c < outcome.read.size() && colour; ++c)
                EXPECT_NEAR(outcome.read[c], (*colour)[c], 1.0f) << "read channel " << c;
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

            // Every complaint names the picture, the node that asked and the cause.
            int complaints = 0;
            std::map<std::string, int> volumes;
            for (const std::string& line : logLinesWithoutLocalReads())
            {
                // The file system's own line for a file looked for on the
                // disk: these pictures come from memory.
                if ((line.rfind("ERROR", 0) != 0 && line.rfind("WARNING", 0) != 0) ||
                    line.rfind("ERROR: file not found: ", 0) == 0)
                    continue;
                ++complaints;
                const size_t volume = line.find(" is a volume where a flat picture is expected: ");
                if (volume != std::string::npos)
                    ++volumes[line.substr(0, volume)];
                EXPECT_NE(line.find("of node \"" + std::string(consumer.node) + "\""), std::string::npos) << line;
                bool picture = false;
                for (const std::string& file : consumer.files)
                    picture = picture || line.find("picture \"" + file) != std::string::npos;
                EXPECT_TRUE(picture) << line;
                const std::string size = std::to_string(layout.width) + " x " + std::to_string(layout.height);
                // A picture no reader gives is missing, or on the disk in a
                // format none reads.
                const bool cause = !layout.reader ? line.find("does not exist") != std::string::npos ||
                                                        line.find("no reader takes its format") != std::string::npos ||
                                                        line.find("cannot find") != std::string::npos
                                                  : line.find(textureFormatName(layout.format)) != std::string::npos ||
                                                        line.find(size) != std::string::npos ||
                                                        line.find("face") != std::string::npos;
                EXPECT_TRUE(cause) << line;
            }
            EXPECT_TRUE(outcome.took || complaints > 0) << "refused without a word";
            // A volume where a flat picture is expected is said once a
            // picture, and its first slice stands for it.
            EXPECT_EQ(!volumes.empty(), consumer.flat && layout.depth > 1);
            for (const auto& [picture, count] : volumes)
                EXPECT_EQ(count, 1) << picture;

            // The nodes go; their pictures with them.
            delete m_scene.removeByName(consumer.node, "");
            images().purgeUnused();
            EXPECT_EQ(images().cachedCount(), 0u);
        }
    }
}
} // namespace
