// The panel base: common commands, the shared helpers and the pre-print correction check.
#include "app/Panel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/DrawHelpers.h"
#include "common/Strings.h"
#include "platform/WindowHost.h"
#include "printing/DriverSettings.h"
#include "ui/UtilUI.h"

namespace
{
// Borrowed, not owned. It is atomic so that a thread other than the one that sets it can read it.
std::atomic<WindowHost*> g_window{nullptr};
}

// While no window is set, or once null is set again, posts from this code are dropped and sends
// answer 0.
void SetPanelWindow(WindowHost* window)
{
    g_window = window;
}
WindowHost* GetPanelWindow()
{
    return g_window;
}

void PostToMainWindow(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // The pointer is loaded once into w, so the null test and the call use the same window even if
    // g_window changes in between.
    if (WindowHost* w = g_window)
        w->Post(message, wParam, lParam);
}

intptr_t SendToMainWindow(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    WindowHost* w = g_window;
    // A 0 can be the handler's own answer or mean that no window is set; callers cannot tell the
    // two apart.
    return w ? w->Send(message, wParam, lParam) : 0;
}

// One static object is shared by all callers and refilled on each call. The fields set with an
// address follow the app state live, while errorControlFlag and runMode are read at the time of
// the call, so a caller that keeps the pointer sees them change only after another call here.
PrintContext* GetAppPrintContext()
{
    static PrintContext context;
    AppState& s = GetAppState();
    context.printSettings = &s.printSettings;
    context.capabilities = &s.printerTables.words;
    context.paperKinds = s.printerTables.paperKinds;
    context.pending = &s.pendingPageValues;
    context.printAbortRequested = &s.printAbortRequested;
    context.printResult = &s.printResult;
    context.inputBlocked = &s.inputBlocked;
    context.currentPanel = &s.currentPanel;
    context.errorControlFlag = s.errorControlFlag;
    context.runMode = s.flowTable[4].option;
    context.post = [](uint32_t m, uintptr_t w, intptr_t l) { PostToMainWindow(m, w, l); };
    context.send = [](uint32_t m, uintptr_t w, intptr_t l) { return SendToMainWindow(m, w, l); };
    context.captureMouse = [] {
        if (WindowHost* w = GetPanelWindow()) {
            w->SetCapture();
            w->SetCursor(WindowCursor::Wait);
        }
    };
    context.tempFolder = s.tempFolder;
    return &context;
}

void PanelBeep(int frequency, int milliseconds)
{
    (void)frequency;
    (void)milliseconds;
    WindowBeep();
}

// The engine pointer is kept without being owned and may be null: the helpers that use it test it
// first. returnPanel starts as the panel's own id.
Panel::Panel(UtilUI* u, int panelId, int topic)
    : ui(u), id(panelId), helpTopic(topic), returnPanel(panelId)
{
}

Panel::~Panel() = default;

int Panel::GetPanelNumber()
{
    return panelNumber;
}
// The engine knows a panel by panelNumber, while messages that name their sender carry id; the two
// must not be mixed up.
void Panel::SetPanelNumber(int number)
{
    panelNumber = number;
}

void Panel::Hide(int redraw)
{
    if (ui)
        ui->RemovePanel(panelNumber, redraw);
}

