/*
 * Tests a marble texture node through its shared noise volume, its attributes and the shader code
 * it generates. The fixture connects a recording renderer to a test app and owns the nodes, so a
 * test can create and destroy them at chosen moments and compare texture, requirement count and
 * image cache in between. The volume is a file on disk that a test writes before its first node,
 * because constructing a node already triggers the load. Code generation is checked as exact text,
 * with and without a connected ramp, and for the inline request that yields no code.
 */
#include "nodes/textures/mivoProceduralMarbleNode.h"

#include "app/mivoPreviewPipeline.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "media/mivoDDSImage.h"
#include "media/mivoImageLoaders.h"
#include "media/mivoImageManager.h"
#include "render/mivoShadingProgramContainer.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoRecordingRenderer.h"
#include "tests/support/mivoTestApp.h"
#include "tests/support/mivoTestDirectory.h"
#include "tests/support/mivoTestNodes.h"
#include "tests/support/mivoTestShader.h"

#include <filesystem>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
class ProceduralMarble : public mivoTestFixture
{
protected:
    ProceduralMarble()
    {
        registerImageLoaders();
        m_app.setRenderer(&m_renderer);
    }

    // The nodes go first, while the app, its renderer and the image manager are still in place for
    // their release. The renderer is then detached because m_renderer is declared after m_app and
    // so is destroyed before it; otherwise the app would briefly hold a pointer to a dead
    // renderer. The loaders are cleared explicitly since they are reached through a static call
    // and do not end with the fixture.
    ~ProceduralMarble() override
    {
        m_nodes.clear();
        m_app.setRenderer(nullptr);
        mivoImageManager::clearLoaders();
    }

    // A small noise volume where the image manager looks for it.
    static void writeVolume()
    {
        // The path is relative to the working directory, and the file name is the volume's key
        // without an extension.
        std::filesystem::create_directories("mivo/texturesWIN32");
        mivoDDSImage volume("mivo/texturesWIN32/" + mivoProceduralMarbleNode::noiseVolumeKey());
        volume.allocate(4, 4, 4, 3, UNCOMPRESSED_BYTES, false, 1);
        // The cast keeps the product modulo 256, so neighbouring bytes differ: index 6 gives 222
        // and index 7 gives 259 - 256 = 3.
        for (size_t i = 0; i < volume.dataSize(); ++i)
            volume.levelData(0, 0)[i] = static_cast<uint8_t>(i * 37);
        volume.saveImage();
    }

    // The returned pointer does not own the node: it stays valid until remove() or the fixture's
    // end. Growth of m_nodes moves only the unique_ptrs, so earlier pointers survive later calls.
    mivoProceduralMarbleNode* addMarble(const std::string& name)
    {
        m_nodes.push_back(std::make_unique<mivoProceduralMarbleNode>(name, nullptr));
        return static_cast<mivoProceduralMarbleNode*>(m_nodes.back().get());
    }

    // Destroys the node with this address, which leaves the caller's pointer dangling. The loop
    // must end after the erase, since erasing invalidates its iterator; a node that is not in the
    // list is ignored.
    void remove(mivoDependencyNode* node)
    {
        for (auto at = m_nodes.begin(); at != m_nodes.end(); ++at)
            if (at->get() == node)
            {
                m_nodes.erase(at);
                return;
            }
    }

    // A missing entry counts as 0, so callers need not care whether a released requirement is
    // erased or left at zero.
    int requirementCount() const
    {
        const auto& requirements = m_app.pipeline()->requirements();
        const auto found = requirements.find("3Dtextures");
        return found == requirements.end() ? 0 : found->second;
    }

    // Looks the volume up under the manager's cache key, which is derived from the volume's key,
    // and not under that key directly.
    mivoImage* cachedVolume() const
    {
        return m_app.pipeline()->imageManager().cachedImage(
            mivoImageManager::cacheKey(mivoProceduralMarbleNode::noiseVolumeKey()));
    }

    mivoTestApp m_app;
    mivoRecordingRenderer m_renderer;
    std::vector<std::unique_ptr<mivoDependencyNode>> m_nodes;
};

