// JPEG reading speed: a folder of photos read into pictures against the library's own plain
// decode of the same files, and the reduced read used for thumbnails against a full decode.
// Usage: bench_jpeg [folder] [benchmark flags]; without a folder three 12-megapixel camera-like
// photos of the shared generator (no EXIF thumbnail) are made into a temporary folder and kept
// for later runs.
#include "common/DibImage.h"
#include "common/UtilFile.h"
#include "imaging/UtilImageFile.h"

#include "BenchSupport.h"
#include "CameraPhotos.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace
{

// Filled by main before the benchmarks run; one iteration of each benchmark goes through the whole
// list.
std::vector<std::string> g_files;

// The reference: the library's plain decode of the whole photo into an RGB buffer, several
// rows per call (with `denom` above 1, the library's own reduced decode).
void PlainDecode(const std::string& path, unsigned denom = 1)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return;
    }
    jpeg_decompress_struct d;
    jpeg_error_mgr err;
    // The error handler is set before the decompressor is created, since creating it can already
    // report an error. The standard handler ends the process on a fatal one.
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    // These settings belong between reading the header, which fills in defaults, and starting the
    // decode, which fixes the output size from them.
    d.out_color_space = JCS_RGB;
    d.scale_num = 1;
    d.scale_denom = denom;
    jpeg_start_decompress(&d);
    // The output size already includes the scaling: a photo 4000 wide gives 12000 bytes a row at
    // full size, and 500 * 3 = 1500 with denom 8.
    const size_t stride = size_t(d.output_width) * 3;
    auto* image = static_cast<uint8_t*>(std::malloc(stride * d.output_height));
    while (image && d.output_scanline < d.output_height) {
        JSAMPROW ptrs[16];
        for (int i = 0; i < 16; ++i) {
            // Row pointers past the end are held at the last row, so none leaves the buffer. With
            // 3000 rows and 2992 done, entries 0 to 7 are rows 2992 to 2999 and entries 8 to 15
            // all repeat row 2999.
            ptrs[i] = image + std::min<size_t>(d.output_scanline + i, d.output_height - 1) * stride;
        }
        // The library may deliver fewer than 16 rows; it advances output_scanline by the number
        // delivered, and the loop goes by that.
        jpeg_read_scanlines(&d, ptrs, 16);
    }
    benchmark::DoNotOptimize(image);
    std::free(image);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
}

void BM_PlainDecode(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::string& f : g_files) {
            PlainDecode(f);
        }
    }
}

void BM_PlainDecodeEighth(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::string& f : g_files) {
            PlainDecode(f, 8);
        }
    }
}

void BM_ReadPictures(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::string& f : g_files) {
            DibImage dib{};
            // No box is passed here, unlike in BM_ReadThumbnails. A file that fails to load is
            // passed over, so only the time of the attempt counts.
            if (LoadImageDib(f.c_str(), &dib, nullptr) == 0) {
                benchmark::DoNotOptimize(dib.pixels);
                // Each loaded picture is freed before the next is read, so memory does not grow
                // with the folder, and the freeing is part of the measured time.
                FreeDibImage(&dib);
            }
        }
    }
}

void BM_ReadThumbnails(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::string& f : g_files) {
            DibImage dib{};
            // Declared anew for each file, so nothing the call might do to it carries over to the
            // next.
            SIZE box{160, 120};
            if (LoadImageDib(f.c_str(), &dib, &box) == 0) {
                benchmark::DoNotOptimize(dib.pixels);
                FreeDibImage(&dib);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    std::vector<char*> args = {argv[0]};
    for (int i = 1; i < argc; ++i) {
        // The first argument without a leading dash is the folder; the rest go on to the benchmark
        // library. With "photos --benchmark_filter=Read", folder is "photos" and args holds the
        // program name and the filter.
        if (argv[i][0] != '-' && folder.empty()) {
            folder = argv[i];
        } else {
            args.push_back(argv[i]);
        }
    }
    std::filesystem::path generated;
    if (folder.empty()) {
        generated = std::filesystem::temp_directory_path() / "kestrova-bench-jpeg-camera";
        CameraPhotoOptions o;
        o.thumbnail = false;
        std::string error;
        // An empty result means failure, with the reason left in error.
        if (MakeCameraPhotoSet(generated.string(), 3, o, 3, true, &error).empty()) {
            std::fprintf(stderr, "the photos could not be made: %s\n", error.c_str());
            return 1;
        }
        folder = generated.string();
    }
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        std::string ext = e.path().extension().string();
        for (char& ch : ext) {
            // tolower is undefined for negative values, which a plain char can hold, hence the
            // cast. Lowering the case lets "A.JPG" match as well.
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        }
        if (e.is_regular_file() && (ext == ".jpg" || ext == ".jpeg")) {
            g_files.push_back(e.path().string());
        }
    }
    if (g_files.empty()) {
        std::fprintf(stderr, "no JPEG files in %s\n", folder.c_str());
        return 1;
    }
    std::string temps = (std::filesystem::temp_directory_path() / "kestrova-bench-temps").string();
    std::filesystem::create_directories(temps);
    SetTempFolder((temps + "/").c_str(), 4);

    // The names given here are the ones the reporter is asked for after the run, so a change has
    // to be made in both places.
    benchmark::RegisterBenchmark("PlainDecode", BM_PlainDecode)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PlainDecodeEighth", BM_PlainDecodeEighth)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadPictures", BM_ReadPictures)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadThumbnails", BM_ReadThumbnails)
        ->Unit(benchmark::kMillisecond);
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    benchsupport::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double plain = reporter.Time("PlainDecode");
    const double pictures = reporter.Time("ReadPictures");
    const double thumbs = reporter.Time("ReadThumbnails");
    const double eighth = reporter.Time("PlainDecodeEighth");
    std::printf("%zu files from %s\n", g_files.size(), folder.c_str());
    // Both times must be above zero before a ratio is printed. This one is better when small: 440
    // ms against 400 ms gives 1.10x. The two below are turned round, so larger is better: 400 ms
    // against 20 ms gives 20x.
    if (plain > 0 && pictures > 0) {
        std::printf("read into pictures / plain decode: %.2fx (goal at most 1.2x)\n",
                    pictures / plain);
    }
    if (plain > 0 && thumbs > 0) {
        std::printf("full decode / thumbnail read (1/8 scale): %.1fx faster (goal at least 10x)\n",
                    plain / thumbs);
    }
    if (plain > 0 && eighth > 0) {
        // The floor of any reduced read: the library still decodes every coefficient.
        std::printf("full decode / the library's own 1/8 decode: %.1fx faster\n", plain / eighth);
    }
    benchmark::Shutdown();
    return 0;
}
