// The panel base: fitting pictures, hit tests, the margin-kind rule, the pre-print correction
// check, and the edit helpers on the settings panel's two number fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "AppTestSupport.h"
#include "PanelTestSupport.h"
#include "PlaceholderPanel.h"
#include "app/AppSettings.h"
#include "app/CorvaneDlg.h"
#include "app/panels/CorrectionCheck.h"
#include "app/panels/MarginKind.h"
#include "app/panels/Panel.h"
#include "app/panels/PanelDrawing.h"
#include "app/panels/PanelFactory.h"
#include "layout/UtilLayoutList.h"
#include "printing/DriverSettings.h"
#include "printing/PrintSettings.h"
#include "support/TempDir.h"

TEST(PanelHelpers, FitSizeInRectKeepsTheTopOrCentresTheWidth)
{
    struct Case {
        RECT rect;
        SIZE size;
        RECT fitted;
        int result;
    };
    // A 400 x 300 picture in a 100 x 100 rectangle is limited by its width: it becomes 100 x 75,
    // stays at the top and gives 75. At 300 x 400 the height limits it to 75 x 100, and the spare
    // 25 is halved to 12, the left edge and the result. An exact fit gives 0.
    const Case cases[] = {
        {{0, 0, 100, 100}, {400, 300}, {0, 0, 100, 75}, 75},
        {{0, 0, 100, 100}, {300, 400}, {12, 0, 87, 100}, 12},
        {{10, 20, 110, 70}, {100, 50}, {10, 20, 110, 70}, 0},
        {{0, 0, 100, 100}, {0, 0}, {0, 0, 100, 100}, 0}, // an empty picture is left as it is
    };
    for (const Case& c : cases) {
        RECT out;
        EXPECT_EQ(c.result, FitSizeInRect(&out, c.rect, c.size));
        EXPECT_EQ(c.fitted, out);
    }
}

TEST(PanelHelpers, HitTestFindsTheFirstContainingRectangle)
{
    const RECT rects[3] = {{0, 0, 10, 10}, {5, 5, 20, 20}, {30, 30, 40, 40}};
    // The point (5, 5) lies in the first two rectangles, so the order of the array decides and the
    // lower index wins.
    EXPECT_EQ(0, HitTestRects({5, 5}, rects, 3));
    EXPECT_EQ(1, HitTestRects({10, 10}, rects, 3)); // right and bottom are outside
    EXPECT_EQ(-1, HitTestRects({25, 25}, rects, 3));
}

TEST(PanelHelpers, MarginKindRule)
{
    struct Case {
        const char* paper;
        int left, top, right, bottom;
        int kind;
    };
    // The margins stand in the order left, top, right, bottom. Four equal margins give 1 on A4 but
    // 0 on R89, so the paper name counts too. One larger bottom margin (100, 100, 100, 250) turns
    // 1 into 0, and a top of 10 against 100 elsewhere gives 3.
    const Case cases[] = {
        {"A4", -36, -42, -36, -72, 3}, {"A4", -50, -42, -50, -72, 3}, {"A4", 42, 42, 42, 42, 1},
        {"A4", 100, 100, 100, 100, 1}, {"A4", 100, 100, 100, 250, 0}, {"A4", -36, 100, -36, 100, 2},
        {"R89", 42, 42, 42, 42, 0},    {"A4", 100, 10, 100, 100, 3},  {"A4", 42, 42, 42, 198, 0},
    };
    for (const Case& c : cases) {
        LayoutMarginInfo info;
        std::strcpy(info.paperName, c.paper);
        info.left = c.left;
        info.top = c.top;
        info.right = c.right;
        info.bottom = c.bottom;
        // Starts at a value outside the expected kinds, so a call that writes nothing fails the
        // comparison.
        int kind = -1;
        GetLayoutMarginKindOf(info, &kind);
        EXPECT_EQ(c.kind, kind) << c.paper << " " << c.left << "," << c.top << "," << c.right << ","
                                << c.bottom;
    }
}

