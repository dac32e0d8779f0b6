#pragma once

#include "graph/mivoAttribute.h"

// An attribute made of child attributes (a vector's x, y and z, an array
// element's fields). It holds no value of its own.
class mivoCompoundAttribute : public mivoAttribute
{
public:
    mivoCompoundAttribute();
    // Detaches every child first.
    ~mivoCompoundAttribute() override;

    int kind() const override { return kMivoCompoundAttribute; }
    mivoLinkList* childLinks() const override { return m_childLinks; }
    // Evaluates, then copies child by child into a compound destination.
    void copyValueTo(mivoAttribute* destination) override;

    // Appends the child; a compound with a name override names the child
    // after itself ("pts[2].ptsx").
    void addChild(mivoAttribute* child);
    void removeChild(mivoAttribute* child);
    void reserveChildren(int count);

private:
    void returnToPool() override;

    mivoLinkList* m_childLinks = nullptr;
};
