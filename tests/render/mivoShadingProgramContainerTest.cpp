/*
 * Exercises the container that joins one program of a shader pass to node attributes. Bindings are
 * read or added first, compiling turns the program's uniforms into parameters and uses the
 * bindings up, updating fills one value slot per parameter from attributes, textures or the owner,
 * and binding sends the slots to the Cg runtime. The fake links count reads and the fake runtime
 * records calls, which shows what each step did. Programs come from a pool shared by id, while
 * values belong to each container. The last cases cover missing programs, a quit signal during
 * compilation and code generation.
 */
#include "render/mivoShadingProgramContainer.h"

#include "core/mivoMatrix.h"
#include "render/mivoShaderPool.h"
#include "render/mivoShadingProgramPool.h"
#include "tests/support/mivoFakeCgRenderer.h"
#include "tests/support/mivoFakeShadingLinks.h"
#include "tests/support/mivoMathExpect.h"
#include "tests/support/mivoQuitSignalWatch.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
using Cg = mivoCgRuntime;
using Fake = mivoFakeCgRuntime;
using Links = mivoFakeShadingLinks;

// Gives each case a renderer known to the application, source files for vertex program 1 and
// fragment program 2, and a shader owned by node 100. A program's file is found by its id, with
// .vs or .fs for its kind.
class mivoShadingProgramContainerTest : public mivoTestFixture
{
protected:
    void SetUp() override
    {
        app.setRenderer(&renderer);
        writeFile("mivo/compiledShaders/1.vs", "vertex program");
        writeFile("mivo/compiledShaders/2.fs", "fragment program");
    }

    // The vertex container of a new pass of `shader` on programs 1 and 2,
    // with the bindings given as description text, compiled.
    mivoShadingProgramContainer* compiled(mivoTestShader& owner, const std::string& bindings)
    {
        mivoShadingProgramContainer* container = owner.addProgramPass(1, 2, 1)->program(0);
        // The bindings have to be in place before the compile, because linking matches uniforms to
        // them by position and then empties the list. The text is a count followed by one line of
        // node id and plug name per binding.
        std::istringstream text(bindings);
        container->readParameterBindings(text);
        EXPECT_TRUE(container->compile(nullptr).ok());
        return container;
    }

    template <typename T> static T slot(const mivoShadingProgramContainer& container, int32_t i)
    {
        T value;
        // A slot is raw bytes in the container's value block, hence the copy. T must not be larger
        // than the slot, or the copy reads into what follows it.
        std::memcpy(&value, container.values().value(i), sizeof value);
        return value;
    }

    static std::vector<float> floats(const mivoShadingProgramContainer& container, int32_t i)
    {
        // The length comes from the slot's own byte size, so a float3 gives 3 values and an array
        // of three float2 gives 6, and a comparison covers the slot to its end.
        std::vector<float> values(static_cast<size_t>(container.values().size(i)) / sizeof(float));
        std::memcpy(values.data(), container.values().value(i), values.size() * sizeof(float));
        return values;
    }

    // The order of these fields matters: the shader takes its owner node from links, so links is
    // built before it, and as the last field the shader is destroyed while the renderer and the
    // application still exist.
    mivoTestApp app;
    mivoFakeCgRenderer renderer;
    Links links;
    mivoTestShader shader{Links::handle(links.node(100)), "surface"};
};

