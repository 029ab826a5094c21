// Automatic correction (analysis plus filter pass in 10-line bands) and camera noise reduction
// of a 12-megapixel photo in megapixels per second, each against ImageMagick's nearest
// equivalent on the same picture, timed in the same run: net of ImageMagick's reading and
// writing of the picture (a plain copy timed beside it), with all its threads and with one.
#include "filters/UCF_CLV.h"
#include "filters/UCF_DSCNR.h"
#include "filters/UtilFilter.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

// The picture is 4000 x 3000 x 3 = 36,000,000 bytes, rows packed without padding. Widening to
// size_t first carries the whole product out in that type.
constexpr int kWidth = 4000;
constexpr int kLines = 3000;
constexpr size_t kBytes = static_cast<size_t>(kWidth) * 3 * kLines;

// A photo-like picture: smooth gradients, a darker subject and sensor noise.
struct Photo {
    std::vector<uint8_t> src;
    std::vector<uint8_t> dst;
    // Both descriptors hold raw pointers into src and dst, so neither vector may be resized once
    // the constructor has set them.
    UCImageDesc srcDesc;
    UCImageDesc dstDesc;
    std::string folder; // temporary folder of the reference's files
    std::string in, out;
    // Ends up true only when convert is executable and in.ppm was written completely; RunConvert
    // skips its benchmark otherwise.
    bool haveConvert = false;

    Photo() : src(kBytes), dst(kBytes)
    {
        // A fixed seed gives the same noise in every run, so times stay comparable; the unsigned
        // arithmetic below wraps by design.
        uint32_t v = 12345;
        for (int y = 0; y < kLines; ++y)
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p = &src[(static_cast<size_t>(y) * kWidth + x) * 3];
                const int dx = x - kWidth / 2, dy = y - kLines / 2;
                // A disc of radius 900 about the centre. The largest sum, 2000² + 1500² =
                // 6,250,000 in a corner, fits an int.
                const bool subject = dx * dx + dy * dy < 900 * 900;
                // Multiplying before dividing keeps the gradient from truncating to 0. The first
                // pixel gets 30, the last 30 + 119 + 39 = 188, and the centre, inside the disc, 30
                // + 60 + 20 - 25 = 85.
                const int base = 30 + 120 * x / kWidth + 40 * y / kLines - (subject ? 25 : 0);
                for (int c = 0; c < 3; ++c) {
                    v = v * 1664525u + 1013904223u;
                    // Takes the high byte because the low bits of such a generator repeat after
                    // short periods; the result lies in -8..8.
                    const int noise = static_cast<int>((v >> 24) % 17) - 8;
                    const int tint = c == 0 ? 10 : c == 2 ? -12 : 0;
                    const int val = base + tint + noise;
                    // With these constants val stays within 10..206, so the clamp matters only
                    // once the gradients, tint or noise are made stronger.
                    p[c] = static_cast<uint8_t>(val < 0 ? 0 : val > 255 ? 255 : val);
                }
            }
        srcDesc = benchsupport::PictureDesc(src.data(), kWidth, kLines, UCPF_Rgb8);
        dstDesc = benchsupport::PictureDesc(dst.data(), kWidth, kLines, UCPF_Rgb8);
        haveConvert = std::system("test -x /usr/bin/convert") == 0;
        if (!haveConvert)
            return;
        std::string tmpl =
            (std::filesystem::temp_directory_path() / "kestrova-bench-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so it needs a writable buffer ending in a
        // null.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) {
            haveConvert = false;
            return;
        }
        // Set only after the folder exists, so the destructor removes nothing else, and still
        // cleans up if writing in.ppm fails below.
        folder = buf.data();
        in = folder + "/in.ppm";
        out = folder + "/out.ppm";
        FILE* f = std::fopen(in.c_str(), "wb");
        if (!f) {
            haveConvert = false;
            return;
        }
        std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kLines);
        const bool ok = std::fwrite(src.data(), 1, kBytes, f) == kBytes;
        // fclose comes first in the condition so that the file is closed even after a short write;
        // its result also reveals errors in flushing buffered data.
        haveConvert = std::fclose(f) == 0 && ok;
    }
    ~Photo()
    {
        if (!folder.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }
};

Photo& Shared()
{
    // Built on first use, which each benchmark does before its timed loop, so making the picture
    // is never timed. Both sides thus work on the same pixels.
    static Photo p;
    return p;
}

void SetRate(benchmark::State& state)
{
    benchsupport::SetMegapixelRate(state, kWidth, kLines);
}

