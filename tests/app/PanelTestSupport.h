// A stand-in main window for panel tests: it records what a panel asks of its host (posted
// and sent messages, timers, messages, window changes) and keeps a screen image of its own
// that on-screen drawing lands in; with it a user-interface engine on the project's ui.def and
// a panel context over the application state.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "app/CorvaneDlg.h"
#include "app/panels/PanelContext.h"
#include "app/panels/PanelHost.h"
#include "platform/Printer.h"
#include "support/TempDir.h"
#include "ui/UtilUI.h"

struct HostMessage {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

class RecordingPanelHost : public PanelHost, public UiWindow
{
  public:
    RecordingPanelHost();
    ~RecordingPanelHost() override;

    // PanelHost.
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void SetPanelTimer(int id, int milliseconds) override { timers[id] = milliseconds; }
    void KillPanelTimer(int id) override { timers.erase(id); }
    void AskMessage(int sender, int number) override { asked.push_back({sender, number}); }
    void DrawOnScreen(const std::function<void(DrawTarget&)>& draw, const RECT& dirty) override;
    int SetDpofFlow(int mode) override
    {
        dpofFlows.push_back(mode);
        return 0;
    }
    void SetWindowCaption(bool on) override { caption = on; }
    void SetWindowTitle(const char* text) override { title = text ? text : ""; }
    void PlaceWindow(int left, int top, int width, int height) override;
    void ResizeWindow(int width, int height) override
    {
        placement =
            RECT{placement.left, placement.top, placement.left + width, placement.top + height};
        visible = true;
    }
    void HideWindow() override { visible = false; }
    SIZE GetDesktopSize() override { return {1920, 1080}; }
    void EnableClose(bool enabled) override { closeEnabled = enabled; }
    void SetCursor(PanelCursor c) override { cursor = c; }
    void CaptureMouse() override { captured = true; }
    void Beep() override { ++beeps; }
    bool CanBeSeen() override { return seen; }

    // UiWindow: a 779 x 549 client whose presented canvas goes to the same screen image.
    SIZE GetOuterSize() override { return {clientSize.cx + 1, clientSize.cy + 1}; }
    SIZE GetClientSize() override { return clientSize; }
    bool MoveWindow(int left, int top, int width, int height) override;
    void Present(const DibSurface& canvas, const RECT& dst, const RECT& src,
                 const RECT* clip) override;
    uint32_t GetModifiers() override { return 0; }

    // The screen pixel at (x, y) as 0xRRGGBB.
    uint32_t ScreenPixel(int x, int y) const;
    // Messages posted so far with this id.
    int CountPosted(uint32_t message) const;

    std::vector<HostMessage> posted;
    std::vector<HostMessage> sent;
    std::map<int, int> timers;
    struct Asked {
        int sender;
        int number;
    };
    std::vector<Asked> asked;
    std::vector<int> dpofFlows;
    bool caption = true;
    bool visible = true;
    bool closeEnabled = true;
    bool captured = false;
    bool seen = true; // false: as without a display, nobody sees the window
    PanelCursor cursor = PanelCursor::Arrow;
    std::string title;
    RECT placement{};
    SIZE clientSize{779, 549};
    int beeps = 0;
    int screenDraws = 0;

  private:
    std::vector<uint8_t> screen_;
    size_t stride_ = 0;
};

// A host, an engine on the project's ui.def and a context over the application state; the
// settings must have been loaded (the configuration folder comes from them).
struct PanelBench {
    PanelBench();
    RecordingPanelHost host;
    std::unique_ptr<UtilUI> ui;
    PhotoLoader loader;
    std::unique_ptr<PanelContext> context;
};

// A one-frame layout document on the given margins (top, bottom, left, right, as a layout
// file writes them) whose photo carries the camera's print-matching data or not, put into the
// application's document slot; null when it could not be made.
UtilDocument* MakeCurrentDocument(const TempDir& dir, const char* margins, bool printMatching);

// The printed PDFs of the file printer in `folder`, in page order (it numbers its jobs).
std::vector<std::string> PrintedPdfs(const std::string& folder);
// The first page of a PDF rendered by pdftoppm at the layout-option preview's scale (the page
// 398 pixels high) as `prefix`.png, and read back; a null image when that failed.
class QImage;
QImage RenderAtPreviewScale(const std::string& pdf, const std::string& prefix);

// The printer dialog of the paper and layout panels answers OK with the printer of this name,
// or cancel when it is not listed.
void AnswerPrinterDialogWith(const std::string& device);

// Two controls shown between the y positions top and bottom of a ui.def panel that read the same
// word (letters and digits, without case), as "word (controls a and b)"; empty when every word
// is one control's. Text controls count by their rectangle, the others by the rectangle of their
// caption; hidden controls and empty rectangles show nothing.
std::string SharedWordOnRow(UtilUI& ui, int panel, int top, int bottom);

// What the print-setup dialog was opened on, kept by an answer that confirms it with another
// paper (A4) given back, as the dialog did that knew no 4x6 card.
struct SetupDialogRecord {
    PrinterDevMode opened;
    std::string paper; // the record's paper as the dialog names it
    std::atomic<int> count{0};
};
void AnswerSetupDialogWithA4(SetupDialogRecord* record);
// The dialog was opened once, on the 4x6 card of a borderless layout.
void ExpectSetupDialogOnTheBorderlessCard(const SetupDialogRecord& record);

// The real main window as someone watching it would have it: the tests run on the offscreen
// platform, where the window would not keep the waits that are there only for the eye.
class SeenCorvaneDlg : public CCorvaneDlg
{
  public:
    bool CanBeSeen() override { return true; }
};

class WindowHost;
// Writes the window's screen image as <build>/artifacts/app/framing/<name>.png; false on failure.
bool SaveScreenshot(WindowHost& window, const char* name);

// A test of the real main window: private folders, the settings loaded, and helpers to start
// the window, pump its queue and move between panels. The window goes before the state.
class MainWindowTest : public ::testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;
    // Makes and creates the window for the run mode (the window's end does not quit).
    void Create(int runMode);
    // Handles what is queued now, and what that queues in turn.
    void Drain();
    void Post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
    void GoTo(int id) { Post(WM_PANEL_GOTO, static_cast<uintptr_t>(id)); }
    bool WaitFor(const std::function<bool()>& done, int milliseconds = 20000);
    AppState& S() { return GetAppState(); }
    int Current() { return S().currentPanel; }

    std::unique_ptr<TestFolders> folders_;
    std::unique_ptr<CCorvaneDlg> dlg_;
    // Create makes a SeenCorvaneDlg: for tests of the times the panels keep for the eye.
    bool seen_ = false;
    // Create puts the window's timers under the test's control (WindowHost::DriveTimers):
    // the panels' times pass only as the test advances them (Advance).
    bool drivenTimers_ = false;
    // Moves the window's driven clock on and handles what the timers that came due queued.
    void Advance(int milliseconds);
};
