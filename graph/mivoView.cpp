/*
 * Derives a view's matrix, direction and origin from its stored world matrix on demand, and clears
 * the engine's pointers to a view that is destroyed.
 */
#include "graph/mivoView.h"

#include "core/mivoEngineServices.h"

mivoView::mivoView(mivoDependencyNode* node) : m_node(node) {}

mivoView::~mivoView()
{
    mivoEngineServices* services = mivoEngineServices::instance();
    if (services == nullptr)
        return;
    if (services->mainView() == this)
        services->setMainView(nullptr);
    if (services->currentView() == this)
        services->setCurrentView(nullptr);
}

void mivoView::viewMatrix(mivoMatrix& matrix) const
{
    matrix = m_worldMatrix.orthonormalized().inverse();
}

void mivoView::viewDirection(mivoVector4& direction) const
{
    // For a pure rotation the inverse transposed is the rotation itself, so the axis is turned
    // into world space without the owner's scale.
    const mivoMatrix normalMatrix = m_worldMatrix.orthonormalized().inverse().transposed();
    const mivoVector4 axis = normalMatrix.transformVector(mivoVector4(0.0f, 0.0f, -1.0f, 1.0f));
    direction = axis.normalized();
}

void mivoView::position(mivoVector4& point) const
{
    point = m_worldMatrix.transformVector(mivoVector4(0.0f, 0.0f, 0.0f, 1.0f));
}