// Turns a common button into a message for the main window and answers 1; 0 means the event is
// still the caller's to handle.
int Panel::OnEvent(PanelEvent& event)
{
    // A bit test, as the common buttons have always been told: whole event codes whose value
    // has bit 1 set (1134, 1138, 1226, a raw button-up) count as clicks too.
    if ((event.Kind() & (EVENT_CLICKED | EVENT_COMMAND)) == 0)
        return 0;
    const uintptr_t me = static_cast<uintptr_t>(id);
    switch (event[1]) {
    case CMD_EXIT:
        PostToMainWindow(WM_PANEL_END, me, 0);
        return 1;
    case CMD_CONFIG:
        PostToMainWindow(WM_PANEL_CONFIG, me, 0);
        return 1;
    case CMD_BACK:
        PostToMainWindow(WM_PANEL_BACK, me, 0);
        return 1;
    case CMD_NEXT:
        PostToMainWindow(WM_PANEL_NEXT, me, 0);
        return 1;
    case CMD_HELP:
        if (id == PANEL_LAYOUTOPTION)
            return 0; // the layout-option panel answers help itself
        PostToMainWindow(WM_PANEL_HELP, me, helpTopic);
        return 1;
    // The go-to messages carry a target number in wParam, where the commands above carry the
    // sender's id.
    case CMD_GOTO_SELECTPHOTO:
        PostToMainWindow(WM_PANEL_GOTO, 1, 0);
        return 1;
    case CMD_GOTO_EDITPHOTO:
        PostToMainWindow(WM_PANEL_GOTO, 2, 0);
        return 1;
    case CMD_GOTO_LAYOUT:
        PostToMainWindow(WM_PANEL_GOTO, 3, 0);
        return 1;
    case CMD_GOTO_PRINT: {
        AppState& s = GetAppState();
        // Going to print drops the document only while the edit-photo panel is the current one.
        // The pointer is cleared before the message is posted, so its handler cannot pick up a
        // destroyed document.
        if (s.currentPanel == PANEL_EDITPHOTO && s.currentDocument) {
            if (s.services.destroyDocument)
                s.services.destroyDocument(s.currentDocument);
            s.currentDocument = nullptr;
        }
        PostToMainWindow(WM_PANEL_GOTO, 5, 0);
        return 1;
    }
    default:
        return 0;
    }
}

// Kind 0 is also the answer when there is no document, no margin service or no readable header, so
// it does not prove that margins were read.
void Panel::GetLayoutMarginKind(UtilDocument* document, int* kind)
{
    LayoutMarginInfo info;
    AppState& s = GetAppState();
    if (document == nullptr || !s.services.getLayoutMargins ||
        !s.services.getLayoutMargins(document, &info)) {
        *kind = 0;
        return;
    }
    GetLayoutMarginKindOf(info, kind);
}

void Panel::SetPrinterCaption(int control, int redraw)
{
    // The caption holds 128 bytes; a longer printer name is cut at a whole character.
    char text[129];
    // The prefix goes in first and the printer name gets what is left: a prefix of 9 characters
    // leaves 120 of the 129 bytes.
    CopyString(text, sizeof(text), captionPrefix);
    AppendLimited(text, GetAppState().printSettings.deviceName, sizeof(text) - std::strlen(text));
    if (ui)
        ui->SetControlText(panelNumber, control, text, redraw);
}

// The result is 0 whatever the main window answers, and the second argument is not used.
int Panel::ShowMessage(int number, int)
{
    SendToMainWindow(WM_PANEL_MESSAGEBOX, static_cast<uintptr_t>(id), number);
    return 0;
}

void Panel::DrawSelectionFrame(WindowHost* window, const RECT& rect, int xorMode)
{
    if (window == nullptr)
        return;
    // COLORREF 0x78D8DC and 0x872723 as blue, green, red bytes.
    const uint8_t xorColor[3] = {0x78, 0xD8, 0xDC};
    const uint8_t copyColor[3] = {0x87, 0x27, 0x23};
    const uint8_t* color = xorMode ? xorColor : copyColor;
    const RECT r{rect.left - 2, rect.top - 2, rect.right + 2, rect.bottom + 2};
    // The repainted area must hold the whole pen. With rect.left 10, r.left is 8, the pen covers
    // columns 7 to 9 and the dirty area starts at 6, so the frame lies just outside the rectangle.
    RECT dirty{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2};
    window->DrawOnScreen(
        [&](ScreenImage& screen) {
            auto plot = [&](int x, int y) {
                if (x < 0 || y < 0 || x >= screen.width || y >= screen.height)
                    return;
                // Rows are stored bottom-up, so y 0 is the last row in memory; each pixel takes
                // three bytes.
                uint8_t* p = screen.pixels +
                             static_cast<size_t>(screen.height - 1 - y) * screen.stride +
                             static_cast<size_t>(x) * 3;
                for (int c = 0; c < 3; ++c)
                    p[c] = xorMode ? static_cast<uint8_t>(p[c] ^ color[c]) : color[c];
            };
            // A 3-pixel pen centred on the outline of the rectangle (last column and row are
            // right - 1 and bottom - 1); every pixel is touched once so XOR undoes itself.
            const int l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
            if (rr < l || b < t)
                return;
            for (int y = t - 1; y <= b + 1; ++y) {
                for (int x = l - 1; x <= rr + 1; ++x) {
                    const bool onEdge = x <= l + 1 || x >= rr - 1 || y <= t + 1 || y >= b - 1;
                    if (onEdge)
                        plot(x, y);
                }
            }
        },
        &dirty);
}