TEST_F(mivoShadingProgramContainerTest, AttributesGetParameterNamesByBindingPosition)
{
    Links::Attribute& gain = links.addFloat(5, "gain", 1.0f);
    Links::Attribute& first = links.addFloat(5, "pts[0]", 0.0f);
    Links::Attribute& second = links.addFloat(5, "pts[1]", 0.0f);
    mivoShaderPass* pass = shader.addProgramPass(1, 2, 1);

    // The two programs of a pass name their bindings apart: linked into one
    // GLSL program, a name both declared would be one uniform.
    for (const auto& [kind, prefix] : {std::pair{0, "vp"}, std::pair{1, "p"}})
    {
        SCOPED_TRACE(prefix);
        mivoShadingProgramContainer* container = pass->program(kind);
        const std::string p = prefix;
        std::string name;
        // A new attribute answers 0 and is appended; a known one answers 1 and keeps its name. The
        // number in the name is the position, so gain, pts[0] and pts[1] become vp0, vp1 and vp2
        // in the vertex program.
        EXPECT_TRUE(container->parameterNameForAttribute(Links::handle(gain), name).equals(0));
        EXPECT_EQ(name, p + "0");
        EXPECT_TRUE(container->parameterNameForAttribute(Links::handle(gain), name).equals(1));
        EXPECT_EQ(name, p + "0");
        EXPECT_TRUE(container->parameterNameForAttribute(Links::handle(first), name).equals(0));
        EXPECT_EQ(name, p + "1");
        EXPECT_TRUE(container->parameterNameForAttribute(Links::handle(second), name).equals(0));
        EXPECT_EQ(name, p + "2");
        for (int32_t k = 0; k < 3; ++k)
            EXPECT_EQ(bindingOfUniform(kind, bindingUniformName(kind, k)), k);
    }
    EXPECT_EQ(bindingOfUniform(0, "p4"), 4) << "vertex programs stored with the former names";
    // The prefix has to fit the kind: vp is not accepted in a fragment program, and a name that is
    // not a known prefix with a number gives -1.
    EXPECT_EQ(bindingOfUniform(1, "vp4"), -1);
    EXPECT_EQ(bindingOfUniform(0, "vq4"), -1);
    EXPECT_EQ(bindingOfUniform(1, "eyeVector"), -1);

    mivoShadingProgramContainer* container = pass->program(0);
    std::ostringstream written;
    container->writeParameterBindings(written);
    EXPECT_EQ(written.str(), "3\n5 gain\n5 pts[0]\n5 pts[1]\n");

    mivoShadingProgramContainer* other = container->otherProgram(1);
    std::istringstream text(written.str());
    other->readParameterBindings(text);
    // This container already holds the same three bindings from the loop above, and after reading
    // there are still three, not six.
    ASSERT_EQ(other->bindings().size(), 3u);
    EXPECT_EQ(other->bindings()[2].nodeId, 5);
    EXPECT_EQ(other->bindings()[2].plugName, "pts[1]");
    EXPECT_EQ(other->passIndex(), 0);
    EXPECT_EQ(other->shader(), &shader);
}

TEST_F(mivoShadingProgramContainerTest, LinkingBindsUniformsNamedAfterBindings)
{
    // Parameters keep the order of the uniforms, and each binding is found by the number in the
    // name: p2 takes gain, p0 takes color, p1 points to the plug that does not exist, and other
    // names no binding.
    renderer.cg.parameters = {Fake::uniform("p2", Cg::kTypeFloat), Fake::uniform("p0", Cg::kTypeFloat3),
                              Fake::uniform("other", Cg::kTypeFloat), Fake::uniform("p1", Cg::kTypeFloat)};
    Links::Attribute& color = links.addVector(5, "color", {1, 2, 3});
    Links::Attribute& gain = links.addFloat(5, "gain", 0.5f);
    mivoShadingProgramContainer* container = compiled(shader, "3\n5 color\n5 missing\n5 gain\n");

    EXPECT_EQ(logCount("unknown attribute: missing"), 1);
    ASSERT_EQ(container->parameterCount(), 4);
    const auto& parameters = container->parameters();
    EXPECT_EQ(parameters[0]->attribute(), Links::handle(gain));
    EXPECT_EQ(parameters[1]->attribute(), Links::handle(color));
    EXPECT_EQ(parameters[2]->attribute(), nullptr);
    EXPECT_EQ(parameters[3]->attribute(), nullptr);
    EXPECT_EQ(parameters[1]->type(), kMivoShaderParameterFloat3);
    EXPECT_TRUE(container->bindings().empty()) << "the link consumes the bindings";
    // One float for p2, three for p0 and one each for other and p1 make 24 bytes.
    EXPECT_EQ(container->totalParameterBytes(), 4 + 12 + 4 + 4);

    // A second compile replaces the parameters; the bindings are gone, so nothing is bound.
    ASSERT_TRUE(container->updateParameters().ok());
    // Only p2 and p0 have attributes, so only these two enter the list.
    EXPECT_EQ(boundShaderParameterCount(), 2u);
    EXPECT_TRUE(container->recompile().ok());
    EXPECT_EQ(container->parameterCount(), 4);
    EXPECT_EQ(container->parameters()[1]->attribute(), nullptr);
    EXPECT_EQ(boundShaderParameterCount(), 0u) << "replaced parameters leave the list of this frame's reads";
    renderer.purgeUnusedResources();
}

