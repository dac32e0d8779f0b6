/*
 * Stands in for textures, vertex buffers and index buffers by copying what it is given into public
 * members and answering with a fixed or simply derived status. Uploads and fills replace the
 * previous contents, while the counters and the list of draws keep growing until the object goes.
 * Copies are taken during the call, so a test can inspect them after the source image or array is
 * gone. Binding and unbinding succeed without leaving a trace.
 */
#pragma once

#include "media/mivoImage.h"
#include "render/mivoIndexBuffer.h"
#include "render/mivoTexture.h"
#include "render/mivoVertexBuffer.h"

#include <array>
#include <string>
#include <vector>

// Rendering resources without a graphics API, for tests of the pools and
// holders: they record what was asked of them and count their instances.
class mivoFakeTexture : public mivoTexture
{
public:
    explicit mivoFakeTexture(int32_t kind) : mivoTexture(kind) { ++alive(); }
    ~mivoFakeTexture() override { --alive(); }

    // Counts the textures now in existence, raised by the constructor and lowered by the
    // destructor. The counter is shared by the whole process, so textures still held elsewhere are
    // included.
    static int& alive()
    {
        static int s_alive = 0;
        return s_alive;
    }

    void applySamplerState(const mivoSamplerState& state) override
    {
        m_applied = state;
        ++samplerApplications;
    }
    // The size, format and name are taken from the image before the status is decided, so they
    // change even when the upload reports failure.
    void createFromImage(mivoStatus& status, mivoImage* image, const std::string& = std::string()) override
    {
        ++uploads;
        m_width = static_cast<int32_t>(image->width());
        m_height = static_cast<int32_t>(image->height());
        m_depth = static_cast<int32_t>(image->depth());
        m_format = static_cast<mivoTextureFormat>(image->format());
        m_components = image->componentCount();
        m_name = image->name();
        levels = image->levelCount();
        if (const uint8_t* data = image->levelData(0, 0))
            texels.assign(data, data + image->levelSize(0));
        faceTexels.clear();
        // Each face is read with the size of level 0, and a face without data adds no entry to
        // faceTexels.
        for (int32_t face = 0; face < image->faceCount(); ++face)
            if (const uint8_t* data = image->levelData(face, 0))
                faceTexels.emplace_back(data, data + image->levelSize(0));
        // Only a cube map is checked: with one face it reports failure, with six it succeeds.
        // Other kinds succeed with any face count.
        status.set(m_kind == eMivoTextureCubeMap && image->faceCount() != 6 ? mivoStatus::kFailure
                                                                            : mivoStatus::kSuccess);
    }
    void createStorage(mivoStatus& status, int32_t width, int32_t height, int32_t depth, mivoTextureFormat format,
                       int32_t components) override
    {
        m_width = width;
        m_height = height;
        m_depth = depth;
        m_format = format;
        m_components = components;
        status.set(mivoStatus::kSuccess);
    }
    // Render targets of the pool come without a name.
    void setName(const std::string& name) { m_name = name; }
    // Reports failure on every call, so a caller's path for missing mipmaps is the one exercised;
    // the request is still counted.
    void generateMipmaps(mivoStatus& status) override
    {
        ++mipmapRequests;
        status.set(mivoStatus::kFailure);
    }

    int uploads = 0;
    // The mip levels and the first level's bytes of the last image uploaded.
    int32_t levels = 0;
    std::vector<uint8_t> texels;
    // The first level's bytes of each face of the last image uploaded.
    std::vector<std::vector<uint8_t>> faceTexels;
    int samplerApplications = 0;
    int mipmapRequests = 0;
};

class mivoFakeVertexBuffer : public mivoVertexBuffer
{
public:
    void fill(mivoStatus& status, const float* data, int32_t count) override
    {
        m_count = count;
        ++fills;
        // A vertex is four floats, so a count of 3 copies 12. Null data gives an empty range and
        // clears contents, while m_count still takes the count passed in.
        contents.assign(data ? data : nullptr, data ? data + 4 * count : nullptr);
        status.set(mivoStatus::kSuccess);
    }
    void bind(mivoStatus& status, mivoShaderVaryingParameter*) override { status.set(mivoStatus::kSuccess); }
    void unbind(mivoStatus& status, mivoShaderVaryingParameter*) override { status.set(mivoStatus::kSuccess); }

    int fills = 0;
    // The floats of the last fill.
    std::vector<float> contents;
};

class mivoFakeIndexBuffer : public mivoIndexBuffer
{
public:
    void fill(mivoStatus& status, const uint32_t* data, int32_t count) override
    {
        m_count = count;
        ++fills;
        // One element per index, unlike the four floats per vertex above; null data again leaves
        // contents empty.
        contents.assign(data ? data : nullptr, data ? data + count : nullptr);
        status.set(mivoStatus::kSuccess);
    }
    void bind(mivoStatus& status) override { status.set(mivoStatus::kSuccess); }
    void unbind(mivoStatus& status) override { status.set(mivoStatus::kSuccess); }
    void draw(mivoStatus& status, int32_t first, int32_t end, int32_t mode) override
    {
        // The range is stored as passed and not compared with the number of indices filled.
        draws.push_back({first, end, mode});
        status.set(mivoStatus::kSuccess);
    }

    int fills = 0;
    std::vector<uint32_t> contents;
    // (first, end, mode) of every draw.
    std::vector<std::array<int32_t, 3>> draws;
};
