// The print panel: its shared choice rules as tables, the request the print-only and hidden run
// modes take from the tables, and the panel in the real window on the file printer with our
// driver-settings library: the print starts, their refusals and the messages they show, and
// captions, page titles and page numbers chosen in the layout options on the printed page.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "PanelTestSupport.h"
#include "PlaceholderPanel.h"
#include "app/AppSettings.h"
#include "app/CorvaneDlg.h"
#include "app/panels/PanelFactory.h"
#include "app/panels/PanelLayoutOption.h"
#include "app/panels/PanelPrint.h"
#include "app/panels/PanelPrintWait.h"
#include "PlaceholderPanel.h"
#include "app/panels/PrintChoiceRules.h"
#include "layout/LayoutTestUtil.h"
#include "layout/UtilDocument.h"
#include "layout/UtilLayoutList.h"
#include "layout/UtilObjectFrame.h"
#include "layout/UtilObjectPage.h"
#include "photos/PhotoFileList.h"
#include "photos/PhotoLoader.h"
#include "photos/PhotoTestSupport.h"
#include "platform/MessageBox.h"
#include "platform/Printer.h"
#include "platform/UserFolders.h"
#include "platform/WindowHost.h"
#include "platform/WindowMessages.h"
#include "printing/DriverSettings.h"
#include "printing/PrintLayout.h"
#include "support/PdfInfo.h"
#include "support/TempDir.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace fs = std::filesystem;

// ---- The shared rules ----

TEST(PrintChoiceRules, SheetCountIsPagesOfTheRangeTimesCopies)
{
    struct Case {
        int pages;
        bool all;
        int first, last, copies;
        int sheets;
    };
    const Case cases[] = {
        {7, true, 0, 0, 2, 14},  {7, false, 2, 5, 3, 12}, {5, false, 2, 5, 3, 12},
        {7, false, 1, 1, 99, 99}, {7, true, 0, 0, 0, 0},   {7, true, 0, 0, 100, 0},
        {7, false, 3, 9, 2, 2}, // a last page past the document counts one page
        {0, true, 0, 0, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.sheets, SheetCount(c.pages, c.all, c.first, c.last, c.copies))
            << c.pages << " pages " << c.first << "-" << c.last << " x" << c.copies;
    EXPECT_TRUE(IsPageRangeInDocument(7, 2, 7));
    EXPECT_FALSE(IsPageRangeInDocument(7, 3, 2));
    EXPECT_FALSE(IsPageRangeInDocument(7, 1, 8));
    EXPECT_FALSE(IsPageRangeInDocument(7, 0, 1));
}

TEST(PrintChoiceRules, QualityControlsFollowThePaperKind)
{
    PaperKindEntry plain, noSpeed, up, twoUp, noBest;
    noSpeed.flags[KIND_NO_SPEED] = 1;
    up.flags[KIND_PRINTMODE_UP] = 1;
    twoUp.flags[KIND_PRINTMODE2_UP] = 1;
    noBest.flags[KIND_NO_BEST] = 1;
    const QualityTexts texts{"Fast", "Fine", "Best", "Finest"};

    struct Caption {
        const PaperKindEntry* kind;
        const char* speed;
        const char* quality;
    };
    for (const Caption& c : {Caption{&plain, "Fast", "Fine"}, Caption{&up, "Fine", "Best"},
                             Caption{&twoUp, "Best", "Finest"}}) {
        const char* speed = nullptr;
        const char* quality = nullptr;
        QualityCaptionsFor(c.kind, texts, &speed, &quality);
        EXPECT_STREQ(c.speed, speed);
        EXPECT_STREQ(c.quality, quality);
    }

    struct Case {
        const char* name;
        const PaperKindEntry* kind;
        void (*rule)(const PaperKindEntry*, QualityStates*);
        QualityStates before, after;
        int quality; // what a print asks for afterwards
    };
    const Case cases[] = {
        {"no speed moves the choice to quality", &noSpeed, UpdateSpeedControl, {4, 1, 1},
         {8, 4, 1}, 1},
        {"speed offered again", &plain, UpdateSpeedControl, {8, 4, 1}, {1, 4, 1}, 1},
        {"one mode up starts on speed", &up, ResetQualityChoice, {1, 4, 1}, {4, 1, 1}, 2},
        {"others start on quality", &plain, ResetQualityChoice, {4, 1, 4}, {1, 4, 4}, 3},
        {"no best keeps the check, disabled", &noBest, UpdateBestControl, {1, 4, 4}, {1, 4, 32},
         1},
        {"best offered again while quality", &plain, UpdateBestControl, {1, 4, 32}, {1, 4, 4}, 3},
        {"speed disables the box", &plain, UpdateBestCheck, {4, 1, 1}, {4, 1, 8}, 2},
        {"quality offers it back", &plain, UpdateBestCheck, {1, 4, 8}, {1, 4, 1}, 1},
        {"not on a kind without best", &noBest, UpdateBestCheck, {1, 4, 8}, {1, 4, 8}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QualityStates s = c.before;
        c.rule(c.kind, &s);
        EXPECT_EQ(c.after.speed, s.speed);
        EXPECT_EQ(c.after.quality, s.quality);
        EXPECT_EQ(c.after.best, s.best);
        EXPECT_EQ(c.quality, QualityOfStates(s));
    }
}

namespace
{

void SetKind(PaperKindEntry& k, int media, int state, const char* title)
{
    k = PaperKindEntry{};
    k.mediaKind = media;
    k.state = state;
    std::snprintf(k.title, sizeof(k.title), "%s", title);
}

// The file printer as the program finds it: our driver-settings library loaded for it, the
// settings and capability tables read, prints written into a test folder.
class PrintPanelBase : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folders_ = std::make_unique<TestFolders>(true);
        FreeDriverSettingsLibrary();
        ASSERT_EQ(1, LoadDriverSettingsLibrary());
        ASSERT_EQ(1, LoadAppSettings());
        ASSERT_NE(nullptr, GetAppState().printSettings.printerInfo);
        // The per-user work folders the program makes at its start.
        ASSERT_TRUE(EnsureUserFolders());
        std::error_code ec;
        fs::create_directories(GetAppState().tempFolder, ec);
    }
    void TearDown() override
    {
        SetPrintSetupHandler(nullptr);
        GetAppState().currentDocument.Reset();
        FreeDriverSettingsLibrary();
        FreeAppStateData(GetAppState());
        folders_.reset();
    }

    // `count` photos of distinct greys, one copy each; `corrected` gives the first a correction.
    void AddPhotos(int count, bool corrected)
    {
        PhotoList& list = GetAppState().photos;
        ASSERT_EQ(0, list.Reserve(count));
        list.SetCount(count);
        for (int i = 0; i < count; ++i) {
            const uint8_t grey[3] = {uint8_t(60 + 40 * i), uint8_t(60 + 40 * i), 90};
            const std::string path = dir_.File("p" + std::to_string(i) + ".bmp");
            ASSERT_TRUE(layouttest::WriteSplitPhoto(path, 120, 90, grey, grey));
            PhotoEntry& p = list[i];
            std::snprintf(p.path, sizeof(p.path), "%s", path.c_str());
            std::snprintf(p.fileName, sizeof(p.fileName), "p%d.bmp", i);
            p.ordinal = i + 1;
            p.copies = 1;
        }
        if (corrected)
            list[0].correction.brightness = 2;
    }

    std::string OutFolder() const { return dir_.Path() + "out"; }
    int Pdfs() const
    {
        int n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(OutFolder(), ec))
            n += e.path().extension() == ".pdf" ? 1 : 0;
        return n;
    }

    ScopedEnv sources_{"KESTROVA_PRINTER_SOURCES", "file"};
    ScopedEnv defaultPrinter_{"KESTROVA_DEFAULT_PRINTER", nullptr};
    ScopedEnv profile_{"KESTROVA_DRIVER_PROFILE", KESTROVA_SOURCE_DIR "/data/drivers/vrset32.ini"};
    TempDir dir_;
    ScopedEnv printFolder_{"KESTROVA_PRINT_FOLDER", (dir_.Path() + "out").c_str()};
    std::unique_ptr<TestFolders> folders_;
};

// The panel on a recording host, for the run modes without a visible panel.
class PrintPanelRequest : public PrintPanelBase
{
  protected:
    std::unique_ptr<PanelPrint> Make(int runMode)
    {
        GetAppState().SetRunMode(runMode);
        bench_ = std::make_unique<PanelBench>();
        return std::make_unique<PanelPrint>(*bench_->context, MakePanelRequest(PANEL_PRINT, 0));
    }
    void TearDown() override
    {
        bench_.reset();
        PrintPanelBase::TearDown();
    }
    std::unique_ptr<PanelBench> bench_;
};

} // namespace

// In the print-only and hidden run modes the request comes from the tables: the chosen kind
// unless the layout excludes it (then the first kind that prints), quality from the stored
// states, every page, one copy. With no kind the driver can take, no print is asked for.
TEST_F(PrintPanelRequest, TablesGiveTheRequestOfThePrintOnlyAndHiddenRunModes)
{
    AppState& s = GetAppState();
    AddPhotos(3, false);
    struct Case {
        const char* name;
        const char* margins; // top, bottom, left, right
        int chosen;          // index of the chosen kind, -1 none offered
        PrintOptionStates options;
        int result, code, quality;
    };
    const Case cases[] = {
        {"photo paper, quality", "42,42,42,42", 1, {0, 1, 4, 1}, 1, 274, 1},
        {"plain paper excluded from a full page", "42,42,42,42", 0, {0, 4, 1, 1}, 1, 274, 2},
        {"plain paper on a page with margins", "100,250,100,100", 0, {0, 1, 4, 4}, 1, 273, 3},
        {"nothing to print on", "42,42,42,42", -1, {0, 1, 4, 1}, 0, 0, 1},
    };
    for (int runMode : {RUNMODE_PRINTONLY, RUNMODE_HIDDEN}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (runMode == RUNMODE_HIDDEN ? " (hidden)" : ""));
            auto panel = Make(runMode);
            ASSERT_NE(nullptr, MakeCurrentDocument(dir_, c.margins, false));
            PaperKindEntry* kinds = s.printerTables.paperKinds;
            for (int i = 0; i < kPaperKindRows; ++i)
                kinds[i] = PaperKindEntry{};
            SetKind(kinds[0], 273, 1, "Plain");
            kinds[0].flags[KIND_NO_FULL] = 1;
            SetKind(kinds[1], 274, 1, "Photo");
            if (c.chosen >= 0)
                kinds[c.chosen].state = 4;
            else
                kinds[0].state = kinds[1].state = 16;
            s.printerTables.options = c.options;
            int code = -1, quality = 0, first = 0, last = 0, copies = 0, margin = 7;
            EXPECT_EQ(c.result,
                      panel->GetPrintRequest(&code, &quality, &first, &last, &copies, &margin));
            EXPECT_EQ(c.code, code);
            EXPECT_EQ(c.quality, quality);
            EXPECT_EQ(1, first);
            EXPECT_EQ(s.currentDocument.Get()->GetPageCount(), last);
            EXPECT_EQ(1, copies);
            EXPECT_EQ(-1, margin);
        }
    }
}

