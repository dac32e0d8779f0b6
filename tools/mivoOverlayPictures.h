#pragma once

#include "tools/mivoFontAtlas.h"

#include <filesystem>

// The pictures of the production's overlays, set in the font's glyphs, and
// the font beside them, written into a data folder: "fonts.fdes" and its
// licence at the top, and under "mivo/texturesWIN32/", each named by the
// digest text of the path the engine asks for, the glyph atlas
// ("textures/fonts.jpg"), the menu's eight entries ("textures/menu/*.jpg"),
// the display's bars, section icons, photo icon and greetings panel and the
// pad hints' pictures ("textures/buttons/*.jpg"), and the credits the
// display-credit nodes show ("textures/credits/*.jpg"). Every picture is an
// uncompressed 32-bit DDS with alpha, whatever its name says; the labels are
// set in the atlas's glyphs, the icons drawn from shapes, four by four
// samples a texel. The same font gives the same bytes. False when a file
// could not be written whole: each such file is logged, with the cause.
bool mivoWriteOverlayPictures(const mivoFontAtlas& font, const std::filesystem::path& dataFolder);
