#pragma once

#include <filesystem>
#include <string>

// The engine's small pictures the production tools write under a cache root
// ("data/mivo"): each lies in "texturesWIN32/" under the digest text of the
// name the engine asks the image manager for it by. A writer gives the path
// written, relative to the root, or an empty path when it could not write it
// whole: the earlier file is then left as it was, and the log has named what
// could not be written and the system's cause.

// Makes the root's "texturesWIN32/"; false, the folder and the cause logged
// ("cannot create <folder>: <cause>"), when it cannot.
bool mivoMakeCachePictureFolder(const std::filesystem::path& cacheRoot);

// "texturesWIN32/<digest text of name>".
std::filesystem::path mivoCachePicturePath(const std::string& name);

// The camera shake's one-dimensional noise picture, "textures/1Dnoise.jpg":
// 256 x 1 texels of three bytes, each channel an independent run of gradient
// noise around the middle value 127, stored as a JPEG.
std::filesystem::path mivoWriteNoisePicture(const std::filesystem::path& cacheRoot);

// The depth of field's kernel image, "textures/dofKernel.dds": 19 x 19 texels
// of three bytes. The texels whose first byte is not zero are the offsets the
// depth-of-field node may sample: a ring of points on the circle of radius 8
// texels around the centre, and the four points half way in on the
// diagonals, so that the nine samples the node picks lie on a disc and the
// blur looks round. Stored as a DDS file.
std::filesystem::path mivoWriteDofKernel(const std::filesystem::path& cacheRoot);
