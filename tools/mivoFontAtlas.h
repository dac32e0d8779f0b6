#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The glyph atlas of the production's text and its font description, as
// mivofont writes them and the overlays' pictures are set in.
//
// The font is "DejaVu Sans", found through fontconfig (Debian's
// fonts-dejavu-core) and rendered with FreeType, anti-aliased. Every
// printable character but the space (33 to 126) gets a cell: the space
// cannot be written in the description, and text layout advances by the
// width of '0' for it. A cell is as wide as the glyph's advance and as high
// as the font's line, with the baseline at the same height in every cell, so
// glyph quads laid side by side line up. Cells are two pixels apart and from
// the edges, on transparent texels, so bilinear sampling never reaches a
// neighbour. Texels are white in all four channels scaled by coverage: a
// shader may read the glyph from alpha or from any colour channel. The same
// FreeType and font give the same bytes.
struct mivoFontAtlas
{
    // The font file rendered, and FreeType's version ("2.12.1").
    std::string fontFile;
    std::string freeType;
    int size = 0;
    int lineHeight = 0;
    int ascender = 0;
    int width = 0;
    int height = 0;
    int glyphs = 0;
    // The font description the engine's text resource reads ("fonts.fdes"):
    // "W H N", then per glyph "c x y w h", the glyph's cell in pixels from
    // the picture's top left.
    std::string description;
    // The atlas's coverage, width x height, top row first.
    std::vector<uint8_t> coverage;
    // The font's licence ("fonts-LICENSE.txt"), quoted from the package's
    // copyright file where the system keeps it.
    std::string licence;

    // The texels: R, G, B and A, all the coverage, in the engine's row order
    // (bottom row first).
    std::vector<uint8_t> texels() const;
};

// The first and last characters given a cell.
constexpr int kMivoFontFirst = 33;
constexpr int kMivoFontLast = 126;

// Renders the atlas of glyphs `size` pixels high into `width` x `height`
// texels, or, with a width of 0, into the smallest power-of-two square that
// holds every cell. False, with what went wrong in `error`, when the font is
// not found, FreeType fails or the glyphs do not fit.
bool mivoRenderFontAtlas(int size, int width, int height, mivoFontAtlas& atlas, std::string& error);

// Writes the font into a folder, made when missing: fonts.fdes, fonts.dds
// (the atlas as an uncompressed 32-bit DDS, readable from a pack), fonts.png
// (the same picture as a PNG, read from the disk only) and
// fonts-LICENSE.txt. False when one could not be written whole (logged, with
// the file and the cause).
bool mivoWriteFontAtlas(const mivoFontAtlas& atlas, const std::filesystem::path& folder);

// Reads back what mivoWriteFontAtlas wrote: the description, the coverage
// from the PNG's alpha and the licence. False, with what is wrong with which
// file in `error`, when one cannot be read or does not fit the others.
bool mivoReadFontAtlas(const std::filesystem::path& folder, mivoFontAtlas& atlas, std::string& error);
