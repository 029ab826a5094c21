// The user-interface engine: panels and controls built from ui.def, drawn onto a 24-bit canvas,
// shown as a stack of panels and overlays, and driven by mouse, key and input-method text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/DibImage.h"
#include "common/DibSurface.h"
#include "platform/Types.h"
#include "ui/UiEvents.h"

// Control kinds.
constexpr int UI_IMAGE = 1;
constexpr int UI_TEXT = 2;
constexpr int UI_PUSHBUTTON = 3;
constexpr int UI_RADIOBUTTON = 4;
constexpr int UI_CHECKBOX = 5;
constexpr int UI_SLIDER = 16;
constexpr int UI_EDIT = 32;
constexpr int UI_BUTTONLIST = 256;

// Control states (radio buttons and check boxes add UI_SELECT while pressed: 3 and 6).
constexpr int UI_NORMAL = 1;
constexpr int UI_SELECT = 2;
constexpr int UI_FOCUS = 4;
constexpr int UI_DISABLE = 8;
constexpr int UI_INVISIBLE = 16;
constexpr int UI_EXTEND1 = 32;
constexpr int UI_EXTEND2 = 64;

// Input kinds of HandleMouse, HandleKey and HandleActivation.
constexpr int UI_INPUT_DOWN = 1;
constexpr int UI_INPUT_UP = 2;
constexpr int UI_INPUT_MOVE = 4;
constexpr int UI_INPUT_KEYDOWN = 8;
constexpr int UI_INPUT_KEYUP = 16;
constexpr int UI_INPUT_CHAR = 32;
constexpr int UI_INPUT_ACTIVATE = 64;
constexpr int UI_INPUT_DEACTIVATE = 128;

// Modifier mask.
constexpr uint32_t UI_MOD_CTRL = 0x100000;
constexpr uint32_t UI_MOD_SHIFT = 0x10000;
constexpr uint32_t UI_MOD_ALT = 0x20000;

// Key codes HandleKey understands (virtual-key numbering; letters are their upper-case code).
constexpr int UI_VK_BACK = 0x08;
constexpr int UI_VK_END = 0x23;
constexpr int UI_VK_HOME = 0x24;
constexpr int UI_VK_LEFT = 0x25;
constexpr int UI_VK_UP = 0x26;
constexpr int UI_VK_RIGHT = 0x27;
constexpr int UI_VK_DOWN = 0x28;
constexpr int UI_VK_DELETE = 0x2E;

// Window messages TranslateInput understands.
constexpr uint32_t UI_WM_ACTIVATE = 0x0006;
constexpr uint32_t UI_WM_NCMOUSEMOVE = 0x00A0;
constexpr uint32_t UI_WM_KEYDOWN = 0x0100;
constexpr uint32_t UI_WM_KEYUP = 0x0101;
constexpr uint32_t UI_WM_CHAR = 0x0102;
constexpr uint32_t UI_WM_MOUSEMOVE = 0x0200;
constexpr uint32_t UI_WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t UI_WM_LBUTTONUP = 0x0202;

