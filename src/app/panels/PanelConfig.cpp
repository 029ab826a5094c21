// The settings panel.
#include "app/panels/PanelConfig.h"

#include <cstdio>

#include "common/Strings.h"
#include "platform/Version.h"
#include "platform/WindowMessages.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace
{

// Shows the pending user settings as lit buttons and two number edits, and writes them back when
// the OK control is used. The tables below pair each radio button with its setting value: Show
// goes through them from value to button, Apply from button to value. Both work on
// ctx.app.pendingUserConfigs, and nothing is written there before Apply, so the cancel control
// just posts WM_PANEL_RETURN. OnEvent clamps the edits before it looks at the control, so a click
// on OK has both sizes clamped by the time Apply reads them.
constexpr int kMinimumSize = 80;
constexpr int kMaximumSize = 600;
// These two ids serve both as the tab order and as the list of edits to clamp.
const int kEdits[2] = {UI_CONFIG_MIN_SIZE_X, UI_CONFIG_MIN_SIZE_Y};

// A radio group and the setting value of each of its buttons.
struct Choice {
    int control;
    int value;
};
const Choice kSizes[] = {{UI_CONFIG_SIZE_SMALL, 1},
                         {UI_CONFIG_SIZE_MEDIUM, 2},
                         {UI_CONFIG_SIZE_LARGE, 3},
                         {UI_CONFIG_SIZE_TINY, 4}};
const Choice kSortKinds[] = {
    {UI_CONFIG_SORT_KIND_0, 0}, {UI_CONFIG_SORT_KIND_1, 1}, {UI_CONFIG_SORT_KIND_2, 2}};
const Choice kSortOrders[] = {{UI_CONFIG_SORT_ASCENDING, 1}, {UI_CONFIG_SORT_DESCENDING, 0}};
const Choice kCounts[] = {{UI_CONFIG_COUNT_ONE, 1}, {UI_CONFIG_COUNT_ZERO, 0}};

} // namespace

PanelConfig::PanelConfig(PanelContext& context, const PanelRequest& request)
    : Panel(context, request)
{
}

void PanelConfig::Show()
{
    if (ui == nullptr)
        return;
    const int n = panelNumber;
    // The program's own version stands in for the file-version lookup of the settings panel.
    if (const char* version = GetProgramVersion())
        ui->SetControlText(n, UI_CONFIG_VERSION, version, 0);
    const UserConfigs& c = ctx.app.pendingUserConfigs;
    // Every button of a group to normal, then the one of the value (if any) chosen.
    auto group = [&](const auto& choices, int value) {
        for (const Choice& choice : choices)
            ui->SetControlState(n, choice.control, UI_NORMAL, 0);
        for (const Choice& choice : choices)
            if (choice.value == value)
                ui->SetControlState(n, choice.control, UI_FOCUS, 0);
    };
    group(kSizes, c.DisplayThumbnailSize);
    group(kSortKinds, c.ThumbnailSortKind);
    // Any nonzero order is shown as ascending, because the table knows just 1 and 0: a stored 2
    // would otherwise light neither button.
    group(kSortOrders, c.ThumbnailSortOrder == 0 ? 0 : 1);
    ui->SetControlState(n, UI_CONFIG_NO_OPENING, c.NotDisplayOpening ? UI_FOCUS : UI_NORMAL, 0);
    ui->SetControlState(n, UI_CONFIG_SHOW_MESSAGES, c.DisplayMessageBox ? UI_FOCUS : UI_NORMAL, 0);
    // For any other count the group is left alone; calling group would set both buttons to normal
    // and light none.
    if (c.SelectPhotoCount == 0 || c.SelectPhotoCount == 1)
        group(kCounts, c.SelectPhotoCount);
    char text[16];
    std::snprintf(text, sizeof(text), "%d", c.MinimumThumbnailSizeX);
    ui->SetEditText(text, n, UI_CONFIG_MIN_SIZE_X);
    std::snprintf(text, sizeof(text), "%d", c.MinimumThumbnailSizeY);
    ui->SetEditText(text, n, UI_CONFIG_MIN_SIZE_Y);
    ui->PushPanel(n, 1);
    layer = 1;
}

int PanelConfig::OnEvent(PanelEvent& event)
{
    // Tab moves the focus between the two edits and ends the event before any clamping.
    if (event.Kind() == EVENT_TAB) {
        FocusNextControl(kEdits, 2);
        return 1;
    }
    event.ClearControlBit();
    const uint32_t handled = EVENT_CLICKED | EVENT_CHECKED | EVENT_UNCHECKED | EVENT_OPTIONCHOSEN |
                             EVENT_EDITCHANGED | EVENT_COMMAND;
    if (!event.Has(handled))
        return 1;
    // Leaving an edit clamps it.
    for (int edit : kEdits)
        if (event.Control() != edit)
            ClampEditNumber(edit, kMinimumSize, kMaximumSize);
    const uintptr_t me = static_cast<uintptr_t>(id);
    switch (event.Control()) {
    case CMD_HELP:
        PostToWindow(WM_PANEL_HELP, me, helpTopic);
        break;
    case UI_CONFIG_MIN_SIZE_X:
    case UI_CONFIG_MIN_SIZE_Y:
        // The edit that raised the event is left out of the clamping above, so typing the 1 of 120
        // is not turned into 80 at once; that happens on an event from another control.
        FilterDigits(event.Control());
        break;
    case UI_CONFIG_OK:
        Apply();
        PostToWindow(WM_PANEL_RETURN, me, 0);
        break;
    case UI_CONFIG_CANCEL:
        PostToWindow(WM_PANEL_RETURN, me, 0);
        break;
    default:
        break;
    }
    return 1;
}

void PanelConfig::Paint(const RECT* clip)
{
    if (ui)
        ui->Paint(clip, 0);
}

void PanelConfig::Apply()
{
    if (ui == nullptr)
        return;
    const int n = panelNumber;
    UserConfigs& c = ctx.app.pendingUserConfigs;
    // A button counts as chosen when its state can be read and is UI_FOCUS, the same state Show
    // gives it.
    auto chosen = [&](int control) {
        int state = 0;
        return ui->GetControlState(&state, n, control) && state == UI_FOCUS;
    };
    // When no button of the group is lit, the setting keeps its value, so a size the table does
    // not list survives an OK.
    for (const Choice& choice : kSizes)
        if (chosen(choice.control))
            c.DisplayThumbnailSize = choice.value;
    for (const Choice& choice : kSortKinds)
        if (chosen(choice.control))
            c.ThumbnailSortKind = choice.value;
    // Unlike the groups, this and the two check boxes have no "unchanged" case: a control that
    // cannot be read stores 0.
    c.ThumbnailSortOrder = chosen(UI_CONFIG_SORT_ASCENDING) ? 1 : 0;
    c.NotDisplayOpening = chosen(UI_CONFIG_NO_OPENING) ? 1 : 0;
    c.DisplayMessageBox = chosen(UI_CONFIG_SHOW_MESSAGES) ? 1 : 0;
    for (const Choice& choice : kCounts)
        if (chosen(choice.control))
            c.SelectPhotoCount = choice.value;
    char text[16];
    // An empty edit keeps the earlier size, while "120" stores 120.
    if (ui->GetControlText(text, sizeof(text), n, UI_CONFIG_MIN_SIZE_X) > 0)
        c.MinimumThumbnailSizeX = ParseDecimal(text);
    if (ui->GetControlText(text, sizeof(text), n, UI_CONFIG_MIN_SIZE_Y) > 0)
        c.MinimumThumbnailSizeY = ParseDecimal(text);
}
