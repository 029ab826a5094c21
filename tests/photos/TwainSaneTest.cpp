// Scans from SANE's virtual test scanner through our manager: each TEMP file against the
// picture scanimage gets with the same options in the same run, the too-small default scan,
// and the source's options dialog driven as a user would.
#include "TwainTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

struct Pnm {
    char kind = 0; // '4' bitmap, '5' grey, '6' colour
    int width = 0, height = 0, maxval = 1;
    std::string data;
};

bool ParsePnm(const std::string& bytes, Pnm* out)
{
    if (bytes.size() < 3 || bytes[0] != 'P')
        return false;
    out->kind = bytes[1];
    size_t at = 2;
    auto number = [&](int* v) {
        while (at < bytes.size()) {
            if (bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n')
                    ++at;
            } else if (std::isspace(static_cast<unsigned char>(bytes[at]))) {
                ++at;
            } else {
                break;
            }
        }
        size_t end = at;
        while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end])))
            ++end;
        if (end == at)
            return false;
        *v = std::stoi(bytes.substr(at, end - at));
        at = end;
        return true;
    };
    if (!number(&out->width) || !number(&out->height))
        return false;
    if (out->kind != '4' && !number(&out->maxval))
        return false;
    out->data = bytes.substr(at + 1);
    return true;
}

// Grey level or colour sample of the reference picture at (x, y), channel c, as 8 bits.
int Reference(const Pnm& pnm, int x, int y, int c)
{
    if (pnm.kind == '4') {
        const size_t row = (static_cast<size_t>(pnm.width) + 7) / 8;
        const uint8_t byte = static_cast<uint8_t>(pnm.data[y * row + x / 8]);
        return (byte & (0x80 >> (x % 8))) ? 0 : 255; // a set bit is black
    }
    const int samples = pnm.kind == '6' ? 3 : 1;
    const int bytes = pnm.maxval > 255 ? 2 : 1;
    const size_t at = ((static_cast<size_t>(y) * pnm.width + x) * samples + (samples == 3 ? c : 0)) * bytes;
    return static_cast<uint8_t>(pnm.data[at]); // the high byte of a big-endian sample
}

class TwainSaneTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (std::system("command -v scanimage >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "scanimage is missing (sane-utils)";
    }
    FakeTwainPanel p;
};

// scanimage's picture with the same options, through a file of `folder`. scanimage of
// sane-utils 1.1 now and then hangs in its own sane_exit after it wrote the picture: it is
// given a bound, and the picture read whatever its exit.
Pnm ScanImage(const TempDir& folder, const std::string& options)
{
    const std::string out = folder.File("reference.pnm");
    const std::string cmd = "timeout 60 scanimage -d test:0 --format=pnm " + options + " > '" +
                            out + "' 2>/dev/null";
    std::system(cmd.c_str());
    Pnm pnm;
    EXPECT_TRUE(ParsePnm(ReadFileBytes(out), &pnm)) << cmd;
    return pnm;
}

// The test scanner keeps its settings from scan to scan within a process: a tiny scan with
// the defaults back, so the next test finds the device as it was.
void ResetTestScanner()
{
    FakeTwainPanel q;
    TwainRun run(q, "", "test:0",
                 "source=Flatbed;hand-scanner=no;mode=Color;depth=8;three-pass=no;resolution=75;"
                 "test-picture=Solid black");
    AcquireFromTwain(q, q.panel);
}

// A source opens at the print resolution when the device starts lower (the test scanner
// starts at 50 dpi, whose scans are too small to be taken as photos); a resolution the user
// sets then stands.
TEST_F(TwainSaneTest, ASourceStartsAtAResolutionThatGivesAPrintablePicture)
{
    ResetTestScanner(); // leaves the device at 75 dpi
    FakeTwainPanel q;
    TwainRun run(q, "", "test:0", "mode=Color;depth=8;test-picture=Color pattern");
    AcquireFromTwain(q, q.panel);
    EXPECT_EQ(q.messages, std::vector<int>({14})) << "no too-small message";
    ASSERT_EQ(q.loaded.size(), 1u);
    const std::string file = ReadFileBytes(TwainTempPath(q.temps.Path(), 1));
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(U32At(file, 38), 11811u); // 300 dpi in dots per metre
    EXPECT_GE(static_cast<int>(U32At(file, 18)), 321);
    EXPECT_GE(static_cast<int>(U32At(file, 22)), 321);
    ResetTestScanner();
}