// Cuts the edit's text at its first character that is not a digit, so "12a4" becomes "12" and the
// digits after the letter are lost too. Answers 1 only when the text was changed.
int Panel::FilterDigits(int control)
{
    if (ui == nullptr)
        return 0;
    UiControl* c = ui->GetControl(panelNumber, control);
    if (c == nullptr || c->kind != UI_EDIT)
        return 0;
    // One byte more than maxLength, all zero, so the digit scan below stops at a terminator even
    // when the edit is empty.
    std::vector<char> text(static_cast<size_t>(std::max(c->maxLength, 0)) + 1, 0);
    ui->GetControlText(text.data(), text.size(), panelNumber, control); // length, 0 when empty
    size_t i = 0;
    while (text[i] >= '0' && text[i] <= '9')
        ++i;
    if (text[i] == 0)
        return 0;
    PanelBeep(1280, 100);
    text[i] = 0;
    ui->SetEditText(text.data(), panelNumber, control);
    ui->Paint(&c->rect, 0);
    return 1;
}

// Brings the edit's number into the range and answers 1 when the text was rewritten. An empty edit
// gets the minimum, and limits given in the wrong order are swapped.
int Panel::ClampEditNumber(int control, int minimum, int maximum)
{
    if (ui == nullptr)
        return 0;
    UiControl* c = ui->GetControl(panelNumber, control);
    if (c == nullptr || c->kind != UI_EDIT)
        return 0;
    if (maximum < minimum)
        std::swap(minimum, maximum);
    std::vector<char> text(static_cast<size_t>(std::max(c->maxLength, 0)) + 1, 0);
    ui->GetControlText(text.data(), text.size(), panelNumber, control); // length, 0 when empty
    char out[32];
    if (text[0] == 0) {
        std::snprintf(out, sizeof(out), "%d", minimum);
    } else {
        const int number = ParseDecimal(text.data());
        const int clamped = std::clamp(number, minimum, maximum);
        std::snprintf(out, sizeof(out), "%d", clamped);
        // The text is compared as well as the value: with limits 1 and 99, "007" is in range but
        // is still rewritten as "7".
        if (clamped == number && std::strcmp(out, text.data()) == 0)
            return 0;
    }
    ui->SetEditText(out, panelNumber, control);
    ui->Paint(&c->rect, 0);
    return 1;
}

// Reads the state first, because setting a new one on an invisible control would make it show. A
// control whose state cannot be read is left alone.
void Panel::SetControlStateUnlessHidden(int control, int state, int redraw)
{
    if (ui == nullptr)
        return;
    int current = 0;
    if (!ui->GetControlState(&current, panelNumber, control))
        return;
    if (current != UI_INVISIBLE)
        ui->SetControlState(panelNumber, control, state, redraw);
}

