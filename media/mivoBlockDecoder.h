#pragma once

#include <cstdint>

// DXT1, DXT3 and DXT5 blocks decoded to texels of four bytes, R, G, B, A:
// what a renderer that samples the blocks slowly is given instead.
//
// A DXT1 block whose first colour is not above its second has three
// colours and a transparent black; every other colour block has four. The
// colour blocks of DXT3 and DXT5 always have four colours. The texels are
// those Mesa's software renderer reads from the same blocks.

// Bytes of one 4 x 4 block: 8 for DXT1, 16 for DXT3 and DXT5, 0 for any
// other format.
uint32_t mivoCompressedBlockBytes(int32_t format);

// Decodes the blocks of a width x height picture, stored in rows of
// (width + 3) / 4 blocks, (height + 3) / 4 rows, into width x height texels,
// row by row in the order of the blocks' rows. The texels of the last column
// and row of blocks that lie past the picture are not written. `texels`
// holds width x height x 4 bytes. Does nothing for a format without blocks.
void mivoDecodeBlocks(int32_t format, const uint8_t* blocks, uint32_t width, uint32_t height, uint8_t* texels);
