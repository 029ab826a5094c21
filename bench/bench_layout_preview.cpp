// The layout options' page preview: a 4-up A4 page of four 12-megapixel photos rendered
// again after a trimming change (what the layout-option panel does on Apply), against the
// library's own 1/8-scale decode of the same four photos, and a selection change, which
// repaints the panel from the cached preview, against that render.
// Usage: bench_layout_preview [benchmark flags].
#include "BenchPhotos.h"
#include "BenchSupport.h"

#include "common/DibSurface.h"
#include "common/Strings.h"
#include "layout/UtilLayoutList.h"
#include "layout/UtilObjectPage.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace
{

std::vector<std::string> g_files;
// Made in main before the benchmarks run and deleted there after the report. The benchmarks share
// it, so the trimming set by one stays for the next.
UtilDocument* g_doc = nullptr;
const RECT kPreview{0, 0, 398, 398};

// Decodes into a single row that is overwritten each time, so the reference holds no whole
// picture.
void EighthDecode(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return;
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    // Set after the header is read and before decoding starts. A 4000 by 3000 photo comes out as
    // 500 by 375, so the row below takes 1500 bytes.
    d.scale_num = 1;
    d.scale_denom = 8;
    jpeg_start_decompress(&d);
    std::vector<uint8_t> row(static_cast<size_t>(d.output_width) * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW p = row.data();
        jpeg_read_scanlines(&d, &p, 1);
    }
    benchmark::DoNotOptimize(row.data());
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
}

void BM_EighthDecode(benchmark::State& state)
{
    // One iteration decodes all four photos, to stand against one render of the page that holds
    // them.
    for (auto _ : state)
        for (const std::string& f : g_files)
            EighthDecode(f);
}

// Trimming of frame 2 switched, then the page rendered into the preview, as an Apply does.
void BM_RebuildAfterTrimming(benchmark::State& state)
{
    DibSurface surface;
    CreateDibSurface(&surface, SIZE{398, 398}, 24);
    int trim = 0;
    for (auto _ : state) {
        FrameSettings f;
        // The settings are read first and only the trimming entry is changed, so the frame's other
        // settings are written back as they were.
        g_doc->GetFrameSettings(&f, 2);
        f.v[FS_TRIM] = trim;
        // Alternates 0, 1, 0, 1, so from the second iteration on each pass really changes the
        // setting.
        trim = 1 - trim;
        g_doc->SetFrameSettings(f, 2);
        const int rc = g_doc->GetPage(1)->RenderPreview(surface.dc, kPreview, kPreview, 1, 1);
        if (rc != 0)
            state.SkipWithError("render failed");
    }
    DestroyDibSurface(&surface);
}

// A selection change: the cached preview copied back onto the window's canvas.
void BM_RepaintFromCache(benchmark::State& state)
{
    DibSurface cache, canvas;
    CreateDibSurface(&cache, SIZE{398, 398}, 24);
    CreateDibSurface(&canvas, SIZE{779, 549}, 24);
    // Rendered once before the loop, so only the copy is timed.
    g_doc->GetPage(1)->RenderPreview(cache.dc, kPreview, kPreview, 1, 1);
    for (auto _ : state) {
        // The copied area ends at x = 17 + 398 = 415 and y = 63 + 398 = 461, inside the 779 by 549
        // canvas.
        canvas.dc->PutPixels(17, 63, 398, 398, SurfacePixelView(cache), 0, 0);
        benchmark::DoNotOptimize(canvas.pixels);
    }
    DestroyDibSurface(&cache);
    DestroyDibSurface(&canvas);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the application object, which picks its platform when constructed. The
    // final 0 keeps a value the user has already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "kestrova-bench-layout-preview";
    std::filesystem::create_directories(folder);
    std::vector<PhotoRecord> records;
    for (int i = 0; i < 4; ++i) {
        const std::string p = (folder / ("photo" + std::to_string(i) + ".jpg")).string();
        if (!benchsupport::WriteCameraLikeJpeg(p, 4000, 3000, i)) {
            std::fprintf(stderr, "cannot write %s\n", p.c_str());
            return 1;
        }
        g_files.push_back(p);
        PhotoRecord r{};
        CopyString(r.path, sizeof(r.path), p.c_str());
        // Numbered from 1, so the four records carry 1 to 4.
        r.ordinal = r.photoNumber = i + 1;
        records.push_back(r);
    }
    // The source folder is fixed at build time, so the program needs that tree still in place to
    // find the layouts.
    const std::string kvt = std::string(KESTROVA_SOURCE_DIR) + "/data/Config/KVT/";
    KvtVersionRange range;
    UtilLayoutList catalogue(kvt.c_str(), &range, "");
    std::vector<LayoutSummary> rows;
    int count = 0;
    catalogue.Enumerate(&rows, &count);
    // Stays -1 when no layout matches. The slash in the search text makes the file name match from
    // its start, and the row's own index is kept, not its position in the list.
    int row = -1;
    for (const LayoutSummary& s : rows)
        if (std::strstr(s.layoutPath, "/A4_4.KVF") != nullptr)
            row = s.index;
    DocumentResources res;
    CopyString(res.thumbnailFolder, sizeof(res.thumbnailFolder), (folder.string() + "/").c_str());
    // The row is tested first, so the catalogue is not asked for row -1.
    if (row < 0 || catalogue.CreateDocument(&g_doc, row, 0, 0, records.data(), 4, &res) != 0) {
        std::fprintf(stderr, "the 4-up A4 layout cannot be built from %s\n", kvt.c_str());
        return 1;
    }
    benchmark::RegisterBenchmark("EighthDecode", BM_EighthDecode)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RebuildAfterTrimming", BM_RebuildAfterTrimming)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RepaintFromCache", BM_RepaintFromCache)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchsupport::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    double ratio = 0;
    // Nothing is printed when the reporter cannot give the ratio.
    if (reporter.Ratio("RebuildAfterTrimming", "EighthDecode", &ratio))
        std::printf("preview rebuild after trimming / 1/8 decode of the four photos: %.2fx "
                    "(goal at most 1.5x)\n",
                    ratio);
    if (reporter.Ratio("RebuildAfterTrimming", "RepaintFromCache", &ratio))
        std::printf("preview rebuild / repaint from the cache: %.0fx faster (goal at least 20x)\n",
                    ratio);
    // The document goes while the application object, declared first in main, still exists.
    g_doc->Destroy();
    delete g_doc;
    benchmark::Shutdown();
    return 0;
}
