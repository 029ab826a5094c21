// The panel flow of the real main window, headless, with recording panels: next and back for
// each sender, the print start and end paths from a real worker thread, DPOF job sequences,
// the panel timers, input routing, help pages and refused closes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "DpofOrderSupport.h"
#include "PanelTestSupport.h"
#include "PlaceholderPanel.h"
#include "app/AppSettings.h"
#include "app/CorvaneDlg.h"
#include "app/panels/PanelFactory.h"
#include "app/panels/PhotoPanelRules.h"
#include "common/Result.h"
#include "photos/PhotoFileList.h"
#include "photos/PhotoLoader.h"
#include "photos/UtilDPOF.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "support/TempDir.h"
#include "ui/UiIds.h"

namespace
{

// The Flow tests drive the real main window by posting panel messages, sending them from worker
// threads or simulating input, and then check the current panel, the logged events and the shared
// state. The fixture installs a factory that fills the window's slots with RecordingPanel objects,
// whose events also go into one global log. StartPrint followed by WorkerEnds replays a print: a
// start message that is sent, then a result, a progress message and an end message that are
// posted. Posted messages take effect only when the window's queue is pumped, so checks come after
// a Drain or a WaitFor.
struct LoggedEvent {
    int panel;
    PanelEvent event;
};
std::vector<LoggedEvent> g_log;

// A placeholder that also logs into one list shared by every panel, so that events reach the
// log even when the flow replaces the panel that got them. In the message box and end slots
// it answers the two buttons, so that the flow is never stuck behind them.
class RecordingPanel : public PlaceholderPanel
{
  public:
    using PlaceholderPanel::PlaceholderPanel;
    // When set, this takes over from the default answers: the event goes to the reaction, is
    // recorded afterwards and counts as handled.
    std::function<void(RecordingPanel&, PanelEvent&)> react;
    int OnEvent(PanelEvent& e) override
    {
        // Logged by value before anything else, so a reaction that changes the event does not
        // alter the log.
        g_log.push_back({id, e});
        if (react) {
            react(*this, e);
            events.push_back(e);
            return 1;
        }
        const uintptr_t me = static_cast<uintptr_t>(id);
        const bool button = e.IsClickOf(UI_MSG_BUTTON1) || e.IsClickOf(UI_MSG_BUTTON2);
        // Answers as a real message box does, by posting the clicked button's number as the
        // closing message.
        if (id == PANEL_MESSAGEBOX && button) {
            events.push_back(e);
            ctx.host.Post(WM_PANEL_MESSAGEBOXCLOSED, static_cast<uintptr_t>(e.Control()), 0);
            return 1;
        }
        if (id == PANEL_END && button) {
            events.push_back(e);
            // The quit button asks for the end of the program, the other one for a return to the
            // panel before.
            ctx.host.Post(e.Control() == UI_END_QUIT ? WM_PANEL_QUIT : WM_PANEL_RETURN, me, 0);
            return 1;
        }
        return PlaceholderPanel::OnEvent(e);
    }
};

// Counts over every panel object that has held the slot. The kind must match exactly, so an event
// with further bits set is not counted.
int LoggedCount(int panel, uint32_t kind)
{
    int n = 0;
    for (const LoggedEvent& l : g_log)
        n += l.panel == panel && l.event.Kind() == kind ? 1 : 0;
    return n;
}

UtilDPOF* FakeDpof()
{
    // A real, unparsed reader: the window frees what it is handed.
    return new UtilDPOF("");
}

class Flow : public MainWindowTest
{
  protected:
    void SetUp() override
    {
        // The log is global and would otherwise still hold the events of the test before.
        g_log.clear();
        MainWindowTest::SetUp();
        // Every slot gets a recording stand-in: these tests are about the window's flow.
        CCorvaneDlg::SetPanelFactory([this](PanelContext& ctx, const PanelRequest& r) {
            // Only requests for an alternative panel fail, so the window can still be created with
            // its ordinary panels while the flag is set.
            if (failFactory && r.alternative)
                throw std::runtime_error("panel cannot be made");
            const PanelFactoryEntry* entry = FindPanelFactoryEntry(r.id, r.alternative);
            auto panel = std::make_unique<RecordingPanel>(ctx, r, r.id >= PANEL_PRINTWAIT,
                                                          entry ? entry->className : "");
            return std::unique_ptr<Panel>(std::move(panel));
        });
    }
    void Start(int runMode = RUNMODE_DIDOVORED) { Create(runMode); }
    // The cast holds because every panel comes from the factory above. The result is null for a
    // slot that was not made.
    RecordingPanel* P(int id) { return static_cast<RecordingPanel*>(dlg_->GetPanel(id)); }

    // Runs `work` on a worker thread, pumping the window's queue until it has ended.
    void RunWorker(const std::function<void()>& work)
    {
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            work();
            finished = true;
        });
        // The queue must be pumped while the worker runs. A message the worker sends is answered
        // on this thread, so joining straight away would leave both waiting for each other.
        EXPECT_TRUE(WaitFor([&] { return finished.load(); }));
        worker.join();
        // Handles what the worker had posted but the wait did not get to.
        Drain();
    }
    // A print job's start from its worker: the sent start message once the first page is open.
    void StartPrint(int origin)
    {
        // The values a print starts with: no cancel, no error and the mouse blocked. The origin is
        // the panel that gets the outcome.
        S().printOrigin = origin;
        S().printAbortRequested = 0;
        S().printResult = 0;
        S().inputBlocked = 1;
        RunWorker([&] { dlg_->Host().Send(WM_PANEL_PRINTSTART, origin, 0); });
    }
    // The sender says which panel the worker's end is reported for: 6 is the wait panel, 7 the
    // aborting one.
    void WorkerEnds(int result, int sender = 6)
    {
        RunWorker([&] {
            // Stored before the end message is posted, because the window reads the result when it
            // handles that message.
            S().printResult = result;
            dlg_->Host().Post(WM_PANEL_PROGRESS, 1, 1);
            dlg_->Host().Post(WM_PANEL_NEXT, static_cast<uintptr_t>(sender), 0);
        });
    }

    bool failFactory = false;
};

} // namespace

