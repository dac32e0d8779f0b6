/*
 * Draws particles as flat sprites that are shaded like spheres. Two images shared by the whole
 * type, one of sphere normals and one of coverage, are built with the attributes and handed out by
 * attribute name as textures. The generated shader code widens each particle to a quad facing the
 * viewer, reads a normal from the sprite and uses it with the sphere's centre and radius to find
 * the surface point. The named code pieces depend on each other, so each one requests what it
 * reads before writing its own lines. Names and plugs not handled here go to the particle shader.
 */
#include "nodes/materials/mivoBlitterObjectShaderNode.h"

#include "core/mivoEngineServices.h"
#include "core/mivoMatrix.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoTypeAttributes.h"
#include "media/mivoImage.h"
#include "render/mivoRenderer.h"
#include "render/mivoShader.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTexture.h"
#include "render/mivoTextureHolder.h"

#include <cmath>

mivoBlitterObjectShaderNode::mivoBlitterObjectShaderNode(const std::string& name, mivoNodeContainer* container)
    : mivoParticleShaderNode(name, container)
{
    registerNodeType<mivoBlitterObjectShaderNode>();
    m_programPath = "shaders/blitterObjectShader.cg";
}

mivoBlitterObjectShaderNode::~mivoBlitterObjectShaderNode()
{
    unregisterNodeType<mivoBlitterObjectShaderNode>();
}

mivoDependencyNode* mivoBlitterObjectShaderNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoBlitterObjectShaderNode(name, container);
}

void mivoBlitterObjectShaderNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_spriteNormal = attributes.add(createFloat3Blueprint("btex", 0.0f, 0.0f, 0.0f), mivoTypeAttributes::kNotStorable);
    s_spriteAlpha = attributes.add(createFloatBlueprint("batex", 0.0f), mivoTypeAttributes::kNotStorable);
    // The sprites belong to the type and not to a node, so they are built here once and stay until
    // releaseAttributes.
    buildSprites();
}

void mivoBlitterObjectShaderNode::releaseAttributes()
{
    delete s_spriteTexture;
    delete s_spriteAlphaTexture;
    // Cleared so that a later buildSprites, which deletes the old holders first, does not delete
    // them twice.
    s_spriteTexture = nullptr;
    s_spriteAlphaTexture = nullptr;
}

// Treats the pixel as a point (u, v) on a unit sphere seen from the front. Row 128, column 128 is
// the centre: u and v are 0, c is 1, the normal bytes are 127, 127, 255 and alpha is 255.
void mivoBlitterObjectShaderNode::spritePixel(int32_t row, int32_t column, uint8_t normal[3], uint8_t& alpha)
{
    // Steps of 1/128 from -1 are exact in single precision.
    const float v = -1.0f + static_cast<float>(row) * 0.0078125f;
    const float u = -1.0f + static_cast<float>(column) * 0.0078125f;
    // The squared z of the sphere at this point; a negative value means the pixel lies outside the
    // disc.
    float c = 1.0f - u * u - v * v;
    if (c < 0.0f)
    {
        // 127 decodes to nearly zero in each component, so filtering at the rim does not pull the
        // normal toward some direction.
        normal[0] = normal[1] = normal[2] = 127;
        alpha = 0;
        return;
    }
    c = std::min(c, 1.0f);
    if (c >= 0.1f)
    {
        alpha = 255;
    }
    else
    {
        // Fades the rim with a smooth step while c runs from 0 to 0.1: c 0.05 gives t 0.5 and an
        // alpha of about 127.
        const float t = 10.0f * c;
        alpha = static_cast<uint8_t>(t * t * (3.0f - 2.0f * t) * 255.0f);
    }
    // Maps -1..1 to 0..255, which the "normal" shader code undoes with *2.0-1.0. Inside the disc u
    // and v stay within that range, so the casts cannot overflow, and c is not negative, so the
    // root exists.
    normal[0] = static_cast<uint8_t>(u * 127.5f + 127.5f);
    normal[1] = static_cast<uint8_t>(v * 127.5f + 127.5f);
    normal[2] = static_cast<uint8_t>(std::sqrt(c) * 127.5f + 127.5f);
}

