#pragma once

#include "graph/mivoAnimCurve.h"
#include "graph/mivoDependencyNode.h"

#include <iosfwd>

class mivoBinaryCursor;

// Key-framed animation in a scene: the curve's value at the input "i" (the
// scene time in seconds, unless something is connected to it) is the
// output "o". The keys travel as the node's extra data in the scene's
// binary companion, right after its create line.
//
// Only the four kinds below are made; this base is registered without a
// creator.
class mivoAnimCurveNode : public mivoDependencyNode
{
public:
    ~mivoAnimCurveNode() override;

    void compute(mivoStatus& status, mivoAttributeHandle plug) override;
    void initializeAttributes() override;
    void releaseAttributes() override;

    void writeCurve(mivoStatus& status, std::ostream& file);
    // Fails when the companion's bytes do not hold the curve.
    void readCurve(mivoStatus& status, mivoBinaryCursor& cursor);

    mivoAnimCurve& curve() { return m_curve; }

    // True for the creators of the kinds below, whose create lines are
    // followed by a curve in the binary companion.
    static bool isCurveCreator(mivoNodeCreator creator);

    static inline mivoAttributeBlueprint* s_input = nullptr;
    static inline mivoAttributeBlueprint* s_output = nullptr;

protected:
    mivoAnimCurveNode(const std::string& name, mivoNodeContainer* container);

    // Time-to-time curves store their values in 6000ths.
    uint8_t m_divideBy6000 = 0;

private:
    mivoAnimCurve m_curve;
};

// Time to distance ("animCurveTL").
class mivoAnimCurveNodeTL final : public mivoAnimCurveNode
{
public:
    mivoAnimCurveNodeTL(const std::string& name, mivoNodeContainer* container);
    ~mivoAnimCurveNodeTL() override;
    void initializeAttributes() override {}
    void releaseAttributes() override {}
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);
};

// Time to angle ("animCurveTA").
class mivoAnimCurveNodeTA final : public mivoAnimCurveNode
{
public:
    mivoAnimCurveNodeTA(const std::string& name, mivoNodeContainer* container);
    ~mivoAnimCurveNodeTA() override;
    void initializeAttributes() override {}
    void releaseAttributes() override {}
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);
};

// Time to a plain number ("animCurveTU").
class mivoAnimCurveNodeTU final : public mivoAnimCurveNode
{
public:
    mivoAnimCurveNodeTU(const std::string& name, mivoNodeContainer* container);
    ~mivoAnimCurveNodeTU() override;
    void initializeAttributes() override {}
    void releaseAttributes() override {}
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);
};

// Time to time ("animCurveTT"): the output is the curve's value / 6000.
class mivoAnimCurveNodeTT final : public mivoAnimCurveNode
{
public:
    mivoAnimCurveNodeTT(const std::string& name, mivoNodeContainer* container);
    ~mivoAnimCurveNodeTT() override;
    void initializeAttributes() override {}
    void releaseAttributes() override {}
    static mivoDependencyNode* creator(const std::string& name, mivoNodeContainer* container);
};
