// What a driverless queue says of itself, read from a real scheduler: a private cupsd with a
// queue made the driverless way on the printer emulator. Skipped where cupsd or the emulator
// cannot run here.
#include <gtest/gtest.h>

#include <algorithm>

#include "PhotoPrinterEmulator.h"
#include "platform/CupsDestination.h"

namespace
{

using privatecups::PhotoPrinterEmulator;
using privatecups::PrivateCups;

class CupsDestinationTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        std::string why;
        if (!cups_.Start(&why) || !emulator_.Start(cups_, &why))
            GTEST_SKIP() << why;
    }
    void TearDown() override { emulator_.Stop(); }

    PrivateCups cups_;
    PhotoPrinterEmulator emulator_;
};

bool HasSize(const CupsDestinationInfo& info, int32_t w, int32_t l, bool borderless)
{
    return std::any_of(info.sizes.begin(), info.sizes.end(), [&](const CupsMediaSize& s) {
        return s.width == w && s.length == l && s.Borderless() == borderless;
    });
}

TEST_F(CupsDestinationTest, QueueTellsItsPapersMediaTypesQualitiesAndResolutions)
{
    CupsDestinationInfo info;
    std::string why;
    ASSERT_TRUE(ReadCupsDestination(PhotoPrinterEmulator::kQueue, &info, &why)) << why;
    EXPECT_TRUE(info.SaysAnything());
    struct Case {
        int32_t w, l;
        bool borderless, listed;
    };
    const Case cases[] = {{10160, 15240, true, true},  {10160, 15240, false, true},
                          {12700, 17780, true, true},  {12700, 17780, false, true},
                          {21000, 29700, false, true}, {21000, 29700, true, false}};
    for (const Case& c : cases)
        EXPECT_EQ(HasSize(info, c.w, c.l, c.borderless), c.listed)
            << c.w << " x " << c.l << (c.borderless ? " borderless" : " with margins");
    EXPECT_EQ(info.mediaTypes, (std::vector<std::string>{"stationery", "photographic-glossy",
                                                         "photographic-matte"}));
    EXPECT_EQ(info.qualities,
              (std::vector<int>{CUPS_QUALITY_DRAFT, CUPS_QUALITY_NORMAL, CUPS_QUALITY_HIGH}));
    EXPECT_FALSE(info.resolutions.empty());
    EXPECT_TRUE(info.accepting);
    EXPECT_NE(info.state, CUPS_STATE_STOPPED);
    EXPECT_EQ(CupsQueueRefusal(info), "");

    // The queue's A4 has margins only: asking it for a borderless A4 finds nothing, while
    // asking for 4x6 either way finds the size that was asked for.
    CupsMediaSize size;
    EXPECT_FALSE(ChooseCupsMediaSize(info, 2100, 2970, true, &size));
    ASSERT_TRUE(ChooseCupsMediaSize(info, 2100, 2970, false, &size));
    EXPECT_EQ(size.bottom, 500);
    ASSERT_TRUE(ChooseCupsMediaSize(info, 1016, 1524, true, &size));
    EXPECT_TRUE(size.Borderless());
    ASSERT_TRUE(ChooseCupsMediaSize(info, 1524, 1016, false, &size)) << "landscape way round";
    EXPECT_FALSE(size.Borderless());
    // The layouts' 4 x 6 in card goes on the queue's 4 x 6 in paper.
    ASSERT_TRUE(ChooseCupsMediaSize(info, 1136, 1644, true, &size));
    EXPECT_EQ(size.width, 10160);
    EXPECT_TRUE(size.Borderless());
}

