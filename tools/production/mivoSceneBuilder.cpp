#include "tools/production/mivoSceneBuilder.h"

#include "app/mivoBaseApp.h"
#include "app/mivoPreviewPipeline.h"
#include "graph/mivoAnimCurveNode.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDependencyNode.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

mivoSceneBuilder::mivoSceneBuilder(const std::string& name, int32_t endMs) : m_name(name)
{
    m_scene.setStartTime(0);
    m_scene.setEndTime(endMs);
    m_world = node("transform", "world");
    node("renderLayerManager", "renderLayerManager");
    node("renderLayer", "defaultRenderLayer");
    setInt("renderLayerManager", "crl", 0);
    setInt("renderLayerManager", "rlmi[0]", 0);
    setInt("defaultRenderLayer", "g", 1);
    connect("renderLayerManager", "rlmi[0]", "defaultRenderLayer", "rlid");
}

mivoDependencyNode* mivoSceneBuilder::node(const std::string& type, const std::string& name, mivoDependencyNode* parent)
{
    mivoDependencyNode* made =
        createNode(&m_scene, type, name, m_nextId++, parent ? parent->id() : -1, *mivoBaseApp::instance()->pipeline());
    if (!made)
        mivoProductionFail("cannot make the " + type + " node " + name);
    return made;
}

mivoDependencyNode* mivoSceneBuilder::transform(const std::string& name, float x, float y, float z,
                                                mivoDependencyNode* parent)
{
    mivoDependencyNode* made = node("transform", name, parent ? parent : m_world);
    setFloat3(name, "t", x, y, z);
    return made;
}

void mivoSceneBuilder::camera(const std::string& name, float x, float y, float z, float red, float green, float blue)
{
    mivoDependencyNode* place = transform(name, x, y, z);
    node("camera", name + "Shape", place);
    setFloat3(name + "Shape", "col", red, green, blue);
}

void mivoSceneBuilder::animate(const std::string& curveType, const std::string& target, const std::string& attribute,
                               std::initializer_list<mivoCurveKey> keys)
{
    const std::string curveName = target + "_" + attribute;
    auto* curve = static_cast<mivoAnimCurveNode*>(node(curveType, curveName));
    mivoAnimCurve& keyed = curve->curve();
    keyed.resizeKeys(static_cast<int>(keys.size()));
    int index = 0;
    for (const mivoCurveKey& key : keys)
        *keyed.key(index++) =
            mivoAnimCurveKey(key.seconds, key.value, 0, 0, 0, 0, kMivoTangentLinear, kMivoTangentLinear);
    keyed.computeTangents();
    connect(curveName, "o", target, attribute);
}

void mivoSceneBuilder::setFloat(const std::string& node, const std::string& attribute, float value)
{
    mivoStatus status;
    plug(node, attribute).setFloat(status, value);
    if (status.failed())
        mivoProductionFail("cannot set " + node + "." + attribute);
}

void mivoSceneBuilder::setFloat3(const std::string& node, const std::string& attribute, float x, float y, float z)
{
    // A compound's children are named by suffix: "t" -> "tx", "col" -> "colr", "mma" -> "mma0".
    const char* suffixes = "012";
    if (!find(node)->findAttribute(attribute + "x").isNull())
        suffixes = "xyz";
    else if (!find(node)->findAttribute(attribute + "r").isNull())
        suffixes = "rgb";
    const float values[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
        setFloat(node, attribute + suffixes[i], values[i]);
}

void mivoSceneBuilder::setInt(const std::string& node, const std::string& attribute, int32_t value)
{
    mivoStatus status;
    plug(node, attribute).setInt(status, value);
    if (status.failed())
        mivoProductionFail("cannot set " + node + "." + attribute);
}

void mivoSceneBuilder::setString(const std::string& node, const std::string& attribute, const std::string& value)
{
    mivoStatus status;
    plug(node, attribute).setString(status, value);
    if (status.failed())
        mivoProductionFail("cannot set " + node + "." + attribute);
}

void mivoSceneBuilder::connect(const std::string& from, const std::string& output, const std::string& to,
                               const std::string& input)
{
    mivoStatus status;
    plug(from, output).connect(status, plug(to, input));
    if (status.failed())
        mivoProductionFail("cannot connect " + from + "." + output + " to " + to + "." + input);
}

void mivoSceneBuilder::addAttribute(const std::string& node, mivoAttributeBlueprint* blueprint, bool output)
{
    mivoStatus status;
    blueprint->setDynamic(status, true);
    blueprint->setWritable(status, !output);
    blueprint->setStorable(status, !output);
    if (status.failed() || createAttributeInstance(find(node), blueprint).isNull())
        mivoProductionFail("cannot add " + node + "." + blueprint->name());
}

void mivoSceneBuilder::createDynamicAffects(const std::string& node)
{
    mivoStatus status;
    find(node)->createDynamicAffections(status);
    if (status.failed())
        mivoProductionFail("cannot link the dynamic attributes of " + node);
}

mivoDependencyNode* mivoSceneBuilder::find(const std::string& name)
{
    for (mivoDependencyNode* candidate : m_scene.nodes())
        if (candidate->name() == name)
            return candidate;
    mivoProductionFail("no node " + name + " in " + m_name);
}

mivoAttributeHandle mivoSceneBuilder::plug(const std::string& node, const std::string& attribute)
{
    const mivoAttributeHandle found = find(node)->findAttribute(attribute);
    if (found.isNull())
        mivoProductionFail("no attribute " + node + "." + attribute);
    return found;
}

std::string mivoSceneBuilder::cameraWords(const std::string& cameraShapeName)
{
    mivoDependencyNode* found = find(cameraShapeName);
    return found->pathName() + " " + found->name();
}

void mivoSceneBuilder::write(const std::filesystem::path& folder) const
{
    mivoStatus status;
    std::ostringstream script;
    std::ostringstream binary;
    m_scene.writeScene(status, script, binary);
    if (status.failed())
        mivoProductionFail("cannot write the scene " + m_name);
    const std::filesystem::path path = folder / scriptPath();
    mivoWriteProductionFile(path, script.str());
    mivoWriteProductionFile(std::filesystem::path(path).replace_extension(".pb"), binary.str());
}

void mivoWriteProductionFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    file << bytes;
    if (!file)
        mivoProductionFail("cannot write " + path.string());
}

void mivoProductionFail(const std::string& message)
{
    std::fprintf(stderr, "mivoscenes: %s\n", message.c_str());
    std::exit(1);
}