// The whole event words the engine writes into event[0] (eight 32-bit words: kind, id,
// panel, spare, x, y, value, extra), built from the shared flags.
constexpr uint32_t UI_EVENT_CONTROL = EVENT_CONTROL;
constexpr uint32_t UI_EVENT_PUSHED = EVENT_CONTROL | EVENT_PRESSED;
constexpr uint32_t UI_EVENT_CLICKED = EVENT_CONTROL | EVENT_CLICKED;
constexpr uint32_t UI_EVENT_OPTIONCHOSEN = EVENT_CONTROL | EVENT_CHOSEN | EVENT_OPTIONCHOSEN;
constexpr uint32_t UI_EVENT_CHECKED = EVENT_CONTROL | EVENT_CHOSEN | EVENT_CHECKED;
constexpr uint32_t UI_EVENT_UNCHECKED = EVENT_CONTROL | EVENT_RELEASED | EVENT_UNCHECKED;
constexpr uint32_t UI_EVENT_SLIDER = EVENT_CONTROL | EVENT_CHOSEN;
constexpr uint32_t UI_EVENT_SLIDERCHANGED = UI_EVENT_SLIDER | EVENT_SLIDERCHANGED;
constexpr uint32_t UI_EVENT_SLIDERRELEASED = EVENT_CONTROL | EVENT_RELEASED;
constexpr uint32_t UI_EVENT_EDITFOCUS = EVENT_CONTROL | EVENT_CHOSEN | EVENT_EDITFOCUS;
constexpr uint32_t UI_EVENT_EDITDELETE = EVENT_CONTROL | EVENT_EDITCHANGED;
constexpr uint32_t UI_EVENT_EDITCHANGED = EVENT_CONTROL | EVENT_EDITFOCUS | EVENT_EDITCHANGED;
constexpr uint32_t UI_EVENT_EDITCARET = EVENT_CONTROL | EVENT_EDITFOCUS;
constexpr uint32_t UI_EVENT_COMMAND = EVENT_CONTROL | EVENT_COMMAND;
static_assert(UI_EVENT_OPTIONCHOSEN == 0x90000100u && UI_EVENT_UNCHECKED == 0xA0000020u &&
              UI_EVENT_EDITCHANGED == 0x80030000u && UI_EVENT_EDITFOCUS == 0x90020000u);

// Error flags of GetErrorFlags.
constexpr int UI_ERR_NOWINDOW = 0x1;
constexpr int UI_ERR_NOREADER = 0x4;
constexpr int UI_ERR_WINDOW = 0x20;
constexpr int UI_ERR_PATH = 0x40;
constexpr int UI_ERR_FONT = 0x80;
constexpr int UI_ERR_MEMORY = 0x100;
constexpr int UI_ERR_PANEL = 0x200;

struct UiFont {
    int number = 0;
    char face[256] = {};
    int size = 0;
    int style = 0;                // 0 normal, 1 italic, 2 bold, 3 italic bold
    uint8_t color[3] = {0, 0, 0}; // red, green, blue
};

struct UiShortcut {
    int command = 0;
    uint32_t modifiers = 0;
    char key = 0;
};

// A slider's range block: position, maximum, minimum, step and a fifth value kept with them.
struct UiRange {
    int32_t position = 0;
    int32_t maximum = 0;
    int32_t minimum = 0;
    int32_t step = 0;
    int32_t extra = 0;
};

// One control of a panel. The fields a kind does not use stay at their defaults.
struct UiControl {
    int panel = 0;
    int id = 0;
    int kind = 0;
    char pictures[7][32] = {}; // image: [0] is the file name
    RECT rect = {};            // button, track, field or list rectangle
    RECT captionRect = {};     // caption rectangle, or an edit's text rectangle
    std::string caption;       // caption, or a text control's text
    const UiFont* font = nullptr;
    // image
    int resize = 0;
    int memory = 0;
    // text
    int alignH = 0, alignV = 0, direction = 0;
    int32_t textArgs[3] = {0, 0, 0}; // [0] turn in degrees, [1] word wrap when non-zero, [2] kept
    // push button
    POINT pressedOffset = {};
    // states of every kind that has one
    int initialState = 0;
    int state = 0;
    // radio button and check box
    int group = 0;
    int owner = 0;
    int initialChecked = 0;
    int checked = 0;
    intptr_t userData = 0;
    // slider
    int orientation = 0; // 1 vertical, 2 horizontal
    SIZE thumb = {};
    UiRange initialRange;
    UiRange range;
    // edit: the buffer holds maxLength + 1 bytes and is always zero-terminated
    std::vector<char> text;
    int maxLength = 0;
    int caret = 0;
    int anchor = 0;
    int firstShown = 0;
    int mouseSelecting = 0;
    // button list
    std::vector<UiControl*> buttons;
    int topRow = 1;
    int perRow = 1;

    int TextLength() const;
};

// Called after a shown panel's controls are drawn.
using UiPaintCallback = std::function<void(DibSurface* canvas, intptr_t context)>;