namespace
{

// The file printer with our driver-settings library loaded, as the print panels find it.
class DriverBench : public ::testing::Test
{
  protected:
    // The order matters. The library and the print settings live in process-wide state, so what an
    // earlier test left is freed first; GetPrinterList then fills the printerInfo that
    // LoadDriverSettingsLibrary is given.
    void SetUp() override
    {
        folders_ = std::make_unique<TestFolders>(true);
        ASSERT_EQ(1, LoadAppSettings());
        FreeDriverSettingsLibrary();
        PrintSettings& p = GetAppState().printSettings;
        FreePrintSettings(&p);
        ASSERT_EQ(0, GetPrinterList(&p, nullptr, 0));
        ASSERT_EQ(1, LoadDriverSettingsLibrary(p.printerInfo));
        bench_ = std::make_unique<PanelBench>();
    }
    // Runs roughly backwards through SetUp: the bench goes first and the folders last. The current
    // document is dropped here, while dir_, where the tests make it, still exists; dir_ goes with
    // the fixture's members afterwards.
    void TearDown() override
    {
        bench_.reset();
        GetAppState().currentDocument.Reset();
        FreeDriverSettingsLibrary();
        FreeAppStateData(GetAppState());
        folders_.reset();
    }
    std::unique_ptr<TestFolders> folders_;
    // Both variables are set while the fixture is constructed, which is before SetUp lists the
    // printers and loads the driver library.
    ScopedEnv sources_{"KESTROVA_PRINTER_SOURCES", "file"};
    ScopedEnv profile_{"KESTROVA_DRIVER_PROFILE", KESTROVA_SOURCE_DIR "/data/drivers/vrset32.ini"};
    std::unique_ptr<PanelBench> bench_;
    TempDir dir_;
};

} // namespace

