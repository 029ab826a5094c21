// The layout panels driven through the real main window: paper and layout choice, the page
// preview and its cache, the frame and page settings applied in the layout options and kept
// for a rebuilt document, the error messages, and printing through the setup dialog.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "PanelTestSupport.h"
#include "app/AppSettings.h"
#include "app/CorvaneDlg.h"
#include "app/panels/PanelFrameTrimming.h"
#include "app/panels/PanelLayoutOption.h"
#include "app/panels/PanelSelectLayout.h"
#include "app/panels/PaperTypeTable.h"
#include "app/panels/PrinterChange.h"
#include "common/Paths.h"
#include "common/Strings.h"
#include "imaging/PhotoCorrection.h"
#include "imaging/UtilImageFileJpeg.h"
#include "layout/UtilDocument.h"
#include "layout/UtilObjectFrame.h"
#include "layout/UtilObjectPage.h"
#include "photos/OrientedPhotos.h"
#include "photos/ThumbnailCache.h"
#include "platform/Printer.h"
#include "platform/Shell.h"
#include "platform/WindowHost.h"
#include "platform/WindowMessages.h"
#include "printing/DriverSettings.h"
#include "printing/PrintLayout.h"
#include "printing/PrintSettings.h"
#include "printing/SelectPrinterDlg.h"
#include "support/PdfInfo.h"
#include "support/TempDir.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace fs = std::filesystem;

namespace
{

bool WriteFlatPhoto(const std::string& path, int32_t w, int32_t h, const uint8_t rgb[3])
{
    UtilImageFileJpeg writer(path.c_str(), IMAGE_MODE_WRITE);
    ImageInfo info;
    info.type = IMAGE_TYPE_JPEG;
    info.width = w;
    info.height = h;
    if (writer.BeginWrite(&info) != 0)
        return false;
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int32_t x = 0; x < w; ++x)
        std::memcpy(&row[static_cast<size_t>(x) * 3], rgb, 3);
    for (int32_t y = 0; y < h; ++y)
        if (writer.WriteLines(row.data(), nullptr, y, 1) != 0)
            return false;
    return writer.EndWrite() == 0;
}

class LayoutFlow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folders_ = std::make_unique<TestFolders>(true);
        fs::create_directories(folders_->Root() / "printed");
        printFolder_ = std::make_unique<ScopedEnv>("KESTROVA_PRINT_FOLDER",
                                                   (folders_->Root() / "printed").c_str());
        ASSERT_EQ(1, LoadAppSettings());
        LoadPrinter();
        fs::create_directories(GetAppState().tempFolder); // the start makes it
        MakePhotos(std::vector<int>(6, 1));
    }
    // Flat-colour photos with the given copies; photo 2 is three times as wide as high, so
    // trimming shows.
    void MakePhotos(const std::vector<int>& copies)
    {
        photoFolder_ = folders_->Root() / "photos";
        fs::create_directories(photoFolder_);
        const uint8_t colours[6][3] = {{200, 30, 30}, {30, 160, 40},  {40, 60, 200},
                                       {220, 200, 40}, {160, 40, 160}, {40, 180, 180}};
        PhotoList& list = GetAppState().photos;
        list.Free();
        const int n = static_cast<int>(copies.size());
        ASSERT_EQ(0, list.Reserve(n));
        for (int i = 0; i < n; ++i) {
            const std::string path =
                (photoFolder_ / ("photo" + std::to_string(i + 1) + ".jpg")).string();
            const int w = i == 1 ? 600 : 300, h = 200;
            if (!fs::exists(path)) {
                ASSERT_TRUE(WriteFlatPhoto(path, w, h, colours[i % 6]));
            }
            PhotoEntry* e = list.Storage() + i;
            ClearPhotoEntry(e);
            CopyString(e->path, sizeof(e->path), path.c_str());
            CopyString(e->fileName, sizeof(e->fileName), fs::path(path).filename().c_str());
            e->ordinal = i + 1;
            e->copies = copies[static_cast<size_t>(i)];
            e->width = w;
            e->height = h;
        }
        list.SetCount(n);
    }
    // The default printer with its driver-settings library and capability tables, as the
    // program's start leaves them.
    void LoadPrinter()
    {
        AppState& s = GetAppState();
        FreeDriverSettingsLibrary();
        FreePrintSettings(&s.printSettings);
        ASSERT_EQ(0, GetPrinterList(&s.printSettings, nullptr, 0));
        LoadDriverSettingsLibrary(s.printSettings.printerInfo);
        char folder[512];
        JoinPath(folder, sizeof(folder), s.configFolder, "");
        LoadPrinterCapabilities(&s.printerTables, s.printSettings, s.mediaKeys, folder);
    }
    // The layout folder as a copy of its own, for tests that change layout files (the
    // install folder's Config is the project's data otherwise).
    fs::path PrivateLayouts()
    {
        const fs::path kvt = folders_->Config() / "KVT";
        const fs::path source = fs::read_symlink(folders_->Config()) / "KVT";
        fs::remove(folders_->Config());
        fs::create_directories(folders_->Config());
        for (const auto& e : fs::directory_iterator(source.parent_path()))
            if (e.path().filename() != "KVT")
                fs::create_symlink(e.path(), folders_->Config() / e.path().filename());
        fs::copy(source, kvt, fs::copy_options::recursive);
        return kvt;
    }
    void TearDown() override
    {
        FreeDriverSettingsLibrary();
        dlg_.reset();
        FreeAppStateData(GetAppState());
        folders_.reset();
    }
    void Start()
    {
        GetAppState().SetRunMode(RUNMODE_DIDOVORED);
        dlg_ = std::make_unique<CCorvaneDlg>();
        ASSERT_TRUE(dlg_->Create(RUNMODE_DIDOVORED));
        dlg_->Host().SetQuitOnDestroy(false);
        Drain();
        // The splash is left at once, as a click would, so that the window has its full size.
        if (GetAppState().currentPanel == PANEL_OPENING) {
            PanelEvent click = MakePanelEvent(EVENT_CONTROL | EVENT_CLICKED, UI_MSG_BUTTON1);
            dlg_->SendEventToCurrentPanel(click);
            Drain();
        }
    }
    void Drain()
    {
        for (int i = 0; i < 6; ++i)
            ProcessPendingEvents();
    }
    void Post(uint32_t m, uintptr_t w = 0, intptr_t l = 0)
    {
        dlg_->Host().Post(m, w, l);
        Drain();
    }
    UtilUI* Ui() { return dlg_->GetUi(); }
    AppState& S() { return GetAppState(); }
    PanelSelectLayout* Select() { return static_cast<PanelSelectLayout*>(dlg_->GetPanel(3)); }
    PanelLayoutOption* Option() { return static_cast<PanelLayoutOption*>(dlg_->GetPanel(4)); }
    int State(int panel, int control)
    {
        int st = 0;
        Ui()->GetControlState(&st, panel, control);
        return st;
    }
    std::string Text(int panel, int control)
    {
        UiControl* c = Ui()->GetControl(panel, control);
        if (c == nullptr || c->kind != UI_EDIT)
            return c ? c->caption : std::string();
        char buf[260] = {};
        Ui()->GetControlText(buf, sizeof(buf), panel, control);
        return buf;
    }
    // A click in the middle of a control of a shown ui.def panel.
    void Click(int panel, int control)
    {
        UiControl* c = Ui()->GetControl(panel, control);
        ASSERT_NE(nullptr, c) << panel << "/" << control;
        ClickAt((c->rect.left + c->rect.right) / 2, (c->rect.top + c->rect.bottom) / 2);
    }
    void ClickAt(int x, int y)
    {
        SimulateMouse(dlg_->Host(), SimulatedMouse::Press, x, y);
        SimulateMouse(dlg_->Host(), SimulatedMouse::Release, x, y, false);
        Drain();
    }
    void Type(const char* text)
    {
        // Through the input method: the window finds the focused edit on the sub-panel shown.
        SimulateCommitText(dlg_->Host(), "", text);
        Drain();
    }
    // The paper cell showing `name` (the grid starts at the top).
    int PaperCell(const char* name)
    {
        for (int k = 0; k < 7; ++k)
            if (Text(13, 2300 + k) == name)
                return 2300 + k;
        return 0;
    }
    int LayoutCell(const char* title)
    {
        for (int k = 0; k < 7; ++k)
            if (Text(13, 2320 + k) == title)
                return 2320 + k;
        return 0;
    }
    // Asked messages show as the message panel's number.
    int ShownMessage()
    {
        return S().currentPanel == PANEL_MESSAGEBOX ? dlg_->GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber() : 0;
    }
    void Answer(int button) { Post(WM_PANEL_MESSAGEBOXCLOSED, static_cast<uintptr_t>(button), 0); }
    void Screenshot(const std::string& name)
    {
        const fs::path out = fs::path(KESTROVA_BINARY_DIR) / "artifacts" / "app" / "layout";
        fs::create_directories(out);
        QImage img(779, 549, QImage::Format_RGB32);
        for (int y = 0; y < 549; ++y)
            for (int x = 0; x < 779; ++x)
                img.setPixel(x, y, 0xff000000u | dlg_->Host().ScreenPixel(x, y));
        EXPECT_TRUE(img.save(QString::fromStdString((out / (name + ".png")).string())));
    }
    // The A4 "4 photos" layout on A4 paper.
    void ChooseA4FourUp() { ChooseA4Layout("4 photos"); }
    // The A4 layout of this title, on A4 paper.
    void ChooseA4Layout(const char* title)
    {
        Post(WM_PANEL_GOTO, PANEL_SELECTLAYOUT);
        ASSERT_EQ(PANEL_SELECTLAYOUT, S().currentPanel);
        const int a4 = PaperCell("A4");
        ASSERT_NE(0, a4);
        Click(13, a4);
        const int cell = LayoutCell(title);
        ASSERT_NE(0, cell) << title << ": " << Text(13, 2320) << "|" << Text(13, 2321);
        Click(13, cell);
    }
    // From the layout options on to the print panel and its "Print now"; the PDFs printed,
    // once the print and its panels have passed.
    std::vector<std::string> PrintFromTheOptions()
    {
        const fs::path printed = folders_->Root() / "printed";
        for (const std::string& pdf : PrintedPdfs(printed.string()))
            fs::remove(pdf);
        Click(16, CMD_NEXT);
        EXPECT_EQ(PANEL_PRINT, S().currentPanel.load());
        Click(UI_PANEL_PRINT, UI_PRINT_NOW);
        EXPECT_TRUE(WaitForThePrint());
        EXPECT_EQ(0, S().printResult.load());
        return PrintedPdfs(printed.string());
    }
    // Waits until the print has written its PDFs and its panels have passed.
    bool WaitForThePrint()
    {
        const fs::path printed = folders_->Root() / "printed";
        return ProcessEventsUntil(
            [&] {
                return !PrintedPdfs(printed.string()).empty() &&
                       S().currentPanel != PANEL_PRINTWAIT &&
                       S().currentPanel != PANEL_PRINTCOMPLETED;
            },
            60000);
    }
    // From the select-layout panel: the layout options, trimming off for frame 2 (applied),
    // then the page tab with "Holiday" typed as the title text (not yet applied).
    void UntrimFrame2AndTypeTheTitle()
    {
        Click(13, 2350);
        Click(16, 2602);
        const RECT frame2 = Option()->Items()[1].rect;
        ClickAt((frame2.left + frame2.right) / 2, (frame2.top + frame2.bottom) / 2);
        Click(28, 3809);
        Click(28, 3813);
        Click(16, 2603);
        Click(20, 3005);
        Type("Holiday");
    }

    ScopedEnv sources_{"KESTROVA_PRINTER_SOURCES", "file"};
    ScopedEnv profile_{"KESTROVA_DRIVER_PROFILE", KESTROVA_SOURCE_DIR "/data/drivers/vrset32.ini"};
    std::unique_ptr<TestFolders> folders_;
    std::unique_ptr<ScopedEnv> printFolder_;
    fs::path photoFolder_;
    std::unique_ptr<CCorvaneDlg> dlg_;
};

} // namespace