TEST_F(ProceduralMarble, OneNoiseVolumeForEveryMarbleNodeReleasedWithTheLast)
{
    // The literal pins the key, because it doubles as the file name on disk: a changed key would
    // no longer find existing volume files.
    EXPECT_EQ(mivoProceduralMarbleNode::noiseVolumeKey(), "0d2636fe1f6457c91d9ef5386eb7bfa1");
    writeVolume();
    // The file alone loads nothing; the shared volume appears only once a node exists.
    EXPECT_EQ(mivoProceduralMarbleNode::noiseVolume(), nullptr);

    // Two rounds: a later scene's first marble node loads the volume again,
    // and its last one gives it back again.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        mivoProceduralMarbleNode* first = addMarble("first");
        mivoTextureHolder* volume = first->textureForAttribute("ntr");
        // The fatal checks end the test here, before a null holder or texture is dereferenced
        // below.
        ASSERT_NE(volume, nullptr);
        ASSERT_NE(volume->texture(), nullptr);
        // The cast relies on the fixture's recording renderer having made the texture.
        const auto* texture = static_cast<mivoFakeTexture*>(volume->texture());
        EXPECT_EQ(volume->textureKind(), eMivoTexture3D);
        // The pool keeps the texture by name, so the second round refills it.
        const int uploads = texture->uploads;
        EXPECT_EQ(uploads, round + 1);
        // Halving the side from 4 gives levels of 4, 2 and 1.
        EXPECT_EQ(texture->levels, 3) << "4 x 4 x 4 with its mip levels";
        EXPECT_EQ(volume->depth(), 4);
        const mivoSamplerState& words = volume->samplerStates();
        EXPECT_EQ(words.wrapS, mivoSamplerState::kRepeat);
        EXPECT_EQ(words.wrapT, mivoSamplerState::kRepeat);
        EXPECT_EQ(words.wrapR, mivoSamplerState::kRepeat);
        EXPECT_EQ(words.minFilter, mivoSamplerState::kLinearMipmapLinear);
        EXPECT_EQ(words.magFilter, mivoSamplerState::kLinear);
        // The requirement stands at 1 here and again after the second node, so it follows the
        // shared volume and not the number of nodes.
        EXPECT_EQ(requirementCount(), 1);
        ASSERT_NE(cachedVolume(), nullptr);
        EXPECT_EQ(cachedVolume()->exportName(), mivoProceduralMarbleNode::noiseVolumeKey());

        mivoProceduralMarbleNode* second = addMarble("second");
        EXPECT_EQ(second->textureForAttribute("ntr"), volume);
        EXPECT_EQ(texture->uploads, uploads) << "the second node does not load the volume again";
        EXPECT_EQ(requirementCount(), 1);
        for (const char* other : {"os", "clt", "ss0", ""})
            EXPECT_EQ(second->textureForAttribute(other), nullptr) << other;

        // The node that loaded the volume goes first. The holder must outlive it as long as
        // another marble node remains, so the volume cannot belong to its loader.
        remove(first);
        EXPECT_EQ(second->textureForAttribute("ntr"), volume);
        remove(second);
        EXPECT_EQ(mivoProceduralMarbleNode::noiseVolume(), nullptr);
        EXPECT_EQ(requirementCount(), 0);
        EXPECT_EQ(cachedVolume(), nullptr) << "the image manager no longer holds the volume";
    }
    EXPECT_EQ(logCount("ERROR:"), 0);
}

// No volume is written here, so construction fails to find the file and logs one error naming the
// picture, the node and the path.
TEST_F(ProceduralMarble, AMissingVolumeLeavesTheNoisePlugWithoutATexture)
{
    mivoProceduralMarbleNode* marble = addMarble("marble");
    EXPECT_EQ(logCount("ERROR: cannot find noise volume image: picture \"mivoNoiseVolume.dds\" of node \"marble\" "
                       "(mivo/texturesWIN32/0d2636fe1f6457c91d9ef5386eb7bfa1)"),
              1);
    EXPECT_EQ(marble->textureForAttribute("ntr"), nullptr);
    // The requirement is counted even though the load failed, and removing the node must still
    // bring it back to 0.
    EXPECT_EQ(requirementCount(), 1);

    mivoTestBaseNode surface("surface");
    mivoTestShader shader(&surface, "sp");
    mivoShadingProgramContainer* fragment = shader.addProgramPass(1, 2, 0)->program(1);
    mivoStatus status;
    marble->generateOutputCode(status, marble->findAttribute("os"), fragment, 0);
    EXPECT_TRUE(status.ok());
    EXPECT_NE(fragment->code().find("tex3D"), std::string::npos) << "the code does not depend on the volume";
    remove(marble);
    EXPECT_EQ(requirementCount(), 0);
}

