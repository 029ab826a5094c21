// The roll-paper sub-panel.
#include "app/panels/PanelPageRoll.h"

#include <cstdio>

#include "app/panels/PanelLayoutOption.h"
#include "common/Strings.h"
#include "ui/UtilUI.h"

namespace
{
constexpr int kMargins = 3100, kBefore = 3105, kAfter = 3106, kApply = 3107;
// Place i stands for cut guide i - 1, so 3102 is guide 0.
constexpr int kGuides[4] = {3101, 3102, 3103, 3104}; // -1, 0, 1, 2
constexpr int kEdits[2] = {kBefore, kAfter};
} // namespace

PanelPageRoll::PanelPageRoll(PanelContext& context, int topic, int uiPanel,
                             PanelLayoutOption* panelOwner)
    : PanelLayoutSettings(context, topic, uiPanel, panelOwner)
{
    SetApplyArea(kApply, 0);
}

void PanelPageRoll::SetApplyButton(int state, int redraw)
{
    SetApplyPair(kApply, 0, state, redraw);
}

// The order matters: every control is first made normal, then what the printer lacks is disabled,
// then the document's values are loaded around the disabled guides. The load is skipped when the
// paper index lies outside the table or the paper hides its roll options.
void PanelPageRoll::ShowAsSubPanel()
{
    for (int c : {3100, 3105, 3106, 3101, 3102, 3103, 3104})
        SetControlStateUnlessHidden(c, UI_NORMAL, 0);
    ApplyCapabilities(0);
    const PrinterCapabilityTables& t = ctx.printerTables;
    if (t.paperSizeIndex >= 0 && t.paperSizeIndex < t.paperSizeCount &&
        t.paperSizes[t.paperSizeIndex].rollOptionState != UI_INVISIBLE)
        LoadFromDocument(0);
}

// Place 0 of the capabilities is the margins check box, 1 and 2 the edits, 3 to 6 the cut guides.
// A zero disables the control and any other value leaves it as it is, so a caller that wants
// controls enabled again must do that first.
void PanelPageRoll::ApplyCapabilities(int redraw)
{
    int caps[7] = {};
    owner->RollCapabilities(caps);
    if (caps[0] == 0)
        SetState(kMargins, UI_DISABLE);
    for (int i = 0; i < 2; ++i)
        if (caps[1 + i] == 0) {
            ui->SetEditText("0", panelNumber, kEdits[i]);
            SetState(kEdits[i], UI_DISABLE);
        }
    for (int i = 0; i < 4; ++i)
        if (caps[3 + i] == 0)
            SetState(kGuides[i], UI_DISABLE);
    // Nothing has been changed yet at this point, so there is nothing to apply.
    SetState(kApply, UI_DISABLE);
    if (redraw)
        RepaintArea(RECT{467, 50, 772, 499});
}

// Copies the document's page settings into working_ and shows them. Without a document both the
// controls and working_ stay as they were.
void PanelPageRoll::LoadFromDocument(int redraw)
{
    if (Doc() == nullptr)
        return;
    Doc()->GetPageSettings(&working_);
    if (working_.rollMarginFlag == 1) {
        SetState(kMargins, UI_FOCUS);
        SetState(kBefore, UI_NORMAL);
        SetState(kAfter, UI_NORMAL);
        ClickControl(kBefore);
    } else {
        SetState(kBefore, UI_DISABLE);
        SetState(kAfter, UI_DISABLE);
    }
    appliedFlag_ = working_.rollMarginFlag;
    if (State(kMargins) != UI_DISABLE) {
        char text[16];
        std::snprintf(text, sizeof(text), "%d", working_.rollMarginBefore);
        ui->SetEditText(text, panelNumber, kBefore);
        // The remembered text lets IsTextEdited count a later emptying of the edit as a change.
        RememberText(kBefore, text);
        std::snprintf(text, sizeof(text), "%d", working_.rollMarginAfter);
        ui->SetEditText(text, panelNumber, kAfter);
        RememberText(kAfter, text);
    }
    appliedBefore_ = working_.rollMarginBefore;
    appliedAfter_ = working_.rollMarginAfter;
    // A disabled or hidden guide keeps its state even when the document names it. With
    // rollCutGuide 2, place 3 (control 3104) gets the mark.
    for (int i = 0; i < 4; ++i)
        if (State(kGuides[i]) != UI_DISABLE && State(kGuides[i]) != UI_INVISIBLE)
            SetState(kGuides[i], working_.rollCutGuide == i - 1 ? UI_FOCUS : UI_NORMAL);
    if (redraw)
        RepaintArea(RECT{467, 50, 772, 499});
}

