#include "render/opengl/mivoOpenGLVertexArrays.h"

#include "render/mivoCgShadingProgram.h"
#include "render/mivoStorageKind.h"
#include "render/opengl/mivoOpenGLBuffers.h"
#include "render/opengl/mivoOpenGLEntryPoints.h"
#include "tests/support/mivoGLDrawing.h"
#include "tests/support/mivoGLTestFixture.h"

#include <Cg/cg.h>
#include <Cg/cgGL.h>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A draw reads every vertex array that is enabled, whoever enabled it: on
// Mesa an enabled generic array 0 even stands for the positions of a draw
// that set its own, and an array whose buffer object is gone reads client
// memory at its old offset. Each case leaves arrays behind the way a mesh
// draw could (through the vertex buffers and a glslv program, as the
// production binds them) and then draws one of the back-end's draws, which
// must draw from its own arrays and leave none enabled.
namespace
{
using Pixel = std::array<uint8_t, 4>;
const Pixel kArraysBlack = {0, 0, 0, 255};
const Pixel kArraysWhite = {255, 255, 255, 255};

// glslv feeds the position from generic array 0, the normal from generic
// array 2 and the normal array, the tint from generic array 3 and the colour
// array, and the texture coordinates from generic array 9 and
// texture-coordinate set 1.
const char* const kGlslvSource =
    "void main(float4 position : POSITION, float3 normal : NORMAL, float4 tint : COLOR0, float4 uv : TEXCOORD1,\n"
    "          out float4 outPosition : POSITION, out float4 outColor : COLOR0)\n"
    "{ outPosition = position; outColor = float4(tint.rgb * uv.rgb * normal, 1); }\n";

// Quads in normalised device coordinates, four floats a corner.
std::vector<float> quadCorners(float x0, float x1)
{
    return {x0, -1, 0, 1, x1, -1, 0, 1, x1, 1, 0, 1, x0, 1, 0, 1};
}

std::vector<float> fourTimes(const std::array<float, 4>& value)
{
    std::vector<float> values;
    for (int i = 0; i < 4; ++i)
        values.insert(values.end(), value.begin(), value.end());
    return values;
}

class mivoOpenGLVertexArraysTest : public mivoGLAppTestFixture
{
protected:
    void SetUp() override
    {
        mivoGLAppTestFixture::SetUp();
        m_program = cgCreateProgram(renderer().cgContext(), CG_SOURCE, kGlslvSource, CG_PROFILE_GLSLV, "main", nullptr);
        ASSERT_NE(m_program, nullptr);
        cgGLLoadProgram(m_program);
        for (const char* name : {"position", "normal", "tint", "uv"})
        {
            CGparameter parameter = cgGetNamedParameter(m_program, name);
            ASSERT_NE(parameter, nullptr) << name;
            m_inputs.push_back(std::make_unique<mivoCgShadingProgramVaryingParameter>(name, parameter));
        }
    }

    void TearDown() override
    {
        m_inputs.clear();
        if (m_program)
            cgDestroyProgram(m_program);
        mivoGLAppTestFixture::TearDown();
    }

    mivoShaderVaryingParameter* input(size_t index) { return m_inputs[index].get(); }

    // A vertex buffer of the renderer's, or one reporting to `arrays`.
    std::unique_ptr<mivoOpenGLVertexBuffer> vertexBuffer(const std::vector<float>& data,
                                                         mivoOpenGLVertexArrays* arrays = nullptr)
    {
        std::unique_ptr<mivoOpenGLVertexBuffer> buffer(
            arrays ? new mivoOpenGLVertexBuffer(*arrays)
                   : static_cast<mivoOpenGLVertexBuffer*>(renderer().createVertexBuffer()));
        mivoStatus status;
        buffer->setup(status, 0, eMivoStorageOwned, mivoDigest());
        if (!data.empty())
            buffer->fill(status, data.data(), static_cast<int32_t>(data.size() / 4));
        return buffer;
    }

    // A mesh's draw of a quad over the right half through indices, with the
    // glslv program bound: its own buffers (the corners, then white) feed
    // the inputs `fed`; `during` is what OpenGL has enabled while it draws.
    // The buffers report to `arrays`, the renderer's record without one.
    void drawMesh(mivoOpenGLVertexArrays* arrays, const std::vector<size_t>& fed, const std::string& during)
    {
        std::vector<std::unique_ptr<mivoOpenGLVertexBuffer>> own;
        for (size_t i = 0; i < fed.size(); ++i)
            own.push_back(vertexBuffer(i == 0 ? quadCorners(0.0f, 1.0f) : fourTimes({1, 1, 1, 1}), arrays));
        std::unique_ptr<mivoIndexBuffer> indices(arrays ? new mivoOpenGLIndexBuffer(*arrays)
                                                        : renderer().createIndexBuffer());
        mivoStatus status;
        indices->setup(status, 0, eMivoStorageOwned, mivoDigest());
        const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        indices->fill(status, triangles, 6);
        bindProgram(true);
        for (size_t i = 0; i < own.size(); ++i)
            own[i]->bind(status, input(fed[i]));
        indices->bind(status);
        indices->draw(status, 0, 6, GL_TRIANGLES);
        EXPECT_TRUE(status.ok());
        EXPECT_EQ(enabledArrays(), during);
        for (size_t i = 0; i < own.size(); ++i)
            own[i]->unbind(status, input(fed[i]));
        indices->unbind(status);
        bindProgram(false);
    }

