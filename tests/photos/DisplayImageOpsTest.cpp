// Tests of the display-time operations: turns, the uncorrected copy rules and the edits of the
// correction block for each correction kind.
#include "photos/DisplayImageOps.h"
#include "common/Memory.h"
#include "common/Result.h"
#include "filters/UCF_CLVTypes.h"
#include "imaging/PhotoMetadata.h"
#include "photos/PhotoList.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

// Exercises the display operations on small 24-bit pictures built in memory, judging results by
// comparing pixel rows or by reading the fields of an edited correction block. The block tests
// hand a stub to SetCorrectionRecompute before editing. The stub notes in globals what the block
// held at that moment and writes known numbers, so a final value shows which edits came before the
// recompute and which after. Those tests take the stub out at their end, because the last test
// corrects whole pictures without it.
DibImage MakePicture(int w, int h)
{
    DibImage p;
    FillBmpInfoHeader(&p.header, w, h, 24);
    const size_t stride = GetDibStride(size_t(w) * 24);
    p.pixels = static_cast<uint8_t*>(AllocZeroMemory(stride * h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w * 3; ++x) {
            p.pixels[y * stride + x] = uint8_t((x * 7 + y * 13) & 0xFF);
        }
    }
    return p;
}

// Compares the width * 3 picture bytes of each row and leaves out the padding up to the stride: 7
// pixels give 21 bytes. Differing sizes return false first, so the second buffer is not read with
// a stride that isn't its own.
bool SamePixels(const DibImage& a, const DibImage& b)
{
    if (a.header.biWidth != b.header.biWidth || a.header.biHeight != b.header.biHeight) {
        return false;
    }
    const size_t stride = GetDibStride(size_t(a.header.biWidth) * 24);
    for (int y = 0; y < a.header.biHeight; ++y) {
        if (std::memcmp(a.pixels + y * stride, b.pixels + y * stride,
                        size_t(a.header.biWidth) * 3)) {
            return false;
        }
    }
    return true;
}

// Frees the image on every way out of a test, early ASSERT returns included. The destructor also
// runs on images that a refused operation left without pixels.
struct Picture {
    DibImage image;
    ~Picture() { FreeDibImage(&image); }
};

// The scene and edit values stay from the latest call, so they mean something only once a call is
// known to have happened; -1 stands until the first.
int g_recomputeCalls = 0;
int g_sceneAtRecompute = -1;
int g_editAtRecompute = -1;
// A stand-in recompute that leaves known values, as an analysis would.
int StubRecompute(UCFilter*, UCCorrectionBlock* b)
{
    ++g_recomputeCalls;
    // Both must be noted here, because EditCorrectionBlock leaves plan[1] at 255 and editFlag at 0
    // when it returns.
    g_sceneAtRecompute = b->plan[1];
    g_editAtRecompute = b->editFlag;
    // Contrast and brightness lie close to 127 so that later raises run into the upper clamp: a
    // brightness step of 2 adds 30, and 140 becomes 127.
    b->contrast = 120;
    b->brightness = 110;
    for (int i = 0; i < 4; ++i) {
        b->saturation[i] = 5;
    }
    b->sharpAmount = -125;
    return 0;
}

// All fields start at 0, so anything else found later was put there by the edit, the stub or the
// test.
std::unique_ptr<UCCorrectionBlock> ZeroBlock()
{
    std::unique_ptr<UCCorrectionBlock> b(new UCCorrectionBlock);
    std::memset(static_cast<void*>(b.get()), 0, sizeof *b);
    return b;
}

} // namespace

TEST(DisplayImageOps, TurnsRoundTrip)
{
    // Unequal sides make a quarter turn visible in the header as well: 7 x 5 becomes 5 x 7.
    Picture src{MakePicture(7, 5)};
    for (auto [first, second] : {std::pair{90, 270}, std::pair{270, 90}, std::pair{180, 180}}) {
        Picture a, b;
        ASSERT_EQ(ApplyImageOperation(&a.image, src.image, first), 0);
        if (first != 180) {
            EXPECT_EQ(a.image.header.biWidth, 5);
            EXPECT_EQ(a.image.header.biHeight, 7);
            EXPECT_FALSE(SamePixels(a.image, src.image));
        }
        EXPECT_EQ(a.image.mask, nullptr);
        ASSERT_EQ(ApplyImageOperation(&b.image, a.image, second), 0);
        EXPECT_TRUE(SamePixels(b.image, src.image)) << first << " " << second;
    }
    // A refused angle must leave the output without pixels, not half built.
    Picture none;
    EXPECT_EQ(ApplyImageOperation(&none.image, src.image, 45), ERR_UNSUPPORTED);
    EXPECT_EQ(none.image.pixels, nullptr);
}

