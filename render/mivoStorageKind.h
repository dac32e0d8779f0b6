#pragma once

#include <cstdint>

// Where the data of a vertex or index stream, and of the GPU buffer made
// from it, lives.
enum mivoStorageKind : int32_t
{
    // The stream keeps its own copy after upload.
    eMivoStorageOwned = 1,
    // Shared by the MD5 digest of the data; the copy is freed after upload.
    eMivoStorageDigestKeyed = 2,
    // The static memory buffer of the stream's digest.
    eMivoStorageMemoryBuffer = 3,
    // The copy is freed after upload.
    eMivoStorageTransient = 4,
};

// Owned and transient buffers are the ones a pool lends out and takes back.
inline bool mivoIsLentStorage(int32_t kind)
{
    return kind == eMivoStorageOwned || kind == eMivoStorageTransient;
}
