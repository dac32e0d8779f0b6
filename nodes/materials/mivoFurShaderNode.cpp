/*
 * Draws fur as a stack of shells: the same mesh is drawn repeatedly, each time pushed further out
 * and textured from a higher part of a noise volume. buildNoiseVolume fetches or builds that
 * volume and keeps its texture in a static member. A per-vertex "furLength" stream, made by
 * createVertexAttribute from the image "fn", shapes the displacement. The generated vertex and
 * fragment programs both read the uniform "currentOffset", which glGeometry sets for each shell.
 * glGeometry also binds the pass and turns blending on, and glUnbind undoes what is still in
 * force.
 */
#include "nodes/materials/mivoFurShaderNode.h"

#include "core/mivoDigest.h"
#include "core/mivoEngineServices.h"
#include "core/mivoFileSystem.h"
#include "core/mivoLog.h"
#include "core/mivoRandom.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDagNode.h"
#include "graph/mivoDagPath.h"
#include "graph/mivoMesh.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoDDSImage.h"
#include "media/mivoImage.h"
#include "media/mivoImageManager.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"
#include "render/mivoVertexAttribute.h"
#include "render/mivoVertexStream.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace
{
constexpr int32_t kFurSourceAlpha = 770;
const char* const kNoiseVolumeFile = "mivoFurImage.dds";
constexpr int32_t kFurOneMinusSourceAlpha = 771;

void line(mivoShadingProgramContainer* program, const std::string& text)
{
    if (program)
        program->codeStream() << text << '\n';
}

// The argument order matters: a NaN fails both comparisons and comes out as 0, so byteOf does not
// convert a NaN to a byte.
float clamp01(float x)
{
    return std::max(0.0f, std::min(x, 1.0f));
}

uint8_t byteOf(float x)
{
    return static_cast<uint8_t>(clamp01(x) * 255.0f);
}

// Where the image manager looks for an image of that key.
std::string cachePath(const std::string& key)
{
    return "mivo/texturesWIN32/" + key;
}

// True when the file can be written (its folder made when missing).
bool canWrite(const std::string& path)
{
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    // Append mode tests writing without emptying an existing file, but it creates the file when
    // there is none. A failed folder creation shows up here as a failed open.
    std::ofstream probe(path, std::ios::binary | std::ios::app);
    return static_cast<bool>(probe);
}
} // namespace

mivoFurShaderNode::mivoFurShaderNode(const std::string& name, mivoNodeContainer* container)
    : mivoSurfaceShaderNode(name, container)
{
    registerNodeType<mivoFurShaderNode>();
    m_programPath = "shaders/fur.cg";
}

mivoFurShaderNode::~mivoFurShaderNode()
{
    // Gives back the image reference that createVertexAttribute left under this key; an empty key
    // means none is held.
    if (!m_furLengthImageKey.empty())
        if (mivoImageManager* images = mivoEngineServices::currentImageManager())
            images->releaseImage(m_furLengthImageKey);
    unregisterNodeType<mivoFurShaderNode>();
}

mivoDependencyNode* mivoFurShaderNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoFurShaderNode(name, container);
}

void mivoFurShaderNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_shells = attributes.add(createIntBlueprint("ns", 40));
    s_alphaKill = attributes.add(createFloatBlueprint("akil", 0.15f));
    s_mipScale = attributes.add(createFloatBlueprint("mscl", 7.0f));
    s_mipPower = attributes.add(createFloatBlueprint("mpow", 3.0f));
    s_furLength = attributes.add(createFloatBlueprint("fl", 1.0f));
    s_furColor0 = attributes.add(createColorBlueprint("fc0", 1.0f, 0.6f, 0.2f));
    s_furColor1 = attributes.add(createColorBlueprint("fc1", 1.0f, 0.8f, 0.5f));
    s_furShadowColor = attributes.add(createColorBlueprint("fsc", 0.0f, 0.0f, 0.0f));
    s_tiling = attributes.add(createFloat2Blueprint("ftsc", 1.0f, 1.0f));
    s_offset = attributes.add(createFloat2Blueprint("fto", 0.0f, 0.0f));
    s_furLengthImage = attributes.add(createStringBlueprint("fn", ""));
    mivoAttributeBlueprint* output = createCompoundBlueprint("ft");
    for (const char* channel : {"ftr", "ftg", "ftb", "fta"})
        attributes.addChild(output, createFloatBlueprint(channel, 1.0f));
    s_furTexture = attributes.add(output, mivoTypeAttributes::kOutput);
    // "fn" is baked into the mesh's "furLength" stream, so its change is routed to the reset plug,
    // where compute drops that stream.
    attributes.affects(s_furLengthImage, s_vertexAttributeReset);
    addRequirement("3Dtextures");

    // Without a renderer (authoring the shader cache) nothing is drawn.
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (!renderer)
        return;
    renderer->makeCurrent();
    buildNoiseVolume(name());
    renderer->restoreContext();
}

