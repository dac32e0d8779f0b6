#pragma once

#include "core/mivoStatus.h"
#include "render/mivoIndexStream.h"
#include "render/mivoVertexStream.h"

#include <cstdint>
#include <string>

class mivoImage;

// A generator of one vertex stream a shader's vertex program needs and a
// mesh lacks, derived from the mesh's streams. The mesh draw gets one from
// the surface shader (createVertexAttribute), calls generate once, takes the
// generated streams over and deletes the generator. Every generated stream
// has usage 1, so it is never written to scene files.
class mivoVertexAttribute
{
public:
    virtual ~mivoVertexAttribute() = default;

    // Appends the generated stream(s) to generatedStreams(); 1 when an input
    // it needs is missing.
    virtual mivoStatus generate(const mivoVertexStreams& meshStreams, const mivoIndexStreams& indexSet) = 0;
    // True when `other`, of the same class, would generate the same data.
    virtual bool equals(const mivoVertexAttribute& other) const = 0;
    // The name of the stream it generates.
    virtual std::string name() const = 0;

    // Not deleted by the generator: the caller owns them.
    const mivoVertexStreams& generatedStreams() const { return m_generated; }

protected:
    mivoVertexStreams m_generated;
};

// "particleColor": per particle the cells a and b of a 4 x 4 atlas as
// (column of a, row of a, column of b, row of b), each in quarters.
class mivoParticleColorVertexAttribute : public mivoVertexAttribute
{
public:
    mivoParticleColorVertexAttribute(int32_t cellA, int32_t cellB) : m_cellA(cellA), m_cellB(cellB) {}

    mivoStatus generate(const mivoVertexStreams& meshStreams, const mivoIndexStreams& indexSet) override;
    bool equals(const mivoVertexAttribute& other) const override;
    std::string name() const override { return "particleColor"; }

private:
    int32_t m_cellA;
    int32_t m_cellB;
};

// "particleData": per vertex (uniform in [s0, s1], uniform in [r0, r1], t, u)
// from a generator seeded with 0; over "triangles" t and u scale with the
// summed area of the triangles the vertex belongs to (t0 + (t1 - t0) x area),
// over "points" they are uniform in their ranges too.
class mivoParticleDataVertexAttribute : public mivoVertexAttribute
{
public:
    struct Ranges
    {
        float r0, r1, s0, s1, t0, t1, u0, u1;
    };

    explicit mivoParticleDataVertexAttribute(const Ranges& ranges) : m_ranges(ranges) {}

    mivoStatus generate(const mivoVertexStreams& meshStreams, const mivoIndexStreams& indexSet) override;
    bool equals(const mivoVertexAttribute& other) const override;
    std::string name() const override { return "particleData"; }

private:
    Ranges m_ranges;
};

// "particleDistanceData": an empty stream the particle shader fills.
class mivoParticleDistanceDataVertexAttribute : public mivoVertexAttribute
{
public:
    mivoStatus generate(const mivoVertexStreams& meshStreams, const mivoIndexStreams& indexSet) override;
    bool equals(const mivoVertexAttribute&) const override { return true; }
    std::string name() const override { return "particleDistanceData"; }
};

// "furLength": per vertex the fur length (red / 255) and, for a 3-component
// image, a direction offset (green and blue mapped to -1 .. 1) read from the
// image, bytes in either order, at the vertex's texture coordinates; (1, 0,
// 0, 0) without coordinates or readable pixels.
class mivoFurLengthVertexAttribute : public mivoVertexAttribute
{
public:
    // The image is referenced while the generator lives.
    explicit mivoFurLengthVertexAttribute(mivoImage* image);
    ~mivoFurLengthVertexAttribute() override;

    mivoStatus generate(const mivoVertexStreams& meshStreams, const mivoIndexStreams& indexSet) override;
    bool equals(const mivoVertexAttribute& other) const override;
    std::string name() const override { return "furLength"; }

private:
    mivoImage* m_image;
};
