// Flows of the photo panels in the real main window, headless: clicks on control rectangles,
// the folder dialog answered through its hook, the loader's real thread, and screenshots.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "AppTestSupport.h"
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/CorvaneDlg.h"
#include "app/panels/PanelEditPhoto.h"
#include "app/panels/PanelFactory.h"
#include "app/panels/PanelLoaderView.h"
#include "app/panels/PanelSelectPhoto.h"
#include "photos/DisplayImageOps.h"
#include "photos/DrawThumbnail.h"
#include "photos/OrientedPhotos.h"
#include "photos/PhotoTestSupport.h"
#include "platform/DrawSurface.h"
#include "platform/Shell.h"
#include "platform/WaveOut.h"
#include "platform/WindowHost.h"
#include "platform/WindowMessages.h"
#include "support/TempDir.h"
#include "ui/PreviewDialogs.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace fs = std::filesystem;

namespace
{

// Writes `count` photos of 640 x 480 of every kind the loader reads, named photoNN.
void WriteMixedPhotos(const std::string& dir, int count, int width = 640, int height = 480)
{
    // The two arrays run in step: kinds[i] is written under ext[i], so a new kind needs an entry
    // in both and a change to the remainder by 5.
    const PhotoKind kinds[] = {PhotoKind::Jpeg, PhotoKind::JpegExif, PhotoKind::Bmp,
                               PhotoKind::Tiff, PhotoKind::Targa};
    const char* ext[] = {".jpg", ".jpg", ".bmp", ".tif", ".tga"};
    for (int i = 0; i < count; ++i) {
        PhotoSpec spec;
        spec.kind = kinds[i % 5];
        spec.width = width;
        spec.height = height;
        spec.seed = i;
        spec.exifDate = "2004:05:06 07:08:09";
        // The upper-case extension needs i to be divisible by both 5 and 7, so it goes to photos
        // 0, 35, 70 and so on.
        char name[32];
        // Every seventh JPEG carries the upper-case extension.
        std::snprintf(name, sizeof name, "photo%03d%s", i,
                      (i % 5 == 0 && i % 7 == 0) ? ".JPG" : ext[i % 5]);
        // A failed ASSERT leaves only this helper; the calling test runs on with fewer photos and
        // fails at a later check.
        ASSERT_TRUE(WritePhoto(dir + "/" + name, spec)) << name;
    }
}

// Fixture that drives a real main window over the one global application state. Start brings the
// window to the select-photo panel; the tests then click, drain the event queue and look at
// captions, control states, pixels and the state itself. Drain or WaitFor has to come between an
// action and its check, as most effects arrive through queued messages.
class PhotoFlow : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The folders come first and are dropped last in TearDown, so they are there for as long
        // as settings, window and state are in use.
        folders_ = std::make_unique<TestFolders>(true);
        ASSERT_EQ(1, LoadAppSettings());
    }
    void TearDown() override
    {
        // Hooks and answers are global and may capture a test's locals, so they are replaced here
        // before another test can run them. The window goes before the state's data is freed,
        // since its panels and the loader work on that data.
        SetGetFolderDialogAnswer(nullptr);
        dlg_.reset();
        CCorvaneDlg::SetPanelFactory(nullptr);
        SetShellOpenHook([](const std::string&) { return SHELL_OK; });
        FreeAppStateData(GetAppState());
        folders_.reset();
    }
    void Start(int displaySize = 1)
    {
        AppState& s = GetAppState();
        s.SetRunMode(RUNMODE_DIDOVORED);
        // Set before the window is created; 1 to 4 choose the small, medium, large and tiny grid,
        // and with them the panel number to click on.
        s.userConfigs.DisplayThumbnailSize = displaySize;
        dlg_ = std::make_unique<CCorvaneDlg>();
        ASSERT_TRUE(dlg_->Create(RUNMODE_DIDOVORED));
        dlg_->Host().SetQuitOnDestroy(false);
        Drain();
        // Post only queues the change of panel; without the Drain after it the check below would
        // still see the panel before it.
        dlg_->Host().Post(WM_PANEL_GOTO, PANEL_SELECTPHOTO, 0);
        Drain();
        ASSERT_EQ(PANEL_SELECTPHOTO, S().currentPanel.load());
    }
    // Several passes, because a handled message can post another one that is left for the next
    // pass.
    void Drain()
    {
        for (int i = 0; i < 4; ++i)
            ProcessPendingEvents();
    }
    // The state outlives the window: a test can destroy dlg_, change the state and create a new
    // window that finds the changes.
    AppState& S() { return GetAppState(); }
    // Gives null when panel 1 is of another class, which includes the case that it does not exist.
    PanelSelectPhoto* Select() { return dynamic_cast<PanelSelectPhoto*>(dlg_->GetPanel(1)); }
    // The result tells whether the condition came true within the bound; callers assert it, so a
    // load that hangs fails the test instead of blocking it.
    bool WaitFor(const std::function<bool()>& done) { return ProcessEventsUntil(done, 60000); }

    // Clicks the middle of a control of a shown ui.def panel.
    void Click(int uiPanel, int control)
    {
        // The panel number has to be the one on show. The click goes to window coordinates, so
        // whatever lies on top at that point receives it.
        const UiControl* c = dlg_->GetUi()->GetControl(uiPanel, control);
        ASSERT_NE(nullptr, c) << uiPanel << "/" << control;
        const int x = (c->rect.left + c->rect.right) / 2, y = (c->rect.top + c->rect.bottom) / 2;
        SimulateMouse(dlg_->Host(), SimulatedMouse::Press, x, y);
        SimulateMouse(dlg_->Host(), SimulatedMouse::Release, x, y, false);
        Drain();
    }
    // The message shown now (0 for none).
    int Message()
    {
        return S().currentPanel == PANEL_MESSAGEBOX ? dlg_->GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber()
                                                    : 0;
    }
    // A message's number is also the number of its ui.def panel, which is why it can be passed to
    // Click here and why tests read message texts with Text.
    void Answer(int button = 1)
    {
        const int number = Message();
        ASSERT_NE(0, number);
        Click(number, button);
    }
    int State(int uiPanel, int control)
    {
        int state = 0;
        dlg_->GetUi()->GetControlState(&state, uiPanel, control);
        return state;
    }
    std::string Text(int uiPanel, int control)
    {
        const UiControl* c = dlg_->GetUi()->GetControl(uiPanel, control);
        // A missing control gives a text of its own, so it cannot pass for a control whose caption
        // is expected to be empty.
        return c ? c->caption : "(none)";
    }
    // The dialog chooses `folder` (with or without its subfolders).
    void AnswerFolderDialog(const std::string& folder, bool subfolders = false)
    {
        // The folder is captured by value, as the answer runs later, when the dialog opens. It
        // stays in force until it is replaced, so a second click on the button without a new
        // answer chooses the same folder again.
        SetGetFolderDialogAnswer([folder, subfolders](GetFolderDialog& d) {
            d.OnSelectionChanged(folder);
            if (subfolders)
                d.OnSubfolderBoxClicked(true);
            return kDialogConfirmed;
        });
    }
    // Saves what the window shows as a PNG of the build's artifacts/panels.
    void Screenshot(const std::string& name)
    {
        const fs::path out = fs::path(KESTROVA_BINARY_DIR) / "artifacts" / "panels";
        fs::create_directories(out);
        const std::string path = (out / name).string();
        // Stays false if the drawing callback is not run at all, so that case fails the check
        // below too.
        bool written = false;
        dlg_->Host().DrawOnScreen(
            [&](ScreenImage& screen) {
                PixelView view;
                // The view borrows the screen's pixels, so the PNG is written inside the callback,
                // while the screen image is at hand.
                view.pixels = screen.pixels;
                view.width = screen.width;
                view.height = screen.height;
                view.stride = screen.stride;
                view.bottomUp = true;
                written = WritePixelViewPng(view, path.c_str());
            },
            nullptr);
        EXPECT_TRUE(written) << path;
    }

    // Gives null when panel 2 is not an edit panel.
    PanelEditPhoto* Edit() { return dynamic_cast<PanelEditPhoto*>(dlg_->GetPanel(2)); }
    // Past the opening, so that the window has its full size (the start above leaves it at
    // the opening's), then the folder loaded and the edit panel shown.
    void StartFullSizeAndEdit(const std::string& folder)
    {
        Start();
        dlg_->Host().Post(WM_PANEL_NEXT, PANEL_OPENING, 0);
        Drain();
        LoadAndEdit(folder);
    }
    // Loads the folder through the dialog and waits for the edit panel.
    void LoadAndEdit(const std::string& folder)
    {
        // Works on the small grid only, since the button is looked up on that grid's panel. The
        // folder must hold nothing that is skipped or refused: a message would then come up before
        // the edit panel and the wait would run out.
        AnswerFolderDialog(folder);
        Click(UI_PANEL_SELECT_PHOTO, UI_SELECT_ADD_FOLDER);
        ASSERT_TRUE(WaitFor([&] { return S().currentPanel == PANEL_EDITPHOTO; }));
    }
    // Holds a button down until `done` (a generous bound), then lets it go.
    bool Hold(int uiPanel, int control, const std::function<bool()>& done)
    {
        const UiControl* c = dlg_->GetUi()->GetControl(uiPanel, control);
        const int x = (c->rect.left + c->rect.right) / 2, y = (c->rect.top + c->rect.bottom) / 2;
        SimulateMouse(dlg_->Host(), SimulatedMouse::Press, x, y);
        // The result is kept rather than asserted on the spot, so that the release below is sent
        // even when the wait fails and the button is not left pressed.
        const bool reached = WaitFor(done);
        SimulateMouse(dlg_->Host(), SimulatedMouse::Release, x, y, false);
        Drain();
        return reached;
    }
    // A hash of the window's pixels in a rectangle.
    uint64_t Area(const RECT& r)
    {
        uint64_t h = 1469598103934665603ull;
        // Right and bottom are outside the area. The pixels are folded in row by row, so the hash
        // depends on where a colour stands and not only on how often it occurs.
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                h = (h ^ dlg_->Host().ScreenPixel(x, y)) * 1099511628211ull;
        return h;
    }
    // The number is a cell of the page shown, not a photo; the two agree here because the tests
    // that use it have at most three photos on one page.
    void ClickCell(int k)
    {
        // A point of the cell that no control covers: its bottom middle.
        const RECT& r = Edit()->Cell(k);
        SimulateMouse(dlg_->Host(), SimulatedMouse::Press, (r.left + r.right) / 2, r.bottom - 3);
        SimulateMouse(dlg_->Host(), SimulatedMouse::Release, (r.left + r.right) / 2, r.bottom - 3,
                      false);
        Drain();
    }

    // Members are destroyed in reverse order, so the window still goes before the folders if
    // TearDown has not reset them.
    std::unique_ptr<TestFolders> folders_;
    std::unique_ptr<CCorvaneDlg> dlg_;
};

