#pragma once

#include "nodes/geometry/mivoNativeMeshNode.h"
#include "render/mivoTextDescriptionDocument.h"
#include "render/mivoTextResource.h"

// Laid-out text as a flat mesh of glyph quads ("mivoTextSurface"): the text
// description "td" and the font description "fd", both paths under the
// application's data directory, are read when "ptds" computes (at the first
// build and after either path changes); "o" then holds one quad per
// character that is not a space (emitTextQuads), with "texCoord0" into the
// font's glyph texture and the indices in "triangles". While either file is
// missing or unreadable the mesh is left as it was; a text of more
// characters (four vertices each) than a mesh may hold vertices
// (mivoLimits::kMaxVertices) shows nothing, with a warning.
class mivoTextSurfaceNode : public mivoNativeMeshNode
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 76;

    mivoTextSurfaceNode(const std::string& name, mivoNodeContainer* container);
    ~mivoTextSurfaceNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void initializeAttributes() override;
    void releaseAttributes() override {}
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;

    const mivoTextDescriptionDocument& textDescription() const { return m_text; }
    const mivoTextResource& font() const { return m_font; }

    static inline mivoAttributeBlueprint* s_textDescription = nullptr;
    static inline mivoAttributeBlueprint* s_fontDescription = nullptr;
    static inline mivoAttributeBlueprint* s_loadTrigger = nullptr;

private:
    void loadFiles();
    void buildQuads(mivoAttributeHandle plug);

    mivoTextDescriptionDocument m_text;
    mivoTextResource m_font;
};