void mivoFurShaderNode::releaseAttributes()
{
    removeRequirement("3Dtextures");
    deleteNoiseTexture();
    releaseNoiseImage();
}

void mivoFurShaderNode::releaseNoiseImage()
{
    // The flag is set only when the manager supplied the image. A volume built here was not taken
    // from the manager, so there is no reference to give back.
    if (!s_holdsNoiseImage)
        return;
    s_holdsNoiseImage = false;
    if (mivoImageManager* images = mivoEngineServices::currentImageManager())
        images->releaseImage(noiseVolumeKey());
}

void mivoFurShaderNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoSurfaceShaderNode::compute(status, plug);
    if (plug.blueprint() == s_vertexAttributeReset)
        dropFurLengthStreams();
}

void mivoFurShaderNode::dropFurLengthStreams()
{
    // The stream lives with the mesh, not with the shader data the surface
    // shader dropped: without it the next draw makes it again from "fn"
    // (moving the image reference there).
    for (mivoMesh* mesh : memberMeshes())
    {
        std::vector<mivoVertexStream*>& streams = mesh->vertexStreams();
        const auto furLength =
            std::find_if(streams.begin(), streams.end(),
                         [](const mivoVertexStream* stream) { return stream->name() == "furLength"; });
        if (furLength == streams.end())
            continue;
        delete *furLength;
        streams.erase(furLength);
    }
}

mivoTextureHolder* mivoFurShaderNode::textureForAttribute(const std::string& name)
{
    if (name == "ft")
        return s_noiseTexture;
    return mivoSurfaceShaderNode::textureForAttribute(name);
}

std::string mivoFurShaderNode::noiseVolumeKey()
{
    // The key is a digest of the file name, not of the contents, so a change to the noise code
    // does not change the key.
    return md5DigestOfString(kNoiseVolumeFile).toHexString();
}

// Fills the volume column by column, three bytes a texel: the first mixes the two fur colours, the
// second leads from the shadow colour to that mix, the third is the opacity. The seed is fixed, so
// every run makes the same sequence of draws; adding, dropping or reordering a draw changes the
// columns after it.
std::vector<uint8_t> mivoFurShaderNode::noiseVolumeBytes()
{
    constexpr int32_t kSliceBytes = kNoiseSide * kNoiseSide * 3;
    std::vector<uint8_t> bytes(static_cast<size_t>(kSliceBytes) * kNoiseSlices, 0);
    mivoRandom random(0);
    for (int32_t x = 0; x < kNoiseSide; ++x)
        for (int32_t y = 0; y < kNoiseSide; ++y)
        {
            float a = random.uniform(0.0f, 1.0f);
            // A column keeps one colour value over its whole height. Where f is below 0.15 the
            // value is scaled by 0.2 .. 0.4, elsewhere by 0.7 .. 1.0, which leaves scattered
            // strands nearer the first fur colour.
            const float f = random.nextFloat(1.0f);
            a *= f < 0.15f ? random.uniform(0.2f, 0.4f) : random.uniform(0.7f, 1.0f);
            const size_t texel = static_cast<size_t>(y * kNoiseSide + x) * 3;
            for (int32_t z = 0; z < kNoiseSlices; ++z)
            {
                // Shading rises with height: slice 0 has t = 1 and v = 0.3, stored as 76; from
                // slice 16 on t is clamped to 0 and v is 1, stored as 255.
                const float t = std::max(0.0f, 1.0f - 2.0f * static_cast<float>(z) / 31.0f);
                const float v = 1.0f - std::pow(t, 1.5f) * 0.7f;
                uint8_t* p = bytes.data() + static_cast<size_t>(z) * kSliceBytes + texel;
                p[0] = byteOf(a);
                p[1] = byteOf(v);
                p[2] = 0;
            }
            // m is the strand's height in slices: g = 0.5 gives 0.125 * 32 + 1 = 5, and g = 1
            // gives 33, cut to 32. The cube makes short strands more common than tall ones. Slices
            // from m up keep the 0 they were filled with. The volume must have at least 32 slices,
            // or the loop below would write past its end.
            const float g = random.uniform(0.5f, 1.0f);
            const int32_t m = std::min(32, static_cast<int32_t>(g * g * g * 32.0f) + 1);
            for (int32_t z = 0; z < m; ++z)
            {
                // Opaque over the lower half, then fading to 0.15 at the tip: for m = 5 the bytes
                // are 255, 255, 246, 176, 38.
                const float s = std::max(0.0f, 2.0f * static_cast<float>(z + 1) / static_cast<float>(m) - 1.0f);
                bytes[static_cast<size_t>(z) * kSliceBytes + texel + 2] = byteOf(1.0f - 0.85f * s * s);
            }
        }
    return bytes;
}

