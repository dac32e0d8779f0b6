/*
 * Samples a surface given by three text expressions and turns it into an indexed triangle mesh.
 * compute sends the output plug to buildSurface and leaves other plugs to the base class. A build
 * checks the grid size, compiles the expressions into one record array, reads the variables'
 * values, posts one job per row and, once these are joined, adds texture coordinates, box and
 * indices. Compiling must come before reading values, because it rebuilds the variable list whose
 * indices the declared names and the values share.
 */
#include "nodes/geometry/mivoDifferentialSurfaceNode.h"

#include "core/mivoLog.h"
#include "graph/mivoAttribute.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoLimits.h"
#include "graph/mivoMesh.h"
#include "graph/mivoTypeAttributes.h"
#include "nodes/geometry/mivoTaskBatch.h"
#include "render/mivoIndexStream.h"
#include "render/mivoStorageKind.h"
#include "render/mivoVertexStream.h"

namespace
{
constexpr const char* kDefaultX = "2.0+0.5*cos(5*u)*sin(5*v)*cos(u)*sin(v)";
constexpr const char* kDefaultY = "2.0+0.5*cos(5*u)*sin(5*v)*sin(u)*sin(v)";
constexpr const char* kDefaultZ = "2.0+0.5*cos(5*u)*sin(5*v)*cos(v)";

std::string stringValue(const mivoDependencyNode* node, const mivoAttributeBlueprint* blueprint)
{
    std::string value;
    mivoStatus status;
    mivoAttributeHandle(node, blueprint).getString(status, value);
    return value;
}
} // namespace

mivoDifferentialSurfaceNode::mivoDifferentialSurfaceNode(const std::string& name, mivoNodeContainer* container)
    : mivoNativeMeshNode(name, container)
{
    registerNodeType<mivoDifferentialSurfaceNode>();
}

mivoDifferentialSurfaceNode::~mivoDifferentialSurfaceNode()
{
    unregisterNodeType<mivoDifferentialSurfaceNode>();
}

mivoDependencyNode* mivoDifferentialSurfaceNode::creator(const std::string& name, mivoNodeContainer* container)
{
    return new mivoDifferentialSurfaceNode(name, container);
}

void mivoDifferentialSurfaceNode::initializeAttributes()
{
    mivoTypeAttributes attributes;
    s_xExpression = attributes.add(createStringBlueprint("xes", kDefaultX));
    s_yExpression = attributes.add(createStringBlueprint("yes", kDefaultY));
    s_zExpression = attributes.add(createStringBlueprint("zes", kDefaultZ));
    s_rows = attributes.add(createIntBlueprint("ndU", 20));
    s_columns = attributes.add(createIntBlueprint("ndV", 20));
    s_minU = attributes.add(createFloatBlueprint("midU", 0.0f));
    s_maxU = attributes.add(createFloatBlueprint("madU", 1.0f));
    s_minV = attributes.add(createFloatBlueprint("midV", 0.0f));
    s_maxV = attributes.add(createFloatBlueprint("madV", 1.0f));
    s_normalizeUVs = attributes.add(createIntBlueprint("nUVs", 1));
    s_scaleU = attributes.add(createFloatBlueprint("tsU", 1.0f));
    s_scaleV = attributes.add(createFloatBlueprint("tsV", 1.0f));
    for (mivoAttributeBlueprint* input : {s_xExpression, s_yExpression, s_zExpression})
        attributes.affects(input, s_output);
    attributes.affects(s_rows, s_particleParameters);
    attributes.affects(s_columns, s_particleParameters);
    for (mivoAttributeBlueprint* input :
         {s_rows, s_columns, s_minU, s_maxU, s_minV, s_maxV, s_normalizeUVs, s_scaleU, s_scaleV})
        attributes.affects(input, s_output);
    // The handler is static and needs no node, so it stays usable whichever instance is deleted,
    // until releaseAttributes sets it back to null.
    expressionErrorHandler = &logExpressionError;
}

void mivoDifferentialSurfaceNode::releaseAttributes()
{
    expressionErrorHandler = nullptr;
}

