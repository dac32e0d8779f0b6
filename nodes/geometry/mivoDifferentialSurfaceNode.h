#pragma once

#include "core/mivoExpressionCompiler.h"
#include "nodes/geometry/mivoExpressionTask.h"
#include "nodes/geometry/mivoNativeMeshNode.h"

#include <cstdint>
#include <utility>
#include <vector>

class mivoAttribute;

// A parametric surface ("mivoDifferentialSurface"): the expressions "xes",
// "yes" and "zes" of the engine's expression compiler give x, y and z of a
// point from u, v and every dynamic attribute of the node (by its name),
// sampled on "ndU" rows from u = "midU" to "madU" and "ndV" columns from
// v = "midV" to "madV". One "diffSJob" per row computes the points and
// their frames by finite differences on the task worker; the node then adds
// texture coordinates (s = -"tsU" u, t = "tsV" v, divided by the ranges
// while "nUVs" is set), the box and two triangles per grid cell. A change of
// any dynamic attribute rebuilds the mesh. Expressions that do not compile
// are logged as errors; their programs still run (as far as they fit the
// job's stack). "ndU" or "ndV" below 1, or a grid of more vertices than a
// mesh may hold (mivoLimits::kMaxVertices), gives an empty mesh with a
// warning.
class mivoDifferentialSurfaceNode : public mivoNativeMeshNode, public mivoExpressionTask
{
public:
    static constexpr int32_t kTypeId = kMivoEngineTypeIdBase + 6;

    mivoDifferentialSurfaceNode(const std::string& name, mivoNodeContainer* container);
    ~mivoDifferentialSurfaceNode() override;
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);

    void initializeAttributes() override;
    void releaseAttributes() override;
    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    // A dynamic attribute affects "o".
    void dependentPlugs(mivoStatus& status, mivoAttributeHandle plug, std::vector<mivoAttributeHandle>& plugs) override;

    // The compiler's error handler while a node of the type exists.
    static void logExpressionError(const char* text);

    // Rows run on the task worker, or inline on the calling thread (tests).
    void setRunInline(bool inlineRows) { m_runInline = inlineRows; }

    static inline mivoAttributeBlueprint* s_xExpression = nullptr;
    static inline mivoAttributeBlueprint* s_yExpression = nullptr;
    static inline mivoAttributeBlueprint* s_zExpression = nullptr;
    static inline mivoAttributeBlueprint* s_rows = nullptr;
    static inline mivoAttributeBlueprint* s_columns = nullptr;
    static inline mivoAttributeBlueprint* s_minU = nullptr;
    static inline mivoAttributeBlueprint* s_maxU = nullptr;
    static inline mivoAttributeBlueprint* s_minV = nullptr;
    static inline mivoAttributeBlueprint* s_maxV = nullptr;
    static inline mivoAttributeBlueprint* s_normalizeUVs = nullptr;
    static inline mivoAttributeBlueprint* s_scaleU = nullptr;
    static inline mivoAttributeBlueprint* s_scaleV = nullptr;

private:
    void buildSurface(mivoAttributeHandle plug);
    void compileExpressions();
    void collectVariables();
    void declareVariables(mivoExpressionCompiler& compiler, const std::string& text);
    void updateVariableValues();

    std::vector<std::pair<mivoAttribute*, float>> m_variableList;
    std::vector<mivoExpressionRecord> m_code;
    uint32_t m_recordCounts[4] = {};
    std::vector<float> m_values;
    int32_t m_valueCapacity = 0;
    mivoExpressionCompiler m_xCompiler{""};
    mivoExpressionCompiler m_yCompiler{""};
    mivoExpressionCompiler m_zCompiler{""};
    bool m_runInline = false;
};
