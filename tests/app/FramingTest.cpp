// The framing panels in the real main window, headless: the opening and the DPOF opening, the
// end and settings panels, every message, and the print panels around real print jobs on the
// file printer. Screenshots of each state go to the build's artifacts/app/framing/.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "DpofOrderSupport.h"
#include "PanelTestSupport.h"
#include "PlaceholderPanel.h"
#include "app/AppSettings.h"
#include "app/CorvaneDlg.h"
#include "app/panels/PanelConfig.h"
#include "app/panels/PanelFactory.h"
#include "app/panels/PanelMessageBox.h"
#include "app/panels/PanelPrintCompleted.h"
#include "app/panels/PanelPrintWait.h"
#include "common/Paths.h"
#include "common/Result.h"
#include "imaging/UtilImageFileBmp.h"
#include "photos/PhotoFileList.h"
#include "photos/UtilDPOF.h"
#include "platform/DrawTarget.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/Version.h"
#include "printing/PrintLayout.h"
#include "printing/PrintSettings.h"
#include "support/TempDir.h"
#include "ui/UiIds.h"

namespace fs = std::filesystem;

namespace
{

// The messages our ui.def defines.
const int kMessages[] = {14, 22, 36, 46, 47, 48, 49, 50, 51, 52,
                         54, 55, 56, 58, 59, 61, 64, 65, 66};

class Framing : public MainWindowTest
{
  protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The select-paper panel has tests of its own: here its slot keeps a stand-in.
        CCorvaneDlg::SetPanelFactory([](PanelContext& ctx, const PanelRequest& r) {
            if (r.id == PANEL_SELECTLAYOUT && r.alternative == 1)
                return std::unique_ptr<Panel>(
                    std::make_unique<PlaceholderPanel>(ctx, r, false, "PanelSelectPaper"));
            return MakeTablePanel(ctx, r);
        });
    }
    void TearDown() override
    {
        // Both hooks are replaced before the base teardown: a test's own hook captures local
        // vectors by reference, and those are gone once the test body has returned.
        SetShellOpenHook([](const std::string&) { return SHELL_OK; });
        // The answer 1 is what HiddenRunModeShowsMessagesAsBoxes sees arrive at the asking panel
        // as UI_MSG_BUTTON1.
        SetMessageBoxHook([](const char*, const char*, MessageBoxIcon) { return 1; });
        MainWindowTest::TearDown();
    }
    // The window as the program makes it; unless asked to stay, the splash is left at once
    // as a click would, so that the window has its full size.
    void Start(int runMode = RUNMODE_DIDOVORED, bool stayOnOpening = false)
    {
        // These tests drive the framing panels around the wizard's steps: the steps themselves
        // are stand-ins that record what reaches them.
        CCorvaneDlg::SetPanelFactory([](PanelContext& ctx, const PanelRequest& r) {
            // The range is inclusive at both ends and decides which ids Stand() may be used with.
            // The opening, end, settings, message and print progress panels fall through to the
            // real table.
            if (r.id >= PANEL_SELECTPHOTO && r.id <= PANEL_PRINT)
                return MakePlaceholderPanel(ctx, r);
            return MakeTablePanel(ctx, r);
        });
        // The factory has to be in place before this call, so that the window gets its panels from
        // it.
        Create(runMode);
        // The extra click is left out when there is no splash to leave: in the hidden run mode,
        // when another panel is current, or in DPOF mode, where message 22 is waiting for its own
        // answer and must not be given one here.
        if (runMode != RUNMODE_HIDDEN && !stayOnOpening && Current() == PANEL_OPENING &&
            !S().dpofMode) {
            // The click is handed over as a finished panel event rather than as mouse input, so it
            // does not depend on where the splash lies on the screen.
            PanelEvent click = MakePanelEvent(EVENT_CONTROL | EVENT_CLICKED, UI_MSG_BUTTON1);
            dlg_->SendEventToCurrentPanel(click);
            Drain();
        }
    }
    UtilUI* Ui() { return dlg_->GetUi(); }
    PlaceholderPanel* Stand(int id) { return static_cast<PlaceholderPanel*>(dlg_->GetPanel(id)); }
    // A click in the middle of a control of a shown ui.def panel.
    void ClickOn(int panel, int control)
    {
        UiControl* c = Ui()->GetControl(panel, control);
        // A failed assertion leaves this helper, not the test that called it, so the test goes on
        // without the click having happened.
        ASSERT_NE(nullptr, c) << panel << "/" << control;
        // Control rectangles are relative to their panel, so the panel's origin is added. With an
        // origin of (100, 50) and a control from 10 to 30 across, the click lands at x = 100 + 20
        // = 120.
        const POINT o = Ui()->GetPanel(panel)->origin;
        // An edit is aimed at through captionRect, the other kinds of control through rect.
        const RECT& r = c->kind == UI_EDIT ? c->captionRect : c->rect;
        const int x = o.x + (r.left + r.right) / 2, y = o.y + (r.top + r.bottom) / 2;
        SimulateMouse(dlg_->Host(), SimulatedMouse::Press, x, y);
        SimulateMouse(dlg_->Host(), SimulatedMouse::Release, x, y);
        Drain();
    }
    int State(int panel, int control)
    {
        // Starts at 0, so a call that writes nothing reads as state 0 and not as a random value.
        int state = 0;
        Ui()->GetControlState(&state, panel, control);
        return state;
    }
    std::string Caption(int panel, int control)
    {
        // A control that does not exist gives the same empty string as one with an empty caption.
        // Loops over message lines therefore ask GetControl for their end and use the caption only
        // for the content.
        UiControl* c = Ui()->GetControl(panel, control);
        return c ? c->caption : std::string();
    }
    std::string EditText(int control)
    {
        // Room for 15 characters and the terminator, more than the few digits the size fields hold
        // in these tests.
        char text[16] = {};
        Ui()->GetControlText(text, sizeof(text), UI_PANEL_CONFIG, control);
        return text;
    }
    // One panel slot serves the different messages, so PANEL_MESSAGEBOX being current does not yet
    // say which message is up; this number does.
    int MessageShown() { return dlg_->GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber(); }
    // An expectation and not an assertion: a picture that cannot be saved fails the test but lets
    // its other checks run.
    void Shot(const std::string& name) { EXPECT_TRUE(SaveScreenshot(dlg_->Host(), name.c_str())); }
};

} // namespace

TEST_F(Framing, OpeningLeavesAfterItsTimeWithTheFullWindowBack)
{
    // Must be set before Start creates the window. From then on the test moves the clock with
    // Advance, so the limits below are exact and do not depend on the machine's speed.
    drivenTimers_ = true;
    Start(RUNMODE_DIDOVORED, true);
    EXPECT_EQ(PANEL_OPENING, Current());
    // The splash is a bare 500 by 400 window. Leaving it has to bring back both the caption and
    // the full 779 by 549 client area, which is checked at the end.
    EXPECT_FALSE(dlg_->Host().HasCaption());
    EXPECT_EQ((SIZE{500, 400}), dlg_->GetClientSize());
    Shot("opening");
    // One millisecond short of the 3000; the single millisecond added below reaches the limit, so
    // a timer that is off by one in either direction fails one of the two checks.
    Advance(2999);
    EXPECT_EQ(PANEL_OPENING, Current()) << "the splash keeps its three seconds";
    Advance(1);
    EXPECT_EQ(PANEL_SELECTPHOTO, Current());
    EXPECT_TRUE(dlg_->Host().HasCaption());
    EXPECT_TRUE(dlg_->Host().IsVisible());
    EXPECT_EQ((SIZE{779, 549}), dlg_->GetClientSize());
}

