#pragma once

#include <cstdint>

// The linear congruential generator of the Microsoft C runtime's rand():
// state = state * 214013 + 2531011 (mod 2^32), each draw bits 16 to 30 of
// the new state (0 to 32767). Nodes whose stored results follow that
// sequence use it instead of the platform's rand(), which differs.
class mivoRuntimeRandom
{
public:
    static constexpr int32_t kMaximum = 32767;

    explicit mivoRuntimeRandom(uint32_t seed = 1) : m_state(seed) {}

    void seed(uint32_t seed) { m_state = seed; }
    int32_t next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int32_t>((m_state >> 16) & 32767u);
    }
    // A draw over 32767: a value in [0, 1], 1 included.
    double unit() { return double(next()) / 32767.0; }

    uint32_t state() const { return m_state; }

private:
    uint32_t m_state;
};