struct UiPanel {
    int number = 0;
    int insertEffect = 0;
    int deleteEffect = 0;
    // Slots in definition order; an empty value leaves a null slot, a faulty one kind 0.
    std::vector<std::unique_ptr<UiControl>> controls;
    POINT origin = {};
    int below = 0;
    int above = 0;
    UiPaintCallback paint;
    intptr_t context = 0;
};

// What the engine needs from the window it lives in. The main window implements it.
class UiWindow
{
  public:
    virtual ~UiWindow() = default;
    virtual SIZE GetOuterSize() = 0;
    virtual SIZE GetClientSize() = 0;
    virtual SIZE GetDesktopSize() = 0;
    // Moves and sizes the window (outer size) without repainting; false on failure.
    virtual bool MoveWindow(int left, int top, int width, int height) = 0;
    // Copies the canvas rectangle `src` to the window at `dst` (same size), clipped to `clip`
    // when given.
    virtual void Present(const DibSurface& canvas, const RECT& dst, const RECT& src,
                         const RECT* clip) = 0;
    // The modifier keys held now (UI_MOD_ mask).
    virtual uint32_t GetModifiers() = 0;
    // Reads the window's next mouse message (UI_WM_MOUSEMOVE, UI_WM_LBUTTONDOWN or
    // UI_WM_LBUTTONUP) and its client point in a message loop of its own, before the window's
    // own handling could see it; 0 when that loop ended first or the window has none.
    virtual uint32_t ReadNextMouse(POINT* point)
    {
        (void)point;
        return 0;
    }
};

class UtilUI
{
  public:
    // Builds everything from the definition file (a full path). Never fails as a whole: see
    // GetErrorFlags.
    UtilUI(UiWindow* window, const char* definitionFile);
    virtual ~UtilUI();
    UtilUI(const UtilUI&) = delete;
    UtilUI& operator=(const UtilUI&) = delete;

    // ---- Panel stack (panel 0: the top panel) ----
    virtual int ShowPanel(int panel, int mode, UiPaintCallback paint = nullptr,
                          intptr_t context = 0);
    virtual int PushPanel(int panel, int mode, UiPaintCallback paint = nullptr,
                          intptr_t context = 0);
    virtual int RemovePanel(int panel, int redraw);

    // ---- Input ----
    virtual int HandleActivation(int32_t* event, int kind, int redraw, int topOnly);
    virtual int HandleKey(int32_t* event, int key, int kind, int topOnly);
    virtual int HandleMouse(int32_t* event, POINT point, int kind, int redraw, int topOnly);
    // A window message (UI_WM_ numbers; lParam holds the client point x | y << 16 for mouse
    // messages, wParam the key or character) dispatched to the three handlers above; 0 for
    // other messages.
    virtual int TranslateInput(int32_t* event, uint32_t message, uintptr_t wParam, intptr_t lParam,
                               int redraw, int topOnly);
    // Waits for the next mouse message and answers its kind (UI_INPUT_DOWN, UI_INPUT_UP or
    // UI_INPUT_MOVE) with its client point; 0 when none came (the window or the program ended
    // first). A caller that follows a drag calls it until UI_INPUT_UP. Holds no lock while it
    // waits.
    int TrackMouse(POINT* point);
    // The pointer moved to `point` with no button held, or before any other mouse input: a push
    // button that is lit only because it was just clicked returns to normal once the pointer is
    // no longer on it (on another control, on none, or on a panel the input does not search).
    // 1 when a button changed.
    int TrackPointer(POINT point, int redraw, int topOnly);

