/*
 * Checks the production's shader programs against the real Cg runtime and GL context. The first
 * test builds each program file by itself; the second binds the vertex and fragment pairs that
 * describedPasses collects from the description files. For each pair it puts a distinct value on a
 * fake node's attribute per binding uniform, has the containers compile, update and bind in that
 * order, and reads the values back out of the current GL program. Expected carries each value from
 * the setup loop to the readback, keyed by uniform name.
 */
#include "render/mivoCgShadingProgram.h"
#include "render/mivoShader.h"
#include "render/mivoShaderParameter.h"
#include "render/mivoShadingProgram.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoShadingProgramPool.h"
#include "tests/support/mivoFakeShadingLinks.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoProductionData.h"
#include "tests/support/mivoTestShader.h"

#include <Cg/cg.h>
#include <Cg/cgGL.h>
#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using mivoShaderCachePrograms = mivoGLAppTestFixture;
using Links = mivoFakeShadingLinks;

// Every program of the production's shader cache compiles with the Cg
// runtime in the profiles the player picks on this machine: the latest
// vertex profile is arbvp1, which the chip class "ATI" makes glslv, and
// fragment programs follow them into GLSL (glslf), never the assembly arbfp1.
TEST_F(mivoShaderCachePrograms, EveryProgramInTheDataFolderCompiles)
{
    mivoProductionData::installCacheFolders();
    const std::filesystem::path folder = "mivo/compiledShaders";
    int compiled[2] = {0, 0};
    const int32_t profiles[2] = {mivoCgRuntime::kProfileGLSLV, mivoCgRuntime::kProfileGLSLF};
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string extension = entry.path().extension().string();
        // A file of another kind ends the test here, so the next line can take whatever is not
        // ".vs" as a fragment program.
        ASSERT_TRUE(extension == ".vs" || extension == ".fs") << entry.path();
        const int32_t kind = extension == ".vs" ? 0 : 1;
        SCOPED_TRACE(entry.path().filename().string());
        // The file's stem is its program number, "13.vs" being 13; std::stoi throws on a stem that
        // does not begin with a number.
        const int32_t id = std::stoi(entry.path().stem().string());
        std::unique_ptr<mivoShadingProgram> program(
            renderer().createShadingProgram(kind, std::string(), id, entry.path().string(), 1, ""));
        // A program that fails is recorded and passed over, so one run names every failing file.
        EXPECT_NE(program, nullptr) << logText();
        if (!program)
            continue;
        ++compiled[kind];
        EXPECT_EQ(static_cast<mivoCgShadingProgram*>(program.get())->profile(), profiles[kind]);
    }
    // An empty folder would run no check in the loop, so each kind must have compiled at least
    // once.
    EXPECT_GT(compiled[0], 0);
    EXPECT_GT(compiled[1], 0);
}

// The vertex and fragment program numbers of every pass of the shader
// descriptions under `root`.
std::set<std::pair<int32_t, int32_t>> describedPasses(const std::filesystem::path& root)
{
    // A set, so a pair named by several descriptions is linked only once.
    std::set<std::pair<int32_t, int32_t>> passes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    {
        if (entry.path().extension() != ".shd")
            continue;
        std::ifstream in(entry.path());
        int32_t count = 0;
        in >> count;
        for (int32_t pass = 0; pass < count && in; ++pass)
        {
            // Each program is written as a binding count, two words per binding, then its number.
            // The text "1 2 1 a 1 b 13 0 94" is one pass: two bindings are skipped, 13 is read,
            // then no bindings and 94, which gives the pair (13, 94).
            int32_t numbers[2] = {-1, -1};
            for (int32_t& number : numbers)
            {
                int32_t bindings = 0;
                in >> bindings;
                // The count is tested before anything is read; the other way round, the last turn
                // would swallow the program number.
                for (std::string word; bindings > 0 && in >> word >> word; --bindings)
                {
                }
                in >> number;
            }
            EXPECT_TRUE(in) << entry.path();
            passes.emplace(numbers[0], numbers[1]);
        }
    }
    return passes;
}