void mivoDifferentialSurfaceNode::logExpressionError(const char* text)
{
    logError(text);
}

// Dynamic attributes are added to single nodes, so the type-wide declarations of
// initializeAttributes cannot cover them; their link to the output is made here. Other plugs add
// nothing and still report success.
void mivoDifferentialSurfaceNode::dependentPlugs(mivoStatus& status, mivoAttributeHandle plug,
                                                 std::vector<mivoAttributeHandle>& plugs)
{
    if (!plug.isNull() && plug.blueprint() != nullptr && plug.blueprint()->isDynamic())
        plugs.push_back(mivoAttributeHandle(this, s_output));
    status.set(mivoStatus::kSuccess);
}

void mivoDifferentialSurfaceNode::compute(mivoStatus& status, mivoAttributeHandle plug)
{
    if (plug.blueprint() != s_output)
    {
        mivoNativeMeshNode::compute(status, plug);
        return;
    }
    buildSurface(plug);
    status.set(mivoStatus::kSuccess);
}

// Slots 0 and 1 stand for u and v and have no attribute; dynamic attributes follow from slot 2, so
// two of them make four entries. Rebuilding the list at each build keeps its raw pointers to
// attributes the node has at that moment.
void mivoDifferentialSurfaceNode::collectVariables()
{
    m_variableList.clear();
    m_variableList.emplace_back(nullptr, 0.0f);
    m_variableList.emplace_back(nullptr, 0.0f);
    // Array elements and compound children made on demand sit in the same
    // list; only the attributes added to the node are variables.
    for (mivoAttribute* dynamic : dynamicAttributes())
        if (dynamic->blueprint() != nullptr && dynamic->blueprint()->isDynamic())
            m_variableList.emplace_back(dynamic, 0.0f);
}

// Declares the names in the order of m_variableList, alike for the three compilers, because their
// programs share the one array m_values. Clearing first drops the names of the previous build,
// such as that of a removed attribute.
void mivoDifferentialSurfaceNode::declareVariables(mivoExpressionCompiler& compiler, const std::string& text)
{
    mivoExpressionVariables& variables = compiler.variables();
    variables.clear();
    variables.declare("u", 1);
    variables.declare("v", 1);
    for (size_t i = 2; i < m_variableList.size(); ++i)
        variables.declare(mivoAttributeHandle(m_variableList[i].first).name(), 1);
    compiler.setText(text.c_str());
}

// Lays the x, y and z programs end to end in m_code and keeps their lengths, from which each start
// follows: counts of 7, 5 and 9 put y at record 7 and z at record 12.
void mivoDifferentialSurfaceNode::compileExpressions()
{
    const std::string texts[3] = {stringValue(this, s_xExpression), stringValue(this, s_yExpression),
                                  stringValue(this, s_zExpression)};
    collectVariables();
    mivoExpressionCompiler* compilers[3] = {&m_xCompiler, &m_yCompiler, &m_zCompiler};
    m_code.clear();
    for (int i = 0; i < 3; ++i)
    {
        declareVariables(*compilers[i], texts[i]);
        unsigned count = 0;
        const mivoExpressionRecord* records = nullptr;
        if (mivoExpressionProgram* program = compilers[i]->program())
            records = program->code(count);
        // Without records the count is forced to 0, so the counts still add up to the size of
        // m_code.
        m_recordCounts[i] = records ? count : 0;
        if (records)
            m_code.insert(m_code.end(), records, records + count);
    }
    m_recordCounts[3] = 0;
}

