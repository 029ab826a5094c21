// Scanner acquisition: a 600 dpi colour scan of SANE's virtual test scanner through our
// manager into its TEMP file, against scanimage writing the same scan in the same run; and
// SaveTwainImage's throughput for a 100 MB image in 64 KB and 128 KB strips, against one plain
// write of the same bytes. The scanned image's file is written strip by strip, and every strip
// is opened, written, flushed to the disk and closed, as the acquisition's rules ask: that
// step, measured alone on the same strips (a plain write of each strip, flushed), is what
// neither scanimage nor one plain write pays, so the goals are set against it.
#include "BenchSupport.h"

#include "photos/TwainAcquire.h"
#include "photos/UtilTWAIN.h"
#include "platform/WindowHost.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const std::string& Work()
{
    static const std::string dir = [] {
        const fs::path p = fs::temp_directory_path() / "kestrova-bench-twain";
        fs::remove_all(p);
        fs::create_directories(p / "sane");
        fs::create_directories(p / "temps");
        std::FILE* f = std::fopen((p / "sane" / "dll.conf").c_str(), "w");
        if (f) {
            std::fputs("test\n", f);
            std::fclose(f);
        }
        return p.string() + "/";
    }();
    return dir;
}

class BenchHandler : public WindowHandler
{
  public:
    intptr_t HandleMessage(uint32_t, uintptr_t, intptr_t) override { return 0; }
};

class BenchPanel : public TwainPanelHost
{
  public:
    WindowHost* window = nullptr;
    std::atomic<int32_t> closeBlocked{0};
    int32_t imageCount = 0, tooSmall = 0, tooElongated = 0;
    int loaded = 0;
    WindowHost* OwnerWindow() override { return window; }
    TwainAppFields Fields() override
    {
        TwainAppFields f;
        f.closeBlocked = &closeBlocked;
        f.imageCount = &imageCount;
        f.tooSmall = &tooSmall;
        f.tooElongated = &tooElongated;
        f.driversFolder = KESTROVA_INSTALL_DIR "/drivers/";
        f.tempFolder = Work() + "temps/";
        f.minimumWidth = 321;
        f.minimumHeight = 321;
        return f;
    }
    void ShowMessage(int) override {}
    void CloseBusyMessage() override {}
    void ShowNotice(const char* text, const char*) override { std::fprintf(stderr, "%s\n", text); }
    bool FreeSpace(uint64_t*) override { return false; }
    bool StartLoader(const PhotoFileRecord*, int count) override
    {
        loaded += count;
        return true;
    }
};

const char* kScanOptions = "--mode Color --depth 8 --resolution 600 --test-picture 'Color pattern'";

// The strips of the scan as the manager hands them to the program: the image's height and
// row bytes from the scanned file, as many whole rows a strip as the 128 KB buffer takes.
struct ScanStrips {
    uint64_t fileBytes = 0;
    uint64_t stripBytes = 0;
};
ScanStrips g_scanStrips;

void BM_ScanThroughManager(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_twain";
    static char* argv[] = {name, nullptr};
    static WindowApplication* app = new WindowApplication(argc, argv);
    (void)app;
    ::setenv("SANE_CONFIG_DIR", (Work() + "sane").c_str(), 1);
    ::setenv("KESTROVA_TWAIN_SELECT", "test:0", 1);
    ::setenv("KESTROVA_TWAIN_AUTOSCAN",
             "mode=Color;depth=8;resolution=600;test-picture=Color pattern", 1);
    BenchHandler handler;
    WindowHost host;
    if (!host.Create(&handler, "bench", 100, 100)) {
        state.SkipWithError("no window");
        return;
    }
    host.SetQuitOnDestroy(false);
    for (auto _ : state) {
        BenchPanel panel;
        panel.window = &host;
        TwainPanelState ps;
        AcquireFromTwain(panel, ps);
        if (panel.loaded != 1) {
            state.SkipWithError("the scan gave no image");
            break;
        }
        state.PauseTiming();
        const std::string scanned = TwainTempPath(Work() + "temps/", 1);
        if (std::FILE* f = std::fopen(scanned.c_str(), "rb")) {
            uint8_t header[26] = {};
            if (std::fread(header, 1, sizeof header, f) == sizeof header) {
                const int64_t width = header[18] | header[19] << 8 | header[20] << 16;
                const uint64_t sourceRow = static_cast<uint64_t>(width) * 3;
                g_scanStrips.fileBytes = fs::file_size(scanned);
                g_scanStrips.stripBytes =
                    std::max<uint64_t>(1, 131072 / std::max<uint64_t>(sourceRow, 1)) *
                    TwainFileRowBytes(width);
            }
            std::fclose(f);
        }
        fs::remove(scanned);
        state.ResumeTiming();
    }
    host.Destroy();
}