// The GL 2.0 entry points the test reads the linked program with.
struct UniformReader
{
    // Looked up when a UniformReader is made, so a GL context must be current by then.
    PFNGLGETUNIFORMLOCATIONPROC location =
        reinterpret_cast<PFNGLGETUNIFORMLOCATIONPROC>(SDL_GL_GetProcAddress("glGetUniformLocation"));
    PFNGLGETUNIFORMFVPROC floats = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(SDL_GL_GetProcAddress("glGetUniformfv"));
    PFNGLGETUNIFORMIVPROC ints = reinterpret_cast<PFNGLGETUNIFORMIVPROC>(SDL_GL_GetProcAddress("glGetUniformiv"));
    PFNGLACTIVETEXTUREPROC activeTexture =
        reinterpret_cast<PFNGLACTIVETEXTUREPROC>(SDL_GL_GetProcAddress("glActiveTexture"));
};

// A binding uniform's expected content: its floats, or the texture its
// sampler samples.
struct Expected
{
    std::vector<float> floats;
    // Stays 0 for a uniform of floats; the readback tells samplers by it, as glGenTextures never
    // hands out the name 0.
    uint32_t texture = 0;
    // The glGetIntegerv name that tells which texture is bound to the sampler's target.
    GLenum textureBinding = 0;
};