// An attribute that is neither float nor int keeps the 0 that collectVariables gave it.
void mivoDifferentialSurfaceNode::updateVariableValues()
{
    for (auto& [attribute, value] : m_variableList)
    {
        if (attribute == nullptr || attribute->blueprint() == nullptr)
            continue;
        mivoStatus status;
        const mivoAttributeHandle handle(attribute);
        if (attribute->blueprint()->type() == kMivoFloatType)
            handle.getFloat(status, value);
        else if (attribute->blueprint()->type() == kMivoIntType)
        {
            int32_t number = 0;
            handle.getInt(status, number);
            value = static_cast<float>(number);
        }
    }
    const int32_t n = static_cast<int32_t>(m_variableList.size());
    if (m_valueCapacity < n)
    {
        // Rounds up to the multiple of 4 above n: 2 gives 4 and 5 gives 8. The capacity never
        // shrinks, so after attributes are removed the array may be longer than the list.
        m_valueCapacity = n + 4 - n % 4;
        m_values.assign(static_cast<size_t>(m_valueCapacity), 0.0f);
    }
    // u and v vary over the surface, so their slots stay 0 and the jobs get the row's u and the
    // ranges as arguments.
    for (int32_t i = 0; i < n; ++i)
        m_values[i] = i < 2 ? 0.0f : m_variableList[i].second;
}

