#pragma once

#include "graph/mivoDependencyNode.h"

#include <cstdint>
#include <string>
#include <vector>

class mivoImage;
class mivoTextureHolder;

// The base of the nodes that give materials one texture ("mivoTexture",
// never created by name). It owns the texture holder that carries the texture
// and its sampler words to the shading programs, and the key of the image it
// holds in the image manager. Its output "os" is the plug materials connect
// and pull: computing it brings the holder up to date, and
// textureForAttribute("os") hands the holder out. Main thread only.
class mivoTextureNode : public mivoDependencyNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 2;

    mivoTextureNode(const std::string& name, mivoNodeContainer* container);
    // Gives back the image held under the image key and deletes the holder.
    ~mivoTextureNode() override;

    // A derived type computes "os": it refreshes the holder and copies the
    // sampler attributes into the holder's words as its texture kind needs.
    void compute(mivoStatus& status, mivoAttributeHandle plug) override = 0;
    void initializeAttributes() override;
    // The holder for "os"; null for any other name, channels included.
    mivoTextureHolder* textureForAttribute(const std::string& name) override;

    // The input the frame marks dirty each frame for a texture that draws into
    // a pooled render target (targets are free again after every frame); null
    // for textures that keep what they load.
    virtual mivoAttributeHandle frameRedrawInput() { return mivoAttributeHandle(); }

    mivoTextureHolder* holder() const { return m_holder; }
    const std::string& imageKey() const { return m_imageKey; }

    // The value the sampling code reads for a "tct" source ("texCoord0",
    // "normal", ...); empty for a source outside 0 to 8.
    static std::string coordinateName(int32_t source);
    // The 2D lookup "tex2D(S,C.xy)" of the sampler S at the coordinate "tct"
    // picks, scaled by "ts" and "tt" when `tiled`; asks the program for the
    // coordinate's vertex value unless "tct" is 8.
    std::string sample2DCode(mivoShadingProgramContainer* program, bool tiled);
    // The cube lookup "texCUBE(S,...)" at the "tct" coordinate: a 2D
    // coordinate ("tct" 0 or 1) becomes the direction (u, v, 1.0), any other
    // is read as a direction. Asks for the vertex value as sample2DCode does.
    std::string sampleCubeCode(mivoShadingProgramContainer* program);
    // Hands the 2D lookup to the plug: as it is when inline, else through a new
    // float4 of the program assigned from it.
    void emit2DSampling(mivoStatus& status, mivoAttributeHandle plug, mivoShadingProgramContainer* program,
                        uint8_t inlineFlag, bool tiled);

    static inline mivoAttributeBlueprint* s_coordinateSource = nullptr;
    static inline mivoAttributeBlueprint* s_createMipmaps = nullptr;
    static inline mivoAttributeBlueprint* s_wrapS = nullptr;
    static inline mivoAttributeBlueprint* s_wrapT = nullptr;
    static inline mivoAttributeBlueprint* s_wrapR = nullptr;
    static inline mivoAttributeBlueprint* s_tileS = nullptr;
    static inline mivoAttributeBlueprint* s_tileT = nullptr;
    static inline mivoAttributeBlueprint* s_minFilter = nullptr;
    static inline mivoAttributeBlueprint* s_magFilter = nullptr;
    static inline mivoAttributeBlueprint* s_anisotropy = nullptr;
    static inline mivoAttributeBlueprint* s_output = nullptr;

    // The byte of a colour channel in a picture a node builds: the low eight
    // bits of value x 255 truncated toward zero (1.5 gives 126, -0.5 gives
    // 129); a value beyond any integer, or not a number, gives 0.
    static uint8_t channelByte(double value);
    // "/internalImages/" + kind + a number no other image of this process
    // gets: pictures a node builds itself never share a pooled texture.
    static std::string internalImageName(const std::string& kind);

    // The largest side a texture may have: the renderer's limit, or, while
    // no renderer tells it, the side of a square of four floats a texel
    // within mivoLimits::kMaxBytes.
    static int32_t maxTextureSide();

protected:
    int32_t intValue(const mivoAttributeBlueprint* blueprint) const;
    // The render-target size read from the int attributes `width` and
    // `height` ("texw", "texh"): each side lies within 1 and
    // maxTextureSide(), and their product within `maxTexels`, the node's
    // budget (what a texel costs the process and each frame differs from
    // node to node). A side's cap is the budget over the other side (taken
    // as 1 while the other side is itself out of range, so that a side out
    // of range is refused alone). A side beyond its cap is refused with one
    // warning (both, for a picture larger than the budget), and the caller
    // keeps its picture as it is.
    bool renderTargetSizeWithinLimit(const mivoAttributeBlueprint* width, const mivoAttributeBlueprint* height,
                                     int64_t maxTexels);
    // Takes a reference on the image the image manager has under `key` (its
    // export name becomes the key), then gives back the one held under the
    // previous key, so that an unchanged key keeps its image loaded. The
    // node's key becomes `key` when the image came, else empty: an empty key
    // gives back what is held and takes nothing. Null without an image.
    // fileName is the picture as the scene names it, for the log line of a
    // picture that is missing or refused.
    mivoImage* holdImage(const std::string& key, bool packList, const std::string& fileName = std::string());
    // Copies "ws", "wt", "wr", "min", "mag" into the holder's words 0 to 4
    // where the flags say so, and "anis" into the anisotropy word.
    void copySamplerWords(bool wrapT, bool wrapR, bool anisotropy);
    // After copySamplerWords: a picture with one level is sampled without
    // mip levels (linear or nearest as "min" asks), unless its texture holds
    // a chain all the same (its blocks decoded as it uploaded). A mipmapped
    // filter would leave a texture of one level incomplete, sampling as zero.
    void fitMinificationToLevels(const mivoImage* image);
    // Rewrites a picture the node owns, RGB8 of `width` x `height` texels,
    // with `texels` (its pixels are allocated again: the holder freed them
    // after the last upload), makes its mipmaps when "cm" asks, and hands it
    // to the holder as rewritten.
    void rewriteOwnPicture(mivoStatus& status, mivoImage* image, uint32_t width, uint32_t height,
                           const std::vector<uint8_t>& texels);

    mivoTextureHolder* m_holder;
    std::string m_imageKey;
};
