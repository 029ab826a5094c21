// The print-wait panel: the animation and the progress are drawn straight onto the window
// every tick, without composing the canvas.
#include "app/panels/PanelPrintWait.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/DrawHelpers.h"
#include "common/Paths.h"
#include "common/Strings.h"
#include "imaging/UtilImageFileBmp.h"
#include "platform/DrawTarget.h"
#include "platform/WindowMessages.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace
{

// Shows the wait picture for a running print job and turns a click on Cancel into an abort
// request. The constructor fixes places, pictures and text style for the run mode, and Show resets
// the state and starts the ticks. Each tick dims the step before, lights the current one and sets
// the timer again. A cancel click only sets a flag; the next tick carries it out and sets no
// further timer. SetProgress and Paint both end in DrawProgressText, which draws from the kept
// text.
constexpr int kTickMilliseconds = 200;
// The hidden run mode shows the wait panel in a small window whose top-left is this point of
// the full window's wait panel.
constexpr POINT kSmallWindowOrigin{187, 145};
constexpr int kSmallWidth = 405;
constexpr int kSmallHeight = 305;

// Number 3 with the suffix "D.BMP" gives button/ITM_PAM_03D.BMP below the configuration folder.
void LoadStepPicture(const char* configFolder, int number, const char* suffix, DibImage* out)
{
    char name[32];
    std::snprintf(name, sizeof(name), "button/ITM_PAM_%02d%s", number, suffix);
    char path[512];
    if (JoinPath(path, sizeof(path), configFolder, name) == 0 && LoadBmpFile(path, out) != 0)
        FreeDibImage(out); // a missing picture draws nothing
}

// The whole picture, without its mask, at the rectangle's top-left.
void DrawWhole(DrawTarget& dc, const RECT& at, DibImage& picture)
{
    if (picture.pixels == nullptr)
        return;
    // The mask is taken out only for the draw and put back below; without that the picture would
    // lose its mask buffer.
    uint8_t* mask = picture.mask;
    picture.mask = nullptr;
    // The height in a bitmap header is negative for rows stored top-down, so the sign is dropped
    // for measuring.
    const int height = std::abs(picture.header.biHeight);
    const RECT src{0, 0, picture.header.biWidth, height};
    const RECT dst{at.left, at.top, at.left + picture.header.biWidth, at.top + height};
    DrawDib(&dc, dst, picture, src);
    picture.mask = mask;
}

// An all-zero rectangle is not ignored here: it stretches the result to the window's origin.
RECT Union(const RECT& a, const RECT& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

} // namespace

PanelPrintWait::PanelPrintWait(PanelContext& context, const PanelRequest& request)
    : Panel(context, request)
{
    const bool small = ctx.RunMode() == RUNMODE_HIDDEN;
    panelNumber = small ? UI_PANEL_RUNMODE3_WAIT : request.uiPanel;
    // The animation places are those of the full window's panel, also in the small window.
    RECT places[kSteps] = {};
    // A step without a control keeps an all-zero place, which the small window's shift turns into
    // {-187, -145, -187, -145}.
    for (int k = 0; k < kSteps; ++k) {
        if (UiControl* c =
                ui ? ui->GetControl(UI_PANEL_PRINT_WAIT, UI_WAIT_FIRST_STEP + k) : nullptr)
            places[k] = c->rect;
        if (small)
            places[k] = RECT{
                places[k].left - kSmallWindowOrigin.x, places[k].top - kSmallWindowOrigin.y,
                places[k].right - kSmallWindowOrigin.x, places[k].bottom - kSmallWindowOrigin.y};
    }
    const char* config = ctx.app.configFolder;
    for (int k = 1; k <= kSteps; ++k) {
        Step& s = steps_[static_cast<size_t>(k - 1)];
        // The steps form a ring: step 1 dims step 12, and step 2 dims step 1.
        const int before = k == 1 ? kSteps : k - 1;
        s.rect = places[k - 1];
        s.previousRect = places[before - 1];
        LoadStepPicture(config, k, ".BMP", &s.lit);
        LoadStepPicture(config, before, "D.BMP", &s.previousDimmed);
    }
    UiFont font;
    if (ui && ui->GetTextControlInfo(panelNumber, UI_WAIT_PROGRESS, &progressRect_, &font, nullptr,
                                     nullptr, nullptr)) {
        CopyString(progressFont_.face, sizeof(progressFont_.face), font.face);
        progressFont_.height = font.size;
        // Style 1 is italic, 2 is bold and 3 is both, so 3 sets both the italic flag and weight
        // 700.
        progressFont_.italic = font.style == 1 || font.style == 3;
        progressFont_.weight = font.style == 2 || font.style == 3 ? 700 : 400;
        progressColor_ = MakeColorRef(font.color[0], font.color[1], font.color[2]);
    }
}

PanelPrintWait::~PanelPrintWait()
{
    for (Step& s : steps_) {
        FreeDibImage(&s.lit);
        FreeDibImage(&s.previousDimmed);
    }
}

void PanelPrintWait::Show()
{
    ctx.host.EnableClose(false);
    step_ = 0;
    cancel_ = false;
    // A request left by a cancelled job must go before the next job runs, or that job would find
    // it already set.
    ctx.app.printAbortRequested = 0;
    progress_.clear();
    if (ctx.RunMode() == RUNMODE_HIDDEN) {
        if (UiControl* title = ui ? ui->GetControl(UI_PANEL_PRINT_WAIT, UI_WAIT_TITLE) : nullptr)
            ctx.host.SetWindowTitle(title->caption.c_str());
        ctx.host.ResizeWindow(kSmallWidth, kSmallHeight);
        if (ui)
            ui->ShowPanel(panelNumber, 1);
    } else {
        layer = 1;
        if (ui) {
            ui->SetControlState(panelNumber, UI_WAIT_CANCEL, UI_NORMAL, 0);
            // Shown again for the next job of a DPOF order, the panel is in the stack once.
            ui->PushPanel(panelNumber, 1);
        }
    }
    ctx.host.SetCursor(PanelCursor::Arrow);
    // The animation is for the eye; without a display no one can cancel either.
    if (ctx.host.CanBeSeen())
        ctx.host.SetPanelTimer(TIMER_PRINTWAIT, kTickMilliseconds);
}

int PanelPrintWait::OnEvent(PanelEvent& event)
{
    if (event.IsClickOf(UI_WAIT_CANCEL)) {
        if (ui)
            ui->SetControlState(panelNumber, UI_WAIT_CANCEL, UI_DISABLE, 1);
        ctx.app.inputBlocked = 1;
        cancel_ = true;
    }
    return 1;
}

void PanelPrintWait::OnTimer()
{
    // Returning without setting the timer again ends the ticks, so the panel asks to leave once
    // for a cancel.
    if (cancel_) {
        ctx.app.printAbortRequested = 1;
        if (ui)
            ui->RemovePanel(panelNumber, 0);
        PostToWindow(WM_PANEL_NEXT, static_cast<uintptr_t>(id), 0);
        return;
    }
    Step& s = steps_[static_cast<size_t>(step_)];
    ctx.host.DrawOnScreen(
        [&](DrawTarget& dc) {
            DrawWhole(dc, s.previousRect, s.previousDimmed);
            DrawWhole(dc, s.rect, s.lit);
        },
        Union(s.rect, s.previousRect));
    // After index 11 comes 0 again, so the stored step always indexes steps_ validly.
    step_ = (step_ + 1) % kSteps;
    ctx.host.SetPanelTimer(TIMER_PRINTWAIT, kTickMilliseconds);
}

void PanelPrintWait::SetProgress(int done, int total)
{
    // Two ints of at most 11 characters, the three between them and the terminator make 26, so the
    // text fits.
    char text[32];
    std::snprintf(text, sizeof(text), "%d / %d", done, total);
    progress_ = text;
    DrawProgressText();
}

void PanelPrintWait::DrawProgressText()
{
    const RECT r = progressRect_;
    const std::string text = progress_;
    const FontSpec font = progressFont_;
    const COLORREF color = progressColor_;
    ctx.host.DrawOnScreen(
        [&](DrawTarget& dc) {
            // The white fill wipes the previous numbers; with an empty text it is all that is
            // drawn.
            dc.FillRect(r, MakeColorRef(255, 255, 255));
            if (!text.empty())
                dc.DrawTextWrapped(r, font, text.c_str(), text.size(), color, 1, false);
        },
        r);
}

void PanelPrintWait::Paint(const RECT* clip)
{
    if (ui)
        ui->Paint(clip, ctx.app.painting);
    DrawProgressText();
}
