#pragma once

#include "core/mivoStatus.h"

#include <cstdint>
#include <string>

class mivoInitializationFile;
class mivoPreviewPipeline;
class mivoRenderer;
class mivoWindow;

// The application shell's calls into the parts of the engine outside the
// entry, the application object and the window: the registry, the dialogs,
// the node-type registries, the settings reader, the production's loading,
// the photo request of the time-line display and the frame's drawing and
// housekeeping. Each body calls the operation that does the work, so that
// the entry and the window reach those parts in one place.
namespace mivoShellSeam
{
// The Maya plug-in's install path from the registry, its key made when
// missing; empty when there is no value.
std::string readInstallPath();

// Creates the configuration and diagnostics dialogs; the pipeline owns them.
// In a file of its own (mivoShellSeamPanels.cpp): only the player's entry
// calls it, so a program that makes no window links neither the dialogs nor
// the window and dialog libraries under them.
void createPanels(mivoPreviewPipeline& pipeline);
// Shows the configuration dialog; fails when the viewer cancelled it. A
// pipeline without the dialog takes the settings as read.
mivoStatus showConfigurationPanel(mivoPreviewPipeline& pipeline);
// Registers the engine's node types, image loaders and sound-file loaders.
void registerEngineNodeTypes(mivoPreviewPipeline& pipeline);
// Reads "mivo.ini" into the settings; a missing file leaves the defaults.
mivoStatus unserializeSettings(mivoInitializationFile& settings);

// Reads the timeline script, loads every scene it names and resets the
// demo's state. Fails when the script cannot be read (named with the line of
// "mivo.ini" that names it), when the reader fails, or when it stops because
// the program was asked to end.
mivoStatus loadProduction(mivoPreviewPipeline& pipeline, const std::string& scriptFileName);

// The frame's first step: pending scene-camera and timeline switches.
void beginFrame(mivoPreviewPipeline& pipeline);
// Whether the viewer asked for a photo that has not been taken yet: the
// time-line display's request, raised by the draw that darkens the frame
// and cleared by the draw that writes the photo. The clock moves for that
// frame even while the pause mechanism is frozen.
bool photoRequested();
// After the current scene's input and evaluation roots: the sound parameter,
// the bounds and the render-layer pass.
void drawCurrentScene(mivoWindow& window, mivoPreviewPipeline& pipeline);
// End of frame: the renderer's frame resources, the gathered mesh streams
// and the unreferenced images released.
void frameHousekeeping(mivoRenderer& renderer);
} // namespace mivoShellSeam