// The hidden run mode prints at once: Show asks the window for the automatic click, and the
// click on the print control starts the print with the tables' values, straight to the PDF.
TEST_F(PrintPanelRequest, HiddenRunModePrintsOnTheAutomaticClick)
{
    AddPhotos(1, false);
    auto panel = Make(RUNMODE_HIDDEN);
    ASSERT_NE(nullptr, MakeCurrentDocument(dir_, "42,42,42,42", false));
    panel->Show();
    ASSERT_EQ(1, bench_->host.CountPosted(WM_PANEL_AUTOPRINT));
    std::atomic<bool> ended{false};
    bench_->context->PrintJobContext()->workerEnded = [&] { ended = true; };
    // The click exactly as the window makes it: the clicked flag alone, without the control bit.
    PanelEvent click = MakePanelEvent(EVENT_CLICKED, UI_PRINT_BUTTON);
    EXPECT_EQ(1, panel->OnEvent(click));
    ASSERT_NE(nullptr, panel->Job());
    ASSERT_TRUE(ProcessEventsUntil([&] { return ended.load(); }, 120000));
    EXPECT_EQ(0, GetAppState().printResult.load());
    EXPECT_EQ(1, Pdfs());
    EXPECT_EQ(1, bench_->host.CountPosted(WM_PANEL_NEXT));
    PanelEvent done = MakePanelEvent(EVENT_PRINTDONE);
    panel->OnEvent(done);
    EXPECT_EQ(nullptr, panel->Job()) << "the finished print is let go";
}

namespace
{

// The print panel in the real main window, reached through the flow.
class PrintPanelWindow : public PrintPanelBase
{
  protected:
    // `seen`: the window keeps the panels' times for the eye, as on a display; `driven`: on
    // a clock the test moves (WindowHost::AdvanceTimers).
    void StartWindow(bool seen = false, bool driven = false)
    {
        GetAppState().SetRunMode(RUNMODE_DIDOVORED);
        dlg_ = seen ? std::make_unique<SeenCorvaneDlg>() : std::make_unique<CCorvaneDlg>();
        if (driven)
            dlg_->Host().DriveTimers();
        ASSERT_TRUE(dlg_->Create(RUNMODE_DIDOVORED));
        dlg_->Host().SetQuitOnDestroy(false);
        ui_ = dlg_->GetUi();
        Print()->Context().PrintJobContext()->workerEnded = [this] { ended_ = true; };
    }
    void TearDown() override
    {
        dlg_.reset();
        PrintPanelBase::TearDown();
    }
    void Drain()
    {
        for (int i = 0; i < 6; ++i)
            ProcessPendingEvents();
    }
    void GoTo(int panel)
    {
        dlg_->Host().Post(WM_PANEL_GOTO, static_cast<uintptr_t>(panel), 0);
        Drain();
    }
    PanelPrint* Print() { return dynamic_cast<PanelPrint*>(dlg_->GetPanel(PANEL_PRINT)); }
    // Clicks a control of the ui.def panel through the window's mouse input.
    void Click(int uiPanel, int control)
    {
        const UiControl* c = ui_->GetControl(uiPanel, control);
        ASSERT_NE(nullptr, c) << control;
        POINT at{(c->rect.left + c->rect.right) / 2, (c->rect.top + c->rect.bottom) / 2};
        if (const UiPanel* p = ui_->GetPanel(uiPanel)) {
            at.x += p->origin.x;
            at.y += p->origin.y;
        }
        SimulateMouse(dlg_->Host(), SimulatedMouse::Press, at.x, at.y);
        SimulateMouse(dlg_->Host(), SimulatedMouse::Release, at.x, at.y, false);
        Drain();
    }
    // The message the window shows now, 0 for none.
    int ShownMessage()
    {
        if (GetAppState().currentPanel != PANEL_MESSAGEBOX)
            return 0;
        return dlg_->GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber();
    }
    void Answer(int button)
    {
        const int number = ShownMessage();
        ASSERT_NE(0, number);
        Click(number, button);
    }
    int State(int control)
    {
        int state = 0;
        ui_->GetControlState(&state, UI_PANEL_PRINT, control);
        return state;
    }
    std::string Text(int control)
    {
        char text[32] = {};
        ui_->GetControlText(text, sizeof(text), UI_PANEL_PRINT, control);
        return text;
    }
    std::string Caption(int control)
    {
        const UiControl* c = ui_->GetControl(UI_PANEL_PRINT, control);
        return c != nullptr ? c->caption : std::string();
    }
    int KindControlOf(int media)
    {
        const PaperKindEntry* kinds = GetAppState().printerTables.paperKinds;
        for (int i = 0; i < kPaperKindRows; ++i)
            if (kinds[i].mediaKind == media)
                return UiPrintKindControl(i);
        return 0;
    }
    // Waits for the panel's print to end and the window to take its end messages.
    void WaitPrintEnd()
    {
        ASSERT_TRUE(ProcessEventsUntil([&] { return ended_.load(); }, 120000));
        ended_ = false;
        Drain();
    }
    // A document of `pages` pages with one photo of w x h pixels on each, in the document slot.
    UtilDocument* MakeOnePhotoPerPageDocument(int pages, int w, int h)
    {
        const std::string kvf = "[HEADER]\r\nHdRevision=02.10\r\nHdTitle=\"t\"\r\n"
                                "HdDirection=Vertical\r\nHdPhysicalPaperSize=A4\r\n"
                                "HdMargines=100,250,100,100\r\nHdRollPaperLength=0\r\n"
                                "HdApplication=\"VARNO Kestrova\"\r\n[PAGE]\r\n"
                                "DrawPicture(\"\",1,0,0,600,800,4,0,0)\r\n"
                                "[VARNO Kestrova]\r\nUniqueNo=1\r\n";
        std::vector<PhotoRecord> photos(static_cast<size_t>(pages));
        for (int i = 0; i < pages; ++i) {
            const uint8_t grey[3] = {uint8_t(50 + 40 * i), 90, 120};
            const std::string path = dir_.File("page" + std::to_string(i) + ".bmp");
            if (!layouttest::WriteSplitPhoto(path, w, h, grey, grey))
                return nullptr;
            std::snprintf(photos[i].path, sizeof(photos[i].path), "%s", path.c_str());
            photos[i].ordinal = photos[i].photoNumber = i + 1;
        }
        UtilLayoutList list(nullptr, nullptr, "");
        UtilDocument* doc = nullptr;
        if (list.CreateDocumentFromFile(&doc, dir_.Write("pages.KVF", kvf).c_str(), 0, 0,
                                        photos.data(), pages, nullptr) != 0 ||
            doc == nullptr || doc->GetPageCount() != pages)
            return nullptr;
        GetAppState().currentDocument.Set(doc);
        return doc;
    }
    void Shot(const char* name)
    {
        const fs::path folder = fs::path(KESTROVA_BINARY_DIR) / "artifacts" / "app" / "print";
        fs::create_directories(folder);
        WindowHost& w = dlg_->Host();
        QImage image(779, 549, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, 0xFF000000u | w.ScreenPixel(x, y));
        EXPECT_TRUE(image.save(QString::fromStdString((folder / name).string())));
    }

    std::unique_ptr<CCorvaneDlg> dlg_;
    UtilUI* ui_ = nullptr;
    std::atomic<bool> ended_{false};
};

} // namespace

