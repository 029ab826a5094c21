// The read budget: a full-size read of a picture past it is refused with ERR_NOMEMORY before
// anything of that size is allocated or decoded, whatever the file kind, while reduced reads of
// the same files still work and real photos still open full size.
#include "ImagingTestSupport.h"

#include "common/Result.h"
#include "imaging/ScaledRegionRead.h"
#include "imaging/UtilImageFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

void Put16(Bytes* b, size_t at, uint32_t v)
{
    (*b)[at] = uint8_t(v);
    (*b)[at + 1] = uint8_t(v >> 8);
}

void Put32(Bytes* b, size_t at, uint32_t v)
{
    Put16(b, at, v);
    Put16(b, at + 2, v >> 16);
}

// The header bytes, then the file made as long as `size` without writing the rest: the pixel
// area of a sparse file reads as zeros and takes no disk space.
void WriteSparse(const std::string& path, const Bytes& head, uint64_t size)
{
    WriteBytes(path, head);
    std::filesystem::resize_file(path, size);
}

// A 24-bit BMP whose header claims width x height, as long as its rows need (or `size`).
void WriteBmp(const std::string& path, int width, int height, uint64_t size = 0)
{
    Bytes head = MakeBmp24(Bytes(3, 0), 1, 1);
    head.resize(54);
    const uint64_t rows = (uint64_t(width) * 3 + 3) / 4 * 4 * uint64_t(height);
    Put32(&head, 18, uint32_t(width));
    Put32(&head, 22, uint32_t(height));
    Put32(&head, 34, uint32_t(rows));
    WriteSparse(path, head, size ? size : 54 + rows);
}

// A 32-bit Targa (the alpha is the mask) claiming width x height.
void WriteTga(const std::string& path, int width, int height, uint64_t size = 0)
{
    Bytes head = MakeTga(Bytes(3, 0), Bytes(1, 255), 1, 1);
    head.resize(18);
    Put16(&head, 12, uint32_t(width));
    Put16(&head, 14, uint32_t(height));
    WriteSparse(path, head, size ? size : 18 + 4 * uint64_t(width) * uint64_t(height) + 26);
}

// An 8-bit gray TIFF of one row per strip claiming width x height.
void WriteTiff(const std::string& path, int width, int height, uint64_t size = 0)
{
    constexpr uint32_t kPixels = 1u << 20; // after the directory and its strip tables
    TiffEntry offsets{273, 4, uint32_t(height), {}, "", -1};
    TiffEntry counts{279, 4, uint32_t(height), {}, "", -1};
    for (int y = 0; y < height; ++y) {
        offsets.numbers.push_back(kPixels + uint32_t(y) * uint32_t(width));
        counts.numbers.push_back(uint32_t(width));
    }
    const TiffDirectory ifd{{{256, 4, 1, {uint32_t(width)}, "", -1},
                             {257, 4, 1, {uint32_t(height)}, "", -1},
                             {258, 3, 1, {8}, "", -1},
                             {259, 3, 1, {1}, "", -1},
                             {262, 3, 1, {1}, "", -1},
                             offsets,
                             {277, 3, 1, {1}, "", -1},
                             {278, 4, 1, {1}, "", -1},
                             counts}};
    const Bytes head = BuildTiff(true, {ifd}, {});
    WriteSparse(path, head, size ? size : kPixels + uint64_t(width) * uint64_t(height));
}

// Runs `body` in a child and answers its exit code, 100 and up when it used more than
// `peakMegabytes` at its peak or did not end normally. Without AddressSanitizer (which
// reserves more address space up front) the child's address space is held to 1 GB as well.
int InChildWithin(long peakMegabytes, const std::function<int()>& body)
{
    const pid_t child = fork();
    if (child == 0) {
#if !defined(__SANITIZE_ADDRESS__)
        const rlimit limit{1024UL << 20, 1024UL << 20};
        setrlimit(RLIMIT_AS, &limit);
#endif
        const int code = body();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        _exit(usage.ru_maxrss > peakMegabytes * 1024 ? 100 : code); // kilobytes
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return 101;
    }
    return WEXITSTATUS(status);
}

} // namespace

TEST(ReadBudget, HoldsPicturesWithTheirMaskToTheBudget)
{
    // Rows of 24000 bytes: 22369 of them fit the budget, 22370 do not.
    EXPECT_TRUE(FitsImageReadBudget(8000, 22369, false));
    EXPECT_FALSE(FitsImageReadBudget(8000, 22370, false));
    // A 48-megapixel photo fits, with a mask too; a 150-megapixel one without its mask only.
    EXPECT_TRUE(FitsImageReadBudget(8000, 6000, true));
    EXPECT_TRUE(FitsImageReadBudget(15000, 10000, false));
    EXPECT_FALSE(FitsImageReadBudget(15000, 10000, true));
    EXPECT_FALSE(FitsImageReadBudget(65535, 65535, false));
    EXPECT_FALSE(FitsImageReadBudget(0, 10, false));
    EXPECT_FALSE(FitsImageReadBudget(70000, 1, false));
}