    // ---- Controls ----
    virtual int SetControlState(int panel, int control, int state, int redraw);
    virtual int GetControlState(int* state, int panel, int control);
    virtual int SetControlValue(int panel, int control, int32_t value, int redraw);
    virtual int SetControlData(int panel, int control, const int32_t* data, int redraw);
    virtual int GetControlValue(int32_t* value, int panel, int control);
    virtual int GetControlData(int32_t* data, int panel, int control);
    virtual int GetCheckedInGroup(int panel, int group);
    virtual int SetListTop(int panel, int list, int row, int redraw);
    virtual int GetListTop(int panel, int list);
    virtual int GetFocusedEdit(POINT* caret);
    virtual int InsertText(const char* text, UiControl* edit, int redraw);
    virtual int InsertTextInFocusedEdit(const char* text, int redraw);
    virtual int InsertTextInEdit(const char* text, int panel, int control, int redraw);
    virtual int GetControlText(char* buffer, size_t capacity, int panel, int control);
    virtual int GetTextLength(int panel, int control);
    virtual int GetSelectedText(char* buffer, size_t capacity, int panel, int control);
    virtual int SetEditText(const char* text, int panel, int control);
    virtual int RestorePanelDefaults(int panel, int redraw);
    virtual int NullOperation(int, int, int) { return 0; }
    virtual UiWindow* GetWindow() const { return window_; }
    virtual int GetTopPanel() const { return top_; }
    virtual int GetErrorFlags() const { return errors_; }
    // Why the definition file could not be read (UI_ERR_NOREADER), in one line naming it.
    std::string DefinitionProblem() const;

    // ---- Drawing ----
    // mode 0: compose `rect` (null: the client rectangle) and present it; other modes present
    // the canvas as it is, clipped to `rect`.
    virtual void Paint(const RECT* rect, int mode);
    virtual int ComposePanels(DibSurface* canvas, const RECT& rect);
    virtual UiControl* ControlAtPoint(int panel, POINT point, int* kind);
    virtual UiControl* GetControl(int panel, int control);
    virtual int GetControlType(int panel, int control);
    virtual int GetControlCount(int panel);
    virtual int AddListButton(int panel, int list, const UiControl* templ, int redraw);
    virtual int RemoveListButton(int panel, int list, int button, int redraw);
    virtual int ClearListButtons(int panel, int list, int redraw);
    virtual int MovePanel(int panel, POINT origin, int redraw);
    virtual int SetControlText(int panel, int control, const char* text, int redraw);
    // A new control record (panel and id 0) from a definition text, or null.
    virtual std::unique_ptr<UiControl> ParseControl(const char* definition);
    virtual intptr_t GetRadioData(int panel, int control);
    virtual int SetRadioData(int panel, int control, intptr_t value);
    virtual int SetRadioState(int panel, int control, int state, int redraw);

    int GetTextControlInfo(int panel, int control, RECT* rect, UiFont* font, int align[3],
                           int32_t args[3], int* direction);
    int GetImageControlRect(int panel, int control, RECT* rect);

    // ---- Value formats (1 on success) ----
    static int ParseColor(const char* text, uint8_t rgb[3]);
    int ParseFont(const char* text, UiFont* font);
    static int ParseShortcut(const char* key, const char* value, UiShortcut* shortcut);
    int ParseControlDefinition(int* kind, UiControl* control, const char* text);
    static int ParseEffect(const char* text, int* effect);
    static int ParseState(const char* text, int* state);

    // Extent of `length` bytes of text in the font (the first font when null).
    SIZE MeasureText(const UiFont* font, const char* text, size_t length);

    // Held by every operation that reads or changes the canvas or the controls; a thread other
    // than the window's (the photo loader) takes it around its own drawing and Paint calls.
    std::recursive_mutex& Mutex() { return mutex_; }

    // ---- Read access for the panels and tests ----
    DibSurface& Canvas() { return canvas_; }
    SIZE AreaSize() const { return {width_, height_}; }
    RECT ClientRect() const { return {0, 0, width_ - 1, height_ - 1}; }
    int PanelCount() const { return static_cast<int>(panels_.size()); }
    UiPanel* GetPanel(int panel);
    int FontCount() const { return static_cast<int>(fonts_.size()); }
    const UiFont* GetFont(int number) const;
    const std::vector<UiShortcut>& Shortcuts() const { return shortcuts_; }
    const std::string& ImagePath() const { return imagePath_; }
    const std::string& ButtonPath() const { return buttonPath_; }
    const std::string& BaseFolder() const { return baseFolder_; }
    const std::string& Version() const { return version_; }
    const std::string& BackColorText() const { return backColorText_; }
    uint32_t BackColor() const { return backColor_; }
    int MemoryCount() const { return static_cast<int>(memory_.size()); }
    // The picture of a file name under the button path (buttons) or the image path, decoded
    // once and kept; null when it cannot be loaded.
    const DibImage* GetPicture(const char* name, bool buttonFolder);
    // A [STRING] text by key (with "\n" pairs turned into line breaks); empty when missing.
    std::string GetString(const char* key) const;