TEST_F(mivoShadingProgramContainerTest, EachProgramOfAPassLinksTheBindingNamesOfItsKind)
{
    renderer.cg.parameters = {Fake::uniform("vp0", Cg::kTypeFloat), Fake::uniform("p1", Cg::kTypeFloat)};
    Links::Attribute& gain = links.addFloat(5, "gain", 0.5f);
    Links::Attribute& level = links.addFloat(5, "level", 0.25f);
    mivoShaderPass* pass = shader.addProgramPass(1, 2, 1);
    for (int32_t kind = 0; kind < 2; ++kind)
    {
        std::istringstream text("2\n5 gain\n5 level\n");
        pass->program(kind)->readParameterBindings(text);
        ASSERT_TRUE(pass->program(kind)->compile(nullptr).ok());
    }
    const auto& vertex = pass->program(0)->parameters();
    const auto& fragment = pass->program(1)->parameters();
    ASSERT_EQ(vertex.size(), 2u);
    ASSERT_EQ(fragment.size(), 2u);
    // In a vertex program vp0 is position 0 and the former name p1 is still position 1, so both
    // attributes are found.
    EXPECT_EQ(vertex[0]->attribute(), Links::handle(gain));
    EXPECT_EQ(vertex[1]->attribute(), Links::handle(level));
    EXPECT_EQ(fragment[0]->attribute(), nullptr) << "a vertex program's name binds nothing in a fragment program";
    EXPECT_EQ(fragment[1]->attribute(), Links::handle(level));
    renderer.purgeUnusedResources();
}

