// The layout objects: the base, the group and the page, the picture and photo frames, and
// the line and text objects; each draws its preview and prints itself strip by strip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/DibSurface.h"
#include "imaging/UtilImageFile.h"
#include "layout/UtilDocument.h"

constexpr int OBJ_GROUP = 1;
constexpr int OBJ_PAGE = 2;
constexpr int OBJ_IMAGE = 3;
constexpr int OBJ_STRING = 4;
constexpr int OBJ_LINE = 5;
constexpr int OBJ_FRAME = 0x1000;
constexpr int OBJ_FRAME_BLANK = 0x1001;
// Roll pages are printed in strips of at most this many printer rows.
constexpr int32_t kMaxStripRows = 14400;
// The resolution of the canvas road for pages with masked pictures.
constexpr int32_t kCanvasResolution = 240;
constexpr int32_t kCanvasBandRows = 100;

// Where a preview is drawn: the page surface, the page size in preview pixels, the paper
// size in layout units and the scroll offset of the visible part.
struct PreviewTarget {
    DibSurface surface;
    SIZE preview;
    SIZE paper;
    POINT offset;
};

// What the first strip hands every object before printing.
struct PrintPrepareArgs {
    const LayoutPrintSettings* settings = nullptr;
    const PrintCorrectionRecord* correction = nullptr;
    RECT band;
    PrintContinueCallback callback = nullptr;
    intptr_t user = 0;
    int printMode = 0;
};

// Where a strip is printed: the device, and the canvas surface when printing through it.
struct PrintTarget {
    DrawTarget* dc = nullptr;
    const DibSurface* canvas = nullptr;
};

class UtilObject
{
  public:
    explicit UtilObject(int type) : type_(type) {}
    virtual ~UtilObject() = default;
    UtilObject(const UtilObject&) = delete;
    UtilObject& operator=(const UtilObject&) = delete;
    virtual int GetType() const { return type_; }
    virtual RECT GetRect() const { return rect_; }
    virtual void SetRect(const RECT& r) { rect_ = r; }
    virtual void SetResolution(int r) { resolution_ = r; }
    virtual int GetResolution() const { return resolution_; }
    UtilObject* GetNext() const { return next_; }
    UtilObject* GetPrev() const { return prev_; }
    UtilObject* GetParent() const { return parent_; }
    void SetNext(UtilObject* o) { next_ = o; }
    void SetPrev(UtilObject* o) { prev_ = o; }
    void SetParent(UtilObject* o) { parent_ = o; }
    virtual int DrawPreview(const PreviewTarget&) { return 0; }

  protected:
    int type_;
    RECT rect_;
    UtilObject* next_ = nullptr;
    UtilObject* prev_ = nullptr;
    UtilObject* parent_ = nullptr;
    int resolution_ = LAYOUT_UNITS_PER_INCH;
};

class UtilObjectGroup : public UtilObject
{
  public:
    explicit UtilObjectGroup(int type = OBJ_GROUP) : UtilObject(type) {}
    ~UtilObjectGroup() override;
    UtilObject* GetFirstChild() const { return first_; }
    UtilObject* GetChild(int n) const;
    void AppendChild(UtilObject* child);
    int CountChildren() const;
    UtilObject* GetLastChild() const;
    // Deletes every child.
    void DeleteChildren();

  protected:
    UtilObject* first_ = nullptr;
};

class UtilObjectPrimitive : public UtilObject
{
  public:
    UtilObjectPrimitive(int type, const LayoutPaperInfo* paper) : UtilObject(type), paper_(paper) {}
    virtual void SetVerticalOffset(int offset)
    {
        offset_ = offset;
        Recalc();
    }
    virtual void SetPrintMode(int mode)
    {
        printMode_ = mode;
        Recalc();
    }
    virtual RECT GetDrawRect() const { return rect_; }
    virtual int IsBlank() const { return 0; }
    virtual int HasMask() const { return 0; }
    virtual int PrintPrepare(const PrintPrepareArgs&) { return 0; }
    // Draws the object's part of the strip (page printer coordinates) onto the target.
    virtual int PrintBand(const PrintTarget& target, const LayoutPrintSettings& settings,
                          const RECT& strip) = 0;
    virtual void PrintEnd() {}
    virtual int GetPhotoIndex() const { return 0; }
    virtual void Recalc() {}

