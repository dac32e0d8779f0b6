// Evaluates one formula of twenty operations at a million points, compiled by
// the engine's expression compiler and by muParser, in the same run. The
// paired run takes turns, a million points each, and reports speedVsMuParser:
// muParser's time over the engine's (goal: at least 1.5).
//
// Then the scene formulas' "$name$" variables: finding and replacing them in
// a text of 1,000 and of 100,000 distinct variables, taking turns, reports
// the time per variable of each and ratio100kTo1k, the larger's time per
// variable over the smaller's (goal: at most 5, the larger tables missing the
// caches; a pass that rescans the text for every variable makes it about a
// hundred). A whole formula of 1,000 variables is loaded into muParser too;
// one of 100,000 is longer than muParser takes and is refused before any work
// (refusedMicroseconds).
//
// Last, the expression node's evaluation path: a node with the harbour
// camera's formula and its four variables, one input changed and "oe" pulled
// each time, against muParser evaluating the same formula from its own
// variables, taking turns: nsPerNodeEvaluation and nodeOverMuParser, the
// node's time over muParser's.
#include "core/mivoExpressionCompiler.h"
#include "graph/mivoAttributeBlueprint.h"
#include "graph/mivoAttributeFactory.h"
#include "graph/mivoNodeContainer.h"
#include "nodes/demo/mivoExpressionNode.h"
#include "nodes/demo/mivoExpressionParser.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <muParser.h>
#include <string>
#include <vector>

namespace
{
constexpr const char* kFormula = "u*u*0.5 + v*3.1 - sin(u*2.7)*cos(v*1.3) + (u-v)/(2.5+u*v) - v^2 + 0.25*u*v";
constexpr int kPoints = 1000 * 1000;

struct Point
{
    float u, v;
};

const std::vector<Point>& points()
{
    static const std::vector<Point> all = []
    {
        std::vector<Point> p(kPoints);
        for (int i = 0; i < kPoints; ++i)
            p[size_t(i)] = {float(i % 1000) * 0.002f - 1.0f, float(i / 1000) * 0.002f - 1.0f};
        return p;
    }();
    return all;
}

struct MivoFormula
{
    MivoFormula() : compiler(kFormula)
    {
        compiler.variables().declare("u", 1);
        compiler.variables().declare("v", 1);
        program = compiler.program();
    }
    float operator()(float u, float v)
    {
        values[0] = u;
        values[1] = v;
        return program->run(stack, values);
    }

    mivoExpressionCompiler compiler;
    const mivoExpressionProgram* program = nullptr;
    float values[2] = {};
    mivoExpressionStackSlot slots[128] = {};
    mivoExpressionStack stack{slots, 128};
};

struct MuFormula
{
    MuFormula()
    {
        parser.DefineVar("u", &u);
        parser.DefineVar("v", &v);
        parser.SetExpr(kFormula);
    }
    double operator()(float pointU, float pointV)
    {
        u = pointU;
        v = pointV;
        return parser.Eval();
    }

