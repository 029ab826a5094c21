// The select-paper panel: a camera order printed job by job from the real window, started the
// way "-dpof" starts it; the paper, kind and quality controls as tables on the panel alone; and
// the failures a card or a layout can bring.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../printing/PrintTestSupport.h"
#include "DpofOrderSupport.h"
#include "PanelTestSupport.h"
#include "app/AppSettings.h"
#include "app/CorvaneDlg.h"
#include "app/DpofStart.h"
#include "app/panels/PanelFactory.h"
#include "app/panels/PanelPrintWait.h"
#include "app/panels/PanelSelectPaper.h"
#include "app/panels/PaperTypeTable.h"
#include "common/Paths.h"
#include "imaging/PhotoCorrection.h"
#include "layout/UtilLayoutList.h"
#include "platform/Printer.h"
#include "platform/Shell.h"
#include "printing/DriverSettings.h"
#include "printing/PrintCapabilities.h"
#include "printing/PrintSettings.h"
#include "printing/SelectPrinterDlg.h"
#include "platform/Printer.h"
#include "../printing/PrintTestSupport.h"
#include "support/PdfInfo.h"
#include "support/TempDir.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace fs = std::filesystem;

namespace
{

constexpr int kOffered = UI_NORMAL;
constexpr int kDisabled = UI_DISABLE;

const fs::path kShots = fs::path(KESTROVA_BINARY_DIR) / "artifacts" / "app" / "dpof";

bool Shot(WindowHost& window, const std::string& name)
{
    std::error_code ec;
    fs::create_directories(kShots, ec);
    // The shared writer puts its pictures beside the framing ones; ours go to their own folder.
    if (!SaveScreenshot(window, ("../dpof/" + name).c_str()))
        return false;
    return fs::exists(kShots / (name + ".png"));
}

// The three photos of the card with distinct colours and shooting dates (the second newest).
struct CardPhoto {
    const char* name;
    const char* shot;
    uint8_t rgb[3];
};
const CardPhoto kPhotos[] = {{"IMG_0001.JPG", "2024:05:01 10:00:00", {200, 40, 40}},
                             {"IMG_0002.JPG", "2024:06:01 10:00:00", {40, 160, 40}},
                             {"IMG_0003.JPG", "2024:04:01 10:00:00", {40, 40, 200}}};

class SelectPaperFlow : public MainWindowTest
{
  protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The layout revisions the installed program accepts.
        folders_->WriteMachineRegistry("[Software\\VARNO\\VARNO Kestrova3.1\\KVT_VERSION]\n"
                                       "MinMajorNumber=dword:2\nMinMinorNumber=dword:10\n"
                                       "MaxMajorNumber=dword:2\nMaxMinorNumber=dword:10\n");
        ASSERT_NO_FATAL_FAILURE(LoadSettingsAndPrinter());
        for (const CardPhoto& photo : kPhotos)
            ASSERT_TRUE(WriteFlatJpeg(card_.Root() + "DCIM/100TEST/" + photo.name, 96, 64, photo.rgb));
    }
    // The settings, the default printer with its settings library and capabilities.
    void LoadSettingsAndPrinter()
    {
        ASSERT_EQ(1, LoadAppSettings());
        ASSERT_NE(nullptr, S().kvtVersionRange);
        PrintSettings& p = S().printSettings;
        FreePrintSettings(&p);
        ASSERT_EQ(0, GetPrinterList(&p, nullptr, 0));
        p.printerInfo->devMode->printQuality = 72; // small pages, quick jobs
        FreeDriverSettingsLibrary();
        LoadDriverSettingsLibrary(p.printerInfo);
        ReloadCapabilities();
        ASSERT_GT(S().printerTables.paperSizeCount, 1);
        S().userConfigs.ThumbnailSortKind = 0;
        S().userConfigs.ThumbnailSortOrder = 0;
    }
    // The state before the window again, for the next case of a table.
    void StartOver()
    {
        dlg_.reset();
        FreeAppStateData(S());
        LoadSettingsAndPrinter();
    }
    void TearDown() override
    {
        PanelSelectPaper::SetPrinterDialogHook(nullptr);
        MainWindowTest::TearDown();
        FreeDriverSettingsLibrary();
    }
    void ReloadCapabilities()
    {
        char folder[512];
        JoinPath(folder, sizeof(folder), S().configFolder, "");
        LoadPrinterCapabilities(&S().printerTables, S().printSettings, S().mediaKeys, folder);
    }
    // The order "-dpof" names, read before the window exists, as the start-up does.
    void StartWithOrder(const std::vector<DpofJobSpec>& jobs)
    {
        card_.WriteOrder(DpofOrderText(jobs));
        ASSERT_EQ(1, LoadDpofStart(S(), card_.Root().c_str()));
        Create(RUNMODE_DIDOVORED);
        ASSERT_EQ(PANEL_MESSAGEBOX, Current());
        ASSERT_EQ(UI_MESSAGE_DPOF_ORDER, dlg_->GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber());
        ClickOn(UI_MESSAGE_DPOF_ORDER, UI_MSG_BUTTON1);
        ASSERT_EQ(1, S().dpofMode);
        ASSERT_EQ(PANEL_SELECTPHOTO, Current());
        LoadStartPhotos();
    }
    // What the select-photo panel makes of the start photos: one entry each, one copy.
    void LoadStartPhotos()
    {
        AppState& s = S();
        ASSERT_EQ(0, s.photos.Reserve(s.startPhotoCount));
        for (int i = 0; i < s.startPhotoCount; ++i) {
            PhotoEntry& e = s.photos.Storage()[i];
            e = PhotoEntry{};
            std::snprintf(e.path, sizeof(e.path), "%s", s.startPhotos[i]);
            const char* name = std::strrchr(e.path, '/') + 1;
            std::snprintf(e.fileName, sizeof(e.fileName), "%s", name);
            for (const CardPhoto& photo : kPhotos)
                if (std::strcmp(photo.name, name) == 0)
                    std::snprintf(e.shootingDate, sizeof(e.shootingDate), "%s", photo.shot);
            e.ordinal = i + 1;
            e.copies = 1;
        }
        s.photos.SetCount(s.startPhotoCount);
    }
    PanelSelectPaper* Paper()
    {
        return dynamic_cast<PanelSelectPaper*>(dlg_->GetPanel(PANEL_SELECTLAYOUT));
    }
    UtilUI* Ui() { return dlg_->GetUi(); }
    void ClickOn(int panel, int control)
    {
        UiControl* c = Ui()->GetControl(panel, control);
        ASSERT_NE(nullptr, c) << panel << "/" << control;
        const POINT o = Ui()->GetPanel(panel)->origin;
        const int x = o.x + (c->rect.left + c->rect.right) / 2;
        const int y = o.y + (c->rect.top + c->rect.bottom) / 2;
        SimulateMouse(dlg_->Host(), SimulatedMouse::Press, x, y);
        SimulateMouse(dlg_->Host(), SimulatedMouse::Release, x, y);
        Drain();
    }
    int State(int control)
    {
        int state = 0;
        Ui()->GetControlState(&state, UI_PANEL_SELECT_PAPER, control);
        return state;
    }
    std::string Text(int control)
    {
        UiControl* c = Ui()->GetControl(UI_PANEL_SELECT_PAPER, control);
        return c != nullptr ? c->caption : std::string();
    }
    // The pages a layout gives for the first `photos` photos of the list, each `copies` times.
    int PagesOf(const char* layout, int copies)
    {
        std::vector<PhotoRecord> records;
        for (int i = 0; i < S().photos.Count(); ++i)
            for (int c = 0; c < copies; ++c)
                records.push_back(S().photos[i]);
        UtilLayoutList list(S().kvtFolder, S().kvtVersionRange, "");
        UtilDocument* doc = nullptr;
        DocumentResources resources;
        EXPECT_EQ(0, list.CreateDocumentFromFile(&doc, layout, 0, 0, records.data(),
                                                 static_cast<int>(records.size()), &resources));
        const int pages = doc != nullptr ? doc->GetPageCount() : -1;
        if (doc != nullptr) {
            doc->Destroy();
            delete doc;
        }
        return pages;
    }
    std::vector<fs::path> Pdfs()
    {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(out_.Path(), ec))
            if (e.path().extension() == ".pdf")
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    // The window's end-of-print road: wait until the completed panel hands back to normal mode.
    bool WaitForOrderEnd()
    {
        return WaitFor([&] { return S().dpofMode == 0 && Current() == PANEL_END; }, 60000);
    }
    // The same, keeping the requests the panel made while it stood (it goes with the order).
    bool WaitForOrderEnd(PanelSelectPaper* panel, std::vector<PrintRequest>* seen)
    {
        return WaitFor([&] {
            if (Paper() == panel)
                *seen = panel->Requests();
            return S().dpofMode == 0 && Current() == PANEL_END;
        }, 60000);
    }

