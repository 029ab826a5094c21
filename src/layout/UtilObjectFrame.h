// The photo frames: a frame holds one photo of the list with its captions and cut guides; the
// empty frame stands where a page has more frames than photos.
#pragma once

#include <cstddef>

#include "layout/UtilObjectImage.h"

// Where a frame's picture stands: what Recalc works from, and the first corner it found.
struct FramePlacementState {
    const LayoutFrameRecord* record = nullptr;
    const DocumentResources* resources = nullptr;
    int valid = 0;
    PictureGeometry camera; // the photo's own geometry; info is of the upright photo
    ImageInfo info;
    int turn = 0;
    RECT cell;
    POINT fittedCorner{0, 0};
};

// The rectangle left for the left caption once the right one used `used` device units from its
// own edge: on a horizontal layout the right caption runs up from its bottom, on a vertical one
// leftwards from its right, and the left caption ends where that text begins. Blocks that do not
// share a line leave the left caption whole.
RECT LeftCaptionRoom(const RECT& left, const RECT& right, int used, bool horizontal);

class UtilObjectFrame : public UtilObjectImage
{
  public:
    UtilObjectFrame(PhotoRecord* photo, const LayoutFrameRecord* record,
                    const FrameSettings& settings, const PhotoInfoBlock blocks[4],
                    const LayoutPaperInfo* paper, const DocumentResources* resources, int mode);
    int GetPhotoIndex() const override { return valid_ && record_ ? record_->photo : 0; }
    int DecideRotation() const override;
    int GetFitMode() const override;
    void Recalc() override;
    RECT GetDrawRect() const override;
    int DrawPreview(const PreviewTarget& target) override;
    int PrintPrepare(const PrintPrepareArgs& args) override;
    int PrintBand(const PrintTarget& target, const LayoutPrintSettings& settings,
                  const RECT& strip) override;
    virtual void GetCellRect(RECT* out, SIZE preview, SIZE paper) const;
    virtual int HasPrintMatchingPhoto() const;
    virtual void GetPhotoRecord(PhotoRecord* out) const;
    virtual void SetPhotoRecord(const PhotoRecord& record);
    virtual void SetFrameSettings(const FrameSettings& settings);
    virtual void SetDisplayMode(int mode);
    virtual int GetPhotoSourceId() const;
    // Copies the placement out, and back in followed by Recalc.
    virtual void GetPlacementState(FramePlacementState* out) const;
    virtual void SetPlacementState(const FramePlacementState& state);
    const PhotoRecord* Photo() const { return photo_; }
    RECT GetOuter() const { return outer_; }
    const char* LeftCaption() const { return leftText_; }
    const char* RightCaption() const { return rightText_; }

  protected:
    UtilObjectFrame(const LayoutFrameRecord* record, const LayoutPaperInfo* paper,
                    const DocumentResources* resources, int type);
    int GetThumbnailPath(char* out, size_t size) const override;
    void PrepareFilterSettings(PhotoCorrection* correction) override;
    void LayoutCaptions();
    void BuildLeftCaption();
    void BuildRightCaption();
    bool SingleRollFrame() const;
    void DrawCaptionsOn(DrawTarget* dc, bool printing, const LayoutPrintSettings* settings,
                        const RECT& strip, const PreviewTarget* preview);

    PhotoRecord* photo_ = nullptr;
    FrameSettings settings_;
    PhotoInfoBlock blocks_[4];
    int mode_ = 0;
    RECT outer_;
    RECT rightRect_;
    RECT leftRect_;
    char leftText_[132] = {};
    char rightText_[132] = {};
};

class UtilObjectFrameBlank : public UtilObjectFrame
{
  public:
    UtilObjectFrameBlank(const LayoutFrameRecord* record, const LayoutPaperInfo* paper,
                         const DocumentResources* resources);
    int IsBlank() const override { return 1; }
    int GetPhotoIndex() const override { return record_ ? record_->photo : 0; }
    void Recalc() override;
    RECT GetDrawRect() const override { return cell_; }
    void GetCellRect(RECT* out, SIZE preview, SIZE paper) const override;
    int DrawPreview(const PreviewTarget& target) override;
    int PrintPrepare(const PrintPrepareArgs&) override { return 0; }
    int PrintBand(const PrintTarget&, const LayoutPrintSettings&, const RECT&) override
    {
        return 0;
    }
    void PrintEnd() override {}
    int HasPrintMatchingPhoto() const override { return 0; }
    void GetPhotoRecord(PhotoRecord*) const override {}
    void SetPhotoRecord(const PhotoRecord&) override {}
    void SetFrameSettings(const FrameSettings&) override {}
    int GetPhotoSourceId() const override { return 0; }
    void GetPlacementState(FramePlacementState*) const override {}
};