// The panel as it shows on a full-page layout: kinds from the capability tables with their
// names, the kind the layout cannot print disabled, the sheet count, no margin group on sheet
// paper; choosing photo paper relabels the quality controls one mode up.
TEST_F(PrintPanelWindow, ShowsTheTablesKindsAndRelabelsTheQualityByKind)
{
    AddPhotos(2, false);
    StartWindow();
    ASSERT_NE(nullptr, MakeCurrentDocument(dir_, "42,42,42,42", false));
    // Plain paper takes every quality and is not one mode up on the file printer.
    PaperKindEntry* rows = GetAppState().printerTables.paperKinds;
    const int plainRow = UiPrintKindIndex(KindControlOf(273));
    ASSERT_GE(plainRow, 0);
    rows[plainRow].flags[KIND_NO_BEST] = 0;
    GoTo(PANEL_PRINT);
    ASSERT_NE(nullptr, Print()) << "the factory makes the print panel";
    ASSERT_EQ(PANEL_PRINT, GetAppState().currentPanel.load());
    const PaperKindEntry* kinds = GetAppState().printerTables.paperKinds;
    const int plain = KindControlOf(273);
    const int photo = KindControlOf(274);
    ASSERT_NE(0, plain);
    ASSERT_NE(0, photo);
    EXPECT_EQ(UI_DISABLE, State(plain)) << "plain paper cannot print a full page";
    EXPECT_EQ(kinds[UiPrintKindIndex(photo)].title, Caption(photo));
    EXPECT_EQ(UI_FOCUS, State(UI_PRINT_ALL_PAGES));
    EXPECT_EQ("1", Text(UI_PRINT_COPIES));
    const UiControl* sheets = ui_->GetControl(UI_PANEL_PRINT, UI_PRINT_SHEETS);
    EXPECT_EQ("1", sheets->caption);
    EXPECT_EQ(UI_INVISIBLE, State(UI_PRINT_MARGIN_FIRST));
    EXPECT_EQ("", ui_->GetControl(UI_PANEL_PRINT, UI_PRINT_MARGIN_CAPTION)->caption);
    Shot("panel15.png");

    const std::string fast = ui_->GetString("capFast");
    const std::string fine = ui_->GetString("capFine");
    const std::string best = ui_->GetString("capBest");
    ASSERT_EQ(0, kinds[UiPrintKindIndex(photo)].flags[KIND_PRINTMODE2_UP]);
    ASSERT_NE(0, kinds[UiPrintKindIndex(photo)].flags[KIND_PRINTMODE_UP]);
    ASSERT_EQ(0, kinds[plainRow].flags[KIND_PRINTMODE_UP]);
    // On a page with margins plain paper can be chosen: its own captions, quality chosen.
    GetAppState().currentDocument.Reset();
    ASSERT_NE(nullptr, MakeCurrentDocument(dir_, "100,250,100,100", false));
    GoTo(PANEL_PRINT);
    Click(UI_PANEL_PRINT, plain);
    EXPECT_EQ(fast, Caption(UI_PRINT_SPEED));
    EXPECT_EQ(fine, Caption(UI_PRINT_QUALITY));
    EXPECT_EQ(UI_FOCUS, State(UI_PRINT_QUALITY));
    Click(UI_PANEL_PRINT, UI_PRINT_BEST);
    EXPECT_EQ(UI_FOCUS, State(UI_PRINT_BEST));
    int quality = 0;
    ASSERT_EQ(1, Print()->GetPrintRequest(nullptr, &quality, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(3, quality) << "quality with the best box checked";
    Click(UI_PANEL_PRINT, photo);
    EXPECT_EQ(UI_FOCUS, State(photo));
    EXPECT_EQ(fine, Caption(UI_PRINT_SPEED)) << "photo paper prints one mode up";
    EXPECT_EQ(best, Caption(UI_PRINT_QUALITY));
    EXPECT_EQ(UI_FOCUS, State(UI_PRINT_SPEED)) << "and starts on its first mode";
    EXPECT_EQ(UI_FOCUS, GetAppState().printerTables.options.speed);
    Shot("panel15_printmodeup.png");

    // Copies out of range are forced into 1 to 99 once another control is used; the typed
    // pages into 1 to 98901; the sheet count follows.
    ui_->SetEditText("150", UI_PANEL_PRINT, UI_PRINT_COPIES);
    ui_->SetEditText("99999", UI_PANEL_PRINT, UI_PRINT_FIRST_PAGE);
    Click(UI_PANEL_PRINT, UI_PRINT_QUALITY);
    EXPECT_EQ("99", Text(UI_PRINT_COPIES));
    EXPECT_EQ("98901", Text(UI_PRINT_FIRST_PAGE));
    EXPECT_EQ("99", ui_->GetControl(UI_PANEL_PRINT, UI_PRINT_SHEETS)->caption);
}

// Every paper kind of every shipped capability file, in each print mode the quality rules know
// (its own, one mode up, two modes up): the visible texts of the quality row never share a
// word, so no two of its controls read alike however the rules relabel them.
TEST_F(PrintPanelWindow, QualityRowReadsDistinctWordsForEveryShippedPaperKindAndMode)
{
    AddPhotos(1, false);
    StartWindow();
    // Margins that exclude no paper kind, so that every kind can be chosen.
    ASSERT_NE(nullptr, MakeCurrentDocument(dir_, "100,250,100,100", false));
    const struct {
        const char* name;
        int up, twoUp;
    } modes[] = {{"own", 0, 0}, {"one mode up", 1, 0}, {"two modes up", 0, 1}};
    int walked = 0;
    const fs::path database = folders_->Config() / "PrintDataBase";
    for (const auto& file : fs::directory_iterator(database)) {
        if (file.path().extension() != ".cfg")
            continue;
        // The file's own tables, read as for a printer of its model (no driver queries).
        PrintSettings printer;
        std::snprintf(printer.driverName, sizeof printer.driverName, "VARNO %s",
                      file.path().stem().c_str());
        PrinterCapabilityTables& tables = GetAppState().printerTables;
        ASSERT_EQ(1, LoadPrinterCapabilities(&tables, printer, GetAppState().mediaKeys,
                                             folders_->Config().string()));
        ASSERT_EQ(file.path().filename().string(), fs::path(tables.modelFile).filename().string());
        for (int row = 0; row < kPaperKindRows; ++row) {
            if (tables.paperKinds[row].state == UI_INVISIBLE)
                continue;
            for (const auto& mode : modes) {
                SCOPED_TRACE(testing::Message()
                             << file.path().filename().string() << " kind "
                             << tables.paperKinds[row].title << ", " << mode.name);
                tables.paperKinds[row].flags[KIND_PRINTMODE_UP] = mode.up;
                tables.paperKinds[row].flags[KIND_PRINTMODE2_UP] = mode.twoUp;
                GoTo(PANEL_PRINT);
                Click(UI_PANEL_PRINT, UiPrintKindControl(row));
                ASSERT_EQ(UI_FOCUS, State(UiPrintKindControl(row)));
                ASSERT_FALSE(Caption(UI_PRINT_SPEED).empty());
                ASSERT_FALSE(Caption(UI_PRINT_QUALITY).empty());
                // The row of the quality controls, with its title.
                EXPECT_EQ("", SharedWordOnRow(*ui_, UI_PANEL_PRINT, 308, 342));
                if (row == 1 && file.path().stem() == "FilePrinter")
                    Shot((std::string("quality_row_") + std::to_string(mode.up) +
                          std::to_string(mode.twoUp) + ".png")
                             .c_str());
                ++walked;
            }
        }
    }
    EXPECT_GE(walked, 2 * 3) << "two capability files with at least one kind each";
}

// A range the document does not have, or a reversed one, is refused by each print control with
// message 50: nothing prints and the edits keep what was typed.
TEST_F(PrintPanelWindow, RangeOutsideTheDocumentIsRefusedByEveryPrintControl)
{
    AddPhotos(1, false);
    StartWindow();
    ASSERT_NE(nullptr, MakeCurrentDocument(dir_, "100,250,100,100", false));
    GoTo(PANEL_PRINT);
    Click(UI_PANEL_PRINT, UI_PRINT_PAGE_RANGE);
    EXPECT_EQ(UI_FOCUS, State(UI_PRINT_PAGE_RANGE));
    struct Case {
        const char* first;
        const char* last;
    };
    for (int control : {UI_PRINT_NOW, UI_PRINT_WITH_SETUP, UI_PRINT_BUTTON}) {
        for (const Case& c : {Case{"3", "2"}, Case{"1", "2"}}) {
            SCOPED_TRACE(std::to_string(control) + ": " + c.first + " to " + c.last);
            ui_->SetEditText(c.first, UI_PANEL_PRINT, UI_PRINT_FIRST_PAGE);
            ui_->SetEditText(c.last, UI_PANEL_PRINT, UI_PRINT_LAST_PAGE);
            Click(UI_PANEL_PRINT, control);
            EXPECT_EQ(UI_MESSAGE_ERROR, ShownMessage());
            EXPECT_EQ(nullptr, Print()->Job()) << "no print was started";
            if (control == UI_PRINT_NOW && std::strcmp(c.first, "3") == 0)
                Shot("message50.png");
            Answer(UI_MSG_BUTTON1);
            EXPECT_EQ(PANEL_PRINT, GetAppState().currentPanel.load());
            EXPECT_EQ(c.first, Text(UI_PRINT_FIRST_PAGE));
            EXPECT_EQ(c.last, Text(UI_PRINT_LAST_PAGE));
            EXPECT_EQ(PANEL_PRINT, GetAppState().printOrigin);
        }
    }
    EXPECT_EQ(0, Pdfs());
}

// A print-matching photo with a correction, on plain paper whose driver mode list lacks the
// driver's own correction: the direct print warns with 56; OK prints.
TEST_F(PrintPanelWindow, CorrectedPrintMatchingPhotoOnPlainPaperWarnsWith56)
{
    AddPhotos(1, true);
    StartWindow(true);
    ASSERT_NE(nullptr, MakeCurrentDocument(dir_, "100,250,100,100", true));
    ASSERT_EQ(1, GetAppState().printerTables.words.modelKnown);
    GoTo(PANEL_PRINT);
    Click(UI_PANEL_PRINT, KindControlOf(273));
    ASSERT_EQ(UI_FOCUS, State(KindControlOf(273)));
    Click(UI_PANEL_PRINT, UI_PRINT_NOW);
    EXPECT_EQ(UI_MESSAGE_CORRECTION_DRIVER, ShownMessage());
    Shot("message56.png");
    Answer(UI_MSG_BUTTON1);
    ASSERT_NE(nullptr, Print()->Job()) << "OK prints";
    // The wait panel while the page prints (if the page is not done first), then the
    // completed panel.
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return GetAppState().currentPanel == PANEL_PRINTWAIT || ended_.load(); }, 120000));
    if (GetAppState().currentPanel == PANEL_PRINTWAIT)
        Shot("wait.png");
    WaitPrintEnd();
    EXPECT_EQ(0, GetAppState().printResult.load());
    EXPECT_EQ(1, Pdfs());
    EXPECT_EQ(PANEL_PRINTCOMPLETED, GetAppState().currentPanel.load());
    Shot("completed.png");
}

