// Quarter turns and flips of a 6000 x 4000 Bgr8 picture in megapixels per second, each against
// a plain memcpy of the same bytes measured in the same run.
#include "filters/UCF_FLIP.h"
#include "filters/UCF_ROTATE.h"
#include "filters/UtilFilter.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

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

void BM_MemcpyReference(benchmark::State& state)
{
    Pictures& p = Shared();
    for (auto _ : state) {
        std::memcpy(p.dst.data(), p.src.data(), kBytes);
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

void BM_Rotate(benchmark::State& state)
{
    Pictures& p = Shared();
    UCRotateParams params;
    params.direction = static_cast<int>(state.range(0));
    for (auto _ : state) {
        UtilFilter f(&p.srcDesc, &p.turnDesc, UCFID_ROTATE, sizeof(params), &params);
        if (f.Run(nullptr, UCRUN_FILTER, 0) != UC_OK)
            state.SkipWithError("rotation failed");
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

void BM_RotateReferenceLoop(benchmark::State& state)
{
    Pictures& p = Shared();
    UCPixelLayout l;
    UCGetPixelLayout(&p.srcDesc, &l);
    for (auto _ : state) {
        UCF_ROTATE::RotateReference(l, p.dst.data(), p.turnDesc.bytesPerRow, 0, kWidth,
                                    static_cast<int>(state.range(0)));
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

void BM_Flip(benchmark::State& state)
{
    Pictures& p = Shared();
    UCFlipParams params;
    params.type = static_cast<int>(state.range(0));
    const bool inPlace = state.range(1) != 0;
    for (auto _ : state) {
        UtilFilter f(inPlace ? &p.dstDesc : &p.srcDesc, inPlace ? nullptr : &p.dstDesc, UCFID_FLIP,
                     sizeof(params), &params);
        if (f.Run(nullptr, UCRUN_FILTER, 0) != UC_OK)
            state.SkipWithError("flip failed");
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Rotate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RotateReferenceLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Flip)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"type", "inplace"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchsupport::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ref = reporter.Time("BM_MemcpyReference/real_time");
    if (ref <= 0) {
        std::printf("no reference measured\n");
        return 0;
    }
    std::printf("\nTime against memcpy of the same %zu bytes (lower is better):\n", kBytes);
    for (const auto& [name, t] : reporter.times)
        std::printf("  %-45s %6.2fx\n", name.c_str(), t / ref);
    benchmark::Shutdown();
    return 0;
}
