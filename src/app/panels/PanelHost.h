// What a panel may ask of the main window: its message queue, the panel timers, message
// panels, drawing straight onto the window, the DPOF flow switch and the few window changes
// the framing panels make. The main window implements it; tests put a recording double in.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/Shell.h"
#include "platform/Types.h"

class DrawTarget;

// Panel timers: one-shot, acting only while the panel that armed them is current.
constexpr int TIMER_OPENING = 1010;
constexpr int TIMER_PRINTWAIT = 1011;
constexpr int TIMER_PRINTCOMPLETED = 1012;
constexpr int TIMER_STARTUPPATHS = 1013;
constexpr int TIMER_COPYPLUS = 1014;
constexpr int TIMER_COPYMINUS = 1015;
constexpr int TIMER_SETALLPLUS = 1016;
constexpr int TIMER_SETALLMINUS = 1017;

enum class PanelCursor { Arrow, Wait };

class PanelHost
{
  public:
    virtual ~PanelHost() = default;

    // The main window's queue: Post returns at once, Send returns the window's answer.
    virtual void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
    virtual intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;

    // One-shot panel timers: they act only while the panel that armed them is current.
    virtual void SetPanelTimer(int id, int milliseconds) = 0;
    virtual void KillPanelTimer(int id) = 0;

    // Shows message `number` over the panel `sender`; returns once the message panel shows.
    virtual void AskMessage(int sender, int number) = 0;

    // Draws straight onto the window's screen image, without composing the canvas, then
    // repaints `dirty`.
    virtual void DrawOnScreen(const std::function<void(DrawTarget&)>& draw, const RECT& dirty) = 0;

    // 1: the wizard runs a DPOF order from now on; any other value: the normal wizard.
    virtual int SetDpofFlow(int mode) = 0;

    // The window itself.
    virtual void SetWindowCaption(bool on) = 0;
    virtual void SetWindowTitle(const char* title) = 0;
    // Client size and top-left corner; the window is shown.
    virtual void PlaceWindow(int left, int top, int width, int height) = 0;
    // Client size at the window's present place; the window is shown.
    virtual void ResizeWindow(int width, int height) = 0;
    virtual void HideWindow() = 0;
    virtual SIZE GetDesktopSize() = 0;
    virtual void EnableClose(bool enabled) = 0;
    virtual void SetCursor(PanelCursor cursor) = 0;
    // Takes the mouse and shows the wait cursor while a print job starts.
    virtual void CaptureMouse() = 0;
    virtual void Beep() = 0;
    // Whether anyone can see the window: not on the offscreen platform, whether the program
    // chose it for want of a display or it was asked for, where the waits that are there only
    // for the eye are not kept.
    virtual bool CanBeSeen() { return !ShellHasNoDisplay(); }
};