TEST_F(Framing, OpeningLeavesAtOnceOnAClickAndTwoClicksLeaveOnce)
{
    // No time passes: only the clicks can make the splash leave.
    drivenTimers_ = true;
    Start(RUNMODE_DIDOVORED, true);
    // Both clicks go in before Drain handles what the first one posted. This is the moment at
    // which a splash without a guard would ask to leave a second time.
    for (int i = 0; i < 2; ++i) {
        SimulateMouse(dlg_->Host(), SimulatedMouse::Press, 120, 200);
        SimulateMouse(dlg_->Host(), SimulatedMouse::Release, 120, 200);
    }
    Drain();
    // A driven clock still at 0 rules out that the splash left through its timer.
    EXPECT_EQ(0, dlg_->Host().DrivenTime());
    EXPECT_EQ(PANEL_SELECTPHOTO, Current());
    // A second leave would have been a second step from the select-photo panel.
    EXPECT_EQ(PANEL_OPENING, S().previousPanel);
    // A timer left running would fire later, on a window that has already moved on.
    EXPECT_FALSE(dlg_->Host().IsTimerActive(TIMER_OPENING));
    EXPECT_EQ((SIZE{779, 549}), dlg_->GetClientSize());
}

TEST_F(Framing, DpofOpeningAsksMessage22OverItsOwnPanel)
{
    // One answer to message 22 and what it must lead to. Button 1 keeps the DPOF order and gives
    // the layout slot the paper panel; button 2 drops the order and goes back to the normal flow
    // with the layout panel.
    struct Case {
        int button;
        int dpofMode;
        bool layoutPanel;
        const char* slot3;
    };
    for (const Case& c :
         {Case{1, 1, false, "PanelSelectPaper"}, Case{2, 0, true, "PanelSelectLayout"}}) {
        SCOPED_TRACE(c.button);
        // The application state outlives the window, and the pass before may have changed the
        // flow, so each pass sets up its starting state again.
        SetNormalFlowTable(S());
        S().currentPanel = PANEL_OPENING; // the DPOF start's first panel
        S().dpofMode = 1;
        DpofTestCard card;
        ASSERT_TRUE(HandDpofOrderOfJobs(S(), card, 3));
        // Two zeroed paths of 512 bytes. After button 2 the program has released the array and
        // cleared the pointer; after button 1 the array is still there and the end of the pass
        // frees it.
        S().startPhotos = new char[2][512]{};
        S().startPhotoCount = 2;
        // dpofMode is 1, so Start sends no click of its own and the message is still open.
        Start();
        ASSERT_EQ(PANEL_MESSAGEBOX, Current());
        EXPECT_EQ(UI_MESSAGE_DPOF_ORDER, MessageShown());
        // The panel stack is walked by number: the top one must be the message, and its below
        // field names the panel it was laid over.
        UiPanel* top = Ui()->GetPanel(Ui()->GetTopPanel());
        ASSERT_NE(nullptr, top);
        EXPECT_EQ(UI_MESSAGE_DPOF_ORDER, top->number);
        EXPECT_EQ(UI_PANEL_DPOF_OPENING, top->below) << "the DPOF opening's own panel";
        if (c.button == 1)
            Shot("dpof_opening");
        ClickOn(UI_MESSAGE_DPOF_ORDER, c.button);
        EXPECT_EQ(c.dpofMode, S().dpofMode);
        EXPECT_EQ(c.layoutPanel, S().UsesLayoutPanel());
        EXPECT_EQ(c.slot3, Stand(PANEL_SELECTLAYOUT)->name);
        EXPECT_EQ(PANEL_SELECTPHOTO, Current());
        if (c.button == 2) {
            // Refusing the order must leave nothing of it behind: neither the order, nor the start
            // photos, nor the result pointer.
            EXPECT_EQ(nullptr, S().dpof);
            EXPECT_EQ(0, S().startPhotoCount);
            EXPECT_EQ(nullptr, S().startPhotos);
            EXPECT_EQ(nullptr, S().dpofResult);
        }
        // The window goes first, as its panels work on the state that is released next.
        dlg_.reset();
        // These lines serve both answers. After button 2 the pointers are already null, and delete
        // on a null pointer does nothing.
        delete S().dpof;
        S().dpof = nullptr;
        S().dpofResult = nullptr;
        delete[] S().startPhotos;
        S().startPhotos = nullptr;
        S().startPhotoCount = 0;
    }
}

TEST_F(Framing, EndPanelQuitsOrReturns)
{
    Start();
    GoTo(PANEL_SELECTLAYOUT);
    // The message carries the panel it comes from, and that is the panel the return button must
    // lead back to.
    Post(WM_PANEL_END, PANEL_SELECTLAYOUT);
    ASSERT_EQ(PANEL_END, Current());
    Shot("end");
    ClickOn(UI_PANEL_END, UI_END_RETURN);
    EXPECT_EQ(PANEL_SELECTLAYOUT, Current());
    EXPECT_FALSE(dlg_->Host().IsDestroyed());
    // Opened a second time after a return, which also shows that the first visit left the window
    // able to take the request again.
    Post(WM_PANEL_END, PANEL_SELECTLAYOUT);
    ClickOn(UI_PANEL_END, UI_END_QUIT);
    // The program's event loop ends with the window (exit code 0, see the start-up tests).
    EXPECT_TRUE(dlg_->Host().IsDestroyed());
}

TEST_F(Framing, SettingsShowThePendingValuesAsButtonStates)
{
    Start();
    GoTo(PANEL_SELECTPHOTO);
    // The first six values are put into the pending settings; the last four name the button that
    // must be lit in each group.
    struct Case {
        int size, sortKind, sortOrder, noOpening, messages, count;
        int chosenSize, chosenKind, chosenOrder, chosenCount; // 0: none of the group
    };
    // The first two rows use valid values, for example size 4 lights the tiny button and order 0
    // the descending one. The third is out of range: size 7 and kind 9 light nothing in their
    // groups, while order 5 still counts as ascending, and the flags 3 and 2 as switched on.
    const Case cases[] = {
        {1, 0, 1, 0, 1, 1, UI_CONFIG_SIZE_SMALL, UI_CONFIG_SORT_KIND_0, UI_CONFIG_SORT_ASCENDING,
         UI_CONFIG_COUNT_ONE},
        {4, 2, 0, 1, 0, 0, UI_CONFIG_SIZE_TINY, UI_CONFIG_SORT_KIND_2, UI_CONFIG_SORT_DESCENDING,
         UI_CONFIG_COUNT_ZERO},
        {7, 9, 5, 3, 2, 5, 0, 0, UI_CONFIG_SORT_ASCENDING, 0},
    };
    const int sizes[] = {UI_CONFIG_SIZE_SMALL, UI_CONFIG_SIZE_MEDIUM, UI_CONFIG_SIZE_LARGE,
                         UI_CONFIG_SIZE_TINY};
    const int kinds[] = {UI_CONFIG_SORT_KIND_0, UI_CONFIG_SORT_KIND_1, UI_CONFIG_SORT_KIND_2};
    const int orders[] = {UI_CONFIG_SORT_ASCENDING, UI_CONFIG_SORT_DESCENDING};
    const int counts[] = {UI_CONFIG_COUNT_ONE, UI_CONFIG_COUNT_ZERO};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The panel shows the pending settings, not those in use, so the values are planted there
        // before it is opened.
        UserConfigs& p = S().pendingUserConfigs;
        p.DisplayThumbnailSize = c.size;
        p.ThumbnailSortKind = c.sortKind;
        p.ThumbnailSortOrder = c.sortOrder;
        p.NotDisplayOpening = c.noOpening;
        p.DisplayMessageBox = c.messages;
        p.SelectPhotoCount = c.count;
        p.MinimumThumbnailSizeX = 123;
        Post(WM_PANEL_CONFIG, PANEL_SELECTPHOTO);
        ASSERT_EQ(PANEL_CONFIG, Current());
        // Checks a whole group, so a second lit button is found as well as a wrong one. A chosen
        // value of 0 equals none of the controls listed, and then the whole group must be in its
        // normal state.
        auto expectGroup = [&](const int* controls, int n, int chosen) {
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(controls[i] == chosen ? UI_FOCUS : UI_NORMAL,
                          State(UI_PANEL_CONFIG, controls[i]))
                    << controls[i];
        };
        expectGroup(sizes, 4, c.chosenSize);
        expectGroup(kinds, 3, c.chosenKind);
        expectGroup(orders, 2, c.chosenOrder);
        // The third row's count of 5 skips this check, so its chosenCount has no effect.
        if (c.count == 0 || c.count == 1)
            expectGroup(counts, 2, c.chosenCount);
        // Any value other than 0 lights the button, as the 3 in the last row shows.
        EXPECT_EQ(c.noOpening ? UI_FOCUS : UI_NORMAL, State(UI_PANEL_CONFIG, UI_CONFIG_NO_OPENING));
        EXPECT_EQ(c.messages ? UI_FOCUS : UI_NORMAL,
                  State(UI_PANEL_CONFIG, UI_CONFIG_SHOW_MESSAGES));
        EXPECT_EQ("123", EditText(UI_CONFIG_MIN_SIZE_X));
        EXPECT_EQ(GetProgramVersion(), Caption(UI_PANEL_CONFIG, UI_CONFIG_VERSION));
        if (c.size == 1)
            Shot("settings");
        // Cancel closes the panel, so the next row opens it anew and it has to read the changed
        // values.
        ClickOn(UI_PANEL_CONFIG, UI_CONFIG_CANCEL);
        EXPECT_EQ(PANEL_SELECTPHOTO, Current());
    }
}

