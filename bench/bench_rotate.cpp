// Quarter turns and flips of a 6000 x 4000 Bgr8 picture in megapixels per second, each against
// a plain memcpy of the same bytes timed in the same loop, one copy before every pass, so a
// busy machine slows both alike. Before the copy and before the pass a buffer larger than the
// last-level cache is written over, so that neither finds the picture in the cache the other
// left (the picture is larger than the cache: a pass that reads the end first would otherwise
// find what the copy before it wrote last).
#include "filters/UCF_FLIP.h"
#include "filters/UCF_ROTATE.h"
#include "filters/UtilFilter.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 6000;
constexpr int kLines = 4000;
constexpr size_t kBytes = static_cast<size_t>(kWidth) * 3 * kLines;

struct Pictures {
    std::vector<uint8_t> src;
    std::vector<uint8_t> dst;
    std::vector<uint8_t> scratch = std::vector<uint8_t>(size_t(128) << 20);
    UCImageDesc srcDesc;
    UCImageDesc dstDesc;  // same shape as the source
    UCImageDesc turnDesc; // turned shape

    Pictures() : src(kBytes), dst(kBytes)
    {
        uint32_t v = 1;
        for (uint8_t& b : src) {
            v = v * 1664525u + 1013904223u;
            b = static_cast<uint8_t>(v >> 24);
        }
        std::memset(dst.data(), 0, dst.size());
        srcDesc = benchsupport::PictureDesc(src.data(), kWidth, kLines, UCPF_Bgr8);
        dstDesc = benchsupport::PictureDesc(dst.data(), kWidth, kLines, UCPF_Bgr8);
        turnDesc = benchsupport::PictureDesc(dst.data(), kLines, kWidth, UCPF_Bgr8);
    }
};

Pictures& Shared()
{
    static Pictures p;
    return p;
}

void SetRate(benchmark::State& state)
{
    benchsupport::SetMegapixelRate(state, kWidth, kLines);
}

// Each pass's time against a memcpy of the picture's bytes timed just before it, by benchmark.
std::map<std::string, double> g_overMemcpy;

// Times `pass` under manual timing with a memcpy of the same bytes before each pass.
template <typename Pass>
void Interleaved(benchmark::State& state, const std::string& name, Pass pass)
{
    Pictures& p = Shared();
    double copies = 0, passes = 0;
    uint8_t fill = 0;
    const auto evict = [&] {
        std::memset(p.scratch.data(), ++fill, p.scratch.size());
        benchmark::ClobberMemory();
    };
    for (auto _ : state) {
        evict();
        auto start = std::chrono::steady_clock::now();
        std::memcpy(p.dst.data(), p.src.data(), kBytes);
        benchmark::ClobberMemory();
        copies += benchsupport::NanosecondsSince(start);
        evict();
        start = std::chrono::steady_clock::now();
        if (!pass(p)) {
            state.SkipWithError("the filter failed");
            return;
        }
        benchmark::ClobberMemory();
        const double ns = benchsupport::NanosecondsSince(start);
        passes += ns;
        state.SetIterationTime(ns / 1e9);
    }
    if (copies > 0)
        g_overMemcpy[name] = passes / copies;
    SetRate(state);
}

void BM_Rotate(benchmark::State& state)
{
    UCRotateParams params;
    params.direction = static_cast<int>(state.range(0));
    Interleaved(state, "quarter turn, direction " + std::to_string(state.range(0)),
                [&](Pictures& p) {
                    UtilFilter f(&p.srcDesc, &p.turnDesc, UCFID_ROTATE, sizeof(params), &params);
                    return f.Run(nullptr, UCRUN_FILTER, 0) == UC_OK;
                });
}

void BM_RotateReferenceLoop(benchmark::State& state)
{
    Pictures& p0 = Shared();
    UCPixelLayout l;
    UCGetPixelLayout(&p0.srcDesc, &l);
    Interleaved(state, "quarter turn (plain loop), direction " + std::to_string(state.range(0)),
                [&](Pictures& p) {
                    UCF_ROTATE::RotateReference(l, p.dst.data(), p.turnDesc.bytesPerRow, 0, kWidth,
                                                static_cast<int>(state.range(0)));
                    return true;
                });
}

void BM_Flip(benchmark::State& state)
{
    UCFlipParams params;
    params.type = static_cast<int>(state.range(0));
    const bool inPlace = state.range(1) != 0;
    Interleaved(state,
                "flip, type " + std::to_string(state.range(0)) + (inPlace ? ", in place" : ""),
                [&](Pictures& p) {
                    UtilFilter f(inPlace ? &p.dstDesc : &p.srcDesc, inPlace ? nullptr : &p.dstDesc,
                                 UCFID_FLIP, sizeof(params), &params);
                    return f.Run(nullptr, UCRUN_FILTER, 0) == UC_OK;
                });
}

BENCHMARK(BM_Rotate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_RotateReferenceLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_Flip)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"type", "inplace"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nTime against a memcpy of the same %zu bytes in the same loop (lower is "
                "better):\n",
                kBytes);
    for (const auto& [name, ratio] : g_overMemcpy)
        std::printf("  %-45s %6.2fx (goal: %s)\n", name.c_str(), ratio,
                    name.compare(0, 4, "flip") == 0 ? "at most 2x" : "at most 4x");
    benchmark::Shutdown();
    return 0;
}
