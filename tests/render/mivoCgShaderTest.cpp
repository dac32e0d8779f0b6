#include "render/mivoCgShader.h"

#include "app/mivoPreviewPipeline.h"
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
    void SetUp() override
    {
        m_app.setRenderer(&renderer);
        for (const char* name : {"3.vs", "4.fs", "5.vs", "6.fs"})
            writeFile(std::string("mivo/compiledShaders/") + name, "program " + std::string(name));
    }
    void TearDown() override { m_app.setRenderer(nullptr); }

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
    auto shader = loadStatic("2\n"
                             "1\n10 a\n3\n"
                             "0\n4\n"
                             "0\n5\n"
                             "2\n10 t\n11 pts[1]\n-1\n",
                             3);
    ASSERT_TRUE(m_loadStatus.ok());
    ASSERT_EQ(shader->passCount(), 2);
    EXPECT_EQ(shader->profileMode(), 3);
    const mivoShadingProgramContainer* vertex = shader->program(0, 0);
    ASSERT_NE(vertex, nullptr);
    EXPECT_EQ(vertex->programId(), 3);
    EXPECT_EQ(vertex->sourceFileName(), "./mivo/compiledShaders/3.vs");
    ASSERT_EQ(vertex->bindings().size(), 1u);
    EXPECT_EQ(vertex->bindings()[0].plugName, "a");
    EXPECT_EQ(shader->program(1, 0)->sourceFileName(), "./mivo/compiledShaders/4.fs");
    EXPECT_EQ(shader->program(0, 1)->programId(), 5);
    const mivoShadingProgramContainer* lastFragment = shader->program(1, 1);
    EXPECT_EQ(lastFragment->programId(), 0);
    EXPECT_EQ(lastFragment->sourceFileName(), "");
    EXPECT_EQ(lastFragment->bindings()[1].nodeId, 11);
    EXPECT_EQ(lastFragment->profileMode(), 3);
    EXPECT_EQ(shader->program(0, 2), nullptr);
    EXPECT_TRUE(shader->unbindPass(2).failed());

    // Pass 0 compiles; pass 1's fragment container names no program.
    EXPECT_TRUE(shader->compile().failed());
    EXPECT_TRUE(shader->program(0, 0)->isLoaded());
    EXPECT_TRUE(shader->program(0, 1)->isLoaded());

    // A second shader naming the same numbers shares the compiled programs.
    auto again = loadStatic("1 0 3 0 4");
    ASSERT_TRUE(again->compile().ok());
    EXPECT_EQ(again->program(0, 0)->program(), shader->program(0, 0)->program());
    EXPECT_EQ(renderer.shadingProgramPool()->programs().size(), 3u);
}

TEST_F(mivoCgShaderTest, StaticNamesComeFromThePathsFileName)
{
    struct Case
    {
        const char* path;
        const char* staticName;
    };
    for (const Case& c : {Case{"shaders/cameraShader.cg", "cameraShader"}, Case{"a/b.c.cg", "b.c"},
                          Case{"plain", "plain"}, Case{"dir.x/name", "name"}})
    {
        mivoCgShader shader(nullptr, "s");
        shader.load(c.path, 1);
        EXPECT_EQ(shader.staticName(), c.staticName) << c.path;
        EXPECT_EQ(shader.descriptionPath(), std::string("./mivo/staticShaders/") + c.staticName + ".shd");
    }
}

TEST_F(mivoCgShaderTest, AMissingDescriptionIsReportedAndLeavesNoPasses)
{
    mivoCgShader shader(nullptr, "s");
    shader.addPass();
    EXPECT_TRUE(shader.load("shaders/absent.cg", 1).ok());
    EXPECT_EQ(shader.passCount(), 0);
    EXPECT_EQ(logCount("shader description not found: ./mivo/staticShaders/absent.shd"), 1);
    EXPECT_TRUE(shader.compile().ok());
    EXPECT_TRUE(shader.bindPass(0).failed());
    EXPECT_FALSE(shader.isPassValid(0));
}