TEST_F(DriverBench, CorrectionCheckAnswersFromTheDocumentAndTheDriver)
{
    AppState& s = GetAppState();
    PanelContext& ctx = *bench_->context;
    PrintSettings settings;
    settings.printerInfo = s.printSettings.printerInfo;

    // Two photos: one printed without correction, one corrected but not printed.
    ASSERT_EQ(0, s.photos.Reserve(2));
    s.photos.SetCount(2);
    s.photos[0].copies = 1;
    s.photos[1].copies = 0;
    s.photos[1].correction.brightness = 2;
    // Seven is a marker: no row below expects it as a mode, so finding it after the call proves
    // that the check left the word alone.
    s.printerTables.words.correctionMode = 7;
    UtilDocument* matching = MakeCurrentDocument(dir_, "42,42,42,42", true);
    ASSERT_NE(nullptr, matching);
    EXPECT_EQ(0, CheckCorrectionPrintable(ctx, matching, 1, &settings, 274, 1));
    EXPECT_EQ(7, s.printerTables.words.correctionMode); // no printed corrected photo: unchanged
    EXPECT_EQ(1, s.printerTables.words.documentCorrection) << "asked of the document";

    // The corrected photo now has copies to print, so from here on the check has to decide about
    // it.
    s.photos[1].copies = 3;
    // The driver's profile accepts its own correction on photo paper (274), not on plain
    // paper (273) at quality 1.
    struct Case {
        bool matching;
        int modelKnown, direct, paperKind, quality;
        int message, mode;
    };
    // A message of 0 lets the print go on. In these rows the mode is 0 when the model is unknown,
    // and 2 when the document matches, direct is 1 and the driver accepts the paper and quality;
    // the others give 1. A matching document gets 52 for an unknown model or for direct 0, and 56
    // when the driver itself refuses, as for paper 273 at quality 1.
    const Case cases[] = {
        {false, 1, 0, 274, 3, 54, 1}, {false, 0, 1, 274, 3, 0, 0}, {true, 0, 1, 274, 3, 52, 0},
        {true, 1, 0, 274, 3, 52, 1},  {true, 1, 1, 273, 1, 56, 1}, {true, 1, 1, 274, 3, 0, 2},
    };
    for (const Case& c : cases) {
        // Joins both expected values into one number that differs for each row: message 54 with
        // mode 1 is traced as 541.
        SCOPED_TRACE(c.message * 10 + c.mode);
        UtilDocument* doc = MakeCurrentDocument(dir_, "42,42,42,42", c.matching);
        ASSERT_NE(nullptr, doc);
        s.printerTables.words.modelKnown = c.modelKnown;
        EXPECT_EQ(c.message,
                  CheckCorrectionPrintable(ctx, doc, c.direct, &settings, c.paperKind, c.quality));
        EXPECT_EQ(c.mode, s.printerTables.words.correctionMode);
        // The word follows the direct argument in every row, also where a message is returned.
        EXPECT_EQ(c.direct, s.printerTables.words.correctionAllowed);
    }
    // The last row asked for quality 3, which leaves -1 here together with the best-quality flag.
    // Quality 2, asked for below, is stored as the plain number.
    EXPECT_EQ(-1, settings.quality);
    EXPECT_EQ(1, settings.bestQualityFlag);
    // Without a document the document word keeps its last value (matching, from the table).
    s.currentDocument.Reset();
    // A null document is allowed. The call also relies on modelKnown still being 1 from the last
    // row.
    EXPECT_EQ(0, CheckCorrectionPrintable(ctx, nullptr, 1, &settings, 274, 2));
    EXPECT_EQ(2, settings.quality);
    EXPECT_EQ(274, settings.mediaCode);
    // Photos as they come, with the automatic correction alone, print through the setup
    // dialog without a warning; any correction the user turns on brings it back.
    struct Warning {
        PhotoCorrection correction;
        int message;
    };
    // After the mode come four amounts. One of them being non-zero is enough for message 54, and a
    // negative one counts as well, as the -1 shows.
    const Warning warnings[] = {
        {{CORRECTION_SCENE, 0, 0, 0, 0}, 0},  {{CORRECTION_AUTO, 0, 0, 0, 0}, 0},
        {{CORRECTION_SCENE, 1, 0, 0, 0}, 54}, {{CORRECTION_AUTO, 0, 1, 0, 0}, 54},
        {{CORRECTION_AUTO, 0, 0, -1, 0}, 54}, {{CORRECTION_SCENE, 0, 0, 0, 2}, 54},
    };
    UtilDocument* plain = MakeCurrentDocument(dir_, "42,42,42,42", false);
    ASSERT_NE(nullptr, plain);
    s.printerTables.words.modelKnown = 1;
    for (const Warning& w : warnings) {
        SCOPED_TRACE(w.message);
        // Photo 0 is printed too, so it is put back to the plain scene correction; otherwise it
        // could bring the warning by itself.
        s.photos[0].correction = PhotoCorrection{CORRECTION_SCENE, 0, 0, 0, 0};
        s.photos[1].correction = w.correction;
        // The marker again: mode 1 must be written even in the rows that give no message.
        s.printerTables.words.correctionMode = 7;
        EXPECT_EQ(w.message, CheckCorrectionPrintable(ctx, plain, 0, &settings, 274, 3));
        EXPECT_EQ(1, s.printerTables.words.correctionMode) << "the program corrects";
        // The same photos with direct 1 give no warning, but the mode stays 1 rather than 2
        // because this document is not a matching one.
        EXPECT_EQ(0, CheckCorrectionPrintable(ctx, plain, 1, &settings, 274, 3));
        EXPECT_EQ(1, s.printerTables.words.correctionMode);
    }
    s.photos.Free();
}

