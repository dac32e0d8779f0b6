#pragma once

#include "graph/mivoNodeContainer.h"
#include "tests/support/mivoGraphFixture.h"

#include <cstdint>
#include <string>
#include <vector>

// Scene-script tests: the test and DAG node types known to the pipeline by
// script name, and an empty scene to load into.
class mivoSceneFixture : public mivoGraphFixture
{
protected:
    mivoSceneFixture();

    // Runs the text as a scene script over the companion bytes in m_scene;
    // returns the companion bytes left unread.
    size_t runScript(const std::string& text, const std::string& binary = std::string());
    // Writes name.pa and name.pb and loads them into m_scene.
    mivoStatus loadFiles(const std::string& name, const std::string& text, const std::string& binary);

    mivoNodeContainer m_scene;
};

// The little-endian bytes of floats, as a companion holds them.
std::string binaryFloats(std::initializer_list<float> values);

// Fills an empty scene with a small hierarchy ("world" > "a" > "b", "c"
// under "world" and instanced under "a"), non-DAG test nodes with values of
// every kind, a dynamic attribute, array elements and connections. The
// scene's node types must be registered (mivoSceneFixture does).
void buildSampleScene(mivoNodeContainer& scene);
// The whole scene as save writes it: script text, then "--binary--" and the
// companion bytes in hex.
std::string sceneText(const mivoNodeContainer& scene);