// A queue that is gone, paused or refusing jobs is told apart, and the reason names the queue
// and carries its owner's words.
TEST_F(CupsDestinationTest, GonePausedAndRefusingQueuesSayWhy)
{
    CupsDestinationInfo info;
    std::string why;
    EXPECT_FALSE(ReadCupsDestination("KestrovaNoSuchQueue", &info, &why));
    EXPECT_NE(why.find("\"KestrovaNoSuchQueue\" is gone"), std::string::npos) << why;

    ASSERT_TRUE(privatecups::Run(std::string("cupsdisable -r 'out of photo paper' ") +
                                 PhotoPrinterEmulator::kQueue));
    ASSERT_TRUE(ReadCupsDestination(PhotoPrinterEmulator::kQueue, &info, &why)) << why;
    EXPECT_EQ(info.state, CUPS_STATE_STOPPED);
    EXPECT_EQ(CupsQueueRefusal(info),
              "the printer queue \"KestrovaPhoto\" is paused: out of photo paper");

    // The owner's words are one line of a message, however long they were.
    ASSERT_TRUE(privatecups::Run("cupsdisable -r '" + std::string(250, 'w') + "' " +
                                 PhotoPrinterEmulator::kQueue));
    ASSERT_TRUE(ReadCupsDestination(PhotoPrinterEmulator::kQueue, &info, &why)) << why;
    EXPECT_EQ(info.stateMessage, std::string(160, 'w') + "...");

    ASSERT_TRUE(privatecups::Run(std::string("cupsenable ") + PhotoPrinterEmulator::kQueue));
    ASSERT_TRUE(privatecups::Run(std::string("cupsreject -r 'being moved' ") +
                                 PhotoPrinterEmulator::kQueue));
    ASSERT_TRUE(ReadCupsDestination(PhotoPrinterEmulator::kQueue, &info, &why)) << why;
    EXPECT_FALSE(info.accepting);
    EXPECT_EQ(CupsQueueRefusal(info),
              "the printer queue \"KestrovaPhoto\" does not accept jobs: being moved");
}

} // namespace