    void bindProgram(bool bound)
    {
        if (bound)
        {
            cgGLEnableProfile(CG_PROFILE_GLSLV);
            cgGLBindProgram(m_program);
        }
        else
        {
            cgGLUnbindProgram(CG_PROFILE_GLSLV);
            cgGLDisableProfile(CG_PROFILE_GLSLV);
        }
    }

    // Every vertex array OpenGL has enabled, by slot name.
    std::string enabledArrays() const
    {
        const auto attributeValue = reinterpret_cast<PFNGLGETVERTEXATTRIBIVARBPROC>(
            m_glWindow.procAddress("GL_ARB_vertex_program", "glGetVertexAttribivARB"));
        std::string names;
        const auto add = [&names](bool enabled, const std::string& name)
        {
            if (enabled)
                names += (names.empty() ? "" : " ") + name;
        };
        add(glIsEnabled(GL_VERTEX_ARRAY), "position");
        add(glIsEnabled(GL_NORMAL_ARRAY), "normal");
        add(glIsEnabled(GL_COLOR_ARRAY), "colour");
        for (int set = 0; set < 8; ++set)
        {
            mivoGL::glClientActiveTextureARB(GL_TEXTURE0_ARB + set);
            add(glIsEnabled(GL_TEXTURE_COORD_ARRAY), "texCoord" + std::to_string(set));
        }
        mivoGL::glClientActiveTextureARB(GL_TEXTURE0_ARB);
        GLint count = 0;
        glGetIntegerv(GL_MAX_VERTEX_ATTRIBS_ARB, &count);
        for (GLuint index = 0; index < static_cast<GLuint>(count); ++index)
        {
            GLint enabled = 0;
            attributeValue(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED_ARB, &enabled);
            add(enabled != 0, "generic" + std::to_string(index));
        }
        return names;
    }

