#pragma once

#include <filesystem>
#include <string>

// The noise volume of the marble surfaces: 32 x 32 x 32 texels of three
// bytes, each channel gradient noise of a few octaves around the middle value
// 127 that repeats every 32 texels in all three directions, so that the
// repeating texture shows no seams. Written as a DDS file (one level; the
// engine builds the mip levels) under "texturesWIN32/" of a cache root and
// the digest text of "mivoNoiseVolume.dds", the name the marble node asks the
// image manager for. Gives the path written, relative to the root; empty when
// it could not be written whole, the earlier file then left as it was and
// the file and the cause logged ("cannot write <root>/texturesWIN32/<name>:
// No space left on device").
std::filesystem::path writeNoiseVolume(const std::filesystem::path& cacheRoot);

// The fur shaders' noise volume (mivoFurShaderNode::noiseVolumeBytes) as the
// DDS file the fur node would cache, under "texturesWIN32/" of a cache root
// and the digest text of "mivoFurImage.dds": shipped in the production's pack,
// the player loads it and never builds or writes it. Gives the path written,
// relative to the root; empty, the cause logged, as writeNoiseVolume.
std::filesystem::path writeFurNoiseVolume(const std::filesystem::path& cacheRoot);