TEST_F(Flow, WindowShowsTheFirstPanelAtItsSize)
{
    Start();
    EXPECT_EQ("VARNO Kestrova", dlg_->Host().GetTitle());
    EXPECT_TRUE(dlg_->Host().IsVisible());
    EXPECT_EQ((SIZE{780, 550}), dlg_->GetOuterSize());
    EXPECT_EQ((SIZE{779, 549}), dlg_->GetClientSize());
    EXPECT_EQ(PANEL_OPENING, Current());
    EXPECT_EQ(1, P(PANEL_OPENING)->shows);
    for (int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 60, 61, 62})
        EXPECT_NE(nullptr, dlg_->GetPanel(id)) << id;
}

TEST_F(Flow, HiddenRunModeMakesOnlyThePrintPanelsInASmallHiddenWindow)
{
    Start(RUNMODE_HIDDEN);
    EXPECT_FALSE(dlg_->Host().IsVisible());
    // Slots 5 to 8 and the message box in 62 are made, as a print needs them even when nothing is
    // shown.
    for (int id : {5, 6, 7, 8, 62})
        EXPECT_NE(nullptr, dlg_->GetPanel(id)) << id;
    for (int id : {0, 1, 2, 3, 4, 60, 61})
        EXPECT_EQ(nullptr, dlg_->GetPanel(id)) << id;
    // Messages naming panels this mode never made change nothing and do not crash.
    Post(WM_PANEL_GOTO, 1);
    Post(WM_PANEL_LOADSTARTUP);
}

TEST_F(Flow, NextAndBackFollowTheFlowTableForEverySender)
{
    Start();
    // Both tables are indexed by sender, with entry 0 unused. Next from 3 goes to 5 and passes
    // over 4, and back from 5 returns to 3. Back from 1 is -1, so panel 1 stays.
    const int next[6] = {1, 2, 3, 5, 5, 1};
    const int back[6] = {-1, -1, 1, 2, 3, 3};
    for (int sender = 1; sender <= 5; ++sender) {
        SCOPED_TRACE(sender);
        GoTo(sender);
        Post(WM_PANEL_NEXT, static_cast<uintptr_t>(sender));
        EXPECT_EQ(next[sender], Current());
        EXPECT_EQ(sender, S().previousPanel);
        GoTo(sender);
        Post(WM_PANEL_BACK, static_cast<uintptr_t>(sender));
        EXPECT_EQ(back[sender] == -1 ? sender : back[sender], Current());
    }
    // A sender of 9 or more changes nothing but the previous panel.
    GoTo(2);
    GoTo(3);
    Post(WM_PANEL_NEXT, 9);
    EXPECT_EQ(3, Current());
    // What is remembered is the panel that was current, 3, and not the sender number 9.
    EXPECT_EQ(3, S().previousPanel);
    // An entry of -1 keeps the current panel.
    S().flowTable[3].next = -1;
    Post(WM_PANEL_NEXT, 3);
    EXPECT_EQ(3, Current());
}

TEST_F(Flow, OpeningLeadsToSelectPhotoWhenStartPhotosWereGiven)
{
    Start();
    // With no start photos the table entry decides and panel 3 comes up. With one start photo the
    // same entry is passed over in favour of the select-photo panel.
    S().flowTable[0].next = 3;
    Post(WM_PANEL_NEXT, 0);
    EXPECT_EQ(3, Current());
    EXPECT_EQ((SIZE{779, 549}), dlg_->GetClientSize());
    GoTo(0);
    S().startPhotoCount = 1;
    Post(WM_PANEL_NEXT, 0);
    EXPECT_EQ(PANEL_SELECTPHOTO, Current());
    S().startPhotoCount = 0;
}

TEST_F(Flow, CommonButtonsPostTheirPanelMessages)
{
    Start();
    GoTo(2);
    PanelEvent click = MakePanelEvent(EVENT_CONTROL | EVENT_CLICKED, CMD_NEXT);
    dlg_->SendEventToCurrentPanel(click);
    Drain();
    EXPECT_EQ(3, Current());
    // Slot 1 of an event holds the control, so changing it turns the same click into one on Exit.
    click[1] = CMD_EXIT;
    dlg_->SendEventToCurrentPanel(click);
    Drain();
    EXPECT_EQ(PANEL_END, Current());
    // The end panel lies over panel 3, which is kept here so that a return finds its way back.
    EXPECT_EQ(3, S().savedPanel);
    Post(WM_PANEL_RETURN, PANEL_END);
    EXPECT_EQ(3, Current());
    // Help on the layout-option panel is left to that panel.
    GoTo(4);
    std::vector<std::string> opened;
    SetShellOpenHook([&](const std::string& p) {
        opened.push_back(p);
        return SHELL_OK;
    });
    PanelEvent help = MakePanelEvent(EVENT_CONTROL | EVENT_COMMAND, CMD_HELP);
    // Calls the base class directly, past the recording override. 0 means that the event was not
    // handled.
    EXPECT_EQ(0, dlg_->GetPanel(4)->Panel::OnEvent(help));
    Drain();
    EXPECT_TRUE(opened.empty());
    // The hook before this one refers to the local list, so it is replaced before the list goes
    // out of scope.
    SetShellOpenHook([](const std::string&) { return SHELL_OK; });
}