TEST_F(mivoShadingProgramContainerTest, AttributesAreReadOncePerFrameAndSamplersAtEveryUpdate)
{
    renderer.cg.parameters = {Fake::uniform("p0", Cg::kTypeFloat3), Fake::uniform("p1", Cg::kTypeSampler2D),
                              Fake::uniform("time", Cg::kTypeFloat)};
    Links::Attribute& color = links.addVector(5, "color", {0.1f, 0.2f, 0.3f});
    Links::Attribute& map = links.addAttribute(5, "map", 6);
    Links::Holder& holder = links.addHolder(1, 42);
    map.texture = &holder;
    int ownerCalls = 0;
    mivoShadingProgramContainer* container = compiled(shader, "2\n5 color\n5 map\n");
    // The owner is asked for parameters without an attribute. Of the three uniforms only time has
    // no binding, hence the single call counted below, and the hook answers by storing a value
    // under the parameter's name.
    links.onSetProgramParameters = [&](mivoShaderParameter& parameter)
    {
        ++ownerCalls;
        container->setFloatParameter(parameter.name(), 0.25f);
    };

    ASSERT_TRUE(container->updateParameters().ok());
    EXPECT_TRUE(container->isValid());
    EXPECT_EQ(floats(*container, 0), (std::vector<float>{0.1f, 0.2f, 0.3f}));
    EXPECT_EQ(slot<mivoTextureHolder*>(*container, 1), Links::handle(holder));
    EXPECT_EQ(floats(*container, 2), (std::vector<float>{0.25f}));
    EXPECT_EQ(color.children[0]->reads, 1);
    EXPECT_EQ(holder.applied, 1);
    EXPECT_EQ(ownerCalls, 1);
    ASSERT_TRUE(container->bind().ok());

    // The same frame: the attribute is not read again, the sampler and the owner's value are.
    ASSERT_TRUE(container->updateParameters().ok());
    EXPECT_FALSE(container->values().changed(0));
    EXPECT_TRUE(container->values().changed(1));
    EXPECT_TRUE(container->values().changed(2));
    EXPECT_EQ(color.children[0]->reads, 1);
    EXPECT_EQ(holder.applied, 2);
    renderer.cg.calls.clear();
    container->bind();
    // Unchanged slots are not sent: p0 is absent here, while the texture and time go out again
    // before the profile is enabled and the program is bound.
    EXPECT_EQ(renderer.cg.calls, (std::vector<std::string>{"setTexture p1 42", "enableTexture p1", "set1fv time 0.25",
                                                           "enableProfile glslv", "bind glslv"}));

    // The next frame reads the attribute again.
    renderer.purgeUnusedResources();
    EXPECT_EQ(boundShaderParameterCount(), 0u);
    // The purge above ended the frame by emptying the list of reads, so this new value is picked
    // up. Without the purge the slot would keep 0.1.
    color.children[0]->value = 0.9f;
    ASSERT_TRUE(container->updateParameters().ok());
    EXPECT_TRUE(container->values().changed(0));
    EXPECT_EQ(floats(*container, 0)[0], 0.9f);
}

TEST_F(mivoShadingProgramContainerTest, AnAttributeOfAnotherTypeFailsTheContainer)
{
    renderer.cg.parameters = {Fake::uniform("p0", Cg::kTypeFloat3)};
    links.addFloat(5, "gain", 1.0f);
    mivoShadingProgramContainer* container = compiled(shader, "1\n5 gain\n");
    ASSERT_TRUE(container->isLoaded());

    renderer.cg.calls.clear();
    // A float cannot fill the float3 of p0. The mismatch costs more than the one value: the whole
    // container ends up neither valid nor loaded.
    EXPECT_TRUE(container->updateParameters().failed());
    EXPECT_EQ(logCount("shader requested: float3 and got: float (gain)"), 1);
    EXPECT_FALSE(container->isValid());
    EXPECT_FALSE(container->isLoaded());
    EXPECT_EQ(renderer.cg.calls.front(), "unbind glslv") << "the shader's first pass is unbound";

    // An unloaded container answers ok to an update without becoming valid, so a caller has to ask
    // isValid and cannot rely on this result.
    EXPECT_TRUE(container->updateParameters().ok());
    EXPECT_FALSE(container->isValid());

    renderer.cg.parameters = {Fake::uniform("p0", 1051 /* int */)};
    // A new id is needed here, because program 1 is already in the pool with its float3 uniform
    // and would be handed out again.
    writeFile("mivo/compiledShaders/3.vs", "other program");
    mivoShadingProgramContainer* unknown = shader.addProgramPass(3, 2, 1)->program(0);
    links.addAttribute(5, "label", 4);
    std::istringstream text("1\n5 label\n");
    unknown->readParameterBindings(text);
    ASSERT_TRUE(unknown->compile(nullptr).ok());
    EXPECT_TRUE(unknown->updateParameters().failed());
    EXPECT_EQ(logCount("unknown attribute: label"), 1);
}

