// The base of every wizard panel: its ui.def panel, id and help topic, the common navigation
// commands, and the helpers panels share (messages, edit filtering and clamping, focus
// cycling, selection frames, fitted pictures), plus the pre-print correction check and the
// margin kind of a layout.
#pragma once

#include <cstdint>

#include "app/AppState.h"
#include "common/DibImage.h"
#include "platform/Types.h"

class UtilUI;
class WindowHost;
struct DrawTarget;

// Event kinds.
constexpr uint32_t EVENT_MOUSEDOWN = 1;
constexpr uint32_t EVENT_MOUSEUP = 2;
constexpr uint32_t EVENT_MOUSEMOVE = 4;
constexpr uint32_t EVENT_ITEMCHANGED = 1134;
constexpr uint32_t EVENT_TAB = 1138;
constexpr uint32_t EVENT_LOADERDONE = 1144;
constexpr uint32_t EVENT_PRINTDONE = 1224;
constexpr uint32_t EVENT_PRINTNEXTJOB = 1225;
constexpr uint32_t EVENT_PRINTABORTED = 1226;
constexpr uint32_t EVENT_CONTROL = 0x80000000u;
constexpr uint32_t EVENT_PRESSED = 0x1;
constexpr uint32_t EVENT_CLICKED = 0x2;
constexpr uint32_t EVENT_CHECKED = 0x10;
constexpr uint32_t EVENT_UNCHECKED = 0x20;
constexpr uint32_t EVENT_OPTIONCHOSEN = 0x100;
constexpr uint32_t EVENT_SLIDERCHANGED = 0x1000;
constexpr uint32_t EVENT_EDITCHANGED = 0x10000;
constexpr uint32_t EVENT_EDITFOCUS = 0x20000;
constexpr uint32_t EVENT_COMMAND = 0x100000;

// Command codes of the common buttons (control ids) and the shortcuts.
constexpr int CMD_EXIT = 5;
constexpr int CMD_CONFIG = 6;
constexpr int CMD_HELP = 7;
constexpr int CMD_BACK = 8;
constexpr int CMD_NEXT = 9;
constexpr int CMD_GOTO_SELECTPHOTO = 10;
constexpr int CMD_GOTO_EDITPHOTO = 11;
constexpr int CMD_GOTO_LAYOUT = 12;
constexpr int CMD_GOTO_PRINT = 13;

// Eight 32-bit words ([0] kind, [1] control or command, [2] ui.def panel, [3] spare, [4] x,
// [5] y, [6] value, [7] extra) as the engine fills them, plus the full-width value of a
// message parameter that carries a pointer, which the extra word cannot hold.
struct PanelEvent {
    int32_t words[8] = {};
    intptr_t pointer = 0;

    int32_t& operator[](int i) { return words[i]; }
    int32_t operator[](int i) const { return words[i]; }
    uint32_t Kind() const { return static_cast<uint32_t>(words[0]); }
    int32_t* data() { return words; }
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

// The main window the panels talk to (set by the main window while it exists).
void SetPanelWindow(WindowHost* window);
WindowHost* GetPanelWindow();
void PostToMainWindow(uint32_t message, uintptr_t wParam, intptr_t lParam);
intptr_t SendToMainWindow(uint32_t message, uintptr_t wParam, intptr_t lParam);

class Panel
{
  public:
    Panel(UtilUI* ui, int id, int helpTopic);
    virtual ~Panel();
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;

    virtual int GetPanelNumber();
    virtual void SetPanelNumber(int number);
    virtual void Show() {}
    virtual void ShowAsSubPanel() {}
    virtual void Hide(int redraw);
    virtual int OnEvent(PanelEvent& event);
    virtual void Paint(WindowHost* window) { (void)window; }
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
    virtual void PaintOverlay(WindowHost* window) { (void)window; }
    virtual int ShowMessage(int number, int unused = 0);
    virtual void DrawSelectionFrame(WindowHost* window, const RECT& rect, int xorMode);
    virtual int FilterDigits(int control);
    virtual int ClampEditNumber(int control, int minimum, int maximum);
    virtual void SetControlStateUnlessHidden(int control, int state, int redraw);
    virtual int ClickControl(int control);
    virtual int FocusNextControl(const int* controls, int count);

    int GetId() const { return id; }
    int GetHelpTopic() const { return helpTopic; }
    UtilUI* GetUi() const { return ui; }

  protected:
    UtilUI* ui = nullptr;
    int panelNumber = 0;
    int id = 0;
    int helpTopic = 0;
    int returnPanel = 0;
    int layer = 0;
    char captionPrefix[130] = {};
};

// The rectangle of a picture of `size` fitted into `rect` (see the file for the rule); the
// new bottom or the horizontal offset. An empty size leaves `out` = rect and returns 0.
int FitSizeInRect(RECT* out, const RECT& rect, SIZE size);
void DrawImageFitted(DrawTarget* dc, const RECT& rect, DibImage& picture, SIZE size);
int HitTestRects(POINT point, const RECT* rects, int count);
// 0, 52, 54 or 56; sets the correction mode of the printer capabilities.
int CheckCorrectionPrintable(UtilDocument* document, int direct, PrintSettings* settings,
                             int paperKind, int quality);
// 0 roll or unknown, 1 with margins, 2 borderless sides, 3 no margins.
void GetLayoutMarginKindOf(const LayoutMarginInfo& header, int* kind);

// The print job's view of the program: the global state's printer fields and shared flags, and
// the main window's queue. Refreshed on each call (run mode, error flag, temporary folder).
PrintContext* GetAppPrintContext();

// Makes a beep of the given pitch and length (the window's bell where no tone is possible).
void PanelBeep(int frequency, int milliseconds);
