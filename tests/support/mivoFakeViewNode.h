#pragma once

#include "graph/mivoDependencyNode.h"
#include "graph/mivoView.h"

#include <string>
#include <vector>

constexpr int32_t kMivoFakeViewNodeId = 0x9F0010;

// A node that renders views, as cameras and lights do, for render-to-texture
// tests: outputs "os", "ods", "opps", "olds", "ct2", "dt2" and "xyz", layer
// plugs "rl" and "rl2", a view, and a viewport of the whole frame less
// `margin` rows at top and bottom. It records each render it is asked for.
class mivoFakeViewNode : public mivoDependencyNode
{
public:
    explicit mivoFakeViewNode(const std::string& name, mivoNodeContainer* container = nullptr);
    ~mivoFakeViewNode() override;

    void compute(mivoStatus& status, mivoAttributeHandle plug) override { mivoDependencyNode::compute(status, plug); }
    void initializeAttributes() override;
    void releaseAttributes() override {}
    bool rendersPass(int32_t pass) const override { return pass == renderedPass || pass == 0; }
    // Records the layer plug's name and the window's current view.
    void renderView(mivoStatus& status, const std::string& layer) override;
    mivoView* renderTarget() override { return &view; }
    void viewport(int32_t frameWidth, int32_t frameHeight, int32_t& x, int32_t& y, int32_t& width,
                  int32_t& height) override;

    struct Render
    {
        std::string layer;
        bool ownViewCurrent;
    };
    std::vector<Render> renders;
    int32_t renderedPass = 1;
    int32_t margin = 0;
    mivoView view{this};
};
