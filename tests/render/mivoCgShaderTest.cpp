/*
 * Each test writes a shader description as text, lets a shader load it, and then checks the
 * passes, bindings and program numbers it holds along with the exact lines it left in the log.
 * Later stages build on the load: compile fetches programs through the pool of the fake renderer,
 * bindPass fills in the values of the bound uniforms, and serialize writes the description back.
 * The fixture attaches that renderer to the application and owns it, so the shaders made in the
 * test bodies are destroyed before it. Most tests use a shader without a node, whose description
 * is found through the file name of the path given to load.
 */
#include "render/mivoCgShader.h"

#include "app/mivoPreviewPipeline.h"
#include "core/mivoLogTime.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoShadingProgramPool.h"
#include "tests/support/mivoFakeCgRenderer.h"
#include "tests/support/mivoSceneFixture.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace
{
// Shader descriptions read and written against programs of a fake Cg runtime.
class mivoCgShaderTest : public mivoSceneFixture
{
protected:
    // Runs before each test body, so every test starts with a renderer attached and program files
    // that compile can open.
    void SetUp() override
    {
        m_app.setRenderer(&renderer);
        // These are the numbers the descriptions use: an id and the ending .vs or .fs together
        // name one file, so program 3 of a vertex container is 3.vs and program 4 of a fragment
        // container is 4.fs.
        for (const char* name : {"3.vs", "4.fs", "5.vs", "6.fs"})
            writeFile(std::string("mivo/compiledShaders/") + name, "program " + std::string(name));
    }
    // The renderer is a member of this class while m_app comes from the base class and outlives
    // it, so the pointer is taken back before the renderer is destroyed.
    void TearDown() override { m_app.setRenderer(nullptr); }

    // The log's errors and warnings, without the loose files read.
    static std::vector<std::string> problems()
    {
        std::vector<std::string> lines = logLinesWithoutLocalReads();
        // rfind with position 0 can match only at the start of the line, which makes this a prefix
        // test. Everything that is not an INFO line stays, in log order, so comparing the result
        // with a whole vector also catches unexpected extra lines.
        std::erase_if(lines, [](const std::string& line) { return line.rfind("INFO: ", 0) == 0; });
        return lines;
    }

    // Writes the text to the one description file that the path "shaders/test.cg" leads to,
    // replacing that of an earlier call, and loads it into a shader with no node. The shader is
    // returned even when loading fails, so that a test can look at what is left of it; the status
    // of the latest load is in m_loadStatus.
    std::unique_ptr<mivoCgShader> loadStatic(const std::string& description, int32_t profileMode = 1)
    {
        writeFile("mivo/staticShaders/test.shd", description);
        auto shader = std::make_unique<mivoCgShader>(nullptr, "test");
        m_loadStatus = shader->load("shaders/test.cg", profileMode);
        return shader;
    }

    mivoFakeCgRenderer renderer;
    mivoStatus m_loadStatus;
};

TEST_F(mivoCgShaderTest, DescriptionsGivePassesWithBindingsAndProgramFiles)
{
    // The text reads as a pass count, then for each pass its vertex and its fragment program, each
    // given as a binding count, that many "node plug" lines and a program number. Here pass 0 has
    // vertex program 3 with the binding "10 a" and fragment program 4 with none; pass 1 has vertex
    // program 5 and a fragment program with two bindings and the number -1.
    auto shader = loadStatic("2\n"
                             "1\n10 a\n3\n"
                             "0\n4\n"
                             "0\n5\n"
                             "2\n10 t\n11 pts[1]\n-1\n",
                             3);
    ASSERT_TRUE(m_loadStatus.ok());
    ASSERT_EQ(shader->passCount(), 2);
    EXPECT_EQ(shader->profileMode(), 3);
    // The first argument picks the stage, 0 for vertex and 1 for fragment; the second is the pass,
    // counted from 0.
    const mivoShadingProgramContainer* vertex = shader->program(0, 0);
    ASSERT_NE(vertex, nullptr);
    EXPECT_EQ(vertex->programId(), 3);
    EXPECT_EQ(vertex->sourceFileName(), "./mivo/compiledShaders/3.vs");
    ASSERT_EQ(vertex->bindings().size(), 1u);
    EXPECT_EQ(vertex->bindings()[0].plugName, "a");
    EXPECT_EQ(shader->program(1, 0)->sourceFileName(), "./mivo/compiledShaders/4.fs");
    EXPECT_EQ(shader->program(0, 1)->programId(), 5);
    const mivoShadingProgramContainer* lastFragment = shader->program(1, 1);
    // The number -1 in the text is held as id 0, meaning no program, and gives an empty source
    // file name. Its bindings are still kept.
    EXPECT_EQ(lastFragment->programId(), 0);
    EXPECT_EQ(lastFragment->sourceFileName(), "");
    EXPECT_EQ(lastFragment->bindings()[1].nodeId, 11);
    EXPECT_EQ(lastFragment->profileMode(), 3);
    // With two passes the valid indices are 0 and 1; index 2 gives a null container and a failed
    // status.
    EXPECT_EQ(shader->program(0, 2), nullptr);
    EXPECT_TRUE(shader->unbindPass(2).failed());

    // Pass 0 compiles; pass 1's fragment container names no program.
    EXPECT_TRUE(shader->compile().failed());
    // The failed status covers the shader as a whole: programs reached before the fault stay
    // loaded, including the vertex program of the failing pass.
    EXPECT_TRUE(shader->program(0, 0)->isLoaded());
    EXPECT_TRUE(shader->program(0, 1)->isLoaded());

    // A second shader naming the same numbers shares the compiled programs.
    auto again = loadStatic("1\n0\n3\n0\n4\n");
    ASSERT_TRUE(again->compile().ok());
    EXPECT_EQ(again->program(0, 0)->program(), shader->program(0, 0)->program());
    // The pool holds programs 3, 4 and 5. The second shader adds none, although it was loaded with
    // profile mode 1 and the first with mode 3.
    EXPECT_EQ(renderer.shadingProgramPool()->programs().size(), 3u);
}

TEST_F(mivoCgShaderTest, StaticNamesComeFromThePathsFileName)
{
    struct Case
    {
        const char* path;
        const char* staticName;
    };
    // Only the last ending of the last path part is dropped: "a/b.c.cg" keeps "b.c", and the dot
    // in "dir.x/name" belongs to a folder, so "name" stays whole.
    for (const Case& c : {Case{"shaders/cameraShader.cg", "cameraShader"}, Case{"a/b.c.cg", "b.c"},
                          Case{"plain", "plain"}, Case{"dir.x/name", "name"}})
    {
        mivoCgShader shader(nullptr, "s");
        // The status is not looked at, because the test writes no description for these paths; the
        // names are set by load either way. The shader's own name "s" must not appear in them.
        shader.load(c.path, 1);
        EXPECT_EQ(shader.staticName(), c.staticName) << c.path;
        EXPECT_EQ(shader.descriptionPath(), std::string("./mivo/staticShaders/") + c.staticName + ".shd");
    }
}

TEST_F(mivoCgShaderTest, AMissingDescriptionIsNamedOnceAsAShaderThatCannotBeUsed)
{
    mivoCgShader shader(nullptr, "s");
    // Gives the shader a pass beforehand, so that the count of 0 below shows that a failed load
    // drops the passes held before it.
    shader.addPass();
    EXPECT_TRUE(shader.load("shaders/absent.cg", 1).failed());
    EXPECT_EQ(shader.passCount(), 0);
    EXPECT_EQ(problems(), (std::vector<std::string>{"ERROR: file not found: ./mivo/staticShaders/absent.shd",
                                                    "ERROR: shader description not found: "
                                                    "./mivo/staticShaders/absent.shd: the shader cannot be used, so "
                                                    "the meshes it shades are not drawn (static shader absent)"}))
        << logText();
    // Without passes there is nothing to compile, so compile succeeds, while binding pass 0 fails
    // because no such pass exists.
    EXPECT_TRUE(shader.compile().ok());
    EXPECT_TRUE(shader.bindPass(0).failed());
    EXPECT_FALSE(shader.isPassValid(0));
}

// Each description with one fault, as the writer would never write it: the
// fault is named with its line, the shader is refused whole (or, for words
// after the last pass, keeps its passes), and it is said once that the
// shader cannot be used. No program other than those the text names is bound.
TEST_F(mivoCgShaderTest, AFaultOfADescriptionIsNamedAtItsLineAndNeverBindsAnotherProgram)
{
    struct Case
    {
        const char* what;
        std::string text;
        // The fault's words; the line of the log ends with the place.
        std::string fault;
        int32_t line;
        // Passes kept: -1 when the shader is refused.
        int32_t passes = -1;
    };
    const std::string place = " in shader description ./mivo/staticShaders/test.shd line ";
    // A binding is recognised by having two words on its line, which is how a wrong count can be
    // told from a wrong program number. With the count 3 before "10 a", "11 b" and "4", the third
    // line has one word, so two bindings are reported. The text with the NUL byte is built with
    // its length of 11, since a plain literal would end at that byte and the case would test
    // nothing.
    const Case cases[] = {
        {"empty", "", "the text holds no pass count", 1},
        {"only blanks and line ends", " \n\r\n", "the text holds no pass count", 1},
        {"truncated in a program", "1\n0\n3\n",
         "the text ends before the binding count of the fragment program of pass 1", 3},
        {"truncated in a binding list", "1\n0\n3\n2\n10 a\n",
         "the text ends before the program number of the fragment program of pass 1", 5},
        {"pass count 2 of 1 pass", "2\n0\n3\n0\n4\n",
         "the pass count 2 disagrees with the 1 pass the text holds, which ends at line 5", 1},
        {"pass count -1", "-1\n0\n3\n0\n4\n", "the pass count -1 is below 0", 1},
        {"an absurd pass count", "2000000000\n0\n3\n0\n4\n",
         "the pass count 2000000000 disagrees with the 1 pass the text holds, which ends at line 5", 1},
        {"a pass count beyond integers", "1e10\n0\n3\n0\n4\n", "the pass count \"1e10\" is no whole 32-bit integer", 1},
        {"a program number with a tail", "1\n0\n3x\n0\n4\n",
         "the program number of the vertex program of pass 1 \"3x\" is a number with a tail", 3},
        {"the last number with a tail", "1\n0\n3\n0\n4x\n",
         "the program number of the fragment program of pass 1 \"4x\" is a number with a tail", 5},
        {"a NUL byte", std::string("1\n0\n3\n0\n4\0\n", 11),
         "the program number of the fragment program of pass 1 \"4\\x00\" is a number with a tail", 5},
        {"a binding count one short", "1\n0\n3\n1\n10 a\n11 b\n4\n",
         "the binding count 1 of the fragment program of pass 1 disagrees with the 2 bindings from line 5 to line 6",
         4},
        {"a binding count one over", "1\n0\n3\n3\n10 a\n11 b\n4\n",
         "the binding count 3 of the fragment program of pass 1 disagrees with the 2 bindings from line 5 to line 6: "
         "line 7 holds \"4\" alone, where a binding should stand",
         4},
        {"a binding's plug name left out", "1\n0\n3\n2\n10 a\n11\n4\n",
         "the binding count 2 of the fragment program of pass 1 disagrees with the 1 binding on line 5: line 6 "
         "holds \"11\" alone, where a binding should stand",
         4},
        {"a negative binding count", "1\n-1\n3\n0\n4\n",
         "the binding count -1 of the vertex program of pass 1 is below 0", 2},
        {"a binding count not alone", "1\n0 0\n3\n0\n4\n",
         "the binding count of the vertex program of pass 1 \"0\" is followed on its line by 1 word, from \"0\"", 2},
        {"a node id that is no number", "1\n0\n3\n1\nten a\n4\n",
         "the node id of binding 0 of the fragment program of pass 1 \"ten\" is no number", 5},
        {"a word after a plug name", "1\n0\n3\n1\n10 a a\n4\n",
         "the plug name \"a\" of binding 0 of the fragment program of pass 1 is followed on its line by 1 word, from "
         "\"a\"",
         5},
        {"a one-line description", "1 0 3 0 4", "the pass count \"1\" is followed on its line by 4 words, from \"0\"",
         1},
        {"words after the last pass", "1\n0\n3\n0\n4\n7 extra\n",
         "the text goes on after the 1 pass that the pass count of line 1 gives: 2 words from \"7\" are not read", 6,
         1},
        {"a pass count lower than the passes written", "1\n0\n3\n0\n4\n0\n5\n0\n6\n",
         "the text goes on after the 1 pass that the pass count of line 1 gives: 4 words from \"0\" are not read", 6,
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The log is compared as a whole below, so the lines of the previous case have to go
        // first.
        clearLog();
        auto shader = loadStatic(c.text);
        // A refused case has passes at -1, which becomes an expected count of 0.
        EXPECT_EQ(shader->passCount(), std::max(c.passes, 0));
        EXPECT_EQ(m_loadStatus.ok(), c.passes >= 0);
        std::vector<std::string> expected = {"ERROR: broken shader description: " + c.fault + place +
                                             std::to_string(c.line) + " (static shader test)"};
        // Surplus words after the last pass are reported but leave the shader usable, so only
        // refused cases add this second line.
        if (c.passes < 0)
            expected.push_back(
                "ERROR: the shader cannot be used, so the meshes it shades are not drawn (static shader test)");
        EXPECT_EQ(problems(), expected);
        // Runs only for the cases that keep their pass. In the one that goes on with programs 5
        // and 6, the pass must still hold 3 and 4.
        for (int32_t pass = 0; pass < shader->passCount(); ++pass)
        {
            EXPECT_EQ(shader->program(0, pass)->programId(), 3);
            EXPECT_EQ(shader->program(1, pass)->programId(), 4);
        }
    }

    // A byte-order mark and lines ended by CR alone or CR LF read as if absent.
    for (const std::string text : {"\xEF\xBB\xBF"
                                   "1\n0\n3\n1\n10 a\n4\n",
                                   "1\r0\r3\r1\r10 a\r4\r", "1\r\n0\r\n3\r\n1\r\n10 a\r\n4"})
    {
        clearLog();
        auto shader = loadStatic(text);
        ASSERT_EQ(shader->passCount(), 1) << logText();
        EXPECT_EQ(shader->program(0, 0)->programId(), 3);
        // The third text ends right after this number, so the last line needs no line end.
        EXPECT_EQ(shader->program(1, 0)->programId(), 4);
        ASSERT_EQ(shader->program(1, 0)->bindings().size(), 1u);
        EXPECT_EQ(shader->program(1, 0)->bindings()[0].plugName, "a");
        EXPECT_EQ(shader->program(1, 0)->bindings()[0].line, 5);
        EXPECT_TRUE(problems().empty()) << logText();
    }
}

// A shader that cannot be used fails at every compile, frame after frame: it
// is said once, with no count of repeats, until the shader is loaded again.
TEST_F(mivoCgShaderTest, AShaderThatCannotBeUsedIsSaidOnceUntilItIsLoadedAgain)
{
    // The closing line-break tag is part of the text searched for, so a message with more words
    // added at its end would not be counted.
    const std::string unusable =
        "ERROR: the shader cannot be used, so the meshes it shades are not drawn (static shader test)<br>";
    // The fragment program names no program: the pass never compiles.
    auto shader = loadStatic("1\n0\n3\n0\n-1\n");
    // A program number of -1 is valid in a description, so the load succeeds and the fault shows
    // only at compile.
    ASSERT_TRUE(m_loadStatus.ok()) << logText();
    for (int frame = 0; frame < 2; ++frame)
    {
        // Starting a new log frame before each compile shows that the message is held back by the
        // shader across frames, not merely merged with its repeats inside one frame.
        mivoLogNewFrame();
        EXPECT_TRUE(shader->compile().failed());
    }
    EXPECT_EQ(logCount(unusable), 1) << logText();
    EXPECT_EQ(logText().find(" more times"), std::string::npos) << logText();

    ASSERT_TRUE(shader->load("shaders/test.cg", 1).ok());
    EXPECT_TRUE(shader->compile().failed());
    // One message from before the reload and one after it: loading makes the shader ready to
    // report again, even though the text has not changed.
    EXPECT_EQ(logCount(unusable), 2) << logText();
}

TEST_F(mivoCgShaderTest, ADescriptionPastItsBoundIsRefusedUnread)
{
    // Sparse: nothing is written past a whole description.
    writeFile("mivo/staticShaders/large.shd", "1\n0\n3\n0\n4\n");
    // Growing the file fills it with zero bytes after a complete, valid description. The size is
    // one byte over the bound, the smallest that must be refused, and the expected message speaks
    // of the size alone, not of a broken text.
    std::filesystem::resize_file("mivo/staticShaders/large.shd", mivoCgShader::kMaxDescriptionBytes + 1);
    mivoCgShader large(nullptr, "large");
    EXPECT_TRUE(large.load("shaders/large.cg", 1).failed());
    EXPECT_EQ(large.passCount(), 0);
    EXPECT_EQ(logCount("ERROR: shader description ./mivo/staticShaders/large.shd refused: its " +
                       std::to_string(mivoCgShader::kMaxDescriptionBytes + 1) + " bytes pass the " +
                       std::to_string(mivoCgShader::kMaxDescriptionBytes) + " bytes a shader description may have"),
              1)
        << logText();
    EXPECT_EQ(logCount("ERROR: the shader cannot be used, so the meshes it shades are not drawn (static shader large)"),
              1);
}

TEST_F(mivoCgShaderTest, SerializingWritesWhatLoadingReads)
{
    const std::string description = "2\n"
                                    "1\n10 a\n3\n"
                                    "0\n4\n"
                                    "2\n10 t\n11 pts[1]\n5\n"
                                    "0\n-1\n";
    auto shader = loadStatic(description);
    ASSERT_TRUE(m_loadStatus.ok());
    // Removed so that the text read back below can only come from serialize.
    std::filesystem::remove("mivo/staticShaders/test.shd");
    ASSERT_TRUE(shader->serialize().ok());
    // The round trip is exact to the byte, including the -1 that is held as id 0 in between.
    EXPECT_EQ(readFile("mivo/staticShaders/test.shd"), description);
    // Writing also enters the file in the pipeline's list of cache files, under the path with its
    // leading "./".
    EXPECT_EQ(m_app.pipeline()->cacheFiles(0).count("./mivo/staticShaders/test.shd"), 1u);

    // Compiled, the numbers come from the shared programs; a container
    // without one still writes "-1".
    shader->compile();
    ASSERT_TRUE(shader->serialize().ok());
    // The argument is read before loadStatic writes the same file again, so the text under test is
    // the one serialize wrote after the compile.
    auto reloaded = loadStatic(readFile("mivo/staticShaders/test.shd"));
    ASSERT_EQ(reloaded->passCount(), 2);
    EXPECT_EQ(reloaded->program(0, 0)->programId(), 3);
    EXPECT_EQ(reloaded->program(0, 1)->programId(), 5);
    EXPECT_EQ(reloaded->program(1, 1)->programId(), 0);

    std::filesystem::remove_all("mivo/staticShaders");
    // A folder now stands where the file should go, so it cannot be opened for writing. The folder
    // inside it keeps it from being empty, so a plain remove would not clear the way either.
    std::filesystem::create_directories("mivo/staticShaders/test.shd/blocked");
    EXPECT_TRUE(shader->serialize().failed());
    EXPECT_EQ(logCount("failed to write shader description: ./mivo/staticShaders/test.shd"), 1);
}

TEST_F(mivoCgShaderTest, NodeShadersLiveInTheirScenesFolderAndBindNodeAttributes)
{
    // Creates the node with id 10 and the name lamp in the scene harbour; scene, node and shader
    // name together make up the description path checked below.
    ASSERT_TRUE(loadFiles("harbour", "CN testBase 10 lamp -e\n", "").ok());
    mivoDependencyNode* lamp = m_scene.findById(10);
    ASSERT_NE(lamp, nullptr);
    mivoCgShader shader(lamp, "sp");
    EXPECT_EQ(shader.descriptionPath(), "./mivo/harbour/shaders/lamp_sp.shd");

    // The fragment program's only binding, "10 t", goes to this first parameter. The parameters
    // have to be set before compile, when the programs are made.
    renderer.cg.parameters = {mivoFakeCgRuntime::uniform("p0", mivoCgRuntime::kTypeFloat3)};
    writeFile("mivo/harbour/shaders/lamp_sp.shd", "1\n0\n3\n1\n10 t\n4\n");
    // Reads the description from the path checked above without being given a source path, unlike
    // load.
    ASSERT_TRUE(shader.loadDescription().ok());
    ASSERT_TRUE(shader.compile().ok());
    ASSERT_TRUE(shader.bindPass(0).ok());
    EXPECT_TRUE(shader.isPassValid(0));
    float value[3] = {};
    // The value is held as raw bytes, so it is copied into floats here. Checking the third float
    // shows that the whole vector arrived and not only its first component.
    std::memcpy(value, shader.program(1, 0)->values().value(0), sizeof value);
    EXPECT_EQ(value[2], 3.0f) << "uniform p0 reads the lamp's attribute t, (1, 2, 3)";
    EXPECT_TRUE(shader.unbindPass(0).ok());
}

TEST_F(mivoCgShaderTest, ABindingsFaultIsNamedWithItsDescriptionLineAndTheShadersNode)
{
    ASSERT_TRUE(loadFiles("harbour", "CN testBase 10 lamp -e\n", "").ok());
    mivoDependencyNode* lamp = m_scene.findById(10);
    ASSERT_NE(lamp, nullptr);
    using Fake = mivoFakeCgRuntime;
    renderer.cg.parameters = {Fake::uniform("p0", mivoCgRuntime::kTypeFloat3),
                              Fake::uniform("p1", mivoCgRuntime::kTypeFloat3),
                              Fake::uniform("p2", mivoCgRuntime::kTypeFloat)};
    writeFile("mivo/harbour/shaders/lamp_sp.shd", "1\n0\n3\n3\n999 t\n10 nothing\n10 t\n4\n");
    mivoCgShader shader(lamp, "sp");
    // The path given here does not choose the description: a shader with a node reads the one in
    // its scene's folder.
    ASSERT_TRUE(shader.load("shaders/lamp.cg", 1).ok());
    const std::string at = " in shader description ./mivo/harbour/shaders/lamp_sp.shd line ";
    const std::string owner = " (scene harbour, node lamp, shader sp)";

    // A binding to no node is told from one to no attribute of its node;
    // their parameters are left to the node, as unbound ones are.
    clearLog();
    // Neither of the two unresolved bindings makes the compile fail; each is logged with its own
    // line.
    EXPECT_TRUE(shader.compile().ok());
    EXPECT_EQ(problems(), (std::vector<std::string>{
                              "ERROR: unknown attribute: t: the scene holds no node of id 999" + at + "5" + owner,
                              "ERROR: unknown attribute: nothing: node lamp (id 10) has no attribute of that name" +
                                  at + "6" + owner}));

    // The float p2 bound to the vector t fails the pass when it is bound:
    // from then on nothing is drawn with the shader, which is said once.
    clearLog();
    // Bound twice, with an unbind in between, to show that the second failure adds no lines to the
    // log. The pass stays invalid both times.
    shader.bindPass(0);
    EXPECT_FALSE(shader.isPassValid(0));
    shader.unbindPass(0);
    shader.bindPass(0);
    EXPECT_FALSE(shader.isPassValid(0));
    EXPECT_EQ(problems(), (std::vector<std::string>{
                              "ERROR: shader requested: float and got: float3 (t)" + at + "7" + owner,
                              "ERROR: the shader cannot be used, so the meshes it shades are not drawn" + owner}));
}

// A vertex program must write every value its fragment program reads, with
// as many floats: otherwise the fragment program reads what is undefined
// and the pass draws garbage, or nothing. Such a pass is refused by name.
TEST_F(mivoCgShaderTest, APassWhoseFragmentProgramReadsWhatItsVertexProgramDoesNotWriteIsNamed)
{
    using Fake = mivoFakeCgRuntime;
    // The fake runtime gives every program the same parameters: the vertex
    // program writes the outputs, the fragment program reads the inputs.
    const auto value = [](const char* name, int32_t direction, const char* semantic, int32_t type)
    {
        // Starts from the fake runtime's varying parameter and then sets the semantic and the
        // type, the two things by which outputs and inputs are matched; names serve only for the
        // messages.
        Fake::Parameter parameter = Fake::varying(name, direction);
        parameter.semantic = semantic;
        parameter.type = type;
        return parameter;
    };
    const int32_t out = mivoCgRuntime::kDirectionOut;
    const int32_t in = mivoCgRuntime::kDirectionIn;
    struct Case
    {
        const char* what;
        std::vector<Fake::Parameter> parameters;
        // Empty when the programs fit.
        std::string misfit;
    };
    // Semantics match whatever their case, and a missing number counts as 0, so "texcoord" feeds
    // TEXCOORD0. Reading fewer floats than were written is accepted. When two outputs share a
    // semantic the wider one counts: 2 and 4 floats written satisfy a read of 4. WPOS needs no
    // output, as the window position comes from the rasterizer.
    const Case cases[] = {
        {"fits",
         {value("position", out, "POSITION", mivoCgRuntime::kTypeFloat4),
          value("normal", out, "TEXCOORD0", mivoCgRuntime::kTypeFloat3),
          value("inNormal", in, "TEXCOORD0", mivoCgRuntime::kTypeFloat3), value("at", in, "WPOS", 1048)},
         ""},
        {"fewer floats read than written, under an unnumbered semantic",
         {value("normal", out, "texcoord", mivoCgRuntime::kTypeFloat4),
          value("inNormal", in, "TEXCOORD0", mivoCgRuntime::kTypeFloat2)},
         ""},
        {"two outputs under one semantic, the wider read",
         {value("texCoord", out, "TEXCOORD0", mivoCgRuntime::kTypeFloat2),
          value("outTexCoord", out, "TEXCOORD0", mivoCgRuntime::kTypeFloat4),
          value("inTexCoord", in, "TEXCOORD0", mivoCgRuntime::kTypeFloat4)},
         ""},
        {"a value not written",
         {value("depth", out, "TEXCOORD0", mivoCgRuntime::kTypeFloat),
          value("worldPos", in, "TEXCOORD1", mivoCgRuntime::kTypeFloat3),
          value("screenSpace", in, "TEXCOORD2", mivoCgRuntime::kTypeFloat4)},
         "the fragment program reads TEXCOORD1 (worldPos) and TEXCOORD2 (screenSpace), which the vertex program does "
         "not write"},
        {"more floats read than written",
         {value("depth", out, "TEXCOORD0", mivoCgRuntime::kTypeFloat),
          value("inNormal", in, "TEXCOORD0", mivoCgRuntime::kTypeFloat3)},
         "the fragment program reads TEXCOORD0 (inNormal) as 3 floats, of which it writes 1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        renderer.cg.parameters = c.parameters;
        // Compiled programs are shared by number, so without this programs 3 and 4 would still
        // carry the parameters of the previous case.
        renderer.shadingProgramPool()->deleteAll();
        auto shader = loadStatic("1\n0\n3\n0\n4\n");
        // Cleared after the load, so that what is compared below comes from compile alone.
        clearLog();
        EXPECT_EQ(shader->compile().ok(), c.misfit.empty());
        if (c.misfit.empty())
        {
            EXPECT_TRUE(problems().empty()) << logText();
            continue;
        }
        EXPECT_EQ(problems(),
                  (std::vector<std::string>{
                      "ERROR: the vertex program 3 of pass 1 does not fit its fragment program 4: " + c.misfit +
                          " in shader description ./mivo/staticShaders/test.shd line 3 (static shader test)",
                      "ERROR: the shader cannot be used, so the meshes it shades are not drawn (static shader test)"}));
        // Binding after the refusal must not make the pass valid again.
        shader->bindPass(0);
        EXPECT_FALSE(shader->isPassValid(0));
    }
}
} // namespace