void BM_ScanimageToFile(benchmark::State& state)
{
    const std::string out = Work() + "scanimage.pnm";
    // scanimage of sane-utils 1.1 now and then hangs in its own sane_exit after writing the
    // picture; such a run is killed and made again, and only runs that end are timed.
    const std::string cmd = "SANE_CONFIG_DIR='" + Work() +
                            "sane' timeout 10 scanimage -d test:0 --format=pnm " + kScanOptions +
                            " > '" + out + "' 2>/dev/null";
    for (auto _ : state) {
        bool done = false;
        for (int attempt = 0; attempt < 4 && !done; ++attempt) {
            const auto start = std::chrono::steady_clock::now();
            done = std::system(cmd.c_str()) == 0;
            state.SetIterationTime(benchsupport::NanosecondsSince(start) / 1e9);
        }
        if (!done) {
            state.SkipWithError("scanimage failed or hung four times");
            break;
        }
    }
}

// Opens, writes, flushes and closes one strip after another, top strip last, as the scanned
// image's file is written: the same bytes and the same number of flushes, nothing else.
bool WriteFlushedStrips(const std::string& path, uint64_t fileBytes, uint64_t stripBytes)
{
    std::vector<uint8_t> strip(static_cast<size_t>(stripBytes), 0x5A);
    ::unlink(path.c_str());
    for (uint64_t done = 0; done < fileBytes; done += stripBytes) {
        const uint64_t n = std::min(stripBytes, fileBytes - done);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0)
            return false;
        const bool ok = ::pwrite(fd, strip.data(), n, static_cast<off_t>(fileBytes - done - n)) ==
                            static_cast<ssize_t>(n) &&
                        ::fsync(fd) == 0;
        ::close(fd);
        if (!ok)
            return false;
    }
    return true;
}

void BM_ScanStripsFlushed(benchmark::State& state)
{
    if (g_scanStrips.fileBytes == 0) {
        state.SkipWithError("no scan to take the strips from");
        return;
    }
    const std::string path = Work() + "strips.bin";
    for (auto _ : state)
        if (!WriteFlushedStrips(path, g_scanStrips.fileBytes, g_scanStrips.stripBytes)) {
            state.SkipWithError("the strips were not written");
            break;
        }
    fs::remove(path);
}

constexpr int kWidth = 5000;
constexpr int kHeight = 6991; // 5000 x 3 x 6991 bytes: 100 MiB of pixels

