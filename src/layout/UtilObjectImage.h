// The picture object: a picture file turned and fitted into its cell, drawn as a preview and
// printed strip by strip from corrected rows, with the memory budget that decides whether its
// print forms are made in memory or through temporary files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/PictureGeometry.h"
#include "imaging/UtilImageFile.h"
#include "layout/UtilObjectPrimitive.h"

class MemoryPicture;
struct ImagePrintState;

// Whether a print of this picture goes through the camera noise reduction: pictures larger than
// 320 x 320 whose correction is automatic with its option flag, or print matching with the
// metadata's request.
bool WantsNoiseReduction(const ImageInfo& info, const PhotoCorrection& correction,
                         const PhotoMetadata& meta);

// Pictures whose reduced, turned and noise-reduced forms fit this many bytes in all are made in
// memory for printing (two band budgets); larger ones go through temporary files in Temps.
constexpr size_t kDefaultPrintMemoryBudget = size_t(100) << 20;
// Sets the budget (0: always through temporary files) and returns the one it replaces.
size_t SetPrintMemoryBudget(size_t bytes);

class UtilObjectImage : public UtilObjectPrimitive
{
  public:
    // `orientation`: the picture's EXIF orientation, its own geometry (0 none).
    UtilObjectImage(const char* path, const LayoutFrameRecord* record, const LayoutPaperInfo* paper,
                    const DocumentResources* resources, int type = OBJ_IMAGE, int orientation = 0);
    ~UtilObjectImage() override;
    int IsValid() const { return valid_; }
    // The upright picture's sides.
    void GetImageSize(int32_t* w, int32_t* h) const
    {
        *w = info_.width;
        *h = info_.height;
    }
    int HasMask() const override { return valid_ && info_.hasMask ? 1 : 0; }
    virtual int DecideRotation() const;
    virtual int GetFitMode() const;
    RECT GetDrawRect() const override;
    int DrawPreview(const PreviewTarget& target) override;
    int PrintPrepare(const PrintPrepareArgs& args) override;
    int PrintBand(const PrintTarget& target, const LayoutPrintSettings& settings,
                  const RECT& strip) override;
    void PrintEnd() override;
    void Recalc() override;
    int GetTurn() const { return turn_; }
    RECT GetCell() const { return cell_; }
    RECT GetFitted() const { return fitted_; }
    // The temporary files the last print preparation made (empty when none).
    std::vector<std::string> TemporaryPaths() const;
    // A second way in to the end of a print: only runs PrintEnd.
    void FinishPrint() { PrintEnd(); }

  protected:
    // From the file's stored pixels to the picture as the cell shows it: the camera's geometry,
    // then the turn the cell gives the upright picture.
    PictureGeometry DrawnGeometry() const { return TurnedFurther(camera_, turn_); }
    // The sides of the file's stored pixels.
    SIZE StoredSize() const;
    void FitImageRect(RECT* out, SIZE picture, const RECT& cell) const;
    virtual int GetThumbnailPath(char*, size_t) const { return 0; }
    virtual void PrepareFilterSettings(PhotoCorrection* correction);
    int DrawImage(const PreviewTarget& target, const RECT& fitted, const RECT& clip);
    // Draws the visible part of a zoomed picture from a read of only that part; ERR_UNSUPPORTED
    // when the file cannot be read so (the caller then reads it whole).
    int DrawVisiblePart(const PreviewTarget& target, const RECT& fitted, const RECT& visible,
                        SIZE box);
    int PrintNextLines(const PrintTarget& target, const RECT& strip);
    int OutputChunk(const PrintTarget& target, const RECT& strip);
    // Hands the memory of the picture's rows already printed back, where nothing else holds it.
    void ReleasePrintedRows();
    void Invalidate() { valid_ = 0; }
    // `copies` pictures of width x height fit the print memory budget.
    bool FitsPrintMemory(int32_t width, int32_t height, int copies) const;
    // The picture the strips read, reduced to tw x th (0: as it is), turned and noise-reduced:
    // in memory, or through the temporary files; both give the same rows.
    int PrepareInMemory(int32_t tw, int32_t th, bool denoise);
    int PrepareThroughFiles(bool reduce, int32_t tw, int32_t th, bool denoise);
    // Writes the photo's cached thumbnail when the cache is owed one: from `decoded`, the
    // print's decode of the photo held in memory (its turned form), else from the photo.
    void MakeOwedThumbnail(const MemoryPicture* decoded);
    // Names the photo in the print's failure when `rc` says it could not be read.
    void NoteUnreadablePhoto(int rc) const;
    // Runs the correction over a picture held in memory while the page is being prepared (on
    // the preparing thread, not the printing one), so that its rows later print as they lie.
    int CorrectInMemory();

    const char* path_ = "";
    char pathStore_[512] = {};
    const LayoutFrameRecord* record_ = nullptr;
    const DocumentResources* resources_ = nullptr;
    int valid_ = 0;
    PictureGeometry camera_;
    ImageInfo info_; // of the upright picture: the sides swapped where the camera turned it across
    int turn_ = 0;
    RECT cell_;
    RECT fitted_;
    RECT clip_;
    std::unique_ptr<ImagePrintState> print_;
    std::vector<std::string> lastTemps_;
};