// Follows 48 files through both filters: the scan refuses two, the loader fails on one and 45
// reach the list. The two kinds of loss have separate messages, shown one after the other before
// the wizard moves on.
TEST_F(PhotoFlow, AFolderLoadsReportsItsSkippedFileAndMovesOn)
{
    TestFolder photos;
    WriteMixedPhotos(photos.Dir(), 45);
    PhotoSpec small;
    small.width = small.height = 100;
    ASSERT_TRUE(WritePhoto(photos.Path("small.jpg"), small));
    PhotoSpec thin;
    thin.kind = PhotoKind::Bmp;
    thin.width = 400;
    thin.height = 5;
    ASSERT_TRUE(WritePhoto(photos.Path("thin.bmp"), thin));
    // A JPEG cut short after its header: it passes the scan and fails the load.
    PhotoSpec whole;
    whole.width = 640;
    whole.height = 480;
    ASSERT_TRUE(WritePhoto(photos.Path("cut.jpg"), whole));
    // The cut leaves 700 bytes, enough for the scan to read the header and too few for the picture
    // itself.
    fs::resize_file(photos.Path("cut.jpg"), 700);
    TestFolder empty;
    WriteText(empty.Path("notes.txt"), "no photos");

    Start();
    AnswerFolderDialog(photos.Dir());
    Click(UI_PANEL_SELECT_PHOTO, UI_SELECT_ADD_FOLDER);
    // Waits for a message and not for the edit panel, which is held back until the messages are
    // answered.
    ASSERT_TRUE(WaitFor([&] { return Message() != 0; })) << "the load ends";
    EXPECT_EQ(MSG_FILES_SKIPPED, Message()) << "the cut-short photo was skipped";
    Screenshot("message-49.png");
    EXPECT_EQ(45, S().photos.Count());
    EXPECT_FALSE(dlg_->Context().photoLoader.IsStarted()) << "the thread has ended";
    Answer();
    // Then the files the scan did not take, by reason (the thin one is below the minimum
    // size too); a reason without files shows nothing.
    EXPECT_EQ(MSG_FILES_PASSED_OVER, Message());
    // Three rows, one per reason: 292 too small, 293 too narrow, 294 unreadable. Both small.jpg
    // and thin.bmp count in the first, so a file is listed under one reason even if two apply.
    EXPECT_EQ("2 smaller than the minimum size", Text(MSG_FILES_PASSED_OVER, 292));
    EXPECT_EQ("", Text(MSG_FILES_PASSED_OVER, 293));
    EXPECT_EQ("", Text(MSG_FILES_PASSED_OVER, 294));
    Screenshot("message-68.png");
    Answer();
    // The number is filled in for the time of display only. If it were written into the panel's
    // own text, the placeholder would be gone and the next message would repeat the old number.
    EXPECT_EQ("%d smaller than the minimum size", Text(MSG_FILES_PASSED_OVER, 292))
        << "the message keeps its own texts for the next time";
    EXPECT_EQ(PANEL_EDITPHOTO, S().currentPanel.load()) << "then the wizard moves on";

    // Back on the grid: the same folder again holds nothing new (the skipped file would be
    // tried again, so it goes first), an empty one no photo.
    fs::remove(photos.Path("cut.jpg"));
    dlg_->Host().Post(WM_PANEL_GOTO, PANEL_SELECTPHOTO, 0);
    Drain();
    // The dialog still answers with the first folder; its 45 photos are in the list already, so
    // nothing is added.
    Click(UI_PANEL_SELECT_PHOTO, UI_SELECT_ADD_FOLDER);
    EXPECT_EQ(MSG_NOTHING_NEW, Message());
    Screenshot("message-48.png");
    Answer();
    AnswerFolderDialog(empty.Dir());
    Click(UI_PANEL_SELECT_PHOTO, UI_SELECT_ADD_FOLDER);
    EXPECT_EQ(MSG_NO_PHOTO, Message());
    Screenshot("message-47.png");
    Answer();
    // Neither of the two fruitless attempts may change the list or leave the select panel.
    EXPECT_EQ(45, S().photos.Count());
    EXPECT_EQ(PANEL_SELECTPHOTO, S().currentPanel.load());
    EXPECT_EQ(empty.Dir(), std::string(S().getFolderPath)) << "the last folder is remembered";
}

// The two halves differ in the way in: a folder chosen in the dialog with nothing usable in it,
// then a start list in which one file of two is usable. In the first the wizard stays, in the
// second it goes on after the message.
TEST_F(PhotoFlow, FilesThatAreThereButNotTakenAreNeverNoPhotos)
{
    // A folder whose every file is refused, and a start list with one refused file beside a
    // photo: each says how many files were passed over and why.
    S().userConfigs.MinimumThumbnailSizeX = S().userConfigs.MinimumThumbnailSizeY = 40;
    TestFolder refused, listed;
    // With the minimum set to 40, both 30 x 30 photos are too small, while the 4000 x 40 picture
    // below just reaches the minimum and is refused for its shape alone.
    ASSERT_TRUE(WritePhoto(refused.Path("small1.jpg"), {PhotoKind::Jpeg, 30, 30}));
    ASSERT_TRUE(WritePhoto(refused.Path("small2.jpg"), {PhotoKind::Jpeg, 30, 30}));
    // Begins with the two bytes that open a JPEG and goes on as plain text, so it is counted as
    // unreadable, not as missing.
    WriteText(refused.Path("broken.jpg"), "\xFF\xD8 no picture");
    ASSERT_TRUE(WritePhoto(listed.Path("one.jpg"), {PhotoKind::Jpeg, 500, 400}));
    ASSERT_TRUE(WritePhoto(listed.Path("thin.bmp"), {PhotoKind::Bmp, 4000, 40}));

    Start();
    AnswerFolderDialog(refused.Dir());
    Click(UI_PANEL_SELECT_PHOTO, UI_SELECT_ADD_FOLDER);
    ASSERT_EQ(MSG_FILES_PASSED_OVER, Message()) << "in place of message 47";
    EXPECT_EQ("2 smaller than the minimum size", Text(MSG_FILES_PASSED_OVER, 292));
    EXPECT_EQ("", Text(MSG_FILES_PASSED_OVER, 293));
    EXPECT_EQ("1 not readable as photos", Text(MSG_FILES_PASSED_OVER, 294));
    Answer();
    EXPECT_EQ(0, S().photos.Count());
    EXPECT_EQ(PANEL_SELECTPHOTO, S().currentPanel.load());

    // The window is replaced while the state stays, so the minimum of 40 still holds and the photo
    // list is still empty for the second half.
    dlg_.reset();
    AppState& s = S();
    s.startPhotoCount = 2;
    // Each entry is a fixed field of 512 characters, which is the bound given to snprintf below.
    s.startPhotos = new char[2][512];
    std::snprintf(s.startPhotos[0], 512, "%s", listed.Path("thin.bmp").c_str());
    std::snprintf(s.startPhotos[1], 512, "%s", listed.Path("one.jpg").c_str());
    dlg_ = std::make_unique<CCorvaneDlg>();
    ASSERT_TRUE(dlg_->Create(RUNMODE_DIDOVORED));
    dlg_->Host().SetQuitOnDestroy(false);
    Drain();
    // The end of the opening is what sends the wizard to the select panel to load the start list;
    // before that message no load begins.
    dlg_->Host().Post(WM_PANEL_NEXT, PANEL_OPENING, 0);
    ASSERT_TRUE(WaitFor([&] { return Message() != 0; })) << "the load ends";
    EXPECT_EQ(MSG_FILES_PASSED_OVER, Message());
    EXPECT_EQ("", Text(MSG_FILES_PASSED_OVER, 292));
    EXPECT_EQ("1 too long and narrow", Text(MSG_FILES_PASSED_OVER, 293));
    EXPECT_EQ(1, s.photos.Count());
    Answer();
    EXPECT_EQ(PANEL_EDITPHOTO, s.currentPanel.load()) << "the wizard moves on once it is read";
}

