// The photo-device query that the select-photo panel makes every time it is shown: our
// library over a card of 5,000 and one of 50,000 files without a photo among them. The search
// for photo files is bounded, so the larger card must cost about the same; the same query
// without a library shows what the card button adds to each showing.
#include "photos/PhotoDevices.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

const char* const kExtensions = "jpg;bmp;tif;png;";

const std::string& Base()
{
    static const std::string base = "/tmp/kestrova-bench-cards-" + std::to_string(::getpid());
    return base;
}

// A camera's layout: DCIM with folders of 1,000 files each, none of them a photo.
std::string MakeCard(int files)
{
    const std::string card = Base() + "/card" + std::to_string(files);
    for (int i = 0; i < files; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/DCIM/%03dTEST", 100 + i / 1000);
        if (i % 1000 == 0)
            fs::create_directories(card + name);
        std::snprintf(name + std::strlen(name), sizeof name - std::strlen(name), "/F%05d.TXT", i);
        std::ofstream(card + name) << "";
    }
    return card;
}

void BM_HasPhotoDevice(benchmark::State& state, std::string card, std::string install)
{
    ::setenv("KESTROVA_PHOTO_DEVICES", card.c_str(), 1);
    ::setenv("KESTROVA_INSTALL_DIR", install.c_str(), 1);
    int found = 0;
    for (auto _ : state)
        found += HasPhotoDevice(kExtensions);
    benchmark::DoNotOptimize(found);
    if (!install.empty() && found != static_cast<int>(state.iterations()) &&
        install == KESTROVA_INSTALL_DIR)
        state.SkipWithError("the library found no card (is vrcmlib.so built?)");
}

} // namespace

int main(int argc, char** argv)
{
    const std::string small = MakeCard(5000), large = MakeCard(50000);
    const std::string noLibrary = Base() + "/install-without-drivers";
    fs::create_directories(noLibrary + "/drivers");
    benchmark::RegisterBenchmark("HasPhotoDevice/5000", BM_HasPhotoDevice, small,
                                 std::string(KESTROVA_INSTALL_DIR))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("HasPhotoDevice/50000", BM_HasPhotoDevice, large,
                                 std::string(KESTROVA_INSTALL_DIR))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("HasPhotoDevice/nolibrary", BM_HasPhotoDevice, small, noLibrary)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchsupport::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    double ratio = 0;
    std::printf("\nHasPhotoDevice, card of 50,000 files / card of 5,000 files:\n");
    if (reporter.Ratio("HasPhotoDevice/50000", "HasPhotoDevice/5000", &ratio))
        std::printf("  ratio %.2f (goal: at most 1.50, the photo search is bounded)\n", ratio);
    if (reporter.Ratio("HasPhotoDevice/5000", "HasPhotoDevice/nolibrary", &ratio))
        std::printf("  one card against no library: %.1f times (%.0f us per showing of the "
                    "panel; goal: well under 50,000 us)\n",
                    ratio, reporter.Time("HasPhotoDevice/5000"));
    std::error_code ec;
    fs::remove_all(Base(), ec);
    return 0;
}
