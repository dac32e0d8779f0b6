/*
 * Computes MD5 digests of memory, files and strings, and stores, compares and converts them to and
 * from hex text. A computation starts with a fresh Md5State, which md5Blocks advances by whole
 * 64-byte blocks in message order; md5Finish must then run exactly once, because it adds the
 * padding and writes the digest. The state chains from block to block, so a message can be fed in
 * pieces as long as each piece but the last ends on a block boundary. The digest words are native
 * integers copied in and out of the byte array.
 */
#include "core/mivoDigest.h"

#include "core/mivoFileSystem.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>

// setWord, the message load in md5Blocks and the bit count in md5Finish all copy native integers
// as raw bytes, so another byte order would silently give different digests.
static_assert(std::endian::native == std::endian::little, "digest words are read little-endian");

void mivoDigest::clear()
{
    std::memset(bytes, 0, sizeof bytes);
}

void mivoDigest::assign(const mivoDigest& other)
{
    std::memcpy(bytes, other.bytes, sizeof bytes);
}

bool mivoDigest::equals(const mivoDigest& other) const
{
    return std::memcmp(bytes, other.bytes, sizeof bytes) == 0;
}

// Orders by bytes, not by the numeric value of the words: word 0 = 0x00000100 is stored as 00 01
// 00 00 and sorts before 0x00000001, stored as 01 00 00 00.
bool mivoDigest::lessThan(const mivoDigest& other) const
{
    // memcmp compares as unsigned char.
    return std::memcmp(bytes, other.bytes, sizeof bytes) < 0;
}

// i must be 0 to 3; it is not checked. Copying avoids any alignment demand on the byte array.
uint32_t mivoDigest::word(int i) const
{
    uint32_t value;
    std::memcpy(&value, bytes + 4 * i, 4);
    return value;
}

void mivoDigest::setWord(int i, uint32_t value)
{
    std::memcpy(bytes + 4 * i, &value, 4);
}

// Prints each word as a number, so the bytes of every group of eight digits appear reversed
// against the usual MD5 notation: bytes d4 1d 8c d9 give "d98c1dd4". fromHexString expects this
// same form.
std::string mivoDigest::toHexString() const
{
    char text[33];
    std::snprintf(text, sizeof text, "%08x%08x%08x%08x", word(0), word(1), word(2), word(3));
    return text;
}

void mivoDigest::fromHexString(const std::string& text)
{
    // Cleared before the length check, so text that is not 32 characters long leaves an all-zero
    // digest.
    clear();
    if (text.size() != 32)
        return;
    for (int i = 0; i < 4; ++i)
    {
        // Eight digits and a terminator; without the copy, %x would read on into the next group. A
        // group that does not start as a hex number becomes zero while the other groups keep their
        // values.
        char group[9];
        std::memcpy(group, text.data() + 8 * i, 8);
        group[8] = 0;
        unsigned int value = 0;
        if (std::sscanf(group, "%x", &value) != 1)
            value = 0;
        setWord(i, value);
    }
}