mivoStatus mivoFurShaderNode::buildNoiseVolume(const std::string& nodeName)
{
    // Lets go of what an earlier call left, so that building again neither leaks the texture nor
    // holds the manager's image twice.
    deleteNoiseTexture();
    releaseNoiseImage();
    const std::string key = noiseVolumeKey();
    const mivoImageRequester requester{kNoiseVolumeFile, nodeName};
    mivoImageManager* images = mivoEngineServices::currentImageManager();
    mivoImage* image = images ? images->getImage(key, true, requester) : nullptr;
    bool created = false;
    if (image)
    {
        s_holdsNoiseImage = true;
        image->setExportName(key);
    }
    else
    {
        // Made here and used as it is: the cached file only spares the next
        // run the work, and a folder that cannot be written keeps none. A
        // mounted pack (the player's production) is never written: the
        // production ships the volume in its pack instead.
        const std::string path = cachePath(key);
        auto* volume = new mivoDDSImage(path);
        volume->allocate(kNoiseSide, kNoiseSide, kNoiseSlices, 3, UNCOMPRESSED_BYTES, false, 1);
        const std::vector<uint8_t> bytes = noiseVolumeBytes();
        std::copy(bytes.begin(), bytes.end(), volume->levelData(0, 0));
        const std::string forNode = " (for node \"" + nodeName + "\")";
        // The mount test comes before canWrite, because canWrite itself makes folders and an empty
        // file.
        if (isUnderMount(path))
            logWarning("the fur noise volume is not in the pack; built, not cached: " + path + forNode);
        else if (canWrite(path))
            volume->saveImage();
        else
            logWarning("cannot cache the fur noise volume as " + path + forNode);
        volume->setExportName(key);
        image = volume;
        created = true;
    }
    // The mipmaps are needed by the mipmapped filter set below and by the level bias in the
    // fragment program.
    image->createMipmaps(describeImageRequest(image->name(), requester));
    s_noiseTexture = new mivoTextureHolder;
    mivoStatus status;
    s_noiseTexture->setImage(status, image, eMivoTexture3D, created ? eMivoSourceRewrittenImage : eMivoSourceImage,
                             requester);
    // Across the surface the noise repeats, so tiled coordinates may pass 1. The third axis is
    // clamped: its coordinate is the shell's offset, and at 1 a repeating axis would blend the
    // tips with the roots.
    s_noiseTexture->setSamplerState0(mivoSamplerState::kRepeat);
    s_noiseTexture->setSamplerState1(mivoSamplerState::kRepeat);
    s_noiseTexture->setSamplerState2(mivoSamplerState::kClampToEdge);
    s_noiseTexture->setSamplerState3(mivoSamplerState::kLinearMipmapLinear);
    s_noiseTexture->setSamplerState4(mivoSamplerState::kLinear);
    // Drops the reference that came with making the image above; an image from the manager is
    // given back by key in releaseNoiseImage instead.
    if (created)
        image->release();
    return mivoStatus();
}