// The shipped 4-up layout's text as a layout of its own: another title and UniqueNo.
void RenameFourUp(std::string* text, const std::string& title, const std::string& uniqueNo)
{
    const auto replace = [text](const std::string& from, const std::string& to) {
        const size_t at = text->find(from);
        ASSERT_NE(std::string::npos, at) << from;
        text->replace(at, from.size(), to);
    };
    replace("HdTitle=\"4 photos\"", "HdTitle=\"" + title + "\"");
    replace("UniqueNo=1004", "UniqueNo=" + uniqueNo);
}

// Pixels of a cached preview as 0xRRGGBB, row by row.
std::vector<uint32_t> Pixels(const DibSurface& surface)
{
    const PixelView v = SurfacePixelView(surface);
    std::vector<uint32_t> out;
    const int w = surface.header.biWidth, h = std::abs(surface.header.biHeight);
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = v.Row(y);
        for (int x = 0; x < w; ++x)
            out.push_back(static_cast<uint32_t>(row[x * 3 + 2]) << 16 |
                          static_cast<uint32_t>(row[x * 3 + 1]) << 8 | row[x * 3]);
    }
    return out;
}

// The bounding box of the pixels that differ (empty when none).
RECT ChangedBox(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width)
{
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] == b[i])
            continue;
        const int x = static_cast<int>(i % static_cast<size_t>(width));
        const int y = static_cast<int>(i / static_cast<size_t>(width));
        box = RECT{std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1),
                   std::max(box.bottom, y + 1)};
    }
    return box.left == INT32_MAX ? RECT{} : box;
}

TEST_F(LayoutFlow, PaperAndLayoutChoiceBuildTheDocumentAndWriteThePaperWords)
{
    Start();
    ChooseA4FourUp();
    EXPECT_EQ(0, ShownMessage());
    EXPECT_EQ("1/2", Text(13, 138));
    EXPECT_EQ("A4\u00a0paper", Text(13, 73));
    EXPECT_EQ("Printer:\u00a0Kestrova File Printer", Text(13, 53));
    ASSERT_NE(nullptr, S().currentDocument.Get());
    EXPECT_EQ(2, S().currentDocument.Get()->GetPageCount());
    EXPECT_EQ(9, S().printSettings.paperCode);
    EXPECT_EQ(7, S().printSettings.paperSource);
    EXPECT_EQ(6, S().documentPhotoCount);
    // The page is in the cache and on the screen.
    const std::vector<uint32_t> cached = Pixels(Select()->PreviewCache());
    EXPECT_NE(std::count(cached.begin(), cached.end(), cached[80 * 160 + 80]),
              static_cast<long>(cached.size()));
    EXPECT_EQ(cached[80 * 160 + 80], dlg_->Host().ScreenPixel(561 + 80, 146 + 80));
    EXPECT_EQ(UI_NORMAL, State(13, 2350));
    EXPECT_EQ(UI_NORMAL, State(13, 303));
    Screenshot("panel3_A4");

    // The next page, then another paper: its first layout from page 1.
    Click(13, 303);
    EXPECT_EQ("2/2", Text(13, 138));
    Click(13, PaperCell("4 x 6 in"));
    EXPECT_EQ(269, S().printSettings.paperCode);
    EXPECT_EQ(0, Select()->ChosenLayout());
    EXPECT_EQ(1, Select()->PreviewPage());
    EXPECT_EQ(UI_FOCUS, State(13, 2320));
    Screenshot("panel3_4x6");
}

TEST_F(LayoutFlow, APaperWithoutLayoutsReportsTheLayoutAndKeepsTheGrids)
{
    // Every layout of the 89 mm roll is gone: the paper is listed but builds nothing.
    std::vector<fs::path> rollFiles;
    for (const auto& e : fs::directory_iterator(PrivateLayouts()))
        if (e.is_regular_file() && e.path().filename().string().find("R89") != std::string::npos)
            rollFiles.push_back(e.path());
    ASSERT_FALSE(rollFiles.empty());
    for (const fs::path& f : rollFiles)
        fs::remove(f);
    Start();
    Post(WM_PANEL_GOTO, PANEL_SELECTLAYOUT);
    for (int i = 0; i < 6; ++i)
        Click(13, 102); // page down to the roll papers
    const int roll = PaperCell("Roll 89 mm");
    ASSERT_NE(0, roll);
    Click(13, roll);
    EXPECT_EQ(64, ShownMessage());
    EXPECT_EQ(0, Select()->WorkingCount());
    Screenshot("panel3_error64");
    Answer(1);
    EXPECT_EQ(PANEL_SELECTLAYOUT, S().currentPanel.load());
    EXPECT_EQ(nullptr, S().currentDocument.Get());
    for (int c : {2350, 9, 300, 303})
        EXPECT_EQ(UI_DISABLE, State(13, c)) << c;
    for (int c : {200, 201, 202, 203})
        EXPECT_EQ(UI_DISABLE, State(13, c)) << c;
    EXPECT_EQ(UI_INVISIBLE, State(13, 2320));
    // The grids still work: A4 builds again.
    Click(13, 100);
    for (int i = 0; i < 6; ++i)
        Click(13, 101);
    Click(13, PaperCell("A4"));
    EXPECT_EQ(0, ShownMessage());
    EXPECT_NE(nullptr, S().currentDocument.Get());
    EXPECT_EQ(UI_NORMAL, State(13, 2350));
}

TEST_F(LayoutFlow, UnusableLayoutFilesGiveTheirMessages)
{
    // Each file is spoiled once the catalogue has listed it; another layout of the same paper
    // still builds afterwards.
    struct Case {
        const char* file;
        const char* paper;
        const char* layout;
        std::string (*spoil)(const std::string&);
        int message;
        const char* other;
    };
    const Case cases[] = {
        {"A4_2.KVF", "A4", "2 photos",
         [](const std::string& text) {
             // Cut off after its header.
             const size_t header = text.find("[HEADER]");
             const size_t body = text.find('[', header + 1);
             return body == std::string::npos ? text : text.substr(0, body) + "[PAGE]\nbroken";
         },
         64, "8 photos"},
        {"R89_Fixed.KVF", "Roll 89 mm", "R89, fixed length",
         [](const std::string& text) {
             // A roll page without a length whose only drawing is a line along its top edge
             // has no extent.
             std::string out = text;
             const auto replaceLine = [&out](const char* start, const char* with) {
                 const size_t at = out.find(start);
                 const size_t end = out.find('\r', at);
                 if (at != std::string::npos && end != std::string::npos)
                     out.replace(at, end - at, with);
             };
             replaceLine("HdRollPaperLength=", "HdRollPaperLength=0");
             replaceLine("DrawPicture(", "DrawLine(0,0,1333,0,0,0,0,0)");
             return out;
         },
         65, "R89, open length"},
    };
    const fs::path kvt = PrivateLayouts();
    Start();
    Post(WM_PANEL_GOTO, PANEL_SELECTLAYOUT);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        for (int i = 0; i < 8 && PaperCell(c.paper) == 0; ++i)
            Click(13, 102); // page down to the paper
        const int paper = PaperCell(c.paper);
        ASSERT_NE(0, paper);
        Click(13, paper);
        ASSERT_NE(0, LayoutCell(c.layout));
        Click(13, LayoutCell(c.other)); // the spoilt layout is not the one shown
        const std::string text = ReadTextFile(kvt / c.file);
        const std::string spoilt = c.spoil(text);
        ASSERT_NE(text, spoilt);
        WriteTextFile(kvt / c.file, spoilt);
        Click(13, LayoutCell(c.layout));
        EXPECT_EQ(c.message, ShownMessage());
        if (c.message == 65)
            Screenshot("panel3_error65");
        Answer(1);
        EXPECT_EQ(PANEL_SELECTLAYOUT, S().currentPanel.load());
        EXPECT_EQ(nullptr, S().currentDocument.Get());
        EXPECT_EQ(UI_DISABLE, State(13, 2350));
        EXPECT_EQ(UI_DISABLE, State(13, 9));
        Click(13, LayoutCell(c.other));
        EXPECT_EQ(0, ShownMessage());
        EXPECT_NE(nullptr, S().currentDocument.Get());
        EXPECT_EQ(UI_NORMAL, State(13, 2350));
        WriteTextFile(kvt / c.file, text);
    }
}

TEST_F(LayoutFlow, TrimmingOffChangesOnlyTheChosenFrame)
{
    Start();
    ChooseA4FourUp();
    Click(13, 2350);
    ASSERT_EQ(PANEL_LAYOUTOPTION, S().currentPanel.load());
    Click(16, 2602); // the frame tab: trimming first
    ASSERT_EQ(2, Option()->CurrentSubPanel());
    ASSERT_GE(Option()->ItemCount(), 2);
    const RECT frame2 = Option()->Items()[1].rect;
    ClickAt((frame2.left + frame2.right) / 2, (frame2.top + frame2.bottom) / 2);
    ASSERT_EQ(1, Option()->CurrentItemIndex());
    const std::vector<uint32_t> before = Pixels(Option()->PreviewCache());
    Click(28, 3809);
    EXPECT_EQ(UI_NORMAL, State(28, 3813));
    Click(28, 3813);
    EXPECT_EQ(UI_DISABLE, State(28, 3813));
    const std::vector<uint32_t> after = Pixels(Option()->PreviewCache());
    const RECT changed = ChangedBox(before, after, 398);
    ASSERT_LT(changed.left, changed.right) << "the preview did not change";
    // Cache coordinates are preview-relative.
    EXPECT_GE(changed.left + 17, frame2.left - 1);
    EXPECT_LE(changed.right + 17, frame2.right + 1);
    EXPECT_GE(changed.top + 63, frame2.top - 1);
    EXPECT_LE(changed.bottom + 63, frame2.bottom + 1);
    FrameSettings f;
    ASSERT_EQ(0, S().currentDocument.Get()->GetFrameSettings(&f, 2));
    EXPECT_EQ(0, f.v[FS_TRIM]);
    ASSERT_GE(S().savedFrameSettings.size(), 2u);
    EXPECT_EQ(0, S().savedFrameSettings[1].v[FS_TRIM]);
    EXPECT_EQ(1, S().savedFrameSettings[0].v[FS_TRIM]);
    EXPECT_EQ(1, S().documentEdited);
}