// Simulates a mouse click by posting button messages, so the click is handled after this returns;
// 1 means it was posted, not that the control reacted.
int Panel::ClickControl(int control)
{
    if (ui == nullptr)
        return 0;
    UiControl* c = ui->GetControl(panelNumber, control);
    if (c == nullptr)
        return 0;
    // An edit is clicked at the top-left of its text; other controls inside their rectangle.
    POINT p = c->kind == UI_EDIT
                  ? POINT{c->captionRect.left, c->captionRect.top}
                  : POINT{(c->rect.left + c->rect.right) / 2, (c->rect.top + c->rect.bottom) / 2};
    // Control rectangles are relative to their panel, so the panel's origin is added to get window
    // coordinates.
    if (UiPanel* panel = ui->GetPanel(panelNumber)) {
        p.x += panel->origin.x;
        p.y += panel->origin.y;
    }
    const intptr_t where = MakePointParam(p.x, p.y);
    PostToMainWindow(WM_LBUTTONDOWN, 0, where);
    PostToMainWindow(WM_LBUTTONUP, 0, where);
    return 1;
}

// Moves the focus by clicking the next control in the list that is in the normal state; disabled
// or hidden ones are skipped. Nothing happens when none of the listed controls has the focus.
int Panel::FocusNextControl(const int* controls, int count)
{
    if (ui == nullptr || controls == nullptr || count <= 0)
        return 1;
    int focused = -1;
    for (int i = 0; i < count && focused < 0; ++i) {
        int state = 0;
        if (ui->GetControlState(&state, panelNumber, controls[i]) && state == UI_FOCUS)
            focused = i;
    }
    if (focused < 0)
        return 1;
    // Starts after the focused control and wraps round: with three controls and the focus on index
    // 2, it tries 0 and then 1. The focused one is not tried again.
    for (int k = 1; k < count; ++k) {
        const int control = controls[(focused + k) % count];
        int state = 0;
        if (ui->GetControlState(&state, panelNumber, control) && state == UI_NORMAL)
            return ClickControl(control);
    }
    return 1;
}

// Fits the size into r with its shape kept. The result has two meanings: the new bottom when the
// height shrinks, otherwise the left offset. out must not refer to r itself, because r.left is
// read again after out->left is written.
int FitSizeInRect(RECT* out, const RECT& r, SIZE size)
{
    *out = r;
    // An empty picture has no shape to fit; the rectangle stays as it is.
    if (size.cx <= 0 || size.cy <= 0)
        return 0;
    const long long width = r.right - r.left;
    const long long height = r.bottom - r.top;
    const long long R = width * size.cy;
    const long long C = height * size.cx;
    // The picture is wider in shape than the rectangle: full width, kept at the top. A 200 x 100
    // picture in a 100 x 100 rectangle at 0,0 gives R 10000, C 20000 and bottom 50.
    if (R < C) {
        out->bottom = static_cast<int32_t>(r.top + R / size.cx);
        return out->bottom;
    }
    // Full height, centred across: a 50 x 100 picture in the same rectangle gives fitted 50 and
    // offset 25, so it spans 25 to 75.
    const long long fitted = height * size.cx / size.cy;
    const long long offset = (width - fitted) / 2;
    out->left = static_cast<int32_t>(r.left + offset);
    out->right = static_cast<int32_t>(r.left + fitted + offset);
    return static_cast<int>(offset);
}

void DrawImageFitted(DrawTarget* dc, const RECT& rect, DibImage& picture, SIZE size)
{
    RECT fitted;
    FitSizeInRect(&fitted, rect, size);
    // The mask is taken off for the draw and put back afterwards, so the caller's picture ends as
    // it was.
    uint8_t* mask = picture.mask;
    picture.mask = nullptr;
    // A negative biHeight marks a top-down bitmap, so its absolute value is used. The source is
    // the whole bitmap; size only sets the shape.
    const RECT src{0, 0, picture.header.biWidth,
                   picture.header.biHeight < 0 ? -picture.header.biHeight
                                               : picture.header.biHeight};
    DrawDibStretched(dc, fitted, picture, src);
    picture.mask = mask;
}