// Stops the loader in mid-run, where a half-finished entry would show. The photos are small but
// many, so the run is still going when the stop button is clicked.
TEST_F(PhotoFlow, StopDuringALongLoadKeepsAConsistentList)
{
    TestFolder photos;
    WriteMixedPhotos(photos.Dir(), 500, 330, 330);
    Start();
    // The trailing slash makes sure that a folder given with one is loaded as well.
    AnswerFolderDialog(photos.Dir() + "/");
    Click(UI_PANEL_SELECT_PHOTO, UI_SELECT_ADD_FOLDER);
    // Loading is already under way when Click returns, since Click drains the queue before it
    // does.
    ASSERT_TRUE(Select()->IsLoading());
    EXPECT_EQ(UI_PANEL_LOADING, dlg_->GetUi()->GetTopPanel()) << "the overlay is up";
    Screenshot("loading-overlay.png");
    // Stopped once its first page is full, the run has photos to keep however slow the
    // machine is.
    PhotoLoaderJob* job = dlg_->Context().photoLoader.Job();
    ASSERT_NE(nullptr, job);
    // The second page request comes when the first page is full, so at least one page of photos is
    // in the list by then.
    ASSERT_TRUE(WaitFor([&] { return job->PageRequests() >= 2; }));
    Click(UI_PANEL_LOADING, UI_LOADING_STOP);
    // The stop is only a request to the loader's thread, so the end of the run has to be waited
    // for before the list is read.
    ASSERT_TRUE(WaitFor([&] { return !Select()->IsLoading(); }));
    EXPECT_FALSE(dlg_->Context().photoLoader.IsStarted()) << "no thread is left";
    const int n = S().photos.Count();
    EXPECT_GT(n, 0);
    EXPECT_LT(n, 500) << "the load ended early";
    // Whatever number was reached, the entries must be whole: a path, the size as read, and
    // ordinals from 1 up without a gap.
    for (int i = 0; i < n; ++i) {
        const PhotoEntry& p = S().photos[i];
        ASSERT_NE('\0', p.path[0]) << i;
        EXPECT_EQ(330, p.width) << i;
        EXPECT_EQ(i + 1, p.ordinal) << i;
    }
}

// Loads the same 45 photos once per grid size and works each scroll control through clicks, so the
// expected numbers can be compared from size to size.
TEST_F(PhotoFlow, PagingOverTheFourGridSizes)
{
    TestFolder photos;
    WriteMixedPhotos(photos.Dir(), 45);
    // The first number on the last page is maxTop times columns plus 1, such as 9 * 4 + 1 = 37.
    // The marked tenth counts from 0 and agrees with ten times the top row over the total rows,
    // rounded down: 90 / 12 gives 7.
    const struct {
        int size, uiPanel, columns, maxTop, firstOnLastPage, markedAtLastPage;
        const char* shot;
    } grids[] = {
        {1, 2, 5, 8, 41, 8, "grid-small.png"},
        {2, 3, 4, 9, 37, 7, "grid-medium.png"},
        {3, 4, 3, 14, 43, 9, "grid-large.png"},
        {4, 31, 7, 5, 36, 7, "grid-tiny.png"},
    };
    for (const auto& g : grids) {
        SCOPED_TRACE(g.shot);
        // The old window has to go before the state's data is freed. Freeing also empties the
        // photo list, without which the next round would find nothing new to load.
        dlg_.reset();
        FreeAppStateData(S());
        Start(g.size);
        AnswerFolderDialog(photos.Dir());
        // LoadAndEdit cannot be used here: the button belongs to the panel of the grid size under
        // test.
        Click(g.uiPanel, UI_SELECT_ADD_FOLDER);
        ASSERT_TRUE(WaitFor([&] { return S().currentPanel == PANEL_EDITPHOTO; }));
        ASSERT_EQ(45, S().photos.Count());
        dlg_->Host().Post(WM_PANEL_GOTO, PANEL_SELECTPHOTO, 0);
        Drain();
        PanelSelectPhoto* panel = Select();
        ASSERT_EQ(g.columns, panel->Columns());
        // Needed for the last page, where cells beyond photo 45 must have empty labels: the small
        // grid shows 41 to 45 and leaves fifteen of its twenty cells blank.
        const int cells = panel->Columns() * panel->Rows();
        EXPECT_EQ("1", Text(g.uiPanel, UiGridLabelId(0)));
        Screenshot(g.shot);

        // Page down to the end: the last page's labels, the buttons and the marked tenth.
        for (int i = 0; i < 20 && State(g.uiPanel, kScrollPageDown) != UI_DISABLE; ++i)
            Click(g.uiPanel, kScrollPageDown);
        EXPECT_EQ(g.maxTop, panel->TopRow());
        for (int k = 0; k < cells; ++k) {
            const int number = g.firstOnLastPage + k;
            EXPECT_EQ(number <= 45 ? std::to_string(number) : "", Text(g.uiPanel, UiGridLabelId(k)))
                << k;
        }
        EXPECT_EQ(UI_DISABLE, State(g.uiPanel, kScrollPageDown));
        EXPECT_EQ(UI_DISABLE, State(g.uiPanel, kScrollRowDown));
        EXPECT_EQ(UI_NORMAL, State(g.uiPanel, kScrollRowUp));
        EXPECT_EQ(UI_NORMAL, State(g.uiPanel, kScrollPageUp));
        for (int t = 0; t < 10; ++t)
            EXPECT_EQ(t == g.markedAtLastPage ? UI_FOCUS : UI_NORMAL,
                      State(g.uiPanel, kFirstTenthButton + t))
                << t;
        // Row down at the end stays; row up moves one row.
        Click(g.uiPanel, kScrollRowDown);
        EXPECT_EQ(g.maxTop, panel->TopRow());
        Click(g.uiPanel, kScrollRowUp);
        EXPECT_EQ(g.maxTop - 1, panel->TopRow());

        // Every tenth: the first goes to the top; a tenth short of the last page is then the
        // marked one when the list has ten rows or more.
        const int totalRows = (45 + g.columns - 1) / g.columns;
        for (int t = 0; t < 10; ++t) {
            Click(g.uiPanel, kFirstTenthButton + t);
            const int row = panel->TopRow();
            EXPECT_LE(row, g.maxTop) << t;
            if (t == 0) {
                EXPECT_EQ(0, row);
                EXPECT_EQ("1", Text(g.uiPanel, UiGridLabelId(0)));
            }
            // Same limits as the rule itself: with fewer than ten rows several buttons lead to one
            // row, and a tenth cut off at the last page may be marked as another.
            if (row < g.maxTop && totalRows >= 10) {
                EXPECT_EQ(UI_FOCUS, State(g.uiPanel, kFirstTenthButton + t)) << t;
            }
        }
        // The wheel: one notch towards the user from the top moves one row down.
        Click(g.uiPanel, kFirstTenthButton);
        SimulateWheel(dlg_->Host(), -120, 100, 200);
        Drain();
        EXPECT_EQ(1, panel->TopRow());
        // Two notches up from row 1 ask for row -1, and the list has to stop at 0.
        SimulateWheel(dlg_->Host(), 240, 100, 200);
        Drain();
        EXPECT_EQ(0, panel->TopRow()) << "never above the top";
    }
}