TEST_F(LayoutFlow, NumberCaptionsForAllFramesAppearUnderEveryFrame)
{
    // The shipped 4-up layout with a caption block under each frame.
    const fs::path kvt = PrivateLayouts();
    std::string text = ReadTextFile(kvt / "A4_4.KVF");
    RenameFourUp(&text, "4 photos with captions", "1904");
    for (int k = 1; k <= 4; ++k)
        text += "PhotoInfo=OL," + std::to_string(k) +
                ",0,0,8,700,68,0,\"Helvetica\",7,0,0,0,0,0,0,0,0,0,0,0,0\n";
    text += "PhotoInfoOutChk=Enable\n";
    WriteTextFile(kvt / "A4_4_Captions.KVF", text);
    Start();
    ChooseA4Layout("4 photos with captions");
    Click(13, 2350);
    Click(16, 2602);
    Click(28, 2611);
    ASSERT_EQ(3, Option()->CurrentSubPanel());
    Click(19, 2909);
    Click(19, 2901);
    const std::vector<uint32_t> before = Pixels(Option()->PreviewCache());
    Click(19, 2911);
    Click(19, 2901);
    const std::vector<uint32_t> after = Pixels(Option()->PreviewCache());
    Screenshot("panel4_captions_numbers");
    for (int i = 0; i < Option()->ItemCount(); ++i) {
        const RECT r = Option()->Items()[static_cast<size_t>(i)].rect;
        // The caption lies under the frame.
        bool changed = false;
        for (int y = r.bottom - 4; y < std::min(r.bottom + 20, 461); ++y)
            for (int x = r.left; x < r.right; ++x) {
                const size_t k = static_cast<size_t>((y - 63) * 398 + (x - 17));
                changed = changed || before[k] != after[k];
            }
        EXPECT_TRUE(changed) << "frame " << i + 1;
    }
    for (int k = 1; k <= 4; ++k) {
        FrameSettings f;
        S().currentDocument.Get()->GetFrameSettings(&f, k);
        EXPECT_EQ(0, f.v[FS_LEFT]) << k;
        EXPECT_EQ(1, f.v[FS_CAPTION_POS]) << k;
    }
}

TEST_F(LayoutFlow, PageTitleTextAndNumberingGoToThePage)
{
    // The title layout, offering the third numbering style too.
    const fs::path kvt = PrivateLayouts();
    WriteTextFile(kvt / "A4_Title.KVF", ReadTextFile(kvt / "A4_Title.KVF") + "PageNumXXChk=Enable\n");
    Start();
    ChooseA4FourUp();
    Click(13, LayoutCell("2 photos with a page title"));
    Click(13, 2350);
    Click(16, 2603); // the page tab: the title first
    ASSERT_EQ(4, Option()->CurrentSubPanel());
    const std::vector<uint32_t> before = Pixels(Option()->PreviewCache());
    Click(20, 3000);
    Click(20, 3005);
    EXPECT_EQ(UI_FOCUS, State(20, 64));
    Ui()->SetEditText("", 20, 64); // the layout's own title text is erased first
    Type("Holiday");
    Click(20, 3009);
    Click(20, 3012);
    PageSettings ps;
    S().currentDocument.Get()->GetPageSettings(&ps);
    EXPECT_EQ(2, ps.titleMode);
    EXPECT_STREQ("Holiday", ps.titleText);
    EXPECT_STREQ(S().strings[STR_PAGENUMBERINGSTYLE3], ps.numberTemplate);
    ASSERT_TRUE(S().savedPageSettings.has_value());
    EXPECT_STREQ("Holiday", S().savedPageSettings->titleText);
    const std::vector<uint32_t> after = Pixels(Option()->PreviewCache());
    const RECT changed = ChangedBox(before, after, 398);
    EXPECT_LT(changed.left, changed.right) << "no title drawn";
}

TEST_F(LayoutFlow, SameLayoutKeepsTheAppliedSettingsAnotherTakesItsDefaults)
{
    Start();
    ChooseA4FourUp();
    UntrimFrame2AndTypeTheTitle();
    Click(20, 3012);
    Click(16, 8); // back
    ASSERT_EQ(PANEL_SELECTLAYOUT, S().currentPanel.load());
    EXPECT_EQ(0, S().documentEdited); // taken by the select-layout panel
    // The document goes (as when the photos change) and is built again from the same layout.
    S().currentDocument.Reset();
    Post(WM_PANEL_GOTO, PANEL_EDITPHOTO);
    Post(WM_PANEL_GOTO, PANEL_SELECTLAYOUT);
    UtilDocument* doc = S().currentDocument.Get();
    ASSERT_NE(nullptr, doc);
    FrameSettings f;
    doc->GetFrameSettings(&f, 2);
    EXPECT_EQ(0, f.v[FS_TRIM]);
    doc->GetFrameSettings(&f, 1);
    EXPECT_EQ(1, f.v[FS_TRIM]);
    PageSettings ps;
    doc->GetPageSettings(&ps);
    EXPECT_STREQ("Holiday", ps.titleText);

    // Another layout and back: the layout's own defaults.
    Click(13, LayoutCell("2 photos"));
    Click(13, LayoutCell("4 photos"));
    doc = S().currentDocument.Get();
    doc->GetFrameSettings(&f, 2);
    EXPECT_EQ(1, f.v[FS_TRIM]);
    doc->GetPageSettings(&ps);
    EXPECT_STREQ("", ps.titleText);
    ASSERT_EQ(4u, S().savedFrameSettings.size());
    EXPECT_EQ(1, S().savedFrameSettings[1].v[FS_TRIM]);
}

TEST_F(LayoutFlow, OptionTabsAndViews)
{
    Start();
    ChooseA4FourUp();
    Click(13, 2350);
    struct Tab {
        int panel;
        int tab;
        int sub;
        const char* name;
    };
    const Tab tabs[] = {{16, 2600, 0, "image"},   {16, 2601, 1, "arrange"},
                        {16, 2602, 2, "trimming"}, {28, 2611, 3, "captions"},
                        {16, 2603, 4, "title"},    {20, 2621, 5, "roll"}};
    for (const Tab& t : tabs) {
        Click(t.panel, t.tab);
        EXPECT_EQ(t.sub, Option()->CurrentSubPanel()) << t.name;
        EXPECT_EQ(Option()->SubPanel(t.sub)->GetPanelNumber(), Option()->GetPanelNumber());
        Screenshot(std::string("panel4_") + t.name + "_whole");
        Click(16, 2700);
        EXPECT_FALSE(Option()->WholePage());
        Screenshot(std::string("panel4_") + t.name + "_enlarged");
        Click(16, 2700);
        EXPECT_TRUE(Option()->WholePage());
    }
    // The remembered tabs: trimming, title, then the frame tab shows captions again.
    Click(16, 2602);
    EXPECT_EQ(3, Option()->CurrentSubPanel());
    Click(16, 2603);
    EXPECT_EQ(5, Option()->CurrentSubPanel());
}

TEST_F(LayoutFlow, ExactlyOneTabOfEachRowShowsChosen)
{
    Start();
    ChooseA4FourUp();
    Click(13, 2350);
    ASSERT_EQ(PANEL_LAYOUTOPTION, S().currentPanel);
    const int topTabs[4] = {2600, 2601, 2602, 2603};
    // The chosen tab is drawn in its chosen picture and every other tab in its normal one.
    const DibImage* chosenLook = Ui()->GetPicture("BTN_TAB_F.bmp", true);
    const DibImage* normalLook = Ui()->GetPicture("BTN_TAB_N.bmp", true);
    ASSERT_TRUE(chosenLook && normalLook);
    auto look = [](const DibImage* p) {
        // The picture's pixel (3, 3) from the top, as 0xRRGGBB.
        const int h = p->header.biHeight;
        const size_t stride = GetDibStride(static_cast<size_t>(p->header.biWidth) * 24);
        const uint8_t* px = p->pixels + static_cast<size_t>(h - 1 - 3) * stride + 3 * 3;
        return static_cast<uint32_t>(px[2]) << 16 | static_cast<uint32_t>(px[1]) << 8 | px[0];
    };
    ASSERT_NE(look(chosenLook), look(normalLook));
    auto drawn = [&](int panel, int tab) {
        const UiControl* c = Ui()->GetControl(panel, tab);
        return dlg_->Host().ScreenPixel(c->rect.left + 3, c->rect.top + 3);
    };
    struct Tab {
        int panel;
        int tab;
        int top;     // the top-row tab that shows chosen after it
        int sub;     // the sub-panel's ui.def panel
        int subTabs; // its first own tab, 0 for none
        int subChosen;
    };
    const Tab tabs[] = {{16, 2601, 2601, 29, 0, 0},       {16, 2602, 2602, 28, 2610, 2610},
                        {28, 2611, 2602, 19, 2610, 2611}, {16, 2603, 2603, 20, 2620, 2620},
                        {20, 2621, 2603, 21, 2620, 2621}, {16, 2600, 2600, 23, 0, 0},
                        {16, 2602, 2602, 19, 2610, 2611}};
    for (const Tab& t : tabs) {
        Click(t.panel, t.tab);
        // The pointer then goes elsewhere, as a user's does.
        QueueSimulatedMouse(dlg_->Host(), SimulatedMouse::Move, 200, 520, false);
        Drain();
        for (int tab : topTabs) {
            EXPECT_EQ(tab == t.top ? UI_FOCUS : UI_NORMAL, State(16, tab)) << t.tab << "/" << tab;
            EXPECT_EQ(look(tab == t.top ? chosenLook : normalLook), drawn(16, tab))
                << t.tab << "/" << tab;
        }
        for (int k = 0; t.subTabs != 0 && k < 2; ++k) {
            const int tab = t.subTabs + k;
            EXPECT_EQ(tab == t.subChosen ? UI_FOCUS : UI_NORMAL, State(t.sub, tab))
                << t.tab << "/" << tab;
            EXPECT_EQ(look(tab == t.subChosen ? chosenLook : normalLook), drawn(t.sub, tab))
                << t.tab << "/" << tab;
        }
    }
}

