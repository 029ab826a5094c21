// The main window: owns the user-interface engine, the panels' context and one object per
// wizard panel, moves the current panel along the flow table on the panel messages, routes
// input to the engine and the current panel, runs the panel timers and opens the help pages.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "app/AppState.h"
#include "app/panels/Panel.h"
#include "app/panels/PanelContext.h"
#include "app/panels/PanelFactory.h"
#include "app/panels/PanelHost.h"
#include "photos/PhotoLoader.h"
#include "platform/WindowHost.h"
#include "ui/UtilUI.h"

class CCorvaneDlg : public WindowHandler, public UiWindow, public PanelHost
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

    WindowHost& Host() { return host_; }
    UtilUI* GetUi() const { return ui_.get(); }
    // The panels' context; valid from a successful CreateUserInterface on.
    PanelContext& Context() { return *context_; }
    PhotoLoader& GetPhotoLoader() { return loader_; }
    Panel* GetPanel(int id) const;
    bool IsPrinting() const { return isPrinting_ != 0; }
    bool IsImeComposing() const { return imeComposing_ != 0; }
    // How often the engine's canvas was presented on the window (tests: drawing that must not
    // compose the canvas).
    int CanvasPresents() const { return canvasPresents_; }
    // The completed panel was shown: a print without panels did its work.
    bool CompletedReached() const { return completedReached_; }

    // The maker used for every panel made from now on (null: the panel table).
    static void SetPanelFactory(PanelFactory factory);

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
    uint32_t ReadNextMouse(POINT* point) override { return host_.ReadMouseMessage(point); }

    // PanelHost.
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    void SetPanelTimer(int id, int milliseconds) override;
    void KillPanelTimer(int id) override;
    void AskMessage(int sender, int number) override;
    void DrawOnScreen(const std::function<void(DrawTarget&)>& draw, const RECT& dirty) override;
    int SetDpofFlow(int mode) override;
    void SetWindowCaption(bool on) override;
    void SetWindowTitle(const char* title) override;
    void PlaceWindow(int left, int top, int width, int height) override;
    void ResizeWindow(int width, int height) override;
    void HideWindow() override;
    void EnableClose(bool enabled) override;
    void SetCursor(PanelCursor cursor) override;
    void CaptureMouse() override;
    void Beep() override;

  private:
    int OnCreate();
    void OnDestroy();
    void StopPhotoLoader();
    void OnClose();
    void OnPaint();
    // WM_PANEL_NEXT by sender.
    void OnPanelNext(int sender);
    void OnOpeningDone();
    void OnFlowNext(int sender);
    void OnPrintFinished();
    void OnPrintCancelled();
    void OnCompletedDone();
    void OnPanelBack(int sender);
    void OnPanelEnd(int returnPanel);
    void OnPanelConfig(int returnPanel);
    void OnPanelReturn(uintptr_t flag);
    void OnPanelQuit();
    void OnPanelLayoutOption();
    void OnPrintStart(int origin);
    void OnGoto(int id);
    void OnLoaderNotify(int panel, intptr_t value);
    void OnPanelTimer();
    void OnReleaseMouse();
    void OnProgress(int done, int total);
    void OnLoadStartup();
    void OnAutoPrint();
    void OnRepeat(int timer);
    void OnShowHelp(int topic);
    void OnShowMessageBox(int sender, int number);
    void OnMessageBoxClosed(int button, int checkState);
    void OnReplacePanel(int slot, int kind);
    void OnTimer(int id);
    void OnMouse(uint32_t message, uintptr_t flags, intptr_t where);
    void OnWheel(uintptr_t wParam);
    void OnActivate(uintptr_t wParam);
    void OnNcMouseMove();
    intptr_t OnKeyDown(int key);
    void OnChar(int character);
    void OnImeComposition(intptr_t flags);
    // Text typed through the input method or pasted goes into the focused edit at its caret,
    // and the current panel hears of the change.
    void InsertIntoFocusedEdit(const std::string& text);
    void PasteIntoFocusedEdit();
    void OnDisplayChange();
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
    PhotoLoader loader_;
    std::unique_ptr<PanelContext> context_;
    std::array<std::unique_ptr<Panel>, PANEL_SLOTS> panels_;
    int imeComposing_ = 0;
    int isPrinting_ = 0;
    // A cancel was taken while this print ran: a later end report of the worker ends it.
    bool cancelSeen_ = false;
    // The next DPOF job was asked for and has not started yet.
    bool dpofNextJobPending_ = false;
    bool created_ = false;
    int canvasPresents_ = 0;
    bool completedReached_ = false;
    // A print has started in this window: in the hidden run mode its answered error ends the
    // run, while a message before any print leaves the window to the panel that asked.
    bool printStarted_ = false;
};
