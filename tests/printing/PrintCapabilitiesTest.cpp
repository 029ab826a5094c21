// Tests of the capability database: comma lists, model names, the shipped fallback file and
// model files built in the test.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "printing/PrintCapabilities.h"
#include "support/TempDir.h"

namespace
{

// The fallback test expects the numbers 273, 274, 268, 264 and 259 in paperKinds in this same
// order, and the model file test picks PlainPaper by its key, so a change here has to be carried
// into both.
std::vector<MediaKeyEntry> MediaKeys()
{
    return {{"PlainPaper", 273, "Plain paper", nullptr},
            {"PhotoPaper", 274, "Photo paper", nullptr},
            {"MattePaper", 268, "Matte paper", nullptr},
            {"PhotoQualityGlossyFilm", 264, "Glossy film", nullptr},
            {"PostCard", 259, "Post card", nullptr}};
}

// Sets the driver name and leaves the other settings at their defaults. The capability calls take
// the model from the text after the first blank, so "Maker M1" stands for model M1.
PrintSettings WithDriver(const char* driver)
{
    PrintSettings s;
    SetPrinterName(s.driverName, driver);
    return s;
}

TEST(PrintCapabilitiesTest, CommaListsCompareWholeItemsExactly)
{
    // A word has to match one whole item between commas: "A4N" does not hold A4, and "a4" differs
    // by case. Blanks belong to the item, so in "A4, A3" the second item is " A3" and a search for
    // A3 gives 0.
    const struct {
        const char* list;
        const char* word;
        int found;
    } cases[] = {{"A4,A3", "A4", 1}, {"A4N", "A4", 0},    {"a4", "A4", 0},   {"", "", 1},
                 {"A4,", "", 1},     {"A4, A3", "A3", 0}, {"A4,A3", "A3", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(IsInCommaList(c.list, c.word), c.found) << c.list << " / " << c.word;
}

TEST(PrintCapabilitiesTest, ModelNamesFromDriverNamesAreSafeFileNames)
{
    // The part before the first blank is dropped and the blanks in the rest are closed up: "VARNO
    // Model 500 Plus" becomes Model500Plus, which then names a file PrintDataBase/<model>.cfg.
    EXPECT_EQ(CapabilityModelName("VARNO Model 500 Plus"), "Model500Plus");
    EXPECT_EQ(CapabilityModelName("NoBlank"), "");
    // A slash, a backslash or a bare ".." after the blank gives the same result as a driver name
    // with no blank at all, because the model name becomes part of a file path.
    EXPECT_EQ(CapabilityModelName("X ../../etc/passwd"), "");
    EXPECT_EQ(CapabilityModelName("X a/b"), "");
    EXPECT_EQ(CapabilityModelName("X .."), "");
    EXPECT_EQ(CapabilityModelName("X Model\\1"), "");
    // Dots, underscores and hyphens inside a name are kept, so refusing ".." must not turn into
    // refusing each dot.
    EXPECT_EQ(CapabilityModelName("X v1.2_a-b"), "v1.2_a-b");
}

TEST(PrintCapabilitiesTest, ShippedFallbackFileGivesItsTables)
{
    // This reads the configuration in the source tree, not a copy made by the test. Editing the
    // papers, kinds or options in those data files means editing the expectations below.
    const std::string config = std::string(KESTROVA_SOURCE_DIR) + "/data/Config/";
    PrinterCapabilityTables t;
    ASSERT_EQ(LoadPrinterCapabilities(&t, WithDriver("Other Brand X"), MediaKeys(), config), 1);
    EXPECT_TRUE(t.usedFallback);
    // Across these tests the class is 0 for a foreign driver name without a model file, 1 when the
    // model's own file was used, and 2 for the maker's prefix without such a file.
    EXPECT_EQ(t.words.printerClass, 0);
    EXPECT_EQ(t.words.modelKnown, 0);
    EXPECT_EQ(t.words.noMarginsAvailable, 1);
    // The fallback file's papers, in its order: the sheets, then two rolls.
    const int32_t papers[] = {PAPER_A4,    PAPER_Letter, PAPER_4x6, PAPER_5x7, PAPER_8x10,
                              PAPER_3_5x5, PAPER_HAGAKI, PAPER_R89, PAPER_R100};
    // The count is asserted before the loop so that entries are not compared when fewer than nine
    // were filled in.
    ASSERT_EQ(t.paperSizeCount, 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(t.paperSizes[i].paperType, papers[i]) << i;
        // Indexes 7 and 8 are the rolls R89 and R100 and carry state 1; the seven sheets before
        // them carry 16.
        EXPECT_EQ(t.paperSizes[i].rollOptionState, i >= 7 ? 1 : 16) << i;
    }
    EXPECT_STREQ(t.paperSizes[0].displayName, "A4");
    // The picture is checked only if its file is there, so a source tree without that thumbnail
    // still passes, while a file that exists has to load.
    if (std::filesystem::exists(t.paperSizes[0].thumbnailFile)) {
        EXPECT_NE(t.paperSizes[0].thumbnail.pixels, nullptr) << t.paperSizes[0].thumbnailFile;
    }
    EXPECT_EQ(t.paperSizes[0].rollOptionState, 16);
    const int32_t media[] = {273, 274, 268, 264, 259};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t.paperKinds[i].mediaKind, media[i]);
    // The states read the same for kinds and options: 4 is the chosen entry, 1 is offered but not
    // chosen, 16 is not offered. Five kinds are filled in, so index 5 is the first one left at 16.
    EXPECT_EQ(t.paperKinds[1].state, 4);
    EXPECT_EQ(t.paperKinds[0].state, 1);
    EXPECT_EQ(t.paperKinds[5].state, 16);
    EXPECT_EQ(t.paperKinds[0].flags[KIND_NO_FULL], 1);
    EXPECT_EQ(t.paperKinds[3].flags[KIND_NO_AUTOCORRECT], 1);
    EXPECT_EQ(t.options.quality, 4);
    EXPECT_EQ(t.options.speed, 1);
    EXPECT_EQ(t.options.best, 1);
    // The maker's prefix without a model file: class 2.
    PrinterCapabilityTables known;
    LoadPrinterCapabilities(&known, WithDriver("VARNO Unknown Model"), MediaKeys(), config);
    EXPECT_EQ(known.words.printerClass, 2);
    EXPECT_EQ(known.paperSizeCount, 9) << "the fallback is never filtered by the driver";
    // The tables passed in still hold the result of the call before, so the 0 has to come from the
    // settings without a driver name and not from what the tables contain.
    EXPECT_EQ(LoadPrinterCapabilities(&known, PrintSettings{}, MediaKeys(), config), 0);
    PrinterCapabilityTables bare;
    LoadPrinterCapabilities(&bare, WithDriver("Other Brand X"), MediaKeys(),
                            config.substr(0, config.size() - 1));
    EXPECT_EQ(bare.paperSizeCount, 9) << "the folder without its closing separator";
}

TEST(PrintCapabilitiesTest, ModelFileOptionsKindsAndBounds)
{
    TempDir dir;
    // The list names A4 a hundred times, far more than the nine papers of the shipped file. The
    // first item is added without a comma so that the list does not begin with a blank item.
    std::string sizes;
    for (int i = 0; i < 100; ++i)
        sizes += i == 0 ? "A4" : ",A4";
    // File name, section name and the model part of "Maker M1" have to agree on M1. The reason
    // table in the next test shows that a file with only a section M2 counts as naming no paper.
    dir.Write("Config/PrintDataBase/M1.cfg", "[M1]\nAvailablePaperSize=" + sizes +
                                                 "\nAvailablePrintOption=Speed,Best\n"
                                                 "AvailablePaperKind=PlainPaper\n"
                                                 "AvailableNoMargins=FALSE\n");
    dir.Write("Config/VRKS3.CFG", "[PaperSize]\nA4Title=A4\nA4Thumbnail=paper/A4.tga\n");
    PrinterCapabilityTables t;
    ASSERT_EQ(
        LoadPrinterCapabilities(&t, WithDriver("Maker M1"), MediaKeys(), dir.Path() + "Config/"),
        1);
    EXPECT_FALSE(t.usedFallback);
    EXPECT_EQ(t.words.modelKnown, 1);
    EXPECT_EQ(t.words.printerClass, 1);
    EXPECT_EQ(t.words.noMarginsAvailable, 0);
    // The file lists Speed and Best but not Quality. Quality therefore goes to 16, and the choice
    // that the fallback file gives to Quality falls to Speed, leaving Best at 1.
    EXPECT_EQ(t.options.speed, 4);
    EXPECT_EQ(t.options.quality, 16);
    EXPECT_EQ(t.options.best, 1);
    EXPECT_EQ(t.paperKinds[0].state, 4) << "a single kind is itself the chosen one";
    EXPECT_EQ(t.paperSizeCount, 0) << "without the driver library no paper code is offered";
}

// A model's own file that is there but cannot serve gives the fallback's tables and a line
// naming the file and why; a model without a file, and a good file, give none.
TEST(PrintCapabilitiesTest, AModelFileThatCannotServeIsNamedWithItsReason)
{
    const std::string shipped = std::string(KESTROVA_SOURCE_DIR) + "/data/Config/";
    const struct {
        const char* name;
        const char* content; // nullptr: a FIFO; "": no file at all
        const char* said;    // in the problem; nullptr: no problem
    } cases[] = {
        {"good", "[M1]\nAvailablePaperSize=A4\n", nullptr},
        {"none", "", nullptr},
        {"no papers", "[M1]\nAvailableNoMargins=TRUE\n", "names no paper"},
        {"other section", "[M2]\nAvailablePaperSize=A4\n", "names no paper"},
        {"binary", "\x01\xff\x7f\n\xc3(\n[\n=", "names no paper"},
        {"fifo", nullptr, "not a regular file"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string config = dir.Path() + "Config/";
        std::filesystem::create_directories(config + "PrintDataBase");
        // The loader looks for the fallback in the same configuration folder as the model file.
        // Without this copy the rows with a bad model file would have no tables to fall back on,
        // and the call could not return 1.
        std::filesystem::copy_file(shipped + "PrintDataBase/DefaultPrinter.cfg",
                                   config + "PrintDataBase/DefaultPrinter.cfg");
        const std::string file = config + "PrintDataBase/M1.cfg";
        // Opening a FIFO for reading normally blocks until a writer appears. The loader has to
        // look at the file type before it opens the file, or this row would hang instead of
        // failing.
        if (c.content == nullptr)
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
        else if (*c.content != '\0')
            dir.Write("Config/PrintDataBase/M1.cfg", c.content);
        PrinterCapabilityTables t;
        ASSERT_EQ(LoadPrinterCapabilities(&t, WithDriver("Maker M1"), MediaKeys(), config), 1)
            << c.name;
        if (c.said == nullptr) {
            EXPECT_EQ(t.modelFileProblem, "") << c.name;
            continue;
        }
        EXPECT_TRUE(t.usedFallback) << c.name;
        // The whole path is searched for, not just M1.cfg, so the message has to say which folder
        // the file is in.
        EXPECT_NE(t.modelFileProblem.find(file), std::string::npos) << t.modelFileProblem;
        EXPECT_NE(t.modelFileProblem.find(c.said), std::string::npos) << t.modelFileProblem;
        // GoogleTest allows one stderr capture at a time, so the capture is closed two lines down,
        // before the next row can open another.
        testing::internal::CaptureStderr();
        TellCapabilityFileProblem(t);
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
        EXPECT_NE(told.find(t.modelFileProblem), std::string::npos) << told;
    }
}

TEST(PrintCapabilitiesTest, DpofLayoutsFollowTheCapabilityWords)
{
    TempDir dir;
    // A bare value gets the Localize text and the extension: idx becomes /kvt/idx_L.kvf. A value
    // that already ends in .kvf is taken without the Localize text, with backslashes turned round:
    // sub\lt.kvf becomes /kvt/sub/lt.kvf.
    dir.Write("Config/VRKS3.CFG", "[DPOFLayout]\nLocalize=_L\nA4Index=idx\n"
                                  "A4StandardNoMargins=nm\nA4StandardFull=full\n"
                                  "LetterIndex=sub\\lt.kvf\nLetterStandard=std\n");
    PrinterCapabilityTables t;
    t.paperSizeCount = 2;
    t.paperSizes[0].paperType = PAPER_A4;
    t.paperSizes[1].paperType = PAPER_Letter;
    // This word selects the NoMargins key, which A4 has and Letter lacks. The call returns 0 for
    // Letter, yet the layouts resolved before that point stay in the tables, as the next three
    // checks show.
    t.words.noMarginsAvailable = 1;
    const std::string config = dir.Path() + "Config/";
    EXPECT_EQ(LoadDpofLayouts(&t, config, "/kvt/"), 0) << "Letter has no no-margins layout";
    EXPECT_STREQ(t.paperSizes[0].indexLayout, "/kvt/idx_L.kvf");
    EXPECT_STREQ(t.paperSizes[0].standardLayout, "/kvt/nm_L.kvf");
    EXPECT_STREQ(t.paperSizes[1].indexLayout, "/kvt/sub/lt.kvf");
    // With both words off the plain Standard key is wanted. A4 has just the NoMargins and Full
    // variants, so it fails, while Letter in the same slot succeeds with std.
    t.words.noMarginsAvailable = 0;
    t.words.fullPrintAvailable = 0;
    t.paperSizeCount = 1;
    EXPECT_EQ(LoadDpofLayouts(&t, config, "/kvt/"), 0) << "A4 has no plain standard layout";
    t.paperSizes[0].paperType = PAPER_Letter;
    EXPECT_EQ(LoadDpofLayouts(&t, config, "/kvt/"), 1);
    EXPECT_STREQ(t.paperSizes[0].standardLayout, "/kvt/std_L.kvf");
    dir.Write("Config/VRKS3.CFG", "[DPOFLayout]\nA4Index=idx\n");
    EXPECT_EQ(LoadDpofLayouts(&t, config, "/kvt/"), 0) << "no Localize text";
}

// Paths in the configuration stay inside the shared layout folder: a value that is absolute,
// names a drive or climbs out of the folder is refused like a missing one.
TEST(PrintCapabilitiesTest, DpofLayoutPathsStayInsideTheLayoutFolder)
{
    TempDir dir;
    // A ".." may undo a folder named earlier in the value: sub\..\in.kvf gives /kvt/in.kvf. In
    // sub\..\..\x.kvf the second ".." would leave /kvt/, so the value is refused.
    struct Case {
        const char* value;
        const char* resolved; // null: refused
    } cases[] = {{"sub\\in.kvf", "/kvt/sub/in.kvf"}, {"sub\\..\\in.kvf", "/kvt/in.kvf"},
                 {"..\\..\\etc\\passwd", nullptr},   {"sub\\..\\..\\x.kvf", nullptr},
                 {"/etc/passwd", nullptr},           {"C:\\layouts\\lt.kvf", nullptr}};
    for (const Case& c : cases) {
        // The standard layout is good in each row, so the return value depends on the index path
        // alone.
        dir.Write("Config/VRKS3.CFG", std::string("[DPOFLayout]\nLocalize=_L\nA4Index=") + c.value +
                                          "\nA4Standard=std\n");
        // Fresh tables for each row keep a path resolved in an earlier row from satisfying the
        // comparison below.
        PrinterCapabilityTables t;
        t.paperSizeCount = 1;
        t.paperSizes[0].paperType = PAPER_A4;
        EXPECT_EQ(LoadDpofLayouts(&t, dir.Path() + "Config/", "/kvt/"), c.resolved ? 1 : 0)
            << c.value;
        if (c.resolved) {
            EXPECT_STREQ(t.paperSizes[0].indexLayout, c.resolved) << c.value;
        }
    }
}

} // namespace
