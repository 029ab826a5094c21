// Automatic levels: black and white points from the histogram, the stretch tables, handing
// levels out and back in, and the refusals.
#include "FilterTestUtil.h"

#include "filters/UCF_AUTOLEVEL.h"

#include <gtest/gtest.h>

using filtertest::TestImage;

namespace
{

UCAutoLevelParams Clip(double low, double high)
{
    UCAutoLevelParams p;
    p.lowClipPercent = low;
    p.highClipPercent = high;
    return p;
}

// Each level from 0 to 99 occurs once and the pixel at (x, y) holds 10 * y + x, so one percent of
// the picture is exactly one level.
TestImage Ramp100()
{
    TestImage img(10, 10, UCPF_Gray8);
    for (int i = 0; i < 100; ++i)
        img.Pixel(i % 10, i / 10)[0] = static_cast<uint8_t>(i);
    return img;
}

} // namespace

TEST(AutoLevel, QuarterClipsOfAHundredLevels)
{
    TestImage img = Ramp100();
    UCAutoLevelParams p = Clip(25, 25);
    UtilFilter f(&img.desc, nullptr, UCFID_AUTOLEVEL, sizeof(p), &p);
    ASSERT_EQ(f.LastError(), UC_OK);
    ASSERT_EQ(f.Run(nullptr, UCRUN_ANALYSE, 0), UC_OK);
    UCDataRef ref;
    ASSERT_EQ(f.GetResult(&ref), UC_OK);
    ASSERT_EQ(ref.size, static_cast<int>(sizeof(UCLevelsResult)));
    const UCLevelsResult* res = static_cast<const UCLevelsResult*>(ref.data);
    // A gray picture uses the pair at 6 and 7, black point first; the channels of a colour picture
    // have their pairs from 0 on. Clipping 25 of 100 pixels at each end removes levels 0 to 24 and
    // 75 to 99, which leaves 25 and 74.
    EXPECT_EQ(res->levels[6], 25);
    EXPECT_EQ(res->levels[7], 74);
    ASSERT_EQ(f.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
    // (50 - 25) * 255 / 49 is 130.1, cut to 130. Levels outside the two points go to 0 and 255.
    EXPECT_EQ(img.Pixel(0, 5)[0], 130); // level 50
    EXPECT_EQ(img.Pixel(0, 0)[0], 0);
    EXPECT_EQ(img.Pixel(9, 9)[0], 255);
}

TEST(AutoLevel, NoClipFindsDarkestAndBrightestAndOneValueIsIdentity)
{
    TestImage img(4, 4, UCPF_Rgb8);
    // Only the first channel gets other values, so it has a range to stretch while the other two
    // stay flat.
    img.FillWith(90);
    img.Pixel(1, 1)[0] = 30;
    img.Pixel(2, 2)[0] = 200;
    UCAutoLevelParams p = Clip(0, 0);
    UtilFilter f(&img.desc, nullptr, UCFID_AUTOLEVEL, sizeof(p), &p);
    ASSERT_EQ(f.Run(nullptr, UCRUN_ANALYSE, 0), UC_OK);
    UCDataRef ref;
    f.GetResult(&ref);
    const UCLevelsResult* res = static_cast<const UCLevelsResult*>(ref.data);
    EXPECT_EQ(res->levels[0], 30);
    EXPECT_EQ(res->levels[1], 200);
    // Green and blue hold one value each: (0, 255), the identity.
    EXPECT_EQ(res->levels[2], 0);
    // A flat channel would have equal black and white points and no range to divide by, so the
    // full range is stored instead and its 90 stays 90.
    EXPECT_EQ(res->levels[3], 255);
    ASSERT_EQ(f.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
    EXPECT_EQ(img.Pixel(0, 0)[1], 90);
    EXPECT_EQ(img.Pixel(2, 2)[0], 255);
}

TEST(AutoLevel, HandedInLevelsAreUsedAndBadOnesRefused)
{
    TestImage img = Ramp100();
    UCAutoLevelParams p = Clip(1, 1);
    UtilFilter f(&img.desc, nullptr, UCFID_AUTOLEVEL, sizeof(p), &p);
    // Filtering needs levels first, either from an analysing run or from SetResult.
    EXPECT_EQ(f.Run(nullptr, UCRUN_FILTER, 0), UC_ERR_NORESULT);
    UCLevelsResult mine;
    mine.levels[6] = 0;
    mine.levels[7] = 50;
    UCDataRef ref{static_cast<int>(sizeof(mine)), &mine};
    ASSERT_EQ(f.SetResult(&ref), UC_OK);
    ASSERT_EQ(f.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
    EXPECT_EQ(img.Pixel(5, 2)[0], 127); // 25 * 255 / 50
    // Level 60 lies above the white point 50.
    EXPECT_EQ(img.Pixel(0, 6)[0], 255);

    UCLevelsResult same;
    // Equal points leave a range of zero, so they are refused, as is a block of 8 bytes, shorter
    // than the structure.
    same.levels[6] = same.levels[7] = 40;
    UCDataRef bad{static_cast<int>(sizeof(same)), &same};
    EXPECT_EQ(f.SetResult(&bad), UC_ERR_BADARG);
    UCDataRef shortRef{8, &same};
    EXPECT_EQ(f.SetResult(&shortRef), UC_ERR_BADARG);

    TestImage other = Ramp100();
    UtilFilter none(&other.desc, nullptr, UCFID_AUTOLEVEL, 0, nullptr);
    EXPECT_EQ(none.LastError(), UC_ERR_NOPARAMS);
}

TEST(AutoLevel, SixteenBitAndBandedRunsAgree)
{
    TestImage src(7, 11, UCPF_Rgb16, 4);
    src.Fill(12);
    UCAutoLevelParams p = Clip(2, 3);
    // With no destination the filter writes into its source, so both runs need their own copy.
    TestImage whole = src;
    {
        UtilFilter f(&whole.desc, nullptr, UCFID_AUTOLEVEL, sizeof(p), &p);
        ASSERT_EQ(f.Run(nullptr, UCRUN_BOTH, 0), UC_OK);
    }
    TestImage banded = src;
    {
        UtilFilter f(&banded.desc, nullptr, UCFID_AUTOLEVEL, sizeof(p), &p);
        ASSERT_EQ(f.Run(nullptr, UCRUN_BOTH, 3), UC_OK);
    }
    // The levels have to come from the whole picture before any band is stretched; levels found
    // band by band would give other bytes.
    EXPECT_EQ(banded.bytes, whole.bytes);
    // Without this, two runs that both did nothing would pass as well.
    EXPECT_NE(whole.bytes, src.bytes);
}

TEST(AutoLevel, LevelsChangedInPlaceAndHandedBackAreUsed)
{
    TestImage img = Ramp100();
    UCAutoLevelParams p = Clip(0, 0);
    UtilFilter f(&img.desc, nullptr, UCFID_AUTOLEVEL, sizeof(p), &p);
    ASSERT_EQ(f.Run(nullptr, UCRUN_ANALYSE, 0), UC_OK);
    UCDataRef ref;
    ASSERT_EQ(f.GetResult(&ref), UC_OK);
    UCLevelsResult* res = static_cast<UCLevelsResult*>(ref.data);
    EXPECT_EQ(res->levels[6], 0);
    EXPECT_EQ(res->levels[7], 99);
    // With the analysed white point 99, level 51 would become 131; the 255 expected below shows
    // that the changed value is used.
    res->levels[7] = 51;
    // The same reference goes back, so the filter has to accept data it handed out itself.
    ASSERT_EQ(f.SetResult(&ref), UC_OK);
    ASSERT_EQ(f.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
    EXPECT_EQ(img.Pixel(1, 5)[0], 255); // level 51
    EXPECT_EQ(img.Pixel(0, 5)[0], 250); // level 50: 50 * 255 / 51
}
