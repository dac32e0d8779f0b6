#pragma once

#include "core/mivoStatus.h"

#include <cstdint>
#include <string>

class mivoInitializationFile;
class mivoPreviewPipeline;
class mivoRenderer;
class mivoWindow;

// The application shell's calls into engine parts that live outside the
// entry, the application object and the window: the registry, the dialogs, the node-type registries, the settings
// reader, production loading and the scenes. The bodies in mivoShellSeam.cpp keep the player running while a part is
// missing; each becomes a call of the real operation when its part is built.
namespace mivoShellSeam
{
// The Maya plug-in's install path from the registry; empty when none.
std::string readInstallPath();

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

// The frame's first step: pending scene-camera and timeline switches.
void beginFrame(mivoPreviewPipeline& pipeline);
// Whether the viewer asked for a photo that has not been taken yet.
bool photoRequested();
// After the current scene's input and evaluation roots: the sound parameter,
// the bounds and the render-layer pass.
void drawCurrentScene(mivoWindow& window, mivoPreviewPipeline& pipeline);
// End of frame: the renderer's frame resources, the gathered mesh streams
// and the unreferenced images released.
void frameHousekeeping(mivoRenderer& renderer);
} // namespace mivoShellSeam
