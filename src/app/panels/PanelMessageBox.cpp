// Message panels.
#include "app/panels/PanelMessageBox.h"

#include <cstring>

#include "common/Strings.h"
#include "platform/MessageBox.h"
#include "platform/WindowMessages.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace
{

// "%s %s" of the two texts, cut at a whole character to fit `size` bytes.
void JoinWithBlank(char* out, size_t size, const char* a, const char* b)
{
    CopyString(out, size, a);
    AppendLimited(out, " ", size - std::strlen(out));
    AppendLimited(out, b, size - std::strlen(out));
}

} // namespace

PanelMessageBox::PanelMessageBox(PanelContext& context, const PanelRequest& request)
    : Panel(context, request)
{
}

std::string PanelMessageBox::ControlText(int control)
{
    UiControl* c = ui ? ui->GetControl(panelNumber, control) : nullptr;
    return c ? c->caption : std::string();
}

void PanelMessageBox::SetLineText(int control, const std::string& text)
{
    savedLines_.emplace_back(control, ControlText(control));
    ui->SetControlText(panelNumber, control, text.c_str(), 0);
}

void PanelMessageBox::FillPaperLines()
{
    const PrinterCapabilityTables& t = ctx.printerTables;
    const char* paper = t.paperSizeIndex >= 0 && t.paperSizeIndex < t.paperSizeCount
                            ? t.paperSizes[t.paperSizeIndex].displayName
                            : "";
    const char* appended[2] = {paper, ctx.app.strings[STR_PORTRAITCAPTION]};
    const int lines[2] = {UI_MSG_PAPER_LINE, UI_MSG_ORIENTATION_LINE};
    for (int i = 0; i < 2; ++i) {
        char joined[130];
        JoinWithBlank(joined, sizeof(joined), ControlText(lines[i]).c_str(), appended[i]);
        SetLineText(lines[i], joined);
    }
    paperLines_ = true;
}

void PanelMessageBox::FillNumberLines(const std::vector<int>& numbers)
{
    size_t next = 0;
    for (int line = UI_MSG_FIRST_LINE; line <= UI_MSG_LAST_LINE && next < numbers.size(); ++line) {
        if (ui->GetControl(panelNumber, line) == nullptr)
            break;
        const std::string text = ControlText(line);
        const size_t at = text.find("%d");
        if (at == std::string::npos)
            continue;
        const int n = numbers[next++];
        SetLineText(line, n == 0 ? std::string()
                                 : text.substr(0, at) + std::to_string(n) + text.substr(at + 2));
    }
}

void PanelMessageBox::RestoreLines()
{
    if (ui != nullptr)
        for (auto it = savedLines_.rbegin(); it != savedLines_.rend(); ++it)
            ui->SetControlText(panelNumber, it->first, it->second.c_str(), 0);
    savedLines_.clear();
    paperLines_ = false;
}

void PanelMessageBox::Show()
{
    checkState_ = 0;
    const std::vector<int> numbers = ctx.TakeMessageNumbers(panelNumber);
    // A message ui.def does not define (no panel, or no caption text) shows nothing and would
    // hold every click while waiting for an answer that cannot come: it answers at once.
    if (ui == nullptr || ui->GetPanel(panelNumber) == nullptr ||
        ui->GetControl(panelNumber, UI_MSG_CAPTION) == nullptr) {
        Answer(UI_MSG_BUTTON2, true);
        return;
    }
    if (panelNumber == UI_MESSAGE_PAPER_CONFIRM)
        FillPaperLines();
    else if (!numbers.empty())
        FillNumberLines(numbers);
    if (ctx.RunMode() == RUNMODE_HIDDEN) {
        ShowAsMessageBox();
        return;
    }
    if (!ui->PushPanel(panelNumber, 1)) {
        RestoreLines();
        Answer(UI_MSG_BUTTON2, true);
        return;
    }
    layer = 1;
}

void PanelMessageBox::ShowAsMessageBox()
{
    const std::string caption = ControlText(UI_MSG_CAPTION);
    std::string text;
    for (int line = UI_MSG_FIRST_LINE; line <= UI_MSG_LAST_LINE; ++line) {
        if (ui->GetControl(panelNumber, line) == nullptr)
            break;
        if (paperLines_ && (line == UI_MSG_PAPER_LINE || line == UI_MSG_ORIENTATION_LINE))
            continue;
        text += ControlText(line) + "\n";
    }
    if (paperLines_) {
        text += "\n" + ControlText(UI_MSG_PAPER_LINE);
        text += "\n" + ControlText(UI_MSG_ORIENTATION_LINE);
    }
    RestoreLines();
    const UiControl* icon = ui->GetControl(panelNumber, UI_MSG_ICON);
    const bool error = icon && std::strncmp(icon->pictures[0], "DLI_ERRO", 8) == 0;
    ShowMessageBox(text.c_str(), caption.c_str(),
                   error ? MessageBoxIcon::Stop : MessageBoxIcon::Exclamation);
    Answer(UI_MSG_BUTTON1, false);
}

void PanelMessageBox::Answer(int button, bool viaQueue)
{
    const uintptr_t b = static_cast<uintptr_t>(button);
    if (viaQueue)
        PostToWindow(WM_PANEL_MESSAGEBOXCLOSED, b, checkState_);
    else
        ctx.host.Send(WM_PANEL_MESSAGEBOXCLOSED, b, checkState_);
}

int PanelMessageBox::OnEvent(PanelEvent& event)
{
    if (!event.IsControlEvent())
        return 1;
    const bool checkBox = ui && ui->GetControlType(panelNumber, event.Control()) == UI_CHECKBOX;
    if (checkBox && event.Has(EVENT_CHECKED)) {
        checkState_ = 1;
    } else if (checkBox && event.Has(EVENT_UNCHECKED)) {
        checkState_ = 0;
    } else if (event.IsClickOf(UI_MSG_SET_CHECK)) {
        checkState_ = 1;
    } else if (event.IsClickOf(UI_MSG_BUTTON1) || event.IsClickOf(UI_MSG_BUTTON2)) {
        // The layout-option panel repaints its overlay when it is the one below.
        PostToWindow(WM_PANEL_RETURN, 0, 0);
        RestoreLines();
        Answer(event.Control(), false);
    }
    return 1;
}

void PanelMessageBox::Paint(const RECT* clip)
{
    if (ui)
        ui->Paint(clip, 0);
}
