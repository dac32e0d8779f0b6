/*
 * Builds a marble colour in the fragment program from a weighted sum of noise lookups. The noise
 * volume sits in static members and serves all nodes of the type: initializeAttributes loads it,
 * textureForAttribute hands it out and releaseAttributes gives it back. Code generation refers to
 * the volume, scales and weights by parameter name, and ends in a ramp lookup or a grey level,
 * depending on whether a ramp is connected.
 */
#include "nodes/textures/mivoProceduralMarbleNode.h"

#include "core/mivoDigest.h"
#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoImage.h"
#include "media/mivoImageManager.h"
#include "render/mivoRenderer.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"

#include <ostream>

namespace
{
// Used in two ways: hashed, it is the image's key, and in plain form it names the file in requests
// and messages.
const char* const kMarbleNoiseVolumeFile = "mivoNoiseVolume.dds";
} // namespace

mivoProceduralMarbleNode::mivoProceduralMarbleNode(const std::string& name, mivoNodeContainer* container)
    : mivoDependencyNode(name, container)
{
    registerNodeType<mivoProceduralMarbleNode>();
}

mivoProceduralMarbleNode::~mivoProceduralMarbleNode()
{
    unregisterNodeType<mivoProceduralMarbleNode>();
}

mivoDependencyNode* mivoProceduralMarbleNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoProceduralMarbleNode(name, container);
}

void mivoProceduralMarbleNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    mivoAttributeBlueprint* output = createCompoundBlueprint("os");
    for (const char* channel : {"osr", "osg", "osb", "osa"})
        attributes.addChild(output, createFloatBlueprint(channel, 1.0f));
    s_output = attributes.add(output, mivoTypeAttributes::kOutput);
    s_noiseTexture = attributes.add(createFloatBlueprint("ntr", 1.0f));
    s_colorRamp = attributes.add(createColorBlueprint("clt", 1.0f, 1.0f, 1.0f));
    for (int32_t i = 0; i < kOctaves; ++i)
    {
        const std::string index = std::to_string(i);
        // The default scales are 0, 0.2, 0.4, 0.6 and 0.8. At scale 0 the first octave reads the
        // same texel position for the whole surface, so it adds a constant.
        s_scales[i] = attributes.add(createFloatBlueprint("ss" + index, static_cast<float>(i) / 5.0f));
        // Five weights of 0.2 add up to 1, so by default the sum is the average of the octaves.
        s_weights[i] = attributes.add(createFloatBlueprint("sw" + index, 0.2f));
    }
    s_colorOffset = attributes.add(createFloatBlueprint("clo", 0.0f));
    attributes.affects(s_noiseTexture, s_output);
    // Whether a ramp is connected decides which code is emitted, so a change here needs new code.
    attributes.affects(s_colorRamp, s_output);
    for (int32_t i = 0; i < kOctaves; ++i)
    {
        attributes.affects(s_scales[i], s_output);
        attributes.affects(s_weights[i], s_output);
    }
    attributes.affects(s_colorOffset, s_output);

    addRequirement("3Dtextures");
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    // Paired with restoreContext under the same test below. A return added between the two would
    // leave the context current.
    if (renderer)
        renderer->makeCurrent();
    // A failed load is logged there and not passed on: the attributes stay declared and the shared
    // holder stays null.
    loadNoiseVolume(name());
    if (renderer)
        renderer->restoreContext();
}

void mivoProceduralMarbleNode::releaseAttributes()
{
    releaseNoiseVolume();
    removeRequirement("3Dtextures");
}

void mivoProceduralMarbleNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    mivoDependencyNode::compute(status, plug);
}

mivoTextureHolder* mivoProceduralMarbleNode::textureForAttribute(const std::string& name)
{
    return name == "ntr" ? s_noiseVolume : mivoDependencyNode::textureForAttribute(name);
}

std::string mivoProceduralMarbleNode::noiseVolumeKey()
{
    return md5DigestOfString(kMarbleNoiseVolumeFile).toHexString();
}