TEST_F(Flow, PrintFinishesThroughTheCompletedPanel)
{
    Start();
    GoTo(5);
    StartPrint(5);
    EXPECT_EQ(PANEL_PRINTWAIT, Current());
    EXPECT_TRUE(dlg_->IsPrinting());
    EXPECT_EQ(5, S().savedPanel);
    // Page values that wait for the print to succeed. After a good end the paper code 77 is in the
    // print settings and the flag is 0 again.
    S().pendingPageValues.flag = 1;
    S().pendingPageValues.paperCode = 77;
    WorkerEnds(0);
    EXPECT_EQ(1, P(6)->progressDone);
    EXPECT_EQ(PANEL_PRINTCOMPLETED, Current());
    EXPECT_EQ(77, S().printSettings.paperCode);
    EXPECT_EQ(0, S().pendingPageValues.flag);
    Post(WM_PANEL_NEXT, 8);
    // The done event goes to the panel the print started from, and only once the completed panel
    // has moved on.
    EXPECT_EQ(1, LoggedCount(5, EVENT_PRINTDONE));
    EXPECT_EQ(1, Current()); // next of entry 5
    EXPECT_FALSE(dlg_->IsPrinting());
    EXPECT_EQ(0, S().inputBlocked);
}

TEST_F(Flow, PrintErrorsShowTheirMessageOverTheOriginPanel)
{
    struct Case {
        int result;
        int message;
    };
    // Each error has its own message: no disk space shows 61, a failed print device shows 50.
    for (const Case& c : {Case{ERR_NODISKSPACE, 61}, Case{ERR_PRINTDC, 50}}) {
        SCOPED_TRACE(c.message);
        Start();
        GoTo(3);
        StartPrint(3);
        WorkerEnds(c.result);
        EXPECT_EQ(PANEL_MESSAGEBOX, Current());
        EXPECT_EQ(c.message, dlg_->GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber());
        EXPECT_EQ(3, S().savedPanel);
        EXPECT_FALSE(dlg_->IsPrinting());
        EXPECT_TRUE(dlg_->Host().IsCloseEnabled());
        Post(WM_PANEL_MESSAGEBOXCLOSED, 1, 0);
        EXPECT_EQ(3, Current());
        // The window is destroyed before the next round creates another.
        dlg_.reset();
    }
}

TEST_F(Flow, CancelShowsAbortingThenReturnsToTheOrigin)
{
    Start();
    GoTo(4);
    StartPrint(4);
    S().printAbortRequested = 1; // the wait panel's tick copied the user's cancel
    Post(WM_PANEL_NEXT, 6);
    // The first report from the wait panel only changes what is shown. The print goes on until the
    // worker itself reports its end.
    EXPECT_EQ(PANEL_PRINTABORTING, Current());
    EXPECT_TRUE(dlg_->IsPrinting());
    WorkerEnds(ERR_ABORTED, 7);
    EXPECT_EQ(4, Current());
    EXPECT_EQ(1, LoggedCount(4, EVENT_PRINTABORTED));
    EXPECT_FALSE(dlg_->IsPrinting());
    EXPECT_EQ(0, S().inputBlocked);
}

TEST_F(Flow, CancelRacingTheWorkersOwnEndStillEndsThePrint)
{
    Start();
    GoTo(5);
    StartPrint(5);
    // The worker finished without seeing the cancel and reports its end (6) just as the
    // wait panel's tick reports the cancel (6): both arrive with the abort request set.
    S().printAbortRequested = 1;
    RunWorker([&] { dlg_->Host().Post(WM_PANEL_NEXT, 6, 0); }); // worker's end
    Post(WM_PANEL_NEXT, 6);                                     // tick's cancel
    // The first 6 brings up the aborting panel, and the second one is then taken as the end,
    // whichever side it came from. If the window waited for a 7 here it would stay in the printing
    // state for good.
    EXPECT_EQ(5, Current());
    EXPECT_FALSE(dlg_->IsPrinting());
    EXPECT_EQ(0, S().inputBlocked);
    EXPECT_EQ(1, LoggedCount(5, EVENT_PRINTABORTED));
    dlg_->Host().RequestClose();
    Drain();
    EXPECT_TRUE(dlg_->Host().IsDestroyed()); // the window can be closed again
}

TEST_F(Flow, CancelWhoseEndArrivesBeforeTheTicksReportEndsAtTheOrigin)
{
    Start();
    GoTo(5);
    StartPrint(5);
    // The tick sets the cancel; the worker sees it at once and its end (7) is queued before
    // the tick's own report (6).
    S().printAbortRequested = 1;
    WorkerEnds(ERR_ABORTED, 7);
    Post(WM_PANEL_NEXT, 6);
    // The 7 has already ended the print, so the late 6 must neither open the aborting panel nor
    // count as a second abort.
    EXPECT_EQ(5, Current());
    EXPECT_FALSE(dlg_->IsPrinting());
    EXPECT_EQ(0, S().inputBlocked);
    EXPECT_EQ(1, LoggedCount(5, EVENT_PRINTABORTED));
    EXPECT_TRUE(dlg_->Host().IsCloseEnabled());
}

