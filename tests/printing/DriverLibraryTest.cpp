// Tests of the driver-settings calls against our settings library loaded from the install
// folder: paper codes per source, writes read back, refusals and the printer geometry.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "common/Result.h"
#include "printing/DriverSettings.h"
#include "printing/PrintCapabilities.h"
#include "support/TempDir.h"

namespace
{

// Checks the driver-settings calls end to end: the environment points them at the installed
// library, a profile and the file printer, and each test works on the one printer record that
// settings_ holds. SetUp must list the printers first, then load the library for the listed
// record, and only then fill the settings from it. Tests change fields of settings_, write them to
// the record and judge what a fresh fill reads back. The last tests build on the same loaded
// library to fill the capability tables, and compare a text dump of them with a recorded file.
class DriverLibraryTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Qt keeps references to argc and argv for as long as the application lives, so they are
        // static. The application is made once per process and never deleted, because later tests
        // reuse it.
        static int argc = 1;
        static char name[] = "test_printing";
        static char* argv[] = {name, nullptr};
        if (QGuiApplication::instance() == nullptr)
            new QGuiApplication(argc, argv);
        // A library still loaded from an earlier test would make the load below return 0 instead
        // of 1, so it is dropped first.
        FreeDriverSettingsLibrary();
        ASSERT_EQ(GetPrinterList(&settings_, nullptr, 0), 0);
        ASSERT_EQ(LoadDriverSettingsLibrary(settings_.printerInfo), 1)
            << "the library is built into " << KESTROVA_INSTALL_DIR "/drivers/";
        // The record pointer is kept aside and put back after the fill, so that settings_ still
        // holds the record whatever the fill leaves in that field. WriteAndReadBack does the same.
        PrinterInfo* info = settings_.printerInfo;
        ASSERT_EQ(FillPrintSettings(&settings_, info), 0);
        settings_.printerInfo = info;
    }
    void TearDown() override
    {
        FreePrintSettings(&settings_);
        FreeDriverSettingsLibrary();
    }
    // Writes, then reads the settings back from the new record, as a print start does.
    int WriteAndReadBack(PrintSettings* s, int mark)
    {
        // The fill runs even when the write failed, but the write's error is the one returned. A
        // successful write puts a new devMode into the record, so the fill reads what was stored
        // and not the values the caller asked for.
        const int result = WriteDriverSettings(s, s->printerInfo, mark, 1);
        PrinterInfo* info = s->printerInfo;
        const int filled = FillPrintSettings(s, info);
        s->printerInfo = info;
        return result != 0 ? result : filled;
    }

    // As members these are constructed before SetUp and destroyed after TearDown, so the library
    // is loaded and freed while they are in force. They stand before settings_, which is therefore
    // destroyed first.
    ScopedEnv install_{"KESTROVA_INSTALL_DIR", KESTROVA_INSTALL_DIR};
    ScopedEnv profile_{"KESTROVA_DRIVER_PROFILE", KESTROVA_SOURCE_DIR "/data/drivers/vrset32.ini"};
    ScopedEnv sources_{"KESTROVA_PRINTER_SOURCES", "file"};
    PrintSettings settings_;
};

TEST_F(DriverLibraryTest, ServesTheMakersPrinterWithItsProfileDefaults)
{
    EXPECT_EQ(IsDriverSettingsAvailable(settings_.printerInfo), 1);
    EXPECT_EQ(settings_.paperSource, 7);
    EXPECT_EQ(settings_.paperCode, 9);
    EXPECT_EQ(settings_.mediaCode, 274);
    EXPECT_EQ(settings_.resolutionX, 360) << "the profile's resolution reaches the device";
    EXPECT_EQ(LoadDriverSettingsLibrary(settings_.printerInfo), 0) << "never loaded twice";
}

// Each list call is tried with enough room and, for papers and media, with too little. A short
// buffer is refused with ERR_PRINTER instead of being given a cut list: nine codes do not go into
// five places.
TEST_F(DriverLibraryTest, PaperCodesPerSource)
{
    int32_t list[255];
    ASSERT_EQ(GetDriverPaperCodes(list, 255, settings_.printerInfo, 7), 0);
    const int32_t expected[] = {8, 9, 1, 269, 263, 284, 268, 281, 256};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(list[i], expected[i]);
    EXPECT_EQ(GetDriverPaperCodes(list, 255, settings_.printerInfo, 300), ERR_PRINTER);
    // A refused source also puts -1 at the head of the list, so the codes of the previous call
    // cannot be taken for an answer.
    EXPECT_EQ(list[0], -1);
    EXPECT_EQ(GetDriverPaperCodes(list, 5, settings_.printerInfo, 7), ERR_PRINTER);
    // The array starts zeroed, so a zero in media[5] means that no sixth code was delivered.
    uint16_t media[8] = {};
    ASSERT_EQ(GetDriverMediaList(media, 8, settings_.printerInfo), 0);
    EXPECT_EQ(media[0], 273);
    EXPECT_EQ(media[5], 0);
    EXPECT_EQ(GetDriverMediaList(media, 2, settings_.printerInfo), ERR_PRINTER);
    uint8_t ink[4];
    ASSERT_EQ(GetDriverInkInfo(ink, 4, settings_.printerInfo), 0);
    EXPECT_EQ(ink[0], 18);
    EXPECT_EQ(ink[1], 52);
    EXPECT_EQ(ink[2], 0);
    int32_t length = 0;
    EXPECT_EQ(GetDriverRangeValue(&length, settings_.printerInfo), 1);
    EXPECT_EQ(length, 890);
    char folder[64];
    EXPECT_EQ(GetDriverWorkFolder(folder, sizeof(folder), settings_.printerInfo), ERR_PRINTER)
        << "the profile names no work folder";
}

