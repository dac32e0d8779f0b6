#pragma once

// The player from start to end: creates the application, refuses unsupported
// graphics chips, reads the settings, shows the configuration dialog and runs
// the window until the production ends, then tears everything down. Command
// line and environment are not read; returns 0 on every path.
int WinMain();