TEST_F(TwainSaneTest, EachModeGivesTheBitmapOfScanimagesPicture)
{
    struct Case {
        const char* name;
        const char* autoscan;
        const char* scanimage;
        int width = 472; // the default area's at 150 dpi, 590 high
    } cases[] = {
        // A hand-held scanner does not know its height before the end, and is 11 cm wide.
        // (The device keeps its settings from scan to scan: the next case turns it off.)
        {"unknown height", "mode=Gray;depth=8;hand-scanner=yes;resolution=150;test-picture=Color pattern",
         "--mode Gray --depth 8 --hand-scanner=yes --resolution 150 --test-picture 'Color pattern'", 649},
        {"colour", "hand-scanner=no;mode=Color;resolution=150;test-picture=Color pattern",
         "--mode Color --resolution 150 --test-picture 'Color pattern'"},
        {"grey 8", "mode=Gray;depth=8;resolution=150;test-picture=Color pattern",
         "--mode Gray --depth 8 --resolution 150 --test-picture 'Color pattern'"},
        {"grey 16", "mode=Gray;depth=16;resolution=150;test-picture=Color pattern",
         "--mode Gray --depth 16 --resolution 150 --test-picture 'Color pattern'"},
        {"lineart", "mode=Gray;depth=1;resolution=150;test-picture=Grid",
         "--mode Gray --depth 1 --resolution 150 --test-picture Grid"},
        {"three-pass colour", "mode=Color;depth=8;three-pass=yes;resolution=150;test-picture=Color pattern",
         "--mode Color --depth 8 --three-pass=yes --resolution 150 --test-picture 'Color pattern'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTwainPanel q;
        TwainRun run(q, "", "test:0", c.autoscan);
        AcquireFromTwain(q, q.panel);
        EXPECT_EQ(q.messages, std::vector<int>({14}));
        ASSERT_EQ(q.loaded.size(), 1u);
        const std::string file = ReadFileBytes(TwainTempPath(q.temps.Path(), 1));
        ASSERT_GE(file.size(), 54u);
        const int width = static_cast<int>(U32At(file, 18));
        const int height = static_cast<int>(U32At(file, 22));
        EXPECT_EQ(width, c.width);
        if (c.width == 472) {
            EXPECT_EQ(height, 590);
        }
        EXPECT_EQ(U32At(file, 38), 5905u); // 150 dpi in dots per metre
        const Pnm pnm = ScanImage(q.work, c.scanimage);
        ASSERT_EQ(pnm.width, width);
        ASSERT_EQ(pnm.height, height);
        const size_t rowBytes = pnm.kind == '4'   ? (static_cast<size_t>(width) + 7) / 8
                                : pnm.kind == '6' ? static_cast<size_t>(width) * 3 * (pnm.maxval > 255 ? 2 : 1)
                                                  : static_cast<size_t>(width) * (pnm.maxval > 255 ? 2 : 1);
        ASSERT_GE(pnm.data.size(), rowBytes * height);
        ASSERT_EQ(file.size(), 54 + BmpRowBytes(width) * height);
        int differences = 0, white = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* got = BmpPixel(file, width, height, x, y);
                for (int ch = 0; ch < 3; ++ch)
                    differences += got[2 - ch] != Reference(pnm, x, y, ch) ? 1 : 0;
                white += got[0] == 255 ? 1 : 0;
            }
        EXPECT_EQ(differences, 0);
        // Not a blank picture: both polarities occur.
        EXPECT_GT(white, 0);
        EXPECT_LT(white, width * height);
    }
    ResetTestScanner();
}