std::string mivoFurShaderNode::furLengthRefusal(const mivoImage& image)
{
    if (!mivoImage::isByteFormat(image.format()) || image.componentCount() < 1 || image.componentCount() > 4)
        return "it has " + std::to_string(image.componentCount()) + " components of " +
               textureFormatName(image.format()) + ", and the length is read a byte a component";
    if (!image.levelData(0, 0))
        return "its pixels went to a texture before the fur read them";
    return std::string();
}

mivoStatus mivoFurShaderNode::deleteNoiseTexture()
{
    delete s_noiseTexture;
    s_noiseTexture = nullptr;
    return mivoStatus();
}

mivoVertexAttribute* mivoFurShaderNode::createVertexAttribute(mivoDagPath* path, const std::string& streamName)
{
    if (streamName != "furLength")
        return mivoSurfaceShaderNode::createVertexAttribute(path, streamName);
    mivoImageManager* images = mivoEngineServices::currentImageManager();
    mivoStatus status;
    std::string imageName;
    attribute(s_furLengthImage).getString(status, imageName);
    mivoImage* image = nullptr;
    if (!imageName.empty())
    {
        const std::string key = md5DigestOfString(imageName).toHexString();
        const mivoImageRequester requester{imageName, name()};
        // The new reference is taken before the old one is released, so with an unchanged name the
        // image is not let go in between.
        image = images ? images->getImage(key, false, requester) : nullptr;
        if (image)
        {
            image->setExportName(key);
            image->keepFirstSlice(describeImageRequest(image->name(), requester));
        }
        if (images && !m_furLengthImageKey.empty())
            images->releaseImage(m_furLengthImageKey);
        // Only a reference taken is held under the key.
        m_furLengthImageKey = image ? key : std::string();
        // The fur then has its full length everywhere.
        const std::string refusal = image ? furLengthRefusal(*image) : std::string();
        if (!refusal.empty())
        {
            logError(describeImageRequest(image->name(), requester) + " cannot give the fur its length: " + refusal);
            // Only the pixels are refused: the key stays set, so the reference is still released
            // at the next change or in the destructor.
            image = nullptr;
        }
    }
    else if (!m_furLengthImageKey.empty())
    {
        if (images)
            images->releaseImage(m_furLengthImageKey);
        m_furLengthImageKey.clear();
    }
    return new mivoFurLengthVertexAttribute(image);
}

// ---------------------------------------------------------------------------
// Code generation.

void mivoFurShaderNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                           mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    if (plug.blueprint() != s_furTexture || !program)
        return mivoSurfaceShaderNode::generateOutputCode(status, plug, program, inlineFlag);
    // The volume is sampled in 3D whether or not it is built (no renderer
    // while authoring).
    std::string sampler;
    if (program->parameterNameForAttribute(plug.attribute(), sampler).ok())
        program->declareUniform(sampler, "sampler3D");
    const std::string texel = program->newTemporary("float3");
    const std::string color = program->newTemporary("float4");
    const auto expression = [&](const mivoAttributeBlueprint* blueprint)
    {
        std::string text;
        mivoStatus ignored;
        attribute(blueprint).outputExpression(ignored, text, program, 0);
        return text;
    };
    const auto parameter = [&](const mivoAttributeBlueprint* blueprint)
    { return program->attributeParameterName(attribute(blueprint).attribute()); };
    const std::string color0 = expression(s_furColor0);
    const std::string color1 = expression(s_furColor1);
    const std::string shadow = expression(s_furShadowColor);
    program->declareUniform("currentOffset", "float");
    // These calls come before the lines below, which name texCoord0, viewVector and reflectedView.
    program->generateVertexCode("texCoord0");
    program->generateVertexCode("viewVector");
    program->generateVertexCode("reflectedView");
    // The fourth coordinate is a level bias, negative to choose sharper mipmaps. With "mscl" 7 and
    // "mpow" 3 a dot product of 1 gives -7, 0.5 gives -0.875 and 0 gives none. The shell's offset
    // is the third coordinate, so each shell reads its own height in the noise.
    line(program, texel + "=tex3Dbias(" + sampler + ",float4(float3(texCoord0.xy*" + parameter(s_tiling) + "+" +
                      parameter(s_offset) + ",currentOffset),-" + parameter(s_mipScale) +
                      "*pow(saturate(dot(viewVector.xyz,reflectedView.xyz))," + parameter(s_mipPower) + "))).xyz;");
    // The texel's x mixes the two fur colours, y goes from the shadow colour to that mix, and z
    // becomes alpha. At the roots y is about 0.3, so 70 percent of the colour there is shadow.
    line(program, color + "=float4(float3(lerp(" + shadow + ",lerp(" + color0 + "," + color1 + "," + texel + ".x)," +
                      texel + ".y))," + texel + ".z);");
    // Thin texels are dropped rather than blended, and so write no depth. With the default 0.15
    // even an unfiltered strand tip, 38 / 255 = 0.149, falls away.
    line(program, "if(" + color + ".a<" + parameter(s_alphaKill) + ") discard;");
    plug.assignExpression(status, color, program);
    if (inlineFlag)
        logError("cannot be calculated inline");
    status.set(mivoStatus::kSuccess);
}