  protected:
    const LayoutPaperInfo* paper_;
    int offset_ = 0;
    int printMode_ = 0;
};

struct ImagePrintState;

// Where a frame's picture stands: what Recalc works from, and the first corner it found.
struct FramePlacementState {
    const LayoutFrameRecord* record = nullptr;
    const DocumentResources* resources = nullptr;
    int valid = 0;
    ImageInfo info;
    int turn = 0;
    RECT cell;
    POINT fittedCorner{0, 0};
};

// Whether a print of this picture goes through the camera noise reduction: pictures larger than
// 320 x 320 whose correction is automatic with its option flag, or print matching with the
// metadata's request.
bool WantsNoiseReduction(const ImageInfo& info, const PhotoCorrection& correction,
                         const PhotoMetadata& meta);

// The rectangle left for the left caption once the right one used `used` device units from its
// own edge: on a horizontal layout the right caption runs up from its bottom, on a vertical one
// leftwards from its right, and the left caption ends where that text begins.
RECT LeftCaptionRoom(const RECT& left, const RECT& right, int used, bool horizontal);

// Pictures whose reduced, turned and noise-reduced forms fit this many bytes in all are made in
// memory for printing (two band budgets); larger ones go through temporary files in Temps.
constexpr size_t kDefaultPrintMemoryBudget = size_t(100) << 20;
// Sets the budget (0: always through temporary files) and returns the one it replaces.
size_t SetPrintMemoryBudget(size_t bytes);

class UtilObjectImage : public UtilObjectPrimitive
{
  public:
    UtilObjectImage(const char* path, const LayoutFrameRecord* record, const LayoutPaperInfo* paper,
                    const DocumentResources* resources, int type = OBJ_IMAGE);
    ~UtilObjectImage() override;
    int IsValid() const { return valid_; }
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
    void Invalidate() { valid_ = 0; }
    // `copies` pictures of width x height fit the print memory budget.
    bool FitsPrintMemory(int32_t width, int32_t height, int copies) const;
    // The picture the strips read, reduced to tw x th (0: as it is), turned and noise-reduced:
    // in memory, or through the temporary files; both give the same rows.
    int PrepareInMemory(int32_t tw, int32_t th, bool denoise);
    int PrepareThroughFiles(bool reduce, int32_t tw, int32_t th, bool denoise);

    const char* path_ = "";
    char pathStore_[512] = {};
    const LayoutFrameRecord* record_ = nullptr;
    const DocumentResources* resources_ = nullptr;
    int valid_ = 0;
    ImageInfo info_;
    int turn_ = 0;
    RECT cell_;
    RECT fitted_;
    RECT clip_;
    std::unique_ptr<ImagePrintState> print_;
    std::vector<std::string> lastTemps_;
};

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

struct LineRecord {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0, width = 0;
    uint8_t color[3] = {0, 0, 0};
};

class UtilObjectLine : public UtilObjectPrimitive
{
  public:
    UtilObjectLine(const LineRecord& line, const LayoutPaperInfo* paper);
    RECT GetDrawRect() const override { return box_; }
    int DrawPreview(const PreviewTarget& target) override;
    int PrintBand(const PrintTarget& target, const LayoutPrintSettings& settings,
                  const RECT& strip) override;
    void Recalc() override;

  private:
    LineRecord line_;
    RECT box_;
};

struct StringObjectRecord {
    char path[512] = {};
    int photo = 0;
    int photoNumber = 0; // 0 without photo, -1 for the text of an empty frame
    char text[68] = {};
    RECT rect;
    LayoutTextStyle style;
};

class UtilObjectString : public UtilObjectPrimitive
{
  public:
    UtilObjectString(const StringObjectRecord& record, const LayoutPaperInfo* paper,
                     const DocumentResources* resources);
    RECT GetDrawRect() const override { return drawn_; }
    int DrawPreview(const PreviewTarget& target) override;
    int PrintBand(const PrintTarget& target, const LayoutPrintSettings& settings,
                  const RECT& strip) override;
    void Recalc() override;
    const char* Text() const { return expanded_; }

