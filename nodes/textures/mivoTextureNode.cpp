/*
 * Holds what the texture nodes share: the sampler attributes, the shader text that samples the
 * texture, and the handling of the image and holder behind it. A derived node's compute loads or
 * builds a picture through holdImage or rewriteOwnPicture, then brings the holder's sampler words
 * up to date with copySamplerWords and, where the picture may lack mip levels,
 * fitMinificationToLevels. On the shader side sample2DCode and sampleCubeCode build the lookup
 * from the coordinate source, and emit2DSampling passes it to the plug. The image key ties the two
 * ends of an image's life together: it is non-empty while a reference is held.
 */
#include "nodes/textures/mivoTextureNode.h"

#include "core/mivoEngineServices.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoLimits.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoImage.h"
#include "media/mivoImageManager.h"
#include "render/mivoRenderer.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTexture.h"
#include "render/mivoTextureHolder.h"

#include <algorithm>
#include <cmath>

namespace
{
// The coordinate "tct" 8 samples without asking the vertex stage for it.
constexpr int32_t kUnrequestedTexCoord0 = 8;

// Counts up for the whole process and is not reset, which keeps the names from internalImageName
// distinct. It is a plain integer, so it relies on the main-thread rule of the class.
uint64_t s_nextInternalImage = 0;
} // namespace

mivoTextureNode::mivoTextureNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType<mivoTextureNode>();
    m_holder = new mivoTextureHolder;
}

mivoTextureNode::~mivoTextureNode()
{
    // The image manager may already be gone when a node is destroyed. The key is set by holdImage
    // when an image came, so one release here matches one reference taken there.
    mivoImageManager* images = mivoEngineServices::currentImageManager();
    if (!m_imageKey.empty() && images)
        images->releaseImage(m_imageKey);
    delete m_holder;
    unregisterNodeType<mivoTextureNode>();
}

void mivoTextureNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_coordinateSource = attributes.add(createIntBlueprint("tct", 0));
    s_createMipmaps = attributes.add(createIntBlueprint("cm", 1));
    s_wrapS = attributes.add(createIntBlueprint("ws", 0));
    s_wrapT = attributes.add(createIntBlueprint("wt", 0));
    s_wrapR = attributes.add(createIntBlueprint("wr", 0));
    s_tileS = attributes.add(createFloatBlueprint("ts", 0.0f));
    s_tileT = attributes.add(createFloatBlueprint("tt", 0.0f));
    s_minFilter = attributes.add(createIntBlueprint("min", 0));
    s_magFilter = attributes.add(createIntBlueprint("mag", 3));
    s_anisotropy = attributes.add(createIntBlueprint("anis", 16));
    mivoAttributeBlueprint* output = createCompoundBlueprint("os");
    for (const char* channel : {"osr", "osg", "osb", "osa"})
        attributes.addChild(output, createFloatBlueprint(channel, 1.0f));
    s_output = attributes.add(output, mivoTypeAttributes::kOutput);

    // The tiling factors reach the programs as parameters and dirty nothing.
    for (mivoAttributeBlueprint* input :
         {s_coordinateSource, s_createMipmaps, s_wrapS, s_wrapT, s_wrapR, s_minFilter, s_magFilter, s_anisotropy})
        attributes.affects(input, s_output);
}

mivoTextureHolder* mivoTextureNode::textureForAttribute(const std::string& name)
{
    return name == "os" ? m_holder : nullptr;
}

std::string mivoTextureNode::coordinateName(int32_t source)
{
    // The nine entries match the sources 0 to 8, and the bounds check below depends on that.
    // Sources 0 and 8 share a name and differ in whether the vertex stage is asked for the value.
    static const char* const names[] = {"texCoord0", "texCoord1", "normal",      "reflectedView", "viewVector",
                                        "worldPos",  "objectPos", "screenSpace", "texCoord0"};
    return source >= 0 && source <= kUnrequestedTexCoord0 ? names[source] : "";
}

std::string mivoTextureNode::sample2DCode(mivoShadingProgramContainer* program, bool tiled)
{
    const int32_t source = intValue(s_coordinateSource);
    const std::string coordinate = coordinateName(source);
    if (source != kUnrequestedTexCoord0)
        program->generateVertexCode(coordinate);
    const std::string sampler = program->samplerNameForAttribute(attribute(s_output).attribute());
    if (!tiled)
        return "tex2D(" + sampler + "," + coordinate + ".xy)";
    // The factors enter the text as parameter names and not as numbers, so a new tiling value
    // needs no new code.
    const std::string tileS = program->samplerNameForAttribute(attribute(s_tileS).attribute());
    const std::string tileT = program->samplerNameForAttribute(attribute(s_tileT).attribute());
    return "tex2D(" + sampler + "," + coordinate + ".xy*float2(" + tileS + "," + tileT + "))";
}

std::string mivoTextureNode::sampleCubeCode(mivoShadingProgramContainer* program)
{
    const int32_t source = intValue(s_coordinateSource);
    const std::string coordinate = coordinateName(source);
    if (source != kUnrequestedTexCoord0)
        program->generateVertexCode(coordinate);
    const std::string sampler = program->samplerNameForAttribute(attribute(s_output).attribute());
    // A 2D coordinate has no third component to read. With u and v below 1, the constant 1.0 is
    // the largest axis, so the lookup lands on the positive z face.
    if (source == 0 || source == 1)
        return "texCUBE(" + sampler + ",float3(" + coordinate + ".xy,1.0))";
    return "texCUBE(" + sampler + "," + coordinate + ".xyz)";
}

