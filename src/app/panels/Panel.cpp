// The panel base: life cycle, the common commands and the edit, focus and caption helpers.
#include "app/panels/Panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/panels/MarginKind.h"
#include "app/panels/PanelDrawing.h"
#include "common/Strings.h"
#include "platform/WindowMessages.h"
#include "ui/UtilUI.h"

// Turns the common buttons into messages posted to the main window and gives panels helpers for
// edits, focus, captions and margin kinds. The helpers reach controls through `ui` and
// `panelNumber`, so the number must be set before they are used. `ui` is copied from the context
// once, here, and may be null, in which case those helpers do nothing. The return panel starts as
// the panel itself.
Panel::Panel(PanelContext& context, int panelId, int topic)
    : ctx(context), ui(context.ui), id(panelId), helpTopic(topic), returnPanel(panelId)
{
}

Panel::~Panel() = default;

int Panel::GetPanelNumber()
{
    return panelNumber;
}
void Panel::SetPanelNumber(int number)
{
    panelNumber = number;
}

void Panel::Hide(int redraw)
{
    if (ui)
        ui->RemovePanel(panelNumber, redraw);
}

// Returns 1 when the event was consumed and 0 when it is left to the caller. Exit, config, back,
// next and help send this panel's id as the first parameter, while the goto commands send the
// target panel there instead.
int Panel::OnEvent(PanelEvent& event)
{
    if (!event.Has(EVENT_CLICKED | EVENT_COMMAND))
        return 0;
    const uintptr_t me = static_cast<uintptr_t>(id);
    switch (event.Control()) {
    case CMD_EXIT:
        PostToWindow(WM_PANEL_END, me, 0);
        return 1;
    case CMD_CONFIG:
        PostToWindow(WM_PANEL_CONFIG, me, 0);
        return 1;
    case CMD_BACK:
        PostToWindow(WM_PANEL_BACK, me, 0);
        return 1;
    case CMD_NEXT:
        PostToWindow(WM_PANEL_NEXT, me, 0);
        return 1;
    case CMD_HELP:
        if (id == PANEL_LAYOUTOPTION)
            return 0; // the layout-option panel answers help itself
        PostToWindow(WM_PANEL_HELP, me, helpTopic);
        return 1;
    case CMD_GOTO_SELECTPHOTO:
        PostToWindow(WM_PANEL_GOTO, PANEL_SELECTPHOTO, 0);
        return 1;
    case CMD_GOTO_EDITPHOTO:
        PostToWindow(WM_PANEL_GOTO, PANEL_EDITPHOTO, 0);
        return 1;
    case CMD_GOTO_LAYOUT:
        PostToWindow(WM_PANEL_GOTO, PANEL_SELECTLAYOUT, 0);
        return 1;
    case CMD_GOTO_PRINT:
        // The test looks at the application's current panel, not at this object's id. The reset
        // comes before the post, so the print panel is never requested with the edit panel's
        // document still held.
        if (ctx.app.currentPanel == PANEL_EDITPHOTO)
            ctx.document.Reset();
        PostToWindow(WM_PANEL_GOTO, PANEL_PRINT, 0);
        return 1;
    default:
        return 0;
    }
}

// `kind` is set on every path: a null document, one that is not current or one without readable
// margins gives 0.
void Panel::GetLayoutMarginKind(UtilDocument* document, int* kind)
{
    LayoutMarginInfo info;
    // The document asked about is the current one whenever a panel asks.
    if (document == nullptr || document != ctx.document.Get() ||
        !ctx.document.GetLayoutMargins(&info)) {
        *kind = 0;
        return;
    }
    GetLayoutMarginKindOf(info, kind);
}

void Panel::SetPrinterCaption(int control, int redraw)
{
    // The caption holds 128 bytes; a longer printer name is cut at a whole character.
    char text[129];
    CopyString(text, sizeof(text), captionPrefix);
    // The limit is what is left of the array, terminator included: a 20-byte prefix leaves 109.
    AppendLimited(text, ctx.printSettings.deviceName, sizeof(text) - std::strlen(text));
    if (ui)
        ui->SetControlText(panelNumber, control, text, redraw);
}

