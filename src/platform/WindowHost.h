// The program's top-level window over Qt Widgets: size and place, caption and close state,
// the presented 24-bit canvas, input turned into window messages, timers by id, mouse capture,
// cursors, and a message queue that any thread may post to and a worker may send through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Types.h"
#include "platform/WindowMessages.h"

// Receives every message of one window on the user-interface thread: posted and sent messages,
// input (mouse, keys, wheel, activation, input-method text), timers, paint, close and destroy.
class WindowHandler
{
  public:
    virtual ~WindowHandler() = default;
    virtual intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

enum class WindowCursor { Arrow, Wait };

// The window's persistent screen image: 24-bit BGR rows bottom-up, what the window shows.
struct ScreenImage {
    uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0;
};

class WindowHost
{
  public:
    WindowHost();
    ~WindowHost();
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Makes the native window (hidden) with a client area of the given size; false on failure.
    bool Create(WindowHandler* handler, const char* title, int width, int height);
    // Runs WM_DESTROY through the handler, closes the window and, when asked, ends the event
    // loop with exit code 0 (the program ends with its main window).
    void Destroy();
    bool IsCreated() const;
    bool IsDestroyed() const;
    void SetQuitOnDestroy(bool quit) { quitOnDestroy_ = quit; }

    // ---- Size, place and look ----
    void SetTitle(const char* title);
    std::string GetTitle() const;
    void SetIcon(const char* pictureFile);
    void Show();
    void Hide();
    bool IsVisible() const;
    // The client size; the frame is not counted, so outer and client sizes are the same.
    void SetClientSize(int width, int height);
    SIZE GetClientSize() const;
    SIZE GetOuterSize() const { return GetClientSize(); }
    void Move(int left, int top);
    POINT GetPosition() const;
    void CenterOnDesktop();
    SIZE GetDesktopSize() const;
    // Caption and frame on or off (the opening panel shows without them).
    void SetCaption(bool on);
    bool HasCaption() const { return caption_; }
    bool IsMinimized() const;

    // Close menu state: while greyed, a close request never reaches the handler.
    void EnableClose(bool enabled) { closeEnabled_ = enabled; }
    bool IsCloseEnabled() const { return closeEnabled_; }
    // Asks the window to close as the window manager's close button does.
    void RequestClose();

    // ---- Drawing ----
    // Copies the rectangle `src` of a 24-bit bottom-up canvas to the screen image at `dst`,
    // clipped to `clip` when given, and queues a repaint of that area.
    void Present(const uint8_t* pixels, int width, int height, size_t stride, const RECT& dst,
                 const RECT& src, const RECT* clip);
    // Draws straight onto the window: `draw` runs with the screen image locked (from any
    // thread), then a repaint of `dirty` (null: everything) is queued.
    void DrawOnScreen(const std::function<void(ScreenImage&)>& draw, const RECT* dirty);
    // A copy of the screen image pixel at client (x, y) as 0xRRGGBB; 0 outside.
    uint32_t ScreenPixel(int x, int y) const;
    // Asks for the handler's WM_PAINT (the whole client area).
    void Invalidate();

    // ---- Messages ----
    // Queues a message; returns at once. Safe from any thread, also after Destroy (dropped).
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // On the window's thread a direct call; from another thread, queued and waited for.
    // Returns the handler's result, 0 when the window went before handling it.
    intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam);
    bool IsWindowThread() const;

    // ---- Nested message loop ----
    // Runs a loop of its own on the window's thread until EndMessageLoop, the window's
    // destruction or the application's quit (which also ends the loops around it). Each posted
    // message first goes to `filter` and is handed to the handler unless the filter answers
    // true (consumed). Loops nest; the innermost one's filter sees the messages.
    // A loop that takes mouse input also sees the window's mouse messages (moves, left button,
    // wheel) that way before the handler; mouse input arriving after such a loop was told to
    // end waits, in order, for the next loop or the handler, as a message queue keeps what the
    // reader did not take. Other loops leave mouse input to the handler.
    enum class LoopEnd { Requested, WindowGone, Quit };
    enum class LoopInput { Posted, PostedAndMouse };
    using MessageFilter = std::function<bool(uint32_t message, uintptr_t wParam, intptr_t lParam)>;
    LoopEnd RunMessageLoop(const MessageFilter& filter, LoopInput input = LoopInput::Posted);
    // Reads the next mouse message (WM_MOUSEMOVE, WM_LBUTTONDOWN or WM_LBUTTONUP) in a loop of
    // its own; the handler never sees it. Its client point goes to `point`. Other messages take
    // their usual road meanwhile. 0 when the loop ended first (the window went, the program
    // quits).
    uint32_t ReadMouseMessage(POINT* point);
    // Ends the innermost running loop once control returns to it.
    void EndMessageLoop();
    int MessageLoopDepth() const;
    // Whether a posted message waits to be handled (any thread may ask).
    bool HasPostedMessage() const;

