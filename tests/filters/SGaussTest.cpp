// Super Gaussian smoothing: weights (shared with the blur mask), agreement with a direct
// two-dimensional sum, and identical bytes from whole-image, band, caller-driven, band-output and
// callback runs.
#include "FilterTestUtil.h"

#include "filters/UCF_BLURMASK.h"
#include "filters/UCF_SGAUSS.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using filtertest::BandOf;
using filtertest::TestImage;

namespace
{

UCSGaussParams Params(int n)
{
    UCSGaussParams p;
    p.size = n;
    return p;
}

// The filter computed the slow way: a direct sum over the window with edge replication.
TestImage Reference(const TestImage& src, int n)
{
    TestImage out = src;
    std::vector<int> w(static_cast<size_t>(2 * n - 1));
    const int sum = UCF_SGAUSS::ComputeWeights(n, w.data());
    // The weight at (i, j) is w[i] * w[j], so all the weights together come to sum * sum. For n =
    // 3 the row 1 2 2 2 1 adds up to 8 and the norm is 64.
    const int64_t norm = static_cast<int64_t>(sum) * sum;
    const int k = n - 1;
    UCPixelLayout l;
    UCGetPixelLayout(&src.desc, &l);
    const int offs[3] = {l.offR, l.offG, l.offB};
    const int planes = l.channels == 1 ? 1 : 3;
    for (int y = 0; y < src.Lines(); ++y)
        for (int x = 0; x < src.Width(); ++x)
            for (int c = 0; c < planes; ++c) {
                int64_t s = 0;
                for (int i = 0; i < 2 * k + 1; ++i)
                    for (int j = 0; j < 2 * k + 1; ++j) {
                        const int yy = std::clamp(y + i - k, 0, src.Lines() - 1);
                        const int xx = std::clamp(x + j - k, 0, src.Width() - 1);
                        s += static_cast<int64_t>(w[i]) * w[j] * src.Pixel(xx, yy)[offs[c]];
                    }
                // Grey truncates the quotient, while colour rounds to nearest through a doubled
                // quotient: 150 / 9 gives 16 as grey, but (33 + 1) >> 1 = 17 as colour. The filter
                // must keep the same split, since the results are compared byte for byte.
                out.Pixel(x, y)[offs[c]] =
                    static_cast<uint8_t>(planes == 1 ? s / norm : (2 * s / norm + 1) >> 1);
            }
    return out;
}

// Runs the filter in one pass from one image into another; band 0 means no banding. The output
// starts as a copy of the source because the filter leaves destination alpha alone, and Reference
// keeps the source's alpha too.
TestImage RunWhole(const TestImage& src, int n)
{
    TestImage in = src;
    TestImage out = src;
    UCSGaussParams p = Params(n);
    UtilFilter f(&in.desc, &out.desc, UCFID_SGAUSS, sizeof(p), &p);
    EXPECT_EQ(f.LastError(), UC_OK);
    EXPECT_EQ(f.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
    return out;
}

// Caller-driven bands of `band` destination lines.
TestImage RunCallerBands(const TestImage& src, int n, int band)
{
    TestImage in = src;
    TestImage out = src;
    // Zeros make a line that no band wrote stand out. The source's alpha is lost with them, so a
    // comparison with RunWhole only suits formats without an alpha channel.
    out.FillWith(0);
    UCImageDesc whole = in.desc;
    UCSGaussParams p = Params(n);
    // The driver gets the geometry of the whole image here but no destination: each FilterBand
    // call names its own source and destination lines.
    UtilFilter f(&whole, nullptr, UCFID_SGAUSS, sizeof(p), &p);
    EXPECT_EQ(f.LastError(), UC_OK);
    int overlap = 0;
    int remaining = 0;
    EXPECT_EQ(f.BeginFilter(&overlap, &remaining), UC_OK);
    EXPECT_EQ(overlap, n - 1);
    int srcDone = 0;
    int dstDone = 0;
    const int lines = src.Lines();
    while (dstDone < lines) {
        // The first source band carries the overlap extra, because the last of its destination
        // lines needs n - 1 lines below it. From then on the destination trails the source by the
        // overlap, and equal bands keep that distance.
        int srcLines = srcDone == 0 ? band + overlap : band;
        srcLines = std::min(srcLines, lines - srcDone);
        int dstLines = std::min(band, lines - dstDone);
        // The lines still owed go out together here, which can be more than `band`: 100 lines with
        // n = 3 and band 7 end on 7 source lines and 9 destination lines. Both counters thus reach
        // the end in the same step.
        if (srcDone + srcLines == lines)
            dstLines = lines - dstDone; // the last source band takes the rest
        UCImageDesc sb = BandOf(in, srcDone, srcLines);
        UCImageDesc db = BandOf(out, dstDone, dstLines);
        const UCResult r = f.FilterBand(&sb, &db, &remaining);
        EXPECT_EQ(r, UC_OK) << "band at " << dstDone;
        if (r != UC_OK)
            break;
        srcDone += srcLines;
        dstDone += dstLines;
        EXPECT_EQ(remaining, lines - srcDone);
    }
    EXPECT_EQ(f.EndFilter(), UC_OK);
    return out;
}

// State that one run shares with Collect through the driver's user data. The image pointers are
// borrowed, so the images must outlive the run; `written` and `fed` are the next line to store and
// the next line to supply.
struct BandRecord {
    TestImage* out = nullptr;
    int written = 0;
    std::vector<int> srcBands;
    std::vector<int> dstBands;
    std::vector<int> codes;
    // for callback runs: the whole source the client feeds from its buffer
    const TestImage* feed = nullptr;
    TestImage* buffer = nullptr;
    int fed = 0;
    int refuse = 0; // callback code to answer non-zero
};

int Collect(intptr_t user, int code, UtilFilter* driver)
{
    BandRecord& rec = *reinterpret_cast<BandRecord*>(user);
    rec.codes.push_back(code);
    if (code == rec.refuse)
        return 1;
    if (code == UFN_NeedInput) {
        // The working source tells how many lines are wanted this time. They go to the top of the
        // client's buffer on each request, while `fed` moves on through the full image, so the
        // buffer need not hold more than one band.
        const UCImageDesc* ws = driver->GetWorkingSrc();
        for (int y = 0; y < ws->lines; ++y)
            std::memcpy(rec.buffer->Row(y), rec.feed->Row(rec.fed + y),
                        static_cast<size_t>(ws->width) * UCPixelBytes(ws->format));
        rec.fed += ws->lines;
    }
    // The lines have to be copied out during this call, as the same small buffer takes the next
    // band. They go row by row because bytesPerRow may be larger than the pixels of a row.
    if (code == UFN_OutputReady) {
        const UCImageDesc* ws = driver->GetWorkingSrc();
        const UCImageDesc* wd = driver->GetWorkingDst();
        rec.srcBands.push_back(ws->lines);
        rec.dstBands.push_back(wd->lines);
        const size_t rowBytes = static_cast<size_t>(wd->width) * UCPixelBytes(wd->format);
        for (int y = 0; y < wd->lines; ++y)
            std::memcpy(rec.out->Row(rec.written + y),
                        wd->pixels + static_cast<ptrdiff_t>(y) * wd->bytesPerRow, rowBytes);
        rec.written += wd->lines;
    }
    return 0;
}

TestImage RunBandOutput(const TestImage& src, int n, int band, BandRecord* recOut = nullptr)
{
    TestImage in = src;
    TestImage out = src;
    out.FillWith(0);
    TestImage bandBuffer(src.Width(), band, src.desc.format);
    BandRecord rec;
    rec.out = &out;
    UCSGaussParams p = Params(n);
    UtilFilter f(&in.desc, &bandBuffer.desc, UCFID_SGAUSS, sizeof(p), &p);
    f.SetUserData(reinterpret_cast<intptr_t>(&rec));
    EXPECT_EQ(f.Run(Collect, UCRUN_FILTER | UCRUN_BANDOUTPUT, band), UC_OK);
    EXPECT_EQ(rec.written, src.Lines());
    if (recOut)
        *recOut = rec;
    return out;
}

TestImage RunWithClientInput(const TestImage& src, int n, int band)
{
    TestImage out = src;
    out.FillWith(0);
    // The client's source buffer holds one first band; its total lines name the image.
    const int first = std::min(src.Lines(), band + n - 1);
    TestImage srcBuffer(src.Width(), first, src.desc.format);
    srcBuffer.desc.totalLines = src.Lines();
    TestImage dstBuffer(src.Width(), band, src.desc.format);
    BandRecord rec;
    rec.out = &out;
    rec.feed = &src;
    rec.buffer = &srcBuffer;
    UCSGaussParams p = Params(n);
    UtilFilter f(&srcBuffer.desc, &dstBuffer.desc, UCFID_SGAUSS, sizeof(p), &p);
    f.SetUserData(reinterpret_cast<intptr_t>(&rec));
    EXPECT_EQ(f.RunWithCallback(Collect, UCRUN_FILTER, band), UC_OK);
    EXPECT_EQ(f.LastError(), UC_OK);
    EXPECT_EQ(rec.fed, src.Lines());
    EXPECT_EQ(rec.written, src.Lines());
    return out;
}

} // namespace

// The expected rows follow i / c + 1 up to the centre and mirror after it, while the centre itself
// is k / c with k = n - 1. For n = 6 and c = 2 this gives 1 1 2 2 3, then 5 / 2 = 2 in the middle,
// so the dip there is part of the rule.
TEST(SGauss, WeightsFollowTheSteppedRule)
{
    struct Case {
        int n;
        std::vector<int> weights;
    };
    const Case cases[] = {
        {2, {1, 1, 1}},
        {3, {1, 2, 2, 2, 1}},
        {6, {1, 1, 2, 2, 3, 2, 3, 2, 2, 1, 1}},
    };
    for (const Case& c : cases) {
        std::vector<int> w(static_cast<size_t>(2 * c.n - 1));
        const int sum = UCF_SGAUSS::ComputeWeights(c.n, w.data());
        EXPECT_EQ(w, c.weights) << "n " << c.n;
        int expected = 0;
        for (int v : c.weights)
            expected += v;
        EXPECT_EQ(sum, expected);
    }
    std::vector<int> w(200);
    UCF_SGAUSS::ComputeWeights(19, w.data());
    EXPECT_EQ(w[18], 6); // the centre is k / c with c = 3
    UCF_SGAUSS::ComputeWeights(30, w.data());
    EXPECT_EQ(w[0], 1);
    EXPECT_EQ(w[5], 2); // c = 5
    // A size outside 2 to kMaxSize is reported by a sum of 0, which must not be used as a divisor.
    EXPECT_EQ(UCF_SGAUSS::ComputeWeights(1, w.data()), 0);
    EXPECT_EQ(UCF_SGAUSS::ComputeWeights(UCF_SGAUSS::kMaxSize + 1, w.data()), 0);
}

// The smoothing filter and the blur-and-blend filter run the same kernel: every size both take
// gives the same weights and sum; past the smoothing filter's bound only the blur goes on.
TEST(SGauss, BlurMaskGetsTheSameWeights)
{
    for (int n = 2; n <= UCF_SGAUSS::kMaxSize; ++n) {
        std::vector<int> smooth(static_cast<size_t>(2 * n - 1), -1);
        std::vector<int16_t> blur(smooth.size(), -1);
        const int sum = UCF_SGAUSS::ComputeWeights(n, smooth.data());
        ASSERT_EQ(UCF_BLURMASK::ComputeKernel(n, blur.data()), sum) << "n " << n;
        EXPECT_EQ(std::vector<int>(blur.begin(), blur.end()), smooth) << "n " << n;
    }
    std::vector<int16_t> blur(2 * UCF_BLURMASK::kMaxRadius);
    std::vector<int> smooth(blur.size());
    const int past = UCF_SGAUSS::kMaxSize + 1;
    EXPECT_EQ(UCF_SGAUSS::ComputeWeights(past, smooth.data()), 0);
    EXPECT_GT(UCF_BLURMASK::ComputeKernel(past, blur.data()), 0);
    EXPECT_GT(UCF_BLURMASK::ComputeKernel(UCF_BLURMASK::kMaxRadius, blur.data()), 0);
}

TEST(SGauss, BoxBlurOfSizeTwoMatchesHandValues)
{
    // 4 x 4 Gray8, values 0..15 x 10; the 3 x 3 mean with replicated edges, truncated.
    TestImage img(4, 4, UCPF_Gray8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            img.Pixel(x, y)[0] = static_cast<uint8_t>((y * 4 + x) * 10);
    // Size 2 has weights 1 1 1, so each pixel is a sum of nine samples over 9. The 16 below comes
    // from 16.67 and pins truncation for grey; rounding would give 17.
    TestImage out = RunWhole(img, 2);
    // Top-left: lines 0,0,1 x columns 0,0,1 = (0+0+10)*2 + (40+40+50) = 150 -> 150/9 = 16.
    EXPECT_EQ(out.Pixel(0, 0)[0], 16);
    // Interior (1,1): mean of 0,10,20,40,50,60,80,90,100 = 50.
    EXPECT_EQ(out.Pixel(1, 1)[0], 50);
    // Bottom-right: (100+110+110) + 2*(140+150+150) = 1200 -> 133.
    EXPECT_EQ(out.Pixel(3, 3)[0], 133);
}

TEST(SGauss, MatchesDirectWindowSumAcrossFormatsAndSizes)
{
    struct Case {
        int width, lines, format, n;
    };
    // Several images are smaller than their window, so both edges are replicated for the same
    // pixel: 7 x 1 with n = 6 has an 11-line window over a single line.
    const Case cases[] = {
        {9, 8, UCPF_Gray8, 2},   {9, 8, UCPF_Rgb8, 3},  {13, 11, UCPF_Bgr8, 6},
        {7, 9, UCPF_Bgra8, 4},   {6, 5, UCPF_Argb8, 2}, {25, 21, UCPF_Bgr8, 19},
        {40, 34, UCPF_Rgb8, 30}, {7, 1, UCPF_Bgr8, 6},  {5, 2, UCPF_Gray8, 6},
        {1, 1, UCPF_Rgb8, 3},    {1, 12, UCPF_Bgr8, 5},
    };
    for (const Case& c : cases) {
        TestImage img(c.width, c.lines, c.format, 3);
        img.Fill(static_cast<uint32_t>(c.width * 31 + c.n));
        TestImage got = RunWhole(img, c.n);
        TestImage want = Reference(img, c.n);
        EXPECT_EQ(got.Packed(), want.Packed())
            << c.width << "x" << c.lines << " format " << c.format << " n " << c.n;
    }
}

TEST(SGauss, FlatImageStaysFlat)
{
    for (int n : {2, 6, 30}) {
        TestImage img(20, 17, UCPF_Bgr8);
        // Every window sums to 77 * norm, so the quotient is exact and colour rounding gives (154
        // + 1) >> 1 = 77. A norm that did not match the weights would shift the whole image.
        img.FillWith(77);
        EXPECT_EQ(RunWhole(img, n).Packed(), img.Packed()) << "n " << n;
    }
}

TEST(SGauss, DestinationAlphaIsNotWritten)
{
    TestImage img(6, 6, UCPF_Bgra8);
    img.Fill(3);
    TestImage out(6, 6, UCPF_Bgra8);
    out.FillWith(0x5A);
    UCSGaussParams p = Params(3);
    UtilFilter f(&img.desc, &out.desc, UCFID_SGAUSS, sizeof(p), &p);
    ASSERT_EQ(f.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(out.Pixel(x, y)[3], 0x5A);
}

TEST(SGauss, InPlaceRunEqualsRunIntoDestination)
{
    TestImage img(31, 27, UCPF_Rgb8, 1);
    img.Fill(9);
    const TestImage want = RunWhole(img, 4);
    // Without a destination the filter overwrites its own source. With n = 4 each line needs the
    // original of the three lines above it, which are already replaced, so those have to be kept;
    // band 1 stretches that need over several bands.
    for (int band : {0, 1, 7}) {
        TestImage inPlace = img;
        UCSGaussParams p = Params(4);
        UtilFilter f(&inPlace.desc, nullptr, UCFID_SGAUSS, sizeof(p), &p);
        ASSERT_EQ(f.Run(nullptr, UCRUN_FILTER, band), UC_OK);
        EXPECT_EQ(inPlace.Packed(), want.Packed()) << "band " << band;
    }
}

TEST(SGauss, EveryWayOfRunningGivesIdenticalBytes)
{
    struct Case {
        int width, lines, format, n;
    };
    // 9 x 3 with n = 6 has an overlap of 5, more than the image has lines, so the first source
    // band is already the last one.
    const Case cases[] = {
        {23, 100, UCPF_Bgr8, 3}, {17, 25, UCPF_Rgb8, 3}, {11, 70, UCPF_Gray8, 6},
        {9, 3, UCPF_Rgb8, 6},    {5, 1, UCPF_Bgr8, 2},   {12, 64, UCPF_Bgr8, 2},
    };
    for (const Case& c : cases) {
        TestImage img(c.width, c.lines, c.format, 2);
        img.Fill(static_cast<uint32_t>(c.lines + c.n));
        const std::vector<uint8_t> whole = RunWhole(img, c.n).Packed();
        for (int band : {1, 7, 64}) {
            SCOPED_TRACE(::testing::Message()
                         << c.width << "x" << c.lines << " n " << c.n << " band " << band);
            TestImage in = img;
            TestImage out = img;
            out.FillWith(0);
            UCSGaussParams p = Params(c.n);
            UtilFilter f(&in.desc, &out.desc, UCFID_SGAUSS, sizeof(p), &p);
            EXPECT_EQ(f.Run(nullptr, UCRUN_FILTER, band), UC_OK);
            EXPECT_EQ(out.Packed(), whole) << "band run";
            EXPECT_EQ(RunCallerBands(img, c.n, band).Packed(), whole) << "caller-driven";
            // The last two helpers allocate buffers of this many lines, so the band is cut to the
            // image height. The runs above get it uncut, which covers bands larger than the image,
            // such as 64 over one line.
            const int b = std::min(band, c.lines);
            EXPECT_EQ(RunBandOutput(img, c.n, b).Packed(), whole) << "band output";
            EXPECT_EQ(RunWithClientInput(img, c.n, b).Packed(), whole) << "callback run";
        }
    }
}

TEST(SGauss, BandOutputHandsOutBandsBehindTheirSource)
{
    TestImage img(7, 25, UCPF_Bgr8);
    img.Fill(1);
    BandRecord rec;
    RunBandOutput(img, 3, 10, &rec);
    // With overlap 2 the first band reads 10 + 2 lines, the next 10, and 25 - 22 = 3 are left.
    // Output stays two lines behind until the last band, which adds them: 3 + 2 = 5.
    EXPECT_EQ(rec.srcBands, (std::vector<int>{12, 10, 3}));
    EXPECT_EQ(rec.dstBands, (std::vector<int>{10, 10, 5}));
    EXPECT_EQ(rec.codes.front(), UFN_FilterBegin);
    EXPECT_EQ(rec.codes.back(), UFN_FilterEnd);
}

TEST(SGauss, CallerDrivenBandsEndWithAShortSourceBand)
{
    // Bands of 12/10, 10/10 and 3/5 lines over 25 lines with overlap 2.
    TestImage img(7, 25, UCPF_Rgb8);
    img.Fill(4);
    TestImage out(7, 25, UCPF_Rgb8);
    UCImageDesc whole = img.desc;
    UCSGaussParams p = Params(3);
    UtilFilter f(&whole, nullptr, UCFID_SGAUSS, sizeof(p), &p);
    int overlap = 0;
    int remaining = 0;
    ASSERT_EQ(f.BeginFilter(&overlap, &remaining), UC_OK);
    EXPECT_EQ(overlap, 2);
    EXPECT_EQ(remaining, 25);
    const int bands[3][2] = {{12, 10}, {10, 10}, {3, 5}};
    int s = 0;
    int d = 0;
    for (const auto& b : bands) {
        UCImageDesc sb = BandOf(img, s, b[0]);
        UCImageDesc db = BandOf(out, d, b[1]);
        ASSERT_EQ(f.FilterBand(&sb, &db, &remaining), UC_OK);
        s += b[0];
        d += b[1];
    }
    EXPECT_EQ(remaining, 0);
    EXPECT_EQ(f.EndFilter(), UC_OK);
    EXPECT_EQ(out.Packed(), RunWhole(img, 3).Packed());
    // Once the filter has ended, another band is turned down with its own code and not taken as
    // the start of a new image.
    UCImageDesc more = BandOf(img, 0, 1);
    EXPECT_EQ(f.FilterBand(&more, &more, &remaining), UC_ERR_NOLINES);
}

TEST(SGauss, CancelledByTheProgressAnswer)
{
    TestImage img(8, 8, UCPF_Bgr8);
    TestImage out(8, 8, UCPF_Bgr8);
    UCSGaussParams p = Params(2);
    UtilFilter f(&img.desc, &out.desc, UCFID_SGAUSS, sizeof(p), &p);
    // A non-zero answer to a progress call ends the run, and the code comes back both from Run and
    // from LastError.
    auto cancelAtHalf = [](intptr_t, int code, UtilFilter* d) {
        return code == UFN_Progress && d->GetProgress() >= 50 ? 1 : 0;
    };
    EXPECT_EQ(f.Run(cancelAtHalf, UCRUN_FILTER, 0), UC_ERR_PROGRESSCANCEL);
    EXPECT_EQ(f.LastError(), UC_ERR_PROGRESSCANCEL);
    // The cancel word stops it too, without any callback.
    UtilFilter g(&img.desc, &out.desc, UCFID_SGAUSS, sizeof(p), &p);
    g.SetCancel(1);
    EXPECT_EQ(g.Run(nullptr, UCRUN_FILTER, 0), UC_ERR_PROGRESSCANCEL);
}

TEST(SGauss, RefusesBadParameters)
{
    TestImage img(4, 4, UCPF_Bgr8);
    // Parameter errors show right after construction, so LastError is enough; the format refusal
    // further down is read from Run.
    for (int n : {1, 0, -3, UCF_SGAUSS::kMaxSize + 1}) {
        UCSGaussParams p = Params(n);
        UtilFilter f(&img.desc, nullptr, UCFID_SGAUSS, sizeof(p), &p);
        EXPECT_EQ(f.LastError(), UC_ERR_BADARG) << "n " << n;
    }
    UCSGaussParams p = Params(2);
    UtilFilter shortBlock(&img.desc, nullptr, UCFID_SGAUSS, 4, &p);
    EXPECT_EQ(shortBlock.LastError(), UC_ERR_BADARG);
    UtilFilter none(&img.desc, nullptr, UCFID_SGAUSS, 0, nullptr);
    EXPECT_EQ(none.LastError(), UC_ERR_BADARG);
    TestImage wide(4, 4, UCPF_Rgb16);
    UtilFilter sixteen(&wide.desc, nullptr, UCFID_SGAUSS, sizeof(p), &p);
    EXPECT_EQ(sixteen.Run(nullptr, UCRUN_FILTER, 0), UC_ERR_FORMAT);
}