// The result is always 0 and says nothing about the user's choice; the answer comes back as an
// event that PanelEvent::IsAnswerTo recognises.
int Panel::ShowMessage(int number, int)
{
    ctx.host.AskMessage(id, number);
    return 0;
}

void Panel::DrawSelectionFrame(const RECT& rect, int xorMode)
{
    // The repaint area reaches 5 units past the rectangle on each side, so left 10 and right 50
    // become 5 and 55.
    const RECT dirty{rect.left - 5, rect.top - 5, rect.right + 5, rect.bottom + 5};
    ctx.host.DrawOnScreen([&](DrawTarget& dc) { DrawSelectionFrameOn(dc, rect, xorMode != 0); },
                          dirty);
}

// Cuts the text at the first character that is not a digit and drops everything after it: "12a4"
// becomes "12", and "-5" becomes empty. Returns 1 only when the text was changed.
int Panel::FilterDigits(int control)
{
    if (ui == nullptr)
        return 0;
    UiControl* c = ui->GetControl(panelNumber, control);
    if (c == nullptr || c->kind != UI_EDIT)
        return 0;
    // One extra zeroed byte holds the terminator, which also ends the digit scan below; a negative
    // maximum length counts as 0.
    std::vector<char> text(static_cast<size_t>(std::max(c->maxLength, 0)) + 1, 0);
    ui->GetControlText(text.data(), text.size(), panelNumber, control); // length, 0 when empty
    size_t i = 0;
    while (text[i] >= '0' && text[i] <= '9')
        ++i;
    if (text[i] == 0)
        return 0;
    ctx.host.Beep(); // 1280 Hz for 100 ms where a tone is possible
    text[i] = 0;
    ui->SetEditText(text.data(), panelNumber, control);
    ui->Paint(&c->rect, 0);
    return 1;
}

// Returns 1 when the edit was rewritten, 0 when it already held the number in plain form or is not
// an edit.
int Panel::ClampEditNumber(int control, int minimum, int maximum)
{
    if (ui == nullptr)
        return 0;
    UiControl* c = ui->GetControl(panelNumber, control);
    if (c == nullptr || c->kind != UI_EDIT)
        return 0;
    // std::clamp has undefined behaviour when the lower bound exceeds the upper one.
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
        // The text is compared as well as the value, so with a range of 1 to 99 "007" is rewritten
        // as "7", although 7 is in range.
        if (clamped == number && std::strcmp(out, text.data()) == 0)
            return 0;
    }
    ui->SetEditText(out, panelNumber, control);
    ui->Paint(&c->rect, 0);
    return 1;
}

void Panel::SetControlStateUnlessHidden(int control, int state, int redraw)
{
    if (ui == nullptr)
        return;
    int current = 0;
    if (!ui->GetControlState(&current, panelNumber, control))
        return;
    // A hidden control stays hidden, so a panel can enable or disable a group without revealing
    // members it has hidden.
    if (current != UI_INVISIBLE)
        ui->SetControlState(panelNumber, control, state, redraw);
}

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
    // Control rectangles are relative to the panel, while mouse messages need window coordinates:
    // a centre of (30, 30) in a panel at (100, 200) is clicked at (130, 230).
    if (UiPanel* panel = ui->GetPanel(panelNumber)) {
        p.x += panel->origin.x;
        p.y += panel->origin.y;
    }
    const intptr_t where = MakePointParam(p.x, p.y);
    // Both messages are only posted here, so a result of 1 means the click was sent, not that it
    // has taken effect.
    PostToWindow(WM_LBUTTONDOWN, 0, where);
    PostToWindow(WM_LBUTTONUP, 0, where);
    return 1;
}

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
    // The search starts after the focused control and wraps round without trying it again: with
    // four controls and focus on index 2, it tries 3, 0 and 1. Controls not in the normal state
    // are skipped, and focus moves by a simulated click.
    for (int k = 1; k < count; ++k) {
        const int control = controls[(focused + k) % count];
        int state = 0;
        if (ui->GetControlState(&state, panelNumber, control) && state == UI_NORMAL)
            return ClickControl(control);
    }
    return 1;
}