    // ---- Timers: WM_TIMER with wParam = id; arming an id again replaces it ----
    void SetTimer(int id, int milliseconds, bool repeat = false);
    void KillTimer(int id);
    bool IsTimerActive(int id) const;
    // Timers a test drives: from now on armed timers do not run by themselves but on the
    // window's own clock, which only AdvanceTimers moves. It fires, on the calling (window)
    // thread and in the order they come due, every timer due within the time given, a
    // repeating one as often as it comes due, and a timer armed by a timer's handler counts
    // from the moment that handler ran. Tests of what a panel's time does use it, so that
    // they neither wait the time out nor depend on how early a loaded machine fires.
    void DriveTimers();
    void AdvanceTimers(int milliseconds);
    // The window's clock in driven mode: milliseconds advanced so far.
    long long DrivenTime() const;

    // ---- Mouse and keys ----
    void SetCapture();
    void ReleaseCapture();
    bool HasCapture() const { return capture_; }
    void SetCursor(WindowCursor cursor);
    WindowCursor GetCursor() const { return cursor_; }
    // Whether a virtual key is held now (VK_CONTROL, VK_SHIFT, VK_MENU).
    bool IsKeyDown(int virtualKey) const;

    // ---- Input method ----
    // The text of the composition that WM_IME_COMPOSITION with GCS_RESULTSTR announced (UTF-8).
    std::string GetCompositionResult() const { return compositionResult_; }
    // Places the input method's candidate window at this client point.
    void SetCompositionPoint(POINT point);

    // ---- Clipboard ----
    // The desktop clipboard's text (UTF-8), empty when it holds none.
    static std::string ClipboardText();
    static void SetClipboardText(const std::string& text);
    POINT GetCompositionPoint() const { return compositionPoint_; }
    // Ends a running composition (the input method closed and opened again).
    void ResetInputMethod();

    // Used by the Qt widget; not for callers.
    struct Impl;
    Impl* impl() { return impl_.get(); }
    WindowHandler* handler() const { return handler_; }
    void SetCompositionResult(std::string text) { compositionResult_ = std::move(text); }
    // A posted message on its way to the handler: true when a loop's filter consumed it.
    bool FilterPostedMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Mouse input on its way to the handler, through a loop that takes it; `waited` when it
    // comes back from the wait behind an ending loop.
    void DeliverMouse(uint32_t message, uintptr_t wParam, intptr_t lParam, bool waited);

  private:
    std::unique_ptr<Impl> impl_;
    WindowHandler* handler_ = nullptr;
    bool quitOnDestroy_ = true;
    bool caption_ = true;
    bool closeEnabled_ = true;
    bool capture_ = false;
    WindowCursor cursor_ = WindowCursor::Arrow;
    std::string compositionResult_;
    POINT compositionPoint_ = {};
};

// The application object under the window: made once in main() before any window.
class WindowApplication
{
  public:
    // `desktopEntry`, when given, names the program's desktop entry (without ".desktop"), so
    // that the desktop shows the window with the entry's name and icon.
    WindowApplication(int& argc, char** argv, const char* desktopEntry = nullptr);
    ~WindowApplication();
    WindowApplication(const WindowApplication&) = delete;
    WindowApplication& operator=(const WindowApplication&) = delete;
    // Runs the event loop until a window is destroyed (or QuitEventLoop); the exit code.
    int Run();
    // Whether windows can be made in this process (a widget application object exists).
    static bool WidgetsAvailable();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Ends the running event loop with this code.
void QuitEventLoop(int code);
// Handles queued events until `done` answers true or the bound passes; true when done.
bool ProcessEventsUntil(const std::function<bool()>& done, int timeoutMilliseconds);
// Handles the events queued now.
void ProcessPendingEvents();

// Input as a user would give it, sent through the window's own Qt event handling; for tests and
// for scripted demonstrations. Keys take the virtual key code and the UTF-8 text it types.
enum class SimulatedMouse { Press, Release, Move, DoubleClick };
void SimulateMouse(WindowHost& host, SimulatedMouse kind, int x, int y, bool leftHeld = true);
// The same input queued behind the events waiting now, as the window system delivers it while a
// loop runs.
void QueueSimulatedMouse(WindowHost& host, SimulatedMouse kind, int x, int y, bool leftHeld = true);
// The pointer leaving the window, queued the same way.
void QueueSimulatedLeave(WindowHost& host);
void SimulateKey(WindowHost& host, int virtualKey, const char* text, bool ctrl = false,
                 bool shift = false);
void SimulateWheel(WindowHost& host, int delta, int x = 10, int y = 10);
void SimulateCommitText(WindowHost& host, const char* preedit, const char* commit);
void SimulateActivation(WindowHost& host, bool active);

// The desktop's bell (no tone generator is offered by the display).
void WindowBeep();