void mivoFurShaderNode::generateVertexCode(const std::string& name, mivoShadingProgramContainer* program)
{
    const mivoShader* shader = program ? program->shader() : nullptr;
    // Shaders with these names take the base's vertex code, without the shell displacement. A
    // program that has no shader yet is treated as a colour program.
    if (!program || (shader && (shader->name() == "dsp" || shader->staticName() == "depthShader")))
        return mivoSurfaceShaderNode::generateVertexCode(name, program);
    mivoShadingProgramContainer* vertex = program->otherProgram(0);
    if (name == "position" && vertex)
    {
        // The fur vector's frame is the vertex's own: its normal, its tangent
        // and the binormal made of them, all in the vertex program. Only the
        // normal goes on to the fragment program (the lights read it): the
        // frame's other two axes would take interpolators the lights need.
        program->generateVertexCode("normal");
        program->generateVertexCode("furLength");
        vertex->declareUniform("currentOffset", "float");
        const std::string length = vertex->attributeParameterName(attribute(s_furLength).attribute());
        vertex->declareVertexInput("tangent", 4, "TEXCOORD");
        vertex->declareVertexInput("position", 4, "POSITION");
        line(vertex, "float3 furBinormal = cross(tangent.xyz,-normal.xyz);");
        // furLength holds the fur vector in the vertex's frame: x along the normal, y along the
        // tangent, z along the binormal. It is scaled by the length and the shell's offset, so
        // shell 0 stays on the skin; with "fl" 2, a vector of (1, 0, 0) and offset 0.5 the vertex
        // moves one unit out.
        line(vertex, "position = float4( position.xyz + ( normalize(tangent.xyz) * furLength.y + "
                     "normalize(furBinormal) * furLength.z + normalize(normal.xyz) * furLength.x ) *" +
                         length + "*currentOffset,1.0);");
    }
    else if (name == "furLength" && vertex)
    {
        vertex->declareVertexInput("furLength", 4, "TEXCOORD");
    }
    else
    {
        mivoSurfaceShaderNode::generateVertexCode(name, program);
    }
}

// ---------------------------------------------------------------------------
// Drawing.

mivoStatus mivoFurShaderNode::glBind(mivoDagPath*, int32_t)
{
    mivoStatus status;
    int32_t ignored = 0;
    // The value read is dropped and no pass is bound here; glGeometry binds it, and fails when
    // m_colorShader is null.
    attribute(s_colorShader).getInt(status, ignored);
    return mivoStatus();
}

