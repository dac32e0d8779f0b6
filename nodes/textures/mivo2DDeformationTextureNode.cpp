/*
 * Draws a picture whose texture coordinates are bent by shader expressions held in string
 * attributes, with an optional feedback picture as its source. computePicture first evaluates
 * "sp", through which loadShader rebuilds the program, then compares the current inputs with those
 * last drawn and stops if they are equal. Otherwise passes 0 and 1 fill the feedback holder when
 * feedback is on, and pass 2 draws the node's own texture. The code generation methods supply the
 * text of pass 2 from the expressions. The feedback holder is shared by all nodes of the type, so
 * its content counts only within one computePicture.
 */
#include "nodes/textures/mivo2DDeformationTextureNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoLog.h"
#include "core/mivoVector4.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoNodeContainer.h"
#include "graph/mivoTypeAttributes.h"
#include "render/mivoRenderTargetSet.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"
#include "render/mivoVertexArray.h"

namespace
{
constexpr uint32_t kVertexFormat = eMivoVertexTexCoord0 | eMivoVertexPosition;
constexpr int32_t kDeformationColorMask = 30;
constexpr int32_t kDeformationSourceAlpha = 770;
constexpr int32_t kDeformationOneMinusSourceAlpha = 771;
constexpr int32_t kFeedbackPass = 2;
const char* const kFeedbackTextureName = "/generatedTextures/deformationFeedbackTexture";

// A quad over [low, high] on both axes with texture coordinates over the
// whole texture: four texture coordinates, then four positions.
void quadBlock(float low, float high, float (&block)[32])
{
    const float texCoords[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (int i = 0; i < 4; ++i)
    {
        float* texCoord = block + 4 * i;
        float* position = block + 16 + 4 * i;
        texCoord[0] = texCoords[i][0];
        texCoord[1] = texCoords[i][1];
        texCoord[2] = 0.0f;
        texCoord[3] = 1.0f;
        // The texture coordinate picks the side: 0 takes low and 1 takes high. The whole texture
        // is therefore squeezed into a smaller square, not cropped to it.
        position[0] = texCoords[i][0] == 0.0f ? low : high;
        position[1] = texCoords[i][1] == 0.0f ? low : high;
        position[2] = 0.0f;
        position[3] = 1.0f;
    }
}

// Targets one holder over its whole size, without depth, with the unit
// square filling the viewport.
void targetHolder(mivoRenderer& renderer, mivoTextureHolder* holder, int32_t width, int32_t height)
{
    mivoStatus status;
    // Both stacks are pushed before anything is changed, so each call needs one matching
    // restoreTargets; without it the caller's targets and state would stay replaced.
    renderer.pushRenderTargets();
    renderer.pushRenderState();
    renderer.setRenderTargets(status,
                              mivoRenderTargetSet(holder, nullptr, nullptr, static_cast<mivoTextureHolder*>(nullptr)));
    renderer.setDepthFunction(-1);
    renderer.setRenderingMask(kDeformationColorMask, 0);
    const mivoMatrix identity;
    renderer.setMatrix(mivoRenderer::kProjection, identity);
    // This maps 0 to 1 on both axes to the full viewport, which is why quadBlock can give
    // positions in the same units as texture coordinates.
    renderer.multOrtho(mivoRenderer::kProjection, 0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    renderer.setMatrix(mivoRenderer::kModelView, identity);
    renderer.setViewport(0, 0, width, height);
}

void restoreTargets(mivoRenderer& renderer)
{
    renderer.popRenderTargets();
    renderer.popRenderState();
}

bool isPassTwo(mivoShadingProgramContainer* program)
{
    return program && program->passIndex() == kFeedbackPass;
}
} // namespace

mivo2DDeformationTextureNode::mivo2DDeformationTextureNode(const std::string& name, mivoNodeContainer* container)
    : mivoTextureNode(name, container)
{
    registerNodeType<mivo2DDeformationTextureNode>();
    // Without a current renderer no shader is created here, so loadShader and drawPass test
    // m_shader before they use it.
    if (mivoRenderer* renderer = mivoEngineServices::currentRenderer())
    {
        renderer->makeCurrent();
        m_shader = renderer->createShader(this, "sp");
        renderer->restoreContext();
    }
    // The picture stays in its target until the node draws a new one.
    m_holder->keepRenderTarget(true);
    mivoStatus status;
    // A 1 x 1 target stands in until computePicture recreates it at the size of "texw" and "texh".
    m_holder->createRenderTarget(status, 1, 1, UNCOMPRESSED_BYTES, 4, "mivo2DAllocator", false);
}

mivo2DDeformationTextureNode::~mivo2DDeformationTextureNode()
{
    // Only the shader is deleted here. s_feedback belongs to the type and lives until
    // releaseAttributes, as other nodes may still draw with it.
    delete m_shader;
    unregisterNodeType<mivo2DDeformationTextureNode>();
}

mivoDependencyNode* mivo2DDeformationTextureNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivo2DDeformationTextureNode(name, container);
}

void mivo2DDeformationTextureNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    // "sp" is an output that also feeds s_output: its integer carries no information, but
    // evaluating it is what reloads the program.
    s_shader =
        attributes.add(createIntBlueprint("sp", 0), mivoTypeAttributes::kOutput | mivoTypeAttributes::kStructural);
    s_height = attributes.add(createIntBlueprint("texh", 512));
    s_width = attributes.add(createIntBlueprint("texw", 512));
    s_xExpression = attributes.add(createStringBlueprint("xes", "texCoord0.x-0.5"));
    s_yExpression = attributes.add(createStringBlueprint("yes", "texCoord0.y-0.5"));
    s_rExpression = attributes.add(createStringBlueprint("res", "length(float2(x,y))"));
    s_aExpression = attributes.add(createStringBlueprint("aes", "atan2(y,x)"));
    s_uExpression = attributes.add(createStringBlueprint("ues", "x"));
    s_vExpression = attributes.add(createStringBlueprint("ves", "y"));
    s_wExpression = attributes.add(createStringBlueprint("wes", "1.0"));
    s_inputTexture = attributes.add(createColorBlueprint("itex", 1.0f, 1.0f, 1.0f));
    s_feedbackTexture = attributes.add(createColorBlueprint("citex", 1.0f, 1.0f, 1.0f));
    s_useFeedback = attributes.add(createIntBlueprint("uf", 0));
    s_ownTexture = attributes.add(createColorBlueprint("ftex", 1.0f, 1.0f, 1.0f));
    s_feedbackColor = attributes.add(createColorBlueprint("fcol", 1.0f, 1.0f, 1.0f));
    s_feedbackSize = attributes.add(createFloatBlueprint("fsiz", 0.0f));
    s_feedbackAmount = attributes.add(createFloatBlueprint("famo", 0.5f));
    for (int i = 0; i < 5; ++i)
        s_parameters[i] = attributes.add(createFloatBlueprint("t" + std::to_string(i), 0.0f));

