#pragma once

#include "media/mivoTextureFormat.h"
#include "render/mivoRenderingResource.h"
#include "render/mivoResourceCounts.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class mivoImage;

// A clear a render target owes: asked of a pass that left the target out
// (no program bound in it wrote that output), made once its content is
// needed. The colour and the channels the clear writes.
struct mivoOwedClear
{
    std::array<float, 4> color{};
    std::array<bool, 4> channels{true, true, true, true};
    // The cube face the target showed (1..6), 0 for a 2D target.
    int32_t cubeFace = 0;
};

// How a texture is sampled; shared by textures (what was applied) and
// texture holders (what is asked for). -1 leaves a word unset.
struct mivoSamplerState
{
    // Wrap codes.
    static constexpr int32_t kRepeat = 0;
    static constexpr int32_t kClampToEdge = 1;
    static constexpr int32_t kClampToBorder = 2;
    // Minification codes; 0 to 2 use mip levels.
    static constexpr int32_t kLinearMipmapLinear = 0;
    static constexpr int32_t kLinearMipmapNearest = 1;
    static constexpr int32_t kNearestMipmapNearest = 2;
    static constexpr int32_t kLinear = 3;
    static constexpr int32_t kNearest = 4;
    // Magnification codes: 0 to 3 linear, 4 (kNearest) nearest.

    int32_t wrapS = -1;
    int32_t wrapT = -1;
    int32_t wrapR = -1;
    int32_t minFilter = -1;
    int32_t magFilter = -1;
    int32_t anisotropy = 0;

    bool operator==(const mivoSamplerState&) const = default;
};

// Texture kinds.
enum mivoTextureKind : int32_t
{
    eMivoTexture1D = 0,
    eMivoTexture2D = 1,
    eMivoTexture3D = 2,
    eMivoTextureCubeMap = 3,
    eMivoTextureNone = 4,
};

// Storage sources of a texture and of the holder showing it.
enum mivoTextureSource : int32_t
{
    eMivoSourceImage = 0,
    eMivoSourceRewrittenImage = 1,
    eMivoSourceRenderTarget = 2,
    eMivoSourceNone = 3,
};

// A GPU texture made from an image or used as a render target. Every level-0
// value describes the storage the texture has now.
class mivoTexture : public mivoRenderingResource
{
public:
    explicit mivoTexture(int32_t kind);
    ~mivoTexture() override;

    // Writes two lines describing the texture to the standard output stream.
    void dump() override;
    // Sets the sampling parameters that differ from the applied ones.
    virtual void applySamplerState(const mivoSamplerState& state) = 0;
    // Takes the image's size, format, components and name and uploads every
    // level (and face) of it. A refusal (a layout the texture cannot take, or
    // the driver turning a level down) is logged naming the picture as
    // `picture` says (its asker included), or by the image's name when empty,
    // and fails.
    virtual void createFromImage(mivoStatus& status, mivoImage* image, const std::string& picture = std::string()) = 0;
    // Storage like other's level 0; textures of another kind fail.
    virtual void copyLayout(mivoStatus& status, const mivoTexture& other);
    // Storage without data; nothing happens when nothing changes.
    virtual void createStorage(mivoStatus& status, int32_t width, int32_t height, int32_t depth,
                               mivoTextureFormat format, int32_t components) = 0;
    // Builds the mip levels from level 0; fails unless the applied
    // minification uses mip levels.
    virtual void generateMipmaps(mivoStatus& status) = 0;
    // The graphics API's name of the texture (0 when it has none), for
    // binding it to a program's sampler.
    virtual uint32_t apiName() const { return 0; }

    // Size of a mip level, at least 1.
    int32_t width(int32_t level = 0) const { return levelExtent(m_width, level); }
    int32_t height(int32_t level = 0) const { return levelExtent(m_height, level); }
    int32_t depth(int32_t level = 0) const { return levelExtent(m_depth, level); }
    // The bit length of the largest side.
    int32_t levelCount() const;
    // The mip levels the texture holds: those its image brought (or the
    // chain made for it as it uploaded), or the chain generated since; 1
    // for new storage.
    int32_t heldLevels() const { return m_heldLevels; }
    bool isDepth() const { return isDepthFormat(m_format); }
    static bool isDepthFormat(mivoTextureFormat format) { return format >= 6 && format <= 9; }

    int32_t kind() const { return m_kind; }
    mivoTextureFormat format() const { return m_format; }
    int32_t components() const { return m_components; }
    const std::string& name() const { return m_name; }
    // The name a texture made without an image is refused by.
    void setName(const std::string& name) { m_name = name; }
    int32_t source() const { return m_source; }
    void setSource(int32_t source) { m_source = source; }
    bool inUse() const { return m_inUse; }
    void setInUse(bool inUse) { m_inUse = inUse; }
    // A render target its holder keeps from frame to frame: the end of a
    // frame leaves it in use.
    bool kept() const { return m_kept; }
    void setKept(bool kept) { m_kept = kept; }
    const mivoSamplerState& appliedSamplerState() const { return m_applied; }

    // The clear the texture owes, if any (see mivoOwedClear). A later owed
    // clear replaces an earlier one, which it covers.
    const std::optional<mivoOwedClear>& owedClear() const { return m_owedClear; }
    void oweClear(const mivoOwedClear& clear);
    void forgetOwedClear();
    // Textures owing a clear now, process-wide: while none does, nothing
    // needs to look for them. Main thread only.
    static int32_t owingClears() { return s_owingClears; }

protected:
    static int32_t levelExtent(int32_t size, int32_t level);

    bool m_inUse = false;
    bool m_kept = false;
    mivoSamplerState m_applied;
    int32_t m_kind;
    mivoTextureFormat m_format = TEX_FORMAT_NONE;
    int32_t m_components = 0;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_depth = 0;
    int32_t m_heldLevels = 1;
    std::string m_name;
    int32_t m_source = eMivoSourceNone;

private:
    std::optional<mivoOwedClear> m_owedClear;
    static inline int32_t s_owingClears = 0;
    mivoLiveCount<mivoResourceKind::texture> m_liveCount;
};