mivoStatus mivoFurShaderNode::glGeometry(mivoDagPath* path, int32_t pass, mivoSurfaceShaderData*,
                                         const mivoVertexStreams& streams, mivoIndexStream* indices)
{
    const mivoStatus failed(mivoStatus::kFailure);
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    mivoShadingProgramContainer* inputProgram = m_colorShader ? m_colorShader->program(0, 0) : nullptr;
    if (!renderer || !inputProgram)
        return failed;
    const mivoShaderVaryingList& inputs = inputProgram->varyingParameters();
    renderer->setBlendFunction(kFurSourceAlpha, kFurOneMinusSourceAlpha);
    // Every shell is a draw of the whole mesh: a count beyond the cap draws
    // the cap's shells, with one warning; one of 0 or below draws none.
    const int32_t shells = static_cast<int32_t>(clampToLimit("ns", intValue(s_shells), kMaxShells));
    m_colorShader->bindPass(pass);
    // Recorded so that glUnbind can release the pass when this method leaves early.
    m_passBound = true;
    m_boundPass = pass;
    mivoShadingProgramContainer* vertex = m_colorShader->program(0, pass);
    mivoShadingProgramContainer* fragment = m_colorShader->program(1, pass);
    for (int32_t k = 0; k < shells; ++k)
    {
        // Offsets run evenly from 0 to 1, both included: 40 shells step by 1/39. A single shell
        // gets 0, which also avoids dividing by 0. Going from the skin outward lets each shell
        // blend over the ones below it.
        const float offset = shells > 1 ? static_cast<float>(k) / static_cast<float>(shells - 1) : 0.0f;
        if (vertex)
            vertex->setProgramFloat("currentOffset", offset);
        if (fragment)
            fragment->setProgramFloat("currentOffset", offset);
        // The streams are bound once, with the first shell, and stay bound until the last; between
        // shells only the offset changes.
        if (k == 0)
        {
            for (size_t i = 0; i < inputs.size(); ++i)
            {
                mivoVertexStream* stream = findVertexStream(streams, inputs[i]->name());
                if (!stream)
                {
                    const mivoDependencyNode* mesh = path ? path->node() : nullptr;
                    logError(name() + " attribute: " + inputs[i]->name() + " not found in mesh:|" +
                             (mesh ? mesh->name() : std::string()));
                    // Undoes the binds made so far. The pass itself stays bound, and m_passBound
                    // hands it on to glUnbind.
                    for (size_t j = 0; j < i; ++j)
                        if (mivoVertexStream* bound = findVertexStream(streams, inputs[j]->name()))
                            bound->unbind(inputs[j].get());
                    m_instancedStreams.clear();
                    m_instancedInputs.clear();
                    return failed;
                }
                if (stream->isInstanced())
                {
                    // An instanced stream is not bound here but passed on to drawInstanced with
                    // its input; the two lists must stay parallel, entry for entry.
                    m_instancedStreams.push_back(stream);
                    m_instancedInputs.push_back(inputs[i].get());
                }
                else
                {
                    stream->bind(inputs[i].get());
                }
            }
            if (indices)
                indices->bind();
        }
        if (indices)
        {
            if (indices->instanceCount() > 0)
                indices->drawInstanced(m_instancedStreams, m_instancedInputs);
            else
                indices->draw();
        }
        if (k == shells - 1)
        {
            for (const auto& input : inputs)
                if (mivoVertexStream* stream = findVertexStream(streams, input->name()))
                    stream->unbind(input.get());
            if (indices)
                indices->unbind();
        }
    }
    m_colorShader->unbindPass(pass);
    // The pass is already unbound, and the cleared flag keeps glUnbind from doing it a second
    // time.
    m_passBound = false;
    m_instancedStreams.clear();
    m_instancedInputs.clear();
    return mivoStatus();
}

mivoStatus mivoFurShaderNode::glUnbind(mivoDagPath*, int32_t, const mivoVertexStreams&, mivoIndexStream*)
{
    if (m_passBound && m_colorShader)
        m_colorShader->unbindPass(m_boundPass);
    m_passBound = false;
    // Blending was switched on in glGeometry, which does not turn it off on any of its returns;
    // without this step later draws could be blended too.
    if (mivoRenderer* renderer = mivoEngineServices::currentRenderer())
    {
        renderer->setBlendFunction(mivoRenderState::kOff, mivoRenderState::kOff);
        renderer->applyRenderState();
    }
    return mivoStatus();
}
