// Print speed of the real print road: the shipped A4 4-up layout filled with four distinct
// 12-megapixel photos and printed by the print job (layout, resample and turn, correction,
// bands, the file printer's PDF) at 360 and 720 dpi, with and without automatic correction on a
// printer whose capability words allow it, and with noise reduction. Each page is set against
// decoding the same four photos with libjpeg, and against the same frames made by vipsthumbnail
// and put into a PDF by img2pdf, all in the same run.
#include "BenchJpeg.h"
#include "layout/UtilDocument.h"
#include "layout/UtilLayoutList.h"
#include "platform/UserFolders.h"
#include "printing/PrintLayout.h"
#include "printing/PrintSettings.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

extern "C" {
#include <jpeglib.h>
}

namespace
{

std::vector<std::string> g_photos;
std::string g_folder;
std::vector<PhotoRecord> g_records;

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
    unsigned noise = static_cast<unsigned>(seed + 1) * 2654435761u;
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

// Decodes a photo with libjpeg, row by row into one row buffer.
bool Decode(const std::string& path)
{
    return benchsupport::DecodeJpegRows(
        path, [](int, int, int, const uint8_t* row) { benchmark::DoNotOptimize(row); });
}

void BM_DecodeFourPhotos(benchmark::State& state)
{
    for (const std::string& p : g_photos)
        Decode(p);
    for (auto _ : state)
        for (const std::string& p : g_photos)
            Decode(p);
}

// The window's side of the job: the worker's end wakes the benchmark.
struct JobWindow {
    std::mutex m;
    std::condition_variable cv;
    bool ended = false;
};

// Prints the layout's page through the print job on the file printer. Arguments: dpi, the
// printer's capability words allow automatic correction (1) or not (0), noise reduction (1).
void BM_PrintLayout(benchmark::State& state)
{
    const auto dpi = static_cast<int16_t>(state.range(0));
    const bool correct = state.range(1) != 0, noiseReduction = state.range(2) != 0;
    PrintSettings settings;
    if (GetPrinterList(&settings, nullptr, 0) != 0) {
        state.SkipWithError("no file printer");
        return;
    }
    PrinterInfo* info = settings.printerInfo;
    info->devMode->printQuality = dpi;
    info->devMode->paperSize = PRINTER_PAPER_A4;
    if (FillPrintSettings(&settings, info) != 0) {
        state.SkipWithError("the file printer's settings did not fill");
        return;
    }
    settings.printerInfo = info;
    for (PhotoRecord& r : g_records) {
        r.correction = PhotoCorrection{};
        r.correction.kind = noiseReduction ? CORRECTION_SCENE : CORRECTION_AUTO;
        r.correction.option = noiseReduction ? 1 : 0;
    }
    UtilLayoutList list(nullptr, nullptr, "");
    UtilDocument* doc = nullptr;
    const std::string layout = std::string(KESTROVA_SOURCE_DIR) + "/data/Config/KVT/A4_4.KVF";
    if (list.CreateDocumentFromFile(&doc, layout.c_str(), 0, 0, g_records.data(),
                                    static_cast<int>(g_records.size()), nullptr) != 0) {
        state.SkipWithError("the layout did not open");
        if (doc != nullptr) {
            doc->Destroy();
            delete doc;
        }
        FreePrintSettings(&settings);
        return;
    }
    PrinterCapabilityWords caps;
    // A known model: correction when allowed; class 2 prints every photo as it is.
    caps.printerClass = correct || noiseReduction ? 1 : 2;
    caps.correctionMode = 1;
    caps.correctionAllowed = correct || noiseReduction ? 1 : 0;
    PendingPageValues pending;
    std::atomic<int> abort{0}, result{0}, blocked{0}, panel{5};
    JobWindow window;
    PrintContext ctx;
    ctx.printSettings = &settings;
    ctx.capabilities = &caps;
    ctx.pending = &pending;
    ctx.printAbortRequested = &abort;
    ctx.printResult = &result;
    ctx.inputBlocked = &blocked;
    ctx.currentPanel = &panel;
    ctx.tempFolder = GetTempsFolder();
    ctx.post = [](uint32_t, uintptr_t, intptr_t) {};
    ctx.send = [](uint32_t, uintptr_t, intptr_t) { return intptr_t{0}; };
    ctx.workerEnded = [&window] {
        std::lock_guard<std::mutex> lock(window.m);
        window.ended = true;
        window.cv.notify_all();
    };
    // One page through the job, waiting for its worker's end; false when it did not print.
    const auto printPage = [&] {
        {
            std::lock_guard<std::mutex> lock(window.m);
            window.ended = false;
        }
        PrintRequest request;
        PrintLayout job(doc, request, &ctx);
        if (job.StartDirect() != 0)
            return false;
        std::unique_lock<std::mutex> lock(window.m);
        window.cv.wait_for(lock, std::chrono::minutes(5), [&] { return window.ended; });
        lock.unlock();
        while (job.Busy())
            std::this_thread::yield();
        if (result.load() != 0 || job.OutputFiles().size() != 1)
            return false;
        std::filesystem::remove(job.OutputFiles()[0]);
        return true;
    };
    // A first page untimed: the photos in the page cache and the PDF engine set up, as they are
    // for every page after the first.
    if (!printPage())
        state.SkipWithError("the page did not print");
    else
        for (auto _ : state)
            if (!printPage()) {
                state.SkipWithError("the page did not print");
                break;
            }
    doc->Destroy();
    delete doc;
    FreePrintSettings(&settings);
}

// The peer: each photo cut down to its frame's printer pixels by vipsthumbnail, and the four
// frames put into one PDF by img2pdf (one frame a page: img2pdf places no pictures side by side).
void BM_PeerVipsImg2pdf(benchmark::State& state)
{
    const int dpi = static_cast<int>(state.range(0));
    // A quarter of A4's printable area, as the layout's frames take.
    const int w = static_cast<int>(95.0 / 25.4 * dpi), h = static_cast<int>(135.0 / 25.4 * dpi);
    const std::string out = g_folder + "/peer";
    std::filesystem::create_directories(out);
    std::string thumbs = "vipsthumbnail --size " + std::to_string(w) + "x" + std::to_string(h) +
                         " -o '" + out + "/%s.jpg[Q=90]'";
    std::string pdf = "img2pdf --pagesize A4 -o '" + out + "/page.pdf'";
    for (size_t i = 0; i < g_photos.size(); ++i) {
        thumbs += " '" + g_photos[i] + "'";
        pdf += " '" + out + "/photo" + std::to_string(i) + ".jpg'";
    }
    const std::string command = thumbs + " && " + pdf + " >/dev/null 2>&1";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("vipsthumbnail or img2pdf failed (scripts/setup installs both)");
            break;
        }
}