namespace
{
// The caller owns the returned holder and still has to release its own reference to the image.
mivoTextureHolder* spriteHolder(mivoImage* image)
{
    // The mipmapped filter set below needs these levels.
    image->createMipmaps();
    auto* holder = new mivoTextureHolder;
    mivoStatus status;
    holder->setImage(status, image, eMivoTexture2D, eMivoSourceImage);
    // Clamping keeps filtering at one edge from blending in texels of the opposite edge.
    holder->setSamplerState0(mivoSamplerState::kClampToEdge);
    holder->setSamplerState1(mivoSamplerState::kClampToEdge);
    holder->setSamplerState3(mivoSamplerState::kLinearMipmapLinear);
    holder->setSamplerState4(mivoSamplerState::kLinear);
    return holder;
}
} // namespace

void mivoBlitterObjectShaderNode::buildSprites()
{
    // Without a renderer the images and holders are still built; only the switch of the context
    // and its restoring are left out.
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    if (renderer)
        renderer->makeCurrent();
    auto* normals =
        new mivoImage("/internalImages/bobImage", kSpriteSize, kSpriteSize, 1, 3, UNCOMPRESSED_BYTES, false, 1);
    auto* coverage =
        new mivoImage("/internalImages/bobAlphaImage", kSpriteSize, kSpriteSize, 1, 1, UNCOMPRESSED_BYTES, false, 1);
    uint8_t* normalPixels = normals->levelData(0, 0);
    uint8_t* alphaPixels = coverage->levelData(0, 0);
    for (int32_t i = 0; i < kSpriteSize; ++i)
        for (int32_t j = 0; j < kSpriteSize; ++j)
        {
            // Both images are addressed as tightly packed rows, with three bytes per pixel for the
            // normals and one for the coverage.
            const size_t pixel = static_cast<size_t>(i) * kSpriteSize + static_cast<size_t>(j);
            spritePixel(i, j, normalPixels + 3 * pixel, alphaPixels[pixel]);
        }
    // Replaces sprites left from an earlier call instead of leaking them.
    delete s_spriteTexture;
    delete s_spriteAlphaTexture;
    s_spriteTexture = spriteHolder(normals);
    s_spriteAlphaTexture = spriteHolder(coverage);
    // Gives up this function's own references, which must wait until both holders have been given
    // their images.
    normals->release();
    coverage->release();
    if (renderer)
        renderer->restoreContext();
}

// The names must match the blueprints made in initializeAttributes. The returned holders remain
// the property of the type, so callers must not delete them.
mivoTextureHolder* mivoBlitterObjectShaderNode::textureForAttribute(const std::string& name)
{
    if (name == "btex")
        return s_spriteTexture;
    if (name == "batex")
        return s_spriteAlphaTexture;
    return mivoParticleShaderNode::textureForAttribute(name);
}

void mivoBlitterObjectShaderNode::setProgramParameters(mivoStatus& status, mivoShaderParameter* parameter)
{
    mivoShadingProgramContainer* program = parameter ? parameter->container() : nullptr;
    // Only the program of kind 1, the fragment program, gets the projection here. A null parameter
    // also falls through to the base class.
    if (program && program->kind() == 1 && parameter->name() == "mivoProjection")
    {
        mivoMatrix projection;
        if (mivoRenderer* renderer = mivoEngineServices::currentRenderer())
            renderer->getMatrix(mivoRenderer::kProjection, projection);
        program->setMatrixParameter("mivoProjection", projection);
        status.set(mivoStatus::kSuccess);
        return;
    }
    mivoParticleShaderNode::setProgramParameters(status, parameter);
}

mivoStatus mivoBlitterObjectShaderNode::glBind(mivoDagPath*, int32_t pass)
{
    mivoRenderer* renderer = mivoEngineServices::currentRenderer();
    // Tested before anything is pushed, so a failed bind leaves no render targets on the stack.
    if (!renderer || !m_colorShader)
        return mivoStatus(mivoStatus::kFailure);
    // Pushed only: the particle shader's glUnbind pops them.
    renderer->pushRenderTargets();
    applyBlending(renderer);
    refreshProgramAndView();
    // The sprites are flat quads, so they are drawn whichever way they wind.
    renderer->setCullFace(false);
    m_colorShader->bindPass(pass);
    return mivoStatus();
}

