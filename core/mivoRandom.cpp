/*
 * Scales the generator's integer draws to float ranges and hands out the one process-wide
 * sequence, made on first use.
 */
#include "core/mivoRandom.h"

mivoRandom::mivoRandom(uint32_t seed) : m_seed(seed), m_state(seed) {}

void mivoRandom::setSeed(uint32_t seed)
{
    m_seed = seed;
    m_state = seed;
}

float mivoRandom::nextFloat(float x)
{
    const double step = double(x) * double(m_scale);
    return float(double(next()) * step);
}

float mivoRandom::uniform(float low, float high)
{
    const double step = double(high - low) * double(m_scale);
    // One draw is used up even when low equals high.
    return float(double(low) + double(next()) * step);
}

mivoCrtRandom& mivoCrtRandom::process()
{
    static mivoCrtRandom sequence;
    return sequence;
}
