// The wizard on a driverless photo printer: the printer emulator's queue on a private cupsd is
// the default printer, and the real main window offers its papers, borderless layouts, paper
// kinds and qualities; photo paper, borderless 4x6 and best quality chosen in the wizard reach
// the printer as chosen, as its job files show. Skipped where cupsd or the emulator cannot run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "PanelTestSupport.h"
#include "app/panels/PanelSelectLayout.h"
#include "common/Strings.h"
#include "platform/CupsDestination.h"
#include "platform/WindowHost.h"
#include "printing/PhotoPrinterEmulator.h"
#include "printing/PrintTestSupport.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace fs = std::filesystem;

namespace
{

using privatecups::PhotoPrinterEmulator;

// Follows one print from the wizard's cells to the raster page that an emulated printer received.
// The fixture starts a private print server and the emulator, names the queue as the default
// printer through the environment, and only then sets up the base window fixture, whose start
// reads the queue. The helpers find cells by the caption shown and click through simulated mouse
// input, so a choice takes the same path as a user's. The test then checks the job's attributes
// and the pixels at the edges of its first page.
class DriverlessPrinter : public MainWindowTest
{
  protected:
    void SetUp() override
    {
        std::string why;
        // The skip returns from SetUp at once, so neither the environment nor the base fixture is
        // set up. GoogleTest still calls TearDown afterwards.
        if (!cups_.Start(&why) || !emulator_.Start(cups_, &why))
            GTEST_SKIP() << why;
        std::string model;
        for (const CupsQueue& q : ListCupsQueues())
            if (q.name == PhotoPrinterEmulator::kQueue)
                model = q.makeAndModel;
        // The entry has three parts parted by commas: queue name, model as the server reports it,
        // and "cups:" with the queue name again.
        const std::string entry = std::string(PhotoPrinterEmulator::kQueue) + "," + model +
                                  ",cups:" + PhotoPrinterEmulator::kQueue;
        printer_ = std::make_unique<ScopedEnv>("KESTROVA_DEFAULT_PRINTER", entry.c_str());
        // Removed before the base SetUp, so that a value from the caller's environment cannot
        // reach the window.
        unsetenv("KESTROVA_PRINTER_SOURCES");
        MainWindowTest::SetUp();
        ASSERT_TRUE(S().printerTables.fromQueue) << "the queue described itself at the start";
        MakePhoto();
    }
    void TearDown() override
    {
        // The window goes first, so that it never outlives the printer it talks to.
        MainWindowTest::TearDown();
        emulator_.Stop();
    }
    // One flat photo that fills its frames.
    void MakePhoto()
    {
        const fs::path photo = folders_->Root() / "photo.jpg";
        const uint8_t colour[3] = {30, 140, 60};
        // 600 by 400 has the 3:2 shape of 6 by 4 in paper, so the photo can cover the sheet, and
        // one flat colour lets a single pixel show whether it did.
        ASSERT_TRUE(WriteFlatJpeg(photo.string(), 600, 400, colour));
        PhotoList& list = S().photos;
        list.Free();
        ASSERT_EQ(0, list.Reserve(1));
        PhotoEntry* e = list.Storage();
        ClearPhotoEntry(e);
        CopyString(e->path, sizeof(e->path), photo.c_str());
        CopyString(e->fileName, sizeof(e->fileName), "photo.jpg");
        e->ordinal = 1;
        e->copies = 1;
        e->width = 600;
        e->height = 400;
        // The count is set last, once the entry is filled in.
        list.SetCount(1);
        fs::create_directories(S().tempFolder);
    }
    UtilUI* Ui() { return dlg_->GetUi(); }
    // A missing control and an invisible one both give an empty string, which lets Cells leave out
    // unused cells.
    std::string Caption(int panel, int control)
    {
        const UiControl* c = Ui()->GetControl(panel, control);
        return c != nullptr && c->state != UI_INVISIBLE ? c->caption : std::string();
    }
    void Click(int panel, int control)
    {
        const UiControl* c = Ui()->GetControl(panel, control);
        ASSERT_NE(nullptr, c) << control;
        // Control rectangles are relative to their panel, so the panel's origin is added to get
        // window coordinates. Edges at 10 and 30 on a panel at 100 give x = 20 + 100 = 120.
        POINT at{(c->rect.left + c->rect.right) / 2, (c->rect.top + c->rect.bottom) / 2};
        if (const UiPanel* p = Ui()->GetPanel(panel)) {
            at.x += p->origin.x;
            at.y += p->origin.y;
        }
        SimulateMouse(dlg_->Host(), SimulatedMouse::Press, at.x, at.y);
        SimulateMouse(dlg_->Host(), SimulatedMouse::Release, at.x, at.y, false);
        Drain();
    }
    // The captions the cells from `first` show (seven of them), empty ones left out.
    std::vector<std::string> Cells(int panel, int first)
    {
        std::vector<std::string> out;
        for (int k = 0; k < 7; ++k)
            if (std::string c = Caption(panel, first + k); !c.empty())
                out.push_back(c);
        return out;
    }
    int CellOf(int panel, int first, const std::string& caption)
    {
        for (int k = 0; k < 7; ++k)
            if (Caption(panel, first + k) == caption)
                return first + k;
        // 0 stands for "no such caption", so callers check the result before they click.
        return 0;
    }
    int State(int panel, int control)
    {
        int st = 0;
        Ui()->GetControlState(&st, panel, control);
        return st;
    }

