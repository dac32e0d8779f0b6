#pragma once

#include <string>
#include <vector>

// Runs directory + exeName with an argument vector and waits for it; true
// when the tool could be started. Texture conversion goes through the one
// set here so that tests can record the command lines.
using mivoTextureToolRunner = bool (*)(const char* directory, const char* exeName,
                                       const std::vector<std::string>& arguments);

// The runner in use; the engine's process runner unless one was set.
mivoTextureToolRunner textureToolRunner();
// Replaces the runner; null puts the engine's own back.
void setTextureToolRunner(mivoTextureToolRunner runner);

class mivoImage;

// True when an export name (of a texture or a sound file) stays inside the
// folder it is written under: not empty, not absolute, no ".." part.
bool exportNameStaysInside(const std::string& name);

// Turns image's source file into a DXT1 texture under rootFolder +
// "texturesWIN32/" and a console texture under "texturesPS3/", when the
// source is newer than the console texture. With copySource the source is
// copied to the Windows target instead of being compressed.
void convertTexture(const mivoImage& image, const std::string& rootFolder, const std::string& toolsFolder,
                    bool copySource);