TEST_F(Framing, SettingsEditsClampFilterAndCycleWithTab)
{
    Start();
    GoTo(PANEL_SELECTPHOTO);
    Post(WM_PANEL_CONFIG, PANEL_SELECTPHOTO);
    // The text is put straight into the field, past the filter for typed keys. The clamp from 1000
    // to 600 then comes from the click that moves the focus to the other field.
    Ui()->SetEditText("1000", UI_PANEL_CONFIG, UI_CONFIG_MIN_SIZE_X);
    ClickOn(UI_PANEL_CONFIG, UI_CONFIG_MIN_SIZE_Y);
    EXPECT_EQ("600", EditText(UI_CONFIG_MIN_SIZE_X)) << "leaving an edit clamps it";
    EXPECT_EQ(UI_FOCUS, State(UI_PANEL_CONFIG, UI_CONFIG_MIN_SIZE_Y));
    // Tab moves between the two edits.
    SimulateKey(dlg_->Host(), VK_TAB, "\t");
    Drain();
    EXPECT_EQ(UI_FOCUS, State(UI_PANEL_CONFIG, UI_CONFIG_MIN_SIZE_X));
    SimulateKey(dlg_->Host(), VK_TAB, "\t");
    Drain();
    EXPECT_EQ(UI_FOCUS, State(UI_PANEL_CONFIG, UI_CONFIG_MIN_SIZE_Y));
    // Typing a letter is refused.
    Ui()->SetEditText("", UI_PANEL_CONFIG, UI_CONFIG_MIN_SIZE_Y);
    // The second Tab has left the focus in the Y field, so the keys land there. It was emptied
    // first, so the 12 read back is only what was typed, with the letter dropped.
    for (const char* key : {"1", "2", "a"})
        SimulateKey(dlg_->Host(), key[0], key);
    Drain();
    EXPECT_EQ("12", EditText(UI_CONFIG_MIN_SIZE_Y));
}

// Each sort button of the settings panel, as the shipped ui.def labels it, names the key the
// photo list is then sorted by: the kind its OK stores, through the sort that kind chooses.
TEST_F(Framing, SortButtonsNameTheKeyTheirKindSortsBy)
{
    Start();
    GoTo(PANEL_SELECTPHOTO);
    // Ties each comparison of the photo list to the label a user should read for it. The lookup
    // goes by comparison, so the order of the buttons plays no part.
    const struct {
        int comparison;
        const char* label;
    } labels[] = {{PHOTOSORT_DATE, "Date taken"},
                  {PHOTOSORT_LASTWRITE, "File date"},
                  {PHOTOSORT_PATH, "File name"}};
    for (int button : {UI_CONFIG_SORT_KIND_0, UI_CONFIG_SORT_KIND_1, UI_CONFIG_SORT_KIND_2}) {
        SCOPED_TRACE(button);
        Post(WM_PANEL_CONFIG, PANEL_SELECTPHOTO);
        ClickOn(UI_PANEL_CONFIG, button);
        // Read while the settings panel is still open, before OK closes it.
        const std::string caption = Caption(UI_PANEL_CONFIG, button);
        ClickOn(UI_PANEL_CONFIG, UI_CONFIG_OK);
        // The stored setting is a number of its own and is translated into a comparison first;
        // comparing it directly with the PHOTOSORT values would mix two numberings.
        const int comparison = SortKindOfSetting(S().pendingUserConfigs.ThumbnailSortKind);
        const auto named = std::find_if(std::begin(labels), std::end(labels),
                                        [&](const auto& l) { return l.comparison == comparison; });
        // Has to stop the test here, because the next line reads through the iterator, which must
        // not be the end.
        ASSERT_NE(std::end(labels), named) << "kind " << S().pendingUserConfigs.ThumbnailSortKind;
        EXPECT_EQ(named->label, caption);
    }
}

TEST_F(Framing, SettingsOkChangesOnlyThePendingValuesUntilTheNextStart)
{
    Start();
    GoTo(PANEL_SELECTPHOTO);
    // Copies and not references: both are compared with the live state after the panel has changed
    // it.
    const UserConfigs inUse = S().userConfigs;
    const UserConfigs before = S().pendingUserConfigs;
    // Cancel changes nothing.
    Post(WM_PANEL_CONFIG, PANEL_SELECTPHOTO);
    ClickOn(UI_PANEL_CONFIG, UI_CONFIG_SIZE_LARGE);
    ClickOn(UI_PANEL_CONFIG, UI_CONFIG_CANCEL);
    EXPECT_EQ(before.DisplayThumbnailSize, S().pendingUserConfigs.DisplayThumbnailSize);
    // OK takes the controls into the pending values only.
    Post(WM_PANEL_CONFIG, PANEL_SELECTPHOTO);
    ClickOn(UI_PANEL_CONFIG, UI_CONFIG_SIZE_LARGE);
    ClickOn(UI_PANEL_CONFIG, UI_CONFIG_SORT_KIND_1);
    ClickOn(UI_PANEL_CONFIG, UI_CONFIG_NO_OPENING);
    Ui()->SetEditText("250", UI_PANEL_CONFIG, UI_CONFIG_MIN_SIZE_X);
    ClickOn(UI_PANEL_CONFIG, UI_CONFIG_OK);
    EXPECT_EQ(PANEL_SELECTPHOTO, Current());
    // Kept as a copy because the state is loaded anew at the end of the test, and what comes back
    // is compared with this.
    const UserConfigs pending = S().pendingUserConfigs;
    EXPECT_EQ(3, pending.DisplayThumbnailSize);
    EXPECT_EQ(1, pending.ThumbnailSortKind);
    // The button toggles, so the expected value depends on where it started: 0 becomes 1, and
    // anything else becomes 0.
    EXPECT_EQ(before.NotDisplayOpening ? 0 : 1, pending.NotDisplayOpening);
    EXPECT_EQ(250, pending.MinimumThumbnailSizeX);
    // Compares the whole structure, so a change in any field of the settings in use is noticed,
    // not just in those clicked above.
    EXPECT_EQ(0, std::memcmp(&inUse, &S().userConfigs, sizeof(inUse))) << "in use until exit";
    // ... as the panel tells the user.
    Post(WM_PANEL_CONFIG, PANEL_SELECTPHOTO);
    bool told = false;
    // Searches the text controls for a part of the sentence, so the rest of the wording and its
    // place on the panel can change without breaking the test.
    for (const auto& c : Ui()->GetPanel(UI_PANEL_CONFIG)->controls)
        told = told || (c->kind == UI_TEXT && c->caption.find("next time") != std::string::npos);
    EXPECT_TRUE(told) << "the panel says the changes take effect at the next start";
    Shot("settings-next-start");
    ClickOn(UI_PANEL_CONFIG, UI_CONFIG_CANCEL);
    // Written at exit, in use from the next start.
    SaveUserConfigsToRegistry();
    // The window is destroyed before the settings are read back. The load stands for the next
    // start, when the saved pending values become the ones in use.
    dlg_.reset();
    ASSERT_EQ(1, LoadAppSettings());
    EXPECT_EQ(0, std::memcmp(&pending, &S().userConfigs, sizeof(pending)));
}

