// The arrange sub-panel.
#include "app/panels/PanelLayoutArrange.h"

#include "app/panels/PanelLayoutOption.h"
#include "common/Rect.h"
#include "layout/UtilObjectPage.h"
#include "ui/UtilUI.h"

namespace
{
// Offers four buttons that move the current photo, insert a blank frame or remove one. The moves
// themselves are done by the owner, while this panel gathers the position and frame counts and
// lets ArrangeButtonStates decide which buttons work. Whether the document's order can change at
// all is read when the sub-panel is shown; the rest is read afresh after each change of item and
// each action.
constexpr int kButtons[4] = {3300, 3301, 3302, 3303}; // back, forward, insert, delete
}

PanelLayoutArrange::PanelLayoutArrange(PanelContext& context, int topic, int uiPanel,
                                       PanelLayoutOption* panelOwner)
    : PanelLayoutSettings(context, topic, uiPanel, panelOwner)
{
    // The repaint area is the union of the four buttons.
    SetApplyArea(kButtons[0], kButtons[3]);
    // Adds the two middle buttons, as the call above already took the first and the last.
    for (int i = 1; i < 3; ++i)
        if (UiControl* b = ui ? ui->GetControl(panelNumber, kButtons[i]) : nullptr)
            UnionRects(&applyArea, applyArea, b->rect);
}

void PanelLayoutArrange::ShowAsSubPanel()
{
    // Without a document the order counts as fixed, which disables all four buttons.
    orderFixed_ = Doc() ? Doc()->IsPhotoOrderFixed() : 1;
    openLength_ = Doc() ? Doc()->HasOpenLengthFrame() : 0;
    UpdateButtons(0);
}

void PanelLayoutArrange::UpdateButtons(int redraw)
{
    ArrangeState s;
    s.page = owner->CurrentPageNumber();
    s.ordinal = owner->CurrentItemNumber();
    s.framesPerPage = owner->FramesPerPage();
    s.totalFrames = owner->TotalImageCount();
    s.blankFrames = owner->TotalBlankFrames();
    s.empty = owner->CurrentItemIsEmpty() != 0;
    s.previousEmpty = owner->PreviousItemIsEmpty() != 0;
    UtilObjectPage* first = Doc() ? Doc()->GetPage(1) : nullptr;
    s.firstPageFrames = first ? first->CountFrames() : 0;
    s.lastPage = owner->PageCount();
    // Either condition alone locks the arrangement.
    s.locked = orderFixed_ != 0 || openLength_ != 0;
    const auto states = ArrangeButtonStates(s);
    // The states come back in the order of kButtons: back, forward, insert, delete.
    for (int i = 0; i < 4; ++i)
        SetState(kButtons[i], states[static_cast<size_t>(i)]);
    if (redraw)
        RepaintApplyArea();
}

int PanelLayoutArrange::OnEvent(PanelEvent& event)
{
    if (event.IsControlEvent() && Panel::OnEvent(event))
        return 1;
    if (event.Kind() == EVENT_TAB)
        return 1;
    // Sent by the owner's SelectItem, after a frame is chosen or the page is turned.
    if (event.Kind() == EVENT_ITEMCHANGED) {
        UpdateButtons(1);
        return 1;
    }
    for (int i = 0; i < 4; ++i) {
        if (!event.IsClickOf(kButtons[i]))
            continue;
        if (State(kButtons[i]) == UI_DISABLE)
            return 1;
        switch (i) {
        case 0: owner->MoveItemBack(); break;
        case 1: owner->MoveItemForward(); break;
        case 2: owner->InsertBlankItem(); break;
        default: owner->DeleteItem(); break;
        }
        // The owner's moves do not send EVENT_ITEMCHANGED, so the buttons must be brought up to
        // date here for the new position.
        UpdateButtons(1);
        ctx.app.documentEdited = 1;
        return 1;
    }
    return 1;
}
