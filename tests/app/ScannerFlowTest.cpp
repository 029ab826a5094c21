// The scanner button in the real main window, headless: our source manager with its file
// source answers the selection and delivers the scripted images inside the acquisition's own
// message loop; the scanned images then load like a folder and the wizard moves on.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "PanelTestSupport.h"
#include "app/panels/PanelSelectPhoto.h"
#include "photos/UtilTWAIN.h"
#include "platform/MessageBox.h"
#include "platform/WindowHost.h"
#include "platform/WindowMessages.h"
#include "support/TempDir.h"
#include "ui/PreviewDialogs.h"
#include "ui/UiIds.h"

namespace
{

constexpr int MSG_SCANNER_BUSY = 14;
constexpr int MSG_SCAN_TOO_SMALL = 58;
constexpr int MSG_SCAN_TOO_ELONGATED = 59;

std::string Image(const std::string& keys)
{
    return "[image]\n" + keys + "\n";
}

bool Exists(const std::string& path)
{
    return std::ifstream(path).good();
}

class ScannerFlow : public MainWindowTest
{
  protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The program's start makes its work folders; the window alone does not.
        std::filesystem::create_directories(S().tempFolder);
        // No scanner of the machine is offered: the library's configuration lists no backend.
        work_.Write("sane/dll.conf", "");
        env_.push_back(std::make_unique<ScopedEnv>("SANE_CONFIG_DIR", work_.File("sane").c_str()));
        env_.push_back(std::make_unique<ScopedEnv>("KESTROVA_TWAIN_SELECT", "File Test Source"));
        env_.push_back(
            std::make_unique<ScopedEnv>("KESTROVA_TWAIN_TRACE", work_.File("trace.txt").c_str()));
        SetMessageBoxHook([this](const char* text, const char*, MessageBoxIcon) {
            notices_.emplace_back(text);
            if (onNotice_)
                onNotice_();
            return 1;
        });
        Create(RUNMODE_DIDOVORED);
        // On from the opening panel, as the program goes: the window takes its full size.
        Post(WM_PANEL_NEXT, PANEL_OPENING);
        ASSERT_EQ(PANEL_SELECTPHOTO, Current());
    }
    void TearDown() override
    {
        SetMessageBoxHook(nullptr);
        SetGetFolderDialogAnswer(nullptr);
        MainWindowTest::TearDown();
        env_.clear();
    }

    void Manifest(const std::string& text)
    {
        env_.push_back(std::make_unique<ScopedEnv>(
            "KESTROVA_TWAIN_FILES", work_.Write("manifest.ini", text).c_str()));
    }
    std::string Temp(int n) { return TwainTempPath(S().tempFolder, n); }
    int Count(const std::string& call)
    {
        std::ifstream in(work_.File("trace.txt"));
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.rfind(call, 0) == 0;
        return n;
    }
    POINT Centre(int uiPanel, int control)
    {
        const UiControl* c = dlg_->GetUi()->GetControl(uiPanel, control);
        EXPECT_NE(nullptr, c) << uiPanel << "/" << control;
        return c ? POINT{(c->rect.left + c->rect.right) / 2, (c->rect.top + c->rect.bottom) / 2}
                 : POINT{};
    }
    // A press and release as the user gives them; a scan runs inside it.
    void Click(int uiPanel, int control)
    {
        const POINT at = Centre(uiPanel, control);
        SimulateMouse(dlg_->Host(), SimulatedMouse::Press, at.x, at.y);
        SimulateMouse(dlg_->Host(), SimulatedMouse::Release, at.x, at.y, false);
        Drain();
    }
    void Scan() { Click(UI_PANEL_SELECT_PHOTO, UI_SELECT_SCAN); }
    // The message shown now, 0 for none.
    int Message()
    {
        return Current() == PANEL_MESSAGEBOX ? dlg_->GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber()
                                             : 0;
    }
    void Answer(int button)
    {
        const int number = Message();
        ASSERT_NE(0, number);
        Click(number, button);
    }
    bool Loaded(int count)
    {
        return WaitFor([&] { return Current() == PANEL_EDITPHOTO; }) && S().photos.Count() == count;
    }
    void Look(const char* name) { EXPECT_TRUE(SaveScreenshot(dlg_->Host(), name)) << name; }

    TempDir work_;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
    std::vector<std::string> notices_;
    std::function<void()> onNotice_;
};