// The round trip alone would also pass if both quarter turns were the same transposition, which
// swaps the sides and undoes itself. Comparing the two results rules that out.
TEST(DisplayImageOps, QuarterTurnsGoOppositeWays)
{
    Picture src{MakePicture(4, 3)};
    Picture a, b;
    ASSERT_EQ(ApplyImageOperation(&a.image, src.image, 90), 0);
    ASSERT_EQ(ApplyImageOperation(&b.image, src.image, 270), 0);
    EXPECT_FALSE(SamePixels(a.image, b.image));
}

TEST(DisplayImageOps, SmallPhotosAndUnknownOrdinalsAreShownUncorrected)
{
    Picture src{MakePicture(20, 10)};
    PhotoList list;
    ASSERT_EQ(list.Reserve(1), 0);
    list.SetCount(1);
    // The listed size, not that of the 20 x 10 picture, is what marks the photo as small. Ordinals
    // count from 1, so ordinal 1 finds list[0].
    list[0].width = 320;
    list[0].height = 2000;
    PhotoRecord rec = MakePhotoRecord(list[0]);
    rec.ordinal = 1;
    rec.correction.kind = CORRECTION_AUTO;
    rec.correction.enhance = 1;
    Picture out;
    ASSERT_EQ(ApplyPhotoCorrection(&out.image, src.image, rec, list), 0);
    EXPECT_TRUE(SamePixels(out.image, src.image));
    // The uncorrected result has to be a copy with its own buffer, since each Picture frees its
    // pixels.
    EXPECT_NE(out.image.pixels, src.image.pixels);

    rec.ordinal = 5; // a renumbered copy: no entry to look at
    Picture copy;
    ASSERT_EQ(ApplyPhotoCorrection(&copy.image, src.image, rec, list), 0);
    EXPECT_TRUE(SamePixels(copy.image, src.image));

    // The ordinal is still 5, so an unknown kind is refused even where a known one would just be
    // copied.
    rec.correction.kind = 3;
    Picture nothing;
    EXPECT_EQ(ApplyPhotoCorrection(&nothing.image, src.image, rec, list), ERR_UNSUPPORTED);
    EXPECT_EQ(nothing.image.pixels, nullptr);
}