TEST_F(Flow, DpofOrderOfThreeJobsPrintsEachThenEndsInNormalMode)
{
    Start();
    dlg_->SetDpofFlow(1);
    EXPECT_EQ(1, S().dpofMode);
    // The order flow puts another panel into slot 3, the one that chooses the paper.
    EXPECT_EQ("PanelSelectPaper", P(3)->name);
    DpofTestCard card;
    ASSERT_TRUE(HandDpofOrderOfJobs(S(), card, 3));
    // This entry's option counts the jobs, so an order has to start at 0.
    S().flowTable[5].option = 0;
    GoTo(3);
    for (int job = 0; job < 3; ++job) {
        SCOPED_TRACE(job);
        StartPrint(3);
        WorkerEnds(0);
    }
    // Three jobs give two requests for a next one, after the first and after the second. The third
    // end leads to the completed panel.
    EXPECT_EQ(2, LoggedCount(3, EVENT_PRINTNEXTJOB));
    EXPECT_EQ(PANEL_PRINTCOMPLETED, Current());
    Post(WM_PANEL_NEXT, 8);
    // Read from the shared log, because the panel that received the event has been replaced by the
    // time of this check.
    EXPECT_EQ(1, LoggedCount(3, EVENT_PRINTDONE));
    // The end of an order puts the normal flow back: mode 0, the layout panel in slot 3, and the
    // end panel with 1 as the place to return to.
    EXPECT_EQ(0, S().dpofMode);
    EXPECT_EQ("PanelSelectLayout", P(3)->name);
    EXPECT_EQ(PANEL_END, Current());
    EXPECT_EQ(1, S().savedPanel);
    EXPECT_FALSE(dlg_->IsPrinting());
}

TEST_F(Flow, CancelBetweenDpofJobsStopsTheOrder)
{
    Start();
    dlg_->SetDpofFlow(1);
    DpofTestCard card;
    ASSERT_TRUE(HandDpofOrderOfJobs(S(), card, 3));
    S().flowTable[5].option = 0;
    GoTo(3);
    StartPrint(3);
    WorkerEnds(0); // job 1 done, job 2 asked for
    ASSERT_EQ(1, LoggedCount(3, EVENT_PRINTNEXTJOB));
    S().printAbortRequested = 1; // cancel before job 2's worker runs
    Post(WM_PANEL_NEXT, 6);
    EXPECT_EQ(PANEL_PRINTABORTING, Current());
    // Job 2's worker cleared the request at its start; its start message renews it and the
    // aborting panel stays.
    StartPrint(3);
    // StartPrint has set the request to 0, so a 1 here can only come from the window's handling of
    // the start message.
    EXPECT_EQ(1, S().printAbortRequested);
    EXPECT_EQ(PANEL_PRINTABORTING, Current());
    WorkerEnds(ERR_ABORTED, 7);
    EXPECT_EQ(3, Current());
    // Still the one request from after job 1, so job 3 was never asked for.
    EXPECT_EQ(1, LoggedCount(3, EVENT_PRINTNEXTJOB));
    EXPECT_EQ(1, LoggedCount(3, EVENT_PRINTABORTED));
    EXPECT_FALSE(dlg_->IsPrinting());
    EXPECT_EQ(0, LoggedCount(3, EVENT_PRINTDONE));
}

TEST_F(Flow, FailedNextDpofJobLeavesTheWindowUsable)
{
    Start();
    dlg_->SetDpofFlow(1);
    DpofTestCard card;
    ASSERT_TRUE(HandDpofOrderOfJobs(S(), card, 2));
    S().flowTable[5].option = 0;
    // Stands for a next job that cannot start: the panel shows message 50 and no worker is run.
    P(3)->react = [](RecordingPanel& p, PanelEvent& e) {
        if (e.Kind() == EVENT_PRINTNEXTJOB)
            p.ShowMessage(50);
    };
    GoTo(3);
    StartPrint(3);
    WorkerEnds(0);
    EXPECT_EQ(PANEL_MESSAGEBOX, Current());
    EXPECT_EQ(50, dlg_->GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber());
    // No worker is left to report an end, so the window has to leave the printing state when the
    // message opens. Otherwise closing and mouse input would stay blocked.
    EXPECT_FALSE(dlg_->IsPrinting());
    EXPECT_TRUE(dlg_->Host().IsCloseEnabled());
    EXPECT_EQ(0, S().inputBlocked);
    Post(WM_PANEL_MESSAGEBOXCLOSED, 1, 0);
    EXPECT_EQ(3, Current());
}

TEST_F(Flow, WorkerThatOpenedNoPageReleasesTheMouseBlock)
{
    Start();
    GoTo(3);
    S().inputBlocked = 1;
    // Sets up what a print's start leaves when no page is ever opened: the mouse captured and
    // input blocked.
    dlg_->Host().SetCapture();
    RunWorker([&] { dlg_->Host().Send(WM_PANEL_RELEASEMOUSE, 0, 0); });
    EXPECT_FALSE(dlg_->Host().HasCapture());
    EXPECT_EQ(0, S().inputBlocked);
    // A press reaches the panel only when the block is really gone, so the number of events has to
    // grow.
    const size_t before = P(3)->events.size();
    SimulateMouse(dlg_->Host(), SimulatedMouse::Press, 3, 3);
    EXPECT_GT(P(3)->events.size(), before);
}

TEST_F(Flow, DeclinedDpofOrderDoesNotSteerLaterPrints)
{
    Start();
    // The mode alone must not send the print through the order's path. With no order held, the
    // done event goes to panel 5, where the print began, and next follows entry 5 to panel 1.
    S().dpofMode = 1; // set by the DPOF start, the order itself was dropped
    delete S().dpof;
    S().dpof = nullptr;
    GoTo(5);
    StartPrint(5);
    WorkerEnds(0);
    Post(WM_PANEL_NEXT, 8);
    EXPECT_EQ(1, LoggedCount(5, EVENT_PRINTDONE));
    EXPECT_EQ(0, LoggedCount(3, EVENT_PRINTDONE));
    EXPECT_EQ(1, Current());
}

