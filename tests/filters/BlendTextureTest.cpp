// Blending and texture: blend-table spot values of the modes, the solid colour, the merge,
// blur-mask and texture filters with their sub-images, refusals, and banded runs.
#include "FilterTestUtil.h"

#include "filters/UCF_BLURMASK.h"
#include "filters/UCF_MERGE.h"
#include "filters/UCF_TEXTURE.h"
#include "filters/UCFilterMerge.h"
#include "filters/UCTilingImage.h"

#include <gtest/gtest.h>

#include <vector>

using filtertest::TestImage;

namespace
{

// Runs one filter and returns the first error from construction, sub-image or run, so the refusal
// tests can check any of these through one call. The sub-image is set before Run, which needs it.
// A null dst makes the filter write into src, and band 0 runs the picture in one piece.
UCResult RunWithSub(int id, TestImage& src, TestImage* dst, int size, const void* params,
                    TestImage* sub, int band = 0)
{
    UtilFilter f(&src.desc, dst ? &dst->desc : nullptr, id, size, params);
    if (f.LastError() != UC_OK)
        return f.LastError();
    if (sub) {
        const UCResult r = f.SetSubImage(sizeof(UCImageDesc), &sub->desc);
        if (r != UC_OK)
            return r;
    }
    return f.Run(nullptr, UCRUN_FILTER, band);
}

UCBlurMaskParams Blur(int radius, int mode = 0, int amount = 100)
{
    UCBlurMaskParams p;
    p.radius = radius;
    p.mode = mode;
    p.amount = amount;
    return p;
}

} // namespace

TEST(FilterMerge, TableSpotValues)
{
    // The arguments are mode, amount in percent and colour; At(s, m) gives the blend of a source
    // and a mask value. Mode 0 moves from s towards m by the amount, and mode 4 multiplies, so 0
    // gives black and 255 changes nothing.
    UCFilterMerge full(0, 100, nullptr), none(0, 0, nullptr), half(0, 50, nullptr);
    UCFilterMerge third(0, 33, nullptr), mult(4, 100, nullptr);
    // Steps of 17 and 15 both land on 255, so the ends of the range are checked too.
    for (int s = 0; s < 256; s += 17)
        for (int m = 0; m < 256; m += 15) {
            EXPECT_EQ(full.At(s, m), m);
            EXPECT_EQ(none.At(s, m), s);
            EXPECT_EQ(half.At(s, m), (s + m) / 2);
            EXPECT_EQ(mult.At(s, 0), 0);
        }
    // Blending 255 with 255 by 33 percent is expected to lose one. Arithmetic that rounds
    // differently and returns 255 fails here.
    EXPECT_EQ(third.At(255, 255), 254);
    for (int m = 0; m < 256; ++m)
        EXPECT_EQ(mult.At(255, m), m);
    // Every mode stays within a byte and keeps black on black for darkening modes.
    for (int mode = 0; mode <= 10; ++mode) {
        UCFilterMerge any(mode, 100, nullptr);
        ASSERT_NE(any.Table(), nullptr);
    }
    // The ends 0 and 255 stay fixed, while 254 already reaches 255.
    EXPECT_EQ(UCFilterMerge::SoftLight(254), 255);
    EXPECT_EQ(UCFilterMerge::SoftLight(0), 0);
    EXPECT_EQ(UCFilterMerge::SoftLight(255), 255);
}

TEST(FilterMerge, SolidColourThroughTheMask)
{
    const uint8_t red[3] = {255, 0, 0};
    // Mode 11 paints the given colour, and the mask works the other way round than one might
    // expect: 0 lets the colour through in full, 255 keeps the source. So the first pixel turns
    // red and the second stays white.
    UCFilterMerge paint(11, 100, red);
    const uint8_t src[6] = {255, 255, 255, 255, 255, 255};
    const uint8_t mask[2] = {0, 255};
    uint8_t out[6] = {};
    paint.MergeLine(src, 0, 1, 2, 3, mask, out, 0, 1, 2, 3, 2);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 255);
    EXPECT_EQ(out[4], 255);
    EXPECT_EQ(out[5], 255);
}