TEST(DisplayImageOps, BlockEditsOfAutomaticAndSceneKinds)
{
    SetCorrectionRecompute(StubRecompute);
    struct Case {
        int kind, sceneMode, brightness, enhance;
        int scene;       // scene code the recompute sees
        int edit;        // edit flag it sees
        int contrast;    // after clamps
        int brightnessV; //
        int saturation;  // R, G and B of group 2
        int sharp;
    };
    // A brightness step is worth 15: -1 turns 110 into 95. Enhance adds 10 to saturation and
    // sharpness and lifts contrast to its limit. Scene modes 2 and 0 become codes 3 and 1, while
    // mode 7 has no code, so the recompute sees the block's own 42 and an edit flag of 0.
    const Case cases[] = {
        {CORRECTION_AUTO, 0, 0, 0, 0, 1, 120, 110, 5, -125},
        {CORRECTION_AUTO, 0, 2, 1, 0, 1, 127, 127, 15, -115},
        {CORRECTION_AUTO, 0, -2, 0, 0, 1, 120, 80, 5, -125},
        {CORRECTION_AUTO, 0, -1, 1, 0, 1, 127, 95, 15, -115},
        {CORRECTION_SCENE, 2, 1, 0, 3, 1, 120, 125, 5, -125},
        {CORRECTION_SCENE, 0, 0, 0, 1, 1, 120, 110, 5, -125},
        {CORRECTION_SCENE, 7, 0, 0, 42, 0, 120, 110, 5, -125},
    };
    for (const Case& c : cases) {
        auto b = ZeroBlock();
        // A value that no edit in the table writes, so seeing 42 in the recompute proves that
        // plan[1] was left alone.
        b->plan[1] = 42;
        PhotoCorrection pc;
        pc.kind = c.kind;
        pc.sceneMode = c.sceneMode;
        pc.brightness = c.brightness;
        pc.enhance = c.enhance;
        g_recomputeCalls = 0;
        ASSERT_EQ(EditCorrectionBlock(b.get(), pc, nullptr, nullptr), 1);
        EXPECT_EQ(g_recomputeCalls, 1);
        EXPECT_EQ(g_sceneAtRecompute, c.scene);
        EXPECT_EQ(g_editAtRecompute, c.edit);
        EXPECT_EQ(b->contrast, c.contrast);
        EXPECT_EQ(b->brightness, c.brightnessV);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(b->saturation[i], c.saturation);
        }
        EXPECT_EQ(b->saturation[0], 5); // the master value is never raised
        EXPECT_EQ(b->sharpAmount, c.sharp);
        EXPECT_EQ(b->editFlag, 0);
        EXPECT_EQ(b->plan[1], 255);
        EXPECT_EQ(b->tuning[30], 122);
    }
    SetCorrectionRecompute(nullptr);
}

TEST(DisplayImageOps, PrintMatchingEditsNeedTheCameraData)
{
    SetCorrectionRecompute(StubRecompute);
    PhotoCorrection pc;
    pc.kind = CORRECTION_PRINTMATCHING;
    auto b = ZeroBlock();
    g_recomputeCalls = 0;
    // Without metadata, or with metadata lacking print matching, the edit returns 0 before the
    // recompute and leaves the block untouched. The same block can therefore serve the successful
    // edit below.
    EXPECT_EQ(EditCorrectionBlock(b.get(), pc, nullptr, nullptr), 0);
    PhotoMetadata meta;
    SetDefaultPhotoMetadata(&meta);
    EXPECT_EQ(EditCorrectionBlock(b.get(), pc, &meta, nullptr), 0);
    EXPECT_EQ(g_recomputeCalls, 0);
    EXPECT_EQ(b->tuning[30], 0);

    meta.hasPrintMatching = 1;
    meta.sceneCode = 255;
    meta.sceneStrength = 4;
    // Each entry gets a different number, so a value in the block tells which entry it came from.
    for (int i = 0; i < 9; ++i) {
        meta.customValues[i] = int8_t(-(i + 1));
    }
    for (int i = 0; i < 24; ++i) {
        meta.printOffsets[i] = i + 1;
    }
    meta.printOffsets[14] = -1000;  // the threshold clamps at 0
    meta.printOffsets[2] = 1000000; // contrast clamps at 127
    ASSERT_EQ(EditCorrectionBlock(b.get(), pc, &meta, nullptr), 1);
    EXPECT_EQ(g_sceneAtRecompute, 255);
    EXPECT_EQ(g_editAtRecompute, 1);
    EXPECT_EQ(b->plan[2], 4);
    EXPECT_EQ(b->plan[3], 0);
    // customValues[0] goes to plan[9], while entries 1 to 5 begin at plan[4]: entry 1 is -2 in
    // plan[4] and entry 5 is -6 in plan[8].
    EXPECT_EQ(b->plan[9], -1);
    EXPECT_EQ(b->plan[4], -2);
    EXPECT_EQ(b->plan[8], -6);
    EXPECT_EQ(b->plan[10], 255); // set after the recompute
    EXPECT_EQ(b->blackLevel, 1);
    EXPECT_EQ(b->whiteCut, 2);
    EXPECT_EQ(b->contrast, 127);
    EXPECT_EQ(b->brightness, 114); // 110 + 4
    // Offsets 4 to 9 alternate between balance and tone, one pair per channel, so balance takes 5,
    // 7, 9 and tone 6, 8, 10. Offsets 10 to 12 are added to the stub's saturation of 5, giving 16,
    // 17, 18. Slot 0 of balance gets nothing.
    const int g0[3] = {5, 7, 9}, g1[3] = {6, 8, 10}, g2[3] = {11, 12, 13};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(b->balance[1 + c], g0[c]);
        EXPECT_EQ(b->tone[1 + c], g1[c]);
        EXPECT_EQ(b->saturation[1 + c], 5 + g2[c]);
        EXPECT_EQ(b->green[1 + c], 16 + c);
        EXPECT_EQ(b->sky[1 + c], 19 + c);
        EXPECT_EQ(b->skin[1 + c], 22 + c);
    }
    EXPECT_EQ(b->balance[0], 0);
    EXPECT_EQ(b->sharpAmount, -125 + 14);
    EXPECT_EQ(b->sharpThreshold, 0);
    EXPECT_EQ(b->editFlag, 0);
    EXPECT_EQ(b->plan[1], 255);
    EXPECT_EQ(b->tuning[30], 122);
    SetCorrectionRecompute(nullptr);
}