// The print-only run mode shows its own panel and prints from the tables.
TEST_F(PrintPanelWindow, PrintOnlyRunModeShowsPanel18AndPrintsFromTheTables)
{
    AddPhotos(1, false);
    GetAppState().SetRunMode(RUNMODE_PRINTONLY);
    dlg_ = std::make_unique<CCorvaneDlg>();
    ASSERT_TRUE(dlg_->Create(RUNMODE_PRINTONLY));
    dlg_->Host().SetQuitOnDestroy(false);
    ui_ = dlg_->GetUi();
    Print()->Context().PrintJobContext()->workerEnded = [this] { ended_ = true; };
    ASSERT_NE(nullptr, MakeCurrentDocument(dir_, "100,250,100,100", false));
    GoTo(PANEL_PRINT);
    EXPECT_EQ(UI_PANEL_PRINT_RUNMODE2, Print()->GetPanelNumber());
    EXPECT_EQ(UI_PANEL_PRINT_RUNMODE2, ui_->GetTopPanel());
    Shot("panel18.png");
    Click(UI_PANEL_PRINT_RUNMODE2, UI_PRINT_BUTTON);
    WaitPrintEnd();
    EXPECT_EQ(0, GetAppState().printResult.load());
    EXPECT_EQ(1, Pdfs());
}

// In the hidden run a print whose worker cannot start shows message 50, and once it is
// answered the run ends: nobody is there to close the hidden window.
TEST_F(PrintPanelWindow, HiddenRunEndsWhenThePrintWorkerCannotStart)
{
    AddPhotos(1, false);
    GetAppState().SetRunMode(RUNMODE_HIDDEN);
    dlg_ = std::make_unique<CCorvaneDlg>();
    ASSERT_TRUE(dlg_->Create(RUNMODE_HIDDEN));
    dlg_->Host().SetQuitOnDestroy(false);
    ui_ = dlg_->GetUi();
    std::atomic<int> starts{0};
    Print()->Context().PrintJobContext()->startWorker = [&](std::function<void()>) {
        ++starts;
        return false;
    };
    ASSERT_NE(nullptr, MakeCurrentDocument(dir_, "42,42,42,42", false));
    const UiControl* caption = ui_->GetControl(UI_MESSAGE_ERROR, UI_MSG_CAPTION);
    ASSERT_NE(nullptr, caption);
    std::vector<std::string> shown;
    bool goneWhenShown = true;
    SetMessageBoxHook([&](const char*, const char* boxCaption, MessageBoxIcon) {
        shown.push_back(boxCaption);
        goneWhenShown = dlg_->Host().IsDestroyed();
        return 1;
    });
    GetAppState().currentPanel = PANEL_PRINT;
    GoTo(PANEL_PRINT);
    ASSERT_TRUE(ProcessEventsUntil([&] { return dlg_->Host().IsDestroyed(); }, 60000));
    SetMessageBoxHook(nullptr);
    EXPECT_EQ(1, starts.load());
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(caption->caption, shown[0]);
    EXPECT_FALSE(goneWhenShown) << "the message shows before the window goes";
    EXPECT_EQ(0, GetAppState().inputBlocked.load());
    EXPECT_EQ(0, Pdfs());
}

// A model the capability database does not know: the setup-dialog print warns with 54, then
// asks for the paper with 55, then opens the setup dialog; cancelling either message prints
// nothing.
TEST_F(PrintPanelWindow, UnknownModelAsks54Then55ThenTheSetupDialog)
{
    AddPhotos(1, true);
    StartWindow();
    ASSERT_NE(nullptr, MakeCurrentDocument(dir_, "100,250,100,100", false));
    PrinterCapabilityWords& words = GetAppState().printerTables.words;
    words.modelKnown = 0;
    words.printerClass = 2;
    std::atomic<int> dialogs{0};
    SetPrintSetupHandler([&](PrinterEntry*, PrinterDevMode*) {
        ++dialogs;
        return 1;
    });
    GoTo(PANEL_PRINT);
    struct Case {
        int first, second; // the buttons answered at 54 and at 55 (0: not reached)
        int dialogs;
    };
    for (const Case& c : {Case{2, 0, 0}, Case{1, 2, 0}, Case{1, 1, 1}}) {
        SCOPED_TRACE(std::to_string(c.first) + "," + std::to_string(c.second));
        dialogs = 0;
        Click(UI_PANEL_PRINT, UI_PRINT_WITH_SETUP);
        EXPECT_EQ(UI_MESSAGE_CORRECTION_SLOW, ShownMessage());
        Answer(c.first);
        if (c.second != 0) {
            EXPECT_EQ(UI_MESSAGE_PAPER_CONFIRM, ShownMessage());
            if (c.second == 1)
                Shot("message55.png");
            Answer(c.second);
        }
        if (c.dialogs != 0)
            WaitPrintEnd();
        EXPECT_EQ(c.dialogs, dialogs.load());
        EXPECT_EQ(c.dialogs, Pdfs());
    }
}

// "Printer settings..." with photos as the loader gives them (the automatic correction alone)
// opens the setup dialog at once; a correction the user turned on is warned of first.
TEST_F(PrintPanelWindow, SetupDialogPrintWarnsOnlyOfCorrectionsTheUserTurnedOn)
{
    AddPhotos(1, false);
    StartWindow();
    ASSERT_NE(nullptr, MakeCurrentDocument(dir_, "100,250,100,100", false));
    std::atomic<int> dialogs{0};
    SetPrintSetupHandler([&](PrinterEntry*, PrinterDevMode*) {
        ++dialogs;
        return 1;
    });
    GoTo(PANEL_PRINT);
    PhotoEntry& photo = GetAppState().photos[0];
    for (int brightness : {0, 1}) {
        SCOPED_TRACE(brightness);
        photo.correction = PhotoCorrection{CORRECTION_SCENE, 0, 0, brightness, 0};
        dialogs = 0;
        Click(UI_PANEL_PRINT, UI_PRINT_WITH_SETUP);
        if (brightness != 0) {
            EXPECT_EQ(UI_MESSAGE_CORRECTION_SLOW, ShownMessage());
            Answer(1);
        }
        EXPECT_EQ(0, ShownMessage());
        WaitPrintEnd();
        EXPECT_EQ(1, dialogs.load());
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return GetAppState().currentPanel != PANEL_PRINTCOMPLETED; }, 60000));
        GoTo(PANEL_PRINT);
    }
    EXPECT_EQ(2, Pdfs());
}