TEST_F(LayoutFlow, TheOptionsOpenOnTheFirstTabWithSomethingToEdit)
{
    // The shipped 4-photo layout offers no photo titles: its title tab would show an empty,
    // disabled field. A copy of it that offers titles opens on that tab.
    const fs::path kvt = PrivateLayouts();
    std::string text = ReadTextFile(kvt / "A4_4.KVF");
    ASSERT_EQ(std::string::npos, text.find("ImageTitleStringChk"));
    RenameFourUp(&text, "4 photos with titles", "1914");
    WriteTextFile(kvt / "A4_4_Titles.KVF", text + "ImageTitleStringChk=Enable\n");
    Start();
    Post(WM_PANEL_GOTO, PANEL_SELECTLAYOUT);
    Click(13, PaperCell("A4"));
    const int titles = LayoutCell("4 photos with titles");
    ASSERT_NE(0, titles);
    Click(13, titles);
    Click(13, 2350);
    ASSERT_EQ(PANEL_LAYOUTOPTION, S().currentPanel);
    EXPECT_EQ(0, Option()->CurrentSubPanel()) << "the title tab";
    EXPECT_EQ(UI_FOCUS, State(16, 2600));
    EXPECT_NE(UI_DISABLE, State(23, 62)) << "the title field is open for typing";

    Click(16, CMD_BACK);
    Click(13, LayoutCell("4 photos"));
    Click(13, 2350);
    EXPECT_EQ(1, Option()->CurrentSubPanel()) << "the arrange tab";
    EXPECT_EQ(UI_FOCUS, State(16, 2601));
    EXPECT_EQ(UI_NORMAL, State(16, 2600));

    // A tab chosen on an earlier visit that has something to edit is kept.
    Click(16, 2603);
    Click(16, CMD_BACK);
    Click(13, 2350);
    EXPECT_EQ(4, Option()->CurrentSubPanel());
}

TEST_F(LayoutFlow, EveryHelpButtonOpensThePageOfItsPanel)
{
    Start();
    std::vector<std::string> opened;
    SetShellOpenHook([&](const std::string& p) {
        opened.push_back(p);
        return SHELL_OK;
    });
    const std::string manual = (folders_->Install() / "MANUAL").string() + "/";
    // Shows the panel (or dialog, or tab) in question; the Help button is then clicked on
    // `uiPanel`.
    struct Case {
        const char* name;
        std::function<void()> show;
        int uiPanel;
        const char* page;
    };
    const Case cases[] = {
        {"select photos", [&] { Post(WM_PANEL_GOTO, PANEL_SELECTPHOTO); }, UI_PANEL_SELECT_PHOTO,
         "F001.HTM"},
        {"edit photos", [&] { Post(WM_PANEL_GOTO, PANEL_EDITPHOTO); }, UI_PANEL_EDIT_PHOTO,
         "F002.HTM"},
        {"correction", [&] { Click(UI_PANEL_EDIT_PHOTO, 3502); }, 24, "F003.HTM"},
        {"select layout", [&] { Post(WM_PANEL_GOTO, PANEL_SELECTLAYOUT); }, UI_PANEL_SELECT_LAYOUT,
         "F004.HTM"},
        {"photo title tab", [&] { Click(13, 2350), Click(16, 2600); }, 16, "F005.HTM"},
        {"arrange tab", [&] { Click(16, 2601); }, 16, "F010.HTM"},
        {"trimming tab", [&] { Click(16, 2602), Click(28, 2610); }, 16, "F006.HTM"},
        {"captions tab", [&] { Click(28, 2611); }, 16, "F007.HTM"},
        {"page title tab", [&] { Click(16, 2603), Click(20, 2620); }, 16, "F008.HTM"},
        {"roll paper tab", [&] { Click(20, 2621); }, 16, "F009.HTM"},
        {"print", [&] { Post(WM_PANEL_GOTO, PANEL_PRINT); }, UI_PANEL_PRINT, "F011.HTM"},
        {"settings", [&] { Click(UI_PANEL_PRINT, CMD_CONFIG); }, UI_PANEL_CONFIG, "F013.HTM"},
    };
    for (const Case& c : cases) {
        c.show();
        opened.clear();
        Click(c.uiPanel, CMD_HELP);
        ASSERT_EQ(1u, opened.size()) << c.name;
        EXPECT_EQ(manual + c.page, opened[0]) << c.name;
        EXPECT_TRUE(fs::is_regular_file(opened[0])) << c.name;
        if (std::string(c.name) == "correction")
            Click(24, 3400);
    }
    SetShellOpenHook([](const std::string&) { return SHELL_OK; });
}

TEST_F(LayoutFlow, ItemsOfTheLastPageAndArrangementAcrossPages)
{
    MakePhotos(std::vector<int>(10, 1));
    Start();
    ChooseA4FourUp();
    EXPECT_EQ("1/3", Text(13, 138));
    Click(13, 2350);
    Click(16, 2601); // arrange
    ASSERT_EQ(1, Option()->CurrentSubPanel());
    // First frame of page 1: nothing before it.
    EXPECT_EQ(UI_DISABLE, State(29, 3300));
    EXPECT_EQ(UI_NORMAL, State(29, 3301));
    Click(16, 102);
    ASSERT_EQ(2, Option()->CurrentPageNumber());
    ASSERT_EQ(4, Option()->ItemCount());
    const RECT f4 = Option()->Items()[3].rect;
    Click(16, 102);
    ASSERT_EQ(3, Option()->CurrentPageNumber());
    // The last page holds photos 9 and 10 only.
    ASSERT_EQ(2, Option()->ItemCount());
    EXPECT_TRUE(Option()->ItemExists(1));
    EXPECT_FALSE(Option()->ItemExists(2));
    // A click where frame 4 sits on the other pages changes nothing.
    ClickAt((f4.left + f4.right) / 2, (f4.top + f4.bottom) / 2);
    EXPECT_EQ(0, Option()->CurrentItemIndex());
    const RECT f2 = Option()->Items()[1].rect;
    ClickAt((f2.left + f2.right) / 2, (f2.top + f2.bottom) / 2);
    EXPECT_EQ(1, Option()->CurrentItemIndex());

    // Page 2's first photo moved back changes places with page 1's last and shows page 1.
    Click(16, 101);
    ASSERT_EQ(2, Option()->CurrentPageNumber());
    const RECT p2f1 = Option()->Items()[0].rect;
    ClickAt((p2f1.left + p2f1.right) / 2, (p2f1.top + p2f1.bottom) / 2);
    ASSERT_EQ(0, Option()->CurrentItemIndex());
    UtilDocument* doc = S().currentDocument.Get();
    const std::string first = doc->GetPhotoFrame(2, 1)->Photo()->path;
    const std::string last = doc->GetPhotoFrame(1, 4)->Photo()->path;
    Click(29, 3300);
    EXPECT_EQ(1, Option()->CurrentPageNumber());
    EXPECT_EQ(3, Option()->CurrentItemIndex());
    EXPECT_EQ(first, doc->GetPhotoFrame(1, 4)->Photo()->path);
    EXPECT_EQ(last, doc->GetPhotoFrame(2, 1)->Photo()->path);
    EXPECT_EQ(1, S().documentEdited);
}

TEST_F(LayoutFlow, EnlargedViewScrollsAtMost200PixelsAndStopsAtTheEdge)
{
    Start();
    ChooseA4FourUp();
    Click(13, 2350);
    Click(16, 2700); // the enlarged view
    ASSERT_FALSE(Option()->WholePage());
    const RECT preview{17, 63, 415, 461};
    const RECT start = Option()->ZoomRect();
    EXPECT_EQ(preview.left, start.left);
    EXPECT_EQ(preview.right, start.right);
    EXPECT_EQ(preview.top, start.top);
    const int overflow = start.bottom - preview.bottom;
    ASSERT_GT(overflow, 0);
    EXPECT_EQ(UI_DISABLE, State(16, 100));
    EXPECT_EQ(UI_NORMAL, State(16, 103));
    EXPECT_EQ(UI_DISABLE, State(16, 200));
    EXPECT_EQ(UI_DISABLE, State(16, 203));
    Click(16, 103);
    EXPECT_EQ(start.top - std::min(200, overflow), Option()->ZoomRect().top);
    for (int i = 0; i < 5; ++i)
        Click(16, 103);
    EXPECT_EQ(preview.bottom, Option()->ZoomRect().bottom);
    EXPECT_EQ(UI_DISABLE, State(16, 103));
    EXPECT_EQ(UI_NORMAL, State(16, 100));
    for (int i = 0; i < 5; ++i)
        Click(16, 100);
    EXPECT_EQ(start, Option()->ZoomRect());
    EXPECT_EQ(UI_DISABLE, State(16, 100));
}