TEST_F(TwainSaneTest, DefaultAreaAtSeventyFiveDpiIsTooSmall)
{
    // The device keeps earlier scans' settings: the depth is named, the area is left alone.
    TwainRun run(p, "", "test:0", "mode=Color;depth=8;three-pass=no;resolution=75");
    AcquireFromTwain(p, p.panel);
    // The only image was refused: the message says so without asking about others.
    EXPECT_EQ(p.messages, std::vector<int>({14, kMessageOnlyScanTooSmall}));
    EXPECT_FALSE(FileExists(TwainTempPath(p.temps.Path(), 1)));
    EXPECT_EQ(p.loaderStarts, 0);
}

template <typename T> T* Find(const char* name)
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == "twainOptions" && top->isVisible()) {
            if (std::string(name) == "twainOptions")
                return qobject_cast<T*>(top);
            return top->findChild<T*>(name);
        }
    return nullptr;
}

TEST_F(TwainSaneTest, OptionsDialogScansWithTheChosenModeAndCloses)
{
    constexpr uint32_t kDrive = 0x7F6;
    TwainRun run(p, "", "test:0", nullptr);
    QElapsedTimer clock;
    clock.start();
    int step = 0;
    std::string shot;
    p.window.onMessage = [&](uint32_t message, uintptr_t, intptr_t) {
        if (message != kDrive)
            return;
        if (clock.elapsed() > 60000) {
            ADD_FAILURE() << "the dialog did not get through step " << step;
            if (auto* close = Find<QPushButton>("close"))
                close->click();
            return;
        }
        if (step == 0 && Find<QWidget>("twainOptions")) {
            auto* mode = Find<QComboBox>("mode");
            auto* resolution = Find<QDoubleSpinBox>("resolution");
            ASSERT_NE(mode, nullptr);
            ASSERT_NE(resolution, nullptr);
            EXPECT_GE(mode->findText("Color"), 0);
            mode->setCurrentText("Color");
            resolution->setValue(150);
            if (auto* depth = Find<QComboBox>("depth"))
                depth->setCurrentText("8");
            QWidget* dialog = Find<QWidget>("twainOptions");
            dialog->adjustSize();
            const std::string dir = std::string(KESTROVA_BINARY_DIR) + "/screenshots";
            std::filesystem::create_directories(dir);
            shot = dir + "/twain_options.png";
            EXPECT_TRUE(dialog->grab().save(QString::fromStdString(shot)));
            Find<QPushButton>("scan")->click();
            step = 1;
        } else if (step == 1 && FileExists(TwainTempPath(p.temps.Path(), 1)) &&
                   Find<QPushButton>("scan") && Find<QPushButton>("scan")->isEnabled()) {
            // The scan went through and the dialog is ready for another: the user closes it.
            Find<QPushButton>("close")->click();
            step = 2;
            return;
        }
        if (step < 2)
            p.host.Post(kDrive, 0, 0);
    };
    p.host.Post(kDrive, 0, 0);
    AcquireFromTwain(p, p.panel);
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(FileExists(shot));
    ASSERT_EQ(p.loaded.size(), 1u);
    const std::string file = ReadFileBytes(TwainTempPath(p.temps.Path(), 1));
    ASSERT_GE(file.size(), 54u);
    EXPECT_EQ(U32At(file, 18), 472u);
    EXPECT_EQ(U32At(file, 22), 590u);
    EXPECT_EQ(p.busyClosed, 1);
}

} // namespace

namespace
{

TEST_F(TwainSaneTest, DocumentFeederScansUntilItIsEmpty)
{
    // The test scanner's feeder holds ten sheets; each becomes one image of the batch.
    TwainRun run(p, "", "test:0",
                 "source=Automatic Document Feeder;mode=Gray;depth=8;resolution=150;"
                 "test-picture=Color pattern");
    AcquireFromTwain(p, p.panel);
    EXPECT_EQ(p.messages, std::vector<int>({14}));
    ASSERT_EQ(p.loaded.size(), 10u);
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(ReadFileBytes(TwainTempPath(p.temps.Path(), n)).size(), 54 + BmpRowBytes(472) * 590);
    int ends = 0;
    for (const std::string& line : run.Trace())
        ends += line == "ENDXFER 0" ? 1 : 0;
    EXPECT_EQ(ends, 10);
    ResetTestScanner();
}

} // namespace
