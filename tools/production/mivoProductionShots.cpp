/*
 * Gathers the shots that static objects register at start-up and returns them as a sorted copy.
 */
#include "tools/production/mivoProductionShots.h"

#include <algorithm>
#include <tuple>

namespace
{
std::vector<mivoProductionShot>& registered()
{
    // Constructed on first call, so static initialisers in any source file can register first.
    static std::vector<mivoProductionShot> shots;
    return shots;
}
} // namespace

mivoShotRegistration::mivoShotRegistration(const char* scene, int order, const char* name, mivoShotFunction build)
{
    registered().push_back({scene, order, name, build});
}

std::vector<mivoProductionShot> mivoProductionShots()
{
    std::vector<mivoProductionShot> shots = registered();
    // Names break ties: at harbour 300, boatWake precedes harbourPost.
    std::sort(shots.begin(), shots.end(),
              [](const mivoProductionShot& a, const mivoProductionShot& b)
              { return std::tie(a.scene, a.order, a.name) < std::tie(b.scene, b.order, b.name); });
    return shots;
}