// Right and bottom edges are outside, so touching rectangles never both match. Where rectangles
// overlap, the lowest index wins; -1 means no hit.
int HitTestRects(POINT point, const RECT* rects, int count)
{
    for (int i = 0; i < count; ++i) {
        const RECT& r = rects[i];
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return i;
    }
    return -1;
}

// The order of the tests decides. A paper name starting with R gives 0 whatever the margins. Sides
// of -36 with top -42 and bottom -72 give 3, but with bottom -80 they fall through to 2. Margins
// of 50 all round give 1; with a bottom of 198 they give 0.
void GetLayoutMarginKindOf(const LayoutMarginInfo& h, int* kind)
{
    const int l = h.left, t = h.top, r = h.right, b = h.bottom;
    // Both bounds are excluded, so a margin of exactly 42 or -36 does not count as between.
    const auto between = [](int v, int lo, int hi) { return v > lo && v < hi; };
    if (h.paperName[0] == 'R')
        *kind = 0;
    else if (t == -42 && b == -72 && ((l == -36 && r == -36) || (l == -50 && r == -50)))
        *kind = 3;
    else if (between(t, -42, 42) || between(b, -72, 42) || between(l, -36, 42) ||
             between(r, -36, 42))
        *kind = 3;
    else if ((l == 42 && t == 42 && r == 42 && b == 42) ||
             (t > 42 && b > 42 && b < 198 && l > 42 && r > 42))
        *kind = 1;
    else if (l == -36 && r == -36)
        *kind = 2;
    else
        *kind = 0;
}

// Answers 0 when printing can go on, otherwise a code (52, 54 or 56) for what stands in the way.
// It also records its findings in the shared capability words.
int CheckCorrectionPrintable(UtilDocument* document, int direct, PrintSettings* settings,
                             int paperKind, int quality)
{
    AppState& s = GetAppState();
    PrinterCapabilityWords& caps = s.printerTables.words;
    caps.correctionAllowed = direct;
    if (document && s.services.documentHasPrintMatchingPhoto)
        caps.documentCorrection = s.services.documentHasPrintMatchingPhoto(document);
    bool corrected = false;
    // Only photos with at least one copy count, and the first corrected one ends the search.
    for (int i = 0; i < s.photos.Count() && !corrected; ++i) {
        const PhotoEntry& p = s.photos[i];
        const PhotoCorrection& c = p.correction;
        corrected =
            p.copies > 0 && (c.kind || c.option || c.enhance || c.brightness || c.sceneMode);
    }
    // Nothing to correct: correctionMode keeps the value it had.
    if (!corrected)
        return 0;
    if (caps.documentCorrection == 0) {
        caps.correctionMode = caps.modelKnown ? 1 : 0;
        return direct == 0 ? 54 : 0;
    }
    if (!caps.modelKnown) {
        caps.correctionMode = 0;
        return 52;
    }
    if (direct == 0) {
        caps.correctionMode = 1;
        return 52;
    }
    if (settings) {
        // The caller's settings are changed in place and stay changed even if the driver then
        // refuses them.
        settings->mediaCode = static_cast<int16_t>(paperKind);
        if (quality == 1)
            settings->quality = 1;
        else if (quality == 2)
            settings->quality = 2;
        else if (quality == 3) {
            // Quality 3 has no number of its own: it is stored as -1 together with the
            // best-quality flag.
            settings->quality = -1;
            settings->bestQualityFlag = 1;
        }
    }
    // Without settings from the caller, the application's own are tried as they stand.
    const PrintSettings* applied = settings ? settings : &s.printSettings;
    const int accepted = s.services.applyDriverMediaSettings
                             ? s.services.applyDriverMediaSettings(applied)
                             : ApplyDriverMediaSettings(applied, applied->printerInfo);
    // Mode 2 is set only here, after the driver settings were accepted; any other answer gives
    // mode 1 and code 56.
    if (accepted == 1) {
        caps.correctionMode = 2;
        return 0;
    }
    caps.correctionMode = 1;
    return 56;
}
