// Captions through the wizard: a camera photo on a shipped layout, its file name and shooting
// date chosen on the caption sub-panel and applied to every frame, the preview changed where
// the captions go, and the file printer's PDF holding both texts on the page, under the photo
// or on it as the layout places them (read back with pdftotext).
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "PanelTestSupport.h"
#include "app/AppSettings.h"
#include "app/CorvaneDlg.h"
#include "app/panels/PanelLayoutOption.h"
#include "app/panels/PanelPrint.h"
#include "layout/UtilDocument.h"
#include "layout/UtilObjectFrame.h"
#include "layout/UtilObjectPage.h"
#include "photos/PhotoFileList.h"
#include "photos/PhotoLoader.h"
#include "photos/PhotoTestSupport.h"
#include "platform/UserFolders.h"
#include "platform/WindowHost.h"
#include "platform/WindowMessages.h"
#include "printing/DriverSettings.h"
#include "support/PdfInfo.h"
#include "support/TempDir.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace fs = std::filesystem;

namespace
{

// The texts expected in the frame and in the PDF. The space in the date makes pdftotext report it
// as two words, while the file name stays one.
const char* kName = "IMG_0042.JPG";
const char* kShot = "2023.07.04 09:05:00";

// One word pdftotext found on a page, in points from the page's top left.
struct PdfWord {
    std::string text;
    double xMin, yMin, xMax, yMax;
};

// Lets pdftotext write the first page's words with their boxes to a scratch file and picks them
// out by pattern. A failed run gives no words, which the caller sees as counts of 0.
std::vector<PdfWord> PdfWords(const std::string& pdf, const std::string& scratch)
{
    const std::string out = scratch + ".html";
    const std::string command = "pdftotext -bbox -f 1 -l 1 '" + pdf + "' '" + out + "'";
    std::vector<PdfWord> words;
    if (std::system(command.c_str()) != 0)
        return words;
    std::ifstream in(out);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Groups 1 to 4 are the box and group 5 is the text, which stays HTML-escaped; the texts
    // looked for hold no character that needs escaping.
    const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word);
         it != std::sregex_iterator(); ++it)
        words.push_back(PdfWord{(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]),
                                std::stod((*it)[3]), std::stod((*it)[4])});
    return words;
}

struct FlowCase {
    const char* paper; // the paper cell's caption
    const char* layout; // the layout cell's caption
    const char* file;
    bool under; // captions under the photo (else on it)
};

// Found by GoogleTest through the argument's type, so a failing case is shown by its layout file
// instead of as raw bytes.
void PrintTo(const FlowCase& c, std::ostream* os)
{
    *os << c.file;
}

// SetUp prepares the environment, settings and one photo; the window is made only when the test
// calls Start. The helpers then drive it by simulated clicks on controls looked up by number, so
// the test takes the same path as a user.
class CaptionFlow : public ::testing::TestWithParam<FlowCase>
{
  protected:
    void SetUp() override
    {
        // The folders come first because they set the environment variables; the loads after them
        // then run with this test's folders in place.
        folders_ = std::make_unique<TestFolders>(true);
        FreeDriverSettingsLibrary();
        ASSERT_EQ(1, LoadDriverSettingsLibrary());
        ASSERT_EQ(1, LoadAppSettings());
        ASSERT_TRUE(EnsureUserFolders());
        std::error_code ec;
        fs::create_directories(GetAppState().tempFolder, ec);
        AddCameraPhoto();
    }
    void TearDown() override
    {
        // The window goes first, while the state its panels work on still exists. The folders go
        // last, since their destructor deletes the tree and restores the environment.
        dlg_.reset();
        GetAppState().currentDocument.Reset();
        FreeDriverSettingsLibrary();
        FreeAppStateData(GetAppState());
        folders_.reset();
    }

