// Redrawing a zoomed preview of a 24-megapixel JPEG: the real page preview, which decodes only
// the rows, columns and reduced scale its view needs, against the whole scaled read of the same
// view (the decode of the whole picture at the scale of the frame, then the view cut from it)
// in the same run. Both roads' pixels are compared once before timing. Goal: at least 3x.
// Both roads open the same file, read its header and decode at the same reduced scale. The
// photo carries a restart marker at every MCU row, as cameras write them, so the partial read
// enters its entropy data at the marker just above the view. The same picture without markers
// is timed too: there the partial read entropy-decodes every row above the view's bottom edge
// (a baseline JPEG without them cannot be entered in the middle), and a view low in the
// picture gains least.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchSupport.h"

extern "C" {
#include <jpeglib.h>
}

#include "common/DrawHelpers.h"
#include "imaging/ScaledRegionRead.h"
#include "imaging/UtilImageFileJpeg.h"
#include "layout/LayoutUnit.h"
#include "layout/UtilLayoutList.h"
#include "layout/UtilObjectFrame.h"
#include "layout/UtilObjectPage.h"
#include "platform/DrawSurface.h"
#include "platform/UserFolders.h"

namespace
{
constexpr int32_t kPhotoW = 6000;
constexpr int32_t kPhotoH = 4000;

struct Zoom {
    int32_t targetWidth; // the page spread over this many pixels across
    RECT visible;        // the part of it in view
};
// About 1x and 2.7x of the frame's width in view pixels, a 1000 x 700 view inside the frame.
const Zoom kZooms[] = {{3000, {1000, 600, 2000, 1300}}, {8000, {3500, 2000, 4500, 2700}}};

// The photo with restart markers, and the same picture without them.
constexpr int kPhotos = 2;
const char* const kPhotoNames[kPhotos] = {"restart marker every MCU row", "no restart markers"};

struct Fixture {
    std::string folder;
    std::string photo[kPhotos];
    UtilDocument* doc[kPhotos] = {};
};

void PhotoRow(int32_t y, std::vector<uint8_t>* row)
{
    for (int32_t x = 0; x < kPhotoW; ++x) {
        (*row)[size_t(x) * 3] = uint8_t(x * 255 / kPhotoW);
        (*row)[size_t(x) * 3 + 1] = uint8_t(y * 255 / kPhotoH);
        (*row)[size_t(x) * 3 + 2] = uint8_t(((x / 7) ^ (y / 5)) * 13);
    }
}

// The library's own encoder with our writer's settings, and a marker at every MCU row.
void WriteRestartPhoto(const std::string& path)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return;
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    jpeg_stdio_dest(&c, out);
    c.image_width = kPhotoW;
    c.image_height = kPhotoH;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    c.write_JFIF_header = TRUE;
    c.restart_in_rows = 1;
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(kPhotoW) * 3);
    for (int32_t y = 0; y < kPhotoH; ++y) {
        PhotoRow(y, &row);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(out);
}