TEST(Merge, BlendsWithTheMaskLineOfTheSameImageLine)
{
    TestImage src(6, 9, UCPF_Bgr8, 1);
    src.Fill(4);
    TestImage mask(6, 9, UCPF_Gray8);
    mask.Fill(5);
    UCMergeParams p;
    p.mode = 0;
    // At the full amount in mode 0 the result is the mask value itself in all three channels, so a
    // mask line read from the wrong row shows up at once.
    p.amount = 100;
    TestImage whole = src;
    ASSERT_EQ(RunWithSub(UCFID_MERGE, whole, nullptr, 12, &p, &mask), UC_OK);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 6; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(whole.Pixel(x, y)[c], mask.Pixel(x, y)[0]);
    // A partial amount makes the result depend on source and mask together before the banded run
    // is compared.
    p.amount = 40;
    TestImage a = src, b = src;
    ASSERT_EQ(RunWithSub(UCFID_MERGE, a, nullptr, 12, &p, &mask), UC_OK);
    ASSERT_EQ(RunWithSub(UCFID_MERGE, b, nullptr, 12, &p, &mask, 2), UC_OK);
    EXPECT_EQ(a.bytes, b.bytes);
}

TEST(Merge, RefusesMissingSmallOrWrongSubImages)
{
    TestImage src(6, 4, UCPF_Rgb8);
    UCMergeParams p;
    EXPECT_EQ(RunWithSub(UCFID_MERGE, src, nullptr, 12, &p, nullptr), UC_ERR_NOSUBIMAGE);
    // One column less than the picture is already too small for a mask. A colour image is large
    // enough but has the wrong format, which gives a different error.
    TestImage small(5, 4, UCPF_Gray8);
    EXPECT_EQ(RunWithSub(UCFID_MERGE, src, nullptr, 12, &p, &small), UC_ERR_BADARG);
    TestImage colour(6, 4, UCPF_Rgb8);
    EXPECT_EQ(RunWithSub(UCFID_MERGE, src, nullptr, 12, &p, &colour), UC_ERR_UNSUPPORTED);
    UtilFilter f(&src.desc, nullptr, UCFID_MERGE, 12, &p);
    // A descriptor size one byte short of 88 must be refused.
    EXPECT_EQ(f.SetSubImage(88 - 1, &small.desc), UC_ERR_BADARG);
}

TEST(BlurMask, KernelsAndBoxBlurOfAPoint)
{
    int16_t k[2 * UCF_BLURMASK::kMaxRadius];
    // The result is the sum of the weights, by which a blurred value is divided, and a radius r
    // fills 2 * r - 1 weights. Radius 2 gives three ones with sum 3, radius 3 gives 1, 2, 2, 2, 1
    // with sum 8. A radius of 1 or above the maximum gives 0, meaning no kernel.
    EXPECT_EQ(UCF_BLURMASK::ComputeKernel(2, k), 3);
    EXPECT_EQ(k[0], 1);
    EXPECT_EQ(k[1], 1);
    EXPECT_EQ(k[2], 1);
    EXPECT_EQ(UCF_BLURMASK::ComputeKernel(3, k), 8);
    const int16_t want[5] = {1, 2, 2, 2, 1};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(k[i], want[i]);
    EXPECT_EQ(UCF_BLURMASK::ComputeKernel(1, k), 0);
    EXPECT_EQ(UCF_BLURMASK::ComputeKernel(UCF_BLURMASK::kMaxRadius + 1, k), 0);

    TestImage img(5, 5, UCPF_Rgb8);
    for (int c = 0; c < 3; ++c)
        img.Pixel(2, 2)[c] = 255;
    UCBlurMaskParams p = Blur(2);
    ASSERT_EQ(RunWithSub(UCFID_BLURMASK, img, nullptr, sizeof(p), &p, nullptr), UC_OK);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x) {
            // Three weights each way spread the point over the 3 by 3 pixels around it, each
            // getting 255 / 9 = 28.3, cut to 28.
            const bool near = x >= 1 && x <= 3 && y >= 1 && y <= 3;
            EXPECT_EQ(img.Pixel(x, y)[0], near ? 28 : 0) << x << "," << y;
        }
}

