#pragma once

// The picture region of a texture (x, y, width, height, fractions of the
// texture: the part that holds the picture) as the post-processing passes
// draw and read it. A pass reads a picture through its region's own
// coordinates, never as if the picture filled the texture: one that did
// would draw the whole texture where the picture goes, a shrunken copy of
// the frame with whatever lay beside the picture.
namespace mivoPictureRegion
{
// The region's corners in quad order (lower left, lower right, upper
// right, upper left), each x, y, 0, 1; the far corners are summed (x +
// width), not interpolated.
void corners(const float region[4], float out[16]);
// A point given as fractions of the picture becomes the texture
// coordinates of that point within the region.
void toTexture(const float region[4], float& u, float& v);
} // namespace mivoPictureRegion