TEST_F(Flow, ReplacingAPanelThatCannotBeMadeKeepsTheOldOne)
{
    Start();
    Panel* before = dlg_->GetPanel(3);
    failFactory = true;
    Post(WM_PANEL_REPLACE, 3, 35);
    // The same object must still be in the slot, so the old panel is given up only once the new
    // one exists.
    EXPECT_EQ(before, dlg_->GetPanel(3));
    failFactory = false;
    Post(WM_PANEL_REPLACE, 3, 35);
    EXPECT_EQ("PanelSelectPaper", P(3)->name);
    Post(WM_PANEL_REPLACE, 3, 99);
    EXPECT_EQ(nullptr, dlg_->GetPanel(3));
    GoTo(3); // an empty slot is shown as nothing
    PanelEvent e = MakePanelEvent(EVENT_TAB);
    // Passes if it returns: an event for an empty slot is dropped.
    dlg_->SendEventToCurrentPanel(e);
}

TEST_F(Flow, FailingPanelConstructorFailsTheCreation)
{
    // In this mode creation asks for an alternative panel, the kind of request that failFactory
    // turns down.
    S().dpofMode = 1;
    failFactory = true;
    dlg_ = std::make_unique<CCorvaneDlg>();
    EXPECT_FALSE(dlg_->Create(RUNMODE_DIDOVORED));
    EXPECT_TRUE(dlg_->Host().IsDestroyed());
    S().dpofMode = 0;
}

TEST_F(Flow, PanelTimersPostOnlyForTheirPanel)
{
    Start();
    // Completed panel: its timer moves on.
    GoTo(8);
    dlg_->SetPanelTimer(TIMER_PRINTCOMPLETED, 5);
    EXPECT_TRUE(WaitFor([&] { return Current() != 8; }));
    EXPECT_EQ(1, Current());
    // Wait panel tick reaches the current panel's OnTimer.
    GoTo(6);
    dlg_->SetPanelTimer(TIMER_PRINTWAIT, 5);
    EXPECT_TRUE(WaitFor([&] { return P(6)->timerTicks == 1; }));
    // Start-up paths of the select-photo panel.
    GoTo(1);
    dlg_->SetPanelTimer(TIMER_STARTUPPATHS, 5);
    EXPECT_TRUE(WaitFor([&] { return P(1)->startupLoads == 1; }));
    // A timer whose panel is no longer current posts nothing.
    GoTo(3);
    dlg_->SetPanelTimer(TIMER_PRINTCOMPLETED, 1);
    // Waits until the timer has fired and stopped. The drain after it handles anything posted, so
    // an unwanted change of panel would show.
    EXPECT_TRUE(WaitFor([&] { return !dlg_->Host().IsTimerActive(TIMER_PRINTCOMPLETED); }));
    Drain();
    EXPECT_EQ(3, Current());
    // The opening's timer is a click that ends the splash.
    GoTo(0);
    const size_t before = P(0)->events.size();
    dlg_->SetPanelTimer(TIMER_OPENING, 5);
    EXPECT_TRUE(WaitFor([&] { return P(0)->events.size() > before; }));
    // Tests the click bit alone and leaves the other bits of the kind open.
    EXPECT_EQ(2u, P(0)->events.back().Kind() & 2u);
}

TEST_F(Flow, RepeatTimersClickUntilTheButtonIsReleased)
{
    Start();
    GoTo(2);
    dlg_->SetPanelTimer(TIMER_COPYMINUS, 5);
    // At least three clicks from a single start show that the timer repeats. The control in each
    // click is 3500.
    EXPECT_TRUE(WaitFor([&] { return P(2)->CountEvents(2) >= 3; }));
    EXPECT_EQ(3500, P(2)->events.back()[1]);
    EXPECT_TRUE(dlg_->Host().IsTimerActive(TIMER_COPYMINUS));
    // The release alone must stop the timer. If it did not, the number of copies would go on
    // falling after the button is up.
    SimulateMouse(dlg_->Host(), SimulatedMouse::Release, 3, 3);
    EXPECT_FALSE(dlg_->Host().IsTimerActive(TIMER_COPYMINUS));
}

TEST_F(Flow, KeysWheelAndDoubleClickRouting)
{
    Start();
    GoTo(3);
    P(3)->events.clear();
    SimulateKey(dlg_->Host(), VK_TAB, "\t");
    ASSERT_EQ(1u, P(3)->events.size());
    EXPECT_EQ(EVENT_TAB, P(3)->events[0].Kind());
    SimulateKey(dlg_->Host(), VK_ESCAPE, "\x1b");
    EXPECT_EQ(1u, P(3)->events.size()); // Escape never reaches a panel
    SimulateWheel(dlg_->Host(), 120);
    EXPECT_EQ(1u, P(3)->events.size()); // no wheel on panel 3
    GoTo(1);
    P(1)->events.clear();
    // Two notches arrive as one event: the control 400 is in slot 1 and the whole turn of -240 in
    // slot 6.
    SimulateWheel(dlg_->Host(), -240);
    ASSERT_EQ(1u, P(1)->events.size());
    EXPECT_EQ(EVENT_CONTROL | EVENT_CLICKED, P(1)->events[0].Kind());
    EXPECT_EQ(400, P(1)->events[0][1]);
    EXPECT_EQ(-240, P(1)->events[0][6]);
    // A double click is one press.
    P(1)->events.clear();
    SimulateMouse(dlg_->Host(), SimulatedMouse::Press, 2, 2);
    SimulateMouse(dlg_->Host(), SimulatedMouse::Release, 2, 2);
    SimulateMouse(dlg_->Host(), SimulatedMouse::DoubleClick, 2, 2);
    SimulateMouse(dlg_->Host(), SimulatedMouse::Release, 2, 2);
    // A press can arrive as a plain mouse-down or as a press on a control, depending on what lies
    // under the point, so both forms are counted.
    int presses = 0;
    for (const PanelEvent& e : P(1)->events)
        presses += (e.Kind() == EVENT_MOUSEDOWN ||
                    (e.Kind() & EVENT_CONTROL && (e.Kind() & EVENT_PRESSED)))
                       ? 1
                       : 0;
    EXPECT_EQ(1, presses);
    // Mouse input is ignored while a print is starting.
    P(1)->events.clear();
    S().inputBlocked = 1;
    SimulateMouse(dlg_->Host(), SimulatedMouse::Press, 2, 2);
    EXPECT_TRUE(P(1)->events.empty());
    S().inputBlocked = 0;
}