TEST_F(mivoCgShaderTest, BrokenDescriptionsFailWithoutPasses)
{
    for (const char* text :
         {"", "x", "-1", "1 0 3", "2 0 3 0 4 0", "1 2 10 a", "1 -4 3 0 4", "1 2147483647 1 a 3 0 4", "1 0 3 0 four"})
    {
        SCOPED_TRACE(text);
        auto shader = loadStatic(text);
        EXPECT_TRUE(m_loadStatus.failed());
        EXPECT_EQ(shader->passCount(), 0);
    }
    EXPECT_EQ(logCount("broken shader description: ./mivo/staticShaders/test.shd"), 9);

    // One past its bound is refused unread (sparse: nothing is written past
    // a whole description).
    writeFile("mivo/staticShaders/large.shd", "1 0 3 0 4\n");
    std::filesystem::resize_file("mivo/staticShaders/large.shd", mivoCgShader::kMaxDescriptionBytes + 1);
    mivoCgShader large(nullptr, "large");
    EXPECT_TRUE(large.load("shaders/large.cg", 1).failed());
    EXPECT_EQ(large.passCount(), 0);
    EXPECT_EQ(logCount("ERROR: shader description ./mivo/staticShaders/large.shd refused: its " +
                       std::to_string(mivoCgShader::kMaxDescriptionBytes + 1) + " bytes pass the " +
                       std::to_string(mivoCgShader::kMaxDescriptionBytes) + " bytes a shader description may have"),
              1)
        << logText();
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
    std::filesystem::remove("mivo/staticShaders/test.shd");
    ASSERT_TRUE(shader->serialize().ok());
    EXPECT_EQ(readFile("mivo/staticShaders/test.shd"), description);
    EXPECT_EQ(m_app.pipeline()->cacheFiles(0).count("./mivo/staticShaders/test.shd"), 1u);

    // Compiled, the numbers come from the shared programs; a container
    // without one still writes "-1".
    shader->compile();
    ASSERT_TRUE(shader->serialize().ok());
    auto reloaded = loadStatic(readFile("mivo/staticShaders/test.shd"));
    ASSERT_EQ(reloaded->passCount(), 2);
    EXPECT_EQ(reloaded->program(0, 0)->programId(), 3);
    EXPECT_EQ(reloaded->program(0, 1)->programId(), 5);
    EXPECT_EQ(reloaded->program(1, 1)->programId(), 0);

    std::filesystem::remove_all("mivo/staticShaders");
    std::filesystem::create_directories("mivo/staticShaders/test.shd/blocked");
    EXPECT_TRUE(shader->serialize().failed());
    EXPECT_EQ(logCount("failed to write shader description: ./mivo/staticShaders/test.shd"), 1);
}

TEST_F(mivoCgShaderTest, NodeShadersLiveInTheirScenesFolderAndBindNodeAttributes)
{
    ASSERT_TRUE(loadFiles("harbour", "CN testBase 10 lamp -e\n", "").ok());
    mivoDependencyNode* lamp = m_scene.findById(10);
    ASSERT_NE(lamp, nullptr);
    mivoCgShader shader(lamp, "sp");
    EXPECT_EQ(shader.descriptionPath(), "./mivo/harbour/shaders/lamp_sp.shd");

    renderer.cg.parameters = {mivoFakeCgRuntime::uniform("p0", mivoCgRuntime::kTypeFloat3)};
    writeFile("mivo/harbour/shaders/lamp_sp.shd", "1 0 3 1 10 t 4");
    ASSERT_TRUE(shader.loadDescription().ok());
    ASSERT_TRUE(shader.compile().ok());
    ASSERT_TRUE(shader.bindPass(0).ok());
    EXPECT_TRUE(shader.isPassValid(0));
    float value[3] = {};
    std::memcpy(value, shader.program(1, 0)->values().value(0), sizeof value);
    EXPECT_EQ(value[2], 3.0f) << "uniform p0 reads the lamp's attribute t, (1, 2, 3)";
    EXPECT_TRUE(shader.unbindPass(0).ok());
}
} // namespace
