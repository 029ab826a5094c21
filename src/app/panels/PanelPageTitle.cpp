// The page-title sub-panel.
#include "app/panels/PanelPageTitle.h"

#include <cstring>

#include "app/panels/PanelLayoutOption.h"
#include "app/panels/PanelSelectLayout.h"
#include "common/Paths.h"
#include "common/Strings.h"
#include "ui/UtilUI.h"

namespace
{
constexpr int kModeNone = 3000, kModePicture = 3001, kModeFolder = 3004, kModeText = 3005;
constexpr int kLabel = 3002, kOwnPicture = 3003, kChoose = 3011, kPictureName = 88;
constexpr int kText = 64, kApply = 3012;
constexpr int kStyles[5] = {3006, 3007, 3008, 3009, 3010}; // -1, 0, 1, 2, 3
// Capability place -> control (place 3 also disables the picture button).
constexpr int kCapabilityControls[11] = {3000, 3001, 3002, 3003, 3004, 3005,
                                         3006, 3007, 3008, 3009, 3010};
const RECT kColumn{467, 50, 772, 499};

// One chooser serves all title panels. It is made on the first call and stays unset until
// SetPictureChooser gives it a value, so it is tested before use.
TitlePictureChooser& Chooser()
{
    static TitlePictureChooser chooser;
    return chooser;
}

// The result points into `path` and lives only as long as it does. A path without a separator
// comes back whole.
const char* AfterLastSeparator(const char* path)
{
    const char* slash = std::strrchr(path, kPathSep);
    return slash ? slash + 1 : path;
}
} // namespace

void PanelPageTitle::SetPictureChooser(TitlePictureChooser chooser) { Chooser() = std::move(chooser); }

PanelPageTitle::PanelPageTitle(PanelContext& context, int topic, int uiPanel,
                               PanelLayoutOption* panelOwner)
    : PanelLayoutSettings(context, topic, uiPanel, panelOwner)
{
    SetApplyArea(kApply, 0);
}

void PanelPageTitle::SetApplyButton(int state, int redraw)
{
    SetApplyPair(kApply, 0, state, redraw);
}

// The controls are made normal before the capabilities disable some of them, and the document is
// loaded last because it leaves disabled modes and styles alone. The load must also come before
// the title text is shown, since it fills working_.
void PanelPageTitle::ShowAsSubPanel()
{
    for (int c : {3000, 3001, 3002, 3003, 3011, 3004, 3005, 3006, 3007, 3008, 3009, 3010})
        SetControlStateUnlessHidden(c, UI_NORMAL, 0);
    ApplyCapabilities(0);
    LoadFromDocument(0);
    // A document whose unique number is 0 counts as none: LoadFromDocument has not filled
    // working_, so the text and the picture name are shown empty.
    if (Doc() != nullptr && Doc()->GetUniqueNo() != 0) {
        ui->SetEditText(working_.titleText, panelNumber, kText);
        RememberText(kText, working_.titleText);
        ui->SetControlText(panelNumber, kPictureName, pictureName_, 1);
    } else {
        ui->SetEditText("", panelNumber, kText);
        ui->SetControlText(panelNumber, kPictureName, "", 1);
    }
}

// A zero capability disables its control; any other value changes nothing, so this never enables
// one.
void PanelPageTitle::ApplyCapabilities(int redraw)
{
    int caps[11] = {};
    owner->TitleCapabilities(caps);
    for (int i = 0; i < 11; ++i) {
        if (caps[i] != 0)
            continue;
        SetState(kCapabilityControls[i], UI_DISABLE);
        if (i == 3)
            SetState(kChoose, UI_DISABLE);
    }
    SetApplyButton(UI_DISABLE, redraw);
}

