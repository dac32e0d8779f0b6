#include "core/mivoRandom.h"

mivoRandom::mivoRandom(uint32_t seed) : m_seed(seed), m_state(seed) {}

void mivoRandom::setSeed(uint32_t seed)
{
    m_seed = seed;
    m_state = seed;
}

uint32_t mivoRandom::next()
{
    // Unsigned 32-bit wrap-around is part of the sequence for seeds at or
    // above the modulus; below it the product always fits.
    m_state = (m_multiplier * m_state + m_increment) % m_modulus;
    return m_state;
}

uint32_t mivoRandom::nextInt(uint32_t n)
{
    return next() % n;
}

float mivoRandom::nextFloat(float x)
{
    const double step = double(x) * double(m_scale);
    return float(double(next()) * step);
}

float mivoRandom::uniform(float low, float high)
{
    const double step = double(high - low) * double(m_scale);
    return float(double(low) + double(next()) * step);
}

mivoCrtRandom& mivoCrtRandom::process()
{
    static mivoCrtRandom sequence;
    return sequence;
}