    DpofTestCard card_;
    TempDir out_;
    ScopedEnv folder_{"KESTROVA_PRINT_FOLDER", out_.Path().c_str()};
    ScopedEnv sources_{"KESTROVA_PRINTER_SOURCES", "file"};
};

const std::vector<DpofJobSpec> kOrder = {
    {"STD", 2, {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}},
    {"STD", 0, {"MISSING.JPG"}}, // cannot be read: the job loses its images
    {"IDX", 3, {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}}};

} // namespace

TEST_F(SelectPaperFlow, OrderPrintsJobByJobThenEndsInNormalMode)
{
    StartWithOrder(kOrder);
    ASSERT_EQ(3, S().dpofResult->jobCount);
    ASSERT_EQ(0, S().dpofResult->jobs[1].imageCount);
    GoTo(PANEL_SELECTLAYOUT);
    PanelSelectPaper* panel = Paper();
    ASSERT_NE(nullptr, panel);
    ASSERT_EQ(PANEL_SELECTLAYOUT, Current());
    const PaperSizeEntry& row = S().printerTables.paperSizes[panel->ChosenPaperIndex()];
    const int stdPages = PagesOf(row.standardLayout, 2);
    const int idxPages = PagesOf(row.indexLayout, 1);
    ASSERT_GT(stdPages, 0);
    ASSERT_GT(idxPages, 0);
    const int total = stdPages + 3 * idxPages;
    EXPECT_EQ(std::to_string(total), Text(UI_PAPER_TOTAL_PAGES));
    EXPECT_EQ(kOffered, State(UI_PAPER_PRINT));
    EXPECT_TRUE(Shot(dlg_->Host(), "select_paper"));

    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_PRINT);
    ASSERT_TRUE(WaitFor([&] { return panel->Requests().size() >= 1; }));
    // The standard job's list: each photo twice, newest shot first, numbered 1 to 6.
    const std::vector<PhotoRecord>& list = panel->PrintList();
    ASSERT_EQ(6u, list.size());
    const char* order[] = {"IMG_0002.JPG", "IMG_0002.JPG", "IMG_0001.JPG",
                           "IMG_0001.JPG", "IMG_0003.JPG", "IMG_0003.JPG"};
    for (int k = 0; k < 6; ++k) {
        EXPECT_STREQ(order[k], list[k].fileName) << k;
        EXPECT_EQ(k + 1, list[k].photoNumber);
        EXPECT_EQ(k + 1, list[k].ordinal);
    }
    ASSERT_TRUE(WaitFor([&] { return panel->Requests().size() == 2; }, 60000));
    EXPECT_EQ(PANEL_PRINTWAIT, Current()) << "the wait panel stays between jobs";
    EXPECT_TRUE(Shot(dlg_->Host(), "wait_job2"));
    ASSERT_TRUE(WaitForOrderEnd());
    EXPECT_FALSE(dlg_->IsPrinting());
}

TEST_F(SelectPaperFlow, HelpButtonOpensThePrintOrderPage)
{
    StartWithOrder(kOrder);
    GoTo(PANEL_SELECTLAYOUT);
    ASSERT_NE(nullptr, Paper());
    std::vector<std::string> opened;
    SetShellOpenHook([&](const std::string& p) {
        opened.push_back(p);
        return SHELL_OK;
    });
    ClickOn(UI_PANEL_SELECT_PAPER, CMD_HELP);
    SetShellOpenHook([](const std::string&) { return SHELL_OK; });
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ((folders_->Install() / "MANUAL" / "F012.HTM").string(), opened[0]);
}