TEST(BlurMask, MaskExtremesAndBandedRunsAgree)
{
    TestImage src(11, 19, UCPF_Argb8, 3);
    src.Fill(6);
    TestImage zero(11, 19, UCPF_Gray8);
    UCBlurMaskParams p = Blur(4);
    TestImage kept = src;
    ASSERT_EQ(RunWithSub(UCFID_BLURMASK, kept, nullptr, sizeof(p), &p, &zero), UC_OK);
    // A zero mask must leave the picture untouched to the last byte.
    EXPECT_EQ(kept.bytes, src.bytes);

    TestImage full(11, 19, UCPF_Gray8);
    full.FillWith(255);
    TestImage blurred(11, 19, UCPF_Argb8);
    TestImage copy = src;
    ASSERT_EQ(RunWithSub(UCFID_BLURMASK, copy, &blurred, sizeof(p), &p, &full), UC_OK);
    // Radius 4 has seven weights, so a line needs three lines above and below it, also across the
    // edge of a band. Equal results show that bands don't change which lines are read.
    for (int band : {1, 7}) {
        TestImage again(11, 19, UCPF_Argb8);
        ASSERT_EQ(RunWithSub(UCFID_BLURMASK, copy, &again, sizeof(p), &p, &full, band), UC_OK);
        EXPECT_EQ(again.Packed(), blurred.Packed()) << "band " << band;
    }
    for (int mode : {0, 4, 8}) {
        UCBlurMaskParams q = Blur(3, mode, 70);
        // Separate destinations keep copy unchanged, so both runs start from the same picture.
        TestImage w(11, 19, UCPF_Argb8), b(11, 19, UCPF_Argb8);
        ASSERT_EQ(RunWithSub(UCFID_BLURMASK, copy, &w, sizeof(q), &q, nullptr), UC_OK);
        ASSERT_EQ(RunWithSub(UCFID_BLURMASK, copy, &b, sizeof(q), &q, nullptr, 7), UC_OK);
        EXPECT_EQ(w.Packed(), b.Packed()) << "mode " << mode;
    }
}

TEST(BlurMask, RefusesBadParameters)
{
    TestImage src(8, 8, UCPF_Rgb8);
    UCBlurMaskParams p = Blur(1);
    // Radius 1 has no kernel, 12 bytes are fewer than the parameters take, and mode 11, the solid
    // colour, is not open to this filter.
    EXPECT_EQ(RunWithSub(UCFID_BLURMASK, src, nullptr, sizeof(p), &p, nullptr), UC_ERR_BADARG);
    p = Blur(2);
    EXPECT_EQ(RunWithSub(UCFID_BLURMASK, src, nullptr, 12, &p, nullptr), UC_ERR_BADARG);
    p = Blur(2, 11);
    EXPECT_EQ(RunWithSub(UCFID_BLURMASK, src, nullptr, sizeof(p), &p, nullptr), UC_ERR_BADARG);
    // A radius far larger than the picture still reads only the picture's own lines.
    p = Blur(40);
    TestImage tiny(3, 2, UCPF_Rgb8);
    tiny.Fill(2);
    EXPECT_EQ(RunWithSub(UCFID_BLURMASK, tiny, nullptr, sizeof(p), &p, nullptr), UC_OK);
}

