/*
 * Computes extra vertex streams, four floats per vertex, from the streams of a mesh. A generate
 * method finds its inputs by name, makes a stream and adds it to m_generated; where it has values
 * to write, it does so between lock and unlock. The equals methods compare the settings or the
 * image name behind the result. They cast the other attribute without a check, so the caller must
 * pass one of the same class.
 */
#include "render/mivoVertexAttribute.h"

#include "core/mivoRandom.h"
#include "media/mivoImage.h"
#include "render/mivoStorageKind.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Reads the first three floats of each point; the fourth of a stream element plays no part.
float distance(const float* a, const float* b)
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Heron's formula; rounding may push the product below 0 for slivers.
float triangleArea(const float* p0, const float* p1, const float* p2)
{
    const float a = distance(p0, p1);
    const float b = distance(p1, p2);
    const float c = distance(p2, p0);
    // Half the perimeter: sides 3, 4 and 5 give 6, and the area is sqrt(6 * 3 * 2 * 1) = 6.
    const float s = 0.5f * (a + b + c);
    return std::sqrt(std::max(0.0f, s * (s - a) * (s - b) * (s - c)));
}

// The column and row of a cell of a 4 x 4 atlas, in quarters.
void atlasCell(int32_t cell, float& column, float& row)
{
    // Cell 6 gives 1.5: the fraction 0.5 is the column, and the whole part 1 becomes row 0.25.
    // Cells 0 to 15 stay within 0 to 0.75.
    const float quarter = static_cast<float>(cell) / 4.0f;
    const float whole = std::trunc(quarter);
    column = quarter - whole;
    row = whole / 4.0f;
}
} // namespace

mivoStatus mivoParticleColorVertexAttribute::generate(const mivoVertexStreams& meshStreams, const mivoIndexStreams&)
{
    const mivoVertexStream* position = findVertexStream(meshStreams, "position");
    if (!position)
        return mivoStatus(mivoStatus::kFailure);
    const int32_t n = position->count();
    auto* stream = new mivoVertexStream("particleColor", eMivoStorageOwned, 1);
    float* elements = stream->lock(n, true);
    // Both cells are the same for the whole mesh, so they are worked out once and copied to each
    // vertex: column and row of the first, then of the second.
    float cell[4];
    atlasCell(m_cellA, cell[0], cell[1]);
    atlasCell(m_cellB, cell[2], cell[3]);
    for (int32_t i = 0; i < n; ++i)
        std::copy(cell, cell + 4, elements + 4 * i);
    stream->unlock();
    m_generated.push_back(stream);
    return mivoStatus();
}

bool mivoParticleColorVertexAttribute::equals(const mivoVertexAttribute& other) const
{
    const auto& that = static_cast<const mivoParticleColorVertexAttribute&>(other);
    return m_cellA == that.m_cellA && m_cellB == that.m_cellB;
}

mivoStatus mivoParticleDataVertexAttribute::generate(const mivoVertexStreams& meshStreams,
                                                     const mivoIndexStreams& indexSet)
{
    mivoVertexStream* position = findVertexStream(meshStreams, "position");
    if (!position)
        return mivoStatus(mivoStatus::kFailure);
    const int32_t n = position->count();
    auto* stream = new mivoVertexStream("particleData", eMivoStorageOwned, 1);
    m_generated.push_back(stream);
    // Each call starts its own generator with the same argument. The order of the draws below
    // decides which vertex gets which value, so adding or moving a draw changes the later ones.
    mivoRandom random(0);
    const Ranges& r = m_ranges;

    if (mivoIndexStream* triangles = findIndexStream(indexSet, "triangles"))
    {
        // Cuts off an incomplete last triangle: 8 indices become 6.
        const int32_t indexCount = triangles->count() / 3 * 3;
        const uint32_t* indices = triangles->lock(indexCount, false);
        const float* positions = position->lock(n, false);
        std::vector<float> areas(static_cast<size_t>(std::max(n, 0)), 0.0f);
        // The null tests stand in the loop condition, so a stream that could not be locked leaves
        // all areas at 0 and the elements are still written.
        for (int32_t t = 0; indices && positions && t < indexCount; t += 3)
        {
            const uint32_t* corner = indices + t;
            // Indices come from data: a triangle naming a missing vertex adds nothing.
            if (corner[0] >= static_cast<uint32_t>(n) || corner[1] >= static_cast<uint32_t>(n) ||
                corner[2] >= static_cast<uint32_t>(n))
                continue;
            const float area =
                triangleArea(positions + 4 * corner[0], positions + 4 * corner[1], positions + 4 * corner[2]);
            // Each corner gets the whole area, not a third: a vertex shared by two triangles of
            // area 6 ends with 12.
            for (int k = 0; k < 3; ++k)
                areas[corner[k]] += area;
        }
        float* elements = stream->lock(n, true);
        for (int32_t i = 0; i < n; ++i)
        {
            elements[4 * i] = random.uniform(r.s0, r.s1);
            elements[4 * i + 1] = random.uniform(r.r0, r.r1);
            // The summed area is the weight between the two bounds, without scaling: bounds 2 and
            // 4 with an area of 0.5 give 3. An unused vertex has area 0 and gets the first bound.
            elements[4 * i + 2] = r.t0 + (r.t1 - r.t0) * areas[i];
            elements[4 * i + 3] = r.u0 + (r.u1 - r.u0) * areas[i];
        }
        stream->unlock();
    }
    else if (findIndexStream(indexSet, "points"))
    {
        // Points span no area, so all four values are drawn at random. With neither index stream,
        // the new stream is still added but nothing is written to it, and the call succeeds.
        float* elements = stream->lock(n, true);
        for (int32_t i = 0; i < n; ++i)
        {
            elements[4 * i] = random.uniform(r.s0, r.s1);
            elements[4 * i + 1] = random.uniform(r.r0, r.r1);
            elements[4 * i + 2] = random.uniform(r.t0, r.t1);
            elements[4 * i + 3] = random.uniform(r.u0, r.u1);
        }
        stream->unlock();
    }
    return mivoStatus();
}