// The same order, the requests read while the panel still exists.
TEST_F(SelectPaperFlow, RequestsCarryJobNumbersCopiesAndOrderWideProgress)
{
    StartWithOrder(kOrder);
    GoTo(PANEL_SELECTLAYOUT);
    PanelSelectPaper* panel = Paper();
    ASSERT_NE(nullptr, panel);
    const int total = panel->TotalPages();
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_PRINT);
    std::vector<PrintRequest> seen;
    ASSERT_TRUE(WaitForOrderEnd(panel, &seen));
    ASSERT_EQ(2u, seen.size());
    const int stdPages = seen[0].lastPage;
    struct Want {
        int job, copies, base;
    };
    const Want want[] = {{0, 1, 0}, {1, 3, stdPages}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(want[i].job, seen[i].dpofJobIndex);
        EXPECT_EQ(want[i].copies, seen[i].copies);
        EXPECT_EQ(want[i].base, seen[i].progressBase);
        EXPECT_EQ(total, seen[i].progressTotal);
        EXPECT_EQ(1, seen[i].firstPage);
    }
    EXPECT_EQ(total, stdPages + 3 * seen[1].lastPage);
    auto* wait = static_cast<PanelPrintWait*>(dlg_->GetPanel(PANEL_PRINTWAIT));
    // The last page of the index job counts from the pages of the jobs before it.
    EXPECT_EQ(std::to_string(stdPages + seen[1].lastPage) + " / " + std::to_string(total),
              wait->ProgressText())
        << "the progress runs across the jobs";
    const std::vector<fs::path> pdfs = Pdfs();
    ASSERT_GE(pdfs.size(), 2u);
    // Each job's first page, rendered for a look.
    const size_t firsts[] = {0, static_cast<size_t>(stdPages)};
    for (int j = 0; j < 2; ++j) {
        ASSERT_LT(firsts[j], pdfs.size());
        std::error_code ec;
        fs::create_directories(kShots, ec);
        const QImage page = RenderPdfPage(pdfs[firsts[j]].string(),
                                          (kShots / ("job" + std::to_string(j + 1) + "_page1")).string(), 30);
        EXPECT_FALSE(page.isNull());
    }
    EXPECT_FALSE(dlg_->IsPrinting());
    EXPECT_TRUE(dlg_->Host().IsCloseEnabled());
    EXPECT_EQ(nullptr, S().dpof) << "the order goes with its panel";
    EXPECT_EQ(nullptr, S().dpofResult);
}

TEST_F(SelectPaperFlow, CancelDuringTheSecondJobStartsOverAtTheFirst)
{
    StartWithOrder(kOrder);
    GoTo(PANEL_SELECTLAYOUT);
    PanelSelectPaper* panel = Paper();
    ASSERT_NE(nullptr, panel);
    // The second job's worker is held until the cancel is in: let run, a fast print could
    // finish the whole order before the cancel arrives.
    int starts = 0;
    std::function<void()> held;
    panel->Context().PrintJobContext()->startWorker = [&](std::function<void()> worker) {
        if (++starts == 2)
            held = std::move(worker);
        else
            std::thread(std::move(worker)).detach();
        return true;
    };
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_PRINT);
    ASSERT_TRUE(WaitFor([&] { return panel->Requests().size() == 2 && held != nullptr; }, 60000));
    // The wait panel's tick takes the user's cancel; then the second job's worker runs.
    S().printAbortRequested = 1;
    Post(WM_PANEL_NEXT, PANEL_PRINTWAIT);
    std::thread(std::move(held)).detach();
    ASSERT_TRUE(WaitFor([&] { return !dlg_->IsPrinting() && Current() == PANEL_SELECTLAYOUT; }, 60000));
    ASSERT_TRUE(WaitFor([&] { return panel->RunningPrint() == nullptr || !panel->RunningPrint()->Busy(); }));
    Drain();
    EXPECT_EQ(0, S().DpofJobsPrinted());
    EXPECT_EQ(2u, panel->Requests().size()) << "nothing more is started";
    EXPECT_EQ(1, S().dpofMode);
    EXPECT_TRUE(dlg_->Host().IsCloseEnabled());
    EXPECT_EQ(0, S().inputBlocked);
    // The window is usable: the order prints again from its first job.
    S().printAbortRequested = 0;
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_PRINT);
    ASSERT_TRUE(WaitFor([&] { return panel->Requests().size() >= 1; }));
    EXPECT_EQ(0, panel->Requests()[0].dpofJobIndex);
    EXPECT_EQ(0, panel->Requests()[0].progressBase);
    ASSERT_TRUE(WaitForOrderEnd());
}

TEST_F(SelectPaperFlow, OrderEndingInJobsWithoutImagesCountsAndEndsAsFinished)
{
    StartWithOrder({{"STD", 1, {"IMG_0001.JPG"}}, {"STD", 0, {"MISSING.JPG"}}});
    GoTo(PANEL_SELECTLAYOUT);
    PanelSelectPaper* panel = Paper();
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(PANEL_SELECTLAYOUT, Current()) << "the page count does not end the program";
    EXPECT_GT(panel->TotalPages(), 0);
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_PRINT);
    // After the first job only a job without images is left: the order ends as finished
    // instead of leaving the wait panel up.
    ASSERT_TRUE(WaitForOrderEnd());
    EXPECT_FALSE(dlg_->IsPrinting());
    EXPECT_TRUE(dlg_->Host().IsCloseEnabled());
}

TEST_F(SelectPaperFlow, OrderLayoutServesOnlyItsOwnPaperWithFullPrint)
{
    // The order's own layout: A4 with margins of a full print.
    const std::string layout =
        "[HEADER]\r\nHdRevision=02.10\r\nHdTitle=\"own\"\r\nHdDirection=Vertical\r\n"
        "HdPhysicalPaperSize=%s\r\nHdMargines=42,42,42,42\r\nHdRollPaperLength=0\r\n"
        "HdApplication=\"VARNO Kestrova\"\r\n[PAGE]\r\nDrawPicture(\"\",1,0,0,100,100,4,0,0)\r\n"
        "[VARNO Kestrova]\r\nUniqueNo=1\r\n";
    struct Case {
        const char* paper;
        bool fullPrint;
        bool used;
    };
    for (const Case& c : {Case{"A4", true, true}, Case{"A4", false, false}, Case{"a4", true, false}}) {
        SCOPED_TRACE(std::string(c.paper) + (c.fullPrint ? " full" : " no full"));
        char text[600];
        std::snprintf(text, sizeof(text), layout.c_str(), c.paper);
        card_.Write("MISC/OWN.kvf", text);
        StartWithOrder({{"STD", 1, {"IMG_0001.JPG"}}});
        ASSERT_NE(nullptr, S().dpofLayoutFile);
        S().printerTables.words.fullPrintAvailable = c.fullPrint ? 1 : 0;
        GoTo(PANEL_SELECTLAYOUT);
        PanelSelectPaper* panel = Paper();
        ASSERT_NE(nullptr, panel);
        EXPECT_EQ(std::strcmp(c.paper, "A4") == 0, panel->OrderLayoutRead());
        EXPECT_EQ(c.used, panel->OrderLayoutFound());
        if (panel->OrderLayoutRead()) {
            EXPECT_EQ(1, panel->OrderLayoutMarginKind());
            EXPECT_EQ(PAPER_A4, panel->OrderLayoutPaperType());
        }
        const PaperSizeEntry& row = S().printerTables.paperSizes[panel->ChosenPaperIndex()];
        if (c.used) {
            EXPECT_EQ(PAPER_A4, row.paperType);
            EXPECT_NE(nullptr, std::strstr(panel->JobLayoutPath(), "OWN.kvf"));
        } else {
            EXPECT_STREQ(row.standardLayout, panel->JobLayoutPath());
        }
        ASSERT_NO_FATAL_FAILURE(StartOver());
    }
}

