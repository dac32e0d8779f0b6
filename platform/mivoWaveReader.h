#pragma once

#include "platform/mivoAudioSystem.h"
#include "platform/mivoPcmData.h"

#include <cstddef>
#include <cstdint>
#include <string>

// True when the bytes begin with a RIFF WAVE header.
bool mivoIsWave(const uint8_t* data, size_t size);

// Reads a RIFF WAVE file held in memory: PCM (plain or extensible), 8 or 16
// bits, mono or stereo, 1 Hz to 384 kHz. A data chunk cut short gives the
// whole frames it holds, pcm.framesClaimed telling how many it should hold.
// Anything else, another chunk running past the end, or no whole sample
// frame gives mivoAudioBadFormat and *cause (when given) says why, in words
// that follow the file's name.
mivoAudioResult mivoReadWave(const uint8_t* data, size_t size, mivoPcmData& pcm, std::string* cause = nullptr);