    for (mivoAttributeBlueprint* input :
         {s_width, s_height, s_feedbackTexture, s_feedbackColor, s_feedbackSize, s_feedbackAmount, s_shader})
        attributes.affects(input, s_output);
    for (mivoAttributeBlueprint* parameter : s_parameters)
        attributes.affects(parameter, s_output);
    // "citex" depends on the input texture and on "uf", and in turn affects both the picture and
    // the shader, so a change of either input reaches both.
    attributes.affects(s_inputTexture, s_feedbackTexture);
    attributes.affects(s_useFeedback, s_feedbackTexture);
    // The expressions are not tied to s_output directly; they reach it through "sp", because their
    // text is compiled into the program. "uf" is listed as it selects the texture named in a
    // define.
    for (mivoAttributeBlueprint* input :
         {s_xExpression, s_yExpression, s_rExpression, s_aExpression, s_uExpression, s_vExpression, s_wExpression,
          s_feedbackTexture, s_inputTexture, s_feedbackColor, s_useFeedback})
        attributes.affects(input, s_shader);

    s_feedback = new mivoTextureHolder;
    s_feedback->keepRenderTarget(true);
}

void mivo2DDeformationTextureNode::releaseAttributes()
{
    delete s_feedback;
    s_feedback = nullptr;
}

