#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct mivoStdioFile;

// Image files come from outside: sizes read from a header are checked
// against these before anything is allocated.
//
// A picture's budget is what it may add to the player's peak memory, every
// copy counted: the block the reader fills, the reader's own buffers while
// it reads, the block once its mip levels are built, and the driver's copy of
// every level, which exists beside the block until the texture holder frees
// the block after the upload.
constexpr uint64_t kMivoImageBudgetBytes = uint64_t(512) << 20;
// The largest side a texture may have.
constexpr uint32_t kMivoMaxImageSide = 16384;

// What a picture is, as its header says, before anything is allocated.
struct mivoImageShape
{
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t depth = 1;
    int32_t faces = 1;
    int32_t format = 0; // a mivoTextureFormat code
    int32_t components = 0;
    // Levels the file stores; a one-level picture of bytes or floats may
    // have its chain built by the node that shows it.
    bool mipChain = false;
};

// The copies a picture makes, in bytes (saturating, never wrapping).
struct mivoImageCost
{
    uint64_t pixels = 0;  // the block as read
    uint64_t decoder = 0; // the reader's own buffers while it reads
    uint64_t chain = 0;   // the block with every mip level
    uint64_t driver = 0;  // the driver's copy of every level
    // Reading (the block and the reader's buffers) and uploading (the chain
    // and the driver's copy) never overlap.
    uint64_t peak() const;
};

mivoImageCost imageCost(const mivoImageShape& shape, uint64_t decoderBytes = 0);
// Empty when the picture fits the sides and the budget; else the cause, with
// the picture's size against the cap, for the refusal.
std::string imageBudgetRefusal(const mivoImageShape& shape, uint64_t decoderBytes = 0);
// A block-compressed picture whose blocks are decoded to texels of four
// bytes as it uploads: its blocks stay while `stripBytes` of decoded texels
// at a time go to the driver, whose copy then holds the whole chain of
// levels (built by the driver for a picture of one level) at four bytes a
// texel. What that costs at its peak, in bytes (saturating), and empty when
// it fits the budget, else the cause with the picture's size and the cost.
uint64_t decodedUploadBytes(const mivoImageShape& shape, uint64_t stripBytes);
std::string decodedUploadRefusal(const mivoImageShape& shape, uint64_t stripBytes);
// A byte count for people: "768 MiB", "1.5 GiB", "300 bytes".
std::string describeBytes(uint64_t bytes);

// Bytes of an open stdio file; the read position is put back.
uint64_t stdioFileSize(mivoStdioFile* file);