// Files whose headers claim pictures past the budget. The uncompressed ones really are that
// long (sparse), so only the budget stands in the way; a JPEG's few bytes of data can claim any
// size. A tiny file claiming a huge uncompressed picture is a bad file, refused as before.
TEST(ReadBudget, FullReadsPastItAreRefusedBeforeAllocating)
{
    TempFolder tmp;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> write;
        int fullRead;     // what a full-size read answers
        bool reducedRead; // a read into a 160 x 120 box works
    };
    const Case cases[] = {
        {"baseline JPEG 20047 x 22098",
         [](const std::string& p) { WriteBytes(p, EncodeClaimingJpeg(20047, 22098, 3, false)); },
         ERR_NOMEMORY, false},
        // Its coefficient buffer (450 MB) fits the decoder's budget; its picture does not.
        {"progressive gray JPEG 15000 x 15000",
         [](const std::string& p) { WriteBytes(p, EncodeClaimingJpeg(15000, 15000, 1, true)); },
         ERR_NOMEMORY, false},
        {"24-bit BMP 16000 x 12000", [](const std::string& p) { WriteBmp(p, 16000, 12000); },
         ERR_NOMEMORY, true},
        {"gray TIFF 20000 x 10000", [](const std::string& p) { WriteTiff(p, 20000, 10000); },
         ERR_NOMEMORY, true},
        // 432 MB of pixels and 144 MB of mask.
        {"Targa 12000 x 12000", [](const std::string& p) { WriteTga(p, 12000, 12000); },
         ERR_NOMEMORY, true},
        {"tiny BMP claiming 30000 x 30000",
         [](const std::string& p) { WriteBmp(p, 30000, 30000, 200); }, ERR_BADFILE, false},
        {"tiny TIFF claiming 30000 x 30000",
         [](const std::string& p) { WriteTiff(p, 30000, 30000, 2 << 20); }, ERR_BADFILE, false},
        {"tiny Targa claiming 30000 x 30000",
         [](const std::string& p) { WriteTga(p, 30000, 30000, 200); }, ERR_BADFILE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.Path("claim");
        c.write(path);
        const int code = InChildWithin(256, [&] {
            DibImage dib{};
            if (LoadImageDib(path.c_str(), &dib, nullptr) != c.fullRead) {
                return 1;
            }
            std::unique_ptr<UtilImageFile> file(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
            ImageInfo info;
            if (!file || file->GetInfo(&info) != 0) {
                return c.fullRead == ERR_NOMEMORY ? 2 : 0;
            }
            // The whole picture as one band, and every row of a picture past the budget.
            DibImage band{};
            if (file->BeginBand(&band, 0, info.height) != ERR_NOMEMORY) {
                return 3;
            }
            if (c.reducedRead) {
                SIZE box{160, 120};
                if (LoadImageDib(path.c_str(), &dib, &box) != 0 || dib.pixels == nullptr) {
                    return 4;
                }
                FreeDibImage(&dib);
                if (file->BeginBand(&band, 0, 16) != 0 || file->ReadBand(&band) != 0) {
                    return 5;
                }
                file->EndBand(&band, 1);
            }
            return 0;
        });
        EXPECT_EQ(0, code);
    }
}

// The preview's partial read of a progressive JPEG needs the whole coefficient buffer however
// small the part: a claim past the decoder's budget is refused before it is allocated.
TEST(ReadBudget, ThePartialReadRefusesAProgressiveClaimPastTheBudget)
{
    TempFolder tmp;
    const std::string path = tmp.Path("claim.jpg");
    WriteBytes(path, EncodeClaimingJpeg(16000, 16000, 3, true)); // 768 MB of coefficients
    const int code = InChildWithin(256, [&] {
        int32_t w = 400, h = 400;
        DibImage image{};
        return ReadScaledRegion(path.c_str(), &w, &h, RECT{0, 0, 16, 16}, &image) != 0 &&
                       image.pixels == nullptr
                   ? 0
                   : 1;
    });
    EXPECT_EQ(0, code);
}

TEST(ReadBudget, AFortyEightMegapixelPictureStillOpensFullSize)
{
    TempFolder tmp;
    const std::string path = tmp.Path("large.bmp");
    WriteBmp(path, 8000, 6000);
    DibImage dib{};
    ASSERT_EQ(0, LoadImageDib(path.c_str(), &dib, nullptr));
    int32_t w = 0, h = 0;
    GetDibSize(&w, &h, &dib);
    EXPECT_EQ(8000, w);
    EXPECT_EQ(6000, h);
    FreeDibImage(&dib);
}