mivoTextureHolder* mivo2DDeformationTextureNode::textureForAttribute(const std::string& name)
{
    // "citex" is the shared feedback picture and "ftex" the node's own. During passes 0 and 1 the
    // latter still holds the previous result, since pass 2 has not yet drawn over it.
    if (name == "citex")
        return s_feedback;
    if (name == "ftex")
        return m_holder;
    return mivoTextureNode::textureForAttribute(name);
}

std::string mivo2DDeformationTextureNode::stringValue(const mivoAttributeBlueprint* blueprint) const
{
    mivoStatus status;
    std::string value;
    attribute(blueprint).getString(status, value);
    return value;
}

void mivo2DDeformationTextureNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    const mivoAttributeBlueprint* blueprint = plug.blueprint();
    if (blueprint != s_output && blueprint != s_shader)
        return mivoDependencyNode::compute(status, plug);
    status.set(mivoStatus::kSuccess);
    if (blueprint == s_shader)
        loadShader();
    else
        computePicture();
}

void mivo2DDeformationTextureNode::loadShader()
{
    mivoStatus status;
    attribute(s_shader).setInt(status, 0);
    // Counted before the load can fail, so that an attempt of either outcome makes the next
    // PictureInputs differ and the picture is drawn again.
    ++m_shaderLoads;
    if (!m_shader || m_shader->load("shaders/deformationShader.cg", 1).failed())
        return;
    if (m_shader->compile().failed())
        logError("error while linking program for: " + name());
}

// Draws one quad into the current target with one pass of the shader. The caller must have a
// current renderer and have set target and state beforehand; applyRenderState runs before the draw
// so that those settings are in force for it. A pass is unbound only if binding it succeeded.
void mivo2DDeformationTextureNode::drawPass(int32_t pass, const float* quad)
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    renderer->applyRenderState();
    const bool bound = m_shader && m_shader->bindPass(pass).ok();
    renderer->drawQuad(quad, kVertexFormat);
    if (bound)
        m_shader->unbindPass(pass);
}

// Collects what the picture depends on, for comparison with the last draw. The values are stored
// in a fixed order: five parameters, feedback size, feedback amount, then three components each of
// "fcol" and "itex", 13 floats in all. A new attribute that alters the picture must be added here
// too, or its change would be taken for no change.
mivo2DDeformationTextureNode::PictureInputs mivo2DDeformationTextureNode::pictureInputs(int32_t width,
                                                                                        int32_t height) const
{
    PictureInputs inputs;
    // Time is part of the inputs, so an advancing clock redraws the picture even when no attribute
    // changes.
    inputs.time = container() ? container()->time() : 0.0f;
    inputs.width = width;
    inputs.height = height;
    inputs.feedback = intValue(s_useFeedback);
    mivoStatus status;
    float* value = inputs.values;
    for (const mivoAttributeBlueprint* parameter : s_parameters)
        attribute(parameter).getFloat(status, *value++);
    attribute(s_feedbackSize).getFloat(status, *value++);
    attribute(s_feedbackAmount).getFloat(status, *value++);
    for (const mivoAttributeBlueprint* color : {s_feedbackColor, s_inputTexture})
    {
        mivoVector4 rgb;
        attribute(color).getVector(status, rgb);
        *value++ = rgb.x;
        *value++ = rgb.y;
        *value++ = rgb.z;
    }
    // The load count stands for the expression strings, which are not compared themselves. The
    // texture pointer is included so that a replaced target is drawn into afresh.
    inputs.shaderLoads = m_shaderLoads;
    inputs.target = m_holder->texture();
    return inputs;
}

