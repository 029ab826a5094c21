// The main window: owns the user-interface engine and one object per wizard panel, moves the
// current panel along the flow table on the panel messages, routes input to the engine and
// the current panel, runs the panel timers and opens the help pages.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/AppState.h"
#include "app/Panel.h"
#include "platform/WindowHost.h"
#include "ui/UtilUI.h"

// Panel timers.
constexpr int TIMER_OPENING = 1010;
constexpr int TIMER_PRINTWAIT = 1011;
constexpr int TIMER_PRINTCOMPLETED = 1012;
constexpr int TIMER_STARTUPPATHS = 1013;
constexpr int TIMER_COPYPLUS = 1014;
constexpr int TIMER_COPYMINUS = 1015;
constexpr int TIMER_SETALLPLUS = 1016;
constexpr int TIMER_SETALLMINUS = 1017;

// Which class a panel slot gets: 0 the usual one, 1 the alternative (the DPOF opening for
// slot 0, the select-paper panel for slot 3).
struct PanelRequest {
    int id = 0;
    int helpTopic = 0;
    int alternative = 0;
};
// Makes the panel of a slot; may throw when construction fails.
using PanelFactory = std::function<std::unique_ptr<Panel>(UtilUI* ui, const PanelRequest&)>;

class CCorvaneDlg : public WindowHandler, public UiWindow
{
  public:
    CCorvaneDlg();
    ~CCorvaneDlg() override;
    CCorvaneDlg(const CCorvaneDlg&) = delete;
    CCorvaneDlg& operator=(const CCorvaneDlg&) = delete;

    // Makes the window for the run mode (hidden 406 x 306, or 780 x 550 centred and shown)
    // and runs the creation: engine, panels, first panel. False when creation failed (the
    // Execute text has been shown once).
    bool Create(int runMode);

    int CreateUserInterface();
    int CreatePanels();
    void ShowPanel(int id);
    void SendEventToCurrentPanel(PanelEvent& event);
    void CommitPendingValues();
    int GetFocusedEditCaret(int* panel, POINT* caret, int* control);
    int SetDpofFlow(int mode);
    void SetPanelTimer(int id, int milliseconds);

    WindowHost& Host() { return host_; }
    UtilUI* GetUi() const { return ui_.get(); }
    Panel* GetPanel(int id) const;
    bool IsPrinting() const { return isPrinting_ != 0; }
    bool IsImeComposing() const { return imeComposing_ != 0; }

    // The factory used for every panel made from now on (the default makes the placeholders
    // of panels not built yet).
    static void SetPanelFactory(PanelFactory factory);
    static PanelFactory DefaultPanelFactory();

    intptr_t HandleMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override;

    // UiWindow: outer sizes count a one-pixel frame on the right and bottom, so the engine's
    // 780 x 550 window has the 779 x 549 client area its panels are drawn for.
    SIZE GetOuterSize() override;
    SIZE GetClientSize() override;
    SIZE GetDesktopSize() override;
    bool MoveWindow(int left, int top, int width, int height) override;
    void Present(const DibSurface& canvas, const RECT& dst, const RECT& src,
                 const RECT* clip) override;
    uint32_t GetModifiers() override;

  private:
    int OnCreate();
    void OnDestroy();
    void OnClose();
    void OnPaint();
    void OnPanelNext(int sender);
    void OnPanelBack(int sender);
    void OnShowHelp(int topic);
    void OnShowMessageBox(int sender, int number);
    void OnMessageBoxClosed(int button, int checkState);
    void OnReplacePanel(int slot, int kind);
    void OnTimer(int id);
    void OnMouse(uint32_t message, uintptr_t flags, intptr_t where);
    intptr_t OnKeyDown(int key);
    void OnChar(int character);
    void OnImeComposition(intptr_t flags);
    void EndImeComposition();
    void RestoreFullSize(bool keepPosition);
    void ReleaseMouse();
    void HidePanel(int id, int redraw);
    void PaintPanel(int id);
    void EndPrinting();
    int TopOnly();
    std::unique_ptr<Panel> MakePanel(const PanelRequest& request);

    WindowHost host_;
    std::unique_ptr<UtilUI> ui_;
    std::array<std::unique_ptr<Panel>, PANEL_SLOTS> panels_;
    int imeComposing_ = 0;
    int isPrinting_ = 0;
    // A cancel was taken while this print ran: a later end report of the worker ends it.
    bool cancelSeen_ = false;
    // The next DPOF job was asked for and has not started yet.
    bool dpofNextJobPending_ = false;
    bool created_ = false;
};