// Settings the driver refuses, with nobody to ask: the print ends with message 57 and the
// window is usable (input not blocked, Close allowed).
TEST_F(PrintPanelWindow, RefusedSettingsHeadlessShow57AndLeaveTheWindowUsable)
{
    std::ifstream in(KESTROVA_SOURCE_DIR "/data/drivers/vrset32.ini", std::ios::binary);
    std::string profile((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = dir_.Write("refusing.ini", profile + "RefuseItems=10\n");
    ScopedEnv refusing{"KESTROVA_DRIVER_PROFILE", path.c_str()};
    AddPhotos(1, false);
    StartWindow();
    ASSERT_NE(nullptr, MakeCurrentDocument(dir_, "100,250,100,100", false));
    GoTo(PANEL_PRINT);
    Click(UI_PANEL_PRINT, UI_PRINT_NOW);
    WaitPrintEnd();
    EXPECT_EQ(UI_MESSAGE_PRINT_SETTINGS, ShownMessage());
    EXPECT_EQ(0, GetAppState().inputBlocked.load());
    EXPECT_TRUE(dlg_->Host().IsCloseEnabled());
    EXPECT_EQ(0, Pdfs());
    Shot("message57.png");
    Answer(UI_MSG_BUTTON1);
    EXPECT_EQ(PANEL_PRINT, GetAppState().currentPanel.load());
}

// No document and no layout to build one from: message 50, and its OK goes back to the panel
// the user came from.
TEST_F(PrintPanelWindow, NoDocumentAndNoLayoutGivesMessage50AndGoesBack)
{
    AddPhotos(1, false);
    StartWindow();
    GoTo(PANEL_SELECTLAYOUT);
    GetAppState().currentDocument.Reset();
    GetAppState().currentLayoutIndex = -1;
    GetAppState().startLayoutId[0] = '\0';
    GoTo(PANEL_PRINT);
    EXPECT_EQ(UI_MESSAGE_ERROR, ShownMessage());
    Answer(UI_MSG_BUTTON1);
    EXPECT_EQ(PANEL_SELECTLAYOUT, GetAppState().currentPanel.load());
}

// The start file's roll layout builds the document and its roll paper words; with the job's
// free-space hook reporting a full disk the roll print ends with message 61. The margin group
// shows on roll paper, its third choice disabled for a layout without side margins.
TEST_F(PrintPanelWindow, RollFromTheStartFileLayoutWithNoDiskSpaceGives61)
{
    AddPhotos(1, false);
    StartWindow();
    AppState& s = GetAppState();
    s.currentDocument.Reset();
    s.currentLayoutIndex = -1;
    const std::string layout = std::string(KESTROVA_SOURCE_DIR) + "/data/Config/KVT/R89_Open.KVF";
    std::snprintf(s.startLayoutId, sizeof(s.startLayoutId), "%s", layout.c_str());
    GoTo(PANEL_PRINT);
    ASSERT_TRUE(s.currentDocument) << "built from the start file's layout";
    EXPECT_EQ(1, s.photoRecordsStale);
    EXPECT_EQ(256, s.printSettings.paperCode);
    EXPECT_EQ(890, s.printSettings.paperWidth);
    EXPECT_EQ(257, s.printSettings.paperSource);
    EXPECT_NE(UI_INVISIBLE, State(UI_PRINT_MARGIN_FIRST + 1)) << "the roll margin group shows";
    Shot("panel15_roll.png");
    Print()->Context().PrintJobContext()->freeSpace = [](const char*, uint64_t* bytes) {
        *bytes = 0;
        return 0;
    };
    Click(UI_PANEL_PRINT, UI_PRINT_NOW);
    WaitPrintEnd();
    EXPECT_EQ(61, ShownMessage());
    EXPECT_EQ(0, Pdfs());
    Print()->Context().PrintJobContext()->freeSpace = nullptr;
}

// While the panel's print runs (here held in its setup dialog) every event is ignored: a
// second start does nothing; the finished print is let go at the end event.
TEST_F(PrintPanelWindow, EventsAreIgnoredWhileItsPrintRuns)
{
    AddPhotos(1, false);
    StartWindow();
    ASSERT_NE(nullptr, MakeCurrentDocument(dir_, "100,250,100,100", false));
    std::atomic<int> dialogs{0};
    std::atomic<bool> release{false};
    SetPrintSetupHandler([&](PrinterEntry*, PrinterDevMode*) {
        ++dialogs;
        while (!release.load())
            std::this_thread::yield();
        return 1;
    });
    GoTo(PANEL_PRINT);
    Click(UI_PANEL_PRINT, UI_PRINT_WITH_SETUP);
    PanelPrint* panel = Print();
    ASSERT_NE(nullptr, panel->Job());
    PrintLayout* first = panel->Job();
    ASSERT_TRUE(ProcessEventsUntil([&] { return dialogs.load() == 1; }, 60000));
    PanelEvent again = MakePanelEvent(EVENT_CONTROL | EVENT_CLICKED, UI_PRINT_WITH_SETUP);
    EXPECT_EQ(1, panel->OnEvent(again));
    EXPECT_EQ(first, panel->Job()) << "the running print is kept";
    release = true;
    WaitPrintEnd();
    EXPECT_EQ(1, dialogs.load());
    EXPECT_EQ(1, Pdfs());
    PanelEvent done = MakePanelEvent(EVENT_PRINTDONE);
    panel->OnEvent(done);
    EXPECT_EQ(nullptr, panel->Job());
}

// Copies and page ranges through the panel's print: the file printer prints every page of the
// range as many times as the copies ask, in one PDF per page, and what it printed is what the
// sheet count showed and what the progress counted towards.
TEST_F(PrintPanelWindow, PrintedSheetsAreTheRangesPagesTimesTheCopies)
{
    StartWindow();
    ASSERT_NE(nullptr, MakeOnePhotoPerPageDocument(4, 64, 48));
    GoTo(PANEL_PRINT);
    struct Case {
        const char* first; // null: every page
        const char* last;
        int copies;
        int pages;
    };
    const Case cases[] = {{nullptr, nullptr, 1, 4}, {nullptr, nullptr, 2, 4}, {"2", "3", 1, 2},
                          {"2", "3", 2, 2},         {"2", "3", 3, 2},         {"4", "4", 3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first ? c.first : "all") + "-" + (c.last ? c.last : "") + " x" +
                     std::to_string(c.copies));
        for (const std::string& pdf : PrintedPdfs(OutFolder()))
            fs::remove(pdf);
        Click(UI_PANEL_PRINT, c.first ? UI_PRINT_PAGE_RANGE : UI_PRINT_ALL_PAGES);
        if (c.first) {
            ui_->SetEditText(c.first, UI_PANEL_PRINT, UI_PRINT_FIRST_PAGE);
            ui_->SetEditText(c.last, UI_PANEL_PRINT, UI_PRINT_LAST_PAGE);
        }
        ui_->SetEditText(std::to_string(c.copies).c_str(), UI_PANEL_PRINT, UI_PRINT_COPIES);
        Click(UI_PANEL_PRINT, UI_PRINT_QUALITY); // any other control: the edits are taken
        const std::string sheets = ui_->GetControl(UI_PANEL_PRINT, UI_PRINT_SHEETS)->caption;
        EXPECT_EQ(std::to_string(c.pages * c.copies), sheets);
        Click(UI_PANEL_PRINT, UI_PRINT_NOW);
        WaitPrintEnd();
        ASSERT_EQ(0, GetAppState().printResult.load());
        const std::vector<std::string> pdfs = PrintedPdfs(OutFolder());
        EXPECT_EQ(size_t(c.pages), pdfs.size()) << "one PDF per page";
        int printed = 0;
        for (const std::string& pdf : pdfs)
            printed += PdfPageCount(pdf);
        EXPECT_EQ(sheets, std::to_string(printed));
        // The progress counted towards what was printed: "sheet / sheets" of the last page.
        auto* wait = dynamic_cast<PanelPrintWait*>(dlg_->GetPanel(PANEL_PRINTWAIT));
        ASSERT_NE(nullptr, wait);
        const std::string progress = wait->ProgressText();
        EXPECT_EQ(" / " + std::to_string(printed),
                  progress.substr(std::min(progress.size(), progress.find(" / "))))
            << progress;
        // Back from the completed panel to the print panel for the next case.
        ASSERT_TRUE(ProcessEventsUntil(
            [&] { return GetAppState().currentPanel != PANEL_PRINTCOMPLETED; }, 60000));
        GoTo(PANEL_PRINT);
    }
}

// The range's "to" page follows the document's page count from one visit of the panel to the
// next while the user leaves it; a page the user typed stays unless the document no longer
// has it, and then both ends come down to the last page.
TEST_F(PrintPanelWindow, RangesLastPageFollowsThePageCountAndIsLoweredWhenItShrinks)
{
    StartWindow();
    struct Case {
        int pages;
        const char* typedFirst; // typed before the panel is left; null: left alone
        const char* typedLast;
        const char *first, *last; // shown on the next visit
    };
    const Case cases[] = {
        {4, nullptr, nullptr, "1", "4"}, {6, nullptr, nullptr, "1", "6"},
        {6, "2", "3", "2", "3"},         {8, nullptr, nullptr, "2", "3"},
        {2, nullptr, nullptr, "2", "2"}, {5, nullptr, nullptr, "2", "5"},
        {5, "4", "5", "4", "5"},         {3, nullptr, nullptr, "3", "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages) + " pages");
        GoTo(PANEL_SELECTPHOTO);
        GetAppState().currentDocument.Reset();
        ASSERT_NE(nullptr, MakeOnePhotoPerPageDocument(c.pages, 64, 48));
        GoTo(PANEL_PRINT);
        ASSERT_EQ(PANEL_PRINT, GetAppState().currentPanel.load());
        if (c.typedFirst == nullptr) {
            EXPECT_EQ(c.first, Text(UI_PRINT_FIRST_PAGE));
            EXPECT_EQ(c.last, Text(UI_PRINT_LAST_PAGE));
            continue;
        }
        Click(UI_PANEL_PRINT, UI_PRINT_PAGE_RANGE);
        ui_->SetEditText(c.typedFirst, UI_PANEL_PRINT, UI_PRINT_FIRST_PAGE);
        ui_->SetEditText(c.typedLast, UI_PANEL_PRINT, UI_PRINT_LAST_PAGE);
        Click(UI_PANEL_PRINT, UI_PRINT_QUALITY);
        EXPECT_EQ(c.first, Text(UI_PRINT_FIRST_PAGE));
        EXPECT_EQ(c.last, Text(UI_PRINT_LAST_PAGE));
    }
}

// A user's cancel while pages print, at the first page, in the middle and at the last: the
// print stops there, the aborting panel stands until the job has ended, then the print panel
// is back without any message; the pages printed before the cancel are whole PDFs, nothing
// half written stays in the folder, and the settings and photos are as they were, so the same
// print runs whole afterwards.
TEST_F(PrintPanelWindow, CancelWhilePagesPrintReturnsToThePanelWithoutAnError)
{
    constexpr int kPages = 5;
    AddPhotos(kPages, false);
    StartWindow(true, true);
    ASSERT_NE(nullptr, MakeOnePhotoPerPageDocument(kPages, 1200, 900));
    AppState& s = GetAppState();
    PrintContext* ctx = Print()->Context().PrintJobContext();
    // The worker stops as it reports the page to cancel at, until the user's cancel is in.
    std::mutex m;
    std::condition_variable cv;
    int holdAt = 0;
    bool held = false, released = false;
    ctx->pageStarting = [&](int page) {
        std::unique_lock<std::mutex> lock(m);
        if (page != holdAt)
            return;
        held = true;
        cv.notify_all();
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return released; });
    };
    GoTo(PANEL_PRINT);
    const int paperCode = s.printSettings.paperCode;
    const int copies = s.photos[0].copies;
    for (int at : {1, 3, kPages}) {
        SCOPED_TRACE("cancel at page " + std::to_string(at));
        for (const std::string& pdf : PrintedPdfs(OutFolder()))
            fs::remove(pdf);
        {
            std::lock_guard<std::mutex> lock(m);
            holdAt = at;
            held = released = false;
        }
        Click(UI_PANEL_PRINT, UI_PRINT_NOW);
        ASSERT_TRUE(ProcessEventsUntil(
            [&] {
                std::lock_guard<std::mutex> lock(m);
                return held;
            },
            60000));
        ASSERT_EQ(PANEL_PRINTWAIT, s.currentPanel.load());
        Click(UI_PANEL_PRINT_WAIT, UI_WAIT_CANCEL);
        // The wait panel's next tick takes the cancel.
        dlg_->Host().AdvanceTimers(200);
        Drain();
        EXPECT_EQ(PANEL_PRINTABORTING, s.currentPanel.load());
        {
            std::lock_guard<std::mutex> lock(m);
            released = true;
            cv.notify_all();
        }
        WaitPrintEnd();
        EXPECT_EQ(PANEL_PRINT, s.currentPanel.load()) << "message " << ShownMessage();
        EXPECT_EQ(0, ShownMessage());
        EXPECT_EQ(nullptr, Print()->Job()) << "the cancelled print is let go";
        EXPECT_TRUE(dlg_->Host().IsCloseEnabled());
        EXPECT_EQ(0, s.inputBlocked.load());
        // Only whole pages stay: at most those before the page the cancel came at.
        const std::vector<std::string> pdfs = PrintedPdfs(OutFolder());
        EXPECT_LE(pdfs.size(), static_cast<size_t>(at)) << "the print stopped";
        for (const std::string& pdf : pdfs)
            EXPECT_EQ(1, PdfPageCount(pdf)) << pdf;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(OutFolder(), ec))
            EXPECT_EQ(std::string::npos, e.path().filename().string().find(".part")) << e.path();
        EXPECT_EQ(paperCode, s.printSettings.paperCode);
        EXPECT_EQ(kPages, s.photos.Count());
        EXPECT_EQ(copies, s.photos[0].copies);
        EXPECT_EQ(kPages, s.currentDocument.Get()->GetPageCount());
    }
    // Nothing of the cancels stays in the way of a whole print.
    {
        std::lock_guard<std::mutex> lock(m);
        holdAt = 0;
    }
    for (const std::string& pdf : PrintedPdfs(OutFolder()))
        fs::remove(pdf);
    Click(UI_PANEL_PRINT, UI_PRINT_NOW);
    WaitPrintEnd();
    EXPECT_EQ(0, s.printResult.load());
    EXPECT_EQ(size_t(kPages), PrintedPdfs(OutFolder()).size());
    ctx->pageStarting = nullptr;
}

