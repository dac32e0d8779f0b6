#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Finds an MPEG audio frame header in a file: a big-endian 32-bit word whose
// fields all hold valid values (sync, version, layer, bitrate, sample rate,
// emphasis). A leading ID3v2 tag is skipped by its declared size; after it
// the first valid word at any offset counts when the frame it starts is
// followed by a second valid header of the same stream, or ends the file, so
// that sync-like bytes inside the audio data are passed over.
class MpegAudioHeader
{
public:
    // True when a frame header is found.
    bool read(const std::string& path);

    static bool isValid(uint32_t word);
    // Bytes of the frame a valid word starts, its padding byte (or Layer I
    // slot) included; 0 for a word that is not valid.
    static uint32_t frameSize(uint32_t word);
    // Bitrate in kbit/s and sample rate in Hz of a valid word; 0 otherwise.
    static uint32_t bitrate(uint32_t word);
    static uint32_t sampleRate(uint32_t word);
    // True when two valid words belong to one stream: the same version,
    // layer and sample rate.
    static bool sameStream(uint32_t first, uint32_t second);
    // Bytes of the ID3v2 tag that starts data (its header, body and footer),
    // or 0 when data does not start with one.
    static uint64_t id3v2TagSize(const uint8_t* data, size_t size);

    // After a successful read: how many bytes the file lacks at its end,
    // following the frames from the one found by their sizes as long as each
    // is followed by a header of the same stream; 0 for a file whose frames
    // end with it (or end before a tag or other data).
    uint64_t missingBytes(const std::string& path) const;

    // The header word found by the last successful read, and its offset.
    uint32_t word() const { return m_word; }
    uint64_t offset() const { return m_offset; }

private:
    bool search(std::FILE* file);

    uint32_t m_word = 0;
    uint64_t m_offset = 0;
};