// A node may delete the holder of its texture output and give none: the
// sampler's attribute then no longer has a sampler's type, which fails the
// container, and no slot may keep the deleted holder for the next upload.
TEST_F(mivoShadingProgramContainerTest, ASamplerWhoseTextureWentAwayKeepsNoHolder)
{
    renderer.cg.parameters = {Fake::uniform("p0", Cg::kTypeSampler2D), Fake::uniform("p1", Cg::kTypeSampler2D)};
    Links::Attribute& first = links.addAttribute(5, "first", 6);
    Links::Attribute& second = links.addAttribute(5, "second", 6);
    Links::Holder& firstHolder = links.addHolder(1, 42);
    Links::Holder& secondHolder = links.addHolder(1, 43);
    first.texture = &firstHolder;
    second.texture = &secondHolder;
    mivoShadingProgramContainer* container = compiled(shader, "2\n5 first\n5 second\n");
    ASSERT_TRUE(container->updateParameters().ok());
    ASSERT_TRUE(container->bind().ok());
    EXPECT_EQ(slot<mivoTextureHolder*>(*container, 1), Links::handle(secondHolder));

    // Only the first attribute loses its holder; the second one still has its own.
    first.texture = nullptr;
    EXPECT_TRUE(container->updateParameters().failed());
    EXPECT_EQ(slot<mivoTextureHolder*>(*container, 0), nullptr);
    // The second slot is emptied too, although its holder still exists, so the failed update
    // leaves neither pointer behind.
    EXPECT_EQ(slot<mivoTextureHolder*>(*container, 1), nullptr);
    renderer.cg.calls.clear();
    // The result of this bind is left open. What counts is that no texture reaches the runtime
    // from the emptied slots.
    container->bind();
    for (const std::string& call : renderer.cg.calls)
        EXPECT_EQ(call.find("setTexture"), std::string::npos) << call;
}