TEST_F(DriverLibraryTest, WritesReadBack)
{
    // The first seven numbers are what is asked for, the want fields what must come back. A
    // wantWidth of 0 means that the width is not checked, as for the cut-sheet cases.
    struct Case {
        const char* name;
        int16_t source, code, width, length, quality, best, media;
        int16_t wantSource, wantCode, wantWidth, wantQualityOption;
    };
    const Case cases[] = {
        {"unknown source as automatic", 300, 9, 0, 0, 1, 0, 273, 7, 9, 0, 0},
        {"roll width clamped down", 257, 256, 3500, 3000, 1, 0, 274, 257, 256, 3290, 0},
        {"roll width clamped up", 257, 256, 500, 3000, 1, 0, 274, 257, 256, 890, 0},
        {"best quality on a best media", 7, 9, 0, 0, -1, 1, 274, 7, 9, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share settings_, and each read back overwrites it, so all the inputs are set
        // again for each case; otherwise a clamped width or a replaced source would leak into the
        // next one.
        PrintSettings& s = settings_;
        s.paperSource = c.source;
        s.paperCode = c.code;
        s.paperWidth = c.width;
        s.paperLength = c.length;
        s.quality = c.quality;
        s.bestQualityFlag = c.best;
        s.mediaCode = c.media;
        s.printMode = -1;
        ASSERT_EQ(WriteAndReadBack(&s, 0), 0);
        EXPECT_EQ(s.paperSource, c.wantSource);
        EXPECT_EQ(s.paperCode, c.wantCode);
        if (c.wantWidth != 0) {
            EXPECT_EQ(s.paperWidth, c.wantWidth);
        }
        EXPECT_EQ(s.qualityOption, c.wantQualityOption);
        EXPECT_EQ(s.mediaCode, c.media);
        // Widths are in tenths of a millimetre, 254 to the inch, and the page is in dots at 360
        // per inch; adding 127 rounds to the nearest dot. The width 3290 gives 4663 dots, and 4735
        // with the overhang; 890 gives 1261 and 1333.
        if (c.code == 256) {
            // The roll's width and the overhang of its layouts at both sides, 36 units each.
            EXPECT_EQ(s.pageRect.right, (c.wantWidth * 360 + 127) / 254 + 72)
                << "the roll's width reaches the page";
        }
    }
}

TEST_F(DriverLibraryTest, RefusedWritesAreMarkedOrReported)
{
    TempDir dir;
    std::string profile = "[FilePrinter]\nSources=7\nPaperCodes_7=9\nMedia=274\nMaxCopies=9\n"
                          "Resolution=360\nDefaultPaper=9\nDefaultMedia=274\nRefuseItems=10\n";
    // SetUp has already loaded the library under the shipped profile, so this test relies on the
    // profile being looked up again at the write. The folder is declared before the variable and
    // so outlives it.
    ScopedEnv env("KESTROVA_DRIVER_PROFILE", dir.Write("p.ini", profile).c_str());
    PrintSettings& s = settings_;
    s.driverCopies = 3;
    s.paperSource = 7;
    s.paperCode = 9;
    s.quality = 2;
    s.mediaCode = 274;
    // Only the address is compared, never read through, so it does not matter what becomes of the
    // old record once a write succeeds.
    const PrinterDevMode* before = s.printerInfo->devMode;
    EXPECT_EQ(WriteDriverSettings(&s, s.printerInfo, 0, 1), ERR_PRINTERSETTING);
    EXPECT_EQ(s.printerInfo->devMode, before) << "a refused write changes no record";
    // The same write with the mark argument set to 1 succeeds: the refused item is reported by
    // driverCopies becoming -1, and the remaining items go into a new record.
    EXPECT_EQ(WriteDriverSettings(&s, s.printerInfo, 1, 1), 0);
    EXPECT_EQ(s.driverCopies, -1);
    EXPECT_NE(s.printerInfo->devMode, before);
    // A fresh object is filled, because s still holds the quality of 2 that was asked for and
    // would prove nothing.
    PrintSettings back;
    ASSERT_EQ(FillPrintSettings(&back, s.printerInfo), 0);
    EXPECT_EQ(back.quality, 2) << "the later items were still written";
}

} // namespace