// Follows the copy counts from the buttons to labels, total, check marks and the steps that open
// or close with them. The order matters: each part starts from the counts and the selected photo
// the last one left.
TEST_F(PhotoFlow, CopiesMarksAndTheNextGate)
{
    TestFolder photos;
    WriteMixedPhotos(photos.Dir(), 3);
    Start();
    // Next is also closed when no printer is chosen, so a name is needed for the copies alone to
    // decide its state.
    if (S().printSettings.driverName[0] == '\0')
        std::snprintf(S().printSettings.driverName, sizeof S().printSettings.driverName, "File");
    LoadAndEdit(photos.Dir());
    PanelEditPhoto* edit = Edit();
    ASSERT_NE(nullptr, edit);
    const int grid = UI_PANEL_EDIT_PHOTO;
    // The comparison of pixels below means something only while check marks are drawn at all.
    EXPECT_TRUE(edit->HasCheckMark());
    EXPECT_EQ("3", Text(grid, UI_EDIT_TOTAL));
    Screenshot("edit-grid.png");

    // Selecting the second photo moves the frame; minus takes its copy and its check mark.
    ClickCell(1);
    EXPECT_EQ(1, edit->Selected());
    EXPECT_EQ("2", Text(edit->FramePanel(), UI_FRAME_NUMBER));
    const RECT cell = edit->Cell(1);
    // The 20 x 20 corner of the cell that holds the check mark; a larger area would take in more
    // than the mark.
    const RECT markArea{cell.left, cell.top, cell.left + 20, cell.top + 20};
    const uint64_t marked = Area(markArea);
    Click(grid, UI_COPY_MINUS);
    EXPECT_EQ(0, S().photos[1].copies);
    EXPECT_EQ("2", Text(grid, UI_EDIT_TOTAL));
    EXPECT_EQ("x 0  ", Text(grid, UiGridCopiesLabelId(1)));
    EXPECT_NE(marked, Area(markArea)) << "the check mark went";
    Click(grid, UI_COPY_MINUS);
    EXPECT_EQ(0, S().photos[1].copies) << "never below 0";
    Click(grid, UI_COPY_PLUS);
    EXPECT_EQ(marked, Area(markArea)) << "and came back";

    // Set all to 0: Next and the later steps close; one plus opens them again.
    const int layoutStep = S().defaultControlStates[3];
    Click(grid, UI_EDIT_SET_ALL);
    ASSERT_EQ(EDIT_SET_ALL, edit->Mode());
    Screenshot("dialog-set-all.png");
    Click(UI_PANEL_SET_ALL, UI_SET_ALL_MINUS);
    EXPECT_EQ(0, edit->SetAllCount());
    Click(UI_PANEL_SET_ALL, UI_MSG_BUTTON1);
    EXPECT_EQ(EDIT_GRID, edit->Mode());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(0, S().photos[i].copies);
    EXPECT_EQ(UI_DISABLE, State(grid, CMD_NEXT));
    EXPECT_EQ(UI_DISABLE, S().defaultControlStates[3]);
    EXPECT_EQ(UI_DISABLE, S().defaultControlStates[5]);
    EXPECT_EQ(UI_DISABLE, State(grid, 12));
    EXPECT_EQ(UI_DISABLE, State(grid, 13));
    // One copy of the selected photo is enough to reopen the steps, although the other two stay at
    // 0.
    Click(grid, UI_COPY_PLUS);
    EXPECT_EQ(UI_NORMAL, State(grid, CMD_NEXT));
    EXPECT_EQ(layoutStep, S().defaultControlStates[3]) << "the saved step states are back";

    // Held buttons repeat and stop at 99 and at 0.
    ASSERT_TRUE(Hold(grid, UI_COPY_PLUS, [&] { return S().photos[1].copies == 99; }));
    Drain();
    // Read again after the release: a repeat that was still queued must not carry the count past
    // 99.
    EXPECT_EQ(99, S().photos[1].copies);
    EXPECT_EQ("x 99 ", Text(grid, UiGridCopiesLabelId(1)));
    ASSERT_TRUE(Hold(grid, UI_COPY_MINUS, [&] { return S().photos[1].copies == 0; }));
    EXPECT_EQ(0, S().photos[1].copies);
    // Neither timer may go on once the buttons are up.
    EXPECT_FALSE(dlg_->Host().IsTimerActive(1014));
    EXPECT_FALSE(dlg_->Host().IsTimerActive(1015));

    // The set-all count runs from 0 to 99 and OK sets every photo.
    Click(grid, UI_EDIT_SET_ALL);
    ASSERT_TRUE(Hold(UI_PANEL_SET_ALL, UI_SET_ALL_PLUS, [&] { return edit->SetAllCount() == 99; }));
    EXPECT_EQ(99, edit->SetAllCount());
    ASSERT_TRUE(Hold(UI_PANEL_SET_ALL, UI_SET_ALL_MINUS, [&] { return edit->SetAllCount() == 0; }));
    EXPECT_EQ(0, edit->SetAllCount());
    // The count stands at 0 after the hold, so two clicks make 2, and three photos with two copies
    // each give the total of 6.
    Click(UI_PANEL_SET_ALL, UI_SET_ALL_PLUS);
    Click(UI_PANEL_SET_ALL, UI_SET_ALL_PLUS);
    Click(UI_PANEL_SET_ALL, UI_MSG_BUTTON1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(2, S().photos[i].copies);
    EXPECT_EQ("6", Text(grid, UI_EDIT_TOTAL));
}

// 0xRRGGBB of a picture's pixel (top-down coordinates).
uint32_t PixelOf(const DibImage& picture, int x, int y)
{
    // Rows are stored from the bottom up, so y = 0 of a picture ten rows high is the tenth row in
    // memory. The stride includes the padding of a row: three pixels take nine bytes but twelve in
    // memory. Within a pixel the order is blue, green, red.
    const int h = picture.header.biHeight;
    const size_t stride = GetDibStride(static_cast<size_t>(picture.header.biWidth) * 24);
    const uint8_t* p = picture.pixels + static_cast<size_t>(h - 1 - y) * stride + x * 3;
    return (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

bool SamePictures(const DibImage& a, const DibImage& b)
{
    // Sizes are compared first; the loops below read both pictures with the sides of the first.
    if (a.header.biWidth != b.header.biWidth || a.header.biHeight != b.header.biHeight)
        return false;
    for (int y = 0; y < a.header.biHeight; ++y)
        for (int x = 0; x < a.header.biWidth; ++x)
            if (PixelOf(a, x, y) != PixelOf(b, x, y))
                return false;
    return true;
}

DibImage PictureOfSurface(const DibSurface& s)
{
    // Borrows the surface's pixels and owns nothing: it must not be passed to FreeDibImage and is
    // valid only while the surface exists.
    DibImage d;
    d.pixels = s.pixels;
    d.header = s.header;
    return d;
}

// Draws each thumbnail a second time into a surface of its own, with the same cell rectangle, and
// compares it with the window pixel by pixel.
TEST_F(PhotoFlow, GridCellsAreTheTurnedThumbnails)
{
    TestFolder photos;
    WriteMixedPhotos(photos.Dir(), 3);
    Start();
    LoadAndEdit(photos.Dir());
    // Set straight in the list, past the dialog; going back to the select panel makes it draw the
    // cells with the new turn.
    S().photos[0].rotation = 90;
    dlg_->Host().Post(WM_PANEL_GOTO, PANEL_SELECTPHOTO, 0);
    Drain();
    PanelSelectPhoto* select = Select();
    for (int k = 0; k < 3; ++k) {
        const PhotoEntry& p = S().photos[k];
        const RECT cell = select->Cell(k);
        DibSurface expected;
        // Large enough to hold the cells at their window coordinates, so one pair of x and y
        // serves both pictures.
        ASSERT_EQ(0, CreateDibSurface(&expected, SIZE{780, 550}, 24));
        int32_t size[2] = {p.thumbnailWidth, p.thumbnailHeight};
        ASSERT_EQ(0, DrawThumbnail(expected.dc, cell, p.rotation, size, p.cachePath, p.path,
                                   p.cameraOrientation, nullptr));
        // A quarter turn swaps the sides, because the stored width and height are those of the
        // thumbnail before the turn.
        const bool turned = p.rotation == 90;
        const int w = turned ? p.thumbnailHeight : p.thumbnailWidth;
        const int h = turned ? p.thumbnailWidth : p.thumbnailHeight;
        // Only the centred picture is compared; around it the window has its panel background,
        // which the fresh surface lacks.
        const int left = cell.left + (cell.right - cell.left - w) / 2;
        const int top = cell.top + (cell.bottom - cell.top - h) / 2;
        int differing = 0;
        const DibImage picture = PictureOfSurface(expected);
        for (int y = top; y < top + h; ++y)
            for (int x = left; x < left + w; ++x)
                differing += PixelOf(picture, x, y) != dlg_->Host().ScreenPixel(x, y) ? 1 : 0;
        EXPECT_EQ(0, differing) << "cell " << k;
        if (turned) {
            // Guards the test itself: had the turn been ignored, both drawings could still agree.
            EXPECT_GT(h, w) << "a landscape photo stands after a quarter turn";
        }
        // The surface is released by hand in each round.
        DestroyDibSurface(&expected);
    }
}

// A preview as top-down R, G, B with its sides.
struct ShownPicture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
// Copies the pixels out, so the result stays usable after the dialog has closed or drawn another
// photo on the same preview surface.
ShownPicture ShownOf(const DibSurface& surface)
{
    const DibImage d = PictureOfSurface(surface);
    ShownPicture shown{d.header.biWidth, d.header.biHeight, {}};
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            const uint32_t p = PixelOf(d, x, y);
            shown.rgb.insert(shown.rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
        }
    return shown;
}
// Equal sides and pixels within the noise of two compressions and a turn.
void ExpectAlike(const ShownPicture& a, const ShownPicture& b)
{
    // Must hold before the pixels are compared, as both buffers are read with the sides of the
    // first. The last check also rules out two empty pictures passing as alike.
    ASSERT_EQ(a.width, b.width);
    ASSERT_EQ(a.height, b.height);
    ASSERT_GT(a.width, 0);
    EXPECT_LE(LargestBlockDifference(a.rgb.data(), b.rgb.data(), a.width, a.height,
                                     size_t(a.width) * 3, 4),
              24);
}

// One picture is stored three ways: upright, and with its pixels rearranged for orientations 5 and
// 6 together with the matching tag. Reading the tag correctly makes all three look the same in
// both dialogs, with and without a turn by hand. The comparison allows some noise because each
// file is compressed separately.
TEST_F(PhotoFlow, TaggedPhotosShowInTheEditAndInformationDialogsAsTheSamePhotosStoredUpright)
{
    // A mirrored and a turned orientation in two placements, and the picture stored upright.
    TestFolder photos;
    // The sides differ, so a missed quarter turn shows in the width and height already.
    const OrientedPicture picture = UprightTestPicture(480, 360);
    ASSERT_TRUE(WriteOrientedJpeg(photos.Path("a-5.jpg"), StoredForOrientation(picture, 5), 5,
                                  ExifPlacement{false, true, true}));
    ASSERT_TRUE(WriteOrientedJpeg(photos.Path("b-6.jpg"), StoredForOrientation(picture, 6), 6,
                                  ExifPlacement{true, false, false}));
    ASSERT_TRUE(WriteOrientedJpeg(photos.Path("c-upright.jpg"), picture, 0,
                                  ExifPlacement{true, false, false}));
    Start();
    LoadAndEdit(photos.Dir());
    ASSERT_EQ(3, S().photos.Count());
    // The place in the list is looked up by the first letter of the file name, so the test does
    // not depend on how the photos are sorted.
    int at[3] = {}; // a-5, b-6, c-upright
    for (int i = 0; i < 3; ++i)
        at[S().photos[i].fileName[0] - 'a'] = i;
    PanelEditPhoto* edit = Edit();
    // What the correction dialog (with `turn` chosen by hand; -1 none) and the information
    // dialog show of photo k.
    const auto previews = [&](int k, int turn, ShownPicture* correction,
                              ShownPicture* information) {
        ClickCell(k);
        Click(UI_PANEL_EDIT_PHOTO, UI_EDIT_CORRECTION);
        ASSERT_EQ(EDIT_CORRECTION, edit->Mode());
        if (turn >= 0) {
            Click(UI_PANEL_CORRECTION, kCorrManualRotation);
            // The turn is given in degrees and the buttons count quarter turns: 90 / 90 = 1 picks
            // the second button.
            Click(UI_PANEL_CORRECTION, kCorrRotation0 + turn / 90);
            ASSERT_EQ(turn, edit->EditCopy().rotation);
        }
        *correction = ShownOf(edit->PreviewSurface());
        // Closed without Apply, so the turn by hand stays in the dialog's copy and the photo comes
        // up unturned the next time.
        Click(UI_PANEL_CORRECTION, UI_CORR_CLOSE);
        Click(UI_PANEL_EDIT_PHOTO, UI_EDIT_INFORMATION);
        ASSERT_EQ(EDIT_INFORMATION, edit->Mode());
        *information = ShownOf(edit->PreviewSurface());
        Click(UI_PANEL_EDIT_INFO, UI_INFO_CLOSE);
    };
    for (int turn : {-1, 90}) {
        ShownPicture uprightCorrection, uprightInformation;
        // The upright photo is shown first in each round, because its pictures are what the tagged
        // ones are measured against.
        previews(at[2], turn, &uprightCorrection, &uprightInformation);
        // Both sides are true or false together: without a turn the picture is wider than high,
        // after 90 degrees it is not.
        EXPECT_EQ(turn<0, uprightCorrection.width> uprightCorrection.height);
        for (int k : {at[0], at[1]}) {
            SCOPED_TRACE(std::string(S().photos[k].fileName) + " turned " + std::to_string(turn));
            // The information block gives the upright photo's size.
            EXPECT_EQ(480, S().photos[k].width);
            EXPECT_EQ(360, S().photos[k].height);
            ShownPicture correction, information;
            previews(k, turn, &correction, &information);
            ExpectAlike(correction, uprightCorrection);
            ExpectAlike(information, uprightInformation);
        }
    }
    // Letting go of the manual turn brings the camera's geometry back, not the stored pixels.
    ClickCell(at[1]);
    Click(UI_PANEL_EDIT_PHOTO, UI_EDIT_CORRECTION);
    Click(UI_PANEL_CORRECTION, kCorrManualRotation);
    Click(UI_PANEL_CORRECTION, kCorrRotation0 + 3);
    // The second click on the box unticks it, which has to undo the three-quarter turn chosen in
    // between.
    Click(UI_PANEL_CORRECTION, kCorrManualRotation);
    EXPECT_EQ(0, edit->EditCopy().rotation);
    // Taken before the dialog closes, as the preview is reused for the next photo.
    const ShownPicture reset = ShownOf(edit->PreviewSurface());
    Click(UI_PANEL_CORRECTION, UI_CORR_CLOSE);
    ShownPicture uprightCorrection, unused;
    previews(at[2], -1, &uprightCorrection, &unused);
    ExpectAlike(reset, uprightCorrection);
}

// Takes two photos through the correction dialog: one too wide to be shown whole, which has to be
// panned, and one of usual shape. The later parts rely on the stored settings and the selection
// left by the earlier ones.
TEST_F(PhotoFlow, CorrectionDialogFitsPansRendersAndStores)
{
    TestFolder photos;
    PhotoSpec wide;
    wide.width = 4000;
    wide.height = 1000;
    ASSERT_TRUE(WritePhoto(photos.Path("a-wide.jpg"), wide));
    PhotoSpec usual;
    usual.width = 3000;
    usual.height = 2000;
    usual.seed = 3;
    ASSERT_TRUE(WritePhoto(photos.Path("b-usual.jpg"), usual));
    Start();
    S().userConfigs.ThumbnailSortKind = 2; // by path: a-wide first
    LoadAndEdit(photos.Dir());
    PanelEditPhoto* edit = Edit();
    // Where the wide photo landed is read from the list, and each later step follows from this
    // index instead of assuming it is 0.
    const int wideAt = std::string(S().photos[0].fileName) == "a-wide.jpg" ? 0 : 1;
    ClickCell(wideAt);
    Click(UI_PANEL_EDIT_PHOTO, UI_EDIT_CORRECTION);
    ASSERT_EQ(EDIT_CORRECTION, edit->Mode());
    EXPECT_FALSE(edit->FitPreview()) << "4000 x 1000 is more than twice as wide as high";
    int32_t fit = -1;
    dlg_->GetUi()->GetControlValue(&fit, UI_PANEL_CORRECTION, kCorrFit);
    EXPECT_EQ(0, fit);
    EXPECT_EQ(1760, edit->PreviewSurface().header.biWidth);
    EXPECT_EQ(UI_DISABLE, State(UI_PANEL_CORRECTION, kPanUp));
    EXPECT_EQ(UI_DISABLE, State(UI_PANEL_CORRECTION, kPanDown));
    // From the middle the end is four clicks away; the bound of 20 only keeps a button that stays
    // enabled from looping for ever.
    for (int i = 0; i < 20 && State(UI_PANEL_CORRECTION, kPanRightOrDown) != UI_DISABLE; ++i)
        Click(UI_PANEL_CORRECTION, kPanRightOrDown);
    EXPECT_EQ(1760 - 440, edit->Pan().x) << "the right end";
    Screenshot("dialog-correction-panned.png");
    for (int i = 0; i < 20 && State(UI_PANEL_CORRECTION, kPanLeftOrUp) != UI_DISABLE; ++i)
        Click(UI_PANEL_CORRECTION, kPanLeftOrUp);
    EXPECT_EQ(0, edit->Pan().x) << "the left end";

    // The preview is the correction of the read picture, then its turn.
    Click(UI_PANEL_CORRECTION, kCorrManualRotation);
    Click(UI_PANEL_CORRECTION, kCorrRotation0 + 1);
    EXPECT_EQ(90, edit->EditCopy().rotation);
    {
        // The expected preview is built here in the same order as the dialog's, correction first
        // and turn second, and then compared exactly.
        DibImage corrected{}, turned{};
        ASSERT_EQ(0, ApplyPhotoCorrection(&corrected, edit->PreviewPicture(), edit->EditCopy(),
                                          S().photos));
        ASSERT_EQ(0, ApplyImageOperation(&turned, corrected, 90));
        EXPECT_TRUE(SamePictures(turned, PictureOfSurface(edit->PreviewSurface())));
        // Both pictures belong to the test and are freed here, unlike the preview, which stays
        // with the panel.
        FreeDibImage(&corrected);
        FreeDibImage(&turned);
    }
    // Apply: the photo takes the copy's settings and turn.
    Click(UI_PANEL_CORRECTION, kCorrSceneBox);
    EXPECT_EQ(1, edit->EditCopy().correction.kind);
    EXPECT_EQ(1, edit->EditCopy().correction.sceneMode);
    Click(UI_PANEL_CORRECTION, UI_CORR_APPLY);
    EXPECT_EQ(90, S().photos[wideAt].rotation);
    // The flag goes with the angle: it tells a turn chosen by hand from a photo that merely has a
    // rotation of 0.
    EXPECT_EQ(1, S().photos[wideAt].userRotation);
    EXPECT_EQ(1, S().photos[wideAt].correction.sceneMode);

    // The next photo opens fitted.
    Click(UI_PANEL_CORRECTION, wideAt == 0 ? UI_CORR_NEXT : UI_CORR_PREVIOUS);
    // With two photos the neighbour is 1 - wideAt, and whether Next or Previous leads to it
    // depends on the same index.
    EXPECT_EQ(1 - wideAt, edit->EditIndex());
    // The panned view of the wide photo must not carry over; each photo's own shape decides again.
    EXPECT_TRUE(edit->FitPreview());
    EXPECT_EQ(UI_DISABLE, State(UI_PANEL_CORRECTION, wideAt == 0 ? UI_CORR_NEXT : UI_CORR_PREVIOUS))
        << "no photo beyond this one";
    Screenshot("dialog-correction-fitted.png");
    // Apply to all with the camera's data reaches no photo without it; kind 1 reaches all.
    Click(UI_PANEL_CORRECTION, UI_CORR_APPLY_ALL);
    PhotoRecord camera = edit->EditCopy();
    camera.correction = PhotoCorrection{2, 0, 0, 0, 0};
    // Saved first, since the call below is expected to leave both photos as they are.
    const PhotoCorrection before0 = S().photos[0].correction, before1 = S().photos[1].correction;
    // An index of -1 addresses all photos. Kind 2 needs the camera's own data, which neither photo
    // has, so both are passed over.
    edit->StoreCorrection(camera, -1);
    EXPECT_EQ(before0.kind, S().photos[0].correction.kind);
    EXPECT_EQ(before1.kind, S().photos[1].correction.kind);
    // Kind 1 has no such condition; the scene value 2 was not used before, so finding it proves
    // that this call stored it.
    camera.correction = PhotoCorrection{1, 1, 1, -1, 2};
    edit->StoreCorrection(camera, -1);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(2, S().photos[i].correction.sceneMode) << i;

    Click(UI_PANEL_CORRECTION, UI_CORR_CLOSE);
    EXPECT_EQ(EDIT_GRID, edit->Mode());
    EXPECT_EQ(1 - wideAt, edit->Selected()) << "the photo last shown is selected";

    // A photo whose file went after the load: message 50, and the dialog stays closed.
    std::filesystem::remove(S().photos[0].path);
    // The photo is still in the list with its thumbnail, and only opening it needs the file, which
    // is when its absence comes out.
    ClickCell(0);
    Click(UI_PANEL_EDIT_PHOTO, UI_EDIT_CORRECTION);
    EXPECT_EQ(MSG_ERROR, Message());
    Screenshot("message-50.png");
    Answer();
    EXPECT_EQ(EDIT_GRID, edit->Mode());
    EXPECT_NE(UI_PANEL_CORRECTION, dlg_->GetUi()->GetTopPanel());
}

TEST_F(PhotoFlow, InformationDialogShowsThePhotoAndStopsAtTheEnds)
{
    TestFolder photos;
    WriteMixedPhotos(photos.Dir(), 3);
    Start();
    LoadAndEdit(photos.Dir());
    PanelEditPhoto* edit = Edit();
    Click(UI_PANEL_EDIT_PHOTO, UI_EDIT_INFORMATION);
    ASSERT_EQ(EDIT_INFORMATION, edit->Mode());
    // A 640 x 480 photo is shown whole, with its longer side brought to 440.
    EXPECT_EQ(440, edit->PreviewSurface().header.biWidth);
    Screenshot("dialog-information.png");
    Click(UI_PANEL_EDIT_INFO, UI_INFO_PREVIOUS);
    EXPECT_EQ(0, edit->EditIndex()) << "no photo before the first";
    // Five clicks for two possible moves: the extra three must do nothing, neither wrap round to
    // the first photo nor run past the list.
    for (int i = 0; i < 5; ++i)
        Click(UI_PANEL_EDIT_INFO, UI_INFO_NEXT);
    EXPECT_EQ(2, edit->EditIndex()) << "the next button stops at the last photo";
    Click(UI_PANEL_EDIT_INFO, UI_INFO_CLOSE);
    EXPECT_EQ(EDIT_GRID, edit->Mode());
}

// Compares the drawn file name by its pixels, since it is painted on the window and is not the
// caption of a control.
TEST_F(PhotoFlow, InformationFollowsThePhotoShownAndCloseKeepsIt)
{
    TestFolder photos;
    WriteMixedPhotos(photos.Dir(), 3);
    StartFullSizeAndEdit(photos.Dir());
    PanelEditPhoto* edit = Edit();
    ASSERT_EQ(0, edit->Selected());
    // The block's file name row, where the dialog shows it beside its preview.
    const UiControl* first = dlg_->GetUi()->GetControl(UI_PANEL_EDIT_PHOTO, 250);
    ASSERT_NE(nullptr, first);
    // One text row, 14 high, starting 60 to the right of the label's left edge so that the label,
    // the same for each photo, is left out.
    const RECT nameRow{first->rect.left + 60, first->rect.top, 772, first->rect.top + 14};
    Click(UI_PANEL_EDIT_PHOTO, UI_EDIT_INFORMATION);
    const uint64_t firstPhoto = Area(nameRow);
    Click(UI_PANEL_EDIT_INFO, UI_INFO_NEXT);
    Click(UI_PANEL_EDIT_INFO, UI_INFO_NEXT);
    ASSERT_EQ(2, edit->EditIndex());
    const uint64_t thirdPhoto = Area(nameRow);
    EXPECT_NE(firstPhoto, thirdPhoto) << "the information names the photo shown";
    Click(UI_PANEL_EDIT_INFO, UI_INFO_PREVIOUS);
    Click(UI_PANEL_EDIT_INFO, UI_INFO_NEXT);
    // Going away and coming back has to give identical pixels; remains of the other name under the
    // text would change the hash.
    EXPECT_EQ(thirdPhoto, Area(nameRow));
    Click(UI_PANEL_EDIT_INFO, UI_INFO_CLOSE);
    ASSERT_EQ(EDIT_GRID, edit->Mode());
    EXPECT_EQ(2, edit->Selected()) << "the photo moved to stays chosen";
    EXPECT_EQ("3", Text(edit->FramePanel(), UI_FRAME_NUMBER));
    // The same rectangle is read with the dialog closed, so the grid panel must draw the row in
    // the same place and with the same text.
    EXPECT_EQ(thirdPhoto, Area(nameRow)) << "the grid's block describes the chosen photo";
}

// Clicks through queued input as the window system gives it: the pointer moves onto the
// control, presses and lets go there.
void QueueClickOn(WindowHost& host, const UiControl& c)
{
    // Queued and not sent directly: nothing happens until the caller drains the queue, so further
    // input can be lined up behind the click. The move comes first, as a real pointer cannot press
    // a control without getting there.
    const int x = (c.rect.left + c.rect.right) / 2, y = (c.rect.top + c.rect.bottom) / 2;
    QueueSimulatedMouse(host, SimulatedMouse::Move, x, y, false);
    QueueSimulatedMouse(host, SimulatedMouse::Press, x, y);
    QueueSimulatedMouse(host, SimulatedMouse::Release, x, y, false);
}

// Each case clicks a button and then takes the pointer away in a different manner. Afterwards the
// button must be normal both in its stored state and in its pixels, because either of them can lag
// behind the other.
TEST_F(PhotoFlow, ClickedButtonsAreLitOnlyWhileThePointerIsOnThem)
{
    TestFolder photos;
    WriteMixedPhotos(photos.Dir(), 3);
    StartFullSizeAndEdit(photos.Dir());
    UtilUI* ui = dlg_->GetUi();
    WindowHost& host = dlg_->Host();
    const int grid = UI_PANEL_EDIT_PHOTO;
    // The control is looked up at the time of the click, on the panel that is on show by then.
    auto on = [&](int panel, int control) { QueueClickOn(host, *ui->GetControl(panel, control)); };
    const POINT nothing{400, 525}; // below the grid, on no button
    // The follow-up is a function because it may only be queued once the click has been handled;
    // Cancel and Close belong to panels that the click opens. Each case has to end on the edit
    // panel again, where the next one starts.
    const struct {
        const char* name;
        int control;                // the button clicked on the grid panel
        std::function<void()> then; // queued after the click
    } cases[] = {
        {"+ Copy, then the pointer goes to no control", UI_COPY_PLUS,
         [&] { QueueSimulatedMouse(host, SimulatedMouse::Move, nothing.x, nothing.y, false); }},
        {"- Copy, then the pointer goes onto + Copy", UI_COPY_MINUS,
         [&] {
             const UiControl* plus = ui->GetControl(grid, UI_COPY_PLUS);
             QueueSimulatedMouse(host, SimulatedMouse::Move, plus->rect.left + 3,
                                 plus->rect.top + 3, false);
         }},
        {"+ Copy, then the pointer leaves the window", UI_COPY_PLUS,
         [&] { QueueSimulatedLeave(host); }},
        {"Settings, then its panel's Cancel", CMD_CONFIG,
         [&] { on(UI_PANEL_CONFIG, UI_CONFIG_CANCEL); }},
        {"Details..., then its Close", UI_EDIT_INFORMATION,
         [&] { on(UI_PANEL_EDIT_INFO, UI_INFO_CLOSE); }},
        {"Back, then Next on the select-photo panel", CMD_BACK,
         [&] { on(UI_PANEL_SELECT_PHOTO, CMD_NEXT); }},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(PANEL_EDITPHOTO, S().currentPanel.load()) << c.name;
        const UiControl* button = ui->GetControl(grid, c.control);
        ASSERT_NE(nullptr, button) << c.name;
        // Taken before the click, as the picture the button has to return to.
        const uint64_t normal = Area(button->rect);
        ASSERT_EQ(UI_NORMAL, State(grid, c.control)) << c.name;
        on(grid, c.control);
        Drain();
        // Settings, Details and Back leave the grid at once, so the lit state can be seen only for
        // the two copy buttons.
        if (S().currentPanel == PANEL_EDITPHOTO && Edit()->Mode() == EDIT_GRID) {
            EXPECT_EQ(UI_FOCUS, State(grid, c.control)) << c.name << ": lit under the pointer";
            EXPECT_NE(normal, Area(button->rect)) << c.name;
        }
        c.then();
        Drain();
        ASSERT_EQ(PANEL_EDITPHOTO, S().currentPanel.load()) << c.name;
        EXPECT_EQ(UI_NORMAL, State(grid, c.control)) << c.name;
        EXPECT_EQ(normal, Area(button->rect)) << c.name << ": drawn as before the click";
        // Matters most for the case that ends on + Copy: a pointer resting there without a press
        // must not light it.
        EXPECT_EQ(UI_NORMAL, State(grid, UI_COPY_PLUS)) << c.name << ": + Copy never lit by a move";
    }
}

// Button 1 of the message confirms. With the list empty, the way forward closes through Next and
// through the step buttons alike, and the labels go blank.
TEST_F(PhotoFlow, ClearAllAsksFirstAndEmptiesTheGrid)
{
    TestFolder photos;
    WriteMixedPhotos(photos.Dir(), 3);
    Start();
    LoadAndEdit(photos.Dir());
    dlg_->Host().Post(WM_PANEL_GOTO, PANEL_SELECTPHOTO, 0);
    Drain();
    Click(UI_PANEL_SELECT_PHOTO, UI_SELECT_CLEAR_ALL);
    ASSERT_EQ(MSG_CLEAR_ALL, Message());
    Screenshot("message-36.png");
    Answer(1);
    EXPECT_EQ(0, S().photos.Count());
    EXPECT_EQ(UI_DISABLE, State(UI_PANEL_SELECT_PHOTO, CMD_NEXT));
    for (int step : {11, 12, 13})
        EXPECT_EQ(UI_DISABLE, State(UI_PANEL_SELECT_PHOTO, step)) << step;
    EXPECT_EQ("", Text(UI_PANEL_SELECT_PHOTO, UiGridLabelId(0)));
    // The same button again, now on an empty list, must not bring the question up.
    Click(UI_PANEL_SELECT_PHOTO, UI_SELECT_CLEAR_ALL);
    EXPECT_EQ(0, Message()) << "nothing to clear asks nothing";
}

// Builds a small sound file by hand and follows it from the photo's name to the opening of the
// device.
TEST_F(PhotoFlow, VoiceMemoPlaysOnTheWaveDevice)
{
    ScopedEnv device("KESTROVA_WAVE_DEVICE", "fake");
    TestFolder photos;
    PhotoSpec spec;
    spec.width = 640;
    spec.height = 480;
    ASSERT_TRUE(WritePhoto(photos.Path("DSC0001.JPG"), spec));
    // A camera's memo beside the photo: 16-bit mono PCM, named in upper case.
    std::string wav = "RIFF";
    // WAV numbers are stored with the lowest byte first, whatever the byte order of the machine.
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [&](uint16_t v) {
        wav.push_back(static_cast<char>(v & 0xFF));
        wav.push_back(static_cast<char>(v >> 8));
    };
    // The RIFF size counts what follows it: 4 for WAVE, 24 for the format chunk, 8 for the data
    // chunk's header, together 36, plus 64 bytes of sound.
    put32(36 + 64);
    wav += "WAVEfmt ";
    // The format chunk has 16 bytes: PCM, one channel, 8000 samples a second, 16000 bytes a
    // second, 2 bytes a sample, 16 bits. The byte rate has to be the sample rate times the sample
    // size.
    put32(16);
    put16(1);
    put16(1);
    put32(8000);
    put32(16000);
    put16(2);
    put16(16);
    wav += "data";
    put32(64);
    wav += std::string(64, '\0');
    WriteText(photos.Path("DSC0001.WAV"), wav);
    Start();
    LoadAndEdit(photos.Dir());
    // The counter belongs to the class and may have been raised before, so only its growth is
    // checked.
    const int opens = WaveOut::OpenCount();
    Click(UI_PANEL_EDIT_PHOTO, UI_EDIT_VOICE);
    EXPECT_EQ(photos.Path("DSC0001.WAV"), Edit()->LastMemo());
    EXPECT_GT(WaveOut::OpenCount(), opens) << "the memo went to the wave device";
}

namespace
{
// A loader run that holds at its first page until it is stopped.
class HeldView : public PhotoLoaderView
{
  public:
    void ClearGridPage(PhotoLoaderJob& job) override
    {
        // Set before the wait, which does not return while the run is held. The flag is atomic
        // because the loader's thread writes it while the test's thread polls it.
        held = true;
        job.WaitPageCleared();
    }
    // Nothing is drawn and no end is reported, so the held run leaves no trace in the window under
    // test.
    void DrawLocked(const std::function<void(DrawTarget&)>&, const RECT&) override {}
    void PostDone(PhotoLoaderJob&) override {}
    std::atomic<bool> held{false};
};
} // namespace

// Occupies the window's own loader with a foreign run, so that starting the panel's run fails
// after the overlay has been prepared. The panel then has to undo that by itself.
TEST_F(PhotoFlow, ARunThatCannotStartLeavesThePanelIdle)
{
    TestFolder photos;
    WriteMixedPhotos(photos.Dir(), 2);
    Start();
    // The loader is busy with another run, so the panel's run cannot start.
    PhotoFileList files;
    PhotoFileRecord record{};
    std::snprintf(record.path, sizeof record.path, "%s", photos.Path("photo000.jpg").c_str());
    ASSERT_EQ(0, files.Append(record));
    HeldView view;
    PhotoLoaderJob other;
    other.view = &view;
    // The job only points to the entries of files, so files, view and list must outlive the run.
    other.files = files.Entries();
    other.fileCount = files.Count();
    PhotoList elsewhere;
    PhotoLoader& loader = dlg_->Context().photoLoader;
    ASSERT_EQ(0, loader.Start(&other, &elsewhere));
    // Waits until the other run is really held; from then on the loader stays busy until it is
    // told to stop.
    ASSERT_TRUE(WaitFor([&] { return view.held.load(); }));

    AnswerFolderDialog(photos.Dir());
    Click(UI_PANEL_SELECT_PHOTO, UI_SELECT_ADD_FOLDER);
    EXPECT_EQ(MSG_ERROR, Message());
    EXPECT_FALSE(Select()->IsLoading());
    Answer();
    EXPECT_NE(UI_PANEL_LOADING, dlg_->GetUi()->GetTopPanel()) << "the overlay is gone";
    EXPECT_EQ(UI_NORMAL, State(UI_PANEL_SELECT_PHOTO, UI_SELECT_ADD_FOLDER));
    EXPECT_EQ(UI_NORMAL, State(UI_PANEL_SELECT_PHOTO, CMD_EXIT)) << "the controls are back";
    EXPECT_EQ(PANEL_SELECTPHOTO, S().currentPanel.load());
    // Asked to stop and then finished before the function returns, because the loader's thread
    // still uses the local objects above.
    loader.RequestStop();
    loader.Finish(&elsewhere);
}

// The broken cell is met by each repaint during a run, so without a limit the user would be asked
// again and again.
TEST_F(PhotoFlow, AThumbnailThatCannotBeDrawnAsksMessage50OncePerRun)
{
    TestFolder first, more;
    WriteMixedPhotos(first.Dir(), 3);
    // Many photos, so that the run lasts long enough for several repaints.
    WriteMixedPhotos(more.Dir(), 300, 330, 330);
    Start();
    LoadAndEdit(first.Dir());
    dlg_->Host().Post(WM_PANEL_GOTO, PANEL_SELECTPHOTO, 0);
    Drain();
    // The first photo and its cached thumbnail go: its cell can no longer be drawn.
    std::filesystem::remove(S().photos[0].path);
    std::filesystem::remove(S().photos[0].cachePath);
    // The picture must go from all three places, the photo, its cached file and the page's memory;
    // any one left could still fill the cell.
    S().photos.FreePageThumbnails(-1, 5, 4);

    AnswerFolderDialog(more.Dir());
    Click(UI_PANEL_SELECT_PHOTO, UI_SELECT_ADD_FOLDER);
    ASSERT_TRUE(Select()->IsLoading());
    int asked = 0;
    // Repaints while the run goes on; each answered message repaints the panel once more.
    for (int i = 0; i < 20 && Select()->IsLoading(); ++i) {
        // Forces a repaint in each round, and answering the message causes one more, so the
        // failing cell is tried repeatedly.
        dlg_->Host().Post(WM_PAINT, 0, 0);
        Drain();
        if (Message() == MSG_ERROR) {
            ++asked;
            Answer();
        }
    }
    EXPECT_EQ(1, asked) << "once per run, whatever the repaints";
    // Lets the run end and checks that no further message is left waiting when the test closes the
    // window.
    ASSERT_TRUE(WaitFor([&] { return !Select()->IsLoading() && Message() == 0; }));
}

TEST_F(PhotoFlow, TheStartListLoadsBehindTheOverlayAndMovesOn)
{
    TestFolder photos;
    WriteMixedPhotos(photos.Dir(), 4);
    PhotoSpec single;
    single.width = 500;
    single.height = 400;
    TestFolder other;
    ASSERT_TRUE(WritePhoto(other.Path("one.jpg"), single));
    AppState& s = S();
    s.startPhotoCount = 3;
    // Allocated with new[] and handed over: after the load the state's pointer is null and the
    // count 0, so the test does not free it.
    s.startPhotos = new char[3][512];
    // A list entry may be a folder, which contributes the photos in it, or a single file.
    std::snprintf(s.startPhotos[0], 512, "%s/", photos.Dir().c_str()); // a folder
    std::snprintf(s.startPhotos[1], 512, "%s", other.Path("one.jpg").c_str());
    // A file that does not exist adds nothing, and it raises no message that would keep the wait
    // below from seeing the edit panel.
    std::snprintf(s.startPhotos[2], 512, "%s", other.Path("missing.jpg").c_str());
    s.SetRunMode(RUNMODE_DIDOVORED);
    dlg_ = std::make_unique<CCorvaneDlg>();
    ASSERT_TRUE(dlg_->Create(RUNMODE_DIDOVORED));
    dlg_->Host().SetQuitOnDestroy(false);
    Drain();
    // The opening ends: with a start list the wizard goes to the select panel, which loads it.
    dlg_->Host().Post(WM_PANEL_NEXT, PANEL_OPENING, 0);
    Drain();
    EXPECT_EQ(UI_PANEL_LOADING, dlg_->GetUi()->GetTopPanel()) << "the overlay is up at once";
    // Covers the whole run: the wizard moves on without any input from the test.
    ASSERT_TRUE(WaitFor([&] { return s.currentPanel == PANEL_EDITPHOTO; }));
    EXPECT_EQ(5, s.photos.Count()) << "the folder's four and the one file";
    EXPECT_EQ(nullptr, s.startPhotos);
    EXPECT_EQ(0, s.startPhotoCount);
}

// The select-photo panel with the loader's page requests held back while asked: the run waits
// for its first page, so it stays under way behind the overlay however fast the machine is.
class HeldLoadPanel : public PanelSelectPhoto
{
  public:
    using PanelSelectPhoto::PanelSelectPhoto;
    int OnEvent(PanelEvent& event) override
    {
        // Returning 1 reports the event as handled, so the loader gets no reply and waits. With
        // hold off the call goes to the real panel unchanged.
        if (hold && event.Kind() == EVENT_LOADERPAGE)
            return 1; // never answered: the window's end stops the run
        return PanelSelectPhoto::OnEvent(event);
    }
    // Off at first, because the setup has to complete one normal load before the second is held.
    bool hold = false;
};

// Shortcut keys, typed on the window, are held to what the panels' own buttons allow: the edit
// panel's Next while no copy would print or no printer is chosen, and every common command
// while photos load; where the buttons allow it, the key acts.
TEST_F(PhotoFlow, ShortcutKeysObeyTheGuardsOfTheirButtons)
{
    // Names the state each key is typed in; the loop below builds it from scratch for each case.
    enum class Setup { Loading, Idle, EditNoCopies, EditNoPrinter, EditReady };
    struct Case {
        const char* what;
        Setup setup;
        char key;
        int panel;       // the panel shown afterwards; kMovedOn: any but the one typed on
        bool helpOpened; // a help page was asked for
    };
    // The layout step that follows may ask a message of its own: moving on is what counts.
    constexpr int kMovedOn = -1;
    const Case cases[] = {
        {"back while loading", Setup::Loading, 'B', PANEL_SELECTPHOTO, false},
        {"settings while loading", Setup::Loading, 'S', PANEL_SELECTPHOTO, false},
        {"help while loading", Setup::Loading, 'H', PANEL_SELECTPHOTO, false},
        {"exit while loading", Setup::Loading, 'X', PANEL_SELECTPHOTO, false},
        {"next while loading more", Setup::Loading, 'N', PANEL_SELECTPHOTO, false},
        {"settings when idle", Setup::Idle, 'S', PANEL_CONFIG, false},
        {"help when idle", Setup::Idle, 'H', PANEL_SELECTPHOTO, true},
        {"next with no copy", Setup::EditNoCopies, 'N', PANEL_EDITPHOTO, false},
        {"next with no printer", Setup::EditNoPrinter, 'N', PANEL_EDITPHOTO, false},
        {"next with copies and a printer", Setup::EditReady, 'N', kMovedOn, false},
    };
    // Saved before the loop, which overwrites the name with an empty one for the case without a
    // printer.
    const std::string printer = S().printSettings.driverName;
    ASSERT_FALSE(printer.empty()) << "the file printer is the default printer";
    // A full first page, so that the photos added later start a page the run must clear.
    TestFolder page, few, more;
    // Twenty photos fill the 5 x 4 page exactly, so the next photo opens a new one and the run has
    // to ask for it.
    WriteMixedPhotos(page.Dir(), 20, 330, 330);
    WriteMixedPhotos(few.Dir(), 3);
    WriteMixedPhotos(more.Dir(), 3);
    // Must be in place before Start, since the window takes its panels from the factory. Only the
    // plain select-photo panel is exchanged; the others are made as usual.
    CCorvaneDlg::SetPanelFactory([](PanelContext& ctx, const PanelRequest& r) {
        if (r.id == PANEL_SELECTPHOTO && r.alternative == 0)
            return std::unique_ptr<Panel>(std::make_unique<HeldLoadPanel>(ctx, r));
        return MakeTablePanel(ctx, r);
    });
    int helpPages = 0;
    // Counts the requests for a help page in place of opening one; it refers to a local, and
    // TearDown replaces it.
    SetShellOpenHook([&](const std::string&) {
        ++helpPages;
        return SHELL_OK;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the list left by the last case, or the same folders would count as nothing new.
        S().photos.Free();
        std::snprintf(S().printSettings.driverName, sizeof S().printSettings.driverName, "%s",
                      c.setup == Setup::EditNoPrinter ? "" : printer.c_str());
        Start();
        if (c.setup == Setup::Loading) {
            LoadAndEdit(page.Dir());
            dlg_->Host().Post(WM_PANEL_GOTO, PANEL_SELECTPHOTO, 0);
            Drain();
            // The cast holds because the factory above made this panel. The hold starts only now,
            // after the first load has had its page requests answered.
            static_cast<HeldLoadPanel*>(Select())->hold = true;
            AnswerFolderDialog(more.Dir());
            Click(UI_PANEL_SELECT_PHOTO, UI_SELECT_ADD_FOLDER);
            ASSERT_TRUE(Select()->IsLoading());
            ASSERT_EQ(UI_PANEL_LOADING, dlg_->GetUi()->GetTopPanel());
        } else if (c.setup != Setup::Idle) {
            LoadAndEdit(few.Dir());
        }
        if (c.setup == Setup::EditNoCopies) {
            Click(UI_PANEL_EDIT_PHOTO, UI_EDIT_SET_ALL);
            // One click takes the count to 0, and OK then gives it to each photo.
            Click(UI_PANEL_SET_ALL, UI_SET_ALL_MINUS);
            Click(UI_PANEL_SET_ALL, UI_MSG_BUTTON1);
            ASSERT_EQ(0, S().photos[0].copies);
        }
        if (c.setup == Setup::EditNoCopies || c.setup == Setup::EditNoPrinter)
            ASSERT_EQ(UI_DISABLE, State(UI_PANEL_EDIT_PHOTO, CMD_NEXT)) << "the button is off";
        const int typedOn = S().currentPanel;
        // Reset after the setup, so that only what the key itself asks for is counted.
        helpPages = 0;
        SimulateKey(dlg_->Host(), c.key, nullptr, true);
        Drain();
        if (c.panel == kMovedOn)
            EXPECT_NE(typedOn, S().currentPanel.load());
        else
            EXPECT_EQ(c.panel, S().currentPanel.load()) << "message " << Message();
        EXPECT_EQ(c.helpOpened ? 1 : 0, helpPages);
        if (c.setup == Setup::Loading)
            EXPECT_EQ(UI_PANEL_LOADING, dlg_->GetUi()->GetTopPanel()) << "still loading";
        // Closes the window within the round: this ends a run that is still held before the next
        // round frees the photo list.
        dlg_.reset();
    }
}

} // namespace