namespace
{

TEST(CupsJobChoices, ResolutionFollowsQualityWithinTheQueuesOwn)
{
    struct Case {
        std::vector<int> offered;
        int byDefault, quality, wanted, expected;
    };
    const Case cases[] = {
        {{300, 600}, 300, CUPS_QUALITY_HIGH, 0, 600},
        {{300, 600}, 300, CUPS_QUALITY_NORMAL, 0, 300},
        {{300, 600}, 300, CUPS_QUALITY_DRAFT, 0, 300},
        {{300, 600}, 0, CUPS_QUALITY_NORMAL, 0, 600},
        {{300, 600}, 300, CUPS_QUALITY_HIGH, 300, 300},
        {{300, 600}, 300, CUPS_QUALITY_NORMAL, 450, 300},
        {{300, 600, 2400}, 300, CUPS_QUALITY_HIGH, 0, 600},
        {{2400}, 2400, CUPS_QUALITY_NORMAL, 0, 1200},
        {{}, 0, CUPS_QUALITY_HIGH, 0, 360},
    };
    for (const Case& c : cases) {
        CupsDestinationInfo info;
        info.resolutions = c.offered;
        info.defaultResolution = c.byDefault;
        EXPECT_EQ(ChooseCupsResolution(info, c.quality, c.wanted), c.expected)
            << "quality " << c.quality << " wanted " << c.wanted << " default " << c.byDefault;
    }
}

// A borderless page reaches past the paper as the layouts expect (36 units at the sides, 42
// above, 72 below) and the document's page is the paper cut from its middle; a page with
// margins is the paper with the queue's margins as its printable area; the layouts' 4 x 6 in
// card is scaled onto plain 4 x 6 in paper, covering it without margins and fitting on it
// with them.
TEST(CupsJobChoices, PageGeometryOfBorderlessAndBorderedSizes)
{
    PrinterCaps caps;
    CupsPagePlacement at;
    const CupsMediaSize borderless{"na_index-4x6_4x6in", 10160, 15240, 0, 0, 0, 0};
    CupsPageCaps(borderless, 1016, 1524, 360, false, &caps, &at);
    EXPECT_EQ(caps.physicalWidth, 1440 + 72);
    EXPECT_EQ(caps.physicalHeight, 2160 + 114);
    EXPECT_EQ(caps.physicalOffsetX, 0);
    EXPECT_EQ(caps.physicalOffsetY, 0);
    EXPECT_EQ(caps.horzRes, caps.physicalWidth);
    EXPECT_EQ(caps.vertRes, caps.physicalHeight);
    EXPECT_EQ(at.mediaWidth, 1440);
    EXPECT_EQ(at.mediaHeight, 2160);
    EXPECT_DOUBLE_EQ(at.scale, 1.0);
    EXPECT_DOUBLE_EQ(at.offsetX, -36);
    EXPECT_DOUBLE_EQ(at.offsetY, -42);

    const CupsMediaSize a4{"iso_a4_210x297mm", 21000, 29700, 300, 300, 300, 500};
    CupsPageCaps(a4, 2100, 2970, 254, false, &caps, &at);
    EXPECT_EQ(caps.physicalWidth, 2100);
    EXPECT_EQ(caps.physicalHeight, 2970);
    EXPECT_EQ(caps.physicalOffsetX, 30);
    EXPECT_EQ(caps.physicalOffsetY, 30);
    EXPECT_EQ(caps.horzRes, 2100 - 60);
    EXPECT_EQ(caps.vertRes, 2970 - 80);
    EXPECT_DOUBLE_EQ(at.scale, 1.0);
    EXPECT_DOUBLE_EQ(at.offsetX, 0);
    EXPECT_DOUBLE_EQ(at.offsetY, 0);

    CupsPageCaps(a4, 2100, 2970, 254, true, &caps, &at);
    EXPECT_EQ(caps.physicalWidth, 2970);
    EXPECT_EQ(caps.physicalHeight, 2100);
    EXPECT_EQ(caps.horzRes, 2970 - 80);
    EXPECT_EQ(caps.vertRes, 2100 - 60);
    EXPECT_EQ(at.mediaWidth, 2970);

    // The card (113.6 x 164.4 mm) on 4 x 6 in: without margins the card's paper covers the
    // whole 4 x 6 (its height fits, its width runs over), with margins it fits inside.
    CupsPageCaps(borderless, 1136, 1644, 254, false, &caps, &at);
    EXPECT_NEAR(at.scale, 1524.0 / 1644, 1e-3);
    const double cardW = 1136 * at.scale, cardH = 1644 * at.scale;
    EXPECT_NEAR(cardH, 1524, 1);
    EXPECT_GT(cardW, 1016);
    EXPECT_NEAR(at.offsetX + at.scale * (25 + 1136 / 2.0), 1016 / 2.0, 1);
    const CupsMediaSize bordered{"na_index-4x6_4x6in", 10160, 15240, 300, 300, 300, 300};
    CupsPageCaps(bordered, 1136, 1644, 254, false, &caps, &at);
    EXPECT_NEAR(at.scale, 1016.0 / 1136, 1e-3);
    EXPECT_NEAR(at.offsetX, 0, 1);
    EXPECT_NEAR(at.offsetY + 1644 * at.scale / 2, 1524 / 2.0, 1);
}

// The job's attributes: zero margins for a borderless size, the media type inside media-col,
// the quality and the copies; a media type that is no plain keyword never reaches the option
// text, where it could add attributes of its own.
TEST(CupsJobChoices, JobAttributesCarryTheChoicesAndNothingSmuggled)
{
    CupsJobRequest r;
    r.size = CupsMediaSize{"na_index-4x6_4x6in", 10160, 15240, 0, 0, 0, 0};
    r.mediaType = "photographic-glossy";
    r.quality = CUPS_QUALITY_HIGH;
    r.copies = 3;
    const auto options = CupsJobOptions(r);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"media-col", "{media-size={x-dimension=10160 y-dimension=15240} media-bottom-margin=0 "
                      "media-left-margin=0 media-right-margin=0 media-top-margin=0 "
                      "media-type=photographic-glossy}"},
        {"print-quality", "5"},
        {"copies", "3"}};
    EXPECT_EQ(options, expected);

    for (const char* bad : {"glossy} copies=99 {", "Photo Paper", "x\"y", "", "-glossy"}) {
        r.mediaType = bad;
        r.quality = 0;
        r.copies = 0;
        const auto o = CupsJobOptions(r);
        ASSERT_EQ(o.size(), 2u) << bad;
        EXPECT_EQ(o[0].second.find("media-type"), std::string::npos) << bad;
        EXPECT_EQ(o[1], (std::pair<std::string, std::string>{"copies", "1"}));
    }
}

} // namespace
