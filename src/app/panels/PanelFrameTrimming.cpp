// The trimming sub-panel.
#include "app/panels/PanelFrameTrimming.h"

#include "app/panels/PanelLayoutOption.h"
#include "ui/UtilUI.h"

namespace
{
// Edits the trimming half of a frame's settings in a working copy and writes that copy back to the
// current frame or to the whole document. Showing the panel first switches off what the layout
// does not offer and then marks the values read from the document. Choices change the working copy
// and wake the apply buttons; the document stays untouched until one of those is used.
constexpr int kApplyCurrent = 3813;
constexpr int kApplyAll = 3814;
constexpr int kTrimOn = 3806;
constexpr int kTrimOff = 3809;
constexpr int kPanorama = 3807;
constexpr int kSize[3] = {3800, 3801, 3802};
constexpr int kGuide[3] = {3803, 3804, 3805}; // -1, 0, 1
// Capability place -> control.
constexpr int kCapabilityControls[9] = {3806, 3807, 3809, 3800, 3801, 3802, 3803, 3804, 3805};
constexpr int kAllControls[9] = {3800, 3801, 3802, 3803, 3804, 3805, 3806, 3807, 3809};
} // namespace

PanelFrameTrimming::PanelFrameTrimming(PanelContext& context, int topic, int uiPanel,
                                       PanelLayoutOption* panelOwner)
    : PanelLayoutSettings(context, topic, uiPanel, panelOwner)
{
    SetApplyArea(kApplyCurrent, kApplyAll);
}

void PanelFrameTrimming::SetApplyButtons(int state, int redraw)
{
    SetApplyPair(kApplyCurrent, kApplyAll, state, redraw);
}

void PanelFrameTrimming::ShowAsSubPanel()
{
    if (owner->FramesPerPage() <= 0) {
        for (int c : kAllControls)
            SetState(c, UI_DISABLE);
        SetApplyButtons(UI_DISABLE, 0);
        return;
    }
    // The capability pass below can disable controls but not enable them, so what an earlier
    // layout switched off must be reset here first.
    for (int c : kAllControls)
        SetControlStateUnlessHidden(c, UI_NORMAL, 0);
    // Must run before the load, which looks at the disabled state of the size and guide controls.
    ApplyCapabilities(0);
    LoadFromDocument(0);
}

void PanelFrameTrimming::ApplyCapabilities(int redraw)
{
    // The owner copies its whole trimming array into this buffer, so the buffer may not be shorter
    // than that array.
    int caps[20] = {};
    owner->TrimmingCapabilities(caps);
    for (int i = 0; i < 9; ++i)
        if (caps[i] == 0)
            SetState(kCapabilityControls[i], UI_DISABLE);
    SetApplyButtons(UI_DISABLE, redraw);
}

void PanelFrameTrimming::LoadFromDocument(int redraw)
{
    UtilDocument* doc = Doc();
    if (doc == nullptr || doc->GetUniqueNo() == 0)
        return;
    // A nonzero result is a failure, and the controls then keep their present marks.
    if (doc->GetFrameSettings(&working_, owner->CurrentItemNumber()) != 0)
        return;
    const int* v = working_.v;
    // FS_PANO_OFF is inverted: 1 means no panorama trimming. With trimming off, UI_EXTEND1 stands
    // in for UI_FOCUS, so the panorama choice still shows.
    if (v[FS_TRIM] == 1) {
        SetControlStateUnlessHidden(kTrimOn, UI_FOCUS, 0);
        SetControlStateUnlessHidden(kTrimOff, UI_NORMAL, 0);
        SetControlStateUnlessHidden(kPanorama, v[FS_PANO_OFF] == 1 ? UI_NORMAL : UI_FOCUS, 0);
    } else {
        SetControlStateUnlessHidden(kTrimOff, UI_FOCUS, 0);
        SetControlStateUnlessHidden(kTrimOn, UI_NORMAL, 0);
        SetControlStateUnlessHidden(kPanorama, v[FS_PANO_OFF] == 1 ? UI_DISABLE : UI_EXTEND1, 0);
    }
    // A disabled size stays disabled unless the frame already uses it: with value 2, control 3802
    // is lit even if the layout does not offer it.
    for (int i = 0; i < 3; ++i)
        if (State(kSize[i]) != UI_DISABLE || v[FS_PRINT_SIZE] == i)
            SetControlStateUnlessHidden(kSize[i], v[FS_PRINT_SIZE] == i ? UI_FOCUS : UI_NORMAL, 0);
    appliedPrintSize_ = v[FS_PRINT_SIZE];
    // Guide values run from -1 to 1 and the index from 0 to 2, so value 0 lights control 3804.
    for (int i = 0; i < 3; ++i)
        if (State(kGuide[i]) != UI_DISABLE || v[FS_CUT_GUIDE] == i - 1)
            SetControlStateUnlessHidden(kGuide[i], v[FS_CUT_GUIDE] == i - 1 ? UI_FOCUS : UI_NORMAL, 0);
    if (redraw)
        RepaintArea(RECT{467, 50, 772, 499});
}

void PanelFrameTrimming::AfterApply(bool all)
{
    FinishFrameApply(working_, FS_TRIM, FS_CUT_GUIDE, kApplyCurrent, kApplyAll, all);
}

void PanelFrameTrimming::ApplyCurrent()
{
    if (Doc() == nullptr || Doc()->SetFrameSettings(working_, owner->CurrentItemNumber()) != 0) {
        ReportMissingItem();
        return;
    }
    AfterApply(false);
    appliedPrintSize_ = working_.v[FS_PRINT_SIZE];
}

void PanelFrameTrimming::ApplyAll()
{
    if (Doc() == nullptr)
        return;
    // Passes the bounds of the trimming fields, whereas applying to one frame hands over the
    // complete working copy.
    WriteFramesRange(working_, FS_TRIM, FS_CUT_GUIDE);
    AfterApply(true);
}

int PanelFrameTrimming::OnEvent(PanelEvent& event)
{
    if (HandleFrameEvent(event, kApplyCurrent, kApplyAll))
        return 1;
    const int c = event.Control();
    if (event.Has(EVENT_OPTIONCHOSEN)) {
        for (int i = 0; i < 3; ++i) {
            if (c == kSize[i])
                working_.v[FS_PRINT_SIZE] = i;
            if (c == kGuide[i])
                working_.v[FS_CUT_GUIDE] = i - 1;
        }
        if (c == kTrimOn) {
            working_.v[FS_TRIM] = 1;
            SetEnabledKeepingMark(kPanorama, true, 1);
        } else if (c == kTrimOff) {
            working_.v[FS_TRIM] = 0;
            SetEnabledKeepingMark(kPanorama, false, 1);
        }
    } else if (c == kPanorama && event.Has(EVENT_CHECKED | EVENT_UNCHECKED)) {
        // Checked stores 0 because the field says that panorama is off.
        working_.v[FS_PANO_OFF] = event.Has(EVENT_CHECKED) ? 0 : 1;
    }
    // The state test avoids redrawing the pair for further edits once it is enabled.
    if (IsTextEdited(event) && State(kApplyCurrent) != UI_NORMAL)
        SetApplyButtons(UI_NORMAL, 1);
    return 1;
}