// ---- A printed layout against its preview ----

namespace
{

struct PhotoSpec {
    int width, height;
    QRgb colour;
};
// Five photos of distinct colours and shapes; the first is wide, so that untrimmed it leaves
// white bars in a squarer frame.
// Each side at least the photo list's smallest accepted side (321 pixels).
const PhotoSpec kPhotos[5] = {{960, 540, qRgb(210, 40, 40)},
                              {600, 450, qRgb(40, 170, 60)},
                              {450, 600, qRgb(40, 60, 200)},
                              {540, 540, qRgb(220, 180, 30)},
                              {720, 480, qRgb(150, 40, 160)}};

bool Near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 45 && std::abs(qGreen(a) - qGreen(b)) < 45 &&
           std::abs(qBlue(a) - qBlue(b)) < 45;
}

bool White(QRgb p)
{
    return qRed(p) >= 235 && qGreen(p) >= 235 && qBlue(p) >= 235;
}

// The bounding box of the pixels near `colour` inside `r` grown by `grow`; empty when none.
RECT ColourBox(const QImage& image, RECT r, int grow, QRgb colour)
{
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = std::max(0, int(r.top) - grow); y < std::min(image.height(), int(r.bottom) + grow);
         ++y)
        for (int x = std::max(0, int(r.left) - grow);
             x < std::min(image.width(), int(r.right) + grow); ++x)
            if (Near(image.pixel(x, y), colour)) {
                box.left = std::min<int32_t>(box.left, x);
                box.top = std::min<int32_t>(box.top, y);
                box.right = std::max<int32_t>(box.right, x + 1);
                box.bottom = std::max<int32_t>(box.bottom, y + 1);
            }
    return box.left == INT32_MAX ? RECT{0, 0, 0, 0} : box;
}

int DarkPixels(const QImage& image, RECT r)
{
    int n = 0;
    for (int y = std::max(0, int(r.top)); y < std::min(image.height(), int(r.bottom)); ++y)
        for (int x = std::max(0, int(r.left)); x < std::min(image.width(), int(r.right)); ++x)
            n += qGray(image.pixel(x, y)) < 140 ? 1 : 0;
    return n;
}

// Writes the five photos as JPEG files into `folder`.
void WritePhotos(const std::string& folder)
{
    for (int i = 0; i < 5; ++i) {
        QImage image(kPhotos[i].width, kPhotos[i].height, QImage::Format_RGB32);
        image.fill(kPhotos[i].colour);
        const std::string path = folder + "/photo" + std::to_string(i + 1) + ".jpg";
        ASSERT_TRUE(image.save(QString::fromStdString(path), "JPG", 95)) << path;
    }
}

// The colour of the photo a frame holds, from its file name; 0 for none.
QRgb FrameColour(UtilDocument& doc, int page, int frame)
{
    UtilObjectFrame* f = doc.GetPhotoFrame(page, frame);
    if (f == nullptr || f->IsBlank())
        return 0;
    PhotoRecord r{};
    f->GetPhotoRecord(&r);
    const char* name = std::strrchr(r.path, '/');
    int n = 0;
    if (name == nullptr || std::sscanf(name, "/photo%d.jpg", &n) != 1 || n < 1 || n > 5)
        return 0;
    return kPhotos[n - 1].colour;
}

// Every page's PDF rendered at the layout-option preview's scale (the page 398 pixels high)
// against the document's frame rectangles on that raster: each trimmed frame's photo fills its
// rectangle to within 2 pixels, an untrimmed frame shows white bars beside its photo, a caption
// prints under every photo and the page carries a title block outside the frames.
void ExpectPagesLikeThePreview(UtilDocument& doc, const std::vector<std::string>& pdfs,
                               int untrimmedFrame, bool texts, const std::string& work)
{
    ASSERT_EQ(size_t(doc.GetPageCount()), pdfs.size());
    for (int n = 1; n <= doc.GetPageCount(); ++n) {
        SCOPED_TRACE("page " + std::to_string(n));
        const QImage image = RenderAtPreviewScale(pdfs[static_cast<size_t>(n - 1)],
                                                  work + "/page" + std::to_string(n));
        ASSERT_FALSE(image.isNull());
        const fs::path shots = fs::path(KESTROVA_BINARY_DIR) / "artifacts" / "app" / "print";
        fs::create_directories(shots);
        image.save(QString::fromStdString(
            (shots / ("printed_page" + std::to_string(n) + ".png")).string()));
        const RECT whole{0, 0, image.width(), image.height()};
        std::vector<FrameRectInfo> frames(64);
        ASSERT_EQ(0, doc.GetFrameRects(frames.data(), n, whole, whole));
        UtilObjectPage* page = doc.GetPage(n);
        std::vector<uint8_t> covered(size_t(image.width()) * size_t(image.height()), 0);
        int photos = 0;
        for (int k = 1; k <= page->CountFrames(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const QRgb colour = FrameColour(doc, n, k);
            if (colour == 0)
                continue;
            ++photos;
            const RECT r = frames[static_cast<size_t>(k - 1)].rect;
            const RECT box = ColourBox(image, r, 6, colour);
            ASSERT_LT(box.left, box.right) << "the photo is missing from its frame";
            if (k == untrimmedFrame) {
                const bool barsAcross = box.left > r.left + 2 || box.right < r.right - 2;
                const bool barsAlong = box.top > r.top + 2 || box.bottom < r.bottom - 2;
                EXPECT_TRUE(barsAcross || barsAlong) << "the whole photo leaves bars";
                const RECT bar = barsAcross ? RECT{r.left + 1, (r.top + r.bottom) / 2,
                                                   box.left - 1, (r.top + r.bottom) / 2 + 1}
                                            : RECT{(r.left + r.right) / 2, r.top + 1,
                                                   (r.left + r.right) / 2 + 1, box.top - 1};
                for (int32_t y = bar.top; y < bar.bottom; ++y)
                    for (int32_t x = bar.left; x < bar.right; ++x)
                        EXPECT_TRUE(White(image.pixel(x, y))) << x << "," << y;
            } else {
                EXPECT_NEAR(box.left, r.left, 2);
                EXPECT_NEAR(box.top, r.top, 2);
                EXPECT_NEAR(box.right, r.right, 2);
                EXPECT_NEAR(box.bottom, r.bottom, 2);
            }
            const int h = 8; // the caption line under the frame
            if (texts) {
                EXPECT_GT(DarkPixels(image, RECT{r.left, r.bottom, r.right, r.bottom + h}), 0)
                    << "the caption under the frame";
            }
            for (int32_t y = std::max(0, int(r.top) - 3); y < std::min(image.height(), int(r.bottom) + h);
                 ++y)
                for (int32_t x = std::max(0, int(r.left) - 3);
                     x < std::min(image.width(), int(r.right) + 3); ++x)
                    covered[size_t(y) * size_t(image.width()) + size_t(x)] = 1;
        }
        EXPECT_GT(photos, 0);
        if (!texts)
            continue;
        int title = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!covered[size_t(y) * size_t(image.width()) + size_t(x)] &&
                    qGray(image.pixel(x, y)) < 140)
                    ++title;
        EXPECT_GT(title, 4) << "the title block";
    }
}

} // namespace

// The print panel prints a start file's 4-up A4 layout with frame 2 untrimmed, number captions
// and a title: one PDF per page, each as the layout-option preview shows it.
TEST_F(PrintPanelWindow, PrintsTheLayoutDocumentAsItsPreviewShowsIt)
{
    const std::string photos = dir_.Path() + "photos";
    fs::create_directories(photos);
    WritePhotos(photos);
    PhotoList& list = GetAppState().photos;
    ASSERT_EQ(0, list.Reserve(5));
    list.SetCount(5);
    for (int i = 0; i < 5; ++i) {
        PhotoEntry& p = list[i];
        std::snprintf(p.path, sizeof(p.path), "%s/photo%d.jpg", photos.c_str(), i + 1);
        std::snprintf(p.fileName, sizeof(p.fileName), "photo%d.jpg", i + 1);
        p.ordinal = i + 1;
        p.copies = i == 0 ? 2 : 1;
    }
    // The shipped 4-up A4 layout with a number caption block under each frame and a title
    // block in the bottom margin.
    std::ifstream in(KESTROVA_SOURCE_DIR "/data/Config/KVT/A4_4.KVF", std::ios::binary);
    std::string kvf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t app = kvf.find("[VARNO Kestrova]");
    ASSERT_NE(std::string::npos, app);
    std::string blocks = "[VARNO Kestrova]\r\n";
    for (int k = 1; k <= 4; ++k)
        blocks += "PhotoInfo=OL," + std::to_string(k) +
                  ",0,0,8,900,90,0,\"Helvetica\",24,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    blocks += "PageInfo=L,0,0,3975,2892,4140,0,\"Helvetica\",36,0,0,0,0,0,0,0,0,0,0,0,0\r\n";
    kvf.replace(app, std::strlen("[VARNO Kestrova]\r\n"), blocks);
    const std::string layout = dir_.Write("A4_4_texts.KVF", kvf);
    StartWindow();
    AppState& s = GetAppState();
    s.currentLayoutIndex = -1;
    std::snprintf(s.startLayoutId, sizeof(s.startLayoutId), "%s", layout.c_str());
    GoTo(PANEL_PRINT);
    UtilDocument* doc = s.currentDocument.Get();
    ASSERT_NE(nullptr, doc);
    ASSERT_EQ(2, doc->GetPageCount()) << "six printed copies, four a page";
    FrameSettings frame;
    ASSERT_EQ(0, doc->GetFrameSettings(&frame, 1));
    frame.v[FS_CAPTION_POS] = 1;
    frame.v[FS_LEFT] = 0;
    ASSERT_EQ(0, doc->SetFrameSettings(frame, 0));
    frame.v[FS_TRIM] = 0;
    ASSERT_EQ(0, doc->SetFrameSettings(frame, 2));
    PageSettings page;
    doc->GetPageSettings(&page);
    page.titleMode = 2;
    std::snprintf(page.titleText, sizeof(page.titleText), "Holiday");
    ASSERT_EQ(0, doc->SetPageSettings(page));
    Click(UI_PANEL_PRINT, KindControlOf(274));
    Click(UI_PANEL_PRINT, UI_PRINT_NOW);
    WaitPrintEnd();
    ASSERT_EQ(0, s.printResult.load());
    ExpectPagesLikeThePreview(*doc, PrintedPdfs(OutFolder()), 2, true, dir_.Path());
}