    mu::Parser parser;
    double u = 0.0;
    double v = 0.0;
};

void mivoExpressionCompiler1M(benchmark::State& state)
{
    MivoFormula formula;
    const std::vector<Point>& all = points();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Point& p : all)
            sum += formula(p.u, p.v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(mivoExpressionCompiler1M)->Unit(benchmark::kMillisecond);

void muParser1M(benchmark::State& state)
{
    MuFormula formula;
    const std::vector<Point>& all = points();
    for (auto _ : state)
    {
        double sum = 0.0;
        for (const Point& p : all)
            sum += formula(p.u, p.v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(muParser1M)->Unit(benchmark::kMillisecond);

template <class Formula> double secondsFor(Formula& formula, const std::vector<Point>& all)
{
    const auto start = std::chrono::steady_clock::now();
    double sum = 0.0;
    for (const Point& p : all)
        sum += formula(p.u, p.v);
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void pairedWithMuParser(benchmark::State& state)
{
    MivoFormula mivo;
    MuFormula mu;
    const std::vector<Point>& all = points();
    double mivoSeconds = 0.0;
    double muSeconds = 0.0;
    for (auto _ : state)
    {
        mivoSeconds += secondsFor(mivo, all);
        muSeconds += secondsFor(mu, all);
    }
    state.counters["speedVsMuParser"] = muSeconds / mivoSeconds;
}
BENCHMARK(pairedWithMuParser)->Unit(benchmark::kMillisecond);

// "0+$v0$*2+$v1$*2+...": every variable once.
std::string formulaOfVariables(int count)
{
    std::string text = "0";
    for (int i = 0; i < count; ++i)
        text.append("+$v").append(std::to_string(i)).append("$*2");
    return text;
}

// Seconds for splitting the text's variables `times` times.
double secondsToSplit(const std::string& text, int times)
{
    std::string formula;
    std::vector<std::string> names;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < times; ++i)
    {
        mivoExpressionParser::splitVariables(text, formula, names);
        benchmark::DoNotOptimize(formula.data());
        benchmark::DoNotOptimize(names.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void pairedVariables(benchmark::State& state)
{
    constexpr int kSmall = 1000;
    constexpr int kLarge = 100 * 1000;
    const std::string small = formulaOfVariables(kSmall);
    const std::string large = formulaOfVariables(kLarge);
    double smallSeconds = 0.0;
    double largeSeconds = 0.0;
    for (auto _ : state)
    {
        // As many variables of each in one turn.
        smallSeconds += secondsToSplit(small, kLarge / kSmall);
        largeSeconds += secondsToSplit(large, 1);
    }
    const double turns = double(state.iterations());
    const double smallPerVariable = smallSeconds / (turns * kLarge) * 1e9;
    const double largePerVariable = largeSeconds / (turns * kLarge) * 1e9;
    state.counters["nsPerVariable1k"] = smallPerVariable;
    state.counters["nsPerVariable100k"] = largePerVariable;
    state.counters["ratio100kTo1k"] = largePerVariable / smallPerVariable;
}
BENCHMARK(pairedVariables)->Unit(benchmark::kMillisecond);

void loadVariables(benchmark::State& state)
{
    const int count = int(state.range(0));
    const std::string text = formulaOfVariables(count);
    for (auto _ : state)
    {
        mivoExpressionParser parser;
        parser.defineVariables(text);
        benchmark::DoNotOptimize(parser.evaluate());
    }
    state.counters["nsPerVariable"] = benchmark::Counter(double(state.iterations()) * count * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(loadVariables)->Arg(1000)->Unit(benchmark::kMillisecond);

void refuseLongFormula(benchmark::State& state)
{
    const std::string text = formulaOfVariables(100 * 1000);
    double seconds = 0.0;
    for (auto _ : state)
    {
        mivoExpressionParser parser;
        const auto start = std::chrono::steady_clock::now();
        parser.defineVariables(text);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(parser.evaluate());
    }
    state.counters["refusedMicroseconds"] = seconds / double(state.iterations()) * 1e6;
}
BENCHMARK(refuseLongFormula)->Unit(benchmark::kMicrosecond);

constexpr const char* kCameraFormula = "$stick$ * 6 + max($cross$, $space$) * 2.5 * sin($t$ * 0.09)";
constexpr int kNodeEvaluations = 100 * 1000;

// An expression node of its own scene with the camera's formula and a float
// attribute per variable.
struct CameraExpression
{
    CameraExpression()
    {
        node = new mivoExpressionNode("cameraShake", &scene);
        scene.add(node);
        mivoStatus status;
        for (const char* name : {"stick", "cross", "space", "t"})
        {
            mivoAttributeBlueprint* blueprint = createFloatBlueprint(name, 0.5f);
            blueprint->setDynamic(status, true);
            createAttributeInstance(node, blueprint);
        }
        node->createDynamicAffections(status);
        node->findAttribute("ie").setString(status, kCameraFormula);
        time = node->findAttribute("t");
        output = node->findAttribute("oe");
    }
    float operator()(float t)
    {
        mivoStatus status;
        time.setFloat(status, t);
        time.propagateDirty();
        float value = 0.0f;
        output.getFloat(status, value);
        return value;
    }

    mivoNodeContainer scene;
    mivoExpressionNode* node = nullptr;
    mivoAttributeHandle time;
    mivoAttributeHandle output;
};

struct CameraMuParser
{
    CameraMuParser()
    {
        for (double* variable : {&stick, &cross, &space, &t})
            *variable = 0.5;
        parser.DefineVar("stick", &stick);
        parser.DefineVar("cross", &cross);
        parser.DefineVar("space", &space);
        parser.DefineVar("t", &t);
        parser.SetExpr("stick * 6 + max(cross, space) * 2.5 * sin(t * 0.09)");
    }
    float operator()(float time)
    {
        t = time;
        return float(parser.Eval());
    }

    mu::Parser parser;
    double stick = 0.0, cross = 0.0, space = 0.0, t = 0.0;
};

template <class Formula> double secondsToEvaluate(Formula& formula)
{
    const auto start = std::chrono::steady_clock::now();
    float sum = 0.0f;
    for (int i = 0; i < kNodeEvaluations; ++i)
        sum += formula(float(i));
    benchmark::DoNotOptimize(sum);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void pairedNodeEvaluation(benchmark::State& state)
{
    CameraExpression node;
    CameraMuParser mu;
    double nodeSeconds = 0.0;
    double muSeconds = 0.0;
    for (auto _ : state)
    {
        nodeSeconds += secondsToEvaluate(node);
        muSeconds += secondsToEvaluate(mu);
    }
    state.counters["nsPerNodeEvaluation"] = nodeSeconds / (double(state.iterations()) * kNodeEvaluations) * 1e9;
    state.counters["nodeOverMuParser"] = nodeSeconds / muSeconds;
}
BENCHMARK(pairedNodeEvaluation)->Unit(benchmark::kMillisecond);

// Both must compute the same formula before their speeds mean anything.
bool formulasAgree()
{
    MivoFormula mivo;
    MuFormula mu;
    const std::vector<Point>& all = points();
    for (size_t i = 0; i < all.size(); i += 9973)
    {
        const double a = mivo(all[i].u, all[i].v);
        const double b = mu(all[i].u, all[i].v);
        if (std::fabs(a - b) > 1e-4 * (1.0 + std::fabs(b)))
        {
            std::fprintf(stderr, "formulas disagree at (%g, %g): %g against muParser's %g\n", all[i].u, all[i].v, a, b);
            return false;
        }
    }
    CameraExpression node;
    CameraMuParser parser;
    for (float t : {0.0f, 17.0f, 1234.0f})
        if (node(t) != parser(t))
        {
            std::fprintf(stderr, "the camera's node gives %g against muParser's %g at t = %g\n", double(node(t)),
                         double(parser(t)), double(t));
            return false;
        }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (!formulasAgree())
        return EXIT_FAILURE;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return EXIT_FAILURE;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
