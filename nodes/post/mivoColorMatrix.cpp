/*
 * Composes named colour operations into one matrix; compose() starts from a default matrix and
 * lets apply() multiply onto it name by name, so order matters.
 */
#include "nodes/post/mivoColorMatrix.h"

namespace
{
// pi / 4 and the tilt that takes the grey axis onto z, as 32-bit floats.
constexpr float kQuarterTurn = 0.7853982f;
constexpr float kGreyTilt = 0.9554002f;
} // namespace

bool mivoColorMatrix::apply(mivoMatrix& m, const std::string& name, const Parameters& p)
{
    if (name == "brightness")
        m.translate(p[0], p[1], p[2]);
    else if (name == "balance")
        m.scale(p[0], p[1], p[2]);
    else if (name == "contrast")
    {
        // Moves grey to the origin, scales, and moves back: with 2, a channel at 0.75 becomes 1.0
        // and 0.5 stays.
        m.translate(-0.5f, -0.5f, -0.5f);
        m.scale(p[0], p[0], p[0]);
        m.translate(0.5f, 0.5f, 0.5f);
    }
    else if (name == "saturation")
    {
        // Turns the grey axis onto z, scales only across it, then undoes the turns in reverse
        // order.
        m.rotateZ(-kQuarterTurn);
        m.rotateY(-kGreyTilt);
        m.scale(p[0], p[0], 1.0f);
        m.rotateY(kGreyTilt);
        m.rotateZ(kQuarterTurn);
    }
    else if (name == "color shift")
    {
        const float angle = static_cast<float>(static_cast<double>(p[0]) * 3.1415927410125732 / 180.0);
        m.rotate(angle, 1.0f, 1.0f, 1.0f);
    }
    else
        return false;
    return true;
}

mivoMatrix mivoColorMatrix::compose(const std::vector<std::string>& names, const std::vector<Parameters>& parameters)
{
    mivoMatrix m;
    // Surplus parameters are ignored.
    for (size_t k = 0; k < names.size(); ++k)
        apply(m, names[k], k < parameters.size() ? parameters[k] : Parameters{0.0f, 0.0f, 0.0f});
    return m;
}
