// Builds the sample production's scenes and its timeline script:
//
//   mivoscenes <data folder>
//
// The scenes are listed here with their cameras and timings; what each family
// of node types shows in a scene is added by the shots registered in the
// family's own source file under tools/production/ (mivoProductionShots.h).
// The timeline script "script.pss" names the loader scene, the scenes and
// which camera plays when; the cameras are named by the path the player finds
// them under.

#include "app/mivoOfflineApp.h"
#include "app/mivoPreviewPipeline.h"
#include "tools/mivoNoiseVolume.h"
#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The loader: a night sky brightening as the production loads.
void buildLoader(mivoSceneBuilder& scene)
{
    scene.camera("loaderCam", 0, 0, 10, 0.02f, 0.03f, 0.08f);
    scene.animate("animCurveTU", "loaderCamShape", "colb", {{0.0f, 0.08f}, {1.0f, 0.45f}});
}

// The harbour at dawn from the water, and the quay; a boat crosses the bay.
void buildHarbour(mivoSceneBuilder& scene)
{
    scene.camera("harbourCam", 0, 2, 20, 0.1f, 0.25f, 0.5f);
    scene.camera("quayCam", 8, 1, 4, 0.05f, 0.45f, 0.4f);
    scene.node("transform", "boat", scene.node("transform", "bay", scene.world()));
    scene.animate("animCurveTU", "harbourCamShape", "colb", {{0.0f, 0.5f}, {8.0f, 0.8f}, {16.0f, 0.5f}});
    scene.animate("animCurveTL", "boat", "tx", {{0.0f, -30.0f}, {16.0f, 30.0f}});
    scene.animate("animCurveTL", "harbourCam", "ty", {{0.0f, 2.0f}, {16.0f, 6.0f}});
}

// The lighthouse at dusk, its glow pulsing once.
void buildLighthouse(mivoSceneBuilder& scene)
{
    scene.camera("lighthouseCam", 0, 5, 15, 0.85f, 0.45f, 0.1f);
    scene.animate("animCurveTU", "lighthouseCamShape", "colg", {{0.0f, 0.45f}, {4.0f, 0.7f}, {8.0f, 0.45f}});
}

// The in-demo menu's backdrop: deep blue night; the menu itself is the
// overlays' shot.
void buildMenu(mivoSceneBuilder& scene)
{
    scene.camera("menuCam", 0, 0, 10, 0.02f, 0.04f, 0.12f);
}

// Runs the shots registered for the scene, in their order.
void addShots(mivoSceneBuilder& scene)
{
    for (const mivoProductionShot& shot : mivoProductionShots())
        if (shot.scene == scene.name())
            shot.build(scene);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: mivoscenes <data folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // The engine's log goes to the current folder; the data stays clean.
    mivoOfflineApp app;
    app.pipeline()->registerEngineNodeTypes();

    // The marble surfaces sample the noise volume; their programs are
    // authored with it loaded. The fur's volume is shipped so that the player
    // finds it in the pack.
    if (writeNoiseVolume(folder / "mivo").empty() || writeFurNoiseVolume(folder / "mivo").empty())
    {
        std::fprintf(stderr, "mivoscenes: cannot write the noise volumes\n");
        return 1;
    }

    // The overlays' own programs: the menu, the player's display and its bands.
    for (const char* program :
         {"shaders/simple/menu_normal.cg", "shaders/simple/menu_lit.cg", "shaders/hintProgram.cg",
          "shaders/timeLineDisplayProgram.cg", "shaders/greetingsProgram.cg", "shaders/greetingsProgram2.cg",
          "shaders/simple/color.cg", "shaders/hintProgramShakeAccum.cg"})
        mivoAuthorStaticShader(program);

    mivoSceneBuilder loader("loader", 1000);
    buildLoader(loader);
    mivoSceneBuilder harbour("harbour", 16000);
    buildHarbour(harbour);
    mivoSceneBuilder lighthouse("lighthouse", 8000);
    buildLighthouse(lighthouse);
    mivoSceneBuilder menu("menu", 20000);
    buildMenu(menu);
    for (mivoSceneBuilder* scene : {&loader, &harbour, &lighthouse, &menu})
    {
        addShots(*scene);
        scene->write(folder);
    }

    const std::string harbourPath = "\"" + harbour.scriptPath() + "\" ";
    const std::string lighthousePath = "\"" + lighthouse.scriptPath() + "\" ";
    const std::string menuPath = "\"" + menu.scriptPath() + "\" ";
    std::ostringstream script;
    script << "init\n"
           << "set timeLineAt 0\n"
           << "set timeLineEnd 22000\n"
           << "set loop 0\n"
           << "set requirements 2 vertexBufferObjects frameBufferObject\n"
           << "end_init\n\n"
           << "begin\n"
           // One step at the first scene, then two (loaded, precompiled) per scene.
           << "loaderPointsTable 7 0.1 0.25 0.1 0.3 0.1 0.1 0.05\n"
           << "loadLoaderScene \"" << loader.scriptPath() << "\" " << loader.cameraWords("loaderCamShape") << "\n"
           << "loadScene " << harbourPath << "\n"
           << "loadScene " << lighthousePath << "\n"
           << "loadScene " << menuPath << "\n\n"
           << "playScene " << harbourPath << harbour.cameraWords("harbourCamShape") << " 0 0 6000 1\n"
           << "playScene " << harbourPath << harbour.cameraWords("quayCamShape") << " 6000 6000 11000 1\n"
           << "playScene " << lighthousePath << lighthouse.cameraWords("lighthouseCamShape")
           << " 11000 0 17000 1\n"
           // Under the harbour: the tunnel's camera drifts into it.
           << "playScene " << harbourPath << harbour.cameraWords("tunnelCamShape") << " 17000 2000 19000 1\n"
           << "playScene " << harbourPath << harbour.cameraWords("harbourCamShape")
           << " 19000 2000 22000 2\n\n"
           // The menu the viewer opens from the demo; unattended, it ends the run after 20 s.
           << "timeLine \"menu\" 20000\n"
           << "playScene " << menuPath << menu.cameraWords("menuCamShape") << " 0 0 20000 1\n"
           << "end\n";
    mivoWriteProductionFile(folder / "script.pss", script.str());
    return 0;
}
