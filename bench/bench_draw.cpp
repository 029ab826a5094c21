// Benchmark of the drawing helpers on a window-sized surface: per-character turned text
// against the same line drawn in one call, and the masked blend of a full-surface picture
// against its plain copy, each reference measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "common/DibSurface.h"
#include "common/DrawHelpers.h"
#include "platform/DrawFonts.h"

#include "BenchSupport.h"

namespace
{

constexpr int32_t kWidth = 780, kHeight = 550;
const char kLine[] = "Select the photos to print: 0123456789 / 999";

struct Fixture {
    DibSurface surface;
    DrawFont font;
    std::vector<uint8_t> pixels, mask;
    DibImage plain, masked;
    // Mean nanoseconds per call of the two references. The constructor replaces both values, and
    // each benchmark divides its own mean by one of them.
    double lineNs = 1, copyNs = 1;

    Fixture()
    {
        EnsureGuiApplication();
        CreateDibSurface(&surface, SIZE{kWidth, kHeight}, 24);
        std::strcpy(font.face, "Arial");
        font.height = 16;
        font.alignAcross = 1;
        const size_t stride = GetDibStride(kWidth * 24);
        pixels.assign(stride * kHeight, 0x80);
        // One byte per pixel with no row padding: 780 * 550 = 429000 bytes.
        mask.resize(static_cast<size_t>(kWidth) * kHeight);
        // The cast keeps the low byte, so the mask steps through all 256 values before it repeats:
        // index 36 gives 252, index 37 gives 259 - 256 = 3.
        for (size_t i = 0; i < mask.size(); ++i)
            mask[i] = static_cast<uint8_t>(i * 7);
        FillBitmapInfoHeader(&plain.header, SIZE{kWidth, kHeight}, 24);
        // Both pictures only point into the vectors, so pixels and mask must not be resized after
        // this.
        plain.pixels = pixels.data();
        // Copied before the mask is set, so the two pictures share their pixels but only this one
        // gets the mask.
        masked = plain;
        masked.mask = mask.data();
        // The references are timed last, because they draw with the surface, font and picture
        // prepared above.
        lineNs = Time(200, [&] { DrawLine(); });
        copyNs = Time(50, [&] { DrawDib(surface.dc, Whole(), plain, Whole()); });
    }
    static RECT Whole() { return RECT{0, 0, kWidth, kHeight}; }
    void DrawLine()
    {
        // The font is requested on each call, so that cost is part of the reference. The length
        // leaves out the closing zero: 45 - 1 = 44 characters.
        surface.dc->DrawText(10, 10, CreateTextFont(font, 0), kLine, sizeof kLine - 1,
                             MakeColorRef(0, 0, 0));
    }
    template <typename F> static double Time(int rounds, F f)
    {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < rounds; ++i)
            f();
        return benchsupport::NanosecondsSince(t0) / rounds;
    }
};

Fixture& Get()
{
    // Built on the first call, which each benchmark makes before its timed loop, so setup and
    // reference timing stay out of the results.
    static Fixture f;
    return f;
}

template <typename F> void Run(benchmark::State& state, double referenceNs, const char* name, F f)
{
    double total = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        // Forces pending memory writes to count as done before the clock is read.
        benchmark::ClobberMemory();
        total += benchsupport::NanosecondsSince(t0);
    }
    const double each = total / static_cast<double>(state.iterations());
    state.counters["us"] = each / 1e3;
    // A mean of 5000 ns against a reference of 2500 ns shows as us = 5 and a ratio of 2.
    state.counters[name] = each / referenceNs;
}

void BM_TextWholeLine(benchmark::State& state)
{
    Fixture& f = Get();
    Run(state, f.lineNs, "x_line", [&] { f.DrawLine(); });
}
BENCHMARK(BM_TextWholeLine);

void BM_TextPerCharacterTurned(benchmark::State& state)
{
    Fixture& f = Get();
    const RECT box{10, 40, 770, 60};
    Run(state, f.lineNs, "x_line", [&] {
        DrawTextRotatedOnSurface(f.surface, box, kLine, f.font, 0, POINT{box.left, box.top}, 0);
    });
}
BENCHMARK(BM_TextPerCharacterTurned);

void BM_PictureCopy(benchmark::State& state)
{
    Fixture& f = Get();
    Run(state, f.copyNs, "x_copy",
        [&] { DrawDib(f.surface.dc, Fixture::Whole(), f.plain, Fixture::Whole()); });
}
BENCHMARK(BM_PictureCopy);

void BM_PictureMaskedBlend(benchmark::State& state)
{
    Fixture& f = Get();
    Run(state, f.copyNs, "x_copy",
        [&] { DrawDibMasked(f.surface, Fixture::Whole(), f.masked, Fixture::Whole()); });
}
BENCHMARK(BM_PictureMaskedBlend);

void BM_PictureScaledMasked(benchmark::State& state)
{
    Fixture& f = Get();
    // 390 by 275 against the 780 by 550 surface, a factor of two on each axis. The ratio is still
    // taken to the unscaled plain copy.
    const RECT half{0, 0, kWidth / 2, kHeight / 2};
    Run(state, f.copyNs, "x_copy",
        [&] { DrawDibScaledMasked(f.surface, Fixture::Whole(), f.masked, half); });
}
BENCHMARK(BM_PictureScaledMasked);

} // namespace

BENCHMARK_MAIN();