  private:
    struct Impl;
    void Build(const char* definitionFile);
    int DrawPanel(DibSurface* canvas, UiPanel& panel, const RECT& rect);
    int DrawControl(DibSurface* canvas, UiControl& control, const RECT* clip);
    int DrawRadioLike(DibSurface* canvas, UiControl& control, RECT rect, RECT caption);
    int DrawEdit(DibSurface* canvas, UiControl& control);
    void RedrawControl(UiControl& control);
    void PresentRect(const RECT& rect);
    RECT ControlArea(const UiControl& control) const;
    void ScrollEdit(UiControl& edit);
    int CaretAtPoint(UiControl& edit, int x);
    void DrawEditAlone(UiControl& edit, bool withCaret);
    int SliderPositionAt(const UiControl& slider, POINT point) const;
    // Moves a slider to the position at the point; the slider event, with the change flag
    // when the position moved.
    uint32_t SlideTo(UiControl& slider, POINT point);
    int DeleteSelection(UiControl& edit);
    int EditKey(int32_t* event, UiControl& edit, int key, int kind, uint32_t modifiers);
    // One mouse input on one control; MouseDown and MouseUp answer true when the search of
    // the controls ends there. `produced` is set when the control filled the event.
    bool MouseDown(int32_t* event, UiControl& c, POINT point, int redraw, int& produced);
    bool MouseUp(int32_t* event, UiControl& c, POINT point, int redraw, int& produced);
    void MouseMove(int32_t* event, UiControl& c, POINT point, int redraw, int& produced);
    void PressEdit(int32_t* event, UiControl& c, POINT point, int redraw, int& produced);
    void PressButtonList(int32_t* event, UiControl& c, POINT point, int redraw, int& produced);
    void DragEditSelection(UiControl& c, POINT point, int redraw);
    // Ends a press without a click: a pressed push button returns to normal, a pressed radio
    // button or check box loses its select bit; other controls stay as they are.
    void CancelPress(UiControl& c, int redraw);
    // The lit look after a click (see TrackPointer): the button that has it, or null.
    UiControl* LitButton();
    // Returns the lit button to normal (redrawn when asked) and forgets it.
    void UnlightButton(int redraw);
    // Forgets the lit button without touching its state when it is that control (control 0:
    // any control of the panel): its panel has set the state itself.
    void ForgetLitButton(int panel, int control);
    std::vector<UiPanel*> SearchOrder(int topOnly);

    UiWindow* window_ = nullptr;
    DibSurface canvas_{};
    int width_ = 0;
    int height_ = 0;
    uint32_t backColor_ = 0xFFFFFF;
    std::string backColorText_;
    std::vector<std::unique_ptr<UiPanel>> panels_;
    std::vector<UiShortcut> shortcuts_;
    std::vector<std::unique_ptr<UiFont>> fonts_;
    std::string baseFolder_, imagePath_, buttonPath_, messageBoxPath_;
    std::string version_, type_;
    int bottom_ = 0;
    int top_ = 0;
    std::vector<DibImage> memory_;
    POINT caretPoint_ = {};
    UiControl* focusedEdit_ = nullptr;
    // The push button lit by its last click (panel and control id; 0 none), and whether the
    // button being pressed was already shown chosen by its panel before the press.
    int litPanel_ = 0;
    int litControl_ = 0;
    bool pressedWasChosen_ = false;
    int errors_ = 0;
    std::unique_ptr<Impl> impl_;
    std::recursive_mutex mutex_;
};