TEST_F(Framing, SettingsHelpOpensItsPage)
{
    Start();
    std::vector<std::string> opened;
    // Records the path instead of opening it, so no browser starts. The lambda refers to the local
    // vector; TearDown takes the hook away again.
    SetShellOpenHook([&](const std::string& p) {
        opened.push_back(p);
        return SHELL_OK;
    });
    GoTo(PANEL_SELECTPHOTO);
    Post(WM_PANEL_CONFIG, PANEL_SELECTPHOTO);
    ClickOn(UI_PANEL_CONFIG, CMD_HELP);
    // Exactly one page, and it also guards the access to opened[0] below.
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ(folders_->Install().string() + "/MANUAL/F013.HTM", opened[0]);
}

TEST_F(Framing, EveryMessageAnswersWithItsButtonNumberAndCheckState)
{
    Start();
    GoTo(PANEL_SELECTLAYOUT);
    PlaceholderPanel* asker = Stand(PANEL_SELECTLAYOUT);
    for (int number : kMessages) {
        SCOPED_TRACE(number);
        for (int button : {UI_MSG_BUTTON1, UI_MSG_BUTTON2}) {
            // A message with a single button has no second control, so that pass is skipped.
            if (Ui()->GetControl(number, button) == nullptr)
                continue;
            asker->ShowMessage(number);
            Drain();
            ASSERT_EQ(PANEL_MESSAGEBOX, Current());
            // Checked before the click, as ClickOn aims at this panel's controls whether or not
            // the panel is on top.
            ASSERT_EQ(number, Ui()->GetTopPanel());
            if (button == UI_MSG_BUTTON1)
                Shot("message_" + std::to_string(number));
            ClickOn(number, button);
            ASSERT_EQ(PANEL_SELECTLAYOUT, Current());
            // The answer comes back as an ordinary control click: the control is the button, the
            // value is the message number, and the extra is the check state, 0 because nothing was
            // checked.
            const PanelEvent& e = asker->events.back();
            EXPECT_EQ(EVENT_CONTROL | EVENT_CLICKED, e.Kind());
            EXPECT_EQ(button, e.Control());
            EXPECT_EQ(number, e.Value());
            EXPECT_EQ(0, e.Extra());
            EXPECT_NE(number, Ui()->GetTopPanel()) << "the message is gone";
        }
    }
}

TEST_F(Framing, PaperMessageNamesThePaperAndTheOrientationInItsOwnLines)
{
    Start();
    GoTo(PANEL_PRINT);
    PrinterCapabilityTables& t = S().printerTables;
    // A printer with a single paper, selected by index 0, so the expected line is known whatever
    // printer the machine has.
    t.paperSizeCount = 1;
    t.paperSizeIndex = 0;
    std::strcpy(t.paperSizes[0].displayName, "A4 (210 x 297 mm)");
    Stand(PANEL_PRINT)->ShowMessage(UI_MESSAGE_PAPER_CONFIRM);
    Drain();
    const std::string portrait = S().strings[STR_PORTRAITCAPTION];
    EXPECT_EQ("Paper: A4 (210 x 297 mm)", Caption(UI_MESSAGE_PAPER_CONFIRM, UI_MSG_PAPER_LINE));
    EXPECT_EQ("Orientation: " + portrait,
              Caption(UI_MESSAGE_PAPER_CONFIRM, UI_MSG_ORIENTATION_LINE));
    Shot("message_55_filled");
    ClickOn(UI_MESSAGE_PAPER_CONFIRM, UI_MSG_BUTTON2);
    // The ui.def caption is extended while the message is up. If it were not restored, the next
    // showing would join the paper name to an already filled line.
    EXPECT_EQ("Paper:", Caption(UI_MESSAGE_PAPER_CONFIRM, UI_MSG_PAPER_LINE)) << "put back";

    // Joined texts are cut to the 130-byte caption at a whole character.
    std::string longName;
    // Ends at exactly 120 bytes, 40 characters of three bytes. With the 13 bytes of "Orientation:
    // " that makes 133, more than a caption can hold.
    while (longName.size() < 120)
        longName += "\xE7\xB4\x99"; // a three-byte character
    std::strcpy(S().strings[STR_PORTRAITCAPTION], longName.c_str());
    Stand(PANEL_PRINT)->ShowMessage(UI_MESSAGE_PAPER_CONFIRM);
    Drain();
    const std::string cut = Caption(UI_MESSAGE_PAPER_CONFIRM, UI_MSG_ORIENTATION_LINE);
    // 130 bytes less the terminator. After the 13 bytes of the heading 116 remain, which hold at
    // most 38 whole characters, or 114 bytes; so 127 bytes is the longest result that splits no
    // character.
    EXPECT_LE(cut.size(), 129u);
    const std::string head = "Orientation: ";
    ASSERT_GT(cut.size(), head.size());
    EXPECT_EQ(0u, (cut.size() - head.size()) % 3) << "no character is split";
    ClickOn(UI_MESSAGE_PAPER_CONFIRM, UI_MSG_BUTTON1);
}

// After a failed print its error message says why in the lines below its own text: the reason
// cut at blanks and separators into lines that fit, the end left out ("...") when it is longer
// than the lines, shown once and taken away with the answer.
TEST_F(Framing, PrintErrorMessagesSayWhyInTheirEmptyLines)
{
    Start();
    GoTo(PANEL_PRINT);
    const std::string folder = "/home/someone/Documents/Kestrova/printed/2024/summer";
    const std::string shortReason = "the PDF folder " + folder + " cannot be made: Not a directory";
    // Grows in steps of 19 characters from 15 to 604, well beyond what the message's lines take,
    // and contains no blanks after its first words, so it has to be cut at the slashes.
    std::string longReason = "the PDF folder ";
    while (longReason.size() < 600)
        longReason += "/a-long-folder-name";
    // Breaking a text into lines can drop the blank at the break, so texts are compared with their
    // blanks removed.
    const auto squeeze = [](std::string t) {
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        return t;
    };
    for (const int number : {UI_MESSAGE_ERROR, UI_MESSAGE_DISK_FULL}) {
        for (const std::string& reason : {shortReason, longReason}) {
            SCOPED_TRACE(std::to_string(number) + (reason == shortReason ? " short" : " long"));
            // Collected before the message is shown, while the captions are still as ui.def gives
            // them. These empty lines are where the reason is expected afterwards.
            std::vector<int> lines;
            for (int c = UI_MSG_FIRST_LINE; Ui()->GetControl(number, c); ++c)
                if (Caption(number, c).empty())
                    lines.push_back(c);
            ASSERT_FALSE(lines.empty()) << "no lines for a reason";
            // Leaves the reason where a failed print would leave it: in the print context the
            // message box reads from.
            dlg_->Context().PrintJobContext()->failureReason(reason);
            Stand(PANEL_PRINT)->ShowMessage(number);
            Drain();
            ASSERT_EQ(number, MessageShown());
            std::string shown;
            for (int c : lines) {
                // Each line is measured in its own font against its own width; a limit counted in
                // characters would not show whether the text fits.
                const UiControl* line = Ui()->GetControl(number, c);
                EXPECT_LE(
                    Ui()->MeasureText(line->font, line->caption.c_str(), line->caption.size()).cx,
                    line->rect.right - line->rect.left)
                    << line->caption;
                shown += line->caption;
            }
            // Shown as a sentence of its own.
            const std::string sentence = "T" + reason.substr(1) + ".";
            // The expected sentence is the reason with a capital T in front and a full stop at the
            // end. That works because both reasons begin with a small t.
            if (reason == shortReason) {
                EXPECT_EQ(squeeze(sentence), squeeze(shown));
                Shot("message_" + std::to_string(number) + "_reason");
            } else {
                // A shortened reason ends in three dots, and what stands before them must be the
                // beginning of the sentence: find has to return 0, not merely find the text
                // somewhere.
                EXPECT_EQ("...", shown.substr(shown.size() - 3));
                EXPECT_EQ(0u, squeeze(sentence).find(squeeze(shown.substr(0, shown.size() - 3))));
            }
            ClickOn(number, UI_MSG_BUTTON1);
            for (int c : lines)
                EXPECT_EQ("", Caption(number, c)) << "put back";
            // Shown once: the same message later has no reason of its own.
            Stand(PANEL_PRINT)->ShowMessage(number);
            Drain();
            for (int c : lines)
                EXPECT_EQ("", Caption(number, c));
            ClickOn(number, UI_MSG_BUTTON1);
        }
    }
}