TEST_F(mivoShadingProgramContainerTest, ValuesByNameStayInsideTheirSlots)
{
    renderer.cg.parameters = {Fake::uniform("a", Cg::kTypeFloat), Fake::uniform("b"),
                              Fake::array("pairs", Cg::kTypeFloat2, {3}), Fake::uniform("m", Cg::kTypeFloat4x4),
                              Fake::array("bones", Cg::kTypeFloat4x4, {2})};
    mivoShadingProgramContainer* container = compiled(shader, "0\n");
    // Clears the change flags first, so that a flag seen below was raised by one of the setters.
    for (int32_t i = 0; i < container->parameterCount(); ++i)
        const_cast<mivoShaderParameterBlock&>(container->values()).setChanged(i, false);

    // Four floats are offered to a slot of one: the first is stored, and b, the slot behind it,
    // stays zero.
    container->setFloat4Parameter("a", 1, 2, 3, 4);
    EXPECT_EQ(floats(*container, 0), (std::vector<float>{1}));
    EXPECT_EQ(floats(*container, 1), (std::vector<float>{0, 0, 0, 0})) << "the next parameter is untouched";
    EXPECT_TRUE(container->values().changed(0));
    EXPECT_FALSE(container->values().changed(1));

    const float ten[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The slot holds three float2 elements, so three of the five pairs offered are stored, which
    // are the values 1 to 6.
    container->setFloat2ArrayParameter("pairs", ten, 5);
    EXPECT_EQ(floats(*container, 2), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    // A shorter array leaves the rest of the slot as it was instead of clearing it.
    container->setFloat2ArrayParameter("pairs", ten, 1);
    EXPECT_EQ(floats(*container, 2), (std::vector<float>{1, 2, 3, 4, 5, 6}));

    mivoMatrix matrices[3];
    for (int i = 0; i < 3; ++i)
        matrices[i].translate(float(i + 1), 0, 0);
    // Two matrices fit, so the third is dropped. A translation along x sits in element 12, which
    // for the second matrix is float 16 + 12 = 28 of the slot.
    container->setMatrixArrayParameter("bones", matrices, 3);
    EXPECT_EQ(floats(*container, 4)[12], 1.0f);
    EXPECT_EQ(floats(*container, 4)[28], 2.0f);
    container->setMatrixParameter("m", matrices[2]);
    EXPECT_EQ(floats(*container, 3)[12], 3.0f);

    // A name the program does not have is ignored, and b stays unmarked.
    container->setFloatParameter("missing", 5.0f);
    EXPECT_FALSE(container->values().changed(1));
}

TEST_F(mivoShadingProgramContainerTest, StateMatricesAreStoredWithTheirTransform)
{
    renderer.cg.parameters = {Fake::uniform("mvp", Cg::kTypeFloat4x4)};
    mivoShadingProgramContainer* container = compiled(shader, "0\n");
    // Neither matrix is symmetric and both can be inverted, with determinants 8 and 4 and so 32
    // for the product. The plain, transposed, inverted and inverse transposed results therefore
    // all differ, and a mixed-up transform cannot pass.
    const mivoMatrix modelView = matrixFromElements({2, 0, 0, 0, 0, 1, 0, 0, 1, 0, 4, 0, 3, 4, 5, 1});
    const mivoMatrix projection = matrixFromElements({1, 0, 0, 0, 0, 2, 0, 0, 0, 1, 1, -1, 0, 0, 2, 0});
    renderer.setMatrix(mivoRenderer::kModelView, modelView);
    renderer.setMatrix(mivoRenderer::kProjection, projection);
    const mivoMatrix product = modelView.multiply(projection);

    using C = mivoShadingProgramContainer;
    // A plain 1 gives the same result as kMatrixUnchanged.
    const std::pair<int32_t, mivoMatrix> cases[] = {
        {C::kMatrixUnchanged, product},
        {1, product},
        {C::kMatrixTransposed, product.transposed()},
        {C::kMatrixInverted, product.inverse()},
        {C::kMatrixInverseTransposed, product.inverse().transposed()},
    };
    for (const auto& [transform, expected] : cases)
    {
        container->setStateMatrixParameter("mvp", mivoRenderer::kModelViewProjection, transform);
        SCOPED_TRACE(transform);
        expectMatrixEq(slot<mivoMatrix>(*container, 0), expected);
    }
    container->setStateMatrixParameter("mvp", mivoRenderer::kProjection, C::kMatrixUnchanged);
    expectMatrixEq(slot<mivoMatrix>(*container, 0), projection);
}

TEST_F(mivoShadingProgramContainerTest, SamplerSlotsHoldTheWholeHolderPointer)
{
    renderer.cg.parameters = {Fake::uniform("tex", Cg::kTypeSampler2D), Fake::uniform("after", Cg::kTypeFloat)};
    mivoShadingProgramContainer* container = compiled(shader, "0\n");
    // A sampler's slot holds a pointer, so its size is that of a pointer and not the 4 bytes given
    // for the type. Where pointers have 8 bytes, a slot of 4 would cut the holder's address in
    // half.
    EXPECT_EQ(container->parameterByteSize(0), static_cast<int32_t>(sizeof(void*)));
    EXPECT_EQ(shaderParameterTypeSize(kMivoShaderParameterSampler2D), 4);

    Links::Holder& holder = links.addHolder(1, 42);
    // Written before the texture, so that a pointer running past its own slot would show up as a
    // damaged 7.
    container->setFloatParameter("after", 7.0f);
    container->setTextureParameter("tex", Links::handle(holder));
    EXPECT_EQ(slot<mivoTextureHolder*>(*container, 0), Links::handle(holder));
    EXPECT_EQ(floats(*container, 1), (std::vector<float>{7.0f}));
    EXPECT_EQ(holder.applied, 1);

    renderer.cg.calls.clear();
    ASSERT_TRUE(container->bind().ok());
    EXPECT_EQ(renderer.cg.calls[0], "setTexture tex 42");
}

TEST_F(mivoShadingProgramContainerTest, ContainersSharingAProgramKeepTheirOwnValues)
{
    renderer.cg.parameters = {Fake::uniform("p0")};
    links.addVector(100, "color", {1, 0, 0, 1});
    links.addVector(200, "color", {0, 0, 1, 1});
    mivoTestShader other{Links::handle(links.node(200)), "surface"};
    mivoShadingProgramContainer* a = compiled(shader, "1\n100 color\n");
    mivoShadingProgramContainer* b = compiled(other, "1\n200 color\n");
    ASSERT_EQ(a->program(), b->program());
    // Two containers use this program, yet it counts one use, so the count does not tell how many
    // containers share it.
    EXPECT_EQ(a->program()->useCount(), 1);
    auto* program = static_cast<mivoCgShadingProgram*>(a->program());
    // Reads what the fake runtime holds for the shared uniform at this moment, which is the colour
    // a draw would get.
    const auto drawnColor = [&] { return renderer.cg.value(program->uniforms()[0].parameter); };
    const std::vector<float> red{1, 0, 0, 1};
    const std::vector<float> blue{0, 0, 1, 1};

    for (int frame = 0; frame < 2; ++frame)
    {
        // The third step is the hard one: the attribute of a is not read again in the same frame,
        // but b has left the shared uniform blue, so a has to send its red once more.
        for (mivoShadingProgramContainer* container : {a, b, a})
        {
            ASSERT_TRUE(container->updateParameters().ok());
            ASSERT_TRUE(container->bind().ok());
            EXPECT_EQ(drawnColor(), container == a ? red : blue) << "frame " << frame;
            container->unbind();
        }
        renderer.purgeUnusedResources();
    }
}

TEST_F(mivoShadingProgramContainerTest, WithoutAProgramNothingLoadsOrBinds)
{
    mivoShadingProgramContainer* container = shader.addProgramPass(0, 2, 1)->program(0);
    EXPECT_TRUE(container->compile(nullptr).failed());
    EXPECT_FALSE(container->isLoaded());
    // Having no program to update counts as ok here too, and only isValid tells that the container
    // cannot be drawn with.
    EXPECT_TRUE(container->updateParameters().ok());
    EXPECT_FALSE(container->isValid());
    EXPECT_TRUE(container->bind().failed());
    EXPECT_TRUE(container->unbind().failed());
    EXPECT_TRUE(shader.unbindPass(0).failed());
    // The shader has only pass 0 at this point, so there is no pass 1 to unbind.
    EXPECT_TRUE(shader.unbindPass(1).failed());
    EXPECT_EQ(renderer.programsRequested, 4) << "a refused program is asked for again";

    mivoShadingProgramContainer* missingFile = shader.addProgramPass(9, 2, 1)->program(0);
    EXPECT_TRUE(missingFile->compile(nullptr).failed());
    // Neither id 0 nor id 9 left an entry in the pool, and fragment program 2, which both passes
    // name, has not been made either.
    EXPECT_TRUE(renderer.shadingProgramPool()->programs().empty());
}

// A fake Cg renderer on which SIGTERM arrives while it compiles its
// `quitAt`-th program.
class QuitWhileCompilingRenderer : public mivoFakeCgRenderer
{
public:
    explicit QuitWhileCompilingRenderer(int quitAt) : m_quitAt(quitAt) {}

    mivoShadingProgram* createShadingProgram(int32_t kind, const std::string& sourceText, int32_t programId,
                                             const std::string& sourceFileName, int32_t profileMode,
                                             const std::string& user) override
    {
        // The program is made before the signal is sent, so the one under way is complete and
        // still returned. This call also counts the request, which is why the comparison comes
        // after it.
        mivoShadingProgram* program =
            mivoFakeCgRenderer::createShadingProgram(kind, sourceText, programId, sourceFileName, profileMode, user);
        // raise returns only after the signal handler has run, so the caller's next look at the
        // quit request already sees it.
        if (programsRequested == m_quitAt)
            std::raise(SIGTERM);
        return program;
    }

private:
    // The request count, starting at 1, at which SIGTERM is raised.
    int m_quitAt;
};

// Precompiling a shader of many programs when SIGTERM arrives: the program
// under way is kept and no other is compiled, neither by the shader's
// compile nor by a bind or unbind of a pass it left out, so that loading
// ends at once. The stop is not a failure: the compile answers success,
// and its owner reports nothing. What was compiled before still binds.
TEST_F(mivoShadingProgramContainerTest, NoProgramIsCompiledOnceTheProgramIsAskedToEnd)
{
    // Odd ids are vertex programs and even ids fragment programs. With files 1 and 2 from SetUp
    // that makes eight sources, enough for four passes.
    for (int32_t id = 3; id <= 8; ++id)
        writeFile("mivo/compiledShaders/" + std::to_string(id) + (id % 2 ? ".vs" : ".fs"), "program");
    // Has to exist before the signal is raised, since the default action of SIGTERM would end the
    // test process.
    mivoQuitSignalWatch watch;
    QuitWhileCompilingRenderer quitting(3);
    app.setRenderer(&quitting);
    {
        // The inner block destroys this shader while the application still has the renderer it was
        // compiled on.
        mivoTestShader many{nullptr, "many"};
        for (int32_t pass = 0; pass < 4; ++pass)
            many.addProgramPass(2 * pass + 1, 2 * pass + 2, 1);
        EXPECT_TRUE(many.compile().ok());
        // Programs 1 and 2 complete pass 0, and the third request is the last: the quit request is
        // noticed before a fourth is made.
        EXPECT_EQ(quitting.programsRequested, 3);
        // Asked again, it compiles nothing and still answers success.
        EXPECT_TRUE(many.compile().ok());
        EXPECT_EQ(quitting.programsRequested, 3);
        EXPECT_TRUE(many.program(0, 1)->isLoaded());
        EXPECT_FALSE(many.program(1, 1)->isLoaded());
        for (int32_t pass = 1; pass < 4; ++pass)
        {
            // Three programs cannot complete a second pass, so each of these passes lacks at least
            // one program, and using it has to fail without requesting that program.
            EXPECT_TRUE(many.bindPass(pass).failed());
            EXPECT_TRUE(many.unbindPass(pass).failed());
        }
        EXPECT_EQ(quitting.programsRequested, 3);
        EXPECT_TRUE(many.bindPass(0).ok());
        EXPECT_TRUE(many.unbindPass(0).ok());
        EXPECT_EQ(quitting.shadingProgramPool()->programs().size(), 3u);
    }
    // The local renderer is destroyed when this test returns, while the fixture's application and
    // shader live on, so the application must not keep pointing to it.
    app.setRenderer(&renderer);
}

TEST_F(mivoShadingProgramContainerTest, CodeGenerationHandsNamesThrough)
{
    mivoShadingProgramContainer* container = shader.addProgramPass(1, 2, 1)->program(0);
    container->generateVertexCode("skin");
    EXPECT_EQ(links.generatedVertexCode, (std::vector<std::string>{"skin"}));
    // The names come back just as they were given, with no prefix or number added, and there is no
    // generated text or temporary name to return.
    EXPECT_EQ(container->uniformName("u"), "u");
    EXPECT_EQ(container->varyingName("v"), "v");
    EXPECT_EQ(container->vertexInputName("i"), "i");
    EXPECT_EQ(container->uniformArrayName("a"), "a");
    EXPECT_EQ(container->code(), "");
    EXPECT_EQ(container->temporaryName(), "");

    // A shader without an owner node has no one to generate code for it, so the call never reaches
    // the links and the count stays at 1.
    mivoTestShader unowned{nullptr, "static"};
    unowned.addProgramPass(1, 2, 1)->program(0)->generateVertexCode("none");
    EXPECT_EQ(links.generatedVertexCode.size(), 1u);
}
} // namespace
