#pragma once

#include <string>
#include <vector>

class mivoSceneBuilder;

// What a family of node types adds to a scene of the production. Each family
// keeps its shots in a source file of its own under tools/production/ and
// registers them with MIVO_PRODUCTION_SHOT; the builder runs the shots of a
// scene in ascending order after the scene's own set-up, so node ids, and so
// the written files, never depend on link order.
using mivoShotFunction = void (*)(mivoSceneBuilder& scene);

struct mivoProductionShot
{
    std::string scene;
    int order;
    std::string name;
    mivoShotFunction build;
};

// The registered shots, sorted by scene, order and name.
std::vector<mivoProductionShot> mivoProductionShots();

struct mivoShotRegistration
{
    mivoShotRegistration(const char* scene, int order, const char* name, mivoShotFunction build);
};

#define MIVO_PRODUCTION_SHOT(scene, order, function)                                                                   \
    static const mivoShotRegistration function##Registration(scene, order, #function, function)
