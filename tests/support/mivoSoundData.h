#pragma once

#include <cstdint>
#include <string>

// Sound files made in memory for tests.

// A RIFF WAVE file of PCM samples (8 or 16 bits, 1 or 2 channels) that all
// hold one value, given as a 16-bit sample.
std::string mivoMakeWav(int32_t sampleRate, int32_t channels, int32_t bits, uint32_t frames, int16_t value);

// MPEG-1 Layer III frames of digital silence at 128 kbit/s, written by hand
// (no encoder): each frame is a header, all-zero side information and
// all-zero main data, and decodes to 1152 silent sample frames. sampleRate
// is 48000 or 32000, where frames need no padding.
std::string mivoMakeSilentMp3(uint32_t frames, int32_t sampleRate, bool stereo);

// The same frames after an info frame ("Xing") that claims the stream holds
// `claimedFrames` frames, as an encoder writes one for a player to tell the
// length by.
std::string mivoMakeSilentMp3WithInfoFrame(uint32_t frames, int32_t sampleRate, bool stereo, uint32_t claimedFrames);

// The MPEG frame header word of mivoMakeSilentMp3.
uint32_t mivoSilentMp3Header(int32_t sampleRate, bool stereo);