namespace
{
struct Md5State
{
    uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;
};

// The four round functions; G is written with an addition so its two halves
// can be computed in parallel.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// The two halves are masked by z and ~z and never share a set bit, so the sum has no carries and
// equals their OR.
#define MD5_G(x, y, z) (((x) & (z)) + ((y) & ~(z)))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
// The message word and the constant are added first: they do not wait for
// the previous step, so only f, the rotation and one addition do.
#define MD5_STEP(f, a, b, c, d, x, t, s)                                                                               \
    a += (x) + (t);                                                                                                    \
    a += f(b, c, d);                                                                                                   \
    a = std::rotl(a, s) + (b)

// With blocks = 0 the data pointer is never read and the state stays as it was.
void md5Blocks(Md5State& state, const uint8_t* data, size_t blocks)
{
    uint32_t a = state.a, b = state.b, c = state.c, d = state.d;
    for (; blocks; --blocks, data += 64)
    {
        uint32_t x[16];
        // The copy lets data start at any address, as the file and memory callers do not promise
        // alignment.
        std::memcpy(x, data, 64);
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

        // Each step updates one register and reads the one just written, so the steps cannot be
        // reordered. The written register cycles a, d, c, b. This round takes the message words in
        // order; the next ones step through them by 5 from 1, by 3 from 5 and by 7 from 0, modulo
        // 16.
        MD5_STEP(MD5_F, a, b, c, d, x[0], 0xd76aa478, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[1], 0xe8c7b756, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[2], 0x242070db, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[3], 0xc1bdceee, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[4], 0xf57c0faf, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[5], 0x4787c62a, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[6], 0xa8304613, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[7], 0xfd469501, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[8], 0x698098d8, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[9], 0x8b44f7af, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[10], 0xffff5bb1, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[11], 0x895cd7be, 22);
        MD5_STEP(MD5_F, a, b, c, d, x[12], 0x6b901122, 7);
        MD5_STEP(MD5_F, d, a, b, c, x[13], 0xfd987193, 12);
        MD5_STEP(MD5_F, c, d, a, b, x[14], 0xa679438e, 17);
        MD5_STEP(MD5_F, b, c, d, a, x[15], 0x49b40821, 22);

        MD5_STEP(MD5_G, a, b, c, d, x[1], 0xf61e2562, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[6], 0xc040b340, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[11], 0x265e5a51, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[0], 0xe9b6c7aa, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[5], 0xd62f105d, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[10], 0x02441453, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[15], 0xd8a1e681, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[4], 0xe7d3fbc8, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[9], 0x21e1cde6, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[14], 0xc33707d6, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[3], 0xf4d50d87, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[8], 0x455a14ed, 20);
        MD5_STEP(MD5_G, a, b, c, d, x[13], 0xa9e3e905, 5);
        MD5_STEP(MD5_G, d, a, b, c, x[2], 0xfcefa3f8, 9);
        MD5_STEP(MD5_G, c, d, a, b, x[7], 0x676f02d9, 14);
        MD5_STEP(MD5_G, b, c, d, a, x[12], 0x8d2a4c8a, 20);

        MD5_STEP(MD5_H, a, b, c, d, x[5], 0xfffa3942, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[8], 0x8771f681, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[11], 0x6d9d6122, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[14], 0xfde5380c, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[1], 0xa4beea44, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[4], 0x4bdecfa9, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[7], 0xf6bb4b60, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[10], 0xbebfbc70, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[13], 0x289b7ec6, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[0], 0xeaa127fa, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[3], 0xd4ef3085, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[6], 0x04881d05, 23);
        MD5_STEP(MD5_H, a, b, c, d, x[9], 0xd9d4d039, 4);
        MD5_STEP(MD5_H, d, a, b, c, x[12], 0xe6db99e5, 11);
        MD5_STEP(MD5_H, c, d, a, b, x[15], 0x1fa27cf8, 16);
        MD5_STEP(MD5_H, b, c, d, a, x[2], 0xc4ac5665, 23);

        MD5_STEP(MD5_I, a, b, c, d, x[0], 0xf4292244, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[7], 0x432aff97, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[14], 0xab9423a7, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[5], 0xfc93a039, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[12], 0x655b59c3, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[3], 0x8f0ccc92, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[10], 0xffeff47d, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[1], 0x85845dd1, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[8], 0x6fa87e4f, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[15], 0xfe2ce6e0, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[6], 0xa3014314, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[13], 0x4e0811a1, 21);
        MD5_STEP(MD5_I, a, b, c, d, x[4], 0xf7537e82, 6);
        MD5_STEP(MD5_I, d, a, b, c, x[11], 0xbd3af235, 10);
        MD5_STEP(MD5_I, c, d, a, b, x[2], 0x2ad7d2bb, 15);
        MD5_STEP(MD5_I, b, c, d, a, x[9], 0xeb86d391, 21);

        // Adding the values from before the block chains it to all earlier blocks.
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    state.a = a;
    state.b = b;
    state.c = c;
    state.d = d;
}

// Hashes the last rest (< 64) bytes of a message of byteCount bytes: the
// tail, the 0x80 marker, zero padding and the bit count fill one or two final
// blocks.
void md5Finish(Md5State& state, const uint8_t* last, size_t rest, uint64_t byteCount, mivoDigest& out)
{
    uint8_t tail[128] = {};
    // last may be null for an empty message, and memcpy must not get a null pointer even for zero
    // bytes.
    if (rest)
        std::memcpy(tail, last, rest);
    tail[rest] = 0x80;
    // The marker and the 8-byte count must fit after the tail. With rest = 55 the marker is at 55
    // and the count at 56 to 63; with rest = 56 they would collide, so the count moves to 120 to
    // 127 in a second block.
    const size_t tailBlocks = rest < 56 ? 1 : 2;
    const uint64_t bitCount = byteCount * 8;
    std::memcpy(tail + tailBlocks * 64 - 8, &bitCount, 8);
    md5Blocks(state, tail, tailBlocks);
    out.setWord(0, state.a);
    out.setWord(1, state.b);
    out.setWord(2, state.c);
    out.setWord(3, state.d);
}
} // namespace

// A zero or negative length gives the digest of the empty message. For 130 bytes, two blocks are
// hashed directly and the last 2 bytes go to md5Finish.
void md5Digest(const void* data, int length, mivoDigest& out)
{
    const uint64_t byteCount = length > 0 ? static_cast<uint64_t>(length) : 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    Md5State state;
    const size_t fullBlocks = byteCount / 64;
    md5Blocks(state, bytes, fullBlocks);
    md5Finish(state, bytes + fullBlocks * 64, byteCount % 64, byteCount, out);
}

// Hashes from where the handle stands, without rewinding, until a read returns 0.
void md5DigestOfFile(mivoHandle file, mivoDigest& out)
{
    // Large pieces keep the reads few; the buffer stays in the cache.
    constexpr uint32_t kPiece = 256 * 1024;
    // Up to 63 held bytes can precede a full piece, hence the extra 64.
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[kPiece + 64]);
    Md5State state;
    uint64_t byteCount = 0;
    size_t held = 0; // bytes at the buffer's start not hashed yet, fewer than 64
    while (const uint32_t got = readFile(file, buffer.get() + held, kPiece))
    {
        byteCount += got;
        held += got;
        const size_t blocks = held / 64;
        md5Blocks(state, buffer.get(), blocks);
        held -= blocks * 64;
        // Moves the unhashed tail to the front for the next read to append to: after a first read
        // of 100 bytes, 64 are hashed and 36 move. When no block was complete, source and
        // destination are the same, which memmove allows.
        std::memmove(buffer.get(), buffer.get() + blocks * 64, held);
    }
    md5Finish(state, buffer.get(), held, byteCount, out);
}

mivoDigest md5DigestOfString(std::string_view text)
{
    mivoDigest digest;
    digest.clear();
    md5Digest(text.data(), static_cast<int>(text.size()), digest);
    return digest;
}
