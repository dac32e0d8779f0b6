#pragma once

#include <cstdint>

// The engine's linear congruential generator. Node types embed one each and
// seed it themselves, so every node draws its own repeatable sequence.
class mivoRandom
{
public:
    explicit mivoRandom(uint32_t seed = 0);

    // Restarts the sequence from the given seed.
    void setSeed(uint32_t seed);

    // Advances the state and returns it (0 to 1770874). Unsigned 32-bit
    // wrap-around is part of the sequence for seeds at or above the modulus;
    // below it the product always fits. Inline, with the constants the
    // fields always hold, so that a walk drawing a number a step pays no
    // call and no division.
    uint32_t next()
    {
        m_state = (kMultiplier * m_state + kIncrement) % kModulus;
        return m_state;
    }
    // Advances the state and returns it modulo n; n must be greater than 0.
    uint32_t nextInt(uint32_t n) { return next() % n; }
    // Advances the state and returns a value in [0, x].
    float nextFloat(float x);
    // Advances the state and returns a value in [low, high].
    float uniform(float low, float high);

    uint32_t seed() const { return m_seed; }
    uint32_t state() const { return m_state; }
    uint32_t maximum() const { return m_maximum; }

private:
    static constexpr uint32_t kMultiplier = 2416;
    static constexpr uint32_t kIncrement = 374441;
    static constexpr uint32_t kModulus = 1770875;

    uint32_t m_seed;
    uint32_t m_state;
    uint32_t m_maximum = kModulus - 1;
    float m_scale = 1.0f / float(kModulus - 1);
    uint32_t m_multiplier = kMultiplier;
    uint32_t m_increment = kIncrement;
    uint32_t m_modulus = kModulus;
};

// The Microsoft C runtime's rand(): state x 214013 + 2531011, results are
// bits 16 to 30 of the state (0 to 32767). One process-wide sequence, which
// starts from state 1 as that runtime's does; code that draws from it keeps
// its results in step with the productions made on that runtime.
class mivoCrtRandom
{
public:
    static constexpr int32_t kMaximum = 32767;

    explicit mivoCrtRandom(uint32_t seed = 1) : m_state(seed) {}

    void seed(uint32_t seed) { m_state = seed; }
    int32_t next()
    {
        m_state = m_state * 214013u + 2531011u;
        return static_cast<int32_t>((m_state >> 16) & 0x7fffu);
    }
    // A draw over 32767: a value in [0, 1], 1 included.
    double unit() { return double(next()) / double(kMaximum); }
    uint32_t state() const { return m_state; }

    // The process-wide sequence.
    static mivoCrtRandom& process();

private:
    uint32_t m_state;
};
