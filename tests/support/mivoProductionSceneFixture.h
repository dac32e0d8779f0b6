#pragma once

#include "graph/mivoNodeContainer.h"
#include "tests/support/mivoGLTestFixture.h"
#include "tests/support/mivoGoldenFrame.h"

#include <string>

class mivoTestRenderTargetNode;

// A scene of the sample production loaded from data/ with every engine node
// type registered, drawn with its own materials and programs from the shader
// cache in data/ by one of its cameras into a square target, as the playing
// production shows it (the player's loading display stays away). The scene
// is cleared after each test.
class mivoProductionSceneFixture : public mivoGLAppTestFixture
{
protected:
    static constexpr int32_t kSide = 128;

    void SetUp() override;
    void TearDown() override;

    // The scene's node of that name; a failure without one.
    mivoDependencyNode* find(const std::string& name);
    // Clears the scene and loads "mivo/<scene>/<scene>.pa"; a fatal failure
    // when it cannot be read.
    void load(const std::string& scene);
    // The camera's frame at the scene's time. The first render after a load
    // connects the camera to the target (and its depth output to a depth
    // target when `depthTested`); later ones draw into the same target.
    mivoGoldenFrame::Frame render(const std::string& cameraShape, bool depthTested = true);

    mivoNodeContainer m_scene;

private:
    mivoTestRenderTargetNode* m_target = nullptr;
};