TEST_F(ProceduralMarble, OctavesDefaultsAndWhatTheyAffect)
{
    mivoProceduralMarbleNode* marble = addMarble("marble");
    const char* const names[] = {"os",  "ntr", "clt", "ss0", "sw0", "ss1", "sw1",
                                 "ss2", "sw2", "ss3", "sw3", "ss4", "sw4", "clo"};
    std::vector<std::string> declared;
    // Attributes with a parent, such as the channels of a colour, are left out; the rest must
    // match the names in declaration order.
    for (const mivoAttribute* attribute : marble->staticAttributes())
        if (!attribute->blueprint()->parent())
            declared.push_back(mivoAttributeHandle(marble, attribute->blueprint()).name());
    EXPECT_EQ(declared, std::vector<std::string>(std::begin(names), std::end(names)));
    const mivoAttributeHandle output = marble->findAttribute("os");
    for (int i = 0; i < 5; ++i)
    {
        mivoStatus status;
        // The start value of -1 is neither an expected scale nor an expected weight, so a read
        // that leaves the variable untouched fails the comparison.
        float scale = -1.0f;
        float weight = -1.0f;
        marble->findAttribute("ss" + std::to_string(i)).getFloat(status, scale);
        marble->findAttribute("sw" + std::to_string(i)).getFloat(status, weight);
        // The scales run 0, 0.2, 0.4, 0.6, 0.8. Dividing in float gives the rounding that the
        // exact comparison needs, and the five weights of 0.2 add up to 1.
        EXPECT_EQ(scale, static_cast<float>(i) / 5.0f) << i;
        EXPECT_EQ(weight, 0.2f) << i;
    }
    for (const char* input : {"ntr", "cltg", "ss3", "sw4", "clo"})
    {
        mivoStatus status;
        // Evaluation cleans the output before each input is tried. Without that, dirt left by the
        // previous input would make the check below pass for any attribute.
        output.evaluate(status);
        ASSERT_FALSE(output.isDirty());
        const mivoAttributeHandle plug = marble->findAttribute(input);
        plug.setFloat(status, 0.5f);
        plug.propagateDirty();
        EXPECT_TRUE(output.isDirty()) << input;
    }
}

TEST_F(ProceduralMarble, MarbleCode)
{
    writeVolume();
    mivoProceduralMarbleNode* marble = addMarble("marble");
    mivoTestBaseNode surface("surface");
    mivoTestShader shader(&surface, "sp");
    int32_t nextPass = 1;
    // Each call takes a new pass, so the temporaries are numbered afresh and both expected texts
    // can share the same octave lines. The pass numbers advance in pairs: 1 and 2, then 3 and 4,
    // then 5 and 6.
    const auto generate = [&](uint8_t inlineFlag)
    {
        mivoShaderPass* pass = shader.addProgramPass(nextPass, nextPass + 1, 0);
        nextPass += 2;
        mivoStatus status;
        marble->generateOutputCode(status, marble->findAttribute("os"), pass->program(1), inlineFlag);
        EXPECT_TRUE(status.ok());
        // The vertex program has to hand over the object-space position for a normal request only;
        // an inline request must leave it out.
        EXPECT_EQ(pass->program(0)->code().find("outObjectPos") != std::string::npos, !inlineFlag);
        return pass->program(1)->code();
    };
    // The player's containers name no parameters; the result, the sum and
    // the sample are new temporaries after the object-space position.
    const std::string octaves = "mivoTemporary2 = 0.0;\n"
                                "mivoTemporary3 = tex3D( , objectPos *  );\n"
                                "mivoTemporary2 += mivoTemporary3.x * ;\n"
                                "mivoTemporary3 = tex3D( , objectPos *  );\n"
                                "mivoTemporary2 += mivoTemporary3.x * ;\n"
                                "mivoTemporary3 = tex3D( , objectPos *  );\n"
                                "mivoTemporary2 += mivoTemporary3.x * ;\n"
                                "mivoTemporary3 = tex3D( , objectPos *  );\n"
                                "mivoTemporary2 += mivoTemporary3.x * ;\n"
                                "mivoTemporary3 = tex3D( , objectPos *  );\n"
                                "mivoTemporary2 += mivoTemporary3.x * ;\n";
    // Without a ramp the sum of the five octaves becomes a grey with alpha 1.
    EXPECT_EQ(generate(0),
              octaves + "mivoTemporary1 = half4( mivoTemporary2, mivoTemporary2, mivoTemporary2, 1.0 );\n");

    // A ramp connected into the green channel alone is found.
    mivoTestBaseNode ramp("ramp");
    mivoStatus status;
    ramp.findAttribute("a").connect(status, marble->findAttribute("cltg"));
    ASSERT_TRUE(status.ok());
    // With a ramp the sum, plus an offset, is the horizontal coordinate of a lookup in the ramp,
    // and the vertical one stays 0.
    EXPECT_EQ(generate(0), octaves + "mivoTemporary1 = tex2D( , float2(mivoTemporary2 + , 0.0) );\n");
    // No error so far means that the one counted below comes from the inline request.
    EXPECT_EQ(logCount("ERROR:"), 0);

    EXPECT_EQ(generate(1), "");
    EXPECT_EQ(logCount("ERROR: cannot be calculated inline"), 1);
    // The marble node belongs to the fixture and outlives the local ramp, so the connection has to
    // be undone before the ramp is destroyed.
    ramp.findAttribute("a").disconnect(status, marble->findAttribute("cltg"));
}
} // namespace
