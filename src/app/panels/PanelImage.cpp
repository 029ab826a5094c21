// The image sub-panel.
#include "app/panels/PanelImage.h"

#include <cstring>

#include "app/panels/PanelDrawing.h"
#include "app/panels/PanelLayoutOption.h"
#include "common/Strings.h"
#include "imaging/PictureGeometry.h"
#include "imaging/UtilImageFile.h"
#include "layout/UtilObjectFrame.h"
#include "layout/UtilObjectPage.h"
#include "ui/UtilUI.h"

namespace
{
// Edits the title of the current photo and copies it to the frames with the same photo or to every
// frame that holds one. The title shown comes from the photo list, reached through the ordinal in
// the frame's record, so applying a title writes both the frame records and the list entries. A
// change of item drops an unapplied edit and loads the new photo's title. The thumbnail is drawn
// from a decoded picture that is kept until another photo is chosen.
constexpr int kCtlTitle = 62;
constexpr int kCtlApplyAll = 3300;
constexpr int kCtlApplySame = 3301;
} // namespace

PanelImage::PanelImage(PanelContext& context, int topic, int uiPanel, PanelLayoutOption* panelOwner)
    : PanelLayoutSettings(context, topic, uiPanel, panelOwner)
{
    SetApplyArea(kCtlApplySame, kCtlApplyAll);
}

// The panel owns the decoded thumbnail, which outlives single paints.
PanelImage::~PanelImage() { FreeDibImage(&picture_); }

// The click puts the user straight into the title; SelectSubPanel calls this after pushing the
// sub-panel, when the control is on show.
void PanelImage::Show() { ClickControl(kCtlTitle); }

void PanelImage::SetApplyButtons(int state, int redraw)
{
    SetApplyPair(kCtlApplyAll, kCtlApplySame, state, redraw);
}

void PanelImage::ShowAsSubPanel()
{
    SetApplyButtons(UI_DISABLE, 0);
    // Read before LoadTitle, which keeps the edit disabled while the capability is 0.
    owner->ImageCapability(&capability_);
    LoadTitle(false);
}

void PanelImage::LoadTitle(bool focus)
{
    UtilObjectFrame* frame = owner->CurrentItem();
    const PhotoRecord* r = frame && !owner->CurrentItemIsEmpty() ? frame->Photo() : nullptr;
    // Ordinals count from 1 and the list from 0, so ordinal 1 is entry 0. A blank or missing frame
    // gives no entry and ends in the disabled branch.
    const PhotoEntry* entry = r ? ctx.photos.At(r->ordinal - 1) : nullptr;
    if (capability_ != 0 && owner->FramesPerPage() > 0 && entry != nullptr) {
        SetState(kCtlTitle, UI_NORMAL);
        char shown[64] = {};
        ui->GetControlText(shown, sizeof(shown), panelNumber, kCtlTitle);
        // An edit that already shows this title is not set again; the text is remembered in either
        // case.
        if (std::strcmp(shown, entry->titleText) != 0)
            ui->SetEditText(entry->titleText, panelNumber, kCtlTitle);
        RememberText(kCtlTitle, entry->titleText);
        if (focus)
            ClickControl(kCtlTitle);
    } else {
        ui->SetEditText("", panelNumber, kCtlTitle);
        SetState(kCtlTitle, UI_DISABLE);
    }
}

void PanelImage::ApplyText(int button)
{
    UtilDocument* doc = Doc();
    if (doc == nullptr)
        return;
    std::string samePath;
    if (button == kCtlApplySame) {
        UtilObjectFrame* frame = owner->CurrentItem();
        if (frame == nullptr || frame->Photo() == nullptr) {
            ReportMissingItem();
            return;
        }
        // Copied as a string because the loop below rewrites frame records, the current frame's
        // included.
        samePath = frame->Photo()->path;
    }
    char text[32] = {};
    ui->GetControlText(text, sizeof(text), panelNumber, kCtlTitle);
    for (int n = 1; n <= doc->GetPageCount(); ++n) {
        UtilObjectPage* page = doc->GetPage(n);
        if (page == nullptr) {
            ReportMissingItem();
            return;
        }
        for (int k = 1; k <= page->CountFrames(); ++k) {
            UtilObjectFrame* frame = page->GetFrame(k);
            // Blank frames carry no photo of the list: nothing to title there.
            if (frame == nullptr || frame->IsBlank() || frame->Photo() == nullptr)
                continue;
            // Works on a copy of the record, so that writing it back changes the title and leaves
            // the other fields as they were.
            PhotoRecord r;
            frame->GetPhotoRecord(&r);
            if (button == kCtlApplySame && CompareNoCase(r.path, samePath.c_str()) != 0)
                continue;
            CopyString(r.titleText, sizeof(r.titleText), text);
            frame->SetPhotoRecord(r);
            // LoadTitle reads the list entry, so without this copy the old title would return at
            // the next change of item. The memcpy needs both titleText arrays to have the same
            // size.
            if (PhotoEntry* entry = r.ordinal >= 1 ? ctx.photos.At(r.ordinal - 1) : nullptr)
                std::memcpy(entry->titleText, r.titleText, sizeof(entry->titleText));
        }
    }
    SetApplyButtons(UI_DISABLE, 1);
    owner->RebuildPreview();
}

void PanelImage::DrawThumbnail(DibSurface* canvas)
{
    std::string path, thumb;
    if (!owner->CurrentImagePaths(&path, &thumb))
        return;
    // Decodes again only when the photo differs from the one kept, so ordinary repaints just draw.
    if (CompareNoCase(path.c_str(), shownPath_.c_str()) != 0) {
        FreeDibImage(&picture_);
        // Matches the size of box_, 485 to 605 across and 67 to 187 down.
        SIZE box{120, 120};
        const std::string& source = thumb.empty() ? path : thumb;
        // The cached thumbnail is upright; the photo itself is made so by its own geometry.
        const PhotoRecord* photo = owner->CurrentItem() ? owner->CurrentItem()->Photo() : nullptr;
        const int orientation = thumb.empty() && photo ? photo->cameraOrientation : 0;
        if (LoadImageDibUpright(source.c_str(), orientation, &picture_, &box) != 0) {
            // Forgetting the path makes the next paint try again instead of taking the failed
            // photo for loaded.
            FreeDibImage(&picture_);
            shownPath_.clear();
            return;
        }
        pictureSize_ = box;
        // Holds the photo's own path even if the thumbnail file was read, since that is what the
        // test above compares.
        shownPath_ = path;
    }
    if (picture_.pixels != nullptr)
        DrawImageFitted(canvas->dc, box_, picture_, pictureSize_);
}

int PanelImage::OnEvent(PanelEvent& event)
{
    if (event.IsControlEvent() && Panel::OnEvent(event))
        return 1;
    AppState& s = ctx.app;
    const uint32_t kind = event.Kind();
    if (kind == EVENT_TAB)
        return 1;
    if (kind == EVENT_ITEMCHANGED) {
        // Edits of another item are not applied to this one.
        SetApplyButtons(UI_DISABLE, 1);
        LoadTitle(true);
        return 1;
    }
    if (event.IsClickOf(kCtlApplyAll) || event.IsClickOf(kCtlApplySame)) {
        // A click on a disabled button is used up without applying anything.
        if (State(event.Control()) == UI_DISABLE)
            return 1;
        ApplyText(event.Control());
        s.documentEdited = 1;
        s.photoRecordsStale = 1;
        return 1;
    }
    if (IsTextEdited(event) && State(kCtlApplyAll) != UI_NORMAL)
        SetApplyButtons(UI_NORMAL, 1);
    return 1;
}