TEST(LayoutTables, ZoomAndScrollOfTheEnlargedPage)
{
    const RECT preview{17, 63, 415, 461};
    // A tall page hangs from the top, a wide one starts at the left; a page no longer than
    // the preview is the preview.
    EXPECT_EQ((RECT{17, 63, 415, 63 + 796}), ZoomRectForPage({100, 200}, false, preview));
    EXPECT_EQ((RECT{17, 63, 17 + 796, 461}), ZoomRectForPage({100, 200}, true, preview));
    EXPECT_EQ(preview, ZoomRectForPage({100, 100}, false, preview));
    struct Case {
        RECT zoom;
        bool towardsStart;
        RECT after;
    };
    const Case cases[] = {
        {{17, 63, 415, 900}, false, {17, -137, 415, 700}}, // a full step
        {{17, -300, 415, 537}, false, {17, -376, 415, 461}}, // up to the bottom edge
        {{17, -100, 415, 737}, true, {17, 63, 415, 900}},  // back to the top edge
        {{17, 63, 415, 900}, true, {17, 63, 415, 900}},    // already there
        {{-50, 63, 900, 461}, true, {17, 63, 967, 461}},   // wide pages move sideways
        {{-50, 63, 900, 461}, false, {-250, 63, 700, 461}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.after, ScrollZoomRect(c.zoom, preview, c.towardsStart));
}

TEST(LayoutTables, ArrangeButtons)
{
    const int d = UI_DISABLE, n = UI_NORMAL;
    struct Case {
        ArrangeState s;
        std::array<int, 4> want;
        const char* what;
    };
    auto st = [](int page, int ordinal, int total, int blanks, bool empty, bool prevEmpty,
                 int firstFrames = 4, bool locked = false) {
        ArrangeState s;
        s.page = page;
        s.ordinal = ordinal;
        s.framesPerPage = 4;
        s.totalFrames = total;
        s.blankFrames = blanks;
        s.empty = empty;
        s.previousEmpty = prevEmpty;
        s.firstPageFrames = firstFrames;
        s.lastPage = (total + 3) / 4;
        s.locked = locked;
        return s;
    };
    ArrangeState single = st(1, 1, 1, 0, false, false, 1);
    single.framesPerPage = 1;
    const Case cases[] = {
        {st(1, 1, 10, 0, false, false, 4, true), {d, d, d, d}, "fixed order"},
        {single, {d, d, d, d}, "one frame a page"},
        {st(1, 1, 10, 0, false, false), {d, n, n, d}, "first frame"},
        {st(1, 1, 10, 0, true, false, 2), {d, d, n, n}, "first of two, blank"},
        {st(1, 1, 10, 98, true, false), {d, n, n, n}, "98 blanks: insert still possible"},
        {st(2, 2, 10, 99, false, false), {n, n, d, d}, "99 blanks: no insert"},
        {st(3, 1, 10, 0, true, false), {n, d, n, n}, "last but one, blank"},
        {st(3, 2, 10, 0, false, true), {d, d, n, d}, "last frame after a blank"},
        {st(3, 2, 10, 0, false, false), {n, d, n, d}, "last frame"},
        {st(2, 3, 10, 0, true, false), {n, n, n, n}, "middle, blank"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.want, ArrangeButtonStates(c.s)) << c.what;
}

TEST(LayoutTables, ItemOfAnOrdinalFallsBackToThePagesFirstItem)
{
    std::vector<LayoutOptionItem> items(4);
    for (int i = 0; i < 4; ++i)
        items[static_cast<size_t>(i)].ordinal = i + 1;
    EXPECT_EQ(2, ItemIndexOfOrdinal(items, 4, 3));
    // An ordinal the page lacks: its first item, never one past the items.
    EXPECT_EQ(0, ItemIndexOfOrdinal(items, 1, 2));
    EXPECT_EQ(0, ItemIndexOfOrdinal(items, 0, 1));
}

TEST(LayoutTables, PhotoRecordsFollowTheCopies)
{
    struct Case {
        std::vector<int> copies;
        std::vector<int> numbers;
        std::vector<int> ordinals;
    };
    const Case cases[] = {
        {{2, 0, 1}, {1, 1, 2}, {1, 1, 3}},
        {{0, 0}, {}, {}}, // no copies at all: an empty set, not a failure
        {{1, 3}, {1, 2, 2, 2}, {1, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        PhotoList list;
        ASSERT_EQ(0, list.Reserve(static_cast<int>(c.copies.size())));
        for (size_t i = 0; i < c.copies.size(); ++i) {
            ClearPhotoEntry(list.Storage() + i);
            list.Storage()[i].copies = c.copies[i];
        }
        list.SetCount(static_cast<int>(c.copies.size()));
        std::vector<PhotoRecord> records;
        BuildPhotoRecords(list, &records);
        std::vector<int> numbers, ordinals;
        for (const PhotoRecord& r : records) {
            numbers.push_back(r.photoNumber);
            ordinals.push_back(r.ordinal);
        }
        EXPECT_EQ(c.numbers, numbers);
        EXPECT_EQ(c.ordinals, ordinals);
    }
}

TEST(LayoutTables, LayoutOrderIsStrict)
{
    auto row = [](int group, int order, const char* path) {
        LayoutSummary s;
        s.groupNo = group;
        s.orderNo = order;
        CopyString(s.layoutPath, sizeof(s.layoutPath), path);
        return s;
    };
    const LayoutSummary a = row(1, 1, "/k/B.KVF"), b = row(1, 1, "/k/B.KVF");
    const LayoutSummary bare1 = row(1, 1, "B.KVF"), bare2 = row(1, 1, "A.KVF");
    // Equal keys are equivalent: neither sorts before the other.
    EXPECT_FALSE(CompareLayouts(a, b));
    EXPECT_FALSE(CompareLayouts(b, a));
    EXPECT_FALSE(CompareLayouts(bare1, bare2));
    EXPECT_FALSE(CompareLayouts(bare2, bare1));
    // A path without a separator first, then group, order and name as unsigned bytes.
    EXPECT_TRUE(CompareLayouts(bare1, a));
    EXPECT_TRUE(CompareLayouts(row(0, 9, "/k/Z"), row(1, 0, "/k/A")));
    EXPECT_TRUE(CompareLayouts(row(1, 0, "/k/Z"), row(1, 1, "/k/A")));
    EXPECT_TRUE(CompareLayouts(row(1, 1, "/k/Z"), row(1, 1, "/k/\xc3\xa4")));
    // A stable sort keeps catalogue order among equal rows.
    std::vector<LayoutSummary> rows{row(2, 1, "/a/X"), row(1, 1, "/b/X"), row(1, 1, "/c/X")};
    rows[1].uniqueNo = 1;
    rows[2].uniqueNo = 2;
    std::stable_sort(rows.begin(), rows.end(), CompareLayouts);
    EXPECT_EQ(1, rows[0].uniqueNo);
    EXPECT_EQ(2, rows[1].uniqueNo);
}

TEST(LayoutTables, NumberTemplateIsCutAtAWholeCharacter)
{
    char styles[4][130] = {"# of $", "", "", ""};
    // 40 two-byte characters: more than the 31 bytes the template holds.
    std::string longText;
    for (int i = 0; i < 40; ++i)
        longText += "\xc3\xa9";
    CopyString(styles[3], sizeof(styles[3]), longText.c_str());
    PageSettings ps;
    CopyString(ps.numberTemplate, sizeof(ps.numberTemplate), "old");
    ps.numberStyle = 3;
    EXPECT_TRUE(SetNumberTemplateFromStyle(&ps, styles));
    EXPECT_EQ(30u, std::strlen(ps.numberTemplate));
    EXPECT_EQ(0, std::strncmp(ps.numberTemplate, longText.c_str(), 30));
    ps.numberStyle = 0;
    EXPECT_TRUE(SetNumberTemplateFromStyle(&ps, styles));
    EXPECT_STREQ("# of $", ps.numberTemplate);
    ps.numberStyle = -1;
    EXPECT_TRUE(SetNumberTemplateFromStyle(&ps, styles));
    EXPECT_STREQ("", ps.numberTemplate);
    CopyString(ps.numberTemplate, sizeof(ps.numberTemplate), "kept");
    ps.numberStyle = 7;
    EXPECT_FALSE(SetNumberTemplateFromStyle(&ps, styles));
    EXPECT_STREQ("kept", ps.numberTemplate);
}

// Every flow that prints through the setup dialog, on the 4x6 card borderless: the dialog opens
// on the layout's paper and source, and though it gives another paper back (as the old dialog
// did, which knew no 4x6 card and answered A4) the page prints on the card with its overhang.
TEST_F(LayoutFlow, SetupDialogOfEveryFlowOpensOnTheLayoutsPaperAndPrintsOnIt)
{
    enum Flow { PrintPanel, SelectLayoutUnknownModel, LayoutOptionsUnknownModel };
    struct Case {
        const char* name;
        Flow flow;
    };
    const Case cases[] = {{"print panel, printer settings", PrintPanel},
                          {"select layout, model not in the database", SelectLayoutUnknownModel},
                          {"layout options, model not in the database", LayoutOptionsUnknownModel}};
    const fs::path printed = folders_->Root() / "printed";
    MakePhotos({1}); // one page
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& pdf : PrintedPdfs(printed.string()))
            fs::remove(pdf);
        SetupDialogRecord dialog;
        AnswerSetupDialogWithA4(&dialog);
        Start();
        if (c.flow != PrintPanel)
            S().printerTables.words.modelKnown = 0;
        Post(WM_PANEL_GOTO, PANEL_SELECTLAYOUT);
        const int card = PaperCell("4 x 6 in");
        ASSERT_NE(0, card);
        Click(13, card);
        const int borderless = LayoutCell("1 photo, borderless");
        ASSERT_NE(0, borderless);
        Click(13, borderless);
        switch (c.flow) {
        case PrintPanel:
            Click(13, 9);
            ASSERT_EQ(PANEL_PRINT, S().currentPanel.load());
            Click(UI_PANEL_PRINT, UI_PRINT_WITH_SETUP);
            break;
        case SelectLayoutUnknownModel:
            Click(13, 9);
            ASSERT_EQ(UI_MESSAGE_PAPER_CONFIRM, ShownMessage());
            Answer(1);
            break;
        case LayoutOptionsUnknownModel:
            Click(13, 2350);
            ASSERT_EQ(PANEL_LAYOUTOPTION, S().currentPanel.load());
            Click(16, 9);
            ASSERT_EQ(UI_MESSAGE_PAPER_CONFIRM, ShownMessage());
            Answer(1);
            break;
        }
        ASSERT_TRUE(WaitForThePrint());
        SetPrintSetupHandler(nullptr);
        EXPECT_EQ(0, S().printResult.load());
        ExpectSetupDialogOnTheBorderlessCard(dialog);
        const std::vector<std::string> pdfs = PrintedPdfs(printed.string());
        ASSERT_EQ(1u, pdfs.size());
        const std::vector<PdfPageSize> pages = PdfPageSizes(pdfs[0]);
        ASSERT_EQ(1u, pages.size());
        // The card, 1610 by 2330 units, 72 points an inch: the overhang is off the paper.
        EXPECT_NEAR(1610 / 5.0, pages[0].width, 0.5);
        EXPECT_NEAR(2330 / 5.0, pages[0].height, 0.5);
        // The paper words are the layout's again for the next print.
        EXPECT_EQ(269, S().printSettings.paperCode);
        EXPECT_EQ(PRINTER_SOURCE_BORDERLESS, S().printSettings.paperSource);
        dlg_.reset();
        S().currentDocument.Reset();
        LoadPrinter();
    }
}

namespace
{

// A printer the capability files do not know, with a photo that needs a warning first.
struct UnknownModelCase {
    const char* name;
    bool printMatching; // the corrected photo carries the camera's print-matching data
    int warning;
};

class UnknownModelPrint : public LayoutFlow, public ::testing::WithParamInterface<UnknownModelCase>
{
};

} // namespace

TEST_P(UnknownModelPrint, WarnsThenConfirmsThePaperThenPrintsThroughTheSetupDialog)
{
    const UnknownModelCase& c = GetParam();
    if (c.printMatching)
        S().photos[0].correction.kind = CORRECTION_PRINTMATCHING;
    else
        S().photos[0].correction.enhance = 1;
    int setups = 0;
    std::atomic<int> mediaCode{-1};
    SetPrintSetupHandler([&setups, &mediaCode](PrinterEntry*, PrinterDevMode*) {
        ++setups;
        mediaCode = GetAppState().printSettings.mediaCode;
        return 1;
    });
    Start();
    S().printerTables.words.modelKnown = 0;
    ChooseA4FourUp();
    EXPECT_EQ(S().strings[STR_PRINTCAPTION], Text(13, 9));
    EXPECT_EQ(UI_DISABLE, State(13, 13));
    // The second button at either message starts nothing.
    Click(13, 9);
    EXPECT_EQ(c.warning, ShownMessage());
    Answer(2);
    EXPECT_EQ(0, ShownMessage());
    Click(13, 9);
    Answer(1);
    EXPECT_EQ(UI_MESSAGE_PAPER_CONFIRM, ShownMessage());
    if (!c.printMatching)
        Screenshot("message55");
    Answer(2);
    EXPECT_EQ(nullptr, Select()->RunningPrint());
    EXPECT_EQ(3, S().printOrigin);
    // Both first buttons: the pages go through the setup dialog to the printer, with the paper
    // kind the printer takes for this layout.
    Click(13, 9);
    EXPECT_EQ(c.warning, ShownMessage());
    Answer(1);
    Answer(1);
    ASSERT_NE(nullptr, Select()->RunningPrint());
    const fs::path printed = folders_->Root() / "printed";
    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
            // The print is let go once its panels have passed, which headless is at once.
            const PrintLayout* job = Select()->RunningPrint();
            return PrintedPdfs(printed.string()).size() == 2 && (job == nullptr || !job->Busy());
        },
        30000));
    // The worker's last message reaches the window (the wait and completed panels go), so
    // the window is not taken down under the worker as it posts it.
    EXPECT_TRUE(ProcessEventsUntil(
        [&] {
            return S().currentPanel != PANEL_PRINTWAIT && S().currentPanel != PANEL_PRINTCOMPLETED;
        },
        30000));
    EXPECT_EQ(0, S().printResult.load());
    EXPECT_EQ(1, setups);
    EXPECT_EQ(2u, PrintedPdfs(printed.string()).size());
    int marginKind = -1;
    Select()->GetLayoutMarginKind(S().currentDocument.Get(), &marginKind);
    const int expected = PrintPaperKindCode(S().printerTables.paperKinds, kPaperKindRows,
                                            marginKind, true);
    EXPECT_NE(0, expected) << "our driver-settings library serves the file printer";
    EXPECT_EQ(expected, mediaCode.load());
    SetPrintSetupHandler(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    LayoutFlow, UnknownModelPrint,
    ::testing::Values(UnknownModelCase{"Corrected", false, UI_MESSAGE_CORRECTION_SLOW},
                      UnknownModelCase{"PrintMatching", true, UI_MESSAGE_CORRECTION_SMALL}),
    [](const ::testing::TestParamInfo<UnknownModelCase>& i) { return std::string(i.param.name); });