TEST_F(Flow, CloseIsRefusedWhilePrintingOrScanning)
{
    Start();
    GoTo(5);
    StartPrint(5);
    dlg_->Host().RequestClose();
    Drain();
    EXPECT_FALSE(dlg_->Host().IsDestroyed());
    // The print is carried through to its end, so the refusal that follows can only come from
    // closeBlocked.
    WorkerEnds(0);
    Post(WM_PANEL_NEXT, 8);
    S().closeBlocked = 1;
    dlg_->Host().RequestClose();
    Drain();
    EXPECT_FALSE(dlg_->Host().IsDestroyed());
    S().closeBlocked = 0;
    dlg_->Host().RequestClose();
    Drain();
    EXPECT_TRUE(dlg_->Host().IsDestroyed());
}

TEST_F(Flow, HelpPagesByTopicAndTheMissingPageMessage)
{
    Start();
    std::vector<std::string> opened;
    SetShellOpenHook([&](const std::string& p) {
        opened.push_back(p);
        return SHELL_OK;
    });
    struct Case {
        int topic;
        const char* page;
    };
    // Pairs of help topic and page. The page numbers do not follow the topics: topic 3 opens F004
    // and topic 21 opens F003.
    const Case cases[] = {{1, "F001.HTM"},  {2, "F002.HTM"},  {3, "F004.HTM"},  {5, "F011.HTM"},
                          {11, "F005.HTM"}, {12, "F010.HTM"}, {13, "F006.HTM"}, {14, "F007.HTM"},
                          {15, "F008.HTM"}, {16, "F009.HTM"}, {21, "F003.HTM"}, {61, "F013.HTM"}};
    for (const Case& c : cases) {
        opened.clear();
        Post(WM_PANEL_HELP, 1, c.topic);
        ASSERT_EQ(1u, opened.size()) << c.topic;
        EXPECT_EQ(folders_->Install().string() + "/MANUAL/" + c.page, opened[0]);
    }
    // With an order held, topic 3 opens F012 in place of the F004 in the table above.
    S().dpof = FakeDpof();
    opened.clear();
    Post(WM_PANEL_HELP, 3, 3);
    ASSERT_EQ(1u, opened.size());
    EXPECT_NE(std::string::npos, opened[0].find("F012.HTM"));
    // The test made this reader, so it frees it and clears the pointer before the window could use
    // or free it again.
    delete S().dpof;
    S().dpof = nullptr;
    opened.clear();
    Post(WM_PANEL_HELP, 4, 4); // no page for this topic
    EXPECT_TRUE(opened.empty());
    SetShellOpenHook([](const std::string&) { return SHELL_OK; });

    // A missing page asks message 51 over the current panel.
    GoTo(2);
    std::filesystem::remove(folders_->Install() / "MANUAL");
    Post(WM_PANEL_HELP, 2, 2);
    EXPECT_EQ(PANEL_MESSAGEBOX, Current());
    EXPECT_EQ(51, dlg_->GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber());
    // The message lies over panel 2, which is kept for the return.
    EXPECT_EQ(2, S().savedPanel);
}

TEST_F(Flow, HelpThatNoProgramCanShowSaysSoAndWhereThePagesAre)
{
    Start();
    GoTo(2);
    UtilUI* ui = dlg_->GetUi();
    const std::string manual = (folders_->Install() / "MANUAL").string();
    // No launcher on the desktop (the hook answers as the desktop then does), and the real
    // desktop of a run without a display. The tests run without one, so both also say it on
    // the error output.
    const struct {
        const char* name;
        bool hooked;
    } cases[] = {{"no launcher", true}, {"no display", false}};
    for (const auto& c : cases) {
        if (c.hooked)
            SetShellOpenHook([](const std::string&) { return SHELL_FAILED; });
        else
            SetShellOpenHook(nullptr);
        // Only the help request runs while the error output is captured, so the text checked below
        // comes from it.
        testing::internal::CaptureStderr();
        Post(WM_PANEL_HELP, 2, 2);
        const std::string err = testing::internal::GetCapturedStderr();
        // Put back before the first assertion, so a failure that leaves the test early does not
        // leave the other hook in place.
        SetShellOpenHook([](const std::string&) { return SHELL_OK; });
        ASSERT_EQ(PANEL_MESSAGEBOX, Current()) << c.name;
        EXPECT_EQ(UI_MESSAGE_HELP_NO_VIEWER, dlg_->GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber())
            << c.name;
        EXPECT_EQ(UI_MESSAGE_HELP_NO_VIEWER, ui->GetTopPanel()) << c.name;
        const UiControl* folder =
            ui->GetControl(UI_MESSAGE_HELP_NO_VIEWER, UI_MSG_HELP_FOLDER_LINE);
        ASSERT_NE(nullptr, folder);
        // The message names the folder of the pages, while the error output gives the full path of
        // the page asked for, F002.HTM for topic 2.
        EXPECT_EQ(manual, folder->caption) << c.name;
        EXPECT_NE(std::string::npos, err.find(manual + "/F002.HTM")) << c.name << ": " << err;
        // The box is closed in each round, so the next request starts from panel 2 again.
        Post(WM_PANEL_MESSAGEBOXCLOSED, 1, 0);
        EXPECT_EQ(2, Current()) << c.name;
    }
}

