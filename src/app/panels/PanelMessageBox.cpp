// Message panels.
#include "app/panels/PanelMessageBox.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "common/Strings.h"
#include "platform/CodePage.h"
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

// A reason as a sentence of its own: capital first letter, full stop at the end.
std::string AsSentence(std::string reason)
{
    if (reason.empty())
        return reason;
    if (reason[0] >= 'a' && reason[0] <= 'z')
        reason[0] = static_cast<char>(reason[0] - 'a' + 'A');
    if (reason.back() != '.')
        reason.push_back('.');
    return reason;
}

// Cuts the text into at most `count` lines that each fit: a line ends after its last blank or
// separator that fits, else after its last whole character that fits; when the lines cannot
// hold it all, the last one ends in "...".
std::vector<std::string> WrapToWidth(const std::string& text, size_t count,
                                     const std::function<bool(const std::string&)>& fits)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (lines.size() < count) {
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        if (pos >= text.size())
            break;
        const std::string rest = text.substr(pos);
        if (fits(rest)) {
            lines.push_back(rest);
            break;
        }
        size_t fit = 0, breakAfter = 0;
        while (fit < rest.size()) {
            const size_t step = static_cast<size_t>(std::max(1, CharLength(rest.c_str() + fit)));
            if (!fits(rest.substr(0, fit + step)))
                break;
            fit += step;
            if (rest[fit - 1] == ' ' || rest[fit - 1] == '/')
                breakAfter = fit;
        }
        if (lines.size() + 1 == count) {
            std::string cut = rest.substr(0, fit);
            while (!cut.empty() && !fits(cut + "..."))
                cut.erase(static_cast<size_t>(PrevCharStart(cut.c_str(), cut.c_str() + cut.size()) -
                                              cut.c_str()));
            lines.push_back(cut + "...");
            break;
        }
        // A character wider than the line still takes a line of its own.
        const size_t take =
            breakAfter > 0
                ? breakAfter
                : std::max(fit, static_cast<size_t>(std::max(1, CharLength(rest.c_str()))));
        std::string line = rest.substr(0, take);
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        lines.push_back(line);
        pos += take;
    }
    return lines;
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

void PanelMessageBox::SetLineForNow(int control, const std::string& text)
{
    savedLines_.emplace_back(control, ControlText(control));
    ui->SetControlText(panelNumber, control, text.c_str(), 0);
}

void PanelMessageBox::RestoreLines()
{
    if (ui != nullptr)
        for (auto it = savedLines_.rbegin(); it != savedLines_.rend(); ++it)
            ui->SetControlText(panelNumber, it->first, it->second.c_str(), 0);
    savedLines_.clear();
    paperLines_ = false;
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
        SetLineForNow(lines[i], joined);
    }
    paperLines_ = true;
}

std::vector<int> PanelMessageBox::ReasonLines()
{
    std::vector<int> lines;
    if (panelNumber != UI_MESSAGE_ERROR && panelNumber != UI_MESSAGE_DISK_FULL)
        return lines;
    for (int line = UI_MSG_FIRST_LINE; line <= UI_MSG_LAST_LINE; ++line) {
        if (ui->GetControlType(panelNumber, line) != UI_TEXT)
            break;
        if (ControlText(line).empty())
            lines.push_back(line);
    }
    return lines;
}

void PanelMessageBox::FillReasonLines(const std::string& reason)
{
    const std::vector<int> lines = ReasonLines();
    if (lines.empty())
        return;
    const UiControl* first = ui->GetControl(panelNumber, lines.front());
    const int width = first->rect.right - first->rect.left;
    const std::vector<std::string> wrapped =
        WrapToWidth(reason, lines.size(), [&](const std::string& text) {
            return ui->MeasureText(first->font, text.c_str(), text.size()).cx <= width;
        });
    for (size_t i = 0; i < wrapped.size(); ++i)
        SetLineForNow(lines[i], wrapped[i]);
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
        SetLineForNow(line, n == 0 ? std::string()
                                   : text.substr(0, at) + std::to_string(n) + text.substr(at + 2));
    }
}

void PanelMessageBox::Show()
{
    checkState_ = 0;
    // Taken at every showing, whatever the message, so the reason of one failed print never
    // shows with a later one; only the failure messages show it.
    const std::string taken = ctx.TakePrintFailureReason();
    const std::string reason = AsSentence(
        panelNumber == UI_MESSAGE_ERROR || panelNumber == UI_MESSAGE_DISK_FULL ? taken
                                                                               : std::string());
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
        ShowAsMessageBox(reason);
        return;
    }
    if (!reason.empty())
        FillReasonLines(reason);
    if (!ui->PushPanel(panelNumber, 1)) {
        RestoreLines();
        Answer(UI_MSG_BUTTON2, true);
        return;
    }
    layer = 1;
}

void PanelMessageBox::ShowAsMessageBox(const std::string& reason)
{
    const std::string caption = ControlText(UI_MSG_CAPTION);
    const std::vector<int> reasonLines = ReasonLines();
    // The panel's lines that say something, one a line: its empty lines would be empty lines
    // in the error output.
    std::string text;
    const auto add = [&text](const std::string& line) {
        if (line.empty())
            return;
        if (!text.empty())
            text += "\n";
        text += line;
    };
    for (int line = UI_MSG_FIRST_LINE; line <= UI_MSG_LAST_LINE; ++line) {
        if (ui->GetControl(panelNumber, line) == nullptr)
            break;
        if (paperLines_ && (line == UI_MSG_PAPER_LINE || line == UI_MSG_ORIENTATION_LINE))
            continue;
        if (std::find(reasonLines.begin(), reasonLines.end(), line) != reasonLines.end())
            continue;
        add(ControlText(line));
    }
    if (paperLines_) {
        add(ControlText(UI_MSG_PAPER_LINE));
        add(ControlText(UI_MSG_ORIENTATION_LINE));
    }
    // Whoever reads the error output gets the reason whole, on a line of its own.
    add(reason);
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