TEST_F(SelectPaperFlow, BadLayoutOfThePaperAsksMessage64AndTheProgramRunsOn)
{
    StartWithOrder({{"STD", 1, {"IMG_0001.JPG"}}});
    // The [DPOFLayout] file of the first paper is broken.
    PaperSizeEntry& row = S().printerTables.paperSizes[0];
    const std::string broken = card_.Write("broken.kvf", "[HEADER]\r\nnot a layout\r\n");
    std::snprintf(row.standardLayout, sizeof(row.standardLayout), "%s", broken.c_str());
    GoTo(PANEL_SELECTLAYOUT);
    EXPECT_EQ(PANEL_MESSAGEBOX, Current());
    EXPECT_EQ(64, dlg_->GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber());
    EXPECT_FALSE(dlg_->Host().IsDestroyed());
    Post(WM_PANEL_MESSAGEBOXCLOSED, UI_MSG_BUTTON1, 0);
    EXPECT_EQ(PANEL_SELECTLAYOUT, Current());
    EXPECT_EQ(kDisabled, State(UI_PAPER_PRINT));
    EXPECT_EQ(kDisabled, State(UI_PAPER_PRINT_WITH_SETUP));
    // Another paper with sound layouts makes the order printable again.
    if (S().printerTables.paperSizeCount > 1) {
        ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_FIRST_CELL + 1);
        EXPECT_EQ(PANEL_SELECTLAYOUT, Current());
        EXPECT_NE(kDisabled, State(UI_PAPER_PRINT_WITH_SETUP));
        EXPECT_GT(Paper()->TotalPages(), 0);
    }
}

TEST_F(SelectPaperFlow, JobThatCannotBeLaidOutAtPrintAsks50AndLeavesTheWindowUsable)
{
    StartWithOrder(kOrder);
    GoTo(PANEL_SELECTLAYOUT);
    PanelSelectPaper* panel = Paper();
    ASSERT_NE(nullptr, panel);
    ASSERT_EQ(kOffered, State(UI_PAPER_PRINT));
    // The index layout goes bad after the count: the second job cannot start.
    PaperSizeEntry& row = S().printerTables.paperSizes[panel->ChosenPaperIndex()];
    const std::string broken = card_.Write("broken.kvf", "[HEADER]\r\nnot a layout\r\n");
    std::snprintf(row.indexLayout, sizeof(row.indexLayout), "%s", broken.c_str());
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_PRINT);
    ASSERT_TRUE(WaitFor([&] { return Current() == PANEL_MESSAGEBOX; }, 60000));
    EXPECT_EQ(UI_MESSAGE_ERROR, dlg_->GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber());
    EXPECT_EQ(1u, panel->Requests().size());
    EXPECT_FALSE(dlg_->IsPrinting());
    EXPECT_TRUE(dlg_->Host().IsCloseEnabled());
    Post(WM_PANEL_MESSAGEBOXCLOSED, UI_MSG_BUTTON1, 0);
    EXPECT_EQ(PANEL_SELECTLAYOUT, Current());
    ASSERT_TRUE(WaitFor([&] { return panel->RunningPrint() == nullptr || !panel->RunningPrint()->Busy(); }));
    dlg_->Host().RequestClose();
    Drain();
    EXPECT_TRUE(dlg_->Host().IsDestroyed());
}

namespace
{

// The panel's controls on the one-job order, with the capability rows set by each case.
class SelectPaperControls : public SelectPaperFlow
{
  protected:
    // Opens the panel with the first paper's standard layout replaced by `layout` of the
    // project's layout folder (null: as configured).
    void OpenPanel(const char* layout)
    {
        StartWithOrder({{"STD", 1, {"IMG_0001.JPG"}}});
        if (layout != nullptr) {
            PaperSizeEntry& row = S().printerTables.paperSizes[0];
            ASSERT_EQ(0, JoinPath(row.standardLayout, sizeof(row.standardLayout), S().kvtFolder,
                                  layout));
        }
        GoTo(PANEL_SELECTLAYOUT);
    }
    PanelSelectPaper* Open(const char* layout = nullptr)
    {
        OpenPanel(layout);
        return Paper();
    }
    PaperKindEntry* Kinds() { return S().printerTables.paperKinds; }
    // Every row offered, the second chosen, no flags.
    void PlainKinds()
    {
        for (int i = 0; i < kPaperKindRows; ++i) {
            PaperKindEntry& k = Kinds()[i];
            std::fill(std::begin(k.flags), std::end(k.flags), 0);
            k.state = i < 5 ? (i == 1 ? UI_FOCUS : kOffered) : UI_INVISIBLE;
            k.mediaKind = i == 0 ? 273 : 300 + i;
        }
    }
};

} // namespace

