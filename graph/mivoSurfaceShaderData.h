#pragma once

#include "render/mivoIndexStream.h"
#include "render/mivoVertexStream.h"

#include <cstdint>
#include <vector>

class mivoSurfaceShader;

// What a surface shader keeps with one mesh, per shading group and render
// layer: the streams made for that shader (generated streams that do not
// belong to the mesh itself) and a rebuild flag. Made by the shader node's
// createShaderData and owned by the mesh's shading-group entry.
class mivoSurfaceShaderData
{
public:
    // Marked for rebuilding.
    explicit mivoSurfaceShaderData(mivoSurfaceShader* shader) : m_shader(shader) {}
    // Deletes its streams.
    virtual ~mivoSurfaceShaderData();

    mivoSurfaceShaderData(const mivoSurfaceShaderData&) = delete;
    mivoSurfaceShaderData& operator=(const mivoSurfaceShaderData&) = delete;

    // Brings the data up to date with the mesh's streams; overrides call the
    // base last, which clears the rebuild flag.
    virtual void update(const mivoVertexStreams& meshStreams);

    bool needsUpdate() const { return m_rebuild != 0; }
    void markForUpdate() { m_rebuild = 1; }
    // Owned: deleted with the data or by deleteStreams.
    mivoVertexStreams& streams() { return m_streams; }
    void deleteStreams();
    mivoSurfaceShader* shader() const { return m_shader; }

protected:
    int32_t m_rebuild = 1;
    mivoVertexStreams m_streams;
    mivoSurfaceShader* m_shader;
};

// The data of a particle shader: each particle is drawn as a quad whose four
// corners are four blocks of Q elements in the own streams (filled by the
// particle shader), indexed by "quads" in the particles' current order.
class mivoParticleShaderData : public mivoSurfaceShaderData
{
public:
    // With a mesh "position" of n elements: a transient "texCoord0" of its
    // own, and the order and sort scratch for n particles.
    mivoParticleShaderData(mivoSurfaceShader* shader, const mivoVertexStreams& meshStreams);

    // Gives every mesh stream an own stream of the same name (owned storage
    // for "position", "normal" and "particleData", which the culling reads,
    // and for every stream when the shader's "sort" or "udf" is set; else
    // transient), and itself
    // the transient "texCoord0" when it lost or never had it; when the own
    // "position" does not hold four corners per mesh position, the order is
    // reset and "quads" rewritten: particle i gives order[i] + k x Q, k = 0..3.
    void update(const mivoVertexStreams& meshStreams) override;

    mivoIndexStream& quads() { return m_quads; }
    // The particles in drawing order (the visible ones first).
    std::vector<uint32_t>& order() { return m_order; }
    // Sort scratch of the particle shader, one entry per particle.
    std::vector<float>& depths() { return m_depths; }
    std::vector<uint32_t>& scratch() { return m_scratch; }
    std::vector<uint16_t>& sortKeys() { return m_sortKeys; }

private:
    void allocateParticles(int32_t count);

    mivoIndexStream m_quads;
    std::vector<uint32_t> m_order;
    std::vector<float> m_depths;
    std::vector<uint32_t> m_scratch;
    std::vector<uint16_t> m_sortKeys;
};