void mivoBlitterObjectShaderNode::generateOutputCode(mivoStatus& status, mivoAttributeHandle plug,
                                                     mivoShadingProgramContainer* program, uint8_t inlineFlag)
{
    const bool normal = plug.blueprint() == s_spriteNormal;
    // Only the two sprite attributes are texture lookups here; other plugs, or a missing program,
    // take the base class path.
    if ((!normal && plug.blueprint() != s_spriteAlpha) || !program)
        return mivoParticleShaderNode::generateOutputCode(status, plug, program, inlineFlag);
    const std::string sampler = program->attributeParameterName(plug.attribute());
    // The lookup text names texCoord0, so that has to be available in the program before the
    // expression is used.
    program->generateVertexCode("texCoord0");
    const std::string lookup = "(tex2D(" + sampler + ",texCoord0)" + (normal ? ".xyz)" : ".x)");
    // Inline, the lookup itself becomes the plug's expression and is repeated wherever it is used.
    // Otherwise it is stored in a temporary, and later uses read that.
    if (inlineFlag)
    {
        plug.assignExpression(status, lookup, program);
    }
    else
    {
        const std::string value = program->newTemporary(normal ? "float3" : "float");
        program->codeStream() << value << "=" << lookup << ";\n";
        plug.assignExpression(status, value, program);
    }
    status.set(mivoStatus::kSuccess);
}

void mivoBlitterObjectShaderNode::declareVaryings(mivoShadingProgramContainer* program)
{
    if (!program)
        return;
    // The depth shader keeps the surface shader's declarations: without them
    // its program would have no depth to write.
    const mivoShader* shader = program->shader();
    // Calls the surface shader's version directly and so passes over the particle shader's own
    // declarations.
    if (shader && shader->name() == "dsp")
        return mivoSurfaceShaderNode::declareVaryings(program);
    // The vertex program needs only the corner position; that piece requests the texture
    // coordinate and the sphere it is built from.
    if (program->kind() == 0)
    {
        program->generateVertexCode("vertexWorldPos");
        return;
    }
    program->generateVertexCode("worldPos");
    // Requested only when alpha is randomized, so other materials do not carry the extra data.
    if (intValue(s_randomAlpha) != 0)
        program->generateVertexCode("alphaData");
    program->generateVertexCode("sparkling");
}