void mivoTextureNode::emit2DSampling(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                                     uint8_t inlineFlag, bool tiled)
{
    const std::string lookup = sample2DCode(program, tiled);
    if (inlineFlag)
    {
        plug.assignExpression(status, lookup, program);
        return;
    }
    // The temporary holds the sampled value, so code that uses the plug's expression several times
    // does not repeat the lookup.
    const std::string value = program->newTemporary("float4");
    program->codeStream() << value << "=" << lookup << ";\n";
    plug.assignExpression(status, value, program);
}

int32_t mivoTextureNode::intValue(const mivoAttributeBlueprint* blueprint) const
{
    mivoStatus status;
    // Starts at 0, which is what the caller gets if the read leaves the value untouched; the
    // status is not passed on.
    int32_t value = 0;
    attribute(blueprint).getInt(status, value);
    return value;
}

int32_t mivoTextureNode::maxTextureSide()
{
    const mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (renderer && renderer->maxTextureSize() > 0)
        return renderer->maxTextureSize();
    // 8192 x 8192 texels of 16 bytes fill mivoLimits::kMaxBytes.
    return static_cast<int32_t>(std::sqrt(static_cast<double>(mivoLimits::kMaxBytes / 16)));
}

bool mivoTextureNode::renderTargetSizeWithinLimit(const mivoAttributeBlueprint* width,
                                                  const mivoAttributeBlueprint* height, int64_t maxTexels)
{
    const int64_t largest = maxTextureSide();
    const int64_t sides[2] = {intValue(width), intValue(height)};
    // With a budget of 1000000 texels and a largest side of 4096, another side of 500 gives a cap
    // of 2000. Another side of 0 counts as 1, and the cap of 1000000 is clamped to 4096.
    const auto capAgainst = [&](int64_t other)
    {
        const int64_t counted = other >= 1 && other <= largest ? other : 1;
        return std::clamp<int64_t>(maxTexels / counted, 1, largest);
    };
    // Both sides are checked before the results are combined; joining the calls with && would skip
    // the second warning when the first side fails.
    const bool widthWithin = withinLimit(width->name(), sides[0], capAgainst(sides[1]), 1);
    const bool heightWithin = withinLimit(height->name(), sides[1], capAgainst(sides[0]), 1);
    return widthWithin && heightWithin;
}

uint8_t mivoTextureNode::channelByte(double value)
{
    const double scaled = value * 255.0;
    // The negated comparison also catches not-a-number, for which every comparison is false. The
    // bound lies just below 2 to the 63rd, so the cast to int64_t that follows is always defined.
    if (!(std::fabs(scaled) < 9.0e18))
        return 0;
    // Going through unsigned makes negative values wrap: -0.5 scales to -127.5, truncates to -127
    // and leaves 256 - 127 = 129.
    return static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(scaled)) & 0xFFu);
}

std::string mivoTextureNode::internalImageName(const std::string& kind)
{
    return "/internalImages/" + kind + std::to_string(s_nextInternalImage++);
}

mivoImage* mivoTextureNode::holdImage(const std::string& key, bool packList, const std::string& fileName)
{
    mivoImageManager* images = mivoEngineServices::currentImageManager();
    mivoImage* image = key.empty() || !images ? nullptr : images->getImage(key, packList, {fileName, name()});
    if (image)
        image->setExportName(key);
    // A key whose image never came holds no reference to give back later.
    if (!m_imageKey.empty() && images)
        images->releaseImage(m_imageKey);
    // The key is stored only with an image behind it, so that the next call and the destructor do
    // not release a reference that was not taken.
    m_imageKey = image ? key : std::string();
    return image;
}

void mivoTextureNode::rewriteOwnPicture(mivoStatus& status, mivoImage* image, uint32_t width, uint32_t height,
                                        const std::vector<uint8_t>& texels)
{
    image->allocate(width, height, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    // The copy runs to the end of texels without a check against the image, so the caller must
    // pass no more than width x height x 3 bytes. The mipmaps come afterwards because they are
    // made from this level.
    std::copy(texels.begin(), texels.end(), image->levelData(0, 0));
    image->markModified();
    if (intValue(s_createMipmaps) != 0)
        image->createMipmaps();
    m_holder->setImage(status, image, eMivoTexture2D, eMivoSourceRewrittenImage);
}

void mivoTextureNode::fitMinificationToLevels(const mivoImage* image)
{
    const int32_t minification = intValue(s_minFilter);
    // A texture made from blocks decoded as they uploaded holds a chain its
    // image of one level does not have.
    const mivoTexture* texture = m_holder->texture();
    const bool textureHasLevels = texture && texture->heldLevels() > 1;
    // The range test relies on the mipmapped filters having consecutive values between these two.
    // Filters outside it do not use mip levels and stay as copySamplerWords set them, and so does
    // the word of a picture that has its levels.
    if (image && image->levelCount() <= 1 && !textureHasLevels &&
        minification >= mivoSamplerState::kLinearMipmapLinear &&
        minification <= mivoSamplerState::kNearestMipmapNearest)
        m_holder->setSamplerState3(minification == mivoSamplerState::kNearestMipmapNearest ? mivoSamplerState::kNearest
                                                                                           : mivoSamplerState::kLinear);
}

// A word whose flag is false keeps its earlier value in the holder. The minification word is
// rewritten on each call, which undoes an earlier fitMinificationToLevels, so that one has to run
// again afterwards.
void mivoTextureNode::copySamplerWords(bool wrapT, bool wrapR, bool anisotropy)
{
    m_holder->setSamplerState0(intValue(s_wrapS));
    if (wrapT)
        m_holder->setSamplerState1(intValue(s_wrapT));
    if (wrapR)
        m_holder->setSamplerState2(intValue(s_wrapR));
    m_holder->setSamplerState3(intValue(s_minFilter));
    m_holder->setSamplerState4(intValue(s_magFilter));
    if (anisotropy)
        m_holder->setSamplerState5(intValue(s_anisotropy));
}