TEST_F(LayoutFlow, RollMarginsAreDigitsHeldTo100AndTabSwitchesTheEdits)
{
    Start();
    Post(WM_PANEL_GOTO, PANEL_SELECTLAYOUT);
    for (int i = 0; i < 6; ++i)
        Click(13, 103);
    const int roll = PaperCell("Roll 89 mm");
    ASSERT_NE(0, roll);
    Click(13, roll);
    ASSERT_NE(nullptr, S().currentDocument.Get());
    EXPECT_EQ(256, S().printSettings.paperCode);
    EXPECT_EQ(890, S().printSettings.paperWidth);
    EXPECT_EQ(257, S().printSettings.paperSource);
    Click(13, 2350);
    Click(16, 2603);
    Click(20, 2621);
    ASSERT_EQ(5, Option()->CurrentSubPanel());
    if (State(21, 3100) != UI_FOCUS)
        Click(21, 3100); // margins on
    ASSERT_EQ(UI_FOCUS, State(21, 3100));
    Click(21, 3105);
    Ui()->SetEditText("", 21, 3105);
    Type("250");
    Click(21, 3106);
    EXPECT_EQ("100", Text(21, 3105));
    Ui()->SetEditText("", 21, 3106);
    Type("12a");
    EXPECT_EQ("12", Text(21, 3106));
    SimulateKey(dlg_->Host(), VK_TAB, nullptr);
    Drain();
    EXPECT_EQ(UI_FOCUS, State(21, 3105));
    SimulateKey(dlg_->Host(), VK_TAB, nullptr);
    Drain();
    EXPECT_EQ(UI_FOCUS, State(21, 3106));
    EXPECT_EQ(UI_NORMAL, State(21, 3107));
    Click(21, 3107);
    PageSettings ps;
    S().currentDocument.Get()->GetPageSettings(&ps);
    EXPECT_EQ(1, ps.rollMarginFlag);
    EXPECT_EQ(100, ps.rollMarginBefore);
    EXPECT_EQ(12, ps.rollMarginAfter);
    EXPECT_EQ(1, S().documentEdited);
}

TEST_F(LayoutFlow, TitleForAllPhotosPassesOverBlankFrames)
{
    // The 4-up layout with the photo title offered.
    const fs::path kvt = PrivateLayouts();
    WriteTextFile(kvt / "A4_4.KVF", ReadTextFile(kvt / "A4_4.KVF") + "ImageTitleStringChk=Enable\n");
    Start();
    ChooseA4FourUp();
    Click(13, 2350);
    Click(16, 2601);
    Click(29, 3302); // a blank frame before photo 1
    EXPECT_EQ(0, ShownMessage());
    ASSERT_EQ(1, S().currentDocument.Get()->CountBlankFrames(1));
    Click(16, 2600);
    const RECT f2 = Option()->Items()[1].rect;
    ClickAt((f2.left + f2.right) / 2, (f2.top + f2.bottom) / 2);
    EXPECT_EQ(UI_DISABLE, State(23, 3300)); // an item change leaves nothing to apply
    Click(23, 62);
    Type("Sea");
    EXPECT_EQ(UI_NORMAL, State(23, 3300));
    Click(23, 3300);
    for (int i = 0; i < 6; ++i)
        EXPECT_STREQ("Sea", S().photos[i].titleText) << i;
    EXPECT_EQ(1, S().photoRecordsStale);
    // The chosen item moves to the blank frame: the title edit is off and so are the buttons.
    const RECT f1 = Option()->Items()[0].rect;
    ClickAt((f1.left + f1.right) / 2, (f1.top + f1.bottom) / 2);
    EXPECT_EQ(UI_DISABLE, State(23, 62));
    EXPECT_EQ(UI_DISABLE, State(23, 3301));
}

// The photo title as a user gives it: typed key by key into the title field and pasted into
// it (the clipboard's first line), applied to the photo; its caption then shows the title in
// the preview and prints it in the caption block of its frame.
TEST_F(LayoutFlow, PhotoTitleTakesTypingAndPasteAndPrintsInTheTitleCaption)
{
    const fs::path kvt = PrivateLayouts();
    std::string text = ReadTextFile(kvt / "A4_4.KVF");
    RenameFourUp(&text, "4 photos with titles", "1904");
    const size_t left = text.find("PhotoInfoLeftVal=NONE");
    ASSERT_NE(std::string::npos, left);
    text.replace(left, 21, "PhotoInfoLeftVal=TITLE");
    text += "PhotoInfoLeftTitleChk=Enable\nImageTitleStringChk=Enable\n";
    WriteTextFile(kvt / "A4_4_Titles.KVF", text);
    MakePhotos({1}); // one page, one frame filled
    Start();
    ChooseA4Layout("4 photos with titles");
    Click(13, 2350);
    Click(16, 2600);
    ASSERT_EQ(0, Option()->CurrentSubPanel());
    Click(23, 62);
    ASSERT_EQ(UI_FOCUS, State(23, 62)) << "the field takes the focus";
    for (const char* key : {"B", "e", "a", "c", "h"})
        SimulateKey(dlg_->Host(), std::toupper(static_cast<unsigned char>(key[0])), key);
    Drain();
    EXPECT_EQ("Beach", Text(23, 62));
    EXPECT_EQ(UI_NORMAL, State(23, 3301)) << "typing offers the apply buttons";
    WindowHost::SetClipboardText(" day\tone\nsecond line");
    SimulateKey(dlg_->Host(), 'V', "v", true);
    Drain();
    EXPECT_EQ("Beach day one", Text(23, 62));
    const std::vector<uint32_t> before = Pixels(Option()->PreviewCache());
    Click(23, 3301);
    EXPECT_STREQ("Beach day one", S().photos[0].titleText);
    const std::vector<uint32_t> after = Pixels(Option()->PreviewCache());
    const RECT frame1 = Option()->Items()[0].rect;
    const RECT changed = ChangedBox(before, after, 398);
    ASSERT_LT(changed.left, changed.right) << "the caption shows in the preview";
    EXPECT_GE(changed.top + 63, frame1.bottom - 4) << "under the frame";

    const std::vector<std::string> pdfs = PrintFromTheOptions();
    ASSERT_EQ(1u, pdfs.size());
    EXPECT_NE(std::string::npos, PdfText(pdfs[0]).find("Beach day one")) << PdfText(pdfs[0]);
}

TEST_F(LayoutFlow, TheImageSubPanelShowsATaggedPhotoAsTheSamePhotoStoredUpright)
{
    // Photos 1 and 3 stored as a camera held at orientation 6 stores them, after a JFIF
    // header; photos 2 and 4 the same picture stored upright. All filled as the loader fills
    // them: 1 and 2 without a cache (the sub-panel reads the photos), 3 and 4 with one (it reads
    // the cached pictures).
    const OrientedPicture picture = UprightTestPicture(480, 360);
    const std::string tagged = (photoFolder_ / "tagged.jpg").string();
    const std::string upright = (photoFolder_ / "upright.jpg").string();
    ASSERT_TRUE(
        WriteOrientationPair(tagged, upright, picture, 6, ExifPlacement{true, false, false}));
    PhotoList& list = S().photos;
    list.Free();
    ASSERT_EQ(0, list.Reserve(4));
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(0, FillOrientedPhoto(i % 2 == 0 ? tagged : upright,
                                       i >= 2 ? &S().thumbnailCache : nullptr, nullptr, nullptr,
                                       list.Storage() + i));
        list[i].ordinal = i + 1;
    }
    list.SetCount(4);
    ASSERT_EQ(6, list[0].cameraOrientation);
    ASSERT_NE(0, list[2].cachePath[0]);
    Start();
    ChooseA4FourUp();
    Click(13, 2350);
    Click(16, 2600);
    const RECT box{485, 67, 605, 187};
    std::vector<uint8_t> shown[4];
    for (int k = 0; k < 4; ++k) {
        const RECT f = Option()->Items()[size_t(k)].rect;
        ClickAt((f.left + f.right) / 2, (f.top + f.bottom) / 2);
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = box.left; x < box.right; ++x) {
                const uint32_t px = dlg_->Host().ScreenPixel(x, y);
                shown[k].insert(shown[k].end(), {uint8_t(px >> 16), uint8_t(px >> 8), uint8_t(px)});
            }
        if (k == 0)
            Screenshot("image-subpanel-tagged");
    }
    for (int k = 0; k < 4; k += 2) {
        SCOPED_TRACE(k);
        EXPECT_LE(
            LargestBlockDifference(shown[k].data(), shown[k + 1].data(), 120, 120, 120 * 3, 4), 24);
        // Not a blank box that agrees with itself.
        EXPECT_GT(std::count_if(shown[k + 1].begin(), shown[k + 1].end(),
                                [](uint8_t v) { return v < 200; }),
                  120 * 60);
    }
}

TEST_F(LayoutFlow, GridUnitsBeyondTheCellsAreRefused)
{
    S().gridUnits[2] = 2; // two columns of six: twelve layout cells, seven are defined
    S().gridUnits[3] = 6;
    dlg_ = std::make_unique<CCorvaneDlg>();
    GetAppState().SetRunMode(RUNMODE_DIDOVORED);
    EXPECT_FALSE(dlg_->Create(RUNMODE_DIDOVORED));
}

TEST_F(LayoutFlow, PhotosWithoutCopiesGiveAnEmptyDocumentNotAQuit)
{
    MakePhotos(std::vector<int>(6, 0));
    Start();
    ChooseA4FourUp();
    EXPECT_EQ(PANEL_SELECTLAYOUT, S().currentPanel.load());
    EXPECT_EQ(0, S().documentPhotoCount);
    EXPECT_TRUE(Select()->Records().empty());
    ASSERT_NE(nullptr, S().currentDocument.Get());
    EXPECT_FALSE(dlg_->Host().IsDestroyed());
}

