#include "render/mivoTexturePool.h"
#include "render/opengl/mivoOpenGLTexture.h"
#include "tests/support/mivoGoldenFrame.h"
#include "tests/support/mivoProductionSceneFixture.h"

#include <GL/glext.h>
#include <string>
#include <vector>

namespace
{
// A scene of the sample production with its materials, rendered by one of
// its cameras, depth-tested like the player's frames.
class ProductionFrame : public mivoProductionSceneFixture
{
protected:
    // Loads the scene; every shading engine has a material of the production.
    void loadWithMaterials(const std::string& scene)
    {
        load(scene);
        int engines = 0;
        for (mivoDependencyNode* node : m_scene.nodes())
            if (node->isOfType(kMivoShadingEngineNodeId))
            {
                EXPECT_FALSE(node->findAttribute("ss").source().isNull()) << node->name();
                ++engines;
            }
        EXPECT_GT(engines, 0);
    }

    // How many of the textures the renderer holds (pictures and render
    // targets) ask for anisotropic filtering; every one of them is sampled
    // without it, as this machine's software renderer samples.
    int texturesAskingForAnisotropy()
    {
        std::vector<mivoTexture*> textures = renderer().texturePool()->renderTargets();
        for (const auto& [name, texture] : renderer().texturePool()->imageTextures())
            textures.push_back(texture);
        int asking = 0;
        for (mivoTexture* texture : textures)
        {
            const auto* gl = static_cast<const mivoOpenGLTexture*>(texture);
            gl->bind();
            GLfloat anisotropy = 0;
            glGetTexParameterfv(gl->target(), GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
            EXPECT_EQ(anisotropy, 1.0f) << texture->name();
            asking += texture->appliedSamplerState().anisotropy > 1 ? 1 : 0;
        }
        return asking;
    }
};

// The production's frames at chosen times, in their native materials and
// lit by their lights: the boat with its lamp crossing the bay before the
// quay under the low sun, rust running down its hull; the quay's textured
// stone; the flag waving, the bulbs on the rocks and the tentacles rising
// from them early on, the gulls and the leaping fish a little later; the glass
// buoy whole and melted into droplets, the relief planks on the quay and the
// moss on the rock; the tunnel under the harbour; the lighthouse tower with
// its marble door columns and its lantern with the sphere flake before it,
// and the beam sweeping the far quay with the crates' shadows. The
// software renderer samples every texture of them without anisotropy.
TEST_F(ProductionFrame, TheScenesAtChosenTimes)
{
    const struct
    {
        const char* scene;
        const char* camera;
        float seconds;
        const char* golden;
    } kFrames[] = {
        {"harbour", "harbourCamShape", 7.0f, "harbourBay"},
        // Close to the quay's weathered stone, and to the rust on the hull.
        {"harbour", "quayCamShape", 8.0f, "harbourQuay"},
        {"harbour", "hullCamShape", 7.0f, "harbourHullRust"},
        {"harbour", "harbourCamShape", 2.0f, "harbourFlagAndRocks"},
        // The gulls circling over the bay and the fish leaping out of it.
        {"harbour", "harbourCamShape", 4.0f, "harbourGullsAndFish"},
        {"harbour", "buoyCamShape", 2.0f, "harbourBuoyWhole"},
        {"harbour", "buoyCamShape", 7.0f, "harbourBuoyMelted"},
        {"harbour", "deckCamShape", 8.0f, "harbourDeck"},
        {"harbour", "mossCamShape", 4.0f, "harbourMoss"},
        // The coral fan grown in the shallows and the lamps along the quay.
        {"harbour", "harbourCamShape", 9.0f, "harbourCoralAndLamps"},
        // Into the tunnel under the harbour.
        {"harbour", "tunnelCamShape", 3.0f, "harbourTunnel"},
        {"lighthouse", "lighthouseCamShape", 5.0f, "lighthouseTower"},
        {"lighthouse", "lighthouseCamShape", 7.0f, "lighthouseBeam"},
        // The marble columns at the door, and the lamp mirroring the sky.
        {"lighthouse", "doorCamShape", 5.0f, "lighthouseDoor"},
        {"lighthouse", "lanternCamShape", 5.0f, "lighthouseLamp"},
    };
    for (const auto& shot : kFrames)
    {
        SCOPED_TRACE(shot.golden);
        loadWithMaterials(shot.scene);
        m_scene.setTime(shot.seconds);
        const mivoGoldenFrame::Frame frame = render(shot.camera);
        EXPECT_TRUE(mivoGoldenFrame::matches(frame, shot.golden));
        // The scenes' stone, wood and rust ask for anisotropic filtering.
        EXPECT_GT(texturesAskingForAnisotropy(), 0);
        EXPECT_EQ(logText().find("ERROR"), std::string::npos) << logText();
        m_scene.clear();
    }
}
} // namespace
