// Proves, on the machine at hand, the pieces the engine is built on: an SDL
// window with a compatibility OpenGL context, the Cg runtime drawing through
// the profile pairings the renderer uses, and OpenAL Soft playing a buffer.
// These are the first tests to fail on a machine that lacks a piece.

#include <gtest/gtest.h>

#include <AL/al.h>
#include <AL/alc.h>
#include <Cg/cg.h>
#include <Cg/cgGL.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
class GLWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        m_window = SDL_CreateWindow("proof", 0, 0, kSize, kSize, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
        m_context = SDL_GL_CreateContext(m_window);
        ASSERT_NE(m_context, nullptr) << SDL_GetError();
        glViewport(0, 0, kSize, kSize);
    }

    void TearDown() override
    {
        if (m_context)
            SDL_GL_DeleteContext(m_context);
        if (m_window)
            SDL_DestroyWindow(m_window);
        // Only what SetUp started: SDL_Quit would stop the video system under
        // everyone else in the process.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    static std::string glString(GLenum name)
    {
        const auto* text = reinterpret_cast<const char*>(glGetString(name));
        return text ? text : "";
    }

    std::array<unsigned char, 3> centrePixel() const
    {
        std::array<unsigned char, 4> rgba{};
        glReadPixels(kSize / 2, kSize / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return {rgba[0], rgba[1], rgba[2]};
    }

    static constexpr int kSize = 64;
    SDL_Window* m_window = nullptr;
    SDL_GLContext m_context = nullptr;
};

TEST_F(GLWindow, CompatibilityContextOffersTheExtensionsWeNeed)
{
    const std::string extensions = glString(GL_EXTENSIONS);
    EXPECT_NE(extensions.find("GL_ATI_fragment_shader"), std::string::npos);
    EXPECT_NE(extensions.find("GL_ARB_vertex_program"), std::string::npos);

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(m_window, &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    Display* display = info.info.x11.display;
    // The swap control is a client-side GLX extension: under Xvfb the
    // screen's string omits it while the client string lists it.
    const std::string glxClient = glXGetClientString(display, GLX_EXTENSIONS);
    EXPECT_NE(glxClient.find("GLX_EXT_swap_control"), std::string::npos);
    // Xvfb refuses to set the swap interval ("not supported"); the renderer
    // treats that as a no-op rather than a failure.

    // Immediate mode works: a compatibility context, not a core profile.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(0.0f, 1.0f, 0.0f);
    glBegin(GL_QUADS);
    glVertex2f(-1, -1);
    glVertex2f(1, -1);
    glVertex2f(1, 1);
    glVertex2f(-1, 1);
    glEnd();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const auto pixel = centrePixel();
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
}

// The vertex program computes the colour; the fragment program only passes
// the varying on. A fixed-function fallback would draw white.
const char* const kVertexSource = R"(
struct Out { float4 position : POSITION; float4 colour : TEXCOORD0; };
Out main(float4 position : POSITION, uniform float4 tint)
{
    Out o;
    o.position = position;
    o.colour = tint * float4(1.0, 0.5, 0.25, 1.0);
    return o;
}
)";

const char* const kFragmentSource = R"(
float4 main(float4 colour : TEXCOORD0) : COLOR { return colour; }
)";

struct ProfilePair
{
    const char* name;
    CGprofile vertex;
    CGprofile fragment; // CG_PROFILE_UNKNOWN: the latest fragment profile
    bool combine;       // bind the pair as one combined program
};

class CgDraw : public GLWindow, public ::testing::WithParamInterface<ProfilePair>
{
};

