// Evaluates one formula of twenty operations at a million points, compiled by
// the engine's expression compiler and by muParser, in the same run. The
// paired run takes turns, a million points each, and reports speedVsMuParser:
// muParser's time over the engine's (goal: at least 1.5).
#include "core/mivoExpressionCompiler.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <muParser.h>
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
