// The caption sub-panel.
#include "app/panels/PanelFramePhoto.h"

#include "app/panels/PanelLayoutOption.h"
#include "layout/UtilObjectFrame.h"
#include "layout/UtilObjectPage.h"
#include "ui/UtilUI.h"

namespace
{
// Edits the caption settings of photo frames through a working copy, working_. ShowAsSubPanel
// enables the controls, takes away what the layout cannot do and then loads the current item's
// settings; OnEvent records choices in working_, and the two apply methods write it to one frame
// or to all. A control's state holds both its mark and its availability: UI_NORMAL and UI_FOCUS
// are unmarked and marked, UI_DISABLE and UI_EXTEND1 the same while disabled. Code that changes
// one half has to keep the other.
constexpr int kApplyCurrent = 2900;
constexpr int kApplyAll = 2901;
constexpr int kTitleAuto = 2902;
constexpr int kInfoFirst = 2903; // 2903 to 2907: [10] to [14]
constexpr int kInside = 2908;
constexpr int kOutside = 2909;
constexpr int kLeft[4] = {2910, 2911, 2912, 2913}; // -1, 0, 1, 2
constexpr int kNumberOrder = 2914;
constexpr int kRight[4] = {2916, 2917, 2918, 2919}; // -1, 0, 1, 2
// Capability place -> control (place 4 is not used).
constexpr int kCapabilityControls[18] = {2909, 2908, 2910, 2911, 0,    2914, 2912, 2913, 2902,
                                         2916, 2917, 2918, 2903, 2904, 2905, 2906, 2907, 2919};
const RECT kArea{480, 80, 745, 455};
const RECT kColumn{467, 50, 772, 499};

// Leaves out 2915 and the apply buttons 2900 and 2901, whose state is set separately.
template <typename F>
void ForEachEditable(F f)
{
    for (int c = 2902; c <= 2914; ++c)
        f(c);
    for (int c = 2916; c <= 2919; ++c)
        f(c);
}
} // namespace

PanelFramePhoto::PanelFramePhoto(PanelContext& context, int topic, int uiPanel,
                                 PanelLayoutOption* panelOwner)
    : PanelLayoutSettings(context, topic, uiPanel, panelOwner)
{
    SetApplyArea(kApplyCurrent, kApplyAll);
}

void PanelFramePhoto::SetApplyButtons(int state, int redraw)
{
    SetApplyPair(kApplyCurrent, kApplyAll, state, redraw);
}

void PanelFramePhoto::ShowAsSubPanel()
{
    // With no frames on the page there is nothing to caption, so everything is disabled and the
    // document is not read.
    if (owner->FramesPerPage() <= 0) {
        ForEachEditable([this](int c) { SetState(c, UI_DISABLE); });
        SetApplyButtons(UI_DISABLE, 0);
        return;
    }
    // The order matters: enabling comes first because ApplyCapabilities only disables, and loading
    // comes last because it sets the marks while keeping disabled controls disabled.
    ForEachEditable([this](int c) { SetControlStateUnlessHidden(c, UI_NORMAL, 0); });
    ApplyCapabilities(0);
    LoadFromDocument(0);
}

void PanelFramePhoto::ApplyCapabilities(int redraw)
{
    int caps[18] = {};
    owner->PhotoCapabilities(caps);
    // A zero capability disables its control; for example caps[5] == 0 disables 2914, the number
    // order. Place 4 has no control and is skipped.
    for (int i = 0; i < 18; ++i)
        if (kCapabilityControls[i] != 0 && caps[i] == 0)
            SetState(kCapabilityControls[i], UI_DISABLE);
    SetApplyButtons(UI_DISABLE, redraw);
}

void PanelFramePhoto::EnableOptionChecks(bool enable, int redraw)
{
    for (int c = kInfoFirst; c <= kInfoFirst + 4; ++c)
        SetEnabledKeepingMark(c, enable, redraw);
}