TEST_F(DriverBench, MarginKindIsTheDocumentsLayout)
{
    // The method under test belongs to the panel and takes the document as an argument, so a
    // placeholder serves.
    PlaceholderPanel panel(*bench_->context, MakePanelRequest(PANEL_PRINT, 0), false, "print");
    struct Case {
        const char* margins; // top, bottom, left, right
        int kind;
    };
    // The text order differs from the rule test above: "-42,-72,-36,-36" is top -42, bottom -72,
    // left and right -36, the same margins as that table's first row, and so kind 3.
    for (const Case& c :
         {Case{"-42,-72,-36,-36", 3}, Case{"42,42,42,42", 1}, Case{"100,250,100,100", 0}}) {
        UtilDocument* doc = MakeCurrentDocument(dir_, c.margins, false);
        ASSERT_NE(nullptr, doc) << c.margins;
        int kind = -1;
        panel.GetLayoutMarginKind(doc, &kind);
        EXPECT_EQ(c.kind, kind) << c.margins;
    }
    int kind = -1;
    GetAppState().currentDocument.Reset();
    // Without a document the kind is still written, as 0, so a caller does not keep its old value.
    panel.GetLayoutMarginKind(nullptr, &kind);
    EXPECT_EQ(0, kind);
}

namespace
{

// Opens the real main window on the settings panel, whose controls are addressed as panel 17 with
// the edits 52 and 53. The tests put text or states in through ui_, call the helper on config_ and
// read the controls back.
class PanelEdits : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folders_ = std::make_unique<TestFolders>(true);
        ASSERT_EQ(1, LoadAppSettings());
        dlg_ = std::make_unique<CCorvaneDlg>();
        ASSERT_TRUE(dlg_->Create(RUNMODE_DIDOVORED));
        dlg_->Host().SetQuitOnDestroy(false);
        // The panel change is a posted message, so config_ may be fetched only after Drain has let
        // it be handled.
        dlg_->Host().Post(WM_PANEL_CONFIG, 1, 0);
        Drain();
        config_ = dlg_->GetPanel(PANEL_CONFIG);
        ui_ = dlg_->GetUi();
        ASSERT_NE(nullptr, ui_->GetControl(17, 52));
    }
    // The window goes before the application state it works on. From then on config_ and ui_, both
    // obtained from it, must not be used.
    void TearDown() override
    {
        dlg_.reset();
        FreeAppStateData(GetAppState());
    }
    // Several rounds, because handling one message can post another.
    void Drain()
    {
        for (int i = 0; i < 4; ++i)
            ProcessPendingEvents();
    }
    std::string Text(int control)
    {
        char buffer[16] = {};
        ui_->GetControlText(buffer, sizeof(buffer), 17, control);
        return buffer;
    }
    std::unique_ptr<TestFolders> folders_;
    std::unique_ptr<CCorvaneDlg> dlg_;
    Panel* config_ = nullptr;
    UtilUI* ui_ = nullptr;
};

} // namespace

TEST_F(PanelEdits, ClampEditNumberRewritesOnlyWhatIsOutOfForm)
{
    struct Case {
        const char* text;
        int minimum, maximum;
        int result;
        const char* after;
    };
    // The result is 1 when the text was rewritten, even if the number was in range: "090" becomes
    // "90". Empty text becomes the minimum. The limits may come in either order, so 999 between
    // 600 and 80 still ends at 600, and 60 at 80.
    const Case cases[] = {{"600", 80, 600, 0, "600"}, {"090", 80, 600, 1, "90"},
                          {"", 80, 600, 1, "80"},     {"12x", 80, 600, 1, "80"},
                          {"999", 80, 600, 1, "600"}, {"999", 600, 80, 1, "600"},
                          {"60", 600, 80, 1, "80"}};
    for (const Case& c : cases) {
        ui_->SetEditText(c.text, 17, 52);
        EXPECT_EQ(c.result, config_->ClampEditNumber(52, c.minimum, c.maximum)) << c.text;
        EXPECT_EQ(c.after, Text(52)) << c.text;
    }
    EXPECT_EQ(0, config_->ClampEditNumber(9999, 80, 600)); // no such control
}