TEST_F(LayoutFlow, PrintPanelRebuildKeepsWhatTheLayoutPanelsApplied)
{
    Start();
    ChooseA4FourUp();
    UntrimFrame2AndTypeTheTitle();
    Click(20, 3009);
    Click(20, 3012);
    struct Case {
        const char* name;
        const char* startLayout; // a start file's layout, or none: the layout last built
        int trim2;
        const char* title;
    };
    const Case cases[] = {
        {"photos edited again", "", 0, "Holiday"},
        {"a start file's layout", "A4_4.KVF", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document goes, and the print panel is reached without the layout panels.
        Post(WM_PANEL_GOTO, PANEL_EDITPHOTO);
        S().currentDocument.Reset();
        if (c.startLayout[0] != '\0') {
            S().currentLayoutIndex = -1;
            CopyString(S().startLayoutId, sizeof(S().startLayoutId), c.startLayout);
        }
        Post(WM_PANEL_GOTO, PANEL_PRINT);
        ASSERT_EQ(PANEL_PRINT, S().currentPanel.load());
        UtilDocument* doc = S().currentDocument.Get();
        ASSERT_NE(nullptr, doc);
        FrameSettings f;
        ASSERT_EQ(0, doc->GetFrameSettings(&f, 2));
        EXPECT_EQ(c.trim2, f.v[FS_TRIM]);
        ASSERT_EQ(0, doc->GetFrameSettings(&f, 1));
        EXPECT_EQ(1, f.v[FS_TRIM]);
        PageSettings ps;
        doc->GetPageSettings(&ps);
        EXPECT_STREQ(c.title, ps.titleText);
        if (c.title[0] != '\0') {
            EXPECT_STREQ(S().strings[STR_PAGENUMBERINGSTYLE3], ps.numberTemplate);
        }
    }
}

namespace
{

// Which parts of a page at preview scale differ between two pictures of it: each frame's
// inside, the caption strip under each frame, and the rest of the page (its title and number
// blocks). Pixels on the frames' edges are left out, where drawing and printing round apart.
std::vector<bool> ChangedParts(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b,
                               int width, const std::vector<RECT>& frames)
{
    const size_t n = frames.size();
    std::vector<bool> changed(2 * n + 1, false);
    const auto differs = [](uint32_t p, uint32_t q) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((p >> shift) & 255) - int((q >> shift) & 255)) > 40)
                return true;
        return false;
    };
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (!differs(a[i], b[i]))
            continue;
        const int x = static_cast<int>(i % static_cast<size_t>(width));
        const int y = static_cast<int>(i / static_cast<size_t>(width));
        int part = static_cast<int>(2 * n); // the rest of the page
        for (size_t k = 0; k < n; ++k) {
            const RECT& r = frames[k];
            if (x >= r.left + 2 && x < r.right - 2 && y >= r.top + 2 && y < r.bottom - 2)
                part = static_cast<int>(k);
            else if (x >= r.left && x < r.right && y > r.bottom + 1 && y <= r.bottom + 6)
                part = static_cast<int>(n + k);
            else if (x >= r.left - 2 && x < r.right + 2 && y >= r.top - 2 && y <= r.bottom + 1)
                part = -1;
        }
        if (part >= 0)
            changed[static_cast<size_t>(part)] = true;
    }
    return changed;
}

std::vector<uint32_t> Pixels(const QImage& image)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.push_back(image.pixel(x, y) & 0xffffffu);
    return out;
}

// The current printer is one of another maker, which the capability files do not know: its
// prints go through the setup dialog after the paper question.
class LayoutOtherMaker : public LayoutFlow
{
  protected:
    ScopedEnv extra_{"KESTROVA_EXTRA_PRINTERS", "Other X1|Other Maker X1|lpd:9"};
    ScopedEnv default_{"KESTROVA_DEFAULT_PRINTER", "Other X1,Other Maker X1,lpd:9"};
};

} // namespace

TEST_F(LayoutOtherMaker, PrintsBeforeAndAfterTheOptionsDifferAsTheirPreviews)
{
    int setups = 0;
    SetPrintSetupHandler([&setups](PrinterEntry*, PrinterDevMode*) {
        ++setups;
        return 1;
    });
    const fs::path printed = folders_->Root() / "printed";
    const auto printAndWait = [&](const std::function<PrintLayout*()>& job, const char* folder) {
        ASSERT_EQ(UI_MESSAGE_PAPER_CONFIRM, ShownMessage());
        Answer(1);
        ASSERT_NE(nullptr, job());
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                // Let go once its panels have passed, which headless is at once.
                const PrintLayout* running = job();
                return PrintedPdfs(printed.string()).size() == 2 &&
                       (running == nullptr || !running->Busy());
            },
            30000));
        ASSERT_EQ(0, S().printResult.load());
        // The wait and completed panels come and go.
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                return S().currentPanel != PANEL_PRINTWAIT &&
                       S().currentPanel != PANEL_PRINTCOMPLETED;
            },
            30000));
        fs::create_directories(printed / folder);
        for (const std::string& pdf : PrintedPdfs(printed.string()))
            fs::rename(pdf, printed / folder / fs::path(pdf).filename());
    };
    Start();
    ASSERT_STREQ("Other X1", S().printSettings.deviceName);
    ASSERT_EQ(0, S().printerTables.words.modelKnown);
    ChooseA4FourUp();
    Click(13, 9);
    printAndWait([this] { return Select()->RunningPrint(); }, "first");
    Post(WM_PANEL_GOTO, PANEL_SELECTLAYOUT);
    ASSERT_NE(nullptr, S().currentDocument.Get());
    Click(13, 2350);
    ASSERT_EQ(PANEL_LAYOUTOPTION, S().currentPanel.load());
    const std::vector<uint32_t> before = Pixels(Option()->PreviewCache());

    // Frame 2 untrimmed, number captions under every frame, the title and page numbers.
    const RECT frame2 = Option()->Items()[1].rect;
    ClickAt((frame2.left + frame2.right) / 2, (frame2.top + frame2.bottom) / 2);
    Click(16, 2602);
    Click(28, 3809);
    Click(28, 3813);
    Click(28, 2611);
    Click(19, 2911);
    Click(19, 2901);
    Click(16, 2603);
    Click(20, 3005);
    Type("Holiday");
    Click(20, 3009);
    Click(20, 3012);
    ASSERT_EQ(1, Option()->CurrentPageNumber());
    const std::vector<uint32_t> after = Pixels(Option()->PreviewCache());
    Screenshot("panel4_after_options");
    Click(16, 9);
    EXPECT_EQ(4, S().printOrigin);
    printAndWait([this] { return Option()->RunningPrint(); }, "second");
    EXPECT_EQ(2, setups);
    SetPrintSetupHandler(nullptr);

    // The frames on the preview (its own pixels) and on the printed page at the same scale.
    std::vector<RECT> shown;
    for (int i = 0; i < Option()->ItemCount(); ++i) {
        const RECT r = Option()->Items()[static_cast<size_t>(i)].rect;
        shown.push_back(RECT{r.left - 17, r.top - 63, r.right - 17, r.bottom - 63});
    }
    const QImage first = RenderAtPreviewScale(PrintedPdfs((printed / "first").string())[0],
                                              (printed / "first_page1").string());
    const QImage second = RenderAtPreviewScale(PrintedPdfs((printed / "second").string())[0],
                                               (printed / "second_page1").string());
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(second.isNull());
    ASSERT_EQ(first.size(), second.size());
    first.save(QString::fromStdString(
        (fs::path(KESTROVA_BINARY_DIR) / "artifacts/app/layout/printed_before.png").string()));
    second.save(QString::fromStdString(
        (fs::path(KESTROVA_BINARY_DIR) / "artifacts/app/layout/printed_after.png").string()));
    std::vector<FrameRectInfo> info(8);
    const RECT whole{0, 0, first.width(), first.height()};
    ASSERT_EQ(0, S().currentDocument.Get()->GetFrameRects(info.data(), 1, whole, whole));
    std::vector<RECT> onPaper;
    for (size_t k = 0; k < shown.size(); ++k)
        onPaper.push_back(info[k].rect);

    const std::vector<bool> inPreview = ChangedParts(before, after, 398, shown);
    const std::vector<bool> inPrint = ChangedParts(Pixels(first), Pixels(second), first.width(), onPaper);
    // Frame 2 alone of the frames, every caption strip, and the page's blocks.
    const std::vector<bool> expected{false, true, false, false, true, true, true, true, true};
    EXPECT_EQ(expected, inPreview);
    EXPECT_EQ(expected, inPrint);
}

namespace
{

// Beside the file printer a printer of another maker, which the capability files do not know;
// the printer dialog answers OK with the printer of the given name.
class LayoutPrinterChange : public LayoutFlow
{
  protected:
    void TearDown() override
    {
        SetPrinterDialogHook(nullptr);
        LayoutFlow::TearDown();
    }
    void ChoosePrinter(const char* device)
    {
        AnswerPrinterDialogWith(device);
        Click(13, 2351);
    }
    ScopedEnv extra_{"KESTROVA_EXTRA_PRINTERS", "Other X1|Other Maker X1|lpd:9"};
};

} // namespace

// The new printer's paper rows are read with its own settings library: going to the other
// maker's printer and back gives the file printer's rows again, and its layouts build.
TEST_F(LayoutPrinterChange, ThePapersComeBackWithThePrinter)
{
    Start();
    ChooseA4FourUp();
    const int fileSizes = S().printerTables.paperSizeCount;
    ASSERT_GT(fileSizes, 10);

    ChoosePrinter("Other X1");
    ASSERT_STREQ("Other X1", S().printSettings.deviceName);
    EXPECT_EQ(0, S().printerTables.words.modelKnown);
    EXPECT_GT(S().printerTables.paperSizeCount, 0) << "the other printer's own rows";
    EXPECT_EQ(0, Select()->ChosenLayout());

    ChoosePrinter(kFilePrinterName);
    ASSERT_STREQ(kFilePrinterName, S().printSettings.deviceName);
    EXPECT_EQ(1, S().printerTables.words.modelKnown);
    EXPECT_EQ(fileSizes, S().printerTables.paperSizeCount);
    EXPECT_EQ(0, ShownMessage()) << "the first paper's layouts build";
    ASSERT_NE(nullptr, S().currentDocument.Get());
    EXPECT_EQ(UI_NORMAL, State(13, CMD_NEXT));
    ChooseA4FourUp();
    EXPECT_EQ("1/2", Text(13, 138));
}

// Every paper name the printer offers, and every layout name, fits its cell's caption: a name
// cut at the cell's edge leaves the user guessing which paper a row is.
TEST_F(LayoutFlow, PaperAndLayoutNamesFitTheirCells)
{
    Start();
    Post(WM_PANEL_GOTO, PANEL_SELECTLAYOUT);
    ASSERT_EQ(PANEL_SELECTLAYOUT, S().currentPanel);
    const auto checkColumn = [&](int firstCell, int downButton, std::set<std::string>* seen) {
        for (int step = 0; step < 64; ++step) {
            for (int k = 0; k < 7; ++k) {
                const UiControl* cell = Ui()->GetControl(13, firstCell + k);
                ASSERT_NE(nullptr, cell);
                if (cell->caption.empty() || cell->state == UI_INVISIBLE)
                    continue;
                seen->insert(cell->caption);
                const SIZE extent =
                    Ui()->MeasureText(cell->font, cell->caption.c_str(), cell->caption.size());
                EXPECT_LE(extent.cx, cell->captionRect.right - cell->captionRect.left)
                    << cell->caption;
            }
            if (State(13, downButton) != UI_NORMAL)
                return;
            Click(13, downButton);
        }
    };
    std::set<std::string> papers;
    checkColumn(PanelSelectLayout::kPaperFirstCell, 103, &papers);
    const PrinterCapabilityTables& t = S().printerTables;
    ASSERT_GT(t.paperSizeCount, 7);
    for (int i = 0; i < t.paperSizeCount; ++i)
        EXPECT_EQ(1u, papers.count(t.paperSizes[i].displayName)) << t.paperSizes[i].displayName;
    std::set<std::string> layouts;
    checkColumn(PanelSelectLayout::kLayoutFirstCell, 203, &layouts);
    EXPECT_GE(layouts.size(), 5u);
}