TEST(DisplayImageOps, ClampValueIgnoresAnEmptyRange)
{
    int v = 130;
    ClampValue(&v, -128, 127);
    EXPECT_EQ(v, 127);
    v = -300;
    ClampValue(&v, -128, 127);
    EXPECT_EQ(v, -128);
    v = 500;
    // With the lower bound above the upper, clamping to either would give 10 or 5; 500 shows that
    // the value is left as it was.
    ClampValue(&v, 10, 5);
    EXPECT_EQ(v, 500);
}

TEST(DisplayImageOps, CorrectionRunsOnLargePhotosOnly)
{
    // A dark, bluish scene that the automatic correction has every reason to change.
    Picture src{MakePicture(400, 300)};
    const size_t stride = GetDibStride(400 * 24);
    for (int y = 0; y < 300; ++y) {
        for (int x = 0; x < 400; ++x) {
            uint8_t* p = src.image.pixels + y * stride + x * 3;
            // Bytes run blue, green, red. Integer division gives blue 60 to 159, green 20 to 99
            // and red 10 to 69.
            p[0] = uint8_t(60 + x * 100 / 400);
            p[1] = uint8_t(20 + y * 80 / 300);
            p[2] = uint8_t(10 + (x + y) * 60 / 700);
        }
    }
    PhotoList list;
    ASSERT_EQ(list.Reserve(1), 0);
    list.SetCount(1);
    list[0].width = 4000;
    list[0].height = 3000;
    PhotoRecord rec = MakePhotoRecord(list[0]);
    rec.ordinal = 1;
    // No file can be opened at this path, so no camera data is found for the print matching case
    // below.
    std::snprintf(rec.path, sizeof rec.path, "/nonexistent/photo.jpg");

    rec.correction.kind = CORRECTION_AUTO;
    Picture automatic;
    ASSERT_EQ(ApplyPhotoCorrection(&automatic.image, src.image, rec, list), 0);
    EXPECT_EQ(automatic.image.header.biWidth, 400);
    EXPECT_FALSE(SamePixels(automatic.image, src.image));

    rec.correction.brightness = 2;
    Picture brighter;
    ASSERT_EQ(ApplyPhotoCorrection(&brighter.image, src.image, rec, list), 0);
    EXPECT_FALSE(SamePixels(brighter.image, automatic.image));

    // Without the camera's data the third kind is the plain automatic correction.
    rec.correction = PhotoCorrection{};
    rec.correction.kind = CORRECTION_PRINTMATCHING;
    Picture camera, plain;
    ASSERT_EQ(ApplyPhotoCorrection(&camera.image, src.image, rec, list), 0);
    ASSERT_EQ(ApplyPlainCorrection(src.image, &plain.image), 0);
    EXPECT_TRUE(SamePixels(camera.image, plain.image));

    // The record was made before this change, so the uncorrected result shows that the size is
    // looked up in the list at the time of the call.
    list[0].width = 320;
    list[0].height = 2000;
    rec.correction.kind = CORRECTION_AUTO;
    Picture small;
    ASSERT_EQ(ApplyPhotoCorrection(&small.image, src.image, rec, list), 0);
    EXPECT_TRUE(SamePixels(small.image, src.image));
}