void mivo2DDeformationTextureNode::computePicture()
{
    // A size beyond the driver or the node's budget keeps the picture there is.
    if (!renderTargetSizeWithinLimit(s_width, s_height, kMaxTargetTexels))
        return;
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    int32_t width = intValue(s_width);
    int32_t height = intValue(s_height);
    if (renderer)
    {
        // The adjusted size is used from here on, for both targets, the viewports and the
        // comparison, so they agree with one another.
        width = renderer->adjustRenderTargetSize(width);
        height = renderer->adjustRenderTargetSize(height);
    }
    mivoStatus status;
    // The id in the name keeps the targets of different nodes apart, unlike the feedback texture,
    // whose name they share.
    m_holder->createRenderTarget(status, width, height, UNCOMPRESSED_BYTES, 4,
                                 "/generatedTextures/deformationTexture" + std::to_string(id()), false);
    // Set before the early return below, so a new wrap or filter setting reaches the holder
    // without a redraw.
    m_holder->setSamplerState0(intValue(s_wrapS));
    m_holder->setSamplerState1(intValue(s_wrapT));
    m_holder->setSamplerState3(intValue(s_minFilter));
    m_holder->setSamplerState4(intValue(s_magFilter));

    // The shader first: new expressions make a new picture.
    attribute(s_shader).evaluate(status);
    // The frame asks for the picture every frame; the feedback must not run
    // again while the time stands still and nothing else changed.
    const PictureInputs inputs = pictureInputs(width, height);
    if (m_drawn && *m_drawn == inputs)
        return;
    // Forgotten before drawing and stored again only after pass 2, so a run that ends early is not
    // taken for a finished picture and the next one tries again.
    m_drawn.reset();

    float fullQuad[32];
    quadBlock(0.0f, 1.0f, fullQuad);
    if (inputs.feedback != 0 && s_feedback)
    {
        // Sized on every use because the holder is shared: another node may have left it at a
        // different size.
        s_feedback->createRenderTarget(status, width, height, UNCOMPRESSED_BYTES, 4, kFeedbackTextureName, false);
        s_feedback->setSamplerState0(mivoSamplerState::kRepeat);
        s_feedback->setSamplerState1(mivoSamplerState::kRepeat);
        s_feedback->setSamplerState2(mivoSamplerState::kRepeat);
        s_feedback->setSamplerState3(mivoSamplerState::kLinearMipmapLinear);
        s_feedback->setSamplerState4(mivoSamplerState::kLinear);
        if (renderer)
        {
            targetHolder(*renderer, s_feedback, width, height);
            // Pass 0 covers the whole feedback target, so nothing that another node drew there
            // remains under the square of pass 1.
            drawPass(0, fullQuad);

            float size = 0.0f;
            attribute(s_feedbackSize).getFloat(status, size);
            float square[32];
            // The square is centred: a size of 0.5 spans 0.25 to 0.75, and 1 fills the target. The
            // default 0 puts all four corners at 0.5, so pass 1 covers no pixels.
            quadBlock((1.0f - size) / 2.0f, (1.0f + size) / 2.0f, square);
            // The blend is for the square alone; it is reset before the state is popped and pass 2
            // draws.
            renderer->setBlendFunction(kDeformationSourceAlpha, kDeformationOneMinusSourceAlpha);
            drawPass(1, square);
            renderer->setBlendFunction(-1, -1);
            restoreTargets(*renderer);
            // Mipmaps come after both passes, since the smaller levels are made from the finished
            // picture, and before pass 2, which may sample them through the mipmapped filter set
            // above.
            s_feedback->generateMipmaps(status);
        }
    }

    if (!renderer || !m_holder->texture())
        return;
    targetHolder(*renderer, m_holder, width, height);
    drawPass(kFeedbackPass, fullQuad);
    restoreTargets(*renderer);
    m_holder->generateMipmaps(status);
    m_drawn = inputs;
}

// Serves two kinds of reader. s_output gets the ordinary 2D lookup used in other programs; "ftex"
// and "citex" are read by the node's own shader and get a float3 lookup at texCoord0. Other plugs,
// and calls for these two without a program, go to the base class.
void mivo2DDeformationTextureNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                                      mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    const mivoAttributeBlueprint* blueprint = plug.blueprint();
    if (blueprint == s_output)
    {
        emit2DSampling(status, plug, program, inlineFlag, false);
        status.set(mivoStatus::kSuccess);
        return;
    }
    if ((blueprint != s_ownTexture && blueprint != s_feedbackTexture) || !program)
        return mivoDependencyNode::generateOutputCode(status, plug, program, inlineFlag);
    // Requested before the lookup is written, because the lookup text refers to texCoord0. In pass
    // 2 this also brings in the deformation.
    program->generateVertexCode("texCoord0");
    const std::string lookup = "(tex2D(" + program->samplerNameForAttribute(plug.attribute()) + ",texCoord0.xy).xyz)";
    // Inline, the lookup itself becomes the plug's expression; otherwise it is stored in a
    // temporary, so that several uses share one texture read.
    if (inlineFlag)
    {
        plug.assignExpression(status, lookup, program);
        return;
    }
    const std::string value = program->newTemporary("float3");
    program->codeStream() << value << "=" << lookup << ";\n";
    plug.assignExpression(status, value, program);
}