// The reason a print left goes with the next message shown, whichever it is: a failure shown
// with another message (57, settings refused) does not lend its reason to a later error 50.
TEST_F(Framing, PrintFailureReasonGoesWithTheMessageShownForIt)
{
    Start();
    GoTo(PANEL_PRINT);
    // The reason is left once, but two messages follow: 57 is shown first and uses it up.
    dlg_->Context().PrintJobContext()->failureReason("the PDF folder /x cannot be made: Denied");
    Stand(PANEL_PRINT)->ShowMessage(57);
    Drain();
    ASSERT_EQ(57, MessageShown());
    ClickOn(57, UI_MSG_BUTTON1);
    Stand(PANEL_PRINT)->ShowMessage(UI_MESSAGE_ERROR);
    Drain();
    ASSERT_EQ(UI_MESSAGE_ERROR, MessageShown());
    // The lines are searched for a part of the reason rather than required to be empty, as the
    // message has text of its own.
    for (int c = UI_MSG_FIRST_LINE; Ui()->GetControl(UI_MESSAGE_ERROR, c); ++c)
        EXPECT_EQ(std::string::npos, Caption(UI_MESSAGE_ERROR, c).find("PDF folder"));
    ClickOn(UI_MESSAGE_ERROR, UI_MSG_BUTTON1);
}

TEST_F(Framing, UndefinedMessageAnswersAtOnceWithTheSecondButton)
{
    Start();
    GoTo(PANEL_SELECTLAYOUT);
    PlaceholderPanel* asker = Stand(PANEL_SELECTLAYOUT);
    // Numbers for which no message panel exists. The asker must still get an answer, or it would
    // wait for good; it gets the second button.
    for (int number : {71, 99}) {
        SCOPED_TRACE(number);
        asker->ShowMessage(number);
        Drain();
        EXPECT_EQ(PANEL_SELECTLAYOUT, Current());
        const PanelEvent& e = asker->events.back();
        EXPECT_EQ(EVENT_CONTROL | EVENT_CLICKED, e.Kind());
        EXPECT_EQ(UI_MSG_BUTTON2, e.Control());
        EXPECT_EQ(number, e.Value());
        // Nothing holds the input: a click reaches the panel that asked.
        const size_t before = asker->events.size();
        SimulateMouse(dlg_->Host(), SimulatedMouse::Press, 30, 300);
        // Compared without a Drain in between, so the press must have reached the panel directly.
        EXPECT_GT(asker->events.size(), before);
    }
}

TEST_F(Framing, HiddenRunModeShowsMessagesAsBoxes)
{
    struct Box {
        std::string text, caption;
        MessageBoxIcon icon;
    };
    std::vector<Box> boxes;
    // Stands in for the system's message box and records what it would show. The reference to the
    // local vector is valid for this test only; TearDown replaces the hook.
    SetMessageBoxHook([&](const char* text, const char* caption, MessageBoxIcon icon) {
        boxes.push_back({text, caption, icon});
        return 1;
    });
    PrinterCapabilityTables& t = S().printerTables;
    t.paperSizeCount = 1;
    t.paperSizeIndex = 0;
    std::strcpy(t.paperSizes[0].displayName, "A4");
    Start(RUNMODE_HIDDEN);
    // The hidden window has no wizard steps to walk through, so the current panel is set directly
    // to the one that asks.
    S().currentPanel = PANEL_PRINT;
    PlaceholderPanel* asker = Stand(PANEL_PRINT);
    // The messages that must come with the stop icon; the others in kMessages get the exclamation
    // mark.
    const std::vector<int> stop = {50, 51, 61, 64, 65};
    for (int number : kMessages) {
        SCOPED_TRACE(number);
        boxes.clear();
        asker->ShowMessage(number);
        Drain();
        // Exactly one box for a message. It also guards the reads of boxes[0] below.
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(Caption(number, UI_MSG_CAPTION), boxes[0].caption);
        const bool stopIcon = std::find(stop.begin(), stop.end(), number) != stop.end();
        EXPECT_EQ(stopIcon ? MessageBoxIcon::Stop : MessageBoxIcon::Exclamation, boxes[0].icon);
        if (number == UI_MESSAGE_PAPER_CONFIRM) {
            const std::string end =
                "\nPaper: A4\nOrientation: " + std::string(S().strings[STR_PORTRAITCAPTION]);
            // Keeps the subtraction in the next line from wrapping around when the text is shorter
            // than the expected ending.
            ASSERT_GE(boxes[0].text.size(), end.size());
            EXPECT_EQ(end, boxes[0].text.substr(boxes[0].text.size() - end.size()));
            EXPECT_EQ("Paper:", Caption(number, UI_MSG_PAPER_LINE)) << "put back";
        } else {
            // The lines that say something, one a line: no empty line reaches the error
            // output (a print's error messages keep theirs for a failure's reason).
            std::string lines;
            // Builds the expected text from the ui.def lines: captions of "a", "" and "b" give "a"
            // and "b" on two lines, with no gap between them.
            for (int c = UI_MSG_FIRST_LINE; Ui()->GetControl(number, c); ++c)
                if (!Caption(number, c).empty())
                    lines += (lines.empty() ? "" : "\n") + Caption(number, c);
            EXPECT_EQ(lines, boxes[0].text);
        }
        // The message never became a panel of the window, so the asker is still current.
        EXPECT_EQ(PANEL_PRINT, Current());
        EXPECT_EQ(UI_MSG_BUTTON1, asker->events.back().Control());
        EXPECT_EQ(number, asker->events.back().Value());
    }
}

TEST(PanelMessageBoxUnit, SetCheckButtonAndCheckBoxGiveTheCheckState)
{
    TestFolders folders(true);
    ASSERT_EQ(1, LoadAppSettings());
    // The bench takes the place of the window: what the panel sends or posts is recorded there,
    // and no real window has to exist.
    PanelBench bench;
    PanelRequest request = MakePanelRequest(PANEL_MESSAGEBOX, 0);
    PanelMessageBox box(*bench.context, request);
    // The number has to be set before Show, as it selects the ui.def panel to display.
    box.SetPanelNumber(UI_MESSAGE_ERROR);
    box.Show();
    EXPECT_EQ(0, box.CheckState());
    PanelEvent setCheck = MakePanelEvent(EVENT_CONTROL | EVENT_CLICKED, UI_MSG_SET_CHECK);
    box.OnEvent(setCheck);
    EXPECT_EQ(1, box.CheckState());
    PanelEvent answer = MakePanelEvent(EVENT_CONTROL | EVENT_CLICKED, UI_MSG_BUTTON1);
    box.OnEvent(answer);
    ASSERT_FALSE(bench.host.sent.empty());
    // The answer travels in two parts: the closed message is sent with the button in wParam and
    // the check state in lParam, and the return to the asking panel is posted once.
    const HostMessage& closed = bench.host.sent.back();
    EXPECT_EQ(WM_PANEL_MESSAGEBOXCLOSED, closed.message);
    EXPECT_EQ(1u, closed.wParam);
    EXPECT_EQ(1, closed.lParam);
    EXPECT_EQ(1, bench.host.CountPosted(WM_PANEL_RETURN));
    box.Show(); // each showing starts unchecked
    EXPECT_EQ(0, box.CheckState());
    FreeAppStateData(GetAppState());
}