Fixture& Get()
{
    static Fixture f;
    if (f.doc[0])
        return f;
    char templ[] = "/tmp/kestrova-bench-zoom-XXXXXX";
    f.folder = std::string(mkdtemp(templ)) + "/";
    setenv("XDG_CACHE_HOME", (f.folder + "cache").c_str(), 1);
    EnsureUserFolders();
    f.photo[0] = f.folder + "restart.jpg";
    f.photo[1] = f.folder + "plain.jpg";
    WriteRestartPhoto(f.photo[0]);
    {
        UtilImageFileJpeg writer(f.photo[1].c_str(), IMAGE_MODE_WRITE);
        ImageInfo info;
        info.width = kPhotoW;
        info.height = kPhotoH;
        writer.BeginWrite(&info);
        std::vector<uint8_t> row(size_t(kPhotoW) * 3);
        for (int32_t y = 0; y < kPhotoH; ++y) {
            PhotoRow(y, &row);
            writer.WriteLines(row.data(), nullptr, y, 1);
        }
        writer.EndWrite();
    }
    const std::string kvf =
        "[HEADER]\r\nHdRevision=02.10\r\nHdTitle=\"zoom\"\r\nHdDirection=Vertical\r\n"
        "HdPhysicalPaperSize=A4\r\nHdMargines=42,198,42,42\r\nHdRollPaperLength=0\r\n"
        "HdApplication=\"VARNO Kestrova\"\r\n[PAGE]\r\n"
        "DrawPicture(\"\",1,0,0,2892,1928,0,0,0)\r\n"
        "[VARNO Kestrova]\r\nUniqueNo=1\r\nCutTrimVal=OFF\r\n";
    const std::string kvfPath = f.folder + "zoom.KVF";
    if (std::FILE* out = std::fopen(kvfPath.c_str(), "wb")) {
        std::fwrite(kvf.data(), 1, kvf.size(), out);
        std::fclose(out);
    }
    for (int k = 0; k < kPhotos; ++k) {
        PhotoRecord record{};
        std::snprintf(record.path, sizeof(record.path), "%s", f.photo[k].c_str());
        record.ordinal = 1;
        record.photoNumber = 1;
        UtilLayoutList list(nullptr, nullptr, "");
        list.CreateDocumentFromFile(&f.doc[k], kvfPath.c_str(), 0, 0, &record, 1, nullptr);
    }
    return f;
}

RECT Target(const Zoom& z)
{
    return RECT{0, 0, z.targetWidth, int32_t(int64_t(z.targetWidth) * 4209 / 2976)};
}

// The view through the real page preview (the partial read), drawn as the layout panel draws
// it: onto a surface of the view's size, the page moved so that the view lands at its origin.
int DrawPreview(const Zoom& z, int photo, std::vector<uint8_t>* pixels)
{
    Fixture& f = Get();
    uint8_t* raw = nullptr;
    const int32_t vw = z.visible.right - z.visible.left, vh = z.visible.bottom - z.visible.top;
    auto dc = CreateMemorySurface(vw, vh, &raw);
    RECT target = Target(z);
    target.left -= z.visible.left, target.right -= z.visible.left;
    target.top -= z.visible.top, target.bottom -= z.visible.top;
    const RECT visible{0, 0, vw, vh};
    const int rc = f.doc[photo]->GetPage(1)->RenderPreview(dc.get(), target, visible, 1, 1);
    if (pixels && rc == 0) {
        PixelView v;
        GetSurfacePixels(dc.get(), &v);
        pixels->clear();
        for (int32_t y = 0; y < vh; ++y)
            for (int32_t x = 0; x < vw; ++x) {
                const uint8_t* p = v.Row(y) + size_t(x) * 3;
                const uint8_t rgb[3] = {p[2], p[1], p[0]};
                pixels->insert(pixels->end(), rgb, rgb + 3);
            }
    }
    return rc;
}

