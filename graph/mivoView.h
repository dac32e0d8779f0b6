#pragma once

#include "core/mivoFrustum.h"
#include "core/mivoMatrix.h"
#include "core/mivoVector4.h"

#include <cstdint>

class mivoDependencyNode;
class mivoTextureHolder;

// A viewpoint, owned by its camera or light node: the world matrix the owner
// copies in before each render, the world-space frustum the render fills,
// and what the draw traversal and the meshes read while the view is the
// window's current one.
class mivoView
{
public:
    explicit mivoView(mivoDependencyNode* node);
    // The window forgets the view when it was its main or current one.
    ~mivoView();

    mivoView(const mivoView&) = delete;
    mivoView& operator=(const mivoView&) = delete;

    mivoDependencyNode* node() const { return m_node; }
    void setNode(mivoDependencyNode* node) { m_node = node; }

    void setWorldMatrix(const mivoMatrix& matrix) { m_worldMatrix = matrix; }
    void getWorldMatrix(mivoMatrix& matrix) const { matrix = m_worldMatrix; }
    // The inverse of the orthonormalised world matrix: the view's rotation
    // only, as orthonormalising drops the translation.
    void viewMatrix(mivoMatrix& matrix) const;
    // The world direction of the view's -Z axis, normalised.
    void viewDirection(mivoVector4& direction) const;
    // The view's origin in the world.
    void position(mivoVector4& point) const;

    // The textures the view rendered into last (not owned); null at first.
    mivoTextureHolder* targetTexture(int index) const { return m_targetTextures[index]; }
    void setTargetTexture(int index, mivoTextureHolder* texture) { m_targetTextures[index] = texture; }

    const mivoFrustum& frustum() const { return m_frustum; }
    mivoFrustum& frustum() { return m_frustum; }
    // When set the draw traversal culls nothing.
    bool cullingDisabled() const { return m_cullingDisabled != 0; }
    void setCullingDisabled(bool disabled) { m_cullingDisabled = disabled ? 1 : 0; }
    // Set by a light rendering a shadow map: meshes draw only their depth.
    bool depthOnly() const { return m_depthOnly != 0; }
    void setDepthOnly(bool depthOnly) { m_depthOnly = depthOnly ? 1 : 0; }

    const mivoMatrix& viewProjectionMatrix() const { return m_viewProjection; }
    void setViewProjectionMatrix(const mivoMatrix& matrix) { m_viewProjection = matrix; }
    // World-space points of the device points (1, 0, 0), (0, 1, 0) and (0, 0, 0), w = 1.
    const mivoVector4& screenPoint(int index) const { return m_screenPoints[index]; }
    void setScreenPoint(int index, const mivoVector4& point) { m_screenPoints[index] = point; }

private:
    mivoMatrix m_worldMatrix;
    mivoDependencyNode* m_node;
    mivoTextureHolder* m_targetTextures[3] = {nullptr, nullptr, nullptr};
    mivoFrustum m_frustum;
    uint8_t m_cullingDisabled = 0;
    uint8_t m_depthOnly = 0;
    mivoMatrix m_viewProjection;
    mivoVector4 m_screenPoints[3];
};