TEST_F(SelectPaperControls, PaperKindsGiveWayToTheMarginKindOfTheJobs)
{
    struct Case {
        const char* layout;
        int marginKind;
        int flagged;      // the kind flagged KIND_NO_FULL (kind 1) or KIND_NO_MARGINS (kind 3)
        int want[4];      // states of kinds 0 to 3 after the panel shows
    };
    // Kind 2 is never in the driver's media list; kind 3 is chosen on the full print because
    // the chosen kind cannot print full and kind 0 is the plain paper of code 273.
    const Case cases[] = {
        {"DPOF_A4_FULL_E.kvf", 1, 1, {UI_FOCUS, kDisabled, kDisabled, kOffered}},
        {"DPOF_A4_NM_E.kvf", 3, 1, {kOffered, kDisabled, kDisabled, kOffered}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        PlainKinds();
        Kinds()[c.flagged].flags[c.marginKind == 1 ? KIND_NO_FULL : KIND_NO_MARGINS] = 1;
        Kinds()[2].flags[KIND_NOT_OFFERED] = 1;
        S().printerTables.words.modelKnown = 1;
        PanelSelectPaper* panel = Open(c.layout);
        ASSERT_NE(nullptr, panel);
        ASSERT_EQ(c.marginKind, panel->JobsMarginKind());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.want[i], State(UI_PAPER_FIRST_KIND + i)) << "kind " << i;
        ASSERT_NO_FATAL_FAILURE(StartOver());
    }
}

TEST_F(SelectPaperControls, QualityCaptionsAndChoicesFollowThePaperKind)
{
    PlainKinds();
    Kinds()[2].flags[KIND_PRINTMODE_UP] = 1;
    Kinds()[3].flags[KIND_PRINTMODE2_UP] = 1;
    Kinds()[4].flags[KIND_NO_SPEED] = 1;
    S().printerTables.words.modelKnown = 1;
    PanelSelectPaper* panel = Open();
    ASSERT_NE(nullptr, panel);
    const std::string speed = "Fast", quality = "Fine", best = "Best";
    const std::string fourth = Ui()->GetString("cap235");
    ASSERT_FALSE(fourth.empty());
    struct Case {
        int kind;
        std::string speedText, qualityText;
        int speedState, qualityState;
    };
    const Case cases[] = {
        {2, quality, best, UI_FOCUS, kOffered},     // one mode up: speed chosen
        {3, best, fourth, kOffered, UI_FOCUS},      // two modes up
        {4, speed, quality, kDisabled, UI_FOCUS},   // no speed mode
        {1, speed, quality, kOffered, UI_FOCUS},    // a plain kind
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_FIRST_KIND + c.kind);
        ASSERT_EQ(UI_FOCUS, State(UI_PAPER_FIRST_KIND + c.kind));
        EXPECT_EQ(c.speedText, Text(UI_PAPER_SPEED));
        EXPECT_EQ(c.qualityText, Text(UI_PAPER_QUALITY));
        EXPECT_EQ(c.speedState, State(UI_PAPER_SPEED));
        EXPECT_EQ(c.qualityState, State(UI_PAPER_QUALITY));
        // No two controls of the quality group, its title included, read the same word.
        EXPECT_EQ("", SharedWordOnRow(*Ui(), UI_PANEL_SELECT_PAPER, 392, 462));
        if (c.kind == 3)
            EXPECT_TRUE(Shot(dlg_->Host(), "select_paper_two_modes_up"));
    }
    // The print asks for the chosen kind's code and quality 1, or 3 with the box checked.
    int code = 0, q = 0, margin = 0;
    panel->GetPrintChoices(&code, &q, &margin);
    EXPECT_EQ(Kinds()[1].mediaKind, code);
    EXPECT_EQ(1, q);
    EXPECT_EQ(-1, margin) << "no margin group off roll paper";
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_BEST);
    panel->GetPrintChoices(&code, &q, nullptr);
    EXPECT_EQ(3, q);
}

TEST_F(SelectPaperControls, NinePapersInOneColumnOfSevenScrollToTheMark)
{
    PanelSelectPaper* panel = Open();
    ASSERT_NE(nullptr, panel);
    ASSERT_GE(S().printerTables.paperSizeCount, 9);
    S().printerTables.paperSizeCount = 9;
    panel->SelectPaperSize(8);
    EXPECT_EQ(2, panel->TopRow());
    EXPECT_EQ(UI_FOCUS, State(UI_PAPER_FIRST_CELL + 6));
    panel->ScrollPapers(UI_PAPER_PAGE_UP);
    EXPECT_EQ(0, panel->TopRow());
    panel->ScrollPapers(UI_PAPER_PAGE_DOWN);
    EXPECT_EQ(2, panel->TopRow()) << "paging down stops at the largest top row";
    EXPECT_EQ(kOffered, State(UI_PAPER_ROW_UP));
    EXPECT_EQ(kOffered, State(UI_PAPER_PAGE_UP));
    EXPECT_EQ(kDisabled, State(UI_PAPER_PAGE_DOWN));
    EXPECT_EQ(kDisabled, State(UI_PAPER_ROW_DOWN));
    EXPECT_EQ(UI_FOCUS, State(UI_PAPER_FIRST_CELL + 6)) << "the mark follows its paper";
}

// What the user reads: every paper name of the printer fits its cell beside the icon, row by
// row down the column, and the title sets the printer name off with a blank.
TEST_F(SelectPaperControls, PaperNamesFitTheirCellsAndThePrinterNameIsSetOff)
{
    PanelSelectPaper* panel = Open();
    ASSERT_NE(nullptr, panel);
    const int rows = S().printerTables.paperSizeCount;
    ASSERT_GT(rows, 7);
    for (int top = 0;; ++top) {
        ASSERT_EQ(top, panel->TopRow());
        for (int k = 0; k < 7 && top + k < rows; ++k) {
            const UiControl* cell = Ui()->GetControl(UI_PANEL_SELECT_PAPER, UI_PAPER_FIRST_CELL + k);
            ASSERT_NE(nullptr, cell);
            ASSERT_EQ(S().printerTables.paperSizes[top + k].displayName, cell->caption);
            const SIZE extent = Ui()->MeasureText(cell->font, cell->caption.c_str(), cell->caption.size());
            EXPECT_LE(extent.cx, cell->captionRect.right - cell->captionRect.left) << cell->caption;
        }
        if (State(UI_PAPER_ROW_DOWN) != kOffered)
            break;
        ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_ROW_DOWN);
    }
    const std::string caption = Text(UI_PAPER_CAPTION);
    const std::string device = S().printSettings.deviceName;
    ASSERT_GT(caption.size(), device.size());
    const std::string title = caption.substr(0, caption.size() - device.size());
    EXPECT_EQ(device, caption.substr(title.size()));
    const bool blank = title.back() == ' ' ||
                       (title.size() >= 2 && title.compare(title.size() - 2, 2, "\u00a0") == 0);
    EXPECT_TRUE(blank) << caption;
}