// Without a display nobody sees the print panels: the completed panel leaves at once instead of
// after its 1500 ms, and the wait panel's 200 ms animation is not run; with a display both
// keep their times. In either run mode.
TEST(PrintPanelsUnit, OnlyAWindowSomeoneSeesWaitsForTheEye)
{
    TestFolders folders(true);
    ASSERT_EQ(1, LoadAppSettings());
    for (const int mode : {RUNMODE_DIDOVORED, RUNMODE_HIDDEN})
        for (const bool seen : {true, false}) {
            SCOPED_TRACE(std::string(seen ? "seen" : "unseen") + ", run mode " +
                         std::to_string(mode));
            // Changed on the shared state before the panels are made, so that the four
            // combinations show that the run mode has no influence and only the display counts.
            GetAppState().SetRunMode(mode);
            PanelBench bench;
            // Has to be set before Show, where the panels decide whether to start their timers.
            bench.host.seen = seen;
            PanelPrintWait wait(*bench.context, MakePanelRequest(PANEL_PRINTWAIT, 0));
            wait.Show();
            EXPECT_EQ(seen ? 1u : 0u, bench.host.timers.count(TIMER_PRINTWAIT));
            PanelPrintCompleted completed(*bench.context,
                                          MakePanelRequest(PANEL_PRINTCOMPLETED, 0));
            completed.Show();
            if (seen) {
                EXPECT_EQ(1500, bench.host.timers[TIMER_PRINTCOMPLETED]);
                EXPECT_EQ(0, bench.host.CountPosted(WM_PANEL_NEXT));
            } else {
                // Uses count and not the index operator, which would add the entry it is looking
                // for.
                EXPECT_EQ(0u, bench.host.timers.count(TIMER_PRINTCOMPLETED));
                ASSERT_EQ(1, bench.host.CountPosted(WM_PANEL_NEXT));
                // The message names the panel that is leaving, so the window knows which step is
                // finished.
                EXPECT_EQ(uintptr_t(PANEL_PRINTCOMPLETED), bench.host.posted.back().wParam);
                // The answer of a message over it does not make it leave twice.
                PanelEvent answer = MakePanelEvent(EVENT_CONTROL | EVENT_CLICKED, UI_MSG_BUTTON1);
                completed.OnEvent(answer);
                EXPECT_EQ(1, bench.host.CountPosted(WM_PANEL_NEXT));
            }
        }
    FreeAppStateData(GetAppState());
}

TEST(PanelConfigUnit, ALetterInANumberFieldBeepsAndIsCut)
{
    TestFolders folders(true);
    ASSERT_EQ(1, LoadAppSettings());
    PanelBench bench;
    PanelConfig config(*bench.context, MakePanelRequest(PANEL_CONFIG, 0));
    config.Show();
    // Puts the letter in directly, as if typing had just added it. The event below then tells the
    // panel of the change, and the panel has to correct the text itself.
    bench.ui->SetEditText("12a", UI_PANEL_CONFIG, UI_CONFIG_MIN_SIZE_X);
    PanelEvent typed =
        MakePanelEvent(EVENT_CONTROL | EVENT_EDITFOCUS | EVENT_EDITCHANGED, UI_CONFIG_MIN_SIZE_X);
    // A return of 1 says the panel has dealt with the event.
    EXPECT_EQ(1, config.OnEvent(typed));
    char text[8] = {};
    bench.ui->GetControlText(text, sizeof(text), UI_PANEL_CONFIG, UI_CONFIG_MIN_SIZE_X);
    EXPECT_STREQ("12", text);
    EXPECT_EQ(1, bench.host.beeps);
    FreeAppStateData(GetAppState());
}

namespace
{

// Six pages for the file printer; the first waits at a gate until the test opens it, so the
// wait panel can be looked at while the job runs.
class GatedPage : public PrintablePage
{
  public:
    // The callback is called with the page number at the start of PrintPage; the document uses it
    // to hold the first page.
    GatedPage(int n, std::function<void(int)> before) : number_(n), before_(std::move(before)) {}
    // An ordinary page has no strips and returns 0. A roll page describes two strips, each 100
    // high and as wide as the printable area from the physical offset.
    int GetPrintStrips(RECT* strip, int* count, const PrintSettings& s, int) override
    {
        if (!roll)
            return 0;
        *strip = RECT{0, 0, s.printableRight - s.physicalOffsetX, 100};
        *count = 2;
        return 1;
    }
    int PreparePrint(const PrintSettings&, int) override { return 0; }
    int PrintPage(DrawTarget* dc, int, int, const PrintSettings&, const PrintCorrection&,
                  PrintContinueCallback callback, intptr_t user) override
    {
        // The gate comes before the question whether to continue, so a cancel made while the page
        // waits is seen as soon as the gate opens, and nothing is drawn for that page.
        before_(number_);
        if (callback(user) == 0)
            return ERR_ABORTED;
        dc->FillRect(RECT{10, 10, 40, 40}, MakeColorRef(255, 0, 0));
        return 0;
    }
    bool roll = false;

  private:
    int number_;
    std::function<void(int)> before_;
};

// Owns its pages, and each page calls back through a pointer to this object. The document must
// therefore stay in place until the job has ended, which is why the tests finish with WaitJobEnd.
class GatedDocument : public PrintableDocument
{
  public:
    explicit GatedDocument(int pages, bool roll = false)
    {
        for (int i = 1; i <= pages; ++i) {
            // Pages count from 1, as in the print request, so page n lies at index n - 1.
            pages_.push_back(std::make_unique<GatedPage>(i, [this](int n) { Pass(n); }));
            pages_.back()->roll = roll;
        }
    }
    PrintablePage* GetPage(int n) override
    {
        // Null for a number outside the document, including 0.
        return n >= 1 && n <= static_cast<int>(pages_.size()) ? pages_[n - 1].get() : nullptr;
    }
    int HasOpenLengthFrame() override { return roll_ ? 1 : 0; }
    void SetOpenLength() { roll_ = true; }
    void Open()
    {
        // The flag is set under the lock that the waiting page checks it with, so the wake-up
        // cannot be lost. Opening before the job starts works too: the page then finds the flag
        // set and does not wait.
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }

  private:
    void Pass(int n)
    {
        // Later pages go straight through; holding the first is enough to stop the job.
        if (n != 1)
            return;
        std::unique_lock<std::mutex> lock(m_);
        // Runs on the print worker's thread. The limit of 60 seconds lets the job go on even if a
        // test never opens the gate, instead of hanging the whole run.
        cv_.wait_for(lock, std::chrono::seconds(60), [this] { return open_; });
    }
    std::vector<std::unique_ptr<GatedPage>> pages_;
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
    bool roll_ = false;
};

// Adds real print jobs to the window fixture: they write PDF files into a temporary folder, while
// the panels' timers follow the driven clock. The job itself runs in real time, so tests wait for
// it with WaitFor and move the panels with Advance.
class FramingPrint : public Framing
{
  protected:
    void SetUp() override
    {
        Framing::SetUp();
        // These tests follow the panels' times, as on a display, on a clock they drive.
        seen_ = true;
        // Set after the base SetUp and before Start, which each test calls itself.
        drivenTimers_ = true;
        PrintSettings& p = S().printSettings;
        // Releases what the settings hold before the printer list is read into them again.
        FreePrintSettings(&p);
        ASSERT_EQ(0, GetPrinterList(&p, nullptr, 0));
        PrinterInfo* info = p.printerInfo;
        // The resolution goes into the device mode before FillPrintSettings, which takes the
        // settings from this printer entry.
        info->devMode->printQuality = 72;
        ASSERT_EQ(0, FillPrintSettings(&p, info));
        p.printerInfo = info;
    }
    // A print of `pages` pages started directly, as a print panel does; the origin panel 5.
    void StartJob(GatedDocument& doc, int pages)
    {
        // The panel the print was started from: the window returns there after a cancel or an
        // error, and it receives the print's closing event.
        S().printOrigin = PANEL_PRINT;
        PrintRequest request;
        request.firstPage = 1;
        request.lastPage = pages;
        request.copies = 1;
        // The job keeps a plain pointer to the document. job_ is a member and outlives the test
        // body's local document, so the job must be finished before the body ends.
        job_ = std::make_unique<PrintLayout>(&doc, request, dlg_->Context().PrintJobContext());
        ASSERT_EQ(0, job_->StartDirect());
    }
    void WaitJobEnd()
    {
        // Waits for the worker first and then handles what it posted last, so later checks see the
        // final state.
        ASSERT_TRUE(WaitFor([&] { return !job_->Busy(); }));
        Drain();
    }
    int Pdfs()
    {
        int n = 0;
        // With an error code, a folder that cannot be read counts as empty instead of throwing. In
        // these tests each printed page ends as a PDF of its own.
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(out_.Path(), ec))
            n += e.path().extension() == ".pdf" ? 1 : 0;
        return n;
    }
    PanelPrintWait* Wait() { return static_cast<PanelPrintWait*>(dlg_->GetPanel(PANEL_PRINTWAIT)); }
    // One tick of the wait panel, with its timer held so that no other tick comes between.
    void Tick()
    {
        Wait()->OnTimer();
        dlg_->KillPanelTimer(TIMER_PRINTWAIT);
    }
    uint32_t PictureCentre(const char* name)
    {
        char path[512];
        EXPECT_EQ(0, JoinPath(path, sizeof(path), S().configFolder, name));
        DibImage picture;
        // No colour of 24 bits has this value. If both pictures of a step fail to load, they come
        // out equal, and the check that lit and dimmed differ reports it.
        if (LoadBmpFile(path, &picture) != 0)
            return 0xFFFFFFFF;
        const int w = picture.header.biWidth, h = std::abs(picture.header.biHeight);
        // BMP rows are padded to a multiple of 4 bytes: a width of 10 needs 30 bytes and takes 32.
        const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
        // The rows are stored bottom up. For a height of 20 the middle row counted from the top is
        // 10, which is row 9 in memory.
        const uint8_t* p = picture.pixels + static_cast<size_t>(h - 1 - h / 2) * stride + w / 2 * 3;
        // A pixel is stored as blue, green, red and is put together as 0xRRGGBB, the form
        // ScreenPixel is compared in.
        const uint32_t rgb = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
        FreeDibImage(&picture);
        return rgb;
    }
    uint32_t ScreenAtStep(int index)
    {
        const RECT& r = Wait()->StepRect(index);
        const int w = r.right - r.left, h = r.bottom - r.top;
        // The same pixel as in PictureCentre, counted from the top: with a height of 20 it is 19 -
        // 9 = 10 rows down. Both must pick the same point for the colours to match.
        return dlg_->Host().ScreenPixel(r.left + w / 2, r.top + h - 1 - (h - 1 - h / 2));
    }
    uint32_t Lit(int step) { return PictureCentre(StepName(step, "").c_str()); }
    uint32_t Dim(int step) { return PictureCentre(StepName(step, "D").c_str()); }
    static std::string StepName(int step, const char* suffix)
    {
        // Two digits and an optional D for the dimmed picture: step 3 gives ITM_PAM_03.BMP and
        // ITM_PAM_03D.BMP.
        char name[48];
        std::snprintf(name, sizeof(name), "button/ITM_PAM_%02d%s.BMP", step, suffix);
        return name;
    }

