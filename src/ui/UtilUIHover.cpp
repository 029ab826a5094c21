// The look a push button keeps after a click: it follows the pointer, so a button is lit only
// while the pointer is on it and never stays lit after the pointer has gone elsewhere.
#include "ui/UtilUI.h"
#include "ui/UtilUIInternal.h"

using namespace uiinternal;

UiControl* UtilUI::LitButton()
{
    if (litPanel_ == 0)
        return nullptr;
    UiControl* c = GetControl(litPanel_, litControl_);
    if (c == nullptr || c->kind != UI_PUSHBUTTON) {
        litPanel_ = litControl_ = 0;
        return nullptr;
    }
    return c;
}

void UtilUI::UnlightButton(int redraw)
{
    UiControl* c = LitButton();
    litPanel_ = litControl_ = 0;
    // Only the look the click gave it goes: a state set since then belongs to the panel.
    if (c == nullptr || c->state != UI_FOCUS)
        return;
    c->state = UI_NORMAL;
    if (!redraw)
        return;
    // Drawn alone only when nothing lies over it; under an overlay the area is composed.
    if (c->panel == top_) {
        RedrawControl(*c);
    } else {
        const RECT area = ControlArea(*c);
        Paint(&area, 0);
    }
}

void UtilUI::ForgetLitButton(int panel, int control)
{
    if (litPanel_ != 0 && litPanel_ == panel && (control == 0 || litControl_ == control))
        litPanel_ = litControl_ = 0;
}

int UtilUI::TrackPointer(POINT point, int redraw, int topOnly)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    UiControl* c = LitButton();
    if (c == nullptr)
        return 0;
    bool searched = false;
    for (UiPanel* panel : SearchOrder(topOnly))
        if (panel->number == c->panel)
            searched = true;
    if (searched && PointIn(c->rect, point))
        return 0;
    const bool lit = c->state == UI_FOCUS;
    UnlightButton(redraw);
    return lit ? 1 : 0;
}