// Writes one named piece of code, often into the vertex and fragment programs together. Either may
// be absent, hence the null tests around the parts. The order of requests and stream writes is the
// order of statements in the generated shader, so moving a line can make it read a variable before
// it is declared.
void mivoBlitterObjectShaderNode::generateVertexCode(const std::string& name, mivoShadingProgramContainer* program)
{
    if (!program)
        return;
    mivoShadingProgramContainer* vertex = program->otherProgram(0);
    mivoShadingProgramContainer* fragment = program->otherProgram(1);
    if (name == "sphereProperties")
    {
        // Must come first: it declares untransformedNormal, which the position offset below reads.
        program->generateVertexCode("normal");
        const bool randomSize = intValue(s_randomSize) != 0;
        if (randomSize)
            program->generateVertexCode("particleData");
        if (!vertex)
            return;
        const std::string po = vertex->attributeParameterName(attribute(s_particleOffset).attribute());
        const std::string ps = vertex->attributeParameterName(attribute(s_particleSize).attribute());
        const std::string size = vertex->newTemporary("float");
        const std::string sphere = vertex->interpolatedTemporary(4);
        std::ostream& v = vertex->codeStream();
        v << size << "=" << ps << (randomSize ? "*particleData.z;\n" : ";\n");
        // Shifts the particle in model space, before the model-view matrix is applied to the
        // position.
        v << "position.xyz+=" << po << "*untransformedNormal.xyz;\n";
        vertex->declareUniform("mivoModelView", "float4x4");
        // xyz is the centre after the model-view matrix and w the radius, half the size: a
        // particle of size 2 gets w 1.
        v << "float4 sphereProperties=float4(mul(mivoModelView,position).xyz,0.5*" << size << ");\n";
        vertex->declareVertexInput("position", 4, "POSITION");
        v << sphere << "=sphereProperties;\n";
        // The fragment program declares the value under the same name, so later pieces can read
        // sphereProperties in either program.
        if (fragment)
            fragment->codeStream() << "float4 sphereProperties=" << sphere << ";\n";
        return;
    }
    if (name == "vertexWorldPos")
    {
        program->generateVertexCode("texCoord0");
        program->generateVertexCode("sphereProperties");
        if (!vertex)
            return;
        const std::string corner = vertex->newTemporary("float2");
        const std::string offset = vertex->newTemporary("float2");
        const std::string vs = vertex->attributeParameterName(attribute(s_viewMatrix).attribute());
        std::ostream& v = vertex->codeStream();
        // Texture coordinates 0 to 1 become -0.5 to 0.5, and twice the radius stretches them to
        // the sphere's edge: corner (1, 0) with radius 1 gives the offset (1, -1).
        v << corner << "=float2(texCoord0.xy-float2(0.5));\n";
        v << offset << "=" << corner << ";\n";
        v << offset << "*=2.0*sphereProperties.w;\n";
        v << "float4 vertexWorldPos=float4(sphereProperties.xyz,1.0);\n";
        // The first two rows of the view matrix are the viewer's right and up directions, so the
        // quad faces the viewer.
        v << "vertexWorldPos.xyz+=" << vs << "[0].xyz*" << offset << ".x;\n";
        v << "vertexWorldPos.xyz+=" << vs << "[1].xyz*" << offset << ".y;\n";
        return;
    }
    if (name == "normal")
    {
        if (vertex)
        {
            // The vertex data supplies this vector through the colour input.
            vertex->declareVertexInput("normal", 4, "COLOR");
            // Copied before normal is overwritten with its transformed value below; the particle
            // offset needs the original.
            vertex->codeStream() << "float4 untransformedNormal=normal;\n";
        }
        std::string sprite;
        if (fragment)
        {
            mivoStatus status;
            attribute(s_spriteNormal).outputExpression(status, sprite, fragment, 0);
        }
        if (vertex)
        {
            vertex->declareUniform("mivoModelViewIT", "float4x4");
            vertex->codeStream() << "normal=normalize(mul(mivoModelViewIT,normal));\n";
        }
        if (fragment)
        {
            const std::string ivs = fragment->attributeParameterName(attribute(s_viewMatrixTransposed).attribute());
            const std::string spriteNormal = fragment->newTemporary("float3");
            // Undoes the byte encoding of spritePixel, taking 0..1 back to -1..1.
            fragment->codeStream() << spriteNormal << "=" << sprite << "*2.0-1.0;\n";
            // The w of 0 lets the matrix rotate the normal without translating it.
            fragment->codeStream() << "float3 normal=mul(" << ivs << ",float4(" << spriteNormal << ",0.0)).xyz;\n";
        }
        return;
    }
    if (name == "worldPos")
    {
        program->generateVertexCode("normal");
        program->generateVertexCode("sphereProperties");
        // Goes from the centre along the normal by one radius, which gives the point on the sphere
        // and not the one on the flat quad.
        if (fragment)
            fragment->codeStream() << "float3 worldPos=sphereProperties.xyz+normal.xyz*sphereProperties.w;\n";
        return;
    }
    if (name == "sparkling")
    {
        program->generateVertexCode("particleData");
        // Taken once from the program at hand, so the vertex side writes and the fragment side
        // reads the same interpolated name.
        const std::string sparkle = program->interpolatedTemporary(2);
        if (vertex)
            vertex->codeStream() << sparkle << "=particleData.xy;\n";
        if (fragment)
            fragment->codeStream() << "float2 sparkling=" << sparkle << ";\n";
        return;
    }
    mivoParticleShaderNode::generateVertexCode(name, program);
}
