// Resizing in its three methods, 6000 x 4000 to 1500 x 1000 and 1000 x 750 to 4000 x 3000,
// each against libvips single-threaded on the same picture run as a subprocess in the same
// process run (its start-up and the opening of the picture measured with a trivial command and
// taken off; vips reads only the pixels an operation needs, so a pass over them is left in). Our
// bilinear and bicubic reductions sample the kernel at each target point without widening it,
// so their peer is `vips affine` with the same interpolator, not `vips resize`, which filters
// the whole reduction.
#include "filters/UCF_RESIZE.h"
#include "filters/UtilFilter.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

struct Case {
    const char* name;
    int sw, sl, dw, dl;
};

constexpr Case kCases[] = {{"reduce", 6000, 4000, 1500, 1000}, {"enlarge", 1000, 750, 4000, 3000}};
constexpr const char* kMethods[] = {"bilinear", "bicubic", "area"};

struct Picture {
    std::vector<uint8_t> bytes;
    UCImageDesc desc;
    Picture(int w, int l, bool fill) : bytes(static_cast<size_t>(w) * 3 * l)
    {
        if (fill) {
            // A smooth gradient with some noise: like a photo, not a constant.
            uint32_t v = 7;
            for (int y = 0; y < l; ++y)
                for (int x = 0; x < w; ++x) {
                    v = v * 1664525u + 1013904223u;
                    uint8_t* p = &bytes[(static_cast<size_t>(y) * w + x) * 3];
                    p[0] = static_cast<uint8_t>((x * 255 / w + (v >> 29)) & 255);
                    p[1] = static_cast<uint8_t>((y * 255 / l + (v >> 27)) & 255);
                    p[2] = static_cast<uint8_t>(((x + y) & 255) ^ (v >> 30));
                }
        }
        desc = benchsupport::PictureDesc(bytes.data(), w, l, UCPF_Rgb8);
    }
};

Picture& Source(int c)
{
    static Picture reduce(6000, 4000, true);
    static Picture enlarge(1000, 750, true);
    return c == 0 ? reduce : enlarge;
}

void BM_Resize(benchmark::State& state)
{
    const Case& c = kCases[state.range(0)];
    const int method = static_cast<int>(state.range(1));
    Picture& src = Source(static_cast<int>(state.range(0)));
    Picture dst(c.dw, c.dl, false);
    UCResizeParams p;
    p.method = method;
    for (auto _ : state) {
        UtilFilter f(&src.desc, &dst.desc, UCFID_RESIZE, sizeof(p), &p);
        if (f.Run(nullptr, UCRUN_FILTER, 0) != UC_OK)
            state.SkipWithError("resize failed");
        benchmark::ClobberMemory();
    }
    state.SetLabel(std::string(c.name) + " " + kMethods[method]);
}

void Args(benchmark::internal::Benchmark* b)
{
    for (int c = 0; c < 2; ++c)
        for (int m = 0; m < 3; ++m)
            if (!(c == 1 && m == 2)) // area average only reduces
                b->Args({c, m});
}

BENCHMARK(BM_Resize)->Apply(Args)->Unit(benchmark::kMillisecond)->UseRealTime();

bool WritePpm(const std::string& path, const Picture& p)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    std::fprintf(f, "P6\n%d %d\n255\n", p.desc.width, p.desc.lines);
    const bool ok = std::fwrite(p.bytes.data(), 1, p.bytes.size(), f) == p.bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Best wall time of a few runs of a shell command; negative when it fails.
double TimeCommand(const std::string& command, int runs = 3)
{
    double best = -1;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0)
            return -1;
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (best < 0 || s < best)
            best = s;
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchsupport::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    if (std::system("command -v vips >/dev/null 2>&1") != 0) {
        std::printf("\nvips not found: no libvips reference measured\n");
        return 0;
    }
    char folder[] = "/tmp/kestrova-bench-resize-XXXXXX";
    if (!mkdtemp(folder)) {
        std::printf("\nno temporary folder: no libvips reference measured\n");
        return 0;
    }
    const std::string dir = folder;
    const std::string env = "VIPS_CONCURRENCY=1 ";
    std::printf("\nTime against libvips single-threaded, start-up and opening taken off "
                "(lower is better):\n");
    for (int c = 0; c < 2; ++c) {
        const Case& k = kCases[c];
        const std::string ppm = dir + "/" + k.name + ".ppm";
        const std::string in = dir + "/" + k.name + ".v";
        const std::string out = dir + "/out.v";
        if (!WritePpm(ppm, Source(c)) ||
            std::system(("vips copy " + ppm + " " + in + " >/dev/null 2>&1").c_str()) != 0) {
            std::printf("  %s: cannot write the picture for vips\n", k.name);
            continue;
        }
        // Process start and the picture opened, without touching its pixels.
        const double base = TimeCommand(env + "vipsheader " + in + " >/dev/null 2>&1");
        const double scale = static_cast<double>(k.dw) / k.sw;
        char scaleText[32];
        std::snprintf(scaleText, sizeof(scaleText), "%.6f", scale);
        const std::string vscale = std::string(" ") + scaleText;
        const std::string matrix = std::string(" '") + scaleText + " 0 0 " + scaleText + "'";
        const bool reduce = k.dw < k.sw;
        const std::string commands[3] = {
            reduce ? "vips affine " + in + " " + out + matrix + " --interpolate bilinear"
                   : "vips resize " + in + " " + out + vscale + " --kernel linear",
            reduce ? "vips affine " + in + " " + out + matrix + " --interpolate bicubic"
                   : "vips resize " + in + " " + out + vscale + " --kernel cubic",
            "vips shrink " + in + " " + out + " " + std::to_string(k.sw / k.dw) + " " +
                std::to_string(k.sl / k.dl)};
        for (int m = 0; m < 3; ++m) {
            if (c == 1 && m == 2)
                continue;
            char name[64];
            std::snprintf(name, sizeof(name), "BM_Resize/%d/%d/real_time", c, m);
            const double ours = reporter.Time(name) / 1000.0; // the runs are timed in ms
            const double vips = TimeCommand(env + commands[m] + " >/dev/null 2>&1");
            if (ours <= 0 || vips < 0 || base < 0) {
                std::printf("  %-8s %-9s not measured\n", k.name, kMethods[m]);
                continue;
            }
            const double net = vips - base > 1e-4 ? vips - base : 1e-4;
            std::printf("  %-8s %-9s ours %8.1f ms  vips %-6s %8.1f ms (raw %8.1f)  ratio %5.2fx "
                        "(goal: at most 1.0x)\n",
                        k.name, kMethods[m], ours * 1000, commands[m].substr(5, 6).c_str(),
                        net * 1000, vips * 1000, ours / net);
        }
        std::remove(ppm.c_str());
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
    rmdir(folder);
    benchmark::Shutdown();
    return 0;
}
