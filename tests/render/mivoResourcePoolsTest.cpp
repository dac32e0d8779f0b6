#include "core/mivoLog.h"
#include "render/mivoShaderPool.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoShadingProgramPool.h"
#include "tests/support/mivoCapturedOutput.h"
#include "tests/support/mivoFakeCgRenderer.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace
{
class mivoResourcePools : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        app.setRenderer(&renderer);
        writeFile("mivo/compiledShaders/1.vs", "vertex program");
        writeFile("mivo/compiledShaders/2.fs", "fragment program");
    }

    mivoShadingProgramContainer* container(int32_t vertexId, int32_t fragmentId = 2)
    {
        return shader.addProgramPass(vertexId, fragmentId, 1)->program(0);
    }

    mivoTestApp app;
    mivoFakeCgRenderer renderer;
    mivoTestShader shader{nullptr, "static"};
};

TEST_F(mivoResourcePools, ProgramsAreSharedByIdAndMadeOnce)
{
    mivoShadingProgramPool& pool = *renderer.shadingProgramPool();
    mivoShadingProgram* program = pool.getProgram(*container(1));
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(pool.getProgram(*container(1)), program);
    EXPECT_EQ(renderer.programsRequested, 1);
    EXPECT_EQ(program->useCount(), 1) << "one use from the pool, none per request";
    EXPECT_EQ(program->programId(), 1);
    EXPECT_EQ(program->kind(), 0);

    mivoShadingProgram* fragment = pool.getProgram(*container(1)->otherProgram(1));
    ASSERT_NE(fragment, nullptr);
    EXPECT_EQ(fragment->kind(), 1);
    EXPECT_EQ(pool.programs().size(), 2u);
    EXPECT_TRUE(pool.compileAll().ok());
    EXPECT_TRUE(pool.purge().ok());
    EXPECT_EQ(pool.programs().size(), 2u) << "purging keeps every program";

    // A fragment program numbered like a vertex program is a program of its own.
    writeFile("mivo/compiledShaders/1.fs", "fragment program 1");
    mivoShadingProgram* sameNumber = pool.getProgram(*container(1, 1)->otherProgram(1));
    ASSERT_NE(sameNumber, nullptr);
    EXPECT_NE(sameNumber, program);
    EXPECT_EQ(sameNumber->kind(), 1);
    EXPECT_EQ(renderer.cg.programs().back().source, "fragment program 1");
}

// Program id 0 names no program: the renderer refuses it unread, however
// often it is asked. A program that was tried and could not be made stays
// unmade for the run, even where it would compile now.
TEST_F(mivoResourcePools, ARefusedProgramIsAskedForAgainAndAFailedOneNever)
{
    mivoShadingProgramPool& pool = *renderer.shadingProgramPool();
    EXPECT_EQ(pool.getProgram(*container(0)), nullptr);
    EXPECT_EQ(pool.getProgram(*container(0)), nullptr);
    EXPECT_EQ(renderer.programsRequested, 2);

    renderer.cg.failingProfiles = {mivoCgRuntime::kProfileGLSLV};
    mivoShadingProgram* refused = nullptr;
    mivoCapturedStdout([&] { refused = pool.getProgram(*container(1)); });
    EXPECT_EQ(refused, nullptr);
    EXPECT_TRUE(pool.programs().empty());

    renderer.cg.failingProfiles.clear();
    EXPECT_EQ(pool.getProgram(*container(1)), nullptr);
    EXPECT_EQ(renderer.programsRequested, 3);
    EXPECT_TRUE(pool.programs().empty());
}

