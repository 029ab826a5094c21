// The settings sub-panels' common base.
#include "app/panels/PanelLayoutSettings.h"

#include <vector>

#include "app/panels/PanelLayoutOption.h"
#include "common/Rect.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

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