bool mivoParticleDataVertexAttribute::equals(const mivoVertexAttribute& other) const
{
    const Ranges& a = m_ranges;
    const Ranges& b = static_cast<const mivoParticleDataVertexAttribute&>(other).m_ranges;
    // The floats are compared exactly, so the smallest difference in a bound makes two attributes
    // unequal.
    return a.r0 == b.r0 && a.r1 == b.r1 && a.s0 == b.s0 && a.s1 == b.s1 && a.t0 == b.t0 && a.t1 == b.t1 &&
           a.u0 == b.u0 && a.u1 == b.u1;
}

mivoStatus mivoParticleDistanceDataVertexAttribute::generate(const mivoVertexStreams&, const mivoIndexStreams&)
{
    // The stream is added without elements, and the mesh is not looked at, so a missing position
    // stream is no failure here.
    m_generated.push_back(new mivoVertexStream("particleDistanceData", eMivoStorageOwned, 1));
    return mivoStatus();
}

mivoFurLengthVertexAttribute::mivoFurLengthVertexAttribute(mivoImage* image) : m_image(image)
{
    // generate and equals read the image later, so the attribute holds a use of it until its
    // destructor gives that back.
    if (m_image)
        m_image->addRef();
}

mivoFurLengthVertexAttribute::~mivoFurLengthVertexAttribute()
{
    if (m_image)
        m_image->release();
}

mivoStatus mivoFurLengthVertexAttribute::generate(const mivoVertexStreams& meshStreams, const mivoIndexStreams&)
{
    mivoVertexStream* position = findVertexStream(meshStreams, "position");
    mivoVertexStream* texCoord = findVertexStream(meshStreams, "texCoord0");
    // Without positions this makes a stream of 0 vertices and succeeds, unlike the particle
    // attributes that fail in that case.
    const int32_t n = position ? position->count() : 0;
    auto* stream = new mivoVertexStream("furLength", eMivoStorageDigestKeyed, 1);
    float* elements = stream->lock(n, true);
    m_generated.push_back(stream);

    // Pixels already handed to the GPU and released cannot be read: every
    // vertex then gets the full length.
    const uint8_t* pixels = m_image && !m_image->pixelsReleased() ? m_image->levelData(0, 0) : nullptr;
    const int32_t components = m_image ? m_image->componentCount() : 0;
    const bool readable = pixels && mivoImage::isByteFormat(m_image->format()) && components >= 1;
    // Red, green and blue of a texel of bytes in either order.
    const bool blueFirst = m_image && m_image->format() == UNCOMPRESSED_BYTES_BGRA && components >= 3;
    // In blue-first order red is byte 2 and blue byte 0; green is byte 1 in both orders. Texels
    // with fewer than three components have no byte 2, so red then stays at byte 0.
    const int red = blueFirst ? 2 : 0;
    const int blue = blueFirst ? 0 : 2;
    // Null here stands for each reason the picture cannot be sampled: no readable pixels, no
    // texture coordinates, or fewer of them than vertices. The loop needs to test only this
    // pointer.
    const float* coordinates = readable && texCoord && texCoord->count() >= n ? texCoord->lock(n, false) : nullptr;
    const uint32_t width = m_image ? m_image->width() : 0;
    const uint32_t height = m_image ? m_image->height() : 0;
    for (int32_t i = 0; i < n; ++i)
    {
        float* e = elements + 4 * i;
        if (!coordinates)
        {
            e[0] = 1.0f;
            e[1] = e[2] = e[3] = 0.0f;
            continue;
        }
        // Coordinates outside 0 to 1 take the edge texel and do not repeat: 1.25 is read as 1.
        const float u = std::clamp(coordinates[4 * i], 0.0f, 1.0f);
        const float v = std::clamp(coordinates[4 * i + 1], 0.0f, 1.0f);
        // Takes one texel, rounding down, with rows packed without padding. In a 256 x 256
        // picture, u = 0.5 and v = 1 give column 127 and row 255, so pixel 255 * 256 + 127 =
        // 65407. Without the - 1, a coordinate of 1 would land past the last row or column.
        const size_t pixel = static_cast<size_t>(v * static_cast<float>(height - 1)) * width +
                             static_cast<size_t>(u * static_cast<float>(width - 1));
        const uint8_t* texel = pixels + pixel * static_cast<size_t>(components);
        e[0] = static_cast<float>(texel[red]) / 255.0f;
        // Green and blue are spread from 0..255 to -1..1, so byte 0 gives -1 and 255 gives 1. This
        // needs exactly three components; with one, two or four both values are 0.
        e[1] = components == 3 ? static_cast<float>(texel[1]) * 2.0f / 255.0f - 1.0f : 0.0f;
        e[2] = components == 3 ? static_cast<float>(texel[blue]) * 2.0f / 255.0f - 1.0f : 0.0f;
        e[3] = 0.0f;
    }
    stream->unlock();
    return mivoStatus();
}

bool mivoFurLengthVertexAttribute::equals(const mivoVertexAttribute& other) const
{
    const mivoImage* theirs = static_cast<const mivoFurLengthVertexAttribute&>(other).m_image;
    // Images count as equal by name, not by pixels. Two attributes without an image are not equal,
    // as a null on either side gives false.
    return m_image && theirs && m_image->name() == theirs->name();
}