    // The order of these members matters. The folder exists before the variable that names it,
    // both variables are set before SetUp asks for the printers, and the job, declared last, is
    // destroyed first.
    TempDir out_;
    ScopedEnv folder_{"KESTROVA_PRINT_FOLDER", out_.Path().c_str()};
    ScopedEnv sources_{"KESTROVA_PRINTER_SOURCES", "file"};
    std::unique_ptr<PrintLayout> job_;
};

} // namespace

TEST_F(FramingPrint, WaitPanelAnimatesAndCancelEndsThePrintWithTheWindowUsable)
{
    Start();
    GoTo(PANEL_PRINT);
    // The gate is still closed, so the job stands at page 1 and the wait panel stays up for as
    // long as the test needs it.
    GatedDocument doc(6);
    StartJob(doc, 6);
    ASSERT_TRUE(WaitFor([&] { return Current() == PANEL_PRINTWAIT; }));
    // The window must not be closed while a job runs; the close button comes back with the
    // aborting or the completed panel.
    EXPECT_FALSE(dlg_->Host().IsCloseEnabled());
    EXPECT_EQ(UI_PANEL_PRINT_WAIT, Ui()->GetTopPanel());
    dlg_->KillPanelTimer(TIMER_PRINTWAIT);
    Drain();
    Shot("print_wait");
    // Starting value for the check that the animation and the progress text draw directly, without
    // composing the whole canvas again.
    const int presents = dlg_->CanvasPresents();

    // Tick k lights step k and dims the one before it (the twelfth before the first).
    ASSERT_NE(Lit(1), Dim(1)) << "lit and dimmed pictures must differ to be told apart";
    for (int tick = 1; tick <= 25; ++tick) {
        Tick();
        // Tick 12 lights step 12 and dims 11; tick 13 wraps around to step 1 and dims 12; tick 25
        // does so once more. These turning points are the ones compared with the screen.
        const int lit = (tick - 1) % 12 + 1;
        const int dimmed = lit == 1 ? 12 : lit - 1;
        if (tick == 1 || tick == 12 || tick == 13 || tick == 25) {
            SCOPED_TRACE(tick);
            // Steps are numbered from 1, their places on the screen from 0.
            EXPECT_EQ(Lit(lit), ScreenAtStep(lit - 1));
            EXPECT_EQ(Dim(dimmed), ScreenAtStep(dimmed - 1));
        }
    }
    Post(WM_PANEL_PROGRESS, 3, 10);
    EXPECT_EQ("3 / 10", Wait()->ProgressText());
    const RECT pr = Wait()->ProgressRect();
    EXPECT_EQ(0xFFFFFFu, dlg_->Host().ScreenPixel(pr.left + 1, pr.top + 1)) << "on white";
    bool inked = false;
    // Any pixel that is not white proves that text was drawn, whatever the font; both loops stop
    // at the first one.
    for (int x = pr.left; x < pr.right && !inked; ++x)
        for (int y = pr.top; y < pr.bottom && !inked; ++y)
            inked = dlg_->Host().ScreenPixel(x, y) != 0xFFFFFFu;
    EXPECT_TRUE(inked) << "the text is drawn";
    Shot("print_wait_progress");
    EXPECT_EQ(presents, dlg_->CanvasPresents()) << "ticks and progress never compose the canvas";

    // Cancel: greyed at once, the aborting panel at the next tick, the print ends early.
    ClickOn(UI_PANEL_PRINT_WAIT, UI_WAIT_CANCEL);
    // The button is greyed and the input blocked before any tick, so a second cancel cannot be
    // clicked.
    EXPECT_EQ(UI_DISABLE, State(UI_PANEL_PRINT_WAIT, UI_WAIT_CANCEL));
    EXPECT_EQ(1, S().inputBlocked);
    Shot("print_wait_cancelled");
    // The panel's own timer was stopped for the manual ticks, so it is started again here. The
    // cancel must then take effect at exactly 200 ms.
    dlg_->SetPanelTimer(TIMER_PRINTWAIT, 200);
    Advance(199);
    EXPECT_EQ(PANEL_PRINTWAIT, Current());
    Advance(1);
    EXPECT_EQ(PANEL_PRINTABORTING, Current()) << "the cancel is taken at the next tick";
    EXPECT_TRUE(dlg_->Host().IsCloseEnabled());
    Shot("print_aborting");
    // Until now the worker was held inside page 1. Once released it asks whether to continue, is
    // told no, and ends the job.
    doc.Open();
    ASSERT_TRUE(WaitFor([&] { return Current() == PANEL_PRINT; }));
    WaitJobEnd();
    EXPECT_EQ(1, Stand(PANEL_PRINT)->CountEvents(EVENT_PRINTABORTED));
    EXPECT_LT(Pdfs(), 6);
    EXPECT_TRUE(dlg_->Host().IsCloseEnabled());
    EXPECT_EQ(0, S().inputBlocked);
    const size_t before = Stand(PANEL_PRINT)->events.size();
    SimulateMouse(dlg_->Host(), SimulatedMouse::Press, 30, 300);
    EXPECT_GT(Stand(PANEL_PRINT)->events.size(), before) << "the mouse is back";
}

TEST_F(FramingPrint, FinishedPrintShowsTheCompletedPanelThenTellsTheOrigin)
{
    Start();
    GoTo(PANEL_PRINT);
    GatedDocument doc(6);
    // Opened before the job starts, so page 1 passes without waiting.
    doc.Open();
    StartJob(doc, 6);
    ASSERT_TRUE(WaitFor([&] { return Current() == PANEL_PRINTCOMPLETED; }));
    EXPECT_EQ(UI_PANEL_PRINT_COMPLETED, Ui()->GetTopPanel());
    EXPECT_TRUE(dlg_->Host().IsCloseEnabled());
    Shot("print_completed");
    // A click does not cut the time short.
    SimulateMouse(dlg_->Host(), SimulatedMouse::Press, 300, 300);
    SimulateMouse(dlg_->Host(), SimulatedMouse::Release, 300, 300);
    Drain();
    // The completed panel stays 1500 ms: at 1499 the origin must not have been told, and the next
    // millisecond brings both the event and the step to the first panel.
    Advance(1499);
    EXPECT_EQ(PANEL_PRINTCOMPLETED, Current());
    EXPECT_EQ(0, Stand(PANEL_PRINT)->CountEvents(EVENT_PRINTDONE));
    Advance(1);
    EXPECT_EQ(1, Stand(PANEL_PRINT)->CountEvents(EVENT_PRINTDONE));
    EXPECT_EQ(PANEL_SELECTPHOTO, Current());
    WaitJobEnd();
    EXPECT_EQ(6, Pdfs());
    Drain();
    // Asked again after the job has ended and the queue is empty: nothing that came late may have
    // told the origin twice.
    EXPECT_EQ(1, Stand(PANEL_PRINT)->CountEvents(EVENT_PRINTDONE));
}