TEST_F(SelectPaperControls, UnknownModelAsksMessage55BeforeAnyPrint)
{
    S().printerTables.words.modelKnown = 0;
    PanelSelectPaper* panel = Open();
    ASSERT_NE(nullptr, panel);
    EXPECT_EQ(kDisabled, State(UI_PAPER_PRINT));
    for (int i = 0; i < kPaperKindRows; ++i)
        if (Kinds()[i].state != UI_INVISIBLE)
            EXPECT_EQ(kDisabled, State(UI_PAPER_FIRST_KIND + i)) << i;
    EXPECT_EQ("", Text(UI_PAPER_KIND_NOTE));
    EXPECT_TRUE(Shot(dlg_->Host(), "select_paper_unknown_model"));
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_PRINT);
    EXPECT_TRUE(panel->Requests().empty()) << "a disabled print button does nothing";
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_PRINT_WITH_SETUP);
    ASSERT_EQ(PANEL_MESSAGEBOX, Current());
    ASSERT_EQ(UI_MESSAGE_PAPER_CONFIRM, dlg_->GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber());
    ClickOn(UI_MESSAGE_PAPER_CONFIRM, UI_MSG_BUTTON2);
    EXPECT_EQ(PANEL_SELECTLAYOUT, Current());
    EXPECT_TRUE(panel->Requests().empty()) << "the second button prints nothing";
    EXPECT_FALSE(dlg_->IsPrinting());
}

TEST_F(SelectPaperControls, RollPaperAndTheNotesAsTheUserSeesThem)
{
    PlainKinds();
    Kinds()[1].flags[KIND_ALERT2] = 1; // the chosen kind warns on pages without margins
    Kinds()[3].flags[KIND_NO_ROLL] = 1;
    S().printerTables.words.modelKnown = 1;
    PanelSelectPaper* panel = Open("DPOF_A4_NM_E.kvf");
    ASSERT_NE(nullptr, panel);
    ASSERT_EQ(3, panel->JobsMarginKind());
    EXPECT_EQ(S().errorStrings[ERRSTR_PRINTALERT2], Text(UI_PAPER_KIND_NOTE));
    EXPECT_TRUE(Shot(dlg_->Host(), "select_paper_notes"));
    int roll = -1;
    for (int i = 0; i < S().printerTables.paperSizeCount && roll < 0; ++i)
        if (S().printerTables.paperSizes[i].paperType >= 7 && S().printerTables.paperSizes[i].paperType <= 12)
            roll = i;
    ASSERT_GE(roll, 0) << "the printer offers a roll paper";
    while (roll >= (panel->TopRow() + 7) && State(UI_PAPER_ROW_DOWN) == kOffered)
        ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_ROW_DOWN);
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_FIRST_CELL + roll - panel->TopRow());
    EXPECT_EQ(roll, panel->ChosenPaperIndex());
    EXPECT_EQ(256, S().printSettings.paperCode);
    EXPECT_EQ(kDisabled, State(UI_PAPER_FIRST_KIND + 3)) << "a kind that cannot be rolled";
    EXPECT_TRUE(Shot(dlg_->Host(), "select_paper_roll"));
}

namespace
{

// Beside the file printer a printer of another maker, which the capability files do not know.
class SelectPaperPrinters : public SelectPaperControls
{
  protected:
    void TearDown() override
    {
        SetPrintSetupHandler(nullptr);
        SelectPaperControls::TearDown();
    }
    // The printer dialog answers OK with the printer of this name (cancel when it is not listed).
    void ChoosePrinter(const char* device) { AnswerPrinterDialogWith(device); }
    ScopedEnv extra_{"KESTROVA_EXTRA_PRINTERS", "Other X1|Other Maker X1|lpd:9"};
};

// The current printer is the other maker's.
class SelectPaperOtherMaker : public SelectPaperPrinters
{
  protected:
    ScopedEnv default_{"KESTROVA_DEFAULT_PRINTER", "Other X1,Other Maker X1,lpd:9"};
};

} // namespace


namespace
{

// Gives the order's photos an automatic correction, with the camera's print-matching data or
// without; the page count on showing the panel then finds them in the job documents.
void CorrectPhotos(AppState& s, bool printMatching)
{
    for (int i = 0; i < s.photos.Count(); ++i) {
        s.photos[i].correction.brightness = 2;
        if (printMatching)
            s.photos[i].correction.kind = CORRECTION_PRINTMATCHING;
    }
}

} // namespace

// A corrected photo: the check asks its warning before anything prints. The second button
// prints nothing; the first starts the order, through the setup dialog after the setup print's
// warnings, directly after the direct print's.
TEST_F(SelectPaperPrinters, CorrectionWarningsPrintOnlyAfterTheFirstButton)
{
    struct Case {
        const char* what;
        bool printMatching;
        int control;
        int message;
        int setups; // setup dialogs the order shows
    };
    const Case cases[] = {
        {"corrected by the program, setup print", false, UI_PAPER_PRINT_WITH_SETUP,
         UI_MESSAGE_CORRECTION_SLOW, 1},
        {"print-matching, setup print", true, UI_PAPER_PRINT_WITH_SETUP, UI_MESSAGE_CORRECTION_SMALL, 1},
        {"print-matching on plain paper, direct print", true, UI_PAPER_PRINT,
         UI_MESSAGE_CORRECTION_DRIVER, 0},
    };
    std::atomic<int> setups{0};
    SetPrintSetupHandler([&](PrinterEntry*, PrinterDevMode*) {
        ++setups;
        return 1;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setups = 0;
        StartWithOrder({{"STD", 1, {"IMG_0001.JPG"}}});
        CorrectPhotos(S(), c.printMatching);
        // A layout with margins, on which plain paper stays offered.
        PaperSizeEntry& row = S().printerTables.paperSizes[0];
        ASSERT_EQ(0, JoinPath(row.standardLayout, sizeof(row.standardLayout), S().kvtFolder,
                              "DPOF_A4_E.kvf"));
        GoTo(PANEL_SELECTLAYOUT);
        PanelSelectPaper* panel = Paper();
        ASSERT_NE(nullptr, panel);
        ASSERT_EQ(1, S().printerTables.words.modelKnown);
        if (c.control == UI_PAPER_PRINT) {
            int plain = -1;
            for (int i = 0; i < kPaperKindRows && plain < 0; ++i)
                if (S().printerTables.paperKinds[i].mediaKind == 273)
                    plain = i;
            ASSERT_GE(plain, 0);
            ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_FIRST_KIND + plain);
            ASSERT_EQ(UI_FOCUS, State(UI_PAPER_FIRST_KIND + plain));
            // The driver cannot correct on this kind: the note says so before any print.
            EXPECT_EQ(S().errorStrings[ERRSTR_CMXPARTALERT], Text(UI_PAPER_CORRECTION_NOTE));
            EXPECT_TRUE(Shot(dlg_->Host(), "select_paper_correction_note"));
        }
        ClickOn(UI_PANEL_SELECT_PAPER, c.control);
        ASSERT_EQ(PANEL_MESSAGEBOX, Current());
        ASSERT_EQ(c.message, dlg_->GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber());
        ClickOn(c.message, UI_MSG_BUTTON2);
        EXPECT_EQ(PANEL_SELECTLAYOUT, Current());
        EXPECT_TRUE(panel->Requests().empty()) << "the second button prints nothing";
        EXPECT_FALSE(dlg_->IsPrinting());
        const size_t before = Pdfs().size();
        ClickOn(UI_PANEL_SELECT_PAPER, c.control);
        ASSERT_EQ(c.message, dlg_->GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber());
        ClickOn(c.message, UI_MSG_BUTTON1);
        size_t started = 0;
        ASSERT_TRUE(WaitFor([&] {
            if (Paper() == panel)
                started = panel->Requests().size();
            return S().dpofMode == 0 && Current() == PANEL_END;
        }, 60000));
        EXPECT_EQ(1u, started);
        EXPECT_EQ(c.setups, setups.load());
        EXPECT_GT(Pdfs().size(), before);
        ASSERT_NO_FATAL_FAILURE(StartOver());
    }
}