    static Pixel pixel(int x, int y)
    {
        Pixel rgba{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    CGprogram m_program = nullptr;
    std::vector<std::unique_ptr<mivoCgShadingProgramVaryingParameter>> m_inputs;
};

// What a case leaves behind: the buffers it still holds.
using Leftovers = std::vector<std::unique_ptr<mivoOpenGLVertexBuffer>>;

// Each leftover and each draw is given the record the test's buffers
// report to: null for the renderer's.
struct LeftoverCase
{
    const char* name;
    std::function<Leftovers(mivoOpenGLVertexArrays*)> leave;
};

struct DrawCase
{
    const char* name;
    // Draws white over the right half of the window, or all of it.
    std::function<void(mivoOpenGLVertexArrays*)> draw;
    bool coversLeftHalf;
};

// Every draw of a group after every leftover of it.
struct CaseGroup
{
    // The buffers report to a record of the test's own, so that a case can
    // leave arrays enabled that no bound vertex buffer claims, and the
    // glslv program is bound before the leftovers are left; else they report
    // to the renderer's record, and the leftovers still bound are unbound
    // after the draw.
    bool ownRecord;
    std::vector<LeftoverCase> leftovers;
    std::vector<DrawCase> draws;
};

TEST_F(mivoOpenGLVertexArraysTest, EveryDrawReadsOnlyTheArraysItSets)
{
    // The leftovers' positions cover the left half in red: a draw that read
    // them would colour it or miss its own half. Through the test's own
    // record the mesh feeds the position, tint and texture coordinates and
    // leaves the normal to the current normal, white: an array left enabled
    // beside them (the normal reads red) would tint the mesh and stay
    // enabled.
    const std::vector<float> leftHalf = quadCorners(-1.0f, 0.0f);
    const std::vector<float> red = fourTimes({1, 0, 0, 1});
    const std::vector<float> ones = fourTimes({1, 1, 1, 1});
    // Four buffers with the data bound to the inputs in turn, and deleted.
    const auto deletedWhileBound = [&](mivoOpenGLVertexArrays* arrays, const std::vector<float>* const(&data)[4])
    {
        mivoStatus status;
        for (size_t i = 0; i < 4; ++i)
            vertexBuffer(*data[i], arrays)->bind(status, input(i));
        return Leftovers();
    };
    const CaseGroup groups[] = {
        {false,
         {{"a buffer never filled, bound and unbound",
           [&](mivoOpenGLVertexArrays*)
           {
               Leftovers held;
               held.push_back(vertexBuffer({}));
               mivoStatus status;
               held.back()->bind(status, input(0));
               EXPECT_TRUE(status.failed());
               held.back()->unbind(status, input(0));
               EXPECT_TRUE(status.failed());
               return held;
           }},
          {"buffers deleted while bound",
           [&](mivoOpenGLVertexArrays* arrays) {
               return deletedWhileBound(arrays, {&leftHalf, &ones, &red, &ones});
           }},
          {"buffers bound and never unbound",
           [&](mivoOpenGLVertexArrays*)
           {
               const std::vector<float>* data[] = {&leftHalf, &ones, &red, &ones};
               Leftovers held;
               mivoStatus status;
               for (size_t i = 0; i < 4; ++i)
               {
                   held.push_back(vertexBuffer(*data[i]));
                   held.back()->bind(status, input(i));
               }
               return held;
           }},
          {"one buffer bound to two inputs, both unbound",
           [&](mivoOpenGLVertexArrays*)
           {
               Leftovers held;
               held.push_back(vertexBuffer(leftHalf));
               mivoStatus status;
               held.back()->bind(status, input(0));
               held.back()->bind(status, input(2));
               held.back()->unbind(status, input(0));
               held.back()->unbind(status, input(2));
               EXPECT_EQ(enabledArrays(), "");
               return held;
           }}},
         {{"a quad",
           [&](mivoOpenGLVertexArrays*) {
               mivoGLDrawing::quad(renderer(), 0.0f, -1.0f, 1.0f, 1.0f, {1, 1, 1, 1});
           },
           false},
          {"a polygon",
           [&](mivoOpenGLVertexArrays*)
           {
               std::vector<float> block = fourTimes({1, 1, 1, 1});
               const std::vector<float> corners = quadCorners(0.0f, 1.0f);
               block.insert(block.end(), corners.begin(), corners.end());
               renderer().drawPolygon(block.data(), 4, eMivoVertexPosition | eMivoVertexColor);
           },
           false},
          {"the start-up picture",
           [&](mivoOpenGLVertexArrays*)
           {
               glColor4f(1, 1, 1, 1);
               renderer().drawStartupPicture(0);
           },
           true},
          {"a mesh's elements",
           [&](mivoOpenGLVertexArrays* arrays) {
               drawMesh(arrays, {0, 1, 2, 3}, "normal colour texCoord1 generic0 generic2 generic3 generic9");
           },
           false}}},
        {true,
         {{"arrays another draw fed and left enabled",
           [&](mivoOpenGLVertexArrays* arrays)
           {
               Leftovers held;
               held.push_back(vertexBuffer(red, arrays));
               mivoGL::glBindBufferARB(GL_ARRAY_BUFFER_ARB, held.back()->glName());
               arrays->feed(arrays->kNormal, held.back()->glName(), nullptr);
               arrays->feed(arrays->kTexCoord0, held.back()->glName(), nullptr);
               mivoGL::glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
               EXPECT_EQ(enabledArrays(), "normal texCoord0");
               return held;
           }},
          {"buffers deleted while bound",
           [&](mivoOpenGLVertexArrays* arrays)
           {
               Leftovers none = deletedWhileBound(arrays, {&leftHalf, &red, &red, &ones});
               EXPECT_EQ(enabledArrays(), "") << "a deleted buffer's arrays are disabled at once";
               return none;
           }}},
         {{"a mesh's elements without normals",
           [&](mivoOpenGLVertexArrays* arrays)
           {
               glNormal3f(1, 1, 1);
               drawMesh(arrays, {0, 2, 3}, "colour texCoord1 generic0 generic3 generic9");
           },
           false}}},
    };

    for (const CaseGroup& group : groups)
        for (const LeftoverCase& leftover : group.leftovers)
            for (const DrawCase& draw : group.draws)
            {
                SCOPED_TRACE(std::string(draw.name) + " after " + leftover.name);
                mivoOpenGLVertexArrays ownRecord;
                mivoOpenGLVertexArrays* arrays = group.ownRecord ? &ownRecord : nullptr;
                mivoGLDrawing::plainState(renderer(), kWidth, kHeight);
                renderer().setCullFace(false);
                renderer().setClearColor(0, 0, 0, 1);
                renderer().clear(1);
                if (group.ownRecord)
                    bindProgram(true);
                Leftovers held = leftover.leave(arrays);
                draw.draw(arrays);
                glFinish();
                EXPECT_EQ(pixel(48, 32), kArraysWhite);
                EXPECT_EQ(pixel(16, 32), draw.coversLeftHalf ? kArraysWhite : kArraysBlack);
                EXPECT_EQ(enabledArrays(), "");

                mivoStatus status;
                if (!group.ownRecord)
                    for (size_t i = 0; i < held.size() && i < m_inputs.size(); ++i)
                        held[i]->unbind(status, input(i));
                EXPECT_EQ(enabledArrays(), "");
                held.clear();
                EXPECT_EQ(enabledArrays(), "");
                EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            }
}
} // namespace