void PanelPageTitle::LoadFromDocument(int redraw)
{
    UtilDocument* doc = Doc();
    if (doc == nullptr || doc->GetUniqueNo() == 0) {
        SetState(kText, UI_DISABLE);
        return;
    }
    doc->GetPageSettings(&working_);
    const int modes[4] = {kModeNone, kModePicture, kModeFolder, kModeText};
    // Place i stands for title mode i - 1: -1 is none, 0 the picture, 1 the folder and 2 the text.
    // Mode 1 therefore marks kModeFolder.
    for (int i = 0; i < 4; ++i)
        if (State(modes[i]) != UI_DISABLE && State(modes[i]) != UI_INVISIBLE)
            SetState(modes[i], working_.titleMode == i - 1 ? UI_FOCUS : UI_NORMAL);
    if (working_.titleMode == 2) {
        SetState(kText, UI_NORMAL);
        ClickControl(kText);
    } else {
        SetState(kText, UI_DISABLE);
    }
    // Every kind other than 1 is shown as the label.
    const int k = working_.titlePictureKind == 1 ? 1 : 0;
    // Outside picture mode both kinds are disabled, but the chosen one gets UI_EXTEND1, the
    // disabled state that still holds the mark. OnRadio looks for it when picture mode is chosen
    // again. With kind 1, kLabel + 1 is kOwnPicture.
    if (working_.titleMode != 0) {
        SetState(kLabel + k, UI_EXTEND1);
        SetState(kLabel + (1 - k), UI_DISABLE);
        SetState(kChoose, UI_DISABLE);
    } else if (k == 1) {
        SetState(kOwnPicture, UI_FOCUS);
    } else {
        SetState(kLabel, UI_FOCUS);
        SetState(kChoose, UI_DISABLE);
    }
    for (int i = 0; i < 5; ++i)
        if (State(kStyles[i]) != UI_DISABLE && State(kStyles[i]) != UI_INVISIBLE)
            SetState(kStyles[i], working_.numberStyle == i - 1 ? UI_FOCUS : UI_NORMAL);
    if (redraw)
        RepaintArea(kColumn);
}

// Takes a chosen radio into working_ and brings the dependent controls in line. The document is
// not touched until Apply.
void PanelPageTitle::OnRadio(int c)
{
    AppState& s = ctx.app;
    switch (c) {
    case kModeNone:
    case kModeFolder:
    case kModeText:
        working_.titleMode = c == kModeNone ? -1 : c == kModeFolder ? 1 : 2;
        // The marks survive the disabling, so going back to picture mode finds the same kind
        // chosen.
        SetEnabledKeepingMark(kLabel, false, 0);
        SetEnabledKeepingMark(kOwnPicture, false, 0);
        SetState(kChoose, UI_DISABLE);
        if (c == kModeText) {
            SetState(kText, UI_NORMAL);
            ClickControl(kText);
        } else {
            SetState(kText, UI_DISABLE);
        }
        break;
    case kModePicture:
        working_.titleMode = 0;
        // This has to be read before the label is enabled below, because enabling turns UI_EXTEND1
        // back into the normal mark.
        if (State(kLabel) == UI_EXTEND1)
            working_.titlePictureKind = 0;
        SetEnabledKeepingMark(kLabel, true, 0);
        SetEnabledKeepingMark(kOwnPicture, true, 0);
        // Read after the enabling, when a marked label is UI_FOCUS again; the label needs no
        // picture file, so choosing one is off.
        SetState(kChoose, State(kLabel) == UI_FOCUS ? UI_DISABLE : UI_NORMAL);
        SetState(kText, UI_DISABLE);
        break;
    case kLabel:
        working_.titlePictureKind = 0;
        SetState(kChoose, UI_DISABLE);
        SetState(kText, UI_DISABLE);
        break;
    case kOwnPicture:
        working_.titlePictureKind = 1;
        SetState(kChoose, UI_NORMAL);
        SetState(kText, UI_DISABLE);
        break;
    default:
        // Style place i stands for number style i - 1, so control 3008 gives style 1. A control
        // that is no style changes no setting.
        for (int i = 0; i < 5; ++i) {
            if (c != kStyles[i])
                continue;
            working_.numberStyle = i - 1;
            // The number template follows from the style, so the two are set together.
            SetNumberTemplateFromStyle(&working_, &s.strings[STR_PAGENUMBERINGSTYLE1]);
        }
        break;
    }
    RepaintArea(kColumn);
}