void PanelFramePhoto::UpdateDependentControls()
{
    // The number order belongs to the number caption, the title printing to the title caption.
    SetEnabledKeepingMark(kNumberOrder, State(kLeft[1]) == UI_FOCUS, 0);
    if (State(kTitleAuto) == UI_INVISIBLE)
        return;
    // The mark comes from working_, so it survives while another left caption is chosen and the
    // check is disabled.
    const bool on = working_.v[FS_TITLE_AUTO] == 1;
    if (State(kLeft[3]) == UI_FOCUS)
        SetState(kTitleAuto, on ? UI_FOCUS : UI_NORMAL);
    else
        SetState(kTitleAuto, on ? UI_EXTEND1 : UI_DISABLE);
}

void PanelFramePhoto::LoadFromDocument(int redraw)
{
    UtilDocument* doc = Doc();
    if (doc == nullptr || doc->GetUniqueNo() == 0)
        return;
    // A non-zero result ends the load before any control is changed.
    if (doc->GetFrameSettings(&working_, owner->CurrentItemNumber()) != 0)
        return;
    const int* v = working_.v;
    // Marks one control of a group and clears the others without changing availability: a disabled
    // choice becomes UI_EXTEND1, a disabled other UI_DISABLE. Hidden controls are left alone, and
    // a chosen index outside the group, such as -1, clears every mark.
    const auto choose = [this](const int* controls, int count, int chosen) {
        for (int i = 0; i < count; ++i) {
            const int st = State(controls[i]);
            if (st == UI_INVISIBLE)
                continue;
            if (i == chosen)
                SetState(controls[i], st == UI_DISABLE || st == UI_EXTEND1 ? UI_EXTEND1 : UI_FOCUS);
            else
                SetState(controls[i], st == UI_DISABLE || st == UI_EXTEND1 ? UI_DISABLE : UI_NORMAL);
        }
    };
    const int place[2] = {kInside, kOutside};
    choose(place, 2, v[FS_CAPTION_POS] == 1 ? 1 : v[FS_CAPTION_POS] == 0 ? 0 : -1);
    // Stored values start at -1, so adding 1 gives the array index: FS_LEFT 2 becomes index 3,
    // control 2913.
    choose(kLeft, 4, v[FS_LEFT] + 1);
    choose(kRight, 4, v[FS_RIGHT] + 1);
    const auto check = [this](int c, bool on) {
        const int st = State(c);
        if (st == UI_NORMAL || st == UI_FOCUS)
            SetState(c, on ? UI_FOCUS : UI_NORMAL);
        else if (st == UI_DISABLE || st == UI_EXTEND1)
            SetState(c, on ? UI_EXTEND1 : UI_DISABLE);
    };
    check(kNumberOrder, v[FS_NUM_ORDER] == 1);
    if (State(kTitleAuto) != UI_DISABLE && State(kTitleAuto) != UI_INVISIBLE)
        SetState(kTitleAuto, v[FS_TITLE_AUTO] == 1 ? UI_FOCUS : UI_NORMAL);
    for (int i = 0; i < 5; ++i)
        check(kInfoFirst + i, v[FS_EXP + i] == 1);
    // These two keep what the document holds, apart from unapplied choices in working_. A caption
    // exists when either side is not -1.
    appliedPosition_ = v[FS_CAPTION_POS];
    appliedCaption_ = v[FS_LEFT] != -1 || v[FS_RIGHT] != -1;
    // Runs after the groups are marked because it tests their new marks: the number order needs
    // left value 0, the five information checks right value 1.
    SetEnabledKeepingMark(kNumberOrder, State(kLeft[1]) == UI_FOCUS, 0);
    EnableOptionChecks(State(kRight[2]) == UI_FOCUS, 0);
    if (redraw)
        RepaintArea(kArea);
}

// Only UI_FOCUS counts as checked, so a box that is marked but disabled (UI_EXTEND1) is stored as
// 0.
void PanelFramePhoto::ReadChecks()
{
    working_.v[FS_TITLE_AUTO] = State(kTitleAuto) == UI_FOCUS ? 1 : 0;
    working_.v[FS_NUM_ORDER] = State(kNumberOrder) == UI_FOCUS ? 1 : 0;
}

