// The base of every wizard panel: its ui.def panel, id and help topic, its life cycle (show,
// hide, paint, events), the common navigation commands and the virtual slots every panel
// shares. The rules the panels share live in the files beside this one.
#pragma once

#include <cstdint>

#include "app/panels/PanelContext.h"
#include "platform/Types.h"
#include "ui/UiEvents.h"

class UtilUI;
class UtilDocument;

// Eight 32-bit words as the engine fills them ([0] kind, [1] control or command, [2] ui.def
// panel, [3] spare, [4] x, [5] y, [6] value, [7] extra), plus the full-width value of a message
// parameter that carries a pointer, which the extra word cannot hold.
struct PanelEvent {
    int32_t words[8] = {};
    intptr_t pointer = 0;

    int32_t& operator[](int i) { return words[i]; }
    int32_t operator[](int i) const { return words[i]; }
    int32_t* data() { return words; }

    uint32_t Kind() const { return static_cast<uint32_t>(words[0]); }
    int Control() const { return words[1]; }
    int UiPanel() const { return words[2]; }
    int X() const { return words[4]; }
    int Y() const { return words[5]; }
    int Value() const { return words[6]; }
    int Extra() const { return words[7]; }
    // A control event of the engine (top bit set).
    bool IsControlEvent() const { return (Kind() & EVENT_CONTROL) != 0; }
    // Any of the given flags in the kind: a bit test, as the common buttons have always been
    // told, so whole codes and raw mouse kinds with those bits count too.
    bool Has(uint32_t flags) const { return (Kind() & flags) != 0; }
    // A command of a shortcut key (the built-in Ctrl keys or a ui.def shortcut), as the engine
    // writes it or with its top bit cleared: guards that act on shortcuts alone test this.
    bool IsShortcutCommand() const { return (Kind() & ~EVENT_CONTROL) == EVENT_COMMAND; }
    // A control event with the clicked flag for this control.
    bool IsClickOf(int control) const
    {
        return IsControlEvent() && Has(EVENT_CLICKED) && Control() == control;
    }
    // The answer to message `number` that the main window hands back.
    bool IsAnswerTo(int number) const
    {
        return IsControlEvent() && Has(EVENT_CLICKED) && Value() == number;
    }
    void ClearControlBit() { words[0] = static_cast<int32_t>(Kind() & ~EVENT_CONTROL); }
};
inline PanelEvent MakePanelEvent(uint32_t kind, int32_t id = 0, int32_t value = 0,
                                 int32_t extra = 0)
{
    PanelEvent e;
    e.words[0] = static_cast<int32_t>(kind);
    e.words[1] = id;
    e.words[6] = value;
    e.words[7] = extra;
    return e;
}

// What the main window needs to make one panel: its slot (the panel id), help topic, which
// class of the slot (0 the usual one, 1 the alternative: the DPOF opening for slot 0, the
// select-paper panel for slot 3) and the ui.def panel the factory table gives it.
struct PanelRequest {
    int id = 0;
    int helpTopic = 0;
    int alternative = 0;
    int uiPanel = 0;
};

class Panel
{
  public:
    Panel(PanelContext& context, int id, int helpTopic);
    // The id, help topic and ui.def panel the factory's request gives.
    Panel(PanelContext& context, const PanelRequest& request);
    virtual ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    virtual int GetPanelNumber();
    virtual void SetPanelNumber(int number);
    virtual void Show() {}
    virtual void ShowAsSubPanel() {}
    virtual void Hide(int redraw);
    virtual int OnEvent(PanelEvent& event);
    // Repaints the window; `clip` is the area to repaint, null for all of it.
    virtual void Paint(const RECT* clip) { (void)clip; }
    virtual int GetLayer() { return layer; }
    virtual void SetReturnPanel(int panel) { returnPanel = panel; }
    virtual int GetReturnPanel() { return returnPanel; }
    virtual void GetLayoutMarginKind(UtilDocument* document, int* kind);
    virtual void OnTimer() {}
    virtual void SetProgress(int done, int total)
    {
        (void)done;
        (void)total;
    }
    virtual void LoadStartupPaths() {}
    virtual void SetPrinterCaption(int control, int redraw);
    virtual void PaintOverlay() {}
    virtual int ShowMessage(int number, int unused = 0);
    virtual void DrawSelectionFrame(const RECT& rect, int xorMode);
    virtual int FilterDigits(int control);
    virtual int ClampEditNumber(int control, int minimum, int maximum);
    virtual void SetControlStateUnlessHidden(int control, int state, int redraw);
    virtual int ClickControl(int control);
    virtual int FocusNextControl(const int* controls, int count);

    int GetId() const { return id; }
    int GetHelpTopic() const { return helpTopic; }
    UtilUI* GetUi() const { return ui; }
    PanelContext& Context() const { return ctx; }

  protected:
    void PostToWindow(uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        ctx.host.Post(message, wParam, lParam);
    }

    PanelContext& ctx;
    UtilUI* ui = nullptr;
    int panelNumber = 0;
    int id = 0;
    int helpTopic = 0;
    int returnPanel = 0;
    int layer = 0;
    char captionPrefix[130] = {};
};