TEST_F(ScannerFlow, ThreeScansBecomeScannerPhotosAndTheExitDeletesTheirFiles)
{
    // A palette image first: its notice comes while the busy message is up and the source's
    // loop runs; the source stays up and sends the other three.
    Manifest(Image("type=palette\nwidth=330\nheight=330") +
             Image("type=rgb\nwidth=401\nheight=333\nresolution=300\nunits=inches") +
             Image("type=gray\nwidth=350\nheight=340\nresolution=118\nunits=cm") +
             Image("type=bw\nwidth=333\nheight=322"));
    int shownInLoop = 0, blockedInLoop = 0;
    onNotice_ = [&] {
        shownInLoop = Message();
        blockedInLoop = S().closeBlocked.load();
        Look("scanner-busy-14");
    };
    Scan();
    EXPECT_EQ(MSG_SCANNER_BUSY, shownInLoop);
    EXPECT_EQ(1, blockedInLoop);
    EXPECT_EQ(std::vector<std::string>({S().errorStrings[ERRSTR_TWAINPALETTEERROR]}), notices_);
    EXPECT_EQ(0, S().closeBlocked.load());
    EXPECT_NE(MSG_SCANNER_BUSY, Message()) << "the busy message is closed";

    ASSERT_TRUE(Loaded(3)) << "the wizard moves on with the three scans";
    EXPECT_EQ(3, S().twainImageCount);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Temp(i + 1), S().photos[i].path) << "in the order scanned";
        EXPECT_EQ(PHOTO_SOURCE_SCANNER, S().photos[i].source);
        EXPECT_GT(S().photos[i].thumbnailWidth, 0) << "the loader read the bitmap";
    }
    EXPECT_FALSE(Exists(Temp(4)));
    GoTo(PANEL_SELECTPHOTO);
    Look("scanner-grid");

    Post(WM_PANEL_QUIT);
    ASSERT_TRUE(dlg_->Host().IsDestroyed());
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(Exists(Temp(i))) << i;
}

// With no scanner at all a press of the button is still answered: the source manager says that
// none was found, the busy message closes, nothing is loaded and the wizard stays.
TEST_F(ScannerFlow, WithoutAnyScannerTheSelectionSaysNoneWasFound)
{
    // No file source is listed and no answer is scripted: the user is asked.
    const ScopedEnv unscripted("KESTROVA_TWAIN_SELECT", nullptr);
    std::string said;
    int boxes = 0;
    QTimer answer;
    answer.setInterval(1);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        ++boxes;
        said = box->text().toStdString();
        box->reject();
    });
    answer.start();
    Scan();
    answer.stop();
    EXPECT_EQ(1, boxes);
    EXPECT_NE(std::string::npos, said.find("No scanner was found")) << said;
    EXPECT_EQ(1, Count("USERSELECT"));
    EXPECT_EQ(0, Count("ENABLEDS")) << "no source was opened";
    EXPECT_EQ(0, S().closeBlocked.load());
    EXPECT_NE(MSG_SCANNER_BUSY, Message()) << "the busy message is closed";
    EXPECT_EQ(PANEL_SELECTPHOTO, Current());
    EXPECT_EQ(0, S().photos.Count());
}

TEST_F(ScannerFlow, InsideTheLoopCloseQuitEndAndASecondScanDoNothing)
{
    // Queued before the click, so they arrive while the source's loop runs, ahead of its first
    // image: the window's close, the two ends of the wizard, and the scan button again.
    const POINT scan = Centre(UI_PANEL_SELECT_PHOTO, UI_SELECT_SCAN);
    dlg_->Host().Post(WM_CLOSE, 0, 0);
    dlg_->Host().Post(WM_PANEL_QUIT, 0, 0);
    dlg_->Host().Post(WM_PANEL_END, PANEL_SELECTPHOTO, 0);
    dlg_->Host().Post(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(scan.x, scan.y));
    dlg_->Host().Post(WM_LBUTTONUP, 0, MakePointParam(scan.x, scan.y));
    // The window manager's close button, from inside the loop.
    onNotice_ = [&] { dlg_->Host().RequestClose(); };
    Manifest(Image("type=palette\nwidth=330\nheight=330") +
             Image("type=gray\nwidth=330\nheight=330"));
    Scan();
    EXPECT_FALSE(dlg_->Host().IsDestroyed());
    EXPECT_EQ(1, Count("OPENDSM")) << "one acquisition";
    ASSERT_TRUE(Loaded(1));
    Drain();
    EXPECT_EQ(PANEL_EDITPHOTO, Current()) << "not the end panel";
}