// Only the two margins are read from the controls here; the flag and the cut guide have been kept
// up to date in working_ by OnEvent. The document takes the settings before the preview is
// rebuilt.
void PanelPageRoll::Apply()
{
    AppState& s = ctx.app;
    UtilDocument* doc = Doc();
    if (doc == nullptr)
        return;
    char text[16] = {};
    ui->GetControlText(text, sizeof(text), panelNumber, kBefore);
    working_.rollMarginBefore = ParseDecimal(text);
    ui->GetControlText(text, sizeof(text), panelNumber, kAfter);
    working_.rollMarginAfter = ParseDecimal(text);
    doc->SetPageSettings(working_);
    OwnerViewAfterApply();
    SetApplyButton(UI_DISABLE, 1);
    owner->RebuildPreview();
    s.savedPageSettings = working_;
    s.documentEdited = 1;
    appliedFlag_ = working_.rollMarginFlag;
    appliedBefore_ = working_.rollMarginBefore;
    appliedAfter_ = working_.rollMarginAfter;
}

int PanelPageRoll::OnEvent(PanelEvent& event)
{
    if (event.IsControlEvent() && Panel::OnEvent(event))
        return 1;
    const uint32_t kind = event.Kind();
    if (kind == EVENT_ITEMCHANGED)
        return 1;
    if (kind == EVENT_TAB) {
        FocusNextControl(kEdits, 2);
        return 1;
    }
    // 0 is none of this panel's controls, so an event that comes from no control passes both
    // clamps below.
    const int c = event.IsControlEvent() ? event.Control() : 0;
    if (event.IsControlEvent()) {
        if (event.Has(EVENT_OPTIONCHOSEN)) {
            for (int i = 0; i < 4; ++i)
                if (c == kGuides[i])
                    working_.rollCutGuide = i - 1;
        } else if (event.Has(EVENT_EDITCHANGED) && (c == kBefore || c == kAfter)) {
            FilterDigits(c);
        } else if (c == kMargins && event.Has(EVENT_CHECKED)) {
            working_.rollMarginFlag = 1;
            SetState(kBefore, UI_NORMAL, 1);
            SetState(kAfter, UI_NORMAL, 1);
            ClickControl(kBefore);
        } else if (c == kMargins && event.Has(EVENT_UNCHECKED)) {
            // The edits keep their numbers while disabled, and Apply still stores them beside the
            // flag 0.
            working_.rollMarginFlag = 0;
            SetState(kBefore, UI_DISABLE, 1);
            SetState(kAfter, UI_DISABLE, 1);
        } else if (event.IsClickOf(kApply) && State(kApply) != UI_DISABLE) {
            Apply();
        }
    }
    // An edit is not clamped by its own events, so typing is not rewritten halfway; an event from
    // elsewhere brings its number into 0 to 100.
    if (c != kBefore)
        ClampEditNumber(kBefore, 0, 100);
    if (c != kAfter)
        ClampEditNumber(kAfter, 0, 100);
    // Apply's own events are left out, so the click that has just turned the button off cannot
    // turn it on again.
    if (c != kApply && IsTextEdited(event) && State(kApply) != UI_NORMAL)
        SetApplyButton(UI_NORMAL, 1);
    return 1;
}