#if __has_include("ui/PreviewDialogs.h")
#include "ui/PreviewDialogs.h"
#define KESTROVA_HAVE_FOLDER_DIALOG_HOOK 1
#endif

// The whole wizard on the file printer with our driver library: five photos from a folder,
// two copies of the first, the 4-up A4 layout with frame 2 untrimmed, number captions and the
// title "Holiday", then photo paper and the print panel's print. The wait and completed panels
// follow and the flow goes on by the print panel's flow entry; every page is as its preview.
// It needs every panel of the road to be real: where the table still makes a stand-in for one
// of them, it says which and skips.
TEST_F(PrintPanelWindow, WizardPrintsFivePhotosOnTheFourUpLayoutAsPreviewed)
{
    StartWindow();
    std::string standIns;
    for (int slot : {PANEL_SELECTPHOTO, PANEL_EDITPHOTO, PANEL_SELECTLAYOUT, PANEL_LAYOUTOPTION,
                     PANEL_PRINTWAIT, PANEL_PRINTCOMPLETED, PANEL_MESSAGEBOX}) {
        if (dynamic_cast<PlaceholderPanel*>(dlg_->GetPanel(slot)) != nullptr) {
            const PanelFactoryEntry* e = FindPanelFactoryEntry(slot, 0);
            standIns += std::string(" ") + (e != nullptr ? e->className : "?");
        }
    }
    if (!standIns.empty())
        GTEST_SKIP() << "the panel table still makes stand-ins for:" << standIns;
#ifndef KESTROVA_HAVE_FOLDER_DIALOG_HOOK
    GTEST_SKIP() << "the folder dialog and its test answer are not built here";
#else
    AppState& s = GetAppState();
    const std::string folder = dir_.Path() + "photos";
    fs::create_directories(folder);
    WritePhotos(folder);
    SetGetFolderDialogAnswer([folder](GetFolderDialog& d) {
        d.OnSelectionChanged(folder);
        return kDialogConfirmed;
    });

    // Select photo: the folder loads and the wizard moves on to the edit panel by itself.
    GoTo(PANEL_SELECTPHOTO);
    Click(dlg_->GetPanel(PANEL_SELECTPHOTO)->GetPanelNumber(), 1200);
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return s.photos.Count() == 5 && s.currentPanel == PANEL_EDITPHOTO; }, 120000))
        << "photos " << s.photos.Count() << ", panel " << s.currentPanel.load() << ", top ui panel " << ui_->GetTopPanel();
    SetGetFolderDialogAnswer(nullptr);
    Drain();

    // Edit: two copies of photo 1 (the photos sort by name).
    const int edit = dlg_->GetPanel(PANEL_EDITPHOTO)->GetPanelNumber();
    const RECT cell = s.thumbnailGrid[0];
    SimulateMouse(dlg_->Host(), SimulatedMouse::Press, (cell.left + cell.right) / 2,
                  (cell.top + cell.bottom) / 2);
    SimulateMouse(dlg_->Host(), SimulatedMouse::Release, (cell.left + cell.right) / 2,
                  (cell.top + cell.bottom) / 2, false);
    Drain();
    Click(edit, UI_COPY_PLUS);
    ASSERT_EQ(2, s.photos[0].copies);
    Click(edit, CMD_NEXT);
    ASSERT_EQ(PANEL_SELECTLAYOUT, s.currentPanel.load());

    // Layout: A4, "4 photos", then its options.
    const int select = dlg_->GetPanel(PANEL_SELECTLAYOUT)->GetPanelNumber();
    const PrinterCapabilityTables& t = s.printerTables;
    std::string a4;
    for (int i = 0; i < t.paperSizeCount; ++i)
        if (t.paperSizes[i].paperType == PAPER_A4)
            a4 = t.paperSizes[i].displayName;
    auto cellWithCaption = [&](int first, const std::string& caption) {
        for (int k = 0; k < 7; ++k) {
            const UiControl* c = ui_->GetControl(select, first + k);
            if (c != nullptr && c->caption == caption)
                return first + k;
        }
        return 0;
    };
    const int paperCell = cellWithCaption(2300, a4);
    ASSERT_NE(0, paperCell) << a4;
    Click(select, paperCell);
    const int layoutCell = cellWithCaption(2320, "4 photos");
    ASSERT_NE(0, layoutCell);
    Click(select, layoutCell);
    Click(select, 2350);
    ASSERT_EQ(PANEL_LAYOUTOPTION, s.currentPanel.load());

    // Layout options: frame 2 (right, top row of the preview) untrimmed, number captions on
    // every frame, the title text.
    SimulateMouse(dlg_->Host(), SimulatedMouse::Press, 250, 150);
    SimulateMouse(dlg_->Host(), SimulatedMouse::Release, 250, 150, false);
    Drain();
    Click(UI_PANEL_LAYOUT_OPTION, 2602); // the frame tab: trimming
    Click(28, 3809);
    Click(28, 3813);
    Click(28, 2611); // on to the captions
    Click(19, 2911);
    Click(19, 2901);
    Click(UI_PANEL_LAYOUT_OPTION, 2603); // the page tab: title
    Click(20, 3005);
    ui_->SetEditText("Holiday", 20, 64);
    Click(20, 3012);
    Click(UI_PANEL_LAYOUT_OPTION, CMD_NEXT);
    ASSERT_EQ(PANEL_PRINT, s.currentPanel.load());

    // Print: photo paper at its own default quality, all pages, one copy.
    Click(UI_PANEL_PRINT, KindControlOf(274));
    ASSERT_EQ(UI_FOCUS, State(UI_PRINT_ALL_PAGES));
    ASSERT_EQ("1", Text(UI_PRINT_COPIES));
    Click(UI_PANEL_PRINT, UI_PRINT_NOW);
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return s.currentPanel == PANEL_PRINTWAIT || ended_.load(); }, 120000));
    WaitPrintEnd();
    ASSERT_EQ(0, s.printResult.load());
    const int next = s.flowTable[PANEL_PRINT].next == -1 ? PANEL_PRINT : s.flowTable[PANEL_PRINT].next;
    ASSERT_TRUE(ProcessEventsUntil([&] { return s.currentPanel == next; }, 60000))
        << "the completed panel hands over to the flow";
    EXPECT_EQ(nullptr, Print()->Job());

    UtilDocument* doc = s.currentDocument.Get();
    ASSERT_NE(nullptr, doc);
    ASSERT_EQ(2, doc->GetPageCount());
    // Captions and the title print where the layout has blocks for them.
    std::ifstream in(KESTROVA_SOURCE_DIR "/data/Config/KVT/A4_4.KVF", std::ios::binary);
    const std::string kvf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool texts = kvf.find("PhotoInfo=") != std::string::npos &&
                       kvf.find("PageInfo=") != std::string::npos;
    ExpectPagesLikeThePreview(*doc, PrintedPdfs(OutFolder()), 2, texts, dir_.Path());
#endif
}

