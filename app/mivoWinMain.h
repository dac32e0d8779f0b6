#pragma once

// The caption of the player's window, by which a program that sends it keys
// finds it.
constexpr const char* kMivoPlayerWindowCaption = "mivoEnginePreviewPipeline";

// The player from start to end: creates the application, refuses unsupported
// graphics chips, reads the settings, shows the configuration dialog and runs
// the window until the production ends, then tears everything down. Command
// line and environment are not read. Returns 0 when the production played or
// the viewer ended the run (Cancel, Escape, the close box, SIGINT or SIGTERM
// while they are watched), 1 when the window could not be made, the graphics
// chip was refused or the production failed to initialise.
int WinMain();
