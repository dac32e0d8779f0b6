#pragma once

#include "platform/mivoAudioSystem.h"
#include "platform/mivoPcmData.h"

#include <cstddef>
#include <cstdint>

// True when the bytes begin with a RIFF WAVE header.
bool mivoIsWave(const uint8_t* data, size_t size);

// Reads a RIFF WAVE file held in memory: PCM (plain or extensible), 8 or 16
// bits, mono or stereo. Anything else, a chunk running past the end, or no
// whole sample frame gives mivoAudioBadFormat.
mivoAudioResult mivoReadWave(const uint8_t* data, size_t size, mivoPcmData& pcm);