    // The photo as the loader puts it into the list.
    void AddCameraPhoto()
    {
        const std::string path = dir_.File(kName);
        PhotoSpec spec;
        spec.kind = PhotoKind::JpegExif;
        spec.width = 400;
        spec.height = 300;
        spec.exifDate = "2023:07:04 09:05:00";
        spec.model = "KESTROVA K1";
        // A failed ASSERT leaves only this helper. As SetUp calls it, GoogleTest then skips the
        // test body.
        ASSERT_TRUE(WritePhoto(path, spec));
        PhotoFileRecord found{}, record{};
        std::snprintf(found.path, sizeof found.path, "%s", path.c_str());
        PhotoScanSettings settings;
        // Low enough for the 400 x 300 photo to pass the size check.
        settings.minimumWidth = settings.minimumHeight = 32;
        ASSERT_EQ(1, ProbePhotoFile(&record, path.c_str(), found, settings));
        PhotoList& list = GetAppState().photos;
        ASSERT_EQ(0, list.Reserve(1));
        list.SetCount(1);
        PhotoEntryFill fill;
        fill.displayWidth = fill.displayHeight = 80;
        ASSERT_EQ(0, FillPhotoEntry(&list[0], record, fill));
        ASSERT_STREQ(kShot, list[0].shootingDate);
    }

    void Start()
    {
        GetAppState().SetRunMode(RUNMODE_DIDOVORED);
        dlg_ = std::make_unique<CCorvaneDlg>();
        ASSERT_TRUE(dlg_->Create(RUNMODE_DIDOVORED));
        dlg_->Host().SetQuitOnDestroy(false);
        ui_ = dlg_->GetUi();
        // Set after Create, because the hook belongs to a panel of the created window.
        Print()->Context().PrintJobContext()->workerEnded = [this] { ended_ = true; };
    }
    void Drain()
    {
        // Several passes, since handling one event can queue another.
        for (int i = 0; i < 6; ++i)
            ProcessPendingEvents();
    }
    PanelPrint* Print() { return dynamic_cast<PanelPrint*>(dlg_->GetPanel(PANEL_PRINT)); }
    PanelLayoutOption* Option()
    {
        return static_cast<PanelLayoutOption*>(dlg_->GetPanel(PANEL_LAYOUTOPTION));
    }
    // Presses and releases at the middle of the control. Its rectangle counts from the panel's
    // origin: left 100, right 140 and an origin x of 17 give 137 in the window. Draining at the
    // end lets callers read the new state at once.
    void Click(int uiPanel, int control)
    {
        const UiControl* c = ui_->GetControl(uiPanel, control);
        ASSERT_NE(nullptr, c) << uiPanel << "/" << control;
        POINT at{(c->rect.left + c->rect.right) / 2, (c->rect.top + c->rect.bottom) / 2};
        if (const UiPanel* p = ui_->GetPanel(uiPanel)) {
            at.x += p->origin.x;
            at.y += p->origin.y;
        }
        SimulateMouse(dlg_->Host(), SimulatedMouse::Press, at.x, at.y);
        SimulateMouse(dlg_->Host(), SimulatedMouse::Release, at.x, at.y, false);
        Drain();
    }
    int State(int uiPanel, int control)
    {
        int state = 0;
        ui_->GetControlState(&state, uiPanel, control);
        return state;
    }
    // The cell of the select-layout panel from `first` on that shows `caption`.
    int Cell(int first, const std::string& caption)
    {
        const int panel = dlg_->GetPanel(PANEL_SELECTLAYOUT)->GetPanelNumber();
        // Looks only at the seven cells shown now and compares the whole caption. The 0 for no
        // match tells the caller to page on or fail.
        for (int k = 0; k < 7; ++k) {
            const UiControl* c = ui_->GetControl(panel, first + k);
            if (c != nullptr && c->caption == caption)
                return first + k;
        }
        return 0;
    }
    std::vector<uint32_t> PreviewPixels()
    {
        const DibSurface& s = Option()->PreviewCache();
        const PixelView v = SurfacePixelView(s);
        std::vector<uint32_t> out;
        // A DIB's height is negative when its rows run from the top down, hence the absolute
        // value. Pixels are stored row by row, which lets the test turn an index back into x and
        // y.
        for (int y = 0; y < std::abs(s.header.biHeight); ++y)
            for (int x = 0; x < s.header.biWidth; ++x) {
                const uint8_t* p = v.Row(y) + size_t(x) * 3;
                // The bytes lie as blue, green, red: 10, 20, 30 becomes 0x1E140A.
                out.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
            }
        return out;
    }
    std::string OutFolder() const { return dir_.Path() + "out"; }