namespace
{

// 0xRRGGBB at (x, y) from the top of a step picture of the button folder.
uint32_t StepPicturePixel(const UtilUI& ui, const char* name, int x, int y)
{
    const std::string path = ui.ButtonPath() + "/" + name;
    DibImage picture;
    if (LoadImageDib(path.c_str(), &picture, nullptr) != 0)
        return 0xFFFFFFFFu;
    const int h = std::abs(picture.header.biHeight);
    const size_t stride = GetDibStride(static_cast<size_t>(picture.header.biWidth) * 24);
    const size_t row =
        picture.header.biHeight > 0 ? static_cast<size_t>(h - 1 - y) : static_cast<size_t>(y);
    const uint8_t* p = picture.pixels + row * stride + static_cast<size_t>(x) * 3;
    const uint32_t rgb = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    FreeDibImage(&picture);
    return rgb;
}

int Luminance(uint32_t rgb)
{
    return (299 * int((rgb >> 16) & 0xFF) + 587 * int((rgb >> 8) & 0xFF) + 114 * int(rgb & 0xFF)) /
           1000;
}

} // namespace

// The four step buttons along the road, on every panel that shows them: the panel's own step
// is the one lit, a step that can be entered is plain, and one that cannot looks greyed, far
// from the plain look, stays so under the pointer (no highlight, the arrow cursor) and does
// nothing when clicked. Photos chosen, the layout chosen, and no photo left.
TEST_F(LayoutFlow, StepButtonsLookAsTheyCanBeEnteredAlongTheRoad)
{
    Start();
    int greyed = 0;
    auto check = [&](int panelId, int ownStep, const char* where) {
        SCOPED_TRACE(where);
        greyed = 0;
        ASSERT_EQ(panelId, S().currentPanel.load());
        // The layout options show their steps on their own panel, under the sub-panel.
        const int uiPanel = panelId == PANEL_LAYOUTOPTION
                                ? UI_PANEL_LAYOUT_OPTION
                                : dlg_->GetPanel(panelId)->GetPanelNumber();
        int lit = 0;
        for (int step = CMD_GOTO_SELECTPHOTO; step <= CMD_GOTO_PRINT; ++step) {
            SCOPED_TRACE(step);
            UiControl* c = Ui()->GetControl(uiPanel, step);
            ASSERT_NE(nullptr, c);
            const int state = c->state;
            if (step == ownStep)
                EXPECT_EQ(UI_FOCUS, state) << "the current step is lit";
            else
                EXPECT_TRUE(state == UI_NORMAL || state == UI_DISABLE) << state;
            lit += state == UI_FOCUS ? 1 : 0;
            const int index = state == UI_FOCUS ? 2 : state == UI_DISABLE ? 3 : 0;
            const POINT o = Ui()->GetPanel(uiPanel)->origin;
            const int x = o.x + c->rect.left + 3, y = o.y + c->rect.top + 3;
            EXPECT_EQ(StepPicturePixel(*Ui(), c->pictures[index], 3, 3),
                      dlg_->Host().ScreenPixel(x, y))
                << "drawn as its state";
            if (state != UI_DISABLE)
                continue;
            ++greyed;
            const uint32_t plain = StepPicturePixel(*Ui(), c->pictures[0], 3, 3);
            const uint32_t off = StepPicturePixel(*Ui(), c->pictures[3], 3, 3);
            EXPECT_GE(std::abs(Luminance(off) - Luminance(plain)), 60) << "greyed, not plain";
            const int cx = o.x + (c->rect.left + c->rect.right) / 2;
            const int cy = o.y + (c->rect.top + c->rect.bottom) / 2;
            SimulateMouse(dlg_->Host(), SimulatedMouse::Move, cx, cy, false);
            Drain();
            EXPECT_EQ(UI_DISABLE, c->state);
            EXPECT_EQ(off, dlg_->Host().ScreenPixel(x, y)) << "no highlight under the pointer";
            EXPECT_EQ(WindowCursor::Arrow, dlg_->Host().GetCursor());
            ClickAt(cx, cy);
            EXPECT_EQ(panelId, S().currentPanel.load()) << "a greyed step is not entered";
        }
        EXPECT_EQ(1, lit);
    };
    // Photos chosen: the select-photo and edit panels.
    Post(WM_PANEL_GOTO, PANEL_SELECTPHOTO);
    check(PANEL_SELECTPHOTO, CMD_GOTO_SELECTPHOTO, "photos chosen, select photos");
    Post(WM_PANEL_GOTO, PANEL_EDITPHOTO);
    check(PANEL_EDITPHOTO, CMD_GOTO_EDITPHOTO, "photos chosen, edit photos");
    // The layout chosen: its panel, its options and the print panel.
    ChooseA4FourUp();
    check(PANEL_SELECTLAYOUT, CMD_GOTO_LAYOUT, "layout chosen, select layout");
    Click(13, 2350);
    check(PANEL_LAYOUTOPTION, CMD_GOTO_LAYOUT, "layout chosen, layout options");
    Click(16, CMD_NEXT);
    check(PANEL_PRINT, CMD_GOTO_PRINT, "layout chosen, print");
    // A click on the lit step keeps it lit once the panel shows again.
    Click(UI_PANEL_PRINT, CMD_GOTO_PRINT);
    ClickAt(20, 520);
    check(PANEL_PRINT, CMD_GOTO_PRINT, "print, its own step clicked");
    // No photo left: every step but the first is greyed.
    Post(WM_PANEL_GOTO, PANEL_SELECTPHOTO);
    const int select = dlg_->GetPanel(PANEL_SELECTPHOTO)->GetPanelNumber();
    Click(select, 1203);
    ASSERT_EQ(36, ShownMessage());
    Answer(1);
    EXPECT_EQ(0, S().photos.Count());
    check(PANEL_SELECTPHOTO, CMD_GOTO_SELECTPHOTO, "no photo");
    EXPECT_EQ(3, greyed);
}

namespace
{

// The share of a frame's inside (2 pixels in from its edge) that shows the colour `rgb`.
double Coverage(const std::vector<uint32_t>& pixels, int width, const RECT& frame, uint32_t rgb)
{
    int inside = 0, shown = 0;
    for (int y = frame.top + 2; y < frame.bottom - 2; ++y)
        for (int x = frame.left + 2; x < frame.right - 2; ++x) {
            const size_t k = static_cast<size_t>(y) * static_cast<size_t>(width) + x;
            if (k >= pixels.size())
                continue;
            ++inside;
            bool near = true;
            for (int shift : {0, 8, 16})
                near = near &&
                       std::abs(int((pixels[k] >> shift) & 255) - int((rgb >> shift) & 255)) <= 40;
            shown += near ? 1 : 0;
        }
    return inside > 0 ? double(shown) / inside : 0.0;
}

} // namespace

// Panoramas in a trimming frame, as the check box reads: "Show panoramic photos whole"
// unchecked trims the 3:1 photo like any other (it fills its frame), checked shows it whole
// (it covers part of its frame); the 3:2 photo beside it is trimmed either way. The preview
// and the print agree each time, and the box shows what the frames hold.
TEST_F(LayoutFlow, PanoramaTrimmingFollowsItsCheckBoxInPreviewAndPrint)
{
    const fs::path kvt = PrivateLayouts();
    std::string text = ReadTextFile(kvt / "A4_4.KVF");
    RenameFourUp(&text, "4 photos, panoramas", "1905");
    text += "CutTrimPanoChk=Enable\n";
    WriteTextFile(kvt / "A4_4_Pano.KVF", text);
    MakePhotos({1, 1}); // photo 2 is three times as wide as high
    const uint32_t colour[2] = {0xC81E1E, 0x1EA028};
    Start();
    ChooseA4Layout("4 photos, panoramas");
    for (bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "shown whole" : "trimmed");
        Click(13, 2350);
        ASSERT_EQ(PANEL_LAYOUTOPTION, S().currentPanel.load());
        Click(16, 2602);
        ASSERT_EQ(2, Option()->CurrentSubPanel());
        EXPECT_EQ("Show panoramic photos whole", Text(28, 3807));
        if (whole) {
            EXPECT_EQ(UI_NORMAL, State(28, 3807)) << "unchecked: the layout's default";
            Click(28, 3807);
            Click(28, 3814);
        }
        EXPECT_EQ(whole ? UI_FOCUS : UI_NORMAL, State(28, 3807));
        FrameSettings f;
        ASSERT_EQ(0, S().currentDocument.Get()->GetFrameSettings(&f, 2));
        EXPECT_EQ(whole ? 0 : 1, f.v[FS_PANO_OFF]);
        const std::vector<uint32_t> preview = Pixels(Option()->PreviewCache());
        for (int k = 0; k < 2; ++k) {
            const RECT r = Option()->Items()[static_cast<size_t>(k)].rect;
            const RECT shown{r.left - 17, r.top - 63, r.right - 17, r.bottom - 63};
            const double c = Coverage(preview, 398, shown, colour[k]);
            if (k == 1 && whole)
                EXPECT_LT(c, 0.8) << "the panorama is shown whole in the preview";
            else
                EXPECT_GT(c, 0.95) << "photo " << k + 1 << " fills its frame in the preview";
        }
        const std::vector<std::string> pdfs = PrintFromTheOptions();
        ASSERT_EQ(1u, pdfs.size());
        const fs::path printed = folders_->Root() / "printed";
        const QImage page =
            RenderAtPreviewScale(pdfs[0], (printed / (whole ? "whole" : "trimmed")).string());
        ASSERT_FALSE(page.isNull());
        std::vector<FrameRectInfo> info(8);
        const RECT all{0, 0, page.width(), page.height()};
        ASSERT_EQ(0, S().currentDocument.Get()->GetFrameRects(info.data(), 1, all, all));
        const std::vector<uint32_t> print = Pixels(page);
        for (int k = 0; k < 2; ++k) {
            const double c =
                Coverage(print, page.width(), info[static_cast<size_t>(k)].rect, colour[k]);
            if (k == 1 && whole)
                EXPECT_LT(c, 0.8) << "the panorama prints whole";
            else
                EXPECT_GT(c, 0.95) << "photo " << k + 1 << " fills its frame on paper";
        }
        Post(WM_PANEL_GOTO, PANEL_SELECTLAYOUT);
    }
}
