#pragma once

#include "nodes/post/mivoScreenQuadNode.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

class mivoRenderer;
class mivoShader;
class mivoTextureHolder;
class mivoTypeAttributes;

// The frame the screen-space effect nodes share: a locator whose draw runs
// full-screen quad passes of its node shader "sp" over the texture on its
// input "st", alternating between that texture and a swap render target
// that every node of the class shares. The swap target takes the input's
// size and format at each draw and goes back to the texture pool at its
// end; its holder copies the input's sampler states, picture region and
// scale. A derived class declares its attributes, fills the passes and
// names its uniforms; the helpers below are the common steps. Main thread
// only.
class mivoScreenSpacePassNode : public mivoScreenQuadNode
{
public:
    // Draws the passes, but not while a light renders its shadow map: a
    // depth-only view holds no picture to work on.
    void draw(mivoDagPath* path) override;
    // The Cg file of the node shader ("shaders/<name>.cg").
    virtual std::string shaderFile() const = 0;

    // Vertex blocks of format 0x11: four texture coordinates, then four
    // positions, each x, y, z, w. A picture region is read through its own
    // coordinates (mivoPictureRegion). The unit quad covers (0, 0) to (1, 1)
    // and reads the same: it copies a texture whole, region and all. The
    // rect quad covers the region and reads it: the picture stays where it
    // lies. The picture quad covers (0, 0) to (1, 1) and reads the region:
    // the picture fills what the quad covers (the whole target, or a
    // viewport that is the picture's own).
    static void unitQuad(float quad[32]);
    static void rectQuad(const float region[4], float quad[32]);
    static void pictureQuad(const float region[4], float quad[32]);

protected:
    mivoScreenSpacePassNode(const std::string& name, mivoNodeContainer* container);

    // A texture attribute: a compound of four floats (1.0), not storable.
    static mivoAttributeBlueprint* addTextureAttribute(mivoTypeAttributes& attributes, const std::string& name);
    // The class's swap holder with its 1 x 1 half-float placeholder target;
    // clamped and linear when asked. Made between makeCurrent and restoreContext.
    static mivoTextureHolder* createSwapHolder(const std::string& targetName, bool clampLinear);
    // What a type declares with its attributes: the renderer requirement
    // and the swap holder, made with the renderer current (when there is
    // one) together with whatever `alsoMake` makes of the type's own.
    static mivoTextureHolder* declareSwap(const std::string& requirement, const std::string& targetName,
                                          bool clampLinear,
                                          const std::function<void(mivoRenderer*)>& alsoMake = nullptr);
    // Undoes declareSwap as the type's attributes are released: the
    // requirement goes, the holder is deleted and nulled.
    static void releaseSwap(const std::string& requirement, mivoTextureHolder*& swap);
    // Gives the holder the input's size and format and copies the input's
    // sampler states, picture region and picture scale into it.
    static void matchInput(mivoTextureHolder* holder, mivoTextureHolder* input, int32_t width, int32_t height,
                           const std::string& targetName);

    // Loads and compiles the node shader from its Cg file (loadProgram).
    void loadShader();
    // Pushes the targets and the state, turns the depth test off and writes colour only.
    static void beginPasses(mivoRenderer& renderer);
    // The start of the effects that draw into the swap first: the swap
    // matched to the input, the passes begun with an identity model-view,
    // the viewport the swap's size, and `rect` the rect quad of the swap's
    // picture region.
    static void beginSwapPasses(mivoRenderer& renderer, mivoTextureHolder* swap, mivoTextureHolder* input,
                                const std::string& swapName, float rect[32]);
    // Identity model-view, projection the orthographic unit square.
    static void setPassMatrices(mivoRenderer& renderer);
    // Targets the holder alone.
    static void setTarget(mivoRenderer& renderer, mivoTextureHolder* target);
    // One pass of the node shader: target, matrices, bind, quad, unbind.
    void fullScreenPass(mivoRenderer& renderer, int32_t pass, mivoTextureHolder* target, const float* quad);
    void drawPass(mivoRenderer& renderer, int32_t pass, const float* quad);
    // Pops the targets and the state; the viewport becomes the input's full
    // size when asked; the swap target goes back to the pool.
    static void finishPasses(mivoRenderer& renderer, mivoTextureHolder* input, mivoTextureHolder* swap,
                             bool inputViewport);

    // The texture read of a texture attribute at texture coordinate set 0,
    // for the attributes listed; others go to the base.
    void textureReadCode(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                         uint8_t inlineFlag, std::initializer_list<const mivoAttributeBlueprint*> textures);

    mivoTextureHolder* textureOf(const mivoAttributeBlueprint* blueprint) const;
};