// On the offscreen platform, as the program runs headless whether it chose the platform or
// was told to, nobody sees the window: the finished print passes the completed panel without
// arming its time, and still ends at the origin with every page printed.
TEST_F(FramingPrint, OffscreenWindowPassesTheCompletedPanelWithoutItsTime)
{
    // Overrides the value from SetUp, and has to come before Start creates the window.
    seen_ = false;
    Start();
    EXPECT_FALSE(dlg_->CanBeSeen());
    GoTo(PANEL_PRINT);
    GatedDocument doc(2);
    doc.Open();
    StartJob(doc, 2);
    bool armed = false;
    ASSERT_TRUE(WaitFor([&] {
        // Looked at during every poll, since a timer that was armed and stopped again would no
        // longer show at the end.
        armed = armed || dlg_->Host().IsTimerActive(TIMER_PRINTCOMPLETED);
        return Stand(PANEL_PRINT)->CountEvents(EVENT_PRINTDONE) == 1;
    }));
    EXPECT_FALSE(armed);
    EXPECT_EQ(PANEL_SELECTPHOTO, Current());
    WaitJobEnd();
    EXPECT_EQ(2, Pdfs());
}

TEST_F(FramingPrint, FullDiskShowsMessage61OverTheOrigin)
{
    Start();
    GoTo(PANEL_PRINT);
    // The page's roll flag and the document's open length are separate here: the first makes the
    // page describe its strips, the second makes the document report a frame of open length.
    GatedDocument doc(1, true);
    doc.SetOpenLength();
    doc.Open();
    PrintContext* ctx = dlg_->Context().PrintJobContext();
    // Reports 10 bytes free whatever the real disk has, so the print runs into the full disk
    // without filling one.
    ctx->freeSpace = [](const char*, uint64_t* bytes) {
        *bytes = 10;
        return 0;
    };
    StartJob(doc, 1);
    ASSERT_TRUE(WaitFor([&] { return Current() == PANEL_MESSAGEBOX; }));
    EXPECT_EQ(UI_MESSAGE_DISK_FULL, MessageShown());
    // The message lies over the panel the print came from and leads back there when answered.
    EXPECT_EQ(PANEL_PRINT, S().savedPanel);
    Shot("disk_full");
    ClickOn(UI_MESSAGE_DISK_FULL, UI_MSG_BUTTON1);
    EXPECT_EQ(PANEL_PRINT, Current());
    WaitJobEnd();
    EXPECT_EQ(0, S().inputBlocked);
    ctx->freeSpace = nullptr;
}

TEST_F(FramingPrint, HiddenRunModeShowsTheSmallWindowOnlyWhilePrinting)
{
    Start(RUNMODE_HIDDEN);
    EXPECT_FALSE(dlg_->Host().IsVisible());
    S().currentPanel = PANEL_PRINT;
    GatedDocument doc(6);
    StartJob(doc, 6);
    ASSERT_TRUE(WaitFor([&] { return Current() == PANEL_PRINTWAIT; }));
    EXPECT_TRUE(dlg_->Host().IsVisible());
    // The small window is used for the print panels in this run mode only; its title is taken from
    // the wait panel's own title control.
    EXPECT_EQ((SIZE{405, 305}), dlg_->GetClientSize());
    EXPECT_EQ(Caption(UI_PANEL_PRINT_WAIT, UI_WAIT_TITLE), dlg_->Host().GetTitle());
    EXPECT_EQ("Printing", dlg_->Host().GetTitle());
    EXPECT_EQ(UI_PANEL_RUNMODE3_WAIT, Ui()->GetTopPanel());
    // The animation places of the full panel, moved into the small window.
    UiControl* first = Ui()->GetControl(UI_PANEL_PRINT_WAIT, UI_WAIT_FIRST_STEP);
    ASSERT_NE(nullptr, first);
    // The steps keep their arrangement but shift by 187 to the left and 145 up: a step at x = 200
    // on the full panel would stand at 13 here.
    EXPECT_EQ(first->rect.left - 187, Wait()->StepRect(0).left);
    EXPECT_EQ(first->rect.top - 145, Wait()->StepRect(0).top);
    dlg_->KillPanelTimer(TIMER_PRINTWAIT);
    Tick();
    Post(WM_PANEL_PROGRESS, 1, 6);
    Shot("runmode3_wait");
    dlg_->SetPanelTimer(TIMER_PRINTWAIT, 200);
    doc.Open();
    ASSERT_TRUE(WaitFor([&] { return Current() == PANEL_PRINTCOMPLETED; }));
    EXPECT_EQ(UI_PANEL_RUNMODE3_COMPLETED, Ui()->GetTopPanel());
    Shot("runmode3_completed");
    // The fixture says the window can be seen, so the 1500 ms hold in the hidden run mode too.
    // Afterwards the window closes itself, as there is no panel to return to.
    Advance(1499);
    EXPECT_FALSE(dlg_->Host().IsDestroyed()) << "the completed panel keeps its time";
    Advance(1);
    EXPECT_TRUE(dlg_->Host().IsDestroyed());
    // The window is gone, but the job still refers to the local document, so its end is awaited
    // before the test returns.
    WaitJobEnd();
}

TEST_F(Framing, NextDpofJobShowsTheWaitPanelOnceRestartedAtTheFirstStep)
{
    Start();
    dlg_->SetDpofFlow(1);
    DpofTestCard card;
    ASSERT_TRUE(HandDpofOrderOfJobs(S(), card, 2));
    // The counter starts at 0 of 2 jobs, so after the first one there is still a job to follow.
    S().DpofJobsPrinted() = 0;
    GoTo(PANEL_SELECTLAYOUT);
    // Sends the start message from a second thread, as a print worker does. Send does not return
    // until the window's thread has handled it, so this thread has to keep the messages moving
    // with WaitFor; joining at once would leave both waiting for each other.
    auto printStart = [&] {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            dlg_->Host().Send(WM_PANEL_PRINTSTART, PANEL_SELECTLAYOUT, 0);
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done.load(); }));
        worker.join();
        Drain();
    };
    printStart();
    auto* wait = static_cast<PanelPrintWait*>(dlg_->GetPanel(PANEL_PRINTWAIT));
    dlg_->KillPanelTimer(TIMER_PRINTWAIT);
    for (int i = 0; i < 3; ++i) {
        wait->OnTimer();
        dlg_->KillPanelTimer(TIMER_PRINTWAIT);
    }
    EXPECT_EQ(3, wait->CurrentStep());
    // With a job left, the end of the first one does not close the wait panel: the origin is told
    // to begin the next job and the panel stays current.
    Post(WM_PANEL_NEXT, PANEL_PRINTWAIT); // the first job's worker is done
    EXPECT_EQ(1, Stand(PANEL_SELECTLAYOUT)->CountEvents(EVENT_PRINTNEXTJOB));
    EXPECT_EQ(PANEL_PRINTWAIT, Current());
    printStart(); // the second job begins
    // The second start sets the animation back from step 3 to the beginning.
    EXPECT_EQ(0, wait->CurrentStep());
    int inStack = 0;
    // Follows the stack from the top down through below until 0. A second start that pushed the
    // panel again would be counted twice.
    for (int n = Ui()->GetTopPanel(); n != 0; n = Ui()->GetPanel(n)->below)
        inStack += n == UI_PANEL_PRINT_WAIT ? 1 : 0;
    EXPECT_EQ(1, inStack);
}