    ScopedEnv sources_{"KESTROVA_PRINTER_SOURCES", "file"};
    ScopedEnv defaultPrinter_{"KESTROVA_DEFAULT_PRINTER", nullptr};
    ScopedEnv profile_{"KESTROVA_DRIVER_PROFILE", KESTROVA_SOURCE_DIR "/data/drivers/vrset32.ini"};
    TempDir dir_;
    // Must stay below dir_: members are initialised in the order of declaration, and this one uses
    // its path.
    ScopedEnv printFolder_{"KESTROVA_PRINT_FOLDER", (dir_.Path() + "out").c_str()};
    std::unique_ptr<TestFolders> folders_;
    std::unique_ptr<CCorvaneDlg> dlg_;
    // Belongs to dlg_ and is not valid after dlg_ is reset.
    UtilUI* ui_ = nullptr;
    // Atomic, so that the hook may set it from another thread while the test polls it.
    std::atomic<bool> ended_{false};
};

} // namespace

// Goes from layout choice through captions to print, checking the same two texts in the frame, the
// preview pixels and the PDF. The stages build on each other: the preview without captions is the
// baseline for the one with them, and the frame's place decides where the printed words may lie.
TEST_P(CaptionFlow, FileNameAndShootingDateShowInThePreviewAndPrint)
{
    const FlowCase c = GetParam();
    AppState& s = GetAppState();
    Start();
    dlg_->Host().Post(WM_PANEL_GOTO, PANEL_SELECTLAYOUT, 0);
    Drain();
    ASSERT_EQ(PANEL_SELECTLAYOUT, s.currentPanel.load());
    const int select = dlg_->GetPanel(PANEL_SELECTLAYOUT)->GetPanelNumber();
    // The cells are read again after each page, so the loop stops on the page that shows the
    // paper, or after eight clicks.
    for (int i = 0; i < 8 && Cell(2300, c.paper) == 0; ++i)
        Click(select, 102); // page down to the paper
    const int paper = Cell(2300, c.paper);
    ASSERT_NE(0, paper) << c.paper;
    Click(select, paper);
    // Looked up only after the paper click, and without paging, so the layout has to be among the
    // first seven cells.
    const int layout = Cell(2320, c.layout);
    ASSERT_NE(0, layout) << c.layout;
    Click(select, layout);
    Click(select, 2350);
    ASSERT_EQ(PANEL_LAYOUTOPTION, s.currentPanel.load());

    // The caption sub-panel: where the layout puts captions, no caption, then file name and
    // shooting date, each for every frame.
    Click(UI_PANEL_LAYOUT_OPTION, 2602);
    Click(28, 2611);
    const int place = c.under ? 2909 : 2908;
    ASSERT_NE(UI_DISABLE, State(19, place)) << "the layout offers captions there";
    if (!c.under) {
        EXPECT_EQ(UI_DISABLE, State(19, 2909))
            << "a layout without room under its photo offers no caption there";
    }
    // The place is chosen before the baseline is taken, so that the two previews differ by the
    // captions alone.
    Click(19, place);
    Click(19, 2910);
    Click(19, 2916);
    Click(19, 2901);
    UtilDocument* doc = s.currentDocument.Get();
    ASSERT_NE(nullptr, doc);
    RECT plain, captioned;
    // Taken before the captions are applied, to tell later whether they made the page longer.
    doc->GetPage(1)->GetPaperExtent(&plain, 0);
    const std::vector<uint32_t> before = PreviewPixels();
    Click(19, 2912);
    Click(19, 2917);
    Click(19, 2901);
    const std::vector<uint32_t> after = PreviewPixels();
    doc->GetPage(1)->GetPaperExtent(&captioned, 0);
    const UtilObjectFrame* frame = doc->GetPhotoFrame(1, 1);
    ASSERT_NE(nullptr, frame);
    EXPECT_STREQ(kName, frame->LeftCaption());
    EXPECT_STREQ(kShot, frame->RightCaption());

    // The preview changed about the first frame: under it or on its lower part.
    const DibSurface& cache = Option()->PreviewCache();
    const int width = cache.header.biWidth;
    const RECT item = Option()->Items()[0].rect; // window pixels; the cache sits at (17, 63)
    // Moves the frame into the cache's own pixels, so a left edge of 117 becomes 100.
    const RECT shown{item.left - 17, item.top - 63, item.right - 17, item.bottom - 63};
    int near = 0, far = 0;
    // A longer page can give a preview of another size, so only the pixels both copies have are
    // compared.
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (before[i] == after[i])
            continue;
        // With a width of 400, index 1205 is x 5, y 3.
        const int x = int(i % size_t(width)), y = int(i / size_t(width));
        // Allows 2 pixels at the sides and takes the lower half plus 20 rows below: a frame from
        // 100 to 300 covers rows 200 to 319. This fits captions both on and under the photo.
        const bool atFrame = x >= shown.left - 2 && x < shown.right + 2 &&
                             y >= (shown.top + shown.bottom) / 2 && y < shown.bottom + 20;
        (atFrame ? near : far) += 1;
    }
    EXPECT_GT(near, 0) << "the captions do not show in the preview";
    // A roll piece grows by the captions under its photo, and the whole preview with it.
    if (plain.bottom == captioned.bottom) {
        EXPECT_EQ(0, far) << "the preview changed away from the captions";
    } else {
        EXPECT_GT(captioned.bottom, plain.bottom);
    }
    Drain();

    // Print with the current settings: the file printer's PDF holds both texts on the page.
    Click(UI_PANEL_LAYOUT_OPTION, CMD_NEXT);
    ASSERT_EQ(PANEL_PRINT, s.currentPanel.load());
    Click(UI_PANEL_PRINT, UI_PRINT_NOW);
    // Events are processed during the wait, so the window keeps working while the job runs.
    ASSERT_TRUE(ProcessEventsUntil([&] { return ended_.load(); }, 120000));
    Drain();
    ASSERT_EQ(0, s.printResult.load());
    const std::vector<std::string> pdfs = PrintedPdfs(OutFolder());
    ASSERT_EQ(1u, pdfs.size());
    const std::vector<PdfPageSize> pages = PdfPageSizes(pdfs[0]);
    ASSERT_EQ(1u, pages.size());
    const std::vector<PdfWord> words = PdfWords(pdfs[0], dir_.File("words"));
    // Where the photo ends on the printed page, in points (a layout unit is 1/360 inch).
    const double photoBottom = frame->GetOuter().bottom * 72.0 / 360.0;

    int names = 0, dates = 0, times = 0;
    for (const PdfWord& w : words) {
        const bool name = w.text == kName, date = w.text == "2023.07.04", time = w.text == "09:05:00";
        // Other words on the page, such as a title, are passed over.
        if (!name && !date && !time)
            continue;
        names += name;
        dates += date;
        times += time;
        SCOPED_TRACE(w.text);
        EXPECT_GE(w.xMin, 0);
        EXPECT_GE(w.yMin, 0);
        EXPECT_LE(w.xMax, pages[0].width);
        EXPECT_LE(w.yMax, pages[0].height);
        // One point of tolerance for rounding: with the photo ending at 720, words under it start
        // at 719 or lower on the page, and words on it end by 721.
        if (c.under) {
            EXPECT_GE(w.yMin, photoBottom - 1) << "under the photo";
        } else {
            EXPECT_LE(w.yMax, photoBottom + 1) << "on the photo";
        }
    }
    // The list holds one photo, so layouts with more frames must print each text once too. An
    // exact count catches a missing caption as well as a doubled one.
    EXPECT_EQ(1, names) << "the file name, once";
    EXPECT_EQ(1, dates) << "the shooting date, once";
    EXPECT_EQ(1, times);
}

// Paper and layout must match the shipped captions letter for letter, as Cell compares them whole.
INSTANTIATE_TEST_SUITE_P(
    ShippedLayouts, CaptionFlow,
    ::testing::Values(FlowCase{"A4", "1 photo with margins", "A4_1_Margins.KVF", true},
                      FlowCase{"A4", "1 photo, borderless", "A4_1_Borderless.KVF", false},
                      FlowCase{"A4", "2 photos with a page title", "A4_Title.KVF", true},
                      FlowCase{"A4", "Index print of 35", "A4_Index.KVF", true},
                      FlowCase{"Roll 89 mm", "R89, open length", "R89_Open.KVF", true}),
    [](const ::testing::TestParamInfo<FlowCase>& info) {
        std::string name = info.param.file;
        // Test names may hold only letters, digits and underscores, so "A4_Title.KVF" becomes
        // "A4_Title". Each file name needs a dot, and the part before it must be unique.
        name.resize(name.find('.'));
        return name;
    });