// Completes working_ with the title text and the picture path, hands it to the document, and only
// then rebuilds the preview. The radios' values are already in working_.
void PanelPageTitle::Apply()
{
    AppState& s = ctx.app;
    UtilDocument* doc = Doc();
    if (doc == nullptr)
        return;
    char text[32] = {};
    ui->GetControlText(text, sizeof(text), panelNumber, kText);
    CopyString(working_.titleText, sizeof(working_.titleText), text);
    RememberText(kText, text);
    // The path is set by the picture kind alone, whatever the title mode. Kind 0 uses W_label.bmp
    // in the udl folder below the configuration folder.
    if (working_.titlePictureKind == 0) {
        char udl[512];
        JoinPath(udl, sizeof(udl), s.configFolder, "udl");
        JoinPath(working_.titlePicture, sizeof(working_.titlePicture), udl, "W_label.bmp");
    } else if (working_.titlePictureKind == 1) {
        CopyString(working_.titlePicture, sizeof(working_.titlePicture), chosenPath_);
        // ShowAsSubPanel shows this name when the panel is opened again.
        CopyString(pictureName_, sizeof(pictureName_), AfterLastSeparator(chosenPath_));
    }
    doc->SetPageSettings(working_);
    OwnerViewAfterApply();
    SetApplyButton(UI_DISABLE, 1);
    owner->RebuildPreview();
    s.savedPageSettings = working_;
    s.documentEdited = 1;
}

int PanelPageTitle::OnEvent(PanelEvent& event)
{
    AppState& s = ctx.app;
    if (event.IsControlEvent() && Panel::OnEvent(event))
        return 1;
    const uint32_t kind = event.Kind();
    if (kind == EVENT_ITEMCHANGED || kind == EVENT_TAB)
        return 1;
    if (!event.IsControlEvent())
        return 1;
    const int c = event.Control();
    if (event.Has(EVENT_OPTIONCHOSEN)) {
        OnRadio(c);
    } else if (event.IsClickOf(kChoose) && State(kChoose) != UI_DISABLE) {
        char path[512];
        // The chooser works on a copy, so a cancelled choice leaves chosenPath_ unchanged.
        CopyString(path, sizeof(path), chosenPath_);
        const TitlePictureChooser& choose = Chooser();
        // With no chooser set, the click does nothing.
        if (choose && choose(path, sizeof(path), s.strings[STR_FILEDIALOGFILETYPE], "*.BMP",
                             s.getFolderPath)) {
            CopyString(chosenPath_, sizeof(chosenPath_), path);
            pictureChosen_ = true;
            ui->SetControlText(panelNumber, kPictureName, AfterLastSeparator(chosenPath_), 1);
        }
    } else if (event.IsClickOf(kApply)) {
        if (State(kApply) != UI_DISABLE)
            Apply();
        // Returning here keeps the button state that Apply has just set from being worked out
        // again below.
        return 1;
    }
    // Apply waits for a picture when the user's picture is asked for and none is named.
    const bool noName = ControlCaption(ui, panelNumber, kPictureName).empty();
    const int wanted = State(kModePicture) == UI_FOCUS && State(kOwnPicture) == UI_FOCUS && noName
                           ? UI_DISABLE
                           : UI_NORMAL;
    // The button is set only when its state differs, which saves a repaint at each further change.
    if (IsTextEdited(event) && State(kApply) != wanted)
        SetApplyButton(wanted, 1);
    // Choosing a file is a button click, which IsTextEdited does not count as a change, so this
    // flag turns Apply on. It is cleared at once and serves one choice.
    if (pictureChosen_) {
        if (State(kApply) != UI_NORMAL)
            SetApplyButton(UI_NORMAL, 1);
        pictureChosen_ = false;
    }
    return 1;
}