// The setup print of a two-job order: the user answers the setup dialog once, for the first
// job; the second job prints on the settings that dialog left, without asking again.
TEST_F(SelectPaperPrinters, SetupPrintOfAnOrderAsksTheDialogForItsFirstJobOnly)
{
    std::atomic<int> setups{0};
    SetPrintSetupHandler([&](PrinterEntry*, PrinterDevMode*) {
        ++setups;
        return 1;
    });
    StartWithOrder({{"STD", 1, {"IMG_0001.JPG", "IMG_0002.JPG"}}, {"IDX", 1, {"IMG_0003.JPG"}}});
    GoTo(PANEL_SELECTLAYOUT);
    PanelSelectPaper* panel = Paper();
    ASSERT_NE(nullptr, panel);
    ASSERT_EQ(1, S().printerTables.words.modelKnown);
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_PRINT_WITH_SETUP);
    std::vector<PrintRequest> seen;
    ASSERT_TRUE(WaitForOrderEnd(panel, &seen));
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(1, setups.load());
    EXPECT_EQ(static_cast<size_t>(seen[0].lastPage + seen[1].lastPage), Pdfs().size())
        << "both jobs printed";
}

// The order's setup print on the 4x6 card: the dialog opens on the paper and source of the
// order's borderless layout, and though it gives another paper back the pages print on the
// card with its overhang.
TEST_F(SelectPaperPrinters, SetupPrintOfAnOrderOpensOnItsPaperAndPrintsOnIt)
{
    SetupDialogRecord dialog;
    AnswerSetupDialogWithA4(&dialog);
    StartWithOrder({{"STD", 1, {"IMG_0001.JPG"}}});
    GoTo(PANEL_SELECTLAYOUT);
    PanelSelectPaper* panel = Paper();
    ASSERT_NE(nullptr, panel);
    int card = -1;
    for (int k = 0; k < 7 && card < 0; ++k)
        if (Text(UI_PAPER_FIRST_CELL + k) == "4 x 6 in")
            card = k;
    ASSERT_GE(card, 0);
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_FIRST_CELL + card);
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_PRINT_WITH_SETUP);
    ASSERT_TRUE(WaitForOrderEnd());
    ExpectSetupDialogOnTheBorderlessCard(dialog); // the order's layout is borderless
    const std::vector<fs::path> pdfs = Pdfs();
    ASSERT_EQ(1u, pdfs.size());
    const std::vector<PdfPageSize> pages = PdfPageSizes(pdfs[0].string());
    ASSERT_EQ(1u, pages.size());
    // The card, 1610 by 2330 units, 72 points an inch: the overhang is off the paper.
    EXPECT_NEAR(1610 / 5.0, pages[0].width, 0.5);
    EXPECT_NEAR(2330 / 5.0, pages[0].height, 0.5);
}

// A printer the capability files do not know: no direct print, the kinds and qualities off and
// no notes; the setup print asks for the paper with 55 (after a corrected photo's warning) and
// then prints through the setup dialog.
TEST_F(SelectPaperOtherMaker, UnknownModelPrintsThroughTheSetupDialogAfter55)
{
    struct Case {
        bool corrected;
        std::vector<int> messages; // answered with the first button, in order
    };
    const Case cases[] = {{false, {UI_MESSAGE_PAPER_CONFIRM}},
                          {true, {UI_MESSAGE_CORRECTION_SMALL, UI_MESSAGE_PAPER_CONFIRM}}};
    std::atomic<int> setups{0};
    SetPrintSetupHandler([&](PrinterEntry*, PrinterDevMode*) {
        ++setups;
        return 1;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corrected ? "corrected" : "plain");
        setups = 0;
        StartWithOrder({{"STD", 1, {"IMG_0001.JPG"}}});
        if (c.corrected)
            CorrectPhotos(S(), true);
        GoTo(PANEL_SELECTLAYOUT);
        PanelSelectPaper* panel = Paper();
        ASSERT_NE(nullptr, panel);
        ASSERT_STREQ("Other X1", S().printSettings.deviceName);
        ASSERT_EQ(0, S().printerTables.words.modelKnown);
        const std::string caption = Text(UI_PAPER_CAPTION);
        EXPECT_EQ("Other X1", caption.substr(caption.size() - std::min<size_t>(caption.size(), 8)));
        EXPECT_EQ(kDisabled, State(UI_PAPER_PRINT));
        EXPECT_EQ(kOffered, State(UI_PAPER_PRINT_WITH_SETUP));
        for (int i = 0; i < kPaperKindRows; ++i) {
            if (Kinds()[i].state != UI_INVISIBLE) {
                EXPECT_EQ(kDisabled, State(UI_PAPER_FIRST_KIND + i)) << "kind " << i;
            }
        }
        for (int control : {UI_PAPER_SPEED, UI_PAPER_QUALITY, UI_PAPER_BEST})
            EXPECT_TRUE(State(control) == kDisabled || State(control) == UI_INVISIBLE) << control;
        EXPECT_EQ("", Text(UI_PAPER_KIND_NOTE));
        EXPECT_EQ("", Text(UI_PAPER_CORRECTION_NOTE));
        if (!c.corrected) {
            EXPECT_TRUE(Shot(dlg_->Host(), "select_paper_other_maker"));
        }
        ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_PRINT);
        EXPECT_EQ(PANEL_SELECTLAYOUT, Current()) << "a disabled print button does nothing";
        const size_t before = Pdfs().size();
        ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_PRINT_WITH_SETUP);
        for (int message : c.messages) {
            ASSERT_EQ(PANEL_MESSAGEBOX, Current()) << message;
            ASSERT_EQ(message, dlg_->GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber());
            ClickOn(message, UI_MSG_BUTTON1);
        }
        ASSERT_TRUE(WaitForOrderEnd());
        EXPECT_EQ(1, setups.load());
        EXPECT_GT(Pdfs().size(), before);
        EXPECT_TRUE(dlg_->Host().IsCloseEnabled());
        ASSERT_NO_FATAL_FAILURE(StartOver());
    }
}