mivoStatus mivoProceduralMarbleNode::loadNoiseVolume(const std::string& nodeName)
{
    // Releasing first means that a reload neither loses the old holder nor takes a second image
    // reference.
    releaseNoiseVolume();
    const std::string key = noiseVolumeKey();
    // The volume is the type's; the node that loads it asks for it.
    const mivoImageRequester requester{kMarbleNoiseVolumeFile, nodeName};
    mivoImageManager* images = mivoEngineServices::currentImageManager();
    mivoImage* image = images ? images->getImage(key, true, requester) : nullptr;
    // Failing here leaves the state releaseNoiseVolume set up, with no holder and no reference
    // held, so a later release has nothing to undo.
    if (!image)
    {
        logError("cannot find noise volume image: " + describeImageRequest(mivoImageManager::cacheKey(key), requester));
        return mivoStatus(mivoStatus::kFailure);
    }
    // Recorded as soon as the image is there, apart from the holder, because releaseNoiseVolume
    // goes by this flag to give the reference back.
    s_holdsNoiseImage = true;
    image->setExportName(key);
    // The mip-mapped filter chosen below needs these levels.
    image->createMipmaps(describeImageRequest(image->name(), requester));
    s_noiseVolume = new mivoTextureHolder;
    mivoStatus status;
    s_noiseVolume->setImage(status, image, eMivoTexture3D, eMivoSourceImage, requester);
    // Object positions run past the 0 to 1 range of the volume, so the noise has to tile in three
    // directions: x = 10 at scale 0.8 samples at 8, a whole number of repeats.
    s_noiseVolume->setSamplerState0(mivoSamplerState::kRepeat);
    s_noiseVolume->setSamplerState1(mivoSamplerState::kRepeat);
    s_noiseVolume->setSamplerState2(mivoSamplerState::kRepeat);
    s_noiseVolume->setSamplerState3(mivoSamplerState::kLinearMipmapLinear);
    s_noiseVolume->setSamplerState4(mivoSamplerState::kLinear);
    return mivoStatus();
}

// May be called with nothing loaded, as loadNoiseVolume does on a first load: deleting null does
// nothing and the flag skips the rest.
void mivoProceduralMarbleNode::releaseNoiseVolume()
{
    delete s_noiseVolume;
    s_noiseVolume = nullptr;
    // The image manager would otherwise keep the volume, and take a further
    // reference each time a later scene makes a first marble node again.
    if (s_holdsNoiseImage)
    {
        // Cleared even without an image manager, since there is then nobody to give the reference
        // back to.
        s_holdsNoiseImage = false;
        if (mivoImageManager* images = mivoEngineServices::currentImageManager())
            images->releaseImage(noiseVolumeKey());
    }
}

void mivoProceduralMarbleNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                                  mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    if (plug.blueprint() != s_output)
        return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
    status.set(mivoStatus::kSuccess);
    if (inlineFlag)
    {
        logError("cannot be calculated inline");
        return;
    }
    const auto nameOf = [&](const mivoAttributeBlueprint* blueprint)
    { return program->samplerNameForAttribute(attribute(blueprint).attribute()); };

    program->generateVertexCode("objectPos");
    const std::string r = program->newTemporary("float4");
    const std::string a = program->newTemporary("float");
    const std::string n = program->newTemporary("float4");
    const std::string noise = nameOf(s_noiseTexture);
    std::ostream& code = program->codeStream();
    // The octaves are added with +=, so the sum needs a defined start.
    code << a << " = 0.0;\n";
    // The loop runs here and not in the shader: the program gets five lookups in a row, each with
    // its own scale and weight names.
    for (int32_t i = 0; i < kOctaves; ++i)
    {
        code << n << " = tex3D( " << noise << ", objectPos * " << nameOf(s_scales[i]) << " );\n";
        code << a << " += " << n << ".x * " << nameOf(s_weights[i]) << ";\n";
    }
    // The first channel of the ramp input with a connection names the ramp.
    mivoAttributeHandle ramp;
    const mivoAttributeHandle colorRamp = attribute(s_colorRamp);
    // Stops at the first connected child, so a source on child 0 hides those on 1 and 2. Which
    // child it was makes no difference to the lookup.
    for (int channel = 0; channel < 3 && ramp.isNull(); ++channel)
        ramp = colorRamp.child(channel).source();
    // The sum plus the offset is the position along the ramp: 0.5 with an offset of 0.25 reads at
    // 0.75. The grey branch leaves the offset out.
    if (!ramp.isNull())
        code << r << " = tex2D( " << program->samplerNameForAttribute(ramp.attribute()) << ", float2(" << a << " + "
             << nameOf(s_colorOffset) << ", 0.0) );\n";
    else
        code << r << " = half4( " << a << ", " << a << ", " << a << ", 1.0 );\n";
    plug.assignExpression(status, r, program);
    status.set(mivoStatus::kSuccess);
}