BENCHMARK(BM_DecodeFourPhotos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PrintLayout)
    ->Args({360, 0, 0})
    ->Args({720, 0, 0})
    ->Args({360, 1, 0})
    ->Args({360, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_PeerVipsImg2pdf)
    ->Arg(360)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    g_folder =
        (std::filesystem::temp_directory_path() / ("bench_print_" + std::to_string(getpid())))
            .string();
    std::filesystem::create_directories(g_folder);
    // The job's output, its temporaries and the printer list stay in this run's folder.
    setenv("KESTROVA_PRINT_FOLDER", (g_folder + "/out").c_str(), 1);
    setenv("XDG_CACHE_HOME", (g_folder + "/cache").c_str(), 1);
    setenv("KESTROVA_PRINTER_SOURCES", "file", 1);
    if (!EnsureUserFolders()) {
        std::fprintf(stderr, "the per-user folders could not be made\n");
        return 1;
    }
    for (int i = 0; i < 4; ++i) {
        g_photos.push_back(g_folder + "/photo" + std::to_string(i) + ".jpg");
        WritePhoto(g_photos.back(), 4000, 3000, i);
        PhotoRecord r{};
        std::snprintf(r.path, sizeof(r.path), "%s", g_photos.back().c_str());
        std::snprintf(r.fileName, sizeof(r.fileName), "photo%d.jpg", i);
        r.ordinal = r.photoNumber = i + 1;
        g_records.push_back(r);
    }
    benchmark::Initialize(&argc, argv);
    benchsupport::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string decode = "BM_DecodeFourPhotos/iterations:3/real_time";
    const auto name = [](int dpi, int correct, int nr) {
        return "BM_PrintLayout/" + std::to_string(dpi) + "/" + std::to_string(correct) + "/" +
               std::to_string(nr) + "/iterations:3/real_time";
    };
    struct Line {
        std::string run;
        const char* what;
        const char* goal;
    };
    const Line lines[] = {
        {name(360, 0, 0), "A4 4-up, 360 dpi", "goal: at most 2.0x"},
        {name(720, 0, 0), "A4 4-up, 720 dpi", "no goal of its own"},
        {name(360, 1, 0), "A4 4-up, 360 dpi, automatic correction", "no goal of its own"},
        {name(360, 1, 1), "A4 4-up, 360 dpi, noise reduction", "no goal of its own"},
    };
    for (const Line& l : lines) {
        double ratio = 0;
        if (reporter.Ratio(l.run, decode, &ratio))
            std::printf("%s: %.3f s per page, %.2fx the decode of its photos (%s)\n", l.what,
                        reporter.Time(l.run) / 1000.0, ratio, l.goal);
    }
    double ratio = 0;
    if (reporter.Ratio(name(720, 0, 0), name(360, 0, 0), &ratio))
        std::printf("720 dpi page: %.2fx the 360 dpi page (goal: at most 1.3x)\n", ratio);
    if (reporter.Ratio("BM_PeerVipsImg2pdf/360/iterations:3/real_time", name(360, 0, 0), &ratio))
        std::printf("vipsthumbnail+img2pdf: %.2fx the time of our 360 dpi page (goal: at least "
                    "4x)\n",
                    ratio);
    std::filesystem::remove_all(g_folder);
    return 0;
}