  private:
    StringObjectRecord record_;
    RECT drawn_;
    char expanded_[68] = {};
};

// Template letters and helpers of the text object.
int ExpandTemplateLetter(std::string* out, char letter, int photoNumber, const char* path,
                         const PhotoMetadata* meta, const char* dateText);
int WeekdayOfDate(int year, int month, int day);
void ExpandCaptionTemplate(char* out, size_t size, const char* templ, int photoNumber,
                           const char* path);

class UtilObjectPage : public UtilObjectGroup
{
  public:
    UtilObjectPage(int pageNumber, const PageSettings& settings, const LayoutPaperInfo* paper,
                   const PageInfoBlock& title, const PageInfoBlock& number,
                   const DocumentResources* resources);
    void AddListedFrame(int sourceIndex, UtilObjectFrame* frame);
    void SetPageSettings(const PageSettings& settings);
    int GetPaperExtent(RECT* out, int mode);
    int CountFrames() const;
    int CountBlankFrames() const;
    int FitPaperToRect(RECT* out, const RECT& target);
    int GetFrameRects(FrameRectInfo* out, const RECT& preview, const RECT& visible);
    // Draws the page into target's rectangle: the whole page scaled to fit.
    int RenderPreview(DrawTarget* dc, const RECT& targetRect, const RECT& visible, int pageNumber,
                      int pageCount);
    int GetPrintStrips(RECT* strip, int* count, const LayoutPrintSettings& settings, int mode);
    int PreparePrint(const LayoutPrintSettings& settings, int mode);
    // Once per strip, strips in order; dc's origin is the strip's top left.
    int PrintPage(DrawTarget* dc, int pageNumber, int pageCount,
                  const LayoutPrintSettings& settings, const PrintCorrectionRecord* correction,
                  PrintContinueCallback callback, intptr_t user);
    UtilObjectFrame* GetFrame(int n) const;
    int HasPrintMatchingFrame() const;
    void Relayout();
    void BuildTitleText();
    void BuildPageNumberText(int page, int count);
    const char* TitleText() const { return titleText_; }
    const char* NumberText() const { return numberText_; }
    int StripCount() const { return stripCount_; }
    RECT StripRect(int s) const;

  private:
    std::vector<UtilObjectPrimitive*> PrintOrder() const;
    int PrintDirect(const PrintTarget& target, const LayoutPrintSettings& settings,
                    const RECT& strip);
    int PrintThroughBitmap(DrawTarget* dc, const LayoutPrintSettings& settings, const RECT& strip);
    void PrintTexts(DrawTarget* dc, const LayoutPrintSettings& settings, const RECT& strip,
                    bool title);
    void PrintSeparators(DrawTarget* dc, const LayoutPrintSettings& settings, const RECT& strip);
    void DrawTitleAndNumber(const PreviewTarget& t, int page, int count);
    // The title picture at the rectangle's top left, as high as the rectangle (as wide on a
    // horizontal layout), through its mask on a surface.
    int DrawTitleImage(DrawTarget* dc, const DibSurface* surface, const RECT& rect);
    int RollBefore() const;
    int RollAfter() const;

    std::vector<std::pair<int, UtilObjectFrame*>> frameList_;
    PageSettings settings_;
    const LayoutPaperInfo* paper_;
    PageInfoBlock title_;
    PageInfoBlock number_;
    const DocumentResources* resources_;
    int printMode_ = 0;
    RECT titleRect_;
    RECT numberRect_;
    PhotoRecord firstPhoto_{};
    int firstSource_ = 1;
    char titleText_[512] = {};
    char numberText_[64] = {};
    int currentStrip_ = 1;
    int stripCount_ = 1;
    int32_t stripHeight_ = 0;
    int32_t pageRows_ = 0;
    int masked_ = 0;
    LayoutPrintSettings printSettings_;
};