TEST_P(CgDraw, VaryingColourReachesThePixels)
{
    const ProfilePair pair = GetParam();
    CGcontext context = cgCreateContext();
    ASSERT_NE(context, nullptr);
    const CGprofile fragmentProfile =
        pair.fragment == CG_PROFILE_UNKNOWN ? cgGLGetLatestProfile(CG_GL_FRAGMENT) : pair.fragment;
    ASSERT_NE(fragmentProfile, CG_PROFILE_UNKNOWN);

    CGprogram vertex = cgCreateProgram(context, CG_SOURCE, kVertexSource, pair.vertex, "main", nullptr);
    ASSERT_NE(vertex, nullptr) << cgGetErrorString(cgGetError()) << "\n" << (cgGetLastListing(context) ?: "");
    CGprogram fragment = cgCreateProgram(context, CG_SOURCE, kFragmentSource, fragmentProfile, "main", nullptr);
    ASSERT_NE(fragment, nullptr) << cgGetErrorString(cgGetError()) << "\n" << (cgGetLastListing(context) ?: "");

    CGparameter tint = cgGetNamedParameter(vertex, "tint");
    ASSERT_NE(tint, nullptr);
    cgGLSetParameter4f(tint, 1.0f, 1.0f, 1.0f, 1.0f);

    std::vector<CGprogram> bound;
    if (pair.combine)
    {
        CGprogram combined = cgCombinePrograms2(vertex, fragment);
        ASSERT_NE(combined, nullptr) << cgGetErrorString(cgGetError());
        cgGLLoadProgram(combined);
        cgGLBindProgram(combined);
        bound.push_back(combined);
    }
    else
    {
        cgGLLoadProgram(vertex);
        cgGLLoadProgram(fragment);
        cgGLBindProgram(vertex);
        cgGLBindProgram(fragment);
        bound = {vertex, fragment};
    }
    cgGLEnableProfile(pair.vertex);
    cgGLEnableProfile(fragmentProfile);
    ASSERT_EQ(cgGetError(), CG_NO_ERROR) << cgGetErrorString(cgGetError());

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glBegin(GL_TRIANGLES);
    glVertex4f(-1, -1, 0, 1);
    glVertex4f(3, -1, 0, 1);
    glVertex4f(-1, 3, 0, 1);
    glEnd();
    glFinish();

    cgGLDisableProfile(pair.vertex);
    cgGLDisableProfile(fragmentProfile);
    for (CGprogram program : bound)
        cgGLUnbindProgram(cgGetProgramProfile(program));

    const auto pixel = centrePixel();
    EXPECT_NEAR(pixel[0], 255, 2) << pair.name;
    EXPECT_NEAR(pixel[1], 128, 2) << pair.name;
    EXPECT_NEAR(pixel[2], 64, 2) << pair.name;
    cgDestroyContext(context);
}

INSTANTIATE_TEST_SUITE_P(Profiles, CgDraw,
                         ::testing::Values(ProfilePair{"glslvLatest", CG_PROFILE_GLSLV, CG_PROFILE_UNKNOWN, false},
                                           ProfilePair{"arbvp1arbfp1", CG_PROFILE_ARBVP1, CG_PROFILE_ARBFP1, false},
                                           ProfilePair{"glslvGlslfCombined", CG_PROFILE_GLSLV, CG_PROFILE_GLSLF, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OpenALProof, NullDevicePlaysAGeneratedBuffer)
{
    setenv("ALSOFT_DRIVERS", "null", 1);
    ALCdevice* device = alcOpenDevice(nullptr);
    ASSERT_NE(device, nullptr);
    ALCcontext* context = alcCreateContext(device, nullptr);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(alcMakeContextCurrent(context));

    constexpr int kRate = 22050;
    std::vector<short> samples(kRate / 10);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<short>(8000 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / kRate));

    ALuint buffer = 0, source = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * sizeof(short)),
                 kRate);
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcePlay(source);
    ASSERT_EQ(alGetError(), AL_NO_ERROR);

    ALint state = 0;
    for (int i = 0; i < 200; ++i) // the null device renders in real time: ~100 ms
    {
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED)
            break;
        SDL_Delay(10);
    }
    EXPECT_EQ(state, AL_STOPPED);

    alDeleteSources(1, &source);
    alDeleteBuffers(1, &buffer);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
}
} // namespace