void BM_SaveTwainImage(benchmark::State& state)
{
    const uint32_t stripBytes = static_cast<uint32_t>(state.range(0));
    const uint32_t rowBytes = kWidth * 3;
    const uint32_t rowsPerStrip = stripBytes / rowBytes;
    std::vector<uint8_t> strip(static_cast<size_t>(rowsPerStrip) * rowBytes);
    for (size_t i = 0; i < strip.size(); ++i)
        strip[i] = static_cast<uint8_t>(i * 7);
    TwainSaveTarget& target = TwainSaveTargetRecord();
    target.folder = Work() + "temps/";
    target.imageCount = 0;
    target.minimumWidth = 321;
    target.minimumHeight = 321;
    for (auto _ : state) {
        TwainStripInfo info;
        info.image.width = kWidth;
        info.image.height = kHeight;
        info.image.bitsPerPixel = 24;
        info.image.bitsPerSample[0] = 8;
        info.image.pixelType = TWPT_RGB;
        info.image.xResolution = info.image.yResolution = 11811;
        info.bytesPerRow = rowBytes;
        for (int row = 0; row < kHeight; row += static_cast<int>(rowsPerStrip)) {
            uint32_t count = static_cast<uint32_t>(
                std::min<int>(static_cast<int>(rowsPerStrip), kHeight - row) * rowBytes);
            if (SaveTwainImage(strip.data(), &count, &info, nullptr) != 0) {
                state.SkipWithError("a strip was not stored");
                break;
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * rowBytes * kHeight);
    fs::remove(TwainTempPath(target.folder, 1));
}

// The acquisition's own step alone: the same bytes in the same strips, each flushed.
void BM_PlainStripsFlushed(benchmark::State& state)
{
    const uint64_t rowBytes = static_cast<uint64_t>(kWidth) * 3;
    const uint64_t stripBytes = static_cast<uint64_t>(state.range(0)) / rowBytes * rowBytes;
    const std::string path = Work() + "strips.bin";
    for (auto _ : state)
        if (!WriteFlushedStrips(path, rowBytes * kHeight, stripBytes)) {
            state.SkipWithError("the strips were not written");
            break;
        }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(rowBytes) * kHeight);
    fs::remove(path);
}

// The reference: the same bytes in one sequential write and one flush.
void BM_PlainWrite(benchmark::State& state)
{
    const size_t bytes = static_cast<size_t>(kWidth) * 3 * kHeight;
    std::vector<uint8_t> data(bytes, 0x5A);
    const std::string path = Work() + "plain.bin";
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::write(fd, data.data(), bytes) != static_cast<ssize_t>(bytes) ||
            ::fsync(fd) != 0) {
            state.SkipWithError("plain write failed");
        }
        if (fd >= 0)
            ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    fs::remove(path);
}

} // namespace

BENCHMARK(BM_ScanThroughManager)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ScanimageToFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_ScanStripsFlushed)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SaveTwainImage)
    ->Arg(65536)
    ->Arg(131072)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_PlainStripsFlushed)
    ->Arg(65536)
    ->Arg(131072)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchsupport::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double scan = reporter.Time("BM_ScanThroughManager/iterations:3/real_time");
    const double scanimage = reporter.Time("BM_ScanimageToFile/iterations:3/manual_time");
    const double strips = reporter.Time("BM_ScanStripsFlushed/iterations:3/real_time");
    if (scan > 0 && scanimage > 0) {
        std::printf("600 dpi scan through the manager / scanimage: %.2f (no goal of its own: "
                    "scanimage flushes nothing)\n",
                    scan / scanimage);
        if (strips > 0)
            std::printf("600 dpi scan through the manager / (scanimage + the scan's %llu "
                        "flushed strips alone, %.0f ms): %.2f (goal <= 1.5)\n",
                        static_cast<unsigned long long>(
                            (g_scanStrips.fileBytes + g_scanStrips.stripBytes - 1) /
                            g_scanStrips.stripBytes),
                        strips, scan / (scanimage + strips));
    }
    for (const char* size : {"65536", "131072"}) {
        const std::string name =
            std::string("BM_SaveTwainImage/") + size + "/iterations:3/real_time";
        const std::string flushed =
            std::string("BM_PlainStripsFlushed/") + size + "/iterations:3/real_time";
        double r = 0;
        if (reporter.Ratio(name, "BM_PlainWrite/iterations:3/real_time", &r)) {
            const double seconds = reporter.Time(name) / 1000.0;
            std::printf("SaveTwainImage %s-byte strips: %.0f MB/s, %.2f x the time of one plain "
                        "write (no goal of its own: one write flushes once)\n",
                        size, (static_cast<double>(kWidth) * 3 * kHeight / 1e6) / seconds, r);
        }
        if (reporter.Ratio(name, flushed, &r))
            std::printf("SaveTwainImage %s-byte strips: %.2f x plain writes of the same strips, "
                        "each flushed (goal <= 2.0)\n",
                        size, r);
    }
    benchmark::Shutdown();
    fs::remove_all(Work());
    return 0;
}
