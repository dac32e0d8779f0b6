#pragma once

// Registers the file-format loaders with the image manager in the order they
// are tried: DDS, JPEG, PNG, HDR, TGA, BMP. Called once at start-up.
void registerImageLoaders();