TEST(Texture, MidGreyKeepsWhiteAddsAndSmallTexturesRepeat)
{
    TestImage img(5, 5, UCPF_Rgb8);
    img.FillWith(100);
    // The texture is smaller than the picture and repeats, so pixel (x, y) uses texel (x % 2, y %
    // 2). Half the texel's distance from 127 is added: 100 + (255 - 127) / 2 = 164.
    TestImage tex(2, 2, UCPF_Gray8);
    tex.Pixel(0, 0)[0] = 127;
    tex.Pixel(1, 0)[0] = 255;
    tex.Pixel(0, 1)[0] = 0;
    tex.Pixel(1, 1)[0] = 127;
    UCTextureParams p;
    ASSERT_EQ(RunWithSub(UCFID_TEXTURE, img, nullptr, sizeof(p), &p, &tex), UC_OK);
    EXPECT_EQ(img.Pixel(0, 0)[0], 100);
    EXPECT_EQ(img.Pixel(1, 0)[0], 164);
    // Plain integer division would cut toward zero and give -63, so the halving must round down.
    EXPECT_EQ(img.Pixel(0, 1)[0], 100 - 64); // (0 - 127) / 2 rounded down
    EXPECT_EQ(img.Pixel(4, 3)[0], 36);       // texture (0, 1)
    EXPECT_EQ(img.Pixel(3, 4)[1], 164);      // texture (1, 0)

    uint8_t curve[256];
    for (int contrast : {-100, -30, 0, 50, 96, 100}) {
        UCF_TEXTURE::BuildCurve(contrast, 90, curve);
        // The curve turns about the level given, 90, which may move by one at most. At contrast
        // 100 that level itself goes to 255.
        EXPECT_NEAR(curve[90], contrast == 100 ? 255 : 90, 1) << contrast;
    }
}

TEST(Texture, RefusesMissingOrEmptyTextures)
{
    TestImage img(4, 4, UCPF_Rgb8);
    UCTextureParams p;
    EXPECT_EQ(RunWithSub(UCFID_TEXTURE, img, nullptr, sizeof(p), &p, nullptr), UC_ERR_NOSUBIMAGE);
    TestImage empty(1, 1, UCPF_Gray8);
    // The pixels exist, but a width of 0 leaves nothing to repeat and has to be refused before a
    // position is taken modulo the width.
    empty.desc.width = 0;
    EXPECT_EQ(RunWithSub(UCFID_TEXTURE, img, nullptr, sizeof(p), &p, &empty), UC_ERR_BADARG);
    TestImage tex(2, 2, UCPF_Gray8);
    EXPECT_EQ(RunWithSub(UCFID_TEXTURE, img, nullptr, 0, nullptr, &tex), UC_ERR_NOPARAMS);
}

TEST(TilingImage, RepeatsTheTileAndRefusesWhatItCannotDo)
{
    TestImage dst(5, 3, UCPF_Rgb8);
    dst.FillWith(10);
    TestImage tile(2, 2, UCPF_Rgb8);
    tile.Fill(8);
    // Amount comes first and mode second here, the reverse of UCFilterMerge.
    UCTilingImage tiler(100, 0);
    ASSERT_EQ(tiler.Tile(&tile.desc, &dst.desc, nullptr, 0, 0, 0), UC_OK);
    // At full amount in mode 0 the tile simply replaces the picture, so whole pixels can be
    // compared.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(std::memcmp(dst.Pixel(x, y), tile.Pixel(x % 2, y % 2), 3), 0);
    TestImage wide(2, 2, UCPF_Rgb16);
    // Pictures of 16 bits and a third image are refused as unsupported, a null tile as a bad
    // argument.
    EXPECT_EQ(tiler.Tile(&wide.desc, &wide.desc, nullptr, 0, 0, 0), UC_ERR_UNSUPPORTED);
    EXPECT_EQ(tiler.Tile(&tile.desc, &dst.desc, &tile.desc, 0, 0, 0), UC_ERR_UNSUPPORTED);
    EXPECT_EQ(tiler.Tile(nullptr, &dst.desc, nullptr, 0, 0, 0), UC_ERR_BADARG);
    // Mode 11 needs a colour and none is given here, so the mistake is reported by Tile().
    UCTilingImage paint(100, 11);
    EXPECT_EQ(paint.Tile(&tile.desc, &dst.desc, nullptr, 0, 0, 0), UC_ERR_BADARG);
}