// Runs to its end for an empty grid too: no job is posted and the draw range becomes 0, so nothing
// of an earlier build is drawn.
void mivoDifferentialSurfaceNode::buildSurface(mivoAttributeHandle plug)
{
    // The grid is counted in 64 bits: a count below 1, or more vertices than
    // a mesh may hold, gives an empty mesh.
    int32_t rows = mivoIntValue(this, s_rows);
    int32_t columns = mivoIntValue(this, s_columns);
    // The first failed check ends the test. A grid of 70,000 by 70,000 has 4.9 billion vertices,
    // more than 32 bits hold; the 32-bit product further down relies on this check.
    if (!withinLimit("ndU", int64_t(rows), mivoLimits::kMaxVertices, 1) ||
        !withinLimit("ndV", int64_t(columns), mivoLimits::kMaxVertices, 1) ||
        !withinLimit("ndU x ndV", int64_t(rows) * int64_t(columns), mivoLimits::kMaxVertices))
    {
        rows = 0;
        columns = 0;
    }

    mivoMesh& mesh = heldMesh(plug);
    if (!mesh.hasIndexStreams())
        mesh.clear(true);
    vertexStream(mesh, "position", eMivoStorageOwned);
    vertexStream(mesh, "normal", eMivoStorageOwned);
    mivoStatus status;
    mivoNativeMeshNode::compute(status, plug);
    // Looked up after the base class has run, so the pointers are those the mesh holds from here
    // on.
    mivoVertexStream* position = mesh.findVertexStream("position");
    mivoVertexStream* normal = mesh.findVertexStream("normal");
    mivoVertexStream* texCoord = vertexStream(mesh, "texCoord0", eMivoStorageTransient);
    mivoVertexStream* tangent = vertexStream(mesh, "tangent", eMivoStorageTransient);
    mivoIndexStream* triangles = indexStream(mesh, "triangles", eMivoStorageTransient);

    compileExpressions();
    updateVariableValues();

    const float minU = mivoFloatValue(this, s_minU), maxU = mivoFloatValue(this, s_maxU);
    const float minV = mivoFloatValue(this, s_minV), maxV = mivoFloatValue(this, s_maxV);
    const bool normalize = mivoIntValue(this, s_normalizeUVs) != 0;
    const float scaleU = mivoFloatValue(this, s_scaleU), scaleV = mivoFloatValue(this, s_scaleV);
    // The steps number one less than the rows: 20 rows from 0 to 1 step by 1/19, and the last
    // lands on "madU" up to rounding. A single row would divide by 0, so it samples "midU" with a
    // step of 0.
    const float du = rows > 1 ? (maxU - minU) / static_cast<float>(rows - 1) : 0.0f;
    const float dv = columns > 1 ? (maxV - minV) / static_cast<float>(columns - 1) : 0.0f;

    const int32_t vertices = rows * columns;
    float* positions = position->lock(vertices, true);
    float* normals = normal->lock(vertices, true);
    float* tangents = tangent->lock(vertices, true);
    float* coordinates = texCoord->lock(vertices, true);
    const bool locked = positions != nullptr && normals != nullptr && tangents != nullptr && coordinates != nullptr;

    mivoMeshBounds bounds;
    if (vertices > 0 && locked)
    {
        mivoTaskBatch batch(m_runInline ? mivoTaskBatch::kInline : mivoTaskBatch::kWorker);
        const size_t rowBytes = 16 * static_cast<size_t>(columns);
        const uint32_t capacity = static_cast<uint32_t>(m_valueCapacity);
        float u = minU;
        for (int32_t r = 0; r < rows; ++r)
        {
            // Offset in floats, four per vertex: row 3 of a 20-column grid starts at 4 * 3 * 20 =
            // 240. Each job writes its own stretch of the arrays, so rows need no order among
            // themselves.
            const size_t first = 4 * static_cast<size_t>(r) * static_cast<size_t>(columns);
            mivoTaskPosting posting;
            // The argument numbers and the order of inputs and outputs must match what "diffSJob"
            // reads; the column count fills both slot 0 and slot 2.
            posting.argument(0, columns)
                .argument(1, u)
                .argument(2, columns)
                .argument(3, minU)
                .argument(4, minV)
                .argument(5, maxU)
                .argument(6, maxV)
                .argument(7, capacity)
                .input(m_code.data(), m_code.size() * sizeof(mivoExpressionRecord))
                .input(m_recordCounts, sizeof(m_recordCounts))
                .input(m_values.data(), m_values.size() * sizeof(float))
                .output(positions + first, rowBytes)
                .output(normals + first, rowBytes)
                .output(tangents + first, rowBytes)
                .scratch(scratchSize(capacity));
            batch.post("diffSJob", posting);
            u += du;
        }
        // The loop below reads the positions the jobs write and sets their fourth component, so
        // the rows must be finished first.
        batch.join();

        // Texture coordinates span the ranges when normalised; an empty range
        // leaves its coordinate unnormalised.
        const float spanU = -(maxU - minU) * scaleU;
        const float spanV = (maxV - minV) * scaleV;
        // Starts over and adds du as the posting loop did, so each row's coordinate uses exactly
        // the u its job was given.
        u = minU;
        for (int32_t r = 0; r < rows; ++r)
        {
            float v = minV;
            for (int32_t c = 0; c < columns; ++c)
            {
                const size_t at = 4 * (static_cast<size_t>(r) * static_cast<size_t>(columns) + c);
                bounds.add(positions[at], positions[at + 1], positions[at + 2]);
                positions[at + 3] = 1.0f;
                float s = -scaleU * u;
                float t = v * scaleV;
                if (normalize)
                {
                    if (spanU != 0.0f)
                        s = s / spanU;
                    if (spanV != 0.0f)
                        t = t / spanV;
                }
                coordinates[at] = s;
                coordinates[at + 1] = t;
                coordinates[at + 2] = 0.0f;
                coordinates[at + 3] = 0.0f;
                v += dv;
            }
            u += du;
        }
    }
    setOwnBox(bounds.box());

    // Indices go only into the room the lock gave.
    const int32_t indexCount = rows > 1 && columns > 1 ? 6 * (rows - 1) * (columns - 1) : 0;
    uint32_t* indices = triangles->lock(indexCount, true);
    const bool indexed = indices != nullptr && triangles->count() == indexCount;
    for (int32_t r = 0; indexed && r + 1 < rows; ++r)
        for (int32_t c = 0; c + 1 < columns; ++c)
        {
            const uint32_t i = static_cast<uint32_t>(r * columns + c);
            const uint32_t n = static_cast<uint32_t>(columns);
            // Both triangles share the diagonal from i to i + n + 1 and turn the same way. With 20
            // columns the first cell gives 0, 1, 21 and 0, 21, 20.
            const uint32_t corners[6] = {i, i + 1, i + n + 1, i, i + n + 1, i + n};
            for (int k = 0; k < 6; ++k)
                *indices++ = corners[k];
        }
    // When the lock failed or gave another count, no index was written, and the range of 0 keeps
    // the buffer's content from being drawn.
    triangles->setDrawRange(0, indexed ? indexCount : 0, mivoIndexStream::kTriangles);
    position->unlock();
    normal->unlock();
    tangent->unlock();
    texCoord->unlock();
    triangles->unlock();
    finishBuild(plug, true);
}
