// Builds the sample production, whole, into a data folder:
//
//   mivoscenes <data folder>
//
// Every file the player reads from the production's pack is written: the
// pieces the small tools write too (the noise volumes and pictures, the
// depth of field's kernel, the font and the overlays' pictures, made by the
// same code as mivonoisevolume, mivonoise, mivodofkernel, mivofont and
// mivooverlaypictures), the hand-written static shaders kept in
// shaders/static/, the scenes and the timeline script. The scenes are listed
// here with their cameras and timings; what each family of node types shows
// in a scene is added by the shots registered in the family's own source file
// under tools/production/ (mivoProductionShots.h). The timeline script
// "script.pss" names the loader scene, the scenes and which camera plays when;
// the cameras are named by the path the player finds them under. A piece that
// cannot be written is named on standard error, and the builder ends 1; so
// does a build whose scenes logged an error (a picture they do not find).

#include "app/mivoOfflineApp.h"
#include "app/mivoPreviewPipeline.h"
#include "core/mivoLog.h"
#include "platform/mivoWholeFileWriter.h"
#include "tools/mivoCachePictures.h"
#include "tools/mivoNoiseVolume.h"
#include "tools/mivoOverlayPictures.h"
#include "tools/mivoToolArguments.h"
#include "tools/production/mivoProductionShots.h"
#include "tools/production/mivoSceneBuilder.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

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

// The opening title over the night sea.
void buildTitle(mivoSceneBuilder& scene)
{
    scene.camera("titleCam", 0, 0, 22, 0.01f, 0.03f, 0.07f);
}

// Inside the tunnel under the headland: the camera flies down its length.
void buildTunnel(mivoSceneBuilder& scene)
{
    scene.camera("tunnelCam", 0, 0, 8, 0.02f, 0.01f, 0.05f);
}

// The open sea beyond the harbour, under the moon.
void buildSea(mivoSceneBuilder& scene)
{
    scene.camera("seaCam", 0, 1.5f, 14, 0.05f, 0.08f, 0.2f);
}

// The closing shot, with the greetings: the headland at the last light,
// and a camera high over the bay for the names.
void buildClosing(mivoSceneBuilder& scene)
{
    scene.camera("closingCam", 0, 1, 14, 0.35f, 0.18f, 0.25f);
    scene.camera("greetingsCam", 0, 12, 30, 0.08f, 0.05f, 0.15f);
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

// The font the production's text and overlays are set in: 48 pixels, in an
// atlas of 1024 x 256 texels.
constexpr int kFontSize = 48;
constexpr int kFontAtlasWidth = 1024;
constexpr int kFontAtlasHeight = 256;

// Copies the hand-written static shaders (their descriptions and programs,
// numbered from 9000) under the cache root, as they lie under
// shaders/static/; false when one could not be read or written (said).
bool copyStaticShaders(const fs::path& cacheRoot, const mivoToolArguments& arguments)
{
    const fs::path source = fs::path(MIVO_SHADER_TEMPLATES_DIR) / "static";
    std::error_code error;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(source, error), end; it != end && !error; it.increment(error))
        if (it->is_regular_file())
            files.push_back(it->path());
    if (error || files.empty())
    {
        arguments.say("cannot read the static shaders in " + source.string() + ": " +
                      (error ? error.message() : std::string("there are none")));
        return false;
    }
    bool copied = true;
    for (const fs::path& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in)
        {
            arguments.say("cannot read " + file.string());
            copied = false;
            continue;
        }
        const fs::path target = cacheRoot / fs::relative(file, source);
        fs::create_directories(target.parent_path(), error);
        const std::string text = bytes.str();
        // A file that cannot be written is named, with the cause, by its writer.
        copied = mivoWriteWholeFile(target.string(), text.data(), text.size(), "cannot write ") && copied;
    }
    return copied;
}

