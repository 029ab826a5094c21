// The settings sub-panels' common base.
#include "app/panels/PanelLayoutSettings.h"

#include <vector>

#include "app/panels/PanelLayoutOption.h"
#include "common/Rect.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

// The owner is kept as a plain pointer while the owner itself holds its sub-panels through
// unique_ptr, so a sub-panel must not delete it or be used after it is gone.
PanelLayoutSettings::PanelLayoutSettings(PanelContext& context, int topic, int uiPanel,
                                         PanelLayoutOption* panelOwner)
    : Panel(context, 0, topic), owner(panelOwner)
{
    panelNumber = uiPanel;
}

void PanelLayoutSettings::RedrawOwner() { owner->RebuildPreview(); }
int PanelLayoutSettings::OwnerCurrentItemNumber() { return owner->CurrentItemNumber(); }
int PanelLayoutSettings::OwnerCurrentPageNumber() { return owner->CurrentPageNumber(); }
UtilObjectPage* PanelLayoutSettings::OwnerCurrentPage() { return owner->CurrentPage(); }
UtilObjectFrame* PanelLayoutSettings::OwnerCurrentItem() { return owner->CurrentItem(); }

void PanelLayoutSettings::RememberText(int control, const std::string& text)
{
    remembered[control] = text;
}

// Choice and slider events count as edits at once; a text event counts when the field now holds
// text. An emptied field counts only if RememberText stored a non-empty text for it: "abc" cleared
// gives 1, while a field remembered as empty or not at all gives 0.
int PanelLayoutSettings::IsTextEdited(const PanelEvent& event)
{
    if (!event.IsControlEvent())
        return 0;
    if (event.Has(EVENT_CHECKED | EVENT_UNCHECKED | EVENT_OPTIONCHOSEN | EVENT_SLIDERCHANGED))
        return 1;
    if (!event.Has(EVENT_EDITCHANGED) || ui == nullptr)
        return 0;
    char text[600] = {};
    ui->GetControlText(text, sizeof(text), panelNumber, event.Control());
    if (text[0] != '\0')
        return 1;
    const auto it = remembered.find(event.Control());
    return it != remembered.end() && !it->second.empty() ? 1 : 0;
}

int PanelLayoutSettings::State(int control)
{
    int state = 0;
    if (ui)
        ui->GetControlState(&state, panelNumber, control);
    return state;
}

void PanelLayoutSettings::SetState(int control, int state, int redraw)
{
    if (ui)
        ui->SetControlState(panelNumber, control, state, redraw);
}

// The mark survives disabling because marked and unmarked controls use separate disabled states:
// UI_FOCUS pairs with UI_EXTEND1, and UI_NORMAL with UI_DISABLE. Repeating a call changes nothing,
// and a control in another state is left alone.
void PanelLayoutSettings::SetEnabledKeepingMark(int control, bool enable, int redraw)
{
    const int state = State(control);
    if (enable) {
        if (state == UI_EXTEND1)
            SetState(control, UI_FOCUS, redraw);
        else if (state == UI_DISABLE)
            SetState(control, UI_NORMAL, redraw);
    } else {
        if (state == UI_FOCUS)
            SetState(control, UI_EXTEND1, redraw);
        else if (state == UI_NORMAL)
            SetState(control, UI_DISABLE, redraw);
    }
}

void PanelLayoutSettings::SetApplyArea(int first, int second)
{
    UiControl* a = ui ? ui->GetControl(panelNumber, first) : nullptr;
    if (a == nullptr) {
        applyArea = RECT{467, 50, 772, 499};
        return;
    }
    applyArea = a->rect;
    // A non-null first control implies that ui is set, so it needs no second check here. Passing 0
    // as second means a single button.
    if (UiControl* b = second != 0 ? ui->GetControl(panelNumber, second) : nullptr)
        UnionRects(&applyArea, applyArea, b->rect);
}

void PanelLayoutSettings::RepaintApplyArea() { RepaintArea(applyArea); }

void PanelLayoutSettings::RepaintArea(const RECT& area)
{
    if (ui)
        ui->Paint(&area, 0);
}

void PanelLayoutSettings::OwnerViewAfterApply()
{
    owner->ComputeZoomRect();
    owner->UpdateScrollButtons(1);
}

UtilDocument* PanelLayoutSettings::Doc() const { return ctx.document.Get(); }

void PanelLayoutSettings::ReportMissingItem()
{
    owner->ShowMessage(UI_MESSAGE_ERROR);
}

// One repaint of applyArea serves both buttons, so SetApplyArea must already have been called for
// the same pair.
void PanelLayoutSettings::SetApplyPair(int first, int second, int state, int redraw)
{
    SetState(first, state);
    if (second != 0)
        SetState(second, state);
    if (redraw)
        RepaintApplyArea();
}

// Each frame is read, changed and written back, so values outside first..last, both inclusive,
// keep what that frame had. With first 3 and last 5, v[3], v[4] and v[5] are copied. Frames count
// from 1, and one whose settings cannot be read is skipped.
void PanelLayoutSettings::WriteFramesRange(const FrameSettings& working, int first, int last)
{
    UtilDocument* doc = Doc();
    if (doc == nullptr)
        return;
    for (int k = 1; k <= doc->GetFrameCount(); ++k) {
        FrameSettings f;
        if (doc->GetFrameSettings(&f, k) != 0)
            continue;
        for (int i = first; i <= last; ++i)
            f.v[i] = working.v[i];
        doc->SetFrameSettings(f, k);
    }
}

// Does not write to the document; it updates the view and the saved copies, so the document's
// frames must be changed before RedrawOwner rebuilds the preview.
void PanelLayoutSettings::FinishFrameApply(const FrameSettings& working, int first, int last,
                                           int applyFirst, int applySecond, bool all)
{
    AppState& s = ctx.app;
    OwnerViewAfterApply();
    SetApplyPair(applyFirst, applySecond, UI_DISABLE, 1);
    RedrawOwner();
    const size_t saved = s.savedFrameSettings.size();
    // Item numbers start at 1 and saved entries at 0, so item 3 updates entry 2. Number 0 wraps to
    // a huge index that matches no entry.
    const size_t current = static_cast<size_t>(owner->CurrentItemNumber() - 1);
    for (size_t e = 0; e < saved; ++e) {
        if (!all && e != current)
            continue;
        for (int i = first; i <= last; ++i)
            s.savedFrameSettings[e].v[i] = working.v[i];
    }
    s.documentEdited = 1;
}

// True means the event is finished with; false leaves a control event to the caller.
// Panel::OnEvent gets control events first and can end the handling there.
bool PanelLayoutSettings::HandleFrameEvent(PanelEvent& event, int applyCurrent, int applyAll)
{
    if (event.IsControlEvent() && Panel::OnEvent(event))
        return true;
    const uint32_t kind = event.Kind();
    if (kind == EVENT_TAB)
        return true;
    if (kind == EVENT_ITEMCHANGED) {
        ReloadFrame();
        return true;
    }
    if (!event.IsControlEvent())
        return true;
    if (event.IsClickOf(applyCurrent) || event.IsClickOf(applyAll)) {
        // A click on a disabled button is swallowed. FinishFrameApply disables the pair, so a
        // second click applies nothing until the button is enabled again.
        if (State(event.Control()) == UI_DISABLE)
            return true;
        if (event.Control() == applyAll)
            ApplyAll();
        else
            ApplyCurrent();
        return true;
    }
    return false;
}