namespace
{

const char* kName = "IMG_0042.JPG";
const char* kShot = "2023.07.04 09:05:00";

// One word pdftotext found on a page, in points from the page's top left.
struct PdfWord {
    std::string text;
    double xMin, yMin, xMax, yMax;
};

std::vector<PdfWord> PdfWords(const std::string& pdf, const std::string& scratch)
{
    const std::string out = scratch + ".html";
    const std::string command = "pdftotext -bbox -f 1 -l 1 '" + pdf + "' '" + out + "'";
    std::vector<PdfWord> words;
    if (std::system(command.c_str()) != 0)
        return words;
    std::ifstream in(out);
    const std::string html((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                          "yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word);
         it != std::sregex_iterator(); ++it)
        words.push_back(PdfWord{(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]),
                                std::stod((*it)[3]), std::stod((*it)[4])});
    return words;
}

struct FlowCase {
    const char* paper;  // the paper cell's caption
    const char* layout; // the layout cell's caption
    const char* file;
    bool under; // captions under the photo (else on it)
};

void PrintTo(const FlowCase& c, std::ostream* os)
{
    *os << c.file;
}

std::string FlowName(const ::testing::TestParamInfo<FlowCase>& info)
{
    std::string name = info.param.file;
    name.resize(name.find('.'));
    return name;
}

// A camera photo in the photo list, as the loader puts it there, on a shipped layout chosen
// through the window.
class CaptionFlow : public PrintPanelWindow, public ::testing::WithParamInterface<FlowCase>
{
  protected:
    void SetUp() override
    {
        PrintPanelWindow::SetUp();
        const std::string path = dir_.File(kName);
        ::PhotoSpec spec; // the photo tests' kind, not the one above
        spec.kind = PhotoKind::JpegExif;
        spec.width = 400;
        spec.height = 300;
        spec.exifDate = "2023:07:04 09:05:00";
        spec.model = "KESTROVA K1";
        ASSERT_TRUE(WritePhoto(path, spec));
        PhotoFileRecord found{}, record{};
        std::snprintf(found.path, sizeof found.path, "%s", path.c_str());
        PhotoScanSettings settings;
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
    PanelLayoutOption* Option()
    {
        return static_cast<PanelLayoutOption*>(dlg_->GetPanel(PANEL_LAYOUTOPTION));
    }
    int CaptionState(int control)
    {
        int state = 0;
        ui_->GetControlState(&state, 19, control);
        return state;
    }
    // The cell of the select-layout panel from `first` on that shows `caption`.
    int Cell(int first, const std::string& caption)
    {
        const int panel = dlg_->GetPanel(PANEL_SELECTLAYOUT)->GetPanelNumber();
        for (int k = 0; k < 7; ++k) {
            const UiControl* c = ui_->GetControl(panel, first + k);
            if (c != nullptr && c->caption == caption)
                return first + k;
        }
        return 0;
    }
    // Chooses the case's paper and layout on the select-layout panel and opens the layout
    // options.
    void OpenLayoutOptions(const FlowCase& c)
    {
        AppState& s = GetAppState();
        GoTo(PANEL_SELECTLAYOUT);
        ASSERT_EQ(PANEL_SELECTLAYOUT, s.currentPanel.load());
        const int select = dlg_->GetPanel(PANEL_SELECTLAYOUT)->GetPanelNumber();
        for (int i = 0; i < 8 && Cell(2300, c.paper) == 0; ++i)
            Click(select, 102); // page down to the paper
        const int paper = Cell(2300, c.paper);
        ASSERT_NE(0, paper) << c.paper;
        Click(select, paper);
        const int layout = Cell(2320, c.layout);
        ASSERT_NE(0, layout) << c.layout;
        Click(select, layout);
        Click(select, 2350);
        ASSERT_EQ(PANEL_LAYOUTOPTION, s.currentPanel.load());
    }
    // Prints with the current settings from the layout options and reads the one page of
    // the file printer's PDF: how often each of `texts` is a word there. Each such word lies
    // on the page, and in the margin under the frame's photo (`under`) or on the photo.
    std::vector<int> PrintAndCount(const UtilObjectFrame& frame, bool under,
                                   const std::vector<std::string>& texts)
    {
        std::vector<int> counts(texts.size(), 0);
        // Where the photo lies on the printed page, in points (a layout unit is 1/360 inch).
        const double photoTop = frame.GetOuter().top * 72.0 / 360.0;
        const double photoBottom = frame.GetOuter().bottom * 72.0 / 360.0;
        Click(UI_PANEL_LAYOUT_OPTION, CMD_NEXT);
        EXPECT_EQ(PANEL_PRINT, GetAppState().currentPanel.load());
        Click(UI_PANEL_PRINT, UI_PRINT_NOW);
        WaitPrintEnd();
        EXPECT_EQ(0, GetAppState().printResult.load());
        const std::vector<std::string> pdfs = PrintedPdfs(OutFolder());
        EXPECT_EQ(1u, pdfs.size());
        if (pdfs.size() != 1)
            return counts;
        const std::vector<PdfPageSize> pages = PdfPageSizes(pdfs[0]);
        EXPECT_EQ(1u, pages.size());
        if (pages.size() != 1)
            return counts;
        for (const PdfWord& w : PdfWords(pdfs[0], dir_.File("words"))) {
            const auto it = std::find(texts.begin(), texts.end(), w.text);
            if (it == texts.end())
                continue;
            ++counts[size_t(it - texts.begin())];
            SCOPED_TRACE(w.text);
            EXPECT_GE(w.xMin, 0);
            EXPECT_GE(w.yMin, 0);
            EXPECT_LE(w.xMax, pages[0].width);
            EXPECT_LE(w.yMax, pages[0].height);
            if (under) {
                EXPECT_GE(w.yMin, photoBottom - 1) << "under the photo";
            } else {
                EXPECT_GE(w.yMin, photoTop - 1) << "on the photo";
                EXPECT_LE(w.yMax, photoBottom + 1) << "on the photo";
            }
        }
        return counts;
    }
    std::vector<uint32_t> PreviewPixels()
    {
        const DibSurface& s = Option()->PreviewCache();
        const PixelView v = SurfacePixelView(s);
        std::vector<uint32_t> out;
        for (int y = 0; y < std::abs(s.header.biHeight); ++y)
            for (int x = 0; x < s.header.biWidth; ++x) {
                const uint8_t* p = v.Row(y) + size_t(x) * 3;
                out.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
            }
        return out;
    }
};

} // namespace

// Captions through the wizard: the photo's file name and shooting date chosen on the caption
// sub-panel and applied to every frame change the preview where the captions go, and the file
// printer's PDF holds both texts once each on the page, under the photo or on it as the layout
// places them (read back with pdftotext).
TEST_P(CaptionFlow, FileNameAndShootingDateShowInThePreviewAndPrint)
{
    const FlowCase c = GetParam();
    AppState& s = GetAppState();
    StartWindow();
    ASSERT_NO_FATAL_FAILURE(OpenLayoutOptions(c));

    // The caption sub-panel: where the layout puts captions, no caption, then file name and
    // shooting date, each for every frame.
    Click(UI_PANEL_LAYOUT_OPTION, 2602);
    Click(28, 2611);
    const int place = c.under ? 2909 : 2908;
    ASSERT_NE(UI_DISABLE, CaptionState(place)) << "the layout offers captions there";
    if (!c.under) {
        EXPECT_EQ(UI_DISABLE, CaptionState(2909))
            << "a layout without room under its photo offers no caption there";
    }
    Click(19, place);
    Click(19, 2910);
    Click(19, 2916);
    Click(19, 2901);
    UtilDocument* doc = s.currentDocument.Get();
    ASSERT_NE(nullptr, doc);
    RECT plain, captioned;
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
    const RECT shown{item.left - 17, item.top - 63, item.right - 17, item.bottom - 63};
    int near = 0, far = 0;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
        if (before[i] == after[i])
            continue;
        const int x = int(i % size_t(width)), y = int(i / size_t(width));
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
    const std::vector<int> found =
        PrintAndCount(*frame, c.under, {kName, "2023.07.04", "09:05:00"});
    EXPECT_EQ(1, found[0]) << "the file name, once";
    EXPECT_EQ(1, found[1]) << "the shooting date, once";
    EXPECT_EQ(1, found[2]);
}

INSTANTIATE_TEST_SUITE_P(
    ShippedLayouts, CaptionFlow,
    ::testing::Values(FlowCase{"A4", "1 photo with margins", "A4_1_Margins.KVF", true},
                      FlowCase{"A4", "1 photo, borderless", "A4_1_Borderless.KVF", false},
                      FlowCase{"A4", "2 photos with a page title", "A4_Title.KVF", true},
                      FlowCase{"A4", "Index print of 35", "A4_Index.KVF", true},
                      FlowCase{"Roll 89 mm", "R89, open length", "R89_Open.KVF", true}),
    FlowName);

namespace
{

// The same window flow for the page title and page number.
class PageTextFlow : public CaptionFlow
{
};

} // namespace

// A page title and page numbers through the wizard: the text title and the fourth numbering
// style chosen on the page title sub-panel, which offers both, and applied change the preview;
// the file printer's PDF holds the title and "1 / 1" once each, on the page, in the margin
// under the photo or on the photo as the layout places them (read back with pdftotext).
TEST_P(PageTextFlow, TitleTextAndPageNumberShowInThePreviewAndPrint)
{
    const FlowCase c = GetParam();
    AppState& s = GetAppState();
    StartWindow();
    ASSERT_NO_FATAL_FAILURE(OpenLayoutOptions(c));
    Click(UI_PANEL_LAYOUT_OPTION, 2603); // the page tab: the title first
    ASSERT_EQ(4, Option()->CurrentSubPanel());
    int text = 0, fourth = 0;
    ui_->GetControlState(&text, 20, 3005);
    ui_->GetControlState(&fourth, 20, 3010);
    ASSERT_NE(UI_DISABLE, text) << "the layout offers a text title";
    ASSERT_NE(UI_DISABLE, fourth) << "the layout offers the fourth numbering";
    const std::vector<uint32_t> before = PreviewPixels();
    Click(20, 3005);
    ui_->SetEditText("Summer 2023", 20, 64);
    Click(20, 3010);
    Click(20, 3012);
    UtilDocument* doc = s.currentDocument.Get();
    ASSERT_NE(nullptr, doc);
    PageSettings ps;
    doc->GetPageSettings(&ps);
    EXPECT_EQ(2, ps.titleMode);
    EXPECT_STREQ("Summer 2023", ps.titleText);
    EXPECT_STREQ("# / $", ps.numberTemplate);
    EXPECT_NE(before, PreviewPixels()) << "the preview shows neither";
    Drain();

    const UtilObjectFrame* frame = doc->GetPhotoFrame(1, 1);
    ASSERT_NE(nullptr, frame);
    const std::vector<int> found = PrintAndCount(*frame, c.under, {"Summer", "2023", "/", "1"});
    EXPECT_EQ(1, found[0]) << "the title, once";
    EXPECT_EQ(1, found[1]);
    EXPECT_EQ(1, found[2]) << "the page number, once";
    EXPECT_EQ(2, found[3]) << "page 1 of 1";
}

INSTANTIATE_TEST_SUITE_P(
    ShippedLayouts, PageTextFlow,
    ::testing::Values(FlowCase{"A4", "1 photo with margins", "A4_1_Margins.KVF", true},
                      FlowCase{"A4", "1 photo, borderless", "A4_1_Borderless.KVF", false},
                      FlowCase{"Roll 89 mm", "R89, fixed length", "R89_Fixed.KVF", false}),
    FlowName);
