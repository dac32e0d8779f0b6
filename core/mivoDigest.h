#pragma once

#include "core/mivoPath.h"

#include <cstdint>
#include <string>
#include <string_view>

// A 16-byte MD5 digest: the identity of content (memory buffers, digest-keyed
// streams) and, through its text, the file name of cached and packed files.
// The bytes are the standard MD5 output; read as four little-endian words
// they are the final MD5 state A, B, C, D.
class mivoDigest
{
public:
    uint8_t bytes[16] = {};

    void clear();
    void assign(const mivoDigest& other);
    bool equals(const mivoDigest& other) const;
    bool differs(const mivoDigest& other) const { return !equals(other); }
    // Unsigned lexicographic order from byte 0: the order of every map keyed
    // by digest.
    bool lessThan(const mivoDigest& other) const;
    bool operator<(const mivoDigest& other) const { return lessThan(other); }
    bool operator==(const mivoDigest& other) const { return equals(other); }

    // Word i (0 to 3) read little-endian from bytes 4i to 4i + 3.
    uint32_t word(int i) const;
    void setWord(int i, uint32_t value);

    // The four words in order, each as 8 lower-case hex digits: 32 characters.
    // Stored file names depend on this form, which differs from md5sum's.
    std::string toHexString() const;
    // Parses that text (either case). A text that is not 32 characters long
    // gives the zero digest; a group without leading hex digits gives word 0.
    void fromHexString(const std::string& text);
};

// MD5 (RFC 1321) of the first length bytes of data; a length of 0 or less
// gives the digest of the empty message.
void md5Digest(const void* data, int length, mivoDigest& out);

// MD5 of everything read from the file handle, from its read position to its
// end; the file is read in large pieces, never held whole.
void md5DigestOfFile(mivoHandle file, mivoDigest& out);

// MD5 of the characters of a text (no terminating zero).
mivoDigest md5DigestOfString(std::string_view text);