TEST_F(ScannerFlow, WhileAScanRunsTheWindowAndTheSourceButtonsRefuse)
{
    // The state the acquisition's loop leaves the window in, for what reaches it past the loop:
    // sent messages, the close button, clicks on the grid.
    Manifest(Image("type=gray\nwidth=330\nheight=330"));
    Scan();
    ASSERT_TRUE(Loaded(1));
    GoTo(PANEL_SELECTPHOTO);
    int dialogs = 0;
    SetGetFolderDialogAnswer([&](GetFolderDialog&) {
        ++dialogs;
        return kDialogCancelled;
    });

    S().closeBlocked = 1;
    for (uint32_t message : {WM_PANEL_END, WM_PANEL_QUIT, WM_CLOSE})
        dlg_->Host().Send(message, PANEL_SELECTPHOTO, 0);
    dlg_->Host().RequestClose();
    Drain();
    EXPECT_FALSE(dlg_->Host().IsDestroyed());
    EXPECT_EQ(PANEL_SELECTPHOTO, Current());
    for (int control : {UI_SELECT_ADD_FOLDER, UI_SELECT_SCAN, UI_SELECT_CLEAR_ALL}) {
        Click(UI_PANEL_SELECT_PHOTO, control);
        EXPECT_EQ(0, Message()) << control;
    }
    EXPECT_EQ(0, dialogs);
    EXPECT_EQ(1, Count("OPENDSM"));

    // Once the scan is over the same clicks work again.
    S().closeBlocked = 0;
    Click(UI_PANEL_SELECT_PHOTO, UI_SELECT_ADD_FOLDER);
    EXPECT_EQ(1, dialogs);
    Click(UI_PANEL_SELECT_PHOTO, UI_SELECT_CLEAR_ALL);
    EXPECT_EQ(MSG_CLEAR_ALL, Message());
}

TEST_F(ScannerFlow, RefusedScansAskTheirMessagesAndTheAnswersKeepOrDeleteTheRest)
{
    const std::string manifest = Image("type=gray\nwidth=321\nheight=320") +   // too small
                                 Image("type=gray\nwidth=330\nheight=26400") + // too long
                                 Image("type=gray\nwidth=330\nheight=330");
    struct Case {
        const char* name;
        std::vector<int> answers; // to 58, then to 59 when it is asked
        bool added;
    } cases[] = {{"yes, yes", {1, 1}, true}, {"yes, no", {1, 2}, false}, {"no", {2}, false}};
    bool looked = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (S().photos.Count() > 0) {
            GoTo(PANEL_SELECTPHOTO);
            Click(UI_PANEL_SELECT_PHOTO, UI_SELECT_CLEAR_ALL);
            Answer(UI_MSG_BUTTON1);
            ASSERT_EQ(0, S().photos.Count());
        }
        const int before = S().twainImageCount;
        Manifest(manifest);
        Scan();
        EXPECT_EQ(MSG_SCAN_TOO_SMALL, Message()) << "too small is asked first";
        EXPECT_TRUE(Exists(Temp(before + 1))) << "the accepted image waits for the answer";
        EXPECT_FALSE(Exists(Temp(before + 2))) << "refused images are never stored";
        if (!looked)
            Look("scanner-message-58");
        Answer(c.answers[0]);
        if (c.answers.size() == 2) {
            EXPECT_EQ(MSG_SCAN_TOO_ELONGATED, Message());
            if (!looked)
                Look("scanner-message-59");
            Answer(c.answers[1]);
        }
        looked = true;
        EXPECT_EQ(0, S().twainTooSmall);
        EXPECT_EQ(0, S().twainTooElongated);
        if (c.added) {
            ASSERT_TRUE(Loaded(1));
            EXPECT_EQ(Temp(before + 1), S().photos[0].path);
            EXPECT_EQ(before + 1, S().twainImageCount);
        } else {
            Drain();
            EXPECT_EQ(0, Message());
            EXPECT_EQ(PANEL_SELECTPHOTO, Current());
            EXPECT_EQ(0, S().photos.Count());
            EXPECT_FALSE(Exists(Temp(before + 1))) << "a refused batch leaves no file";
            EXPECT_EQ(before, S().twainImageCount);
        }
    }
}

// A scan that kept no image has no others to add: the message says why and asks nothing.
TEST_F(ScannerFlow, ARefusedOnlyScanSaysWhyWithoutAskingAboutOthers)
{
    struct Case {
        const char* name;
        std::string manifest;
        int message;
    } cases[] = {
        {"too small", Image("type=gray\nwidth=321\nheight=320"), kMessageOnlyScanTooSmall},
        {"too long", Image("type=gray\nwidth=330\nheight=26400"), kMessageOnlyScanTooElongated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = S().twainImageCount;
        Manifest(c.manifest);
        Scan();
        EXPECT_EQ(c.message, Message());
        UtilUI* ui = dlg_->GetUi();
        EXPECT_EQ(nullptr, ui->GetControl(c.message, UI_MSG_BUTTON2)) << "nothing to choose";
        for (int line = UI_MSG_FIRST_LINE; const UiControl* t = ui->GetControl(c.message, line);
             ++line)
            EXPECT_EQ(std::string::npos, t->caption.find("other")) << t->caption;
        Answer(UI_MSG_BUTTON1);
        Drain();
        EXPECT_EQ(0, Message());
        EXPECT_EQ(0, S().twainTooSmall);
        EXPECT_EQ(0, S().twainTooElongated);
        EXPECT_EQ(0, S().photos.Count());
        EXPECT_EQ(before, S().twainImageCount);
        EXPECT_FALSE(Exists(Temp(before + 1)));
    }
}

} // namespace