void BM_Correction(benchmark::State& state)
{
    Photo& p = Shared();
    UCCorrectionParams params = {};
    for (auto _ : state) {
        UtilFilter f(&p.srcDesc, &p.dstDesc, UCFID_CLV, sizeof(params), &params);
        // The filter pass runs on the same object after the analysis, and || skips it when the
        // analysis fails.
        if (f.Run(nullptr, UCRUN_ANALYSE, 0) != UC_OK || f.Run(nullptr, UCRUN_FILTER, 10) != UC_OK)
            state.SkipWithError("correction failed");
        // Makes the compiler treat the output pixels as observed, so their writes are not
        // optimised away.
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

void BM_NoiseReduction(benchmark::State& state)
{
    Photo& p = Shared();
    const UCDscnrParams params{static_cast<int32_t>(state.range(0)), 0};
    for (auto _ : state) {
        UtilFilter f(&p.srcDesc, &p.dstDesc, UCFID_DSCNR, sizeof(params), &params);
        if (f.Run(nullptr, UCRUN_FILTER, 10) != UC_OK)
            state.SkipWithError("noise reduction failed");
        benchmark::ClobberMemory();
    }
    SetRate(state);
}

// ImageMagick on the picture file; state.range(0) 1 limits it to one thread.
void RunConvert(benchmark::State& state, const char* operation)
{
    Photo& p = Shared();
    if (!p.haveConvert) {
        state.SkipWithError("ImageMagick's convert is not installed: no reference");
        return;
    }
    // The shell applies an assignment placed before a command to that command alone, so this
    // process's environment stays unchanged.
    const std::string limit = state.range(0) == 1 ? "MAGICK_THREAD_LIMIT=1 " : "";
    const std::string cmd =
        limit + "/usr/bin/convert '" + p.in + "' " + operation + " '" + p.out + "'";
    // Each iteration also pays for starting a shell and convert; the plain copy pays the same, so
    // PrintRatio's subtraction removes it.
    for (auto _ : state)
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("convert failed");
    SetRate(state);
}

// Reading and writing the picture only: what the operations below cost beyond their work.
void BM_ImageMagickCopy(benchmark::State& state)
{
    RunConvert(state, "");
}

void BM_ImageMagickCorrection(benchmark::State& state)
{
    RunConvert(state, "-auto-level -unsharp 0x2");
}

void BM_ImageMagickDespeckle(benchmark::State& state)
{
    RunConvert(state, "-despeckle");
}

BENCHMARK(BM_Correction)->Unit(benchmark::kMillisecond)->UseRealTime();
// ArgName and UseRealTime shape the reported name, such as "BM_NoiseReduction/level:1/real_time",
// which main looks up literally; change them together. Real time is needed because work in child
// processes is missing from this process's CPU time.
BENCHMARK(BM_NoiseReduction)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->ArgName("level")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Argument: 0 ImageMagick's own thread count, 1 one thread.
BENCHMARK(BM_ImageMagickCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageMagickCorrection)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageMagickDespeckle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Our time against ImageMagick's operation net of its plain copy, at one thread setting.
void PrintRatio(const benchsupport::TimesReporter& r, const std::string& ours,
                const std::string& theirs, int threads)
{
    const std::string suffix = "/" + std::to_string(threads) + "/real_time";
    const double a = r.Time(ours), op = r.Time(theirs + suffix),
                 copy = r.Time("BM_ImageMagickCopy" + suffix);
    // Time returns 0 for a benchmark that was filtered out or failed, so this also guards the
    // division below.
    if (a <= 0 || op <= 0 || copy <= 0) {
        std::printf("  %-40s no reference measured\n", ours.c_str());
        return;
    }
    // The times are in milliseconds, the unit every benchmark here must share. With op 900, copy
    // 300 and ours 200, net is 600 and the ratio 3.00. The floor keeps net positive when the copy
    // took as long as the operation.
    const double net = std::max(op - copy, 1e-3);
    std::printf("  %-40s %6.2fx faster than %s%s net of its file reading and writing "
                "(goal: at least 1x)\n",
                ours.c_str(), net / a, theirs.c_str(), threads == 1 ? " on one thread" : "");
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchsupport::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nSpeed against ImageMagick on the same %d x %d picture (above 1 is faster):\n",
                kWidth, kLines);
    // Only the reference changes between the two passes; our own time is the same measurement in
    // both.
    for (int threads : {0, 1}) {
        PrintRatio(reporter, "BM_Correction/real_time", "BM_ImageMagickCorrection", threads);
        for (const char* level :
             {"BM_NoiseReduction/level:1/real_time", "BM_NoiseReduction/level:2/real_time",
              "BM_NoiseReduction/level:3/real_time"})
            PrintRatio(reporter, level, "BM_ImageMagickDespeckle", threads);
    }
    benchmark::Shutdown();
    return 0;
}