TEST_F(Flow, MessageFromTheSettingsPanelReturnsThereAndThenToItsOrigin)
{
    Start();
    GoTo(3);
    Post(WM_PANEL_CONFIG, 3);
    EXPECT_EQ(PANEL_CONFIG, Current());
    // A panel over a panel: the message opens above the settings, which were opened from 3.
    // Closing it must lead back to the settings without losing 3 as their own place of return.
    dlg_->GetPanel(PANEL_CONFIG)->ShowMessage(48);
    Drain();
    EXPECT_EQ(PANEL_MESSAGEBOX, Current());
    Post(WM_PANEL_MESSAGEBOXCLOSED, 2, 1);
    EXPECT_EQ(PANEL_CONFIG, Current());
    // The answer comes back as a click: the button in slot 1, the message number 48 in slot 6 and
    // the message's second value in slot 7.
    const PanelEvent& e = P(PANEL_CONFIG)->events.back();
    EXPECT_EQ(EVENT_CONTROL | EVENT_CLICKED, e.Kind());
    EXPECT_EQ(2, e[1]);
    EXPECT_EQ(48, e[6]);
    EXPECT_EQ(1, e[7]);
    Post(WM_PANEL_RETURN, PANEL_CONFIG);
    EXPECT_EQ(3, Current());
}

TEST_F(Flow, LoaderNotifyCarriesAFullPointer)
{
    Start();
    static int doneWord = 0;
    // The address has to come through whole, so it is expected in the event's pointer member and
    // not in one of the numbered slots.
    const intptr_t address = reinterpret_cast<intptr_t>(&doneWord);
    RunWorker([&] { dlg_->Host().Post(WM_PANEL_NOTIFY, 1, address); });
    const PanelEvent& e = P(1)->events.back();
    EXPECT_EQ(EVENT_LOADERDONE, e.Kind());
    EXPECT_EQ(1, e[6]);
    EXPECT_EQ(address, e.pointer);
}

TEST_F(Flow, AutomaticPrintAndProgressReachTheCurrentPanel)
{
    Start();
    GoTo(5);
    Post(WM_PANEL_AUTOPRINT);
    // The automatic print reaches the panel as a click on control 2800, as if the user had pressed
    // it.
    EXPECT_EQ(2u, P(5)->events.back().Kind());
    EXPECT_EQ(2800, P(5)->events.back()[1]);
    Post(WM_PANEL_PROGRESS, 3, 7);
    EXPECT_EQ(3, P(5)->progressDone);
    EXPECT_EQ(7, P(5)->progressTotal);
}

TEST_F(Flow, FirstPanelIsPresentedOnTheWindow)
{
    Start();
    // The opening's picture covers the window: some pixel of the screen image is not black.
    bool drawn = false;
    // Looks at every 20th pixel each way, 28 rows of 39 points, and stops at the first that is not
    // 0.
    for (int y = 0; y < 549 && !drawn; y += 20)
        for (int x = 0; x < 779 && !drawn; x += 20)
            drawn = dlg_->Host().ScreenPixel(x, y) != 0;
    EXPECT_TRUE(drawn);
}

TEST_F(Flow, CtrlShortcutsReachThePanelAsCommands)
{
    Start();
    GoTo(2);
    SimulateKey(dlg_->Host(), 'N', "n", true); // Ctrl+N is Next
    // The shortcut only posts the panel change, so the queue has to be emptied before the check.
    Drain();
    EXPECT_EQ(3, Current());
    SimulateKey(dlg_->Host(), 'B', "b", true); // Ctrl+B is Back
    Drain();
    EXPECT_EQ(2, Current());
}

TEST_F(Flow, InputMethodTextGoesIntoTheFocusedEdit)
{
    Start();
    Post(WM_PANEL_CONFIG, 1);
    UtilUI* ui = dlg_->GetUi();
    // Emptied first, so that the text at the end is exactly what the input method gave.
    ui->SetEditText("", 17, 52);
    // Click into the edit so that it has the focus and a caret.
    UiControl* edit = ui->GetControl(17, 52);
    ASSERT_NE(nullptr, edit);
    dlg_->GetPanel(PANEL_CONFIG)->ClickControl(52);
    Drain();
    // Drops the events of the click, so the first one left belongs to the typed text.
    P(PANEL_CONFIG)->events.clear();
    // The first call gives only unfinished text, so composing is on. The second ends it and
    // commits "42", which replaces the unfinished "4" and is not added to it.
    SimulateCommitText(dlg_->Host(), "4", nullptr);
    EXPECT_TRUE(dlg_->IsImeComposing());
    SimulateCommitText(dlg_->Host(), "", "42");
    EXPECT_FALSE(dlg_->IsImeComposing());
    char text[8] = {};
    ui->GetControlText(text, sizeof(text), 17, 52);
    EXPECT_STREQ("42", text);
    ASSERT_FALSE(P(PANEL_CONFIG)->events.empty());
    const PanelEvent& e = P(PANEL_CONFIG)->events.front();
    EXPECT_EQ(EVENT_CONTROL | EVENT_EDITFOCUS | EVENT_EDITCHANGED, e.Kind());
    EXPECT_EQ(52, e[1]);
    EXPECT_EQ(17, e[2]);
}

