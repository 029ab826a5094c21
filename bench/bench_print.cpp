// Print speed: an A4 page of four 12-megapixel photos printed to the file printer (decoded,
// scaled to printer pixels and sent in ten-row bands, as the print road does), in seconds per
// page, against decoding the same four photos with libjpeg in the same run.
#include "platform/DrawTarget.h"
#include "platform/Printer.h"

#include "BenchJpeg.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" {
#include <jpeglib.h>
}

namespace
{

std::vector<std::string> g_photos;
std::string g_folder;

void WritePhoto(const std::string& path, int width, int height, int seed)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, f);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    unsigned noise = static_cast<unsigned>(seed) * 2654435761u;
    while (c.next_scanline < c.image_height) {
        const int y = static_cast<int>(c.next_scanline);
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            row[x * 3] = static_cast<uint8_t>((x * 255 / width + (noise >> 28)) & 255);
            row[x * 3 + 1] = static_cast<uint8_t>((y * 255 / height + seed * 40) & 255);
            row[x * 3 + 2] = static_cast<uint8_t>(((x + y) / 16 + (noise >> 29)) & 255);
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

void BM_DecodeFourPhotos(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::string& p : g_photos)
            benchsupport::DecodeJpegRows(
                p, [](int, int, int, const uint8_t* row) { benchmark::DoNotOptimize(row); });
    }
}

// One page: every photo scaled (nearest) into its quarter of the printable area and sent in
// bands of ten printer rows as bottom-up BGR pictures.
void BM_PrintPage(benchmark::State& state)
{
    const PrinterEntry file{kFilePrinterDriver, kFilePrinterName, kFilePrinterPort};
    PrinterDevMode dm;
    dm.printQuality = static_cast<int16_t>(state.range(0));
    for (auto _ : state) {
        auto job = PrinterJob::Create(file, dm);
        if (!job || !job->StartDoc("bench") || !job->StartPage()) {
            state.SkipWithError("the file printer did not start");
            return;
        }
        DrawTarget* dc = job->Target();
        const PrinterCaps& caps = job->Caps();
        const int cellW = caps.horzRes / 2, cellH = caps.vertRes / 2;
        for (size_t i = 0; i < g_photos.size(); ++i) {
            const int left = static_cast<int>(i % 2) * cellW, top = static_cast<int>(i / 2) * cellH;
            const int dw = cellW - 20, dh = cellW * 3 / 4 - 20;
            std::vector<uint8_t> band(static_cast<size_t>(dw) * 3 * 10);
            int bandRows = 0, nextDest = 0;
            auto flush = [&] {
                if (bandRows == 0)
                    return;
                // Bottom-up rows, as the pictures of the print road are.
                std::vector<uint8_t> up(band.size());
                for (int r = 0; r < bandRows; ++r)
                    std::copy_n(band.data() + static_cast<size_t>(r) * dw * 3, dw * 3,
                                up.data() + static_cast<size_t>(bandRows - 1 - r) * dw * 3);
                PixelView view{up.data(), dw, bandRows, static_cast<size_t>(dw) * 3, true};
                dc->PutPixels(left + 10, top + 10 + nextDest - bandRows, dw, bandRows, view, 0, 0);
                bandRows = 0;
            };
            benchsupport::DecodeJpegRows(g_photos[i], [&](int y, int sw, int sh, const uint8_t* row) {
                // Every printer row whose source row this is.
                while (nextDest < dh && static_cast<int64_t>(nextDest) * sh / dh == y) {
                    uint8_t* out = band.data() + static_cast<size_t>(bandRows) * dw * 3;
                    for (int x = 0; x < dw; ++x) {
                        const uint8_t* s = row + static_cast<size_t>(x) * sw / dw * 3;
                        out[x * 3] = s[2];
                        out[x * 3 + 1] = s[1];
                        out[x * 3 + 2] = s[0];
                    }
                    ++bandRows;
                    ++nextDest;
                    if (bandRows == 10)
                        flush();
                }
            });
            flush();
        }
        job->EndPage();
        if (!job->EndDoc()) {
            state.SkipWithError("the file printer did not finish");
            return;
        }
        std::filesystem::remove(job->OutputFile());
    }
}

BENCHMARK(BM_DecodeFourPhotos)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintPage)->Arg(360)->Arg(720)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    g_folder =
        (std::filesystem::temp_directory_path() / ("bench_print_" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(g_folder);
    setenv("KESTROVA_PRINT_FOLDER", g_folder.c_str(), 1);
    for (int i = 0; i < 4; ++i) {
        g_photos.push_back(g_folder + "/photo" + std::to_string(i) + ".jpg");
        WritePhoto(g_photos.back(), 4000, 3000, i);
    }
    benchmark::Initialize(&argc, argv);
    benchsupport::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* run : {"BM_PrintPage/360/real_time", "BM_PrintPage/720/real_time"}) {
        double ratio = 0;
        if (reporter.Ratio(run, "BM_DecodeFourPhotos/real_time", &ratio))
            std::printf("%s: %.3f s per page, %.2fx the decode of its photos (goal: 3x)\n", run,
                        reporter.Time(run) / 1000.0, ratio);
    }
    std::filesystem::remove_all(g_folder);
    return 0;
}