// Another printer from the printer button: its paper rows, kinds and page total replace the old
// printer's; a chosen row the new printer lacks gives way to its first row, and the mark always
// names the chosen row. With nobody to answer the dialog, nothing changes and nothing waits.
TEST_F(SelectPaperPrinters, PrinterChangeRefreshesTheRowsAndTheMarkFollowsTheChosenPaper)
{
    StartWithOrder(kOrder);
    GoTo(PANEL_SELECTLAYOUT);
    PanelSelectPaper* panel = Paper();
    ASSERT_NE(nullptr, panel);
    const PrinterCapabilityTables& t = S().printerTables;
    const int fileSizes = t.paperSizeCount;
    ASSERT_GT(fileSizes, 10);
    for (int k = 0; k < 4; ++k)
        ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_ROW_DOWN);
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_FIRST_CELL + 6);
    ASSERT_EQ(10, panel->ChosenPaperIndex());
    ASSERT_EQ(4, panel->TopRow());
    const int total = panel->TotalPages();

    // Headless and unhooked: the dialog answers as cancelled at once. The watchdog ends a
    // dialog that waits anyway, so the test fails instead of hanging.
    bool waited = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (QWindow* dialog = QGuiApplication::modalWindow()) {
            waited = true;
            dialog->close();
        }
    });
    watchdog.start(5000);
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_CHOOSE_PRINTER);
    watchdog.stop();
    EXPECT_FALSE(waited) << "the printer dialog waited for an answer nobody can give";
    EXPECT_STREQ(kFilePrinterName, S().printSettings.deviceName);
    EXPECT_EQ(10, panel->ChosenPaperIndex());
    EXPECT_EQ(4, panel->TopRow());
    EXPECT_EQ(UI_FOCUS, State(UI_PAPER_FIRST_CELL + 6));
    EXPECT_EQ(total, panel->TotalPages());

    // To the other maker's printer, which has fewer rows than the chosen index.
    ChoosePrinter("Other X1");
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_CHOOSE_PRINTER);
    ASSERT_EQ(PANEL_SELECTLAYOUT, Current());
    ASSERT_STREQ("Other X1", S().printSettings.deviceName);
    EXPECT_EQ(0, t.words.modelKnown);
    ASSERT_GT(t.paperSizeCount, 7);
    ASSERT_LE(t.paperSizeCount, 10);
    EXPECT_EQ(0, panel->ChosenPaperIndex()) << "out of range: the first row";
    EXPECT_EQ(0, panel->TopRow());
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(t.paperSizes[k].displayName, Text(UI_PAPER_FIRST_CELL + k)) << "rows refreshed";
        EXPECT_EQ(k == 0 ? UI_FOCUS : kOffered, State(UI_PAPER_FIRST_CELL + k));
    }
    for (int k = 0; k < t.paperSizeCount; ++k) {
        EXPECT_NE('\0', t.paperSizes[k].standardLayout[0]) << "order layouts of row " << k;
        EXPECT_NE('\0', t.paperSizes[k].indexLayout[0]) << "order layouts of row " << k;
    }
    const PaperTypeRow* a4 = FindPaperTypeRow(t.paperSizes[0].paperType);
    ASSERT_NE(nullptr, a4);
    EXPECT_EQ(a4->paperCode, S().printSettings.paperCode);
    EXPECT_EQ(PagesOf(t.paperSizes[0].standardLayout, 2) + 3 * PagesOf(t.paperSizes[0].indexLayout, 1),
              panel->TotalPages());
    EXPECT_EQ(std::to_string(panel->TotalPages()), Text(UI_PAPER_TOTAL_PAGES));
    EXPECT_EQ(kDisabled, State(UI_PAPER_PRINT));
    EXPECT_EQ(kOffered, State(UI_PAPER_PRINT_WITH_SETUP));
    EXPECT_EQ(kDisabled, State(UI_PAPER_ROW_UP));
    EXPECT_EQ(kOffered, State(UI_PAPER_ROW_DOWN));
    const std::string caption = Text(UI_PAPER_CAPTION);
    EXPECT_NE(std::string::npos, caption.find("Other X1"));

    // A row both printers have is kept, and the grid shows it with its mark.
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_ROW_DOWN);
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_ROW_DOWN);
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_FIRST_CELL + 6);
    ASSERT_EQ(8, panel->ChosenPaperIndex());
    ChoosePrinter(kFilePrinterName);
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_CHOOSE_PRINTER);
    ASSERT_EQ(PANEL_SELECTLAYOUT, Current()) << "the order can be counted on the file printer";
    EXPECT_EQ(fileSizes, t.paperSizeCount) << "its rows come with its own settings library";
    EXPECT_EQ(1, t.words.modelKnown);
    EXPECT_EQ(8, panel->ChosenPaperIndex());
    const int top = panel->TopRow();
    ASSERT_TRUE(top <= 8 && 8 < top + 7) << top;
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(top + k == 8 ? UI_FOCUS : kOffered, State(UI_PAPER_FIRST_CELL + k)) << k;
    EXPECT_EQ(kOffered, State(UI_PAPER_PRINT));
    EXPECT_GT(panel->TotalPages(), 0);
    // And the order prints on it.
    ClickOn(UI_PANEL_SELECT_PAPER, UI_PAPER_PRINT);
    ASSERT_TRUE(WaitForOrderEnd());
}
