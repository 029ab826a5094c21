// Print speed of the real print road, in this process: the shipped A4 4-up layout filled with
// four distinct 12-megapixel camera-like photos and printed by the print job (layout, reduce
// and turn, correction, bands, the file printer's PDF) at the file printer's 360 dpi, plain,
// with the automatic correction a loaded photo gets (correction kind 1) on a printer whose
// capability words allow it, and with noise reduction. Each page is set against decoding the
// same four photos with libjpeg in the same run. Before timing, the run checks that the
// corrected pages' PDF images differ from the plain page's, so a case that corrects nothing
// cannot pass for one that does. The print road reduces every photo to 360 pixels per inch of
// its printed size whatever the printer's resolution, and no shipped printer record offers more
// than 360 dpi, so there is no 720 dpi case. The comparison with other programs, each side a
// whole process, is bench_processes.
#include "BenchJpeg.h"
#include "CameraPhotos.h"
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

namespace
{

std::vector<std::string> g_photos;
std::string g_folder;
std::vector<PhotoRecord> g_records;

// What a page's photos ask for.
enum PageKind { kPlain = 0, kCorrected = 1, kNoiseReduced = 2 };

const char* PageTitle(int kind)
{
    return kind == kCorrected      ? "A4 4-up, automatic correction"
           : kind == kNoiseReduced ? "A4 4-up, automatic correction and noise reduction"
                                   : "A4 4-up, plain";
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

// The layout's page on the file printer through the print job, set up once per page kind.
class PagePrinter
{
  public:
    explicit PagePrinter(int kind)
    {
        if (GetPrinterList(&settings_, nullptr, 0) != 0) {
            error_ = "no file printer";
            return;
        }
        PrinterInfo* info = settings_.printerInfo;
        info->devMode->paperSize = PRINTER_PAPER_A4;
        if (FillPrintSettings(&settings_, info) != 0) {
            error_ = "the file printer's settings did not fill";
            return;
        }
        settings_.printerInfo = info;
        // The loader gives every photo without print-matching data kind 1, the automatic
        // correction; option 1 adds the noise reduction.
        std::vector<PhotoRecord> records = g_records;
        for (PhotoRecord& r : records) {
            r.correction = PhotoCorrection{};
            if (kind != kPlain)
                r.correction.kind = CORRECTION_SCENE;
            r.correction.option = kind == kNoiseReduced ? 1 : 0;
        }
        UtilLayoutList list(nullptr, nullptr, "");
        const std::string layout = std::string(KESTROVA_SOURCE_DIR) + "/data/Config/KVT/A4_4.KVF";
        if (list.CreateDocumentFromFile(&doc_, layout.c_str(), 0, 0, records.data(),
                                        static_cast<int>(records.size()), nullptr) != 0) {
            error_ = "the layout did not open";
            return;
        }
        // The file printer's model is known and allows the correction, as the select-paper
        // and print panels' check leaves the words for a direct print.
        caps_.modelKnown = 1;
        caps_.printerClass = 1;
        caps_.correctionMode = 1;
        ctx_.printSettings = &settings_;
        ctx_.capabilities = &caps_;
        ctx_.pending = &pending_;
        ctx_.printAbortRequested = &abort_;
        ctx_.printResult = &result_;
        ctx_.inputBlocked = &blocked_;
        ctx_.currentPanel = &panel_;
        ctx_.tempFolder = GetTempsFolder();
        ctx_.post = [](uint32_t, uintptr_t, intptr_t) {};
        ctx_.send = [](uint32_t, uintptr_t, intptr_t) { return intptr_t{0}; };
        ctx_.workerEnded = [this] {
            std::lock_guard<std::mutex> lock(window_.m);
            window_.ended = true;
            window_.cv.notify_all();
        };
    }
    ~PagePrinter()
    {
        if (doc_ != nullptr) {
            doc_->Destroy();
            delete doc_;
        }
        FreePrintSettings(&settings_);
    }
    const std::string& Error() const { return error_; }

    // One page through the job, waiting for its worker's end; the PDF's path, empty when the
    // page did not print.
    std::string Print()
    {
        if (!error_.empty())
            return {};
        {
            std::lock_guard<std::mutex> lock(window_.m);
            window_.ended = false;
        }
        caps_.correctionAllowed = 1;
        PrintRequest request;
        PrintLayout job(doc_, request, &ctx_);
        if (job.StartDirect() != 0)
            return {};
        std::unique_lock<std::mutex> lock(window_.m);
        window_.cv.wait_for(lock, std::chrono::minutes(5), [&] { return window_.ended; });
        lock.unlock();
        while (job.Busy())
            std::this_thread::yield();
        if (result_.load() != 0 || job.OutputFiles().size() != 1)
            return {};
        return job.OutputFiles()[0];
    }

  private:
    std::string error_;
    PrintSettings settings_;
    UtilDocument* doc_ = nullptr;
    PrinterCapabilityWords caps_;
    PendingPageValues pending_;
    std::atomic<int> abort_{0}, result_{0}, blocked_{0}, panel_{5};
    JobWindow window_;
    PrintContext ctx_;
};

// Prints a page of the kind given (the benchmark's argument).
void BM_PrintLayout(benchmark::State& state)
{
    PagePrinter printer(static_cast<int>(state.range(0)));
    // A first page untimed: the photos in the page cache and the PDF engine set up, as they are
    // for every page after the first.
    std::string pdf = printer.Print();
    if (pdf.empty()) {
        state.SkipWithError(printer.Error().empty() ? "the page did not print"
                                                    : printer.Error().c_str());
        return;
    }
    std::filesystem::remove(pdf);
    for (auto _ : state) {
        pdf = printer.Print();
        if (pdf.empty()) {
            state.SkipWithError("the page did not print");
            break;
        }
        state.PauseTiming();
        std::filesystem::remove(pdf);
        state.ResumeTiming();
    }
}

// The contents of a PDF's images as pdfimages writes them out, in page order; empty when it
// could not be run.
std::vector<std::string> PdfImages(const std::string& pdf)
{
    const std::string prefix = pdf + ".img";
    const std::string command = "pdfimages -all '" + pdf + "' '" + prefix + "'";
    if (std::system(command.c_str()) != 0)
        return {};
    std::vector<std::string> images;
    for (int i = 0;; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "-%03d", i);
        bool found = false;
        for (const char* ext : {".png", ".jpg", ".ppm", ".pbm", ".tif", ".jp2", ".ccitt"}) {
            const std::string path = prefix + number + ext;
            std::FILE* f = std::fopen(path.c_str(), "rb");
            if (f == nullptr)
                continue;
            std::string bytes;
            char buf[65536];
            for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
                bytes.append(buf, n);
            std::fclose(f);
            std::filesystem::remove(path);
            images.push_back(std::move(bytes));
            found = true;
            break;
        }
        if (!found)
            break;
    }
    return images;
}

// Each corrected kind's page must carry other pictures than the plain page: a page whose
// images equal the plain page's corrected nothing. False, with the reason printed, otherwise.
bool CheckPagesDiffer()
{
    std::vector<std::string> images[3];
    for (int kind : {kPlain, kCorrected, kNoiseReduced}) {
        PagePrinter printer(kind);
        const std::string pdf = printer.Print();
        if (pdf.empty()) {
            std::fprintf(stderr, "%s: the page did not print %s\n", PageTitle(kind),
                         printer.Error().c_str());
            return false;
        }
        images[kind] = PdfImages(pdf);
        std::filesystem::remove(pdf);
        if (images[kind].size() != g_photos.size()) {
            std::fprintf(stderr, "%s: %zu images in the PDF, not %zu (is pdfimages there?)\n",
                         PageTitle(kind), images[kind].size(), g_photos.size());
            return false;
        }
    }
    for (int kind : {kCorrected, kNoiseReduced}) {
        for (size_t i = 0; i < g_photos.size(); ++i)
            if (images[kind][i] == images[kPlain][i]) {
                std::fprintf(stderr, "%s: photo %zu came out as on the plain page\n",
                             PageTitle(kind), i + 1);
                return false;
            }
    }
    if (images[kNoiseReduced] == images[kCorrected]) {
        std::fprintf(stderr, "the noise reduction changed nothing\n");
        return false;
    }
    std::printf("checked: the corrected pages' %zu images each differ from the plain page's\n",
                g_photos.size());
    return true;
}

BENCHMARK(BM_DecodeFourPhotos)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PrintLayout)
    ->Arg(kPlain)
    ->Arg(kCorrected)
    ->Arg(kNoiseReduced)
    ->ArgName("kind")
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
    std::string error;
    g_photos = MakeCameraPhotoSet(g_folder + "/photos", 4, CameraPhotoOptions{}, 4, false, &error);
    if (g_photos.empty()) {
        std::fprintf(stderr, "the photos could not be made: %s\n", error.c_str());
        return 1;
    }
    for (size_t i = 0; i < g_photos.size(); ++i) {
        PhotoRecord r{};
        std::snprintf(r.path, sizeof(r.path), "%s", g_photos[i].c_str());
        std::snprintf(r.fileName, sizeof(r.fileName), "%s", CameraPhotoName(int(i)).c_str());
        r.ordinal = r.photoNumber = static_cast<int32_t>(i + 1);
        g_records.push_back(r);
    }
    const bool checked = CheckPagesDiffer();
    benchmark::Initialize(&argc, argv);
    benchsupport::TimesReporter reporter;
    if (checked)
        benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string decode = "BM_DecodeFourPhotos/iterations:3/real_time";
    const auto name = [](int kind) {
        return "BM_PrintLayout/kind:" + std::to_string(kind) + "/iterations:3/real_time";
    };
    for (int kind : {kPlain, kCorrected, kNoiseReduced}) {
        double ratio = 0;
        if (reporter.Ratio(name(kind), decode, &ratio))
            std::printf("%s, 360 dpi, on the print's own threads: %.3f s per page, %.2fx the "
                        "libjpeg decode of its photos on one thread (%s)\n",
                        PageTitle(kind), reporter.Time(name(kind)) / 1000.0, ratio,
                        kind == kPlain ? "goal: at most 2.0x" : "no goal of its own");
    }
    benchmark::Shutdown();
    std::filesystem::remove_all(g_folder);
    return checked ? 0 : 1;
}