namespace
{

TEST_F(DriverLibraryTest, ShippedFilePrinterCapabilitiesWithTheLibrary)
{
    // The rows of the filled table do not follow the order of these keys: media 274 is at index 1
    // here and in row 2 below.
    const std::vector<MediaKeyEntry> keys = {
        {"PlainPaper", 273, "Plain paper", nullptr},
        {"PhotoPaper", 274, "Photo paper", nullptr},
        {"MattePaper", 268, "Matte paper", nullptr},
        {"PhotoQualityGlossyFilm", 264, "Glossy film", nullptr},
        {"PostCard", 259, "Post card", nullptr}};
    PrinterCapabilityTables t;
    ASSERT_EQ(LoadPrinterCapabilities(&t, settings_, keys,
                                      std::string(KESTROVA_SOURCE_DIR) + "/data/Config/"),
              1);
    EXPECT_FALSE(t.usedFallback);
    EXPECT_EQ(t.words.printerClass, 1);
    EXPECT_EQ(t.words.modelKnown, 1);
    ASSERT_EQ(t.paperSizeCount, 13) << "every listed paper's code is offered by the driver";
    EXPECT_EQ(t.paperSizes[7].paperType, PAPER_R89);
    EXPECT_EQ(t.paperSizes[7].excludedLayouts[0], 3001);
    EXPECT_EQ(t.inkSet, 2) << "ink bytes 0x12 0x34";
    EXPECT_EQ(t.paperKinds[2].mediaKind, 274);
    EXPECT_EQ(t.paperKinds[2].state, 4) << "ink set 2 chooses the photo paper";
    EXPECT_EQ(t.paperKinds[1].state, 1);
    EXPECT_EQ(t.paperKinds[1].flags[KIND_PRINTMODE_UP], 1) << "the ink set's print-mode list";
    EXPECT_EQ(t.paperKinds[1].flags[KIND_ALERT1], 1);
    EXPECT_EQ(t.paperKinds[3].flags[KIND_NO_AUTOCORRECT], 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t.paperKinds[i].flags[KIND_NOT_OFFERED], 0) << "the driver lists every media";
    EXPECT_EQ(t.options.quality, 4);
}

// Every word, row and picture the database filled, one line each, for comparing whole tables.
std::string DumpCapabilityTables(const PrinterCapabilityTables& t, const std::string& config)
{
    std::ostringstream o;
    // Strips the configuration folder from the front of a path, so that the recorded text does not
    // depend on where the sources lie. Other paths stay whole.
    const auto relative = [&](const std::string& path) {
        return path.rfind(config, 0) == 0 ? path.substr(config.size()) : path;
    };
    const auto picture = [](const DibImage& d) {
        if (d.pixels == nullptr)
            return std::string("none");
        // The stride is asked for in bits, 24 a pixel, and includes the padding at the end of a
        // row, so padding bytes are hashed too. The height of a top-down DIB is negative, hence
        // the absolute value.
        const size_t bytes = GetDibStride(static_cast<size_t>(d.header.biWidth) * 24) *
                             static_cast<size_t>(std::abs(d.header.biHeight));
        // This is 32-bit FNV-1a: xor first, then multiply, wrapping in unsigned arithmetic.
        // Changing the order or the constants would change the recorded line of each picture. The
        // mask is only noted as present, not hashed.
        uint32_t hash = 2166136261u;
        for (size_t i = 0; i < bytes; ++i)
            hash = (hash ^ d.pixels[i]) * 16777619u;
        return std::to_string(d.header.biWidth) + "x" + std::to_string(d.header.biHeight) +
               (d.mask != nullptr ? " masked" : "") + " fnv " + std::to_string(hash);
    };
    const PrinterCapabilityWords& w = t.words;
    o << "file " << relative(t.modelFile) << " fallback " << t.usedFallback << "\n";
    o << "words " << w.printerClass << " " << w.modelKnown << " " << w.noMarginsAvailable << " "
      << w.fullPrintAvailable << " " << w.correctionMode << " " << w.documentCorrection << " "
      << w.correctionAllowed << "\n";
    o << "ink " << t.inkSet << " sizes " << t.paperSizeCount << " at " << t.paperSizeIndex << "\n";
    for (int k = 0; k < kPaperSizeRows; ++k) {
        const PaperSizeEntry& r = t.paperSizes[k];
        // Blank means that the fields still hold their unfilled values, which for rollOptionState
        // is 16, not 0. Rows past the count are skipped only when blank, so something written
        // beyond the count shows in the dump.
        const bool blank = r.displayName[0] == '\0' && r.paperType == PAPER_NONE &&
                           r.thumbnailFile.empty() && r.thumbnail.pixels == nullptr &&
                           r.rollOptionState == 16 && r.excludedLayouts[0] == 0 &&
                           r.indexLayout[0] == '\0' && r.standardLayout[0] == '\0';
        if (k >= t.paperSizeCount && blank)
            continue;
        o << "size " << k << " '" << r.displayName << "' type " << r.paperType << " roll "
          << r.rollOptionState << " thumb '" << relative(r.thumbnailFile) << "' "
          << picture(r.thumbnail) << " excluded";
        // Trailing zeros are dropped and inner ones kept: 3001 0 0 prints as 3001, while 3001 0
        // 3002 prints in full.
        int last = kExcludedLayouts;
        while (last > 0 && r.excludedLayouts[last - 1] == 0)
            --last;
        for (int i = 0; i < last; ++i)
            o << " " << r.excludedLayouts[i];
        o << " index '" << r.indexLayout << "' standard '" << r.standardLayout << "'\n";
    }
    for (int k = 0; k < kPaperKindRows; ++k) {
        const PaperKindEntry& r = t.paperKinds[k];
        // The picture is written as 0 or 1, since its address differs from run to run.
        o << "kind " << k << " media " << r.mediaKind << " '" << r.title << "' picture "
          << (r.picture != nullptr) << " state " << r.state << " flags";
        for (int f = 0; f < KIND_FLAG_COUNT; ++f)
            o << " " << r.flags[f];
        o << "\n";
    }
    o << "options " << t.options.option << " " << t.options.speed << " " << t.options.quality << " "
      << t.options.best << "\n";
    return o.str();
}

// The tables read from every shipped capability file, with no printer to ask and with the
// library's printer, stay exactly as recorded: a change to how the files are read shows here.
TEST_F(DriverLibraryTest, ShippedCapabilityFilesGiveTheRecordedTables)
{
    // Only the address of this byte matters: two keys carry it and three carry null, so the dump
    // shows which rows received a picture.
    static const char kPicture = 0;
    const std::vector<MediaKeyEntry> keys = {
        {"PlainPaper", 273, "Plain paper", &kPicture},
        {"PhotoPaper", 274, "Photo paper", nullptr},
        {"MattePaper", 268, "Matte paper", &kPicture},
        {"PhotoQualityGlossyFilm", 264, "Glossy film", nullptr},
        {"PostCard", 259, "Post card", nullptr}};
    const std::string config = std::string(KESTROVA_SOURCE_DIR) + "/data/Config/";
    std::vector<std::string> models;
    for (const auto& e : std::filesystem::directory_iterator(config + "PrintDataBase"))
        if (e.path().extension() == ".cfg")
            models.push_back(e.path().stem().string());
    // Directory iteration has no fixed order, while the recorded text needs one.
    std::sort(models.begin(), models.end());
    ASSERT_FALSE(models.empty());
    std::string dump;
    for (const std::string& model : models) {
        // The fallback file is read for another maker's printer.
        const std::string driver = model == "DefaultPrinter" ? "Other Brand" : "VARNO " + model;
        for (const bool withPrinter : {false, true}) {
            PrintSettings s;
            SetPrinterName(s.driverName, driver.c_str());
            s.printerInfo = withPrinter ? settings_.printerInfo : nullptr;
            PrinterCapabilityTables t;
            // The result is not asserted but written into the dump, so a file that loads
            // differently shows as a difference there.
            const int loaded = LoadPrinterCapabilities(&t, s, keys, config);
            // The record is only borrowed from settings_, which frees it in TearDown, so s lets go
            // of it before it is destroyed.
            s.printerInfo = nullptr;
            dump += "== " + model + (withPrinter ? " with the printer" : " without a printer") +
                    ": " + std::to_string(loaded) + "\n" + DumpCapabilityTables(t, config);
        }
    }
    const std::string expectedFile =
        std::string(KESTROVA_FIXTURES) + "/capabilities/shipped-tables.txt";
    // Binary mode keeps the comparison byte for byte. If the recorded file cannot be opened,
    // expected is empty and the test fails, leaving the actual text to look at.
    std::ifstream in(expectedFile, std::ios::binary);
    const std::string expected((std::istreambuf_iterator<char>(in)), {});
    if (dump != expected) {
        // Left beside the build for a diff against the recorded file.
        std::ofstream(std::string(KESTROVA_BINARY_DIR) + "/shipped-tables.actual") << dump;
    }
    EXPECT_EQ(dump, expected) << "recorded in " << expectedFile;
}

} // namespace