// Every pass that the production's shader descriptions name, linked as one
// GLSL program (glslv with glslf, as profile mode 3 gives the chip class
// "ATI"): the link succeeds, no binding uniform name is declared by both
// programs, and in the linked program each binding uniform holds the value
// of its own program's binding, each sampler the texture of its own.
TEST_F(mivoShaderCachePrograms, EveryPassOfTheDataFolderLinksAsOneGlslProgramWithUniformsOfItsOwn)
{
    mivoProductionData::installCacheFolders();
    const std::set<std::pair<int32_t, int32_t>> passes = describedPasses("mivo");
    ASSERT_GT(passes.size(), 40u);
    const UniformReader gl;
    ASSERT_TRUE(gl.location && gl.floats && gl.ints && gl.activeTexture);

    Links links;
    // Node 1 owns every shader of the loop, and all the attributes below are added to this same
    // node.
    mivoDependencyNode* owner = Links::handle(links.node(1));
    std::vector<GLuint> textures;
    // Steps of a quarter are exact in a float at this size, so the readback can compare for
    // equality. The count runs on over all passes, so a value left from an earlier pass is noticed
    // too.
    float next = 0.25f;
    const auto makeTexture = [&](GLenum target)
    {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(target, texture);
        // One texel is enough: nothing is drawn, and only the texture's name is compared.
        const uint8_t texel[4] = {255, 255, 255, 255};
        if (target == GL_TEXTURE_3D)
            glTexImage3D(target, 0, GL_RGBA8, 1, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        else if (target == GL_TEXTURE_CUBE_MAP)
            for (GLenum face = 0; face < 6; ++face)
                glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             texel);
        else
            glTexImage2D(target, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
        // Leaves the target empty, so that a binding found later does not stem from making the
        // texture.
        glBindTexture(target, 0);
        textures.push_back(texture);
        return texture;
    };

    int tried = 0;
    int linked = 0;
    int checked = 0;
    for (const auto& [vertexId, fragmentId] : passes)
    {
        // A negative number leaves the pass without one of its two programs, so there is no pair
        // to link and it is not counted as tried.
        if (vertexId < 0 || fragmentId < 0)
            continue;
        ++tried;
        SCOPED_TRACE("vertex program " + std::to_string(vertexId) + ", fragment program " + std::to_string(fragmentId));
        mivoTestShader shader(owner, "pass");
        mivoShaderPass* pass = shader.addProgramPass(vertexId, fragmentId, 3);
        // Index 0 is the vertex program and 1 the fragment program, as with `kind` in the loops
        // below.
        mivoShadingProgramContainer* containers[2] = {pass->program(0), pass->program(1)};

        // Each binding uniform gets an attribute of its type whose value no
        // other uniform holds.
        std::map<std::string, Expected> expected[2];
        std::set<std::string> bindingNames[2];
        for (int32_t kind = 0; kind < 2; ++kind)
        {
            // Fetched ahead of the container's own compile, because the program's uniform list
            // decides which bindings are written for it.
            auto* program =
                static_cast<mivoCgShadingProgram*>(renderer().shadingProgramPool()->getProgram(*containers[kind]));
            ASSERT_NE(program, nullptr) << logText();
            ASSERT_EQ(program->profile(), kind == 0 ? mivoCgRuntime::kProfileGLSLV : mivoCgRuntime::kProfileGLSLF);
            std::map<int32_t, std::string> plugs;
            for (const mivoCgProgramUniform& uniform : program->uniforms())
            {
                // Negative for a uniform that is no binding; the test gives those no value and
                // does not check them.
                const int32_t k = bindingOfUniform(kind, uniform.name);
                if (k < 0)
                    continue;
                bindingNames[kind].insert(uniform.name);
                // The kind and the pass number keep plugs apart on the shared node: a uniform x
                // gets "xv1" in the first pass's vertex program and "xf2" in the second pass's
                // fragment program.
                const std::string plug = uniform.name + (kind == 0 ? "v" : "f") + std::to_string(tried);
                plugs[k] = plug;
                Expected& value = expected[kind][uniform.name];
                switch (uniform.type)
                {
                case kMivoShaderParameterFloat:
                    value.floats = {next};
                    links.addFloat(1, plug, next);
                    next += 0.25f;
                    break;
                case kMivoShaderParameterFloat2:
                case kMivoShaderParameterFloat3:
                case kMivoShaderParameterFloat4:
                    // The type's value serves as the number of components, so these constants must
                    // stay equal to their widths.
                    for (int32_t i = 0; i < uniform.type; ++i, next += 0.25f)
                        value.floats.push_back(next);
                    links.addVector(1, plug, value.floats);
                    break;
                case kMivoShaderParameterFloat4x4:
                {
                    // Elements count up in storage order while rows are gathered with a stride of
                    // four. If the first element is 1, row 0 is expected as 1, 2, 3, 4 and row 1
                    // as 1.25, 2.25, 3.25, 4.25; a transposed upload would show 1, 1.25, 1.5, 1.75
                    // instead.
                    Links::Attribute& matrix = links.addAttribute(1, plug, 2);
                    for (float& element : matrix.matrix.m)
                    {
                        element = next;
                        next += 0.25f;
                    }
                    // The linked program keeps a matrix as its four rows.
                    for (int32_t row = 0; row < 4; ++row)
                        for (int32_t column = 0; column < 4; ++column)
                            value.floats.push_back(matrix.matrix.m[column * 4 + row]);
                    break;
                }
                default:
                {
                    // A uniform type without a case above ends the test here rather than going
                    // unchecked.
                    ASSERT_TRUE(isShaderSamplerType(uniform.type)) << uniform.name << " of type " << uniform.type;
                    const GLenum targets[] = {GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP};
                    const GLenum bindings[] = {GL_TEXTURE_BINDING_2D, GL_TEXTURE_BINDING_3D,
                                               GL_TEXTURE_BINDING_CUBE_MAP};
                    // Counted from the 2D sampler type, so both arrays must keep the order of the
                    // sampler constants.
                    const int32_t target = uniform.type - kMivoShaderParameterSampler2D;
                    value.texture = makeTexture(targets[target]);
                    value.textureBinding = bindings[target];
                    // The attribute keeps a pointer to the holder, which `links` must therefore
                    // hold in place while the pass is in use.
                    links.addAttribute(1, plug, 6).texture = &links.addHolder(target + 1, value.texture);
                    break;
                }
                }
            }
            std::ostringstream description;
            // Bindings are listed by position, so gaps need a line as well: plugs at 0 and 2 give
            // the count 3 and an "unused" line for 1. The map is ordered, so its last key is the
            // highest position.
            description << (plugs.empty() ? 0 : plugs.rbegin()->first + 1) << "\n";
            for (int32_t k = 0; !plugs.empty() && k <= plugs.rbegin()->first; ++k)
                description << "1 " << (plugs.count(k) ? plugs[k] : "unused") << "\n";
            std::istringstream text(description.str());
            containers[kind]->readParameterBindings(text);
            ASSERT_TRUE(containers[kind]->compile(nullptr).ok());
        }
        for (const std::string& name : bindingNames[0])
            EXPECT_EQ(bindingNames[1].count(name), 0u) << name << " is a binding uniform of both programs";

        // Bound as the player binds a pass.
        ASSERT_TRUE(containers[0]->updateParameters().ok());
        ASSERT_TRUE(containers[1]->updateParameters().ok());
        // Leaves only the messages of the bind itself for the failure text below.
        clearLog();
        const bool bound = containers[0]->bind().ok() && containers[1]->bind().ok();
        EXPECT_TRUE(bound) << logText();
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        const auto* vertexProgram = static_cast<const mivoCgShadingProgram*>(containers[0]->program());
        // The linked pair is a GL program of its own; finding the vertex program's own id here
        // means the fragment program was not linked in.
        EXPECT_NE(static_cast<GLuint>(current), cgGLGetProgramID(vertexProgram->cgProgram()))
            << "the vertex program is bound alone";
        // Uniforms can only be read from a linked program. A pass that fails here leaves `linked`
        // behind `tried`, which the end of the test reports.
        if (bound && current != 0)
        {
            ++linked;
            for (int32_t kind = 0; kind < 2; ++kind)
            {
                const auto* program = static_cast<const mivoCgShadingProgram*>(containers[kind]->program());
                for (const mivoCgProgramUniform& uniform : program->uniforms())
                {
                    const auto found = expected[kind].find(uniform.name);
                    if (found == expected[kind].end())
                        continue;
                    const Expected& value = found->second;
                    // The name of the uniform in the GLSL text, "<name>[0]" for a
                    // matrix; none for a uniform the program does not read.
                    const char* resource = cgGetParameterResourceName(uniform.parameter);
                    if (!resource)
                        continue;
                    std::string glslName = resource;
                    // Cuts off the index so that each row's own can be added below; without a
                    // bracket, find gives npos and the whole name stays.
                    glslName = glslName.substr(0, glslName.find('['));
                    if (value.texture != 0)
                    {
                        const GLint location = gl.location(static_cast<GLuint>(current), glslName.c_str());
                        if (location < 0)
                            continue; // not read by the program
                        // A sampler uniform holds a texture unit, not a texture, so the check goes
                        // on to ask what is bound to that unit.
                        GLint unit = -1;
                        gl.ints(static_cast<GLuint>(current), location, &unit);
                        gl.activeTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
                        GLint texture = 0;
                        glGetIntegerv(value.textureBinding, &texture);
                        // Back to unit 0, where makeTexture of the next pass expects to bind.
                        gl.activeTexture(GL_TEXTURE0);
                        ++checked;
                        EXPECT_EQ(static_cast<uint32_t>(texture), value.texture)
                            << uniform.name << " of the " << (kind == 0 ? "vertex" : "fragment") << " program";
                        continue;
                    }
                    // A matrix row by row: a row the program does not read is not kept.
                    const bool matrix = uniform.type == kMivoShaderParameterFloat4x4;
                    const size_t width = matrix ? 4 : value.floats.size();
                    for (size_t row = 0; row < (matrix ? 4u : 1u); ++row)
                    {
                        const std::string element = matrix ? glslName + "[" + std::to_string(row) + "]" : glslName;
                        const GLint location = gl.location(static_cast<GLuint>(current), element.c_str());
                        if (location < 0)
                            continue;
                        float values[4] = {0, 0, 0, 0};
                        gl.floats(static_cast<GLuint>(current), location, values);
                        ++checked;
                        // Row 2 of a matrix starts at element 8; anything else has only row 0 and
                        // starts at the beginning.
                        const auto first = value.floats.begin() + static_cast<std::ptrdiff_t>(row * width);
                        EXPECT_EQ(std::vector<float>(values, values + width),
                                  std::vector<float>(first, first + static_cast<std::ptrdiff_t>(width)))
                            << uniform.name << (matrix ? " row " + std::to_string(row) : std::string()) << " of the "
                            << (kind == 0 ? "vertex" : "fragment") << " program";
                    }
                }
            }
        }
        // Done while the shader still lives, as it is destroyed at the end of this turn.
        EXPECT_TRUE(shader.unbindPass(0).ok());
    }
    EXPECT_EQ(linked, tried);
    // Unread uniforms are skipped silently above, so this makes sure that enough comparisons
    // really took place.
    EXPECT_GT(checked, 100) << "binding uniforms read back";
    // Kept until all passes are done: GL may hand out a deleted name again, and then two samplers
    // could expect the same number.
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
} // namespace
