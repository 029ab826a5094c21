// What a CUPS queue says of itself, taken into the capability tables: papers with and without
// margins, media types as paper kinds, qualities; from descriptions made in the test and from
// the printer emulator's queue on a private scheduler.
#include <gtest/gtest.h>

#include <cstring>

#include "PhotoPrinterEmulator.h"
#include "printing/PrintSettings.h"
#include "printing/QueueCapabilities.h"

namespace
{

const std::string& Config()
{
    static const std::string folder = std::string(KESTROVA_SOURCE_DIR) + "/data/Config/";
    return folder;
}

// The media keys of the shipped configuration, each with a picture of its own to tell apart.
std::vector<MediaKeyEntry> MediaKeys()
{
    static const int pictures[5] = {};
    return {{"PlainPaper", 273, "Plain paper", &pictures[0]},
            {"PhotoPaper", 274, "Photo paper", &pictures[1]},
            {"MattePaper", 268, "Matte paper", &pictures[2]},
            {"PhotoQualityGlossyFilm", 264, "Glossy film", &pictures[3]},
            {"PostCard", 259, "Post card", &pictures[4]}};
}

CupsMediaSize Size(int32_t w, int32_t l, int32_t margin)
{
    return CupsMediaSize{"", w, l, margin, margin, margin, margin};
}

// The emulator's photo printer as its queue describes it.
CupsDestinationInfo PhotoPrinter()
{
    CupsDestinationInfo q;
    q.queue = "KestrovaPhoto";
    q.sizes = {Size(10160, 15240, 300), Size(10160, 15240, 0), Size(12700, 17780, 300),
               Size(12700, 17780, 0), Size(21000, 29700, 300)};
    q.mediaTypes = {"stationery", "photographic-glossy", "photographic-matte"};
    q.defaultMediaType = "stationery";
    q.qualities = {CUPS_QUALITY_DRAFT, CUPS_QUALITY_NORMAL, CUPS_QUALITY_HIGH};
    return q;
}

TEST(QueueCapabilities, QueueSizesBecomeTheWizardsPaperTypes)
{
    struct Case {
        int32_t w, l, type;
    };
    const Case cases[] = {
        {10160, 15240, PAPER_4x6},    {15240, 10160, PAPER_4x6},     {11360, 16440, PAPER_4x6},
        {12700, 17780, PAPER_5x7},    {21000, 29700, PAPER_A4},      {21590, 27940, PAPER_Letter},
        {10000, 14800, PAPER_HAGAKI}, {10000, 15000, PAPER_100x150}, {8890, 12700, PAPER_3_5x5},
        {20320, 25400, PAPER_8x10},   {21050, 29750, PAPER_A4},      {5080, 7620, PAPER_NONE},
        {21200, 29700, PAPER_NONE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaperTypeOfQueueSize(c.w, c.l), c.type) << c.w << " x " << c.l;
}

// The photo printer's papers in its order, borderless layouts only where it has the paper
// without margins; its media types as the paper kinds under our own titles and pictures, its
// default chosen; its three qualities with Quality chosen; and the model counts as known.
TEST(QueueCapabilities, PhotoPrinterGivesPapersKindsAndQualities)
{
    PrinterCapabilityTables t;
    ASSERT_EQ(ApplyQueueCapabilities(&t, PhotoPrinter(), MediaKeys(), Config()), 1);
    EXPECT_TRUE(t.fromQueue);
    EXPECT_EQ(t.words.modelKnown, 1);
    EXPECT_EQ(t.words.printerClass, 1);
    EXPECT_EQ(t.words.noMarginsAvailable, 1);
    ASSERT_EQ(t.paperSizeCount, 3);
    const int32_t types[] = {PAPER_4x6, PAPER_5x7, PAPER_A4};
    const bool borderless[] = {true, true, false};
    for (int k = 0; k < 3; ++k) {
        const PaperSizeEntry& row = t.paperSizes[k];
        EXPECT_EQ(row.paperType, types[k]) << k;
        EXPECT_NE(row.displayName[0], '\0') << k;
        EXPECT_EQ(PaperTakesMarginKind(row, 3), borderless[k]) << k;
        EXPECT_EQ(PaperTakesMarginKind(row, 2), borderless[k]) << k;
        EXPECT_TRUE(PaperTakesMarginKind(row, 0)) << k;
        EXPECT_TRUE(PaperTakesMarginKind(row, 1)) << k;
    }
    EXPECT_STREQ(t.paperSizes[0].displayName, "4 x 6 in");

    const std::vector<MediaKeyEntry> keys = MediaKeys();
    const struct {
        int32_t code;
        const char* title;
        const char* name;
        const void* picture;
        int32_t state;
    } kinds[] = {{273, "Plain paper", "stationery", keys[0].picture, 4},
                 {274, "Photo paper", "photographic-glossy", keys[1].picture, 1},
                 {268, "Matte paper", "photographic-matte", keys[2].picture, 1}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.paperKinds[i].mediaKind, kinds[i].code) << i;
        EXPECT_STREQ(t.paperKinds[i].title, kinds[i].title) << i;
        EXPECT_STREQ(t.paperKinds[i].mediaName, kinds[i].name) << i;
        EXPECT_EQ(t.paperKinds[i].picture, kinds[i].picture) << i;
        EXPECT_EQ(t.paperKinds[i].state, kinds[i].state) << i;
        for (int f = 0; f < KIND_FLAG_COUNT; ++f)
            EXPECT_EQ(t.paperKinds[i].flags[f], 0) << i << " flag " << f;
    }
    for (int i = 3; i < kPaperKindRows; ++i)
        EXPECT_EQ(t.paperKinds[i].state, 16) << i;
    EXPECT_EQ(t.options.speed, 1);
    EXPECT_EQ(t.options.quality, 4);
    EXPECT_EQ(t.options.best, 1);
}

// Media types that are none of our kinds get kinds of their own, titled after them and with
// their family's picture; "auto" is no paper to choose; ten types fill the nine rows; two types
// that are one of our kinds keep codes of their own; a queue without a normal quality chooses
// Speed; papers the wizard has no title for, and sizes no paper type is, are left out.
TEST(QueueCapabilities, UnknownMediaTypesAndPartialListsMapSafely)
{
    CupsDestinationInfo q;
    q.sizes = {Size(5080, 7620, 0), Size(10500, 14800, 0), Size(21000, 29700, 300)};
    q.mediaTypes = {"auto",
                    "photographic-high-gloss",
                    "photographic-glossy",
                    "stationery-heavyweight",
                    "labels",
                    "photographic-glossy-2",
                    "stationery",
                    "photographic-satin",
                    "photographic-semi-gloss",
                    "envelope",
                    "transparency"};
    q.defaultMediaType = "photographic-glossy";
    q.qualities = {CUPS_QUALITY_DRAFT, CUPS_QUALITY_HIGH};
    PrinterCapabilityTables t;
    ASSERT_EQ(ApplyQueueCapabilities(&t, q, MediaKeys(), Config()), 1);
    ASSERT_EQ(t.paperSizeCount, 1) << "the 2 x 3 in size is no paper type, A6 has no title";
    EXPECT_EQ(t.paperSizes[0].paperType, PAPER_A4);
    EXPECT_FALSE(PaperTakesMarginKind(t.paperSizes[0], 3));
    EXPECT_EQ(t.words.noMarginsAvailable, 0);

    const std::vector<MediaKeyEntry> keys = MediaKeys();
    EXPECT_STREQ(t.paperKinds[0].title, "Photographic high gloss");
    EXPECT_STREQ(t.paperKinds[0].mediaName, "photographic-high-gloss");
    EXPECT_EQ(t.paperKinds[0].picture, keys[1].picture) << "the photo family's picture";
    EXPECT_EQ(t.paperKinds[1].mediaKind, 274);
    EXPECT_EQ(t.paperKinds[1].state, 4) << "the queue's default";
    EXPECT_EQ(t.paperKinds[2].picture, keys[0].picture) << "the plain family's picture";
    EXPECT_EQ(t.paperKinds[3].picture, nullptr) << "labels belong to no family";
    EXPECT_EQ(t.paperKinds[5].mediaKind, 273);
    EXPECT_STREQ(t.paperKinds[8].mediaName, "envelope");
    for (int i = 0; i < kPaperKindRows; ++i) {
        EXPECT_EQ(t.paperKinds[i].state == 16, false) << i;
        for (int j = 0; j < i; ++j)
            EXPECT_NE(t.paperKinds[i].mediaKind, t.paperKinds[j].mediaKind) << i << " " << j;
    }
    EXPECT_EQ(t.options.speed, 4);
    EXPECT_EQ(t.options.quality, 16);
    EXPECT_EQ(t.options.best, 1);

    // A queue that lists nothing leaves the tables as the file gave them.
    PrinterCapabilityTables untouched;
    untouched.paperSizeCount = 7;
    EXPECT_EQ(ApplyQueueCapabilities(&untouched, CupsDestinationInfo{}, MediaKeys(), Config()), 0);
    EXPECT_EQ(untouched.paperSizeCount, 7);
    EXPECT_FALSE(untouched.fromQueue);
}

// The emulator's queue read through the scheduler when the printer's capabilities load: it has
// no capability file of its own, so its own description gives the tables. Another printer
// after it gets the capability file's tables back, every margin kind on every paper.
TEST(QueueCapabilities, EmulatorQueueDescribesItselfWhenCapabilitiesLoad)
{
    privatecups::PrivateCups cups;
    privatecups::PhotoPrinterEmulator emulator;
    std::string why;
    if (!cups.Start(&why) || !emulator.Start(cups, &why))
        GTEST_SKIP() << why;
    PrintSettings settings;
    SetPrinterName(settings.driverName, "Printer - IPP Everywhere");
    SetPrinterName(settings.deviceName, privatecups::PhotoPrinterEmulator::kQueue);
    SetPrinterName(settings.portName, "cups:KestrovaPhoto");
    PrinterCapabilityTables t;
    ASSERT_EQ(LoadPrinterCapabilities(&t, settings, MediaKeys(), Config()), 1);
    EXPECT_TRUE(t.usedFallback);
    EXPECT_TRUE(t.fromQueue);
    EXPECT_EQ(t.words.modelKnown, 1);
    ASSERT_EQ(t.paperSizeCount, 3);
    EXPECT_EQ(t.paperSizes[0].paperType, PAPER_4x6);
    EXPECT_TRUE(PaperTakesMarginKind(t.paperSizes[0], 3));
    EXPECT_EQ(t.paperSizes[2].paperType, PAPER_A4);
    EXPECT_FALSE(PaperTakesMarginKind(t.paperSizes[2], 3));
    EXPECT_STREQ(t.paperKinds[1].mediaName, "photographic-glossy");
    EXPECT_EQ(t.paperKinds[3].state, 16);

    PrintSettings other;
    SetPrinterName(other.driverName, "Other Brand X");
    ASSERT_EQ(LoadPrinterCapabilities(&t, other, MediaKeys(), Config()), 1);
    EXPECT_FALSE(t.fromQueue);
    EXPECT_GT(t.paperSizeCount, 3);
    for (int k = 0; k < t.paperSizeCount; ++k)
        EXPECT_EQ(t.paperSizes[k].marginKinds, kEveryMarginKind) << k;
    for (int i = 0; i < kPaperKindRows; ++i)
        EXPECT_EQ(t.paperKinds[i].mediaName[0], '\0') << i;
}

} // namespace