    // Members are destroyed in reverse order: the environment entry first, then the emulator, and
    // the print server last.
    privatecups::PrivateCups cups_;
    PhotoPrinterEmulator emulator_;
    std::unique_ptr<ScopedEnv> printer_;
};

bool Has(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

TEST_F(DriverlessPrinter, WizardOffersTheQueuesPapersAndPrintsPhotoPaperBorderlessAtBest)
{
    Create(RUNMODE_DIDOVORED);
    GoTo(PANEL_SELECTLAYOUT);
    ASSERT_EQ(PANEL_SELECTLAYOUT, Current());
    // Control lookups need the number of the panel's screen, which is a different thing from its
    // slot in the flow, so the panel is asked for it.
    const int select = dlg_->GetPanel(PANEL_SELECTLAYOUT)->GetPanelNumber();

    // Exactly the queue's papers, in its order; the borderless layout only where the queue has
    // the paper without margins.
    EXPECT_EQ(Cells(select, 2300), (std::vector<std::string>{"4 x 6 in", "2L / 5 x 7 in", "A4"}));
    const struct {
        const char* paper;
        bool borderless;
    } papers[] = {{"4 x 6 in", true}, {"2L / 5 x 7 in", true}, {"A4", false}};
    for (const auto& p : papers) {
        SCOPED_TRACE(p.paper);
        const int cell = CellOf(select, 2300, p.paper);
        ASSERT_NE(0, cell);
        Click(select, cell);
        // Read after the click, because the layouts offered depend on the paper just chosen.
        const std::vector<std::string> layouts = Cells(select, 2320);
        EXPECT_EQ(Has(layouts, "1 photo, borderless"), p.borderless);
        EXPECT_TRUE(Has(layouts, "1 photo with margins"));
    }

    // The loop above ended on A4, so the small paper has to be chosen again.
    Click(select, CellOf(select, 2300, "4 x 6 in"));
    const int borderless = CellOf(select, 2320, "1 photo, borderless");
    ASSERT_NE(0, borderless);
    Click(select, borderless);
    Click(select, 2350);
    ASSERT_EQ(PANEL_LAYOUTOPTION, Current());
    Click(UI_PANEL_LAYOUT_OPTION, CMD_NEXT);
    ASSERT_EQ(PANEL_PRINT, Current());

    // The queue's media types are the paper kinds, its three qualities offered.
    const std::vector<std::string> kinds = {"Plain paper", "Photo paper", "Matte paper"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Caption(UI_PANEL_PRINT, UiPrintKindControl(i)), kinds[static_cast<size_t>(i)]);
    EXPECT_EQ(State(UI_PANEL_PRINT, UiPrintKindControl(3)), UI_INVISIBLE);
    for (int q : {UI_PRINT_SPEED, UI_PRINT_QUALITY, UI_PRINT_BEST})
        EXPECT_NE(State(UI_PANEL_PRINT, q), UI_INVISIBLE) << q;

    // Photo paper, best quality, two copies.
    Click(UI_PANEL_PRINT, UiPrintKindControl(1));
    Click(UI_PANEL_PRINT, UI_PRINT_BEST);
    Ui()->SetEditText("2", UI_PANEL_PRINT, UI_PRINT_COPIES);
    Click(UI_PANEL_PRINT, UI_PRINT_NOW);
    // A non-zero result ends the wait as well, so a failed print is reported at once and not after
    // the full time.
    ASSERT_TRUE(WaitFor([&] { return !emulator_.Jobs().empty() || S().printResult != 0; }, 120000));
    ASSERT_EQ(0, S().printResult.load());
    ASSERT_TRUE(
        WaitFor([&] { return Current() != PANEL_PRINTWAIT && Current() != PANEL_PRINTCOMPLETED; }));

    const std::vector<privatecups::EmulatorJob> jobs = emulator_.WaitForJobs(1, 60);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string col = jobs[0].Attribute("media-col");
    // Sizes are in hundredths of a millimetre: 4 in x 2540 = 10160 and 6 in x 2540 = 15240.
    EXPECT_NE(col.find("media-size={x-dimension=10160 y-dimension=15240}"), std::string::npos)
        << col;
    for (const char* m : {"media-bottom-margin=0", "media-left-margin=0", "media-right-margin=0",
                          "media-top-margin=0", "media-type=photographic-glossy"})
        EXPECT_NE(col.find(m), std::string::npos) << col;
    EXPECT_EQ(jobs[0].Attribute("print-quality"), "high");
    const auto pages = privatecups::ReadRasterPages(jobs[0].document);
    ASSERT_FALSE(pages.empty());
    const std::string copies = jobs[0].Attribute("copies");
    // Two copies may arrive as a copies attribute or as repeated pages. Both 2 x 1 and 1 x 2 pass,
    // and a missing attribute counts as 1.
    EXPECT_EQ((copies.empty() ? 1 : std::stoi(copies)) * static_cast<int>(pages.size()), 2);
    // The photo reaches every edge of the 4 x 6 in paper.
    const auto& p = pages[0];
    // Page size in points: 4 x 72 = 288 and 6 x 72 = 432.
    EXPECT_EQ(p.pageWidth, 288u);
    EXPECT_EQ(p.pageHeight, 432u);
    // The bounds leave room around the photo's colour (30, 140, 60) for JPEG and print conversion,
    // yet white paper fails because its red is far above 90.
    const auto green = [&](unsigned x, unsigned y) {
        const uint8_t* c = p.Pixel(x, y);
        return c[1] > 100 && c[0] < 90 && c[2] < 110;
    };
    // Counts the pixels of the four edges that are not the photo's colour. Corners are looked at
    // twice, which does not matter as the sum must be 0.
    int off = 0;
    for (unsigned x = 0; x < p.width; ++x)
        off += (green(x, 0) ? 0 : 1) + (green(x, p.height - 1) ? 0 : 1);
    for (unsigned y = 0; y < p.height; ++y)
        off += (green(0, y) ? 0 : 1) + (green(p.width - 1, y) ? 0 : 1);
    EXPECT_EQ(off, 0) << "the photo reaches every edge";
}

} // namespace