TEST_F(PanelEdits, FilterDigitsCutsAtTheFirstOtherCharacter)
{
    // The cut drops the rest of the text, so "1a3" leaves "1" and not "13".
    ui_->SetEditText("1a3", 17, 53);
    EXPECT_EQ(1, config_->FilterDigits(53));
    EXPECT_EQ("1", Text(53));
    ui_->SetEditText("123", 17, 53);
    EXPECT_EQ(0, config_->FilterDigits(53));
    EXPECT_EQ("123", Text(53));
    EXPECT_EQ(0, config_->FilterDigits(9999));
}

TEST_F(PanelEdits, FocusMovesToTheNextNormalEdit)
{
    ui_->SetControlState(17, 52, UI_NORMAL, 0);
    ui_->SetControlState(17, 53, UI_FOCUS, 0);
    // The focus is on the last entry of the list, so the search has to wrap round to the first.
    const int order[2] = {52, 53};
    EXPECT_EQ(1, config_->FocusNextControl(order, 2));
    Drain(); // the posted click lands on edit 52
    int state = 0;
    ASSERT_EQ(1, ui_->GetControlState(&state, 17, 52));
    EXPECT_EQ(UI_FOCUS, state);
    // No focused edit in the list: nothing to do.
    ui_->SetControlState(17, 52, UI_NORMAL, 0);
    ui_->SetControlState(17, 53, UI_NORMAL, 0);
    // The result is 1 here too, so it does not tell a caller whether the focus moved.
    EXPECT_EQ(1, config_->FocusNextControl(order, 2));
    EXPECT_EQ(0, config_->ClickControl(9999));
}

TEST_F(PanelEdits, PrinterCaptionIsCutToItsBuffer)
{
    std::string longName(300, 'p');
    // The name is held to 259 characters because strcpy checks no bounds and deviceName must also
    // take the closing zero. That is still far longer than the 128 characters of caption that
    // remain.
    std::strcpy(GetAppState().printSettings.deviceName, longName.substr(0, 259).c_str());
    config_->SetPrinterCaption(352, 0);
    const UiControl* text = ui_->GetControl(17, 352);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(128u, text->caption.size());
}

TEST_F(PanelEdits, SelectionFrameXorUndoesItselfAndCopyPaintsTheFrameColour)
{
    WindowHost& w = dlg_->Host();
    const RECT r{100, 100, 200, 150};
    // Both pixels are read before anything is drawn. The first lies two pixels left of the
    // rectangle, where the frame falls; the second lies inside, which must stay untouched.
    const uint32_t edge = w.ScreenPixel(98, 120);
    const uint32_t inside = w.ScreenPixel(150, 120);
    config_->DrawSelectionFrame(r, 1);
    // Mode 1 combines the frame with the screen by XOR, so the second identical call brings the
    // old pixel back. 0xDCD878 is the complement of 0x232787: over white, the XOR shows the very
    // colour that mode 0 paints.
    EXPECT_EQ(edge ^ 0xDCD878u, w.ScreenPixel(98, 120));
    EXPECT_EQ(inside, w.ScreenPixel(150, 120));
    config_->DrawSelectionFrame(r, 1);
    EXPECT_EQ(edge, w.ScreenPixel(98, 120));
    config_->DrawSelectionFrame(r, 0);
    EXPECT_EQ(0x232787u, w.ScreenPixel(98, 120));
    // The rectangle's bottom of 150 is exclusive, so growing it by 2 adds the rows 150 and 151.
    EXPECT_EQ(0x232787u, w.ScreenPixel(150, 151)); // bottom edge, grown by 2
    EXPECT_EQ(inside, w.ScreenPixel(150, 120));
}