// Call it once the settings are written, since it takes working_ as the applied state.
void PanelFramePhoto::AfterApply(bool all)
{
    FinishFrameApply(working_, FS_CAPTION_POS, FS_FLASH, kApplyCurrent, kApplyAll, all);
    appliedPosition_ = working_.v[FS_CAPTION_POS];
    appliedCaption_ = working_.v[FS_LEFT] != -1 || working_.v[FS_RIGHT] != -1;
}

void PanelFramePhoto::ApplyCurrent()
{
    UtilObjectFrame* frame = owner->CurrentItem();
    UtilDocument* doc = Doc();
    if (frame == nullptr || doc == nullptr) {
        ReportMissingItem();
        return;
    }
    const int autoPrint = State(kTitleAuto) == UI_FOCUS ? 1 : 0;
    // The title flag is also kept in the photo's record. The record is read first and written back
    // whole so that its other fields survive; a frame without a photo skips this and still gets
    // the settings.
    if (frame->Photo() != nullptr) {
        PhotoRecord r;
        frame->GetPhotoRecord(&r);
        r.titleAutoPrint = autoPrint;
        frame->SetPhotoRecord(r);
    }
    ReadChecks();
    doc->SetFrameSettings(working_, owner->CurrentItemNumber());
    AfterApply(false);
}

void PanelFramePhoto::ApplyAll()
{
    UtilDocument* doc = Doc();
    if (doc == nullptr)
        return;
    const int autoPrint = State(kTitleAuto) == UI_FOCUS ? 1 : 0;
    // Pages and frames count from 1. Empty frames are skipped, while a missing page is reported
    // and ends the call before the frame settings are written.
    for (int n = 1; n <= doc->GetPageCount(); ++n) {
        UtilObjectPage* page = doc->GetPage(n);
        if (page == nullptr) {
            ReportMissingItem();
            return;
        }
        for (int k = 1; k <= page->CountFrames(); ++k) {
            UtilObjectFrame* frame = page->GetFrame(k);
            if (frame == nullptr || frame->Photo() == nullptr)
                continue;
            PhotoRecord r;
            frame->GetPhotoRecord(&r);
            r.titleAutoPrint = autoPrint;
            frame->SetPhotoRecord(r);
        }
    }
    // Must come before the write, as it puts the title and number order checks into working_.
    ReadChecks();
    WriteFramesRange(working_, FS_CAPTION_POS, FS_FLASH);
    AfterApply(true);
}

int PanelFramePhoto::OnEvent(PanelEvent& event)
{
    // Events taken here never reach the option handling below.
    if (HandleFrameEvent(event, kApplyCurrent, kApplyAll))
        return 1;
    const int c = event.Control();
    if (event.Has(EVENT_OPTIONCHOSEN)) {
        if (c == kInside || c == kOutside)
            working_.v[FS_CAPTION_POS] = c == kOutside ? 1 : 0;
        // The reverse of the load: index minus 1 is the stored value, so kRight[2] stores 1 and
        // enables the information checks, and kLeft[1] stores 0 and enables the number order.
        for (int i = 0; i < 4; ++i) {
            if (c == kLeft[i]) {
                working_.v[FS_LEFT] = i - 1;
                SetEnabledKeepingMark(kNumberOrder, i == 1, 0);
            }
            if (c == kRight[i]) {
                working_.v[FS_RIGHT] = i - 1;
                EnableOptionChecks(i == 2, 0);
            }
        }
        RepaintArea(kColumn);
    } else if (event.Has(EVENT_CHECKED | EVENT_UNCHECKED) && c >= kInfoFirst && c <= kInfoFirst + 4) {
        // The control's offset selects the setting: 2905 writes FS_EXP + 2.
        working_.v[FS_EXP + (c - kInfoFirst)] = event.Has(EVENT_CHECKED) ? 1 : 0;
    }
    // The first edit enables both apply buttons; later ones skip the redraw while they are still
    // enabled.
    if (IsTextEdited(event) && State(kApplyCurrent) != UI_NORMAL)
        SetApplyButtons(UI_NORMAL, 1);
    return 1;
}