// The same view from the whole scaled read: the picture decoded at the frame's scale, then the
// view's part scaled onto a surface of the view's size, as the preview did before.
int DrawWhole(const Zoom& z, int photo, std::vector<uint8_t>* pixels)
{
    Fixture& f = Get();
    UtilObjectPage* page = f.doc[photo]->GetPage(1);
    UtilObjectFrame* frame = f.doc[photo]->GetPhotoFrame(1, 1);
    RECT extent;
    page->GetPaperExtent(&extent, 0);
    const RECT target = Target(z);
    RECT fitted;
    ScaleRectToPreview(&fitted, frame->GetFitted(), SIZE{extent.right, extent.bottom},
                       SIZE{target.right, target.bottom});
    const SIZE size{z.visible.right - z.visible.left, z.visible.bottom - z.visible.top};
    fitted.left -= z.visible.left, fitted.right -= z.visible.left;
    fitted.top -= z.visible.top, fitted.bottom -= z.visible.top;
    const int32_t fw = fitted.right - fitted.left, fh = fitted.bottom - fitted.top;
    SIZE box{fw, fh};
    DibImage read;
    int rc = LoadImageDib(f.photo[photo].c_str(), &read, &box);
    if (rc != 0)
        return rc;
    DibSurface surface;
    CreateDibSurface(&surface, size, 24);
    const RECT visible{std::max(fitted.left, 0), std::max(fitted.top, 0),
                       std::min(fitted.right, size.cx), std::min(fitted.bottom, size.cy)};
    const int32_t pw = read.header.biWidth, ph = read.header.biHeight;
    const RECT src{int32_t(int64_t(visible.left - fitted.left) * pw / fw),
                   int32_t(int64_t(visible.top - fitted.top) * ph / fh),
                   int32_t(int64_t(visible.right - fitted.left) * pw / fw),
                   int32_t(int64_t(visible.bottom - fitted.top) * ph / fh)};
    rc = DrawDibScaledMasked(surface, visible, read, src);
    if (pixels && rc == 0) {
        pixels->clear();
        const size_t stride = GetDibStride(size_t(size.cx) * 24);
        for (int32_t y = 0; y < size.cy; ++y) {
            const uint8_t* row = surface.pixels + size_t(size.cy - 1 - y) * stride;
            for (int32_t x = 0; x < size.cx; ++x) {
                const uint8_t bgr[3] = {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
                pixels->push_back(bgr[2]);
                pixels->push_back(bgr[1]);
                pixels->push_back(bgr[0]);
            }
        }
    }
    DestroyDibSurface(&surface);
    FreeDibImage(&read);
    return rc;
}

void BM_ZoomedPreview(benchmark::State& state)
{
    const Zoom& z = kZooms[state.range(0)];
    for (auto _ : state)
        if (DrawPreview(z, int(state.range(1)), nullptr) != 0)
            state.SkipWithError("preview failed");
}

void BM_WholeReadReference(benchmark::State& state)
{
    const Zoom& z = kZooms[state.range(0)];
    for (auto _ : state)
        if (DrawWhole(z, int(state.range(1)), nullptr) != 0)
            state.SkipWithError("whole read failed");
}

// Long enough for several whole reads of the largest zoom on a busy machine.
BENCHMARK(BM_ZoomedPreview)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_WholeReadReference)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    std::printf("partial read: %s\n", RegionReadCanSkip()
                                          ? "the library skips the rows above and crops the columns"
                                          : "the rows above are decoded and passed over");
    // Both roads draw the same pixels before anything is timed.
    for (size_t n = 0; n < 2 * kPhotos; ++n) {
        const size_t i = n / kPhotos;
        const int k = int(n % kPhotos);
        std::vector<uint8_t> preview, whole;
        const int a = DrawPreview(kZooms[i], k, &preview), b = DrawWhole(kZooms[i], k, &whole);
        size_t differing = 0;
        int worst = 0;
        for (size_t k = 0; k < preview.size() && k < whole.size(); ++k) {
            const int d = std::abs(int(preview[k]) - int(whole[k]));
            differing += d != 0;
            worst = std::max(worst, d);
        }
        std::printf("zoom %zu (page %d px wide), %s: results %d/%d, %zu of %zu bytes differ, "
                    "largest difference %d\n",
                    i, kZooms[i].targetWidth, kPhotoNames[k], a, b, differing, preview.size(),
                    worst);
    }
    benchsupport::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nWhole scaled read of the view against the partial read (higher is better, "
                "goal >= 3x):\n");
    for (int n = 0; n < 2 * kPhotos; ++n) {
        const int i = n / kPhotos, k = n % kPhotos;
        double ratio = 0;
        const std::string suffix =
            "/" + std::to_string(i) + "/" + std::to_string(k) + "/min_time:2.000/real_time";
        if (reporter.Ratio("BM_WholeReadReference" + suffix, "BM_ZoomedPreview" + suffix, &ratio))
            std::printf("  zoom %d (page %d px wide), %-28s %6.2fx  (goal >= 3x%s)\n", i,
                        kZooms[i].targetWidth, kPhotoNames[k], ratio,
                        k == 0 ? "" : "; no markers, for comparison");
    }
    Fixture& f = Get();
    for (UtilDocument* doc : f.doc) {
        doc->Destroy();
        delete doc;
    }
    std::string cmd = "rm -rf '" + f.folder + "'";
    if (std::system(cmd.c_str()) != 0)
        std::printf("could not remove %s\n", f.folder.c_str());
    benchmark::Shutdown();
    return 0;
}