// A program that does not compile is compiled once for the whole run:
// neither every frame's draw nor another shader naming its id compiles it
// again, and what the compiler said is logged once, with the program's file
// and line and the shader that asked for it.
TEST_F(mivoResourcePools, AProgramThatDoesNotCompileIsCompiledOnceForTheRun)
{
    renderer.cg.failingProfiles = {mivoCgRuntime::kProfileGLSLV};
    renderer.cg.listing = "(1) : error C1008: undefined variable \"undefinedThing\"\n";
    mivoTestShader other{nullptr, "other"};
    mivoShadingProgramContainer* first = container(1);
    mivoShadingProgramContainer* second = other.addProgramPass(1, 2, 1)->program(0);
    mivoCapturedStdout(
        [&]
        {
            EXPECT_TRUE(first->compile(nullptr).failed());
            EXPECT_TRUE(second->compile(nullptr).failed());
            for (int frame = 0; frame < 50; ++frame)
                for (mivoShader* drawn : {static_cast<mivoShader*>(&shader), static_cast<mivoShader*>(&other)})
                {
                    EXPECT_TRUE(drawn->bindPass(0).failed());
                    drawn->unbindPass(0);
                }
        });
    const auto& made = renderer.cg.programs();
    EXPECT_EQ(std::count_if(made.begin(), made.end(), [](const auto& p) { return p.source == "vertex program"; }), 1);
    EXPECT_EQ(renderer.shadingProgramPool()->getProgram(*second), nullptr);
    mivoLogFlush();
    EXPECT_EQ(logCount("(1) : error C1008: undefined variable \"undefinedThing\" in shading program "
                       "./mivo/compiledShaders/1.vs line 1 (static shader static)<br>"),
              1)
        << logText();
    EXPECT_EQ(logCount("undefinedThing"), 1);
}

TEST_F(mivoResourcePools, AProgramFileMissingIsLookedForAndReportedOnce)
{
    // Every frame's draw asks for the program of a pack built without it.
    mivoShadingProgramContainer* missing = container(9);
    clearLog();
    for (int frame = 0; frame < 50; ++frame)
    {
        EXPECT_TRUE(missing->bind().failed());
        EXPECT_TRUE(missing->unbind().failed());
        EXPECT_EQ(renderer.shadingProgramPool()->getProgram(*missing), nullptr);
    }
    mivoLogFlush();
    EXPECT_EQ(renderer.programsRequested, 1);
    EXPECT_TRUE(renderer.cg.programs().empty()) << "nothing to compile";
    EXPECT_EQ(logLines(),
              (std::vector<std::string>{
                  "ERROR: file not found: ./mivo/compiledShaders/9.vs",
                  "ERROR: shading program file could not be read: ./mivo/compiledShaders/9.vs (static shader static)",
              }));

    // Programs of files that are there are still made, from the file's text.
    EXPECT_NE(renderer.shadingProgramPool()->getProgram(*missing->otherProgram(1)), nullptr);
    EXPECT_EQ(renderer.programsRequested, 2);
    EXPECT_EQ(renderer.cg.programs().back().source, "fragment program");
}

TEST_F(mivoResourcePools, AnEmptyOrUnreadableProgramWritesNoEmptyError)
{
    // An empty file that the compiler refuses.
    writeFile("mivo/compiledShaders/5.vs", "");
    renderer.cg.failingProfiles = {mivoCgRuntime::kProfileGLSLV};
    mivoShadingProgram* empty = nullptr;
    mivoShadingProgram* named = nullptr;
    mivoCapturedStdout(
        [&]
        {
            empty = renderer.shadingProgramPool()->getProgram(*container(5));
            // Named directly, as the pool never does: the file is read by the program.
            named = renderer.createShadingProgram(0, "", 6, "./mivo/compiledShaders/6.vs", 1, "");
        });
    EXPECT_EQ(empty, nullptr);
    EXPECT_EQ(named, nullptr);
    for (const std::string& line : logLines())
    {
        EXPECT_NE(line, "ERROR: ");
        EXPECT_NE(line, "ERROR:");
    }
    EXPECT_EQ(
        logCount("ERROR: shading program ./mivo/compiledShaders/5.vs has no source text (static shader static)<br>"),
        1);
    EXPECT_EQ(logCount("ERROR: shading program file could not be read: ./mivo/compiledShaders/6.vs<br>"), 1);
}

