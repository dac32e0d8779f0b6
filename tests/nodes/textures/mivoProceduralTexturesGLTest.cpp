/*
 * Runs the marble node's noise volume and the blood node's curve texture through a real OpenGL
 * renderer, checking size, format and sampler states. The nodes are built directly, without a
 * scene, and their texture holders are queried by attribute name.
 */
#include "media/mivoImageLoaders.h"
#include "media/mivoImageManager.h"
#include "nodes/textures/mivoProceduralBloodNode.h"
#include "nodes/textures/mivoProceduralMarbleNode.h"
#include "render/mivoTextureHolder.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoProductionData.h"

#include <memory>

namespace
{
// The procedural textures' data as OpenGL textures on this machine's driver.
class ProceduralTexturesGL : public mivoGLAppTestFixture
{
protected:
    // The loaders are cleared before the base fixture takes down the app.
    void TearDown() override
    {
        mivoImageManager::clearLoaders();
        mivoGLAppTestFixture::TearDown();
    }
};

TEST_F(ProceduralTexturesGL, TheCommittedNoiseVolumeBecomesARepeatingMipMappedVolumeTexture)
{
    // Folders and loaders must be in place before the marble node is constructed, since its
    // constructor loads the volume.
    mivoProductionData::installCacheFolders();
    registerImageLoaders();
    {
        // The inner scope ends the only marble node's life, so the checks after it see the volume
        // and the image cache released.
        mivoProceduralMarbleNode marble("marble", nullptr);
        mivoTextureHolder* volume = marble.textureForAttribute("ntr");
        ASSERT_NE(volume, nullptr);
        ASSERT_NE(volume->texture(), nullptr);
        EXPECT_EQ(volume->textureKind(), eMivoTexture3D);
        EXPECT_EQ(volume->width(), 32);
        EXPECT_EQ(volume->height(), 32);
        EXPECT_EQ(volume->depth(), 32);
        EXPECT_EQ(volume->textureComponents(), 3);
        EXPECT_TRUE(volume->applySamplerStates().ok());
    }
    EXPECT_EQ(mivoProceduralMarbleNode::noiseVolume(), nullptr);
    EXPECT_EQ(m_app.pipeline()->imageManager().cachedCount(), 0u);
    EXPECT_EQ(logTextWithoutLocalReads().find("ERROR"), std::string::npos) << logText();
}

TEST_F(ProceduralTexturesGL, TheCurveTextureIsAHalfFloatRow)
{
    mivoProceduralBloodNode blood("blood", nullptr);
    mivoStatus status;
    // The evaluation comes first, so that the curves are built before their holder is inspected.
    blood.findAttribute("os").evaluate(status);
    mivoTextureHolder* curves = blood.textureForAttribute("ctex");
    ASSERT_NE(curves, nullptr);
    ASSERT_NE(curves->texture(), nullptr);
    EXPECT_EQ(curves->width(), 1024);
    EXPECT_EQ(curves->height(), 1);
    EXPECT_EQ(curves->textureFormat(), UNCOMPRESSED_FLOAT16);
    EXPECT_EQ(curves->textureComponents(), 4);
    EXPECT_TRUE(curves->applySamplerStates().ok());
    // A rebuild refills the same texture.
    mivoTexture* texture = curves->texture();
    // The changed step count is marked dirty so that the next evaluation rebuilds the curves; the
    // texture's address must stay the same.
    blood.findAttribute("steps").setInt(status, 3);
    blood.findAttribute("steps").propagateDirty();
    blood.findAttribute("os").evaluate(status);
    EXPECT_EQ(curves->texture(), texture);
    EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
}
} // namespace
