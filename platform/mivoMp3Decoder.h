#pragma once

#include "platform/mivoAudioSystem.h"
#include "platform/mivoPcmData.h"

#include <cstddef>
#include <cstdint>

// Decodes a whole MPEG audio stream held in memory to 16-bit samples, so the
// length is exact to the sample. No decodable frame, a decoder error, or a
// change of sample rate or channel count mid-stream gives mivoAudioBadFormat;
// a watched SIGINT or SIGTERM (mivoPlatformQuitSignal) stops the decoding
// with mivoAudioStopped.
mivoAudioResult mivoDecodeMp3(const uint8_t* data, size_t size, mivoPcmData& pcm);
