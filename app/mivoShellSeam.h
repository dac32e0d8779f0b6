#pragma once

#include "core/mivoPath.h"
#include "core/mivoStatus.h"

#include <atomic>
#include <cstdint>
#include <string>

class mivoInitializationFile;
class mivoPreviewPipeline;
class mivoRenderer;
class mivoWindow;
struct mivoPlatformEvent;

// The application shell's calls into engine parts that live outside the
// entry, the application object and the window: the pack unpacker, the
// registry, the controllers, the dialogs, the node-type registries, the
// settings reader, the timeline and the scenes. The bodies in
// mivoShellSeam.cpp keep the player running while a part is missing; each
// becomes a call of the real operation when its part is built.
namespace mivoShellSeam
{
// The mounting thread's unpack of the compressed pack: its directory stream
// into `directory`, its data stream into `data`, stopping between blocks
// once *abort is raised. status fails when a stream fails.
void unpackFilePair(mivoStatus& status, mivoHandle directory, mivoHandle data, mivoHandle source,
                    std::atomic<uint32_t>* abort);

// The Maya plug-in's install path from the registry; empty when none.
std::string readInstallPath();

// Registers "keyboard1" and "mouse1" with the controllers manager.
void registerControllers();
// Deletes every controller of the controllers manager.
void deleteControllers();
// Hands a key or mouse-button event of the application window to the controllers.
void routeInputEvent(const mivoPlatformEvent& event);

// Creates the configuration and diagnostics dialogs; the pipeline owns them.
void createPanels(mivoPreviewPipeline& pipeline);
// Shows the configuration dialog; fails when the viewer cancelled it.
mivoStatus showConfigurationPanel(mivoPreviewPipeline& pipeline);
// Registers the engine's node types, image loaders and sound-file loaders.
void registerEngineNodeTypes(mivoPreviewPipeline& pipeline);
// Reads "mivo.ini" into the settings; a missing file leaves the defaults.
mivoStatus unserializeSettings(mivoInitializationFile& settings);

// Reads the timeline script and loads every scene it names.
mivoStatus loadProduction(mivoPreviewPipeline& pipeline, const std::string& scriptFileName);
// After a successful load: the benchmark's time limit, then the clock
// restarted so that the first frame plays timeline time 0.
void startTimeLine(mivoPreviewPipeline& pipeline);

// The frame's first step: pending scene-camera and timeline switches.
void beginFrame(mivoPreviewPipeline& pipeline);
// The frame's clock, end of the timeline, scene and camera choice,
// statistics and scene time; true when it closed the window.
bool advanceTimeLine(mivoWindow& window, mivoPreviewPipeline& pipeline);
bool hasCurrentScene(const mivoPreviewPipeline& pipeline);
// True when the current scene counts for the benchmark: there is one and it
// is not the credits scene "GLH_kredyty".
bool currentSceneCounts(const mivoPreviewPipeline& pipeline);
// Input, evaluation roots, the sound parameter, bounds and the render-layer
// pass of the current scene.
void drawCurrentScene(mivoWindow& window, mivoPreviewPipeline& pipeline);
// End of frame: the renderer's frame resources, the gathered mesh streams
// and the unreferenced images released.
void frameHousekeeping(mivoRenderer& renderer);
// Adds the frame to the current timeline's frame count.
void countTimeLineFrame(mivoPreviewPipeline& pipeline);
// At close: the last frame-rate sample of the timeline's measured entry.
void sampleLastFrameRate(mivoPreviewPipeline& pipeline);
} // namespace mivoShellSeam