// Writes the pieces the scenes read as they are built: every one is tried,
// and each that cannot be written is named. False when one was not.
bool writePieces(const fs::path& folder, const mivoToolArguments& arguments)
{
    const fs::path cacheRoot = folder / "mivo";
    // The marble surfaces sample the noise volume; their programs are
    // authored with it loaded. The fur's volume is shipped so that the player
    // finds it in the pack.
    bool whole = !writeNoiseVolume(cacheRoot).empty();
    whole = !writeFurNoiseVolume(cacheRoot).empty() && whole;
    whole = !mivoWriteNoisePicture(cacheRoot).empty() && whole;
    whole = !mivoWriteDofKernel(cacheRoot).empty() && whole;
    mivoFontAtlas font;
    std::string error;
    if (!mivoRenderFontAtlas(kFontSize, kFontAtlasWidth, kFontAtlasHeight, font, error))
    {
        arguments.say("cannot render the font: " + error);
        whole = false;
    }
    else
        whole = mivoWriteOverlayPictures(font, folder) && whole;
    return copyStaticShaders(cacheRoot, arguments) && whole;
}

int build(const fs::path& folder, const mivoToolArguments& arguments)
{
    std::error_code error;
    fs::create_directories(folder, error);
    if (error)
    {
        arguments.say("cannot create " + folder.string() + ": " + error.message());
        return 1;
    }
    // The scenes' nodes read their pictures as the player does, from the
    // working folder: the builder works in the data folder.
    fs::current_path(folder, error);
    if (error)
    {
        arguments.say("cannot enter " + folder.string() + ": " + error.message());
        return 1;
    }
    const mivoLogReports before = mivoLogThreadReports();
    if (!writePieces(folder, arguments))
    {
        arguments.say(folder.string() + " holds no whole production: the pieces named above are not written");
        return 1;
    }
    mivoOfflineApp app;
    app.pipeline()->registerEngineNodeTypes();

    // The overlays' own programs: the menu, the player's display and its bands.
    for (const char* program :
         {"shaders/simple/menu_normal.cg", "shaders/simple/menu_lit.cg", "shaders/hintProgram.cg",
          "shaders/timeLineDisplayProgram.cg", "shaders/greetingsProgram.cg", "shaders/greetingsProgram2.cg",
          "shaders/simple/color.cg", "shaders/hintProgramShakeAccum.cg"})
        mivoAuthorStaticShader(program);

    mivoSceneBuilder loader("loader", 1000);
    buildLoader(loader);
    mivoSceneBuilder title("title", 12000);
    buildTitle(title);
    mivoSceneBuilder harbour("harbour", 16000);
    buildHarbour(harbour);
    mivoSceneBuilder lighthouse("lighthouse", 8000);
    buildLighthouse(lighthouse);
    mivoSceneBuilder tunnel("tunnel", 24000);
    buildTunnel(tunnel);
    mivoSceneBuilder sea("sea", 32000);
    buildSea(sea);
    mivoSceneBuilder closing("closing", 24000);
    buildClosing(closing);
    mivoSceneBuilder menu("menu", 20000);
    buildMenu(menu);
    // Written in the order the scenes were added to the production, so that
    // a new scene's programs take new numbers and leave the others' alone.
    for (mivoSceneBuilder* scene : {&loader, &harbour, &lighthouse, &menu, &title, &tunnel, &sea, &closing})
    {
        addShots(*scene);
        scene->write(folder);
    }

    const auto path = [](const mivoSceneBuilder& scene) { return "\"" + scene.scriptPath() + "\" "; };
    // A timeline entry: the scene through a camera from `start` to `end` ms,
    // the scene's own time starting at `offset` and running at `speed`.
    const auto play =
        [&path](mivoSceneBuilder& scene, const std::string& camera, int start, int offset, int end, const char* speed)
    {
        return "playScene " + path(scene) + scene.cameraWords(camera + "Shape") + " " + std::to_string(start) + " " +
               std::to_string(offset) + " " + std::to_string(end) + " " + speed + "\n";
    };
    std::ostringstream script;
    script << "init\n"
           << "set timeLineAt 0\n"
           // 3:36, the music's 108 bars of two seconds.
           << "set timeLineEnd 216000\n"
           << "set loop 0\n"
           << "set requirements 2 vertexBufferObjects frameBufferObject\n"
           << "end_init\n\n"
           << "begin\n"
           // One step at the first scene, then two (loaded, precompiled) per scene.
           << "loaderPointsTable 15 0.05 0.04 0.04 0.15 0.2 0.1 0.1 0.05 0.05 0.05 0.05 0.04 0.04 0.02 0.02\n"
           << "loadLoaderScene \"" << loader.scriptPath() << "\" " << loader.cameraWords("loaderCamShape") << "\n";
    for (const mivoSceneBuilder* scene : {&title, &harbour, &lighthouse, &tunnel, &sea, &closing, &menu})
        script << "loadScene " << path(*scene) << "\n";
    // The cuts follow the music's sections: the intro (0 s) for the title and
    // the harbour, the build (32 s) for the lighthouse and the harbour again,
    // the main theme (64 s) in the tunnel, the calm (112 s) on the open sea,
    // the finale (144 s) back through the harbour, the tunnel and the
    // lighthouse, and the outro (192 s) for the closing shot.
    script << "\n"
           << play(title, "titleCam", 0, 0, 12000, "1") << play(harbour, "harbourCam", 12000, 0, 20000, "1")
           << play(harbour, "quayCam", 20000, 6000, 28000, "1") << play(harbour, "harbourCam", 28000, 12000, 32000, "1")
           << play(lighthouse, "lighthouseCam", 32000, 0, 48000, "0.5")
           << play(harbour, "harbourCam", 48000, 0, 60000, "1")
           // Under the harbour: its tunnel's camera drifts in.
           << play(harbour, "tunnelCam", 60000, 2000, 64000, "0.5") << play(tunnel, "tunnelCam", 64000, 0, 88000, "1")
           << play(lighthouse, "lighthouseCam", 88000, 0, 100000, "0.6667")
           << play(tunnel, "tunnelCam", 100000, 12000, 112000, "1") << play(sea, "seaCam", 112000, 0, 144000, "1")
           << play(harbour, "quayCam", 144000, 0, 160000, "1") << play(tunnel, "tunnelCam", 160000, 0, 176000, "1.5")
           << play(lighthouse, "lighthouseCam", 176000, 0, 192000, "0.5")
           << play(closing, "closingCam", 192000, 0, 204000, "1")
           << play(closing, "greetingsCam", 204000, 12000, 216000, "1")
           << "\n"
           // The menu the viewer opens from the demo waits for a choice: left
           // alone, it starts again every 20 s.
           << "timeLine \"menu\" 20000 loop\n"
           << play(menu, "menuCam", 0, 0, 20000, "1")
           << "\n"
           // Each further entry the menu lists plays a timeline of the same
           // name. "demoscene": the production cut to the music's intro and
           // build for a party's big screen, every scene in 64 s; it ends as
           // the demo does.
           << "timeLine \"demoscene\" 64000\n"
           << play(title, "titleCam", 0, 0, 8000, "1") << play(harbour, "harbourCam", 8000, 0, 16000, "1")
           << play(harbour, "quayCam", 16000, 6000, 24000, "1")
           << play(lighthouse, "lighthouseCam", 24000, 0, 32000, "1") << play(tunnel, "tunnelCam", 32000, 0, 44000, "1")
           << play(sea, "seaCam", 44000, 0, 56000, "1") << play(closing, "closingCam", 56000, 4000, 64000, "1")
           << "\n"
           // "hidden", which the menu lists once every credit of the
           // greetings panel is found: the reward, the greetings flown in
           // full from high over the bay, of which the demo shows the last
           // half.
           << "timeLine \"hidden\" 24000\n"
           << play(closing, "greetingsCam", 0, 0, 24000, "1") << "end\n";
    mivoWriteProductionFile(folder / "script.pss", script.str());
    if (mivoLogThreadReports().errors != before.errors)
    {
        arguments.say(folder.string() + " holds no whole production: its scenes met the errors above");
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    std::string dataFolder;
    mivoToolArguments arguments("mivoscenes", "Builds the sample production, whole, into a data folder: its scenes, "
                                              "their shaders and meshes, the static shaders, the noise volumes and "
                                              "pictures, the font and the overlays' pictures, and the timeline "
                                              "script script.pss.");
    arguments.operand("data folder", "the folder the production is written into, e.g. data",
                      mivoToolArguments::text(dataFolder));
    if (const std::optional<int> end = arguments.read(argc, argv))
        return *end;
    return arguments.run("building the production into " + dataFolder,
                         [&] { return build(fs::absolute(dataFolder), arguments); });
}
