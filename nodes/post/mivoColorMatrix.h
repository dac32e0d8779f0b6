#pragma once

#include "core/mivoMatrix.h"

#include <array>
#include <string>
#include <vector>

// The colour correction of the post-processing node's last stage: one
// row-vector matrix composed from named colour operations, each multiplied
// on the right, so the first name acts first on a colour (r, g, b, 1).
//   "brightness" T(x, y, z)        "balance"     S(x, y, z)
//   "contrast"   around grey 0.5   "saturation"  scales away from the grey axis
//   "color shift" x degrees about the grey axis
// Any other name does nothing but still pairs with its parameters.
class mivoColorMatrix
{
public:
    using Parameters = std::array<float, 3>;

    // Name k takes parameters k; a name without parameters reads (0, 0, 0).
    static mivoMatrix compose(const std::vector<std::string>& names, const std::vector<Parameters>& parameters);
    // Multiplies the operation's matrices onto m; false for an unknown name.
    static bool apply(mivoMatrix& m, const std::string& name, const Parameters& p);
};