TEST_F(Flow, ReturnToTheLayoutOptionPanelRepaintsItsOverlay)
{
    Start();
    GoTo(4);
    Post(WM_PANEL_END, 4);
    EXPECT_EQ(PANEL_END, Current());
    Post(WM_PANEL_RETURN, PANEL_END);
    EXPECT_EQ(4, Current());
    // The overlay is painted once for the return and not a second time.
    EXPECT_EQ(1, P(4)->overlayPaints);
    Post(WM_PANEL_LAYOUTOPTION);
    EXPECT_EQ(4, Current());
}

TEST_F(Flow, HiddenRunModeEndsWithTheWindowAfterThePrint)
{
    Start(RUNMODE_HIDDEN);
    // Set directly, since this mode does not make the panels that normally lead to a print.
    S().currentPanel = 5;
    StartPrint(5);
    WorkerEnds(0);
    EXPECT_EQ(PANEL_PRINTCOMPLETED, Current());
    Post(WM_PANEL_NEXT, 8);
    // There is no panel to go back to in this mode, so leaving the completed panel ends the
    // window.
    EXPECT_TRUE(dlg_->Host().IsDestroyed());
}

TEST_F(Flow, PrintContextReachesTheWindowAndTheSharedFlags)
{
    Start();
    GoTo(5);
    PrintContext* ctx = dlg_->Context().PrintJobContext();
    // Addresses are compared, not values: the print job must read the shared flag itself, or a
    // cancel set later would never reach it.
    EXPECT_EQ(&S().printAbortRequested, ctx->printAbortRequested);
    EXPECT_EQ(&S().currentPanel, ctx->currentPanel);
    EXPECT_EQ(RUNMODE_DIDOVORED, ctx->runMode);
    ctx->captureMouse();
    EXPECT_TRUE(dlg_->Host().HasCapture());
    // A worker starts through the context: the window takes the print start and shows the wait
    // panel, releasing the capture.
    RunWorker([&] { ctx->send(WM_PANEL_PRINTSTART, 5, 0); });
    EXPECT_EQ(PANEL_PRINTWAIT, Current());
    EXPECT_FALSE(dlg_->Host().HasCapture());
    RunWorker([&] { ctx->post(WM_PANEL_NEXT, 6, 0); });
    EXPECT_EQ(PANEL_PRINTCOMPLETED, Current());
}

namespace
{

// A loader view whose first page clear waits until the run is stopped: a load that is still
// running when the window goes.
class StalledView : public PhotoLoaderView
{
  public:
    void ClearGridPage(PhotoLoaderJob& job) override
    {
        // Set before the wait, so the test knows that the load is under way when it destroys the
        // window.
        stalled = true;
        job.WaitPageCleared();
    }
    void DrawLocked(const std::function<void(DrawTarget&)>&, const RECT&) override {}
    void PostDone(PhotoLoaderJob&) override {}
    std::atomic<bool> stalled{false};
};

} // namespace

TEST_F(Flow, DestroyStopsARunningLoadAndDestroysTheDocument)
{
    Start();
    TempDir dir;
    ASSERT_NE(nullptr, MakeCurrentDocument(dir, "42,42,42,42", false));
    PhotoFileList files;
    PhotoFileRecord record{};
    std::snprintf(record.path, sizeof(record.path), "%s", dir.File("p.bmp").c_str());
    ASSERT_EQ(0, files.Append(record));
    StalledView view;
    PhotoLoaderJob job;
    job.view = &view;
    // The job gets the entries of this list, so the list is kept alive until the load has ended.
    job.files = files.Entries();
    job.fileCount = files.Count();
    job.cellsPerPage = 1;
    PhotoLoader& loader = dlg_->Context().photoLoader;
    ASSERT_EQ(0, loader.Start(&job, &S().photos));
    ASSERT_TRUE(WaitFor([&] { return view.stalled.load(); }));

    // The checks follow without pumping the queue, so the destruction itself has to stop the load
    // and wait for its thread. That thread uses the job and the view, which are local to this
    // test.
    dlg_->Host().Destroy();
    EXPECT_EQ(1, job.stop.load()) << "the run was told to stop";
    EXPECT_FALSE(loader.IsStarted()) << "and its thread has ended";
    EXPECT_EQ(nullptr, S().currentDocument.Get());
}

TEST_F(Flow, QuitIsRefusedWhilePrintingOrScanning)
{
    Start();
    GoTo(5);
    StartPrint(5);
    // This is the program's own quit message, a different way in from a request to close the
    // window. It has to respect the same two blocks.
    Post(WM_PANEL_QUIT);
    EXPECT_FALSE(dlg_->Host().IsDestroyed()) << "while printing";
    WorkerEnds(0);
    Post(WM_PANEL_NEXT, 8);
    S().closeBlocked = 1;
    Post(WM_PANEL_QUIT);
    EXPECT_FALSE(dlg_->Host().IsDestroyed()) << "while scanning";
    S().closeBlocked = 0;
    Post(WM_PANEL_QUIT);
    EXPECT_TRUE(dlg_->Host().IsDestroyed());
}

TEST(MessageBoxes, OffscreenWithoutAHandlerTheyGoToTheErrorOutputAndAnswerAtOnce)
{
    // With no hook set, the box takes its default path.
    SetMessageBoxHook(nullptr);
    testing::internal::CaptureStderr();
    const int answer = ShowMessageBox("The disk is full.", "Printing", MessageBoxIcon::Stop);
    const std::string err = testing::internal::GetCapturedStderr();
    // Puts back a hook that answers 1, so later tests get neither a real box nor text on the error
    // output.
    SetMessageBoxHook([](const char*, const char*, MessageBoxIcon) { return 1; });
    EXPECT_EQ(1, answer);
    EXPECT_NE(std::string::npos, err.find("Printing")) << err;
    EXPECT_NE(std::string::npos, err.find("The disk is full.")) << err;
}
