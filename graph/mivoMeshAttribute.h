#pragma once

#include "graph/mivoAttribute.h"
#include "graph/mivoMesh.h"

// A mesh value, owned by the attribute; its node owns the mesh for drawing.
// The set line names the streams by digest, whose data lives in memory-buffer
// files; the companion carries the node's own box.
class mivoMeshAttribute : public mivoAttribute
{
public:
    void setNode(mivoDependencyNode* node) override;
    int kind() const override { return kMivoMeshAttribute; }
    // The attribute's own mesh, evaluated; callers may change it in place and
    // announce it with meshChanged.
    void getMesh(mivoStatus& status, mivoMesh*& value) override;
    // Runs the set callbacks; the argument is not read.
    void meshChanged(mivoStatus& status, mivoMesh* mesh) override;
    // Copies nothing: the destination only hears that the mesh changed.
    void copyValueTo(mivoAttribute* destination) override;
    void writeSetLine(mivoStatus& status, std::ostream& script, std::ostream& binary) override;
    void writeAddLine(mivoStatus& status, std::ostream& script) override;
    void unSerialize(mivoStatus& status, std::istream& script, mivoBinaryCursor& cursor) override;

    mivoMesh& mesh() { return m_mesh; }

private:
    void returnToPool() override;

    mivoMesh m_mesh;
};