// A program file past its bound is refused unread, by the pool and by a
// program named with its file, and nothing is compiled (sparse: nothing is
// written past its first line).
TEST_F(mivoResourcePools, AProgramFilePastItsBoundIsRefusedUnread)
{
    constexpr uint32_t kBound = mivoShadingProgram::kMaxSourceBytes;
    writeFile("mivo/compiledShaders/7.vs", "vertex program");
    std::filesystem::resize_file("mivo/compiledShaders/7.vs", kBound + 1);
    mivoShadingProgram* pooled = nullptr;
    mivoShadingProgram* named = nullptr;
    mivoCapturedStdout(
        [&]
        {
            pooled = renderer.shadingProgramPool()->getProgram(*container(7));
            named = renderer.createShadingProgram(0, "", 7, "./mivo/compiledShaders/7.vs", 1, "");
        });
    EXPECT_EQ(pooled, nullptr);
    EXPECT_EQ(named, nullptr);
    EXPECT_EQ(renderer.cg.programs().size(), 0u);
    EXPECT_EQ(logCount("ERROR: shading program source ./mivo/compiledShaders/7.vs refused: its " +
                       std::to_string(kBound + 1) + " bytes pass the " + std::to_string(kBound) +
                       " bytes a shading program source may have<br>"),
              2)
        << logText();
}

TEST_F(mivoResourcePools, ADestroyedProgramPoolReportsEachProgram)
{
    auto* pool = new mivoShadingProgramPool(&renderer);
    pool->getProgram(*container(1));
    pool->getProgram(*container(1)->otherProgram(1));
    delete pool;
    EXPECT_EQ(logCount("undeleted shading program!"), 2);
}

TEST_F(mivoResourcePools, ShadersLeaveThePoolWhenDestroyed)
{
    mivoShaderPool& pool = *renderer.shaderPool();
    mivoShader* first = renderer.createShader(nullptr, "first");
    mivoShader* second = pool.createShader(nullptr, "second");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), "first");
    EXPECT_EQ(pool.shaders(), (std::vector<mivoShader*>{first, second}));

    EXPECT_TRUE(pool.removeShader(&shader).failed());
    EXPECT_EQ(pool.shaders().size(), 2u);

    delete first;
    EXPECT_EQ(pool.shaders(), (std::vector<mivoShader*>{second}));
    EXPECT_TRUE(pool.compileAll().ok());
    delete second;
    EXPECT_TRUE(pool.shaders().empty());
}

TEST_F(mivoResourcePools, SerializingStopsAtTheFirstFailure)
{
    mivoShaderPool& pool = *renderer.shaderPool();
    auto* a = static_cast<mivoTestShader*>(pool.createShader(nullptr, "a"));
    auto* b = static_cast<mivoTestShader*>(pool.createShader(nullptr, "b"));
    auto* c = static_cast<mivoTestShader*>(pool.createShader(nullptr, "c"));
    EXPECT_TRUE(pool.serializeAll().ok());
    EXPECT_EQ(logCount("Shader serialization finished!"), 1);

    b->serializeFails = true;
    EXPECT_TRUE(pool.serializeAll().failed());
    EXPECT_EQ(a->serialized.size(), 2u);
    EXPECT_EQ(b->serialized.size(), 2u);
    EXPECT_EQ(c->serialized.size(), 1u);
    EXPECT_EQ(logCount("Shader serialization finished!"), 1);
    delete a;
    delete b;
    delete c;
}

TEST_F(mivoResourcePools, ADestroyedShaderPoolDeletesItsShaders)
{
    int destroyed = 0;
    const auto fill = [&](mivoShaderPool& pool)
    {
        for (const char* name : {"a", "b", "c"})
            static_cast<mivoTestShader*>(pool.createShader(nullptr, name))->destroyed = &destroyed;
    };

    // The application's renderer's pool, destroyed with the renderer: each
    // shader leaves it while it is destroyed.
    auto current = std::make_unique<mivoFakeCgRenderer>();
    app.setRenderer(current.get());
    fill(*current->shaderPool());
    current.reset();
    EXPECT_EQ(destroyed, 3);
    app.setRenderer(&renderer);

    // A pool the shaders do not find through the application.
    auto* detached = new mivoShaderPool(&renderer);
    fill(*detached);
    delete detached;
    EXPECT_EQ(destroyed, 6);
    EXPECT_EQ(logCount("undeleted"), 0);
}
} // namespace