void mivo2DDeformationTextureNode::appendProgramDefines(mivoShadingProgramContainer* program, std::string& defines)
{
    mivoDependencyNode::appendProgramDefines(program, defines);
    if (!isPassTwo(program) || program->kind() != 1)
        return;
    // With "uf" at 1 this appends FEEDBACK_TEXTURE = "$citex$"; and with 0 it names "$itex$". The
    // choice is fixed in the program text, so switching "uf" needs a reload.
    defines += std::string("FEEDBACK_TEXTURE = \"") + (intValue(s_useFeedback) != 0 ? "$citex$" : "$itex$") + "\";";
}

void mivo2DDeformationTextureNode::declareVaryings(mivoShadingProgramContainer* program)
{
    if (!program)
        return;
    if (program->kind() == 0)
        program->generateVertexCode("vertexWorldPos");
    else if (isPassTwo(program))
        program->generateVertexCode("texCoord0");
}

// Emits the declaration of one named variable for pass 2; other passes and unknown names go to the
// base class. All but texCoord0 are plain locals of the fragment program. texCoord0 spans both
// programs and calls back into this method for the names its expressions may use.
void mivo2DDeformationTextureNode::generateVertexCode(const std::string& name, mivoShadingProgramContainer* program)
{
    if (!isPassTwo(program))
        return mivoDependencyNode::generateVertexCode(name, program);
    mivoShadingProgramContainer* vertex = program->otherProgram(0);
    mivoShadingProgramContainer* fragment = program->otherProgram(1);

    const struct
    {
        const char* name;
        const mivoAttributeBlueprint* expression;
    } expressions[] = {
        {"x", s_xExpression}, {"y", s_yExpression}, {"w", s_wExpression}, {"r", s_rExpression}, {"a", s_aExpression},
    };
    for (const auto& item : expressions)
    {
        if (name != item.name)
            continue;
        // The attribute's text goes in verbatim, so it must be a valid expression over names
        // declared earlier. The default for "x" yields float x=texCoord0.x-0.5;
        if (fragment)
            fragment->codeStream() << "float " << item.name << "=" << stringValue(item.expression) << ";\n";
        return;
    }
    if (name == "PI")
    {
        if (fragment)
            fragment->codeStream() << "float PI=3.141592;\n";
        return;
    }
    for (int i = 0; i < 5; ++i)
    {
        if (name != "t" + std::to_string(i))
            continue;
        // Copies the program's parameter into a local called t0 to t4, so that expressions can use
        // the short name whatever the parameter is called in the program.
        if (fragment)
            fragment->codeStream() << "float " << name << "="
                                   << fragment->samplerNameForAttribute(attribute(s_parameters[i]).attribute())
                                   << ";\n";
        return;
    }
    if (name != "texCoord0")
        return mivoDependencyNode::generateVertexCode(name, program);

    // Written by the vertex program, read by the fragment program.
    const std::string value = program->interpolatedTemporary(2);
    if (vertex)
    {
        vertex->declareVertexInput("texCoord0", 4, "TEXCOORD");
        vertex->codeStream() << value << " = " << vertex->vertexInputName("texCoord0") << ".xy;\n";
    }
    if (fragment)
        fragment->codeStream() << "float2 texCoord0 = " << value << ";\n";
    // The order matters: each expression can use only what stands before it. The defaults of "r"
    // and "a" read x and y, so those two come first, and PI and t0 to t4 precede them all.
    for (const char* declared : {"PI", "t0", "t1", "t2", "t3", "t4", "x", "y", "r", "a", "w"})
        program->generateVertexCode(declared);
    // Overwritten last, because the expressions above read the undeformed coordinate. With the
    // default expressions u is x and v is y, so the centre (0.5, 0.5) becomes (0, 0), and lookups
    // after this line use the deformed value.
    if (fragment)
        fragment->codeStream() << "texCoord0=float2(" << stringValue(s_uExpression) << "," << stringValue(s_vExpression)
                               << ");\n";
}
