#pragma once

#include "graph/mivoAttributeHandle.h"
#include "graph/mivoDependencyNode.h"

#include <map>
#include <string>
#include <vector>

class mivoAttributeBlueprint;
class mivoPreviewPipeline;

// Node types for graph tests. Each declares its attributes in
// initializeAttributes and keeps its blueprints in statics, valid while the
// type has a live instance.

enum mivoTestNodeTypeId : int32_t
{
    kMivoTestBaseNodeId = 0x9F0001,
    kMivoTestDerivedNodeId = 0x9F0002,
    kMivoCountingNodeId = 0x9F0003,
    kMivoAdderNodeId = 0x9F0004,
    kMivoFailingNodeId = 0x9F0005,
};

// Gives the test types their script names: "testBase", "testDerived",
// "countingNode", "adderNode", "failingNode".
void registerTestNodeTypeNames(mivoPreviewPipeline& pipeline);

// A base class with one attribute of each shape:
//   "a" float 1.5, "n" int 7, "s" string "abc", "t" vector (1, 2, 3),
//   "pts" array compound of "ptsx", "ptsy", "o" float output affected by "a".
class mivoTestBaseNode : public mivoDependencyNode
{
public:
    explicit mivoTestBaseNode(const std::string& name, mivoNodeContainer* container = nullptr);
    ~mivoTestBaseNode() override;

    void compute(mivoStatus& status, mivoAttributeHandle attribute) override;
    void initializeAttributes() override;

    static int s_initializeCount;
    static inline mivoAttributeBlueprint* s_a = nullptr;
    static inline mivoAttributeBlueprint* s_n = nullptr;
    static inline mivoAttributeBlueprint* s_s = nullptr;
    static inline mivoAttributeBlueprint* s_t = nullptr;
    static inline mivoAttributeBlueprint* s_pts = nullptr;
    static inline mivoAttributeBlueprint* s_o = nullptr;
};

// Derives from the base: "b" int, a second "a" (the base's wins by name),
// "c" colour, "d" float output affected by "b", and "mat", a matrix whose
// default translates by (1, 2, 3). Every dynamic attribute affects "d"
// dynamically.
class mivoTestDerivedNode : public mivoTestBaseNode
{
public:
    explicit mivoTestDerivedNode(const std::string& name, mivoNodeContainer* container = nullptr);
    ~mivoTestDerivedNode() override;

    void compute(mivoStatus& status, mivoAttributeHandle attribute) override;
    void initializeAttributes() override;
    void dependentPlugs(mivoStatus& status, mivoAttributeHandle attribute,
                        std::vector<mivoAttributeHandle>& plugs) override;

    static int s_initializeCount;
    static inline mivoAttributeBlueprint* s_b = nullptr;
    static inline mivoAttributeBlueprint* s_a2 = nullptr;
    static inline mivoAttributeBlueprint* s_c = nullptr;
    static inline mivoAttributeBlueprint* s_d = nullptr;
    static inline mivoAttributeBlueprint* s_mat = nullptr;
};

// Counts its computes per attribute. Inputs "i" float, "j" int, "k" string;
// outputs "o" = i + j (affected by i and j), "so" = 2 i (structural,
// affected by i), "len" = length of k (affected by k), and the compound
// output "v" with "v0" = i, "v1" = j (affected by i and j).
class mivoCountingNode : public mivoDependencyNode
{
public:
    explicit mivoCountingNode(const std::string& name, mivoNodeContainer* container = nullptr);
    ~mivoCountingNode() override;

    void compute(mivoStatus& status, mivoAttributeHandle attribute) override;
    void initializeAttributes() override;

    int computeCount(const std::string& plugName) const;
    int totalComputeCount() const;
    void resetCounts() { m_computeCounts.clear(); }

    static inline mivoAttributeBlueprint* s_i = nullptr;
    static inline mivoAttributeBlueprint* s_j = nullptr;
    static inline mivoAttributeBlueprint* s_k = nullptr;
    static inline mivoAttributeBlueprint* s_o = nullptr;
    static inline mivoAttributeBlueprint* s_so = nullptr;
    static inline mivoAttributeBlueprint* s_len = nullptr;
    static inline mivoAttributeBlueprint* s_v = nullptr;

private:
    std::map<std::string, int> m_computeCounts;
};

// "sum" = "a" + "b".
class mivoAdderNode : public mivoDependencyNode
{
public:
    explicit mivoAdderNode(const std::string& name, mivoNodeContainer* container = nullptr);
    ~mivoAdderNode() override;

    void compute(mivoStatus& status, mivoAttributeHandle attribute) override;
    void initializeAttributes() override;

    static inline mivoAttributeBlueprint* s_a = nullptr;
    static inline mivoAttributeBlueprint* s_b = nullptr;
    static inline mivoAttributeBlueprint* s_sum = nullptr;
};

// Its output "o" (affected by "i") fails every compute and stores nothing.
// "tm" is a time-driven float.
class mivoFailingNode : public mivoDependencyNode
{
public:
    explicit mivoFailingNode(const std::string& name, mivoNodeContainer* container = nullptr);
    ~mivoFailingNode() override;

    void compute(mivoStatus& status, mivoAttributeHandle attribute) override;
    void initializeAttributes() override;

    int computeCount = 0;
    static inline mivoAttributeBlueprint* s_i = nullptr;
    static inline mivoAttributeBlueprint* s_tm = nullptr;
    static inline mivoAttributeBlueprint* s_o = nullptr;
};

// Records attribute callbacks as lines "<event> <node>.<plug>[ <flags>]":
// "dirtied", "set", "removing", and "connected"/"disconnected" with
// "source" or "destination".
class mivoCallbackRecorder
{
public:
    // Registers all four kinds on the blueprint.
    void watch(mivoAttributeBlueprint* blueprint);
    void watchDirtied(mivoAttributeBlueprint* blueprint);
    void watchSet(mivoAttributeBlueprint* blueprint);
    void watchConnected(mivoAttributeBlueprint* blueprint);
    void watchAboutToRemove(mivoAttributeBlueprint* blueprint);

    std::vector<std::string> events;

private:
    static void onDirtied(mivoAttributeHandle attribute, void* recorder);
    static void onSet(mivoAttributeHandle attribute, void* recorder);
    static void onConnected(mivoAttributeHandle attribute, bool isSourceSide, bool isDisconnect, void* recorder);
    static void onAboutToRemove(mivoAttributeHandle attribute, void* recorder);
    void record(const std::string& event, mivoAttributeHandle attribute, const std::string& flags = "");
};
