/*
 * Maps the effect names a scene can use to functions that construct them. Each row pairs a name
 * with a captureless lambda, which converts to the plain function pointer the row stores; the
 * lambda picks the class, the shader file and, for classes with variants, the type.
 */
#include "nodes/post/mivoPPEffectFactory.h"

#include "nodes/post/mivoPPDistortion.h"
#include "nodes/post/mivoPPEffect.h"
#include "nodes/post/mivoPPGaussianBlur.h"
#include "nodes/post/mivoPPNormalMapFilter.h"
#include "nodes/post/mivoPPRadialBlur.h"

namespace
{
// The caller owns the returned object. This overload serves the effects without a type number.
template <class Effect> mivoPPEffect* make(mivoDependencyNode* owner, int32_t index, const char* file)
{
    return new Effect(owner, index, file);
}

template <class Effect> mivoPPEffect* make(mivoDependencyNode* owner, int32_t index, const char* file, int32_t type)
{
    return new Effect(owner, index, file, type);
}

using Node = mivoDependencyNode;

// The trailing number is the type constant of the class, so it must match the constants in that
// class's header: 1 for the Gaussian is kVertical. File names are relative, as the effect's load
// puts "shaders/" in front.
const mivoPPEffectRow kRows[] = {
    {"blit", [](Node* o, int32_t i) { return make<mivoPPEffect>(o, i, "blit.cg"); }},
    {"bright pass", [](Node* o, int32_t i) { return make<mivoPPBrightPass>(o, i, "brightPass.cg"); }},
    {"tone mapping", [](Node* o, int32_t i) { return make<mivoPPToneMapping>(o, i, "toneMapping.cg"); }},
    {"radial blur", [](Node* o, int32_t i) { return make<mivoPPRadialBlur>(o, i, "radialBlur.cg"); }},
    {"horizontal gaussian", [](Node* o, int32_t i) { return make<mivoPPGaussianBlur>(o, i, "gaussianBlur.cg", 0); }},
    {"vertical gaussian", [](Node* o, int32_t i) { return make<mivoPPGaussianBlur>(o, i, "gaussianBlur.cg", 1); }},
    {"3x3 square gaussian", [](Node* o, int32_t i) { return make<mivoPPGaussianBlur>(o, i, "gaussianBlur.cg", 2); }},
    {"waves", [](Node* o, int32_t i) { return make<mivoPPDistortion>(o, i, "distortionWaves.cg", 0); }},
    {"twirl", [](Node* o, int32_t i) { return make<mivoPPDistortion>(o, i, "distortionTwirl.cg", 1); }},
    {"ripples", [](Node* o, int32_t i) { return make<mivoPPDistortion>(o, i, "distortionRipples.cg", 2); }},
    {"grayscale", [](Node* o, int32_t i) { return make<mivoPPGrayscale>(o, i, "grayscale.cg"); }},
    {"3x3 sobel", [](Node* o, int32_t i) { return make<mivoPPNormalMapFilter>(o, i, "sobelFilter.cg", 0); }},
    {"5x5 sobel", [](Node* o, int32_t i) { return make<mivoPPNormalMapFilter>(o, i, "sobelFilter.cg", 1); }},
};
} // namespace

std::span<const mivoPPEffectRow> mivoPPEffectRows()
{
    // The span points at a static table and so stays valid for the whole run.
    return kRows;
}
