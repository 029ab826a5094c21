// The layout document: one parsed layout applied to an ordered set of photos, cut into pages
// of layout objects, with the page-wide and per-frame settings the panels change.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/PrintCorrection.h"
#include "layout/LayoutUnit.h"
#include "layout/UtilKVT.h"
#include "photos/PhotoEntry.h"

struct DocumentResources {
    char thumbnailFolder[512] = {};
    char blankPicture[512] = {};
    char defaultFace[34] = {};
};

struct PageSettings {
    int titleMode = 0;        // -1 none, 0 picture, 1 folder of the first photo, 2 text
    int titlePictureKind = 0; // -1 none, 0 standard label, 1 the user's picture
    char numberTemplate[32] = {};
    int numberStyle = 0; // -1 none, 0 "Sheet %d", 1 "%d/%d", 2 "%d", 3 "Page %d of %d"
    char titleText[32] = {};
    char titlePicture[512] = {};
    int rollMarginFlag = 0;
    int rollMarginBefore = 0; // millimetres
    int rollMarginAfter = 0;
    int rollCutGuide = 0; // -1 none, 0 crop marks, 1 solid, 2 point marks
};

// Indices of FrameSettings::v.
enum FrameSettingIndex {
    FS_TRIM = 0,
    FS_PANO_OFF,
    FS_TRIM_TURN,
    FS_PRINT_SIZE,
    FS_CUT_GUIDE,
    FS_CAPTION_POS,
    FS_LEFT,
    FS_NUM_ORDER,
    FS_TITLE_AUTO,
    FS_RIGHT,
    FS_EXP,
    FS_FNUM,
    FS_ISO,
    FS_CAMERA,
    FS_FLASH,
};

struct FrameSettings {
    int v[kLayoutFrameOptionCount] = {};
};

struct LayoutCapabilities {
    int v[kLayoutCapabilityCount] = {};
};

// The header fields of the layout, revision to application name.
struct LayoutHeader {
    int revisionMajor = 0;
    int revisionMinor = 0;
    char author[130] = {};
    char rights[130] = {};
    int copyFlag = 0;
    int changeFlag = 0;
    char keyword[130] = {};
    char title[130] = {};
    char comment[130] = {};
    int direction = -1;
    char soundPath[512] = {};
    int capacity = 0;
    char thumbnailPath[512] = {};
    char paperName[128] = {};
    int paperType = 0;
    int marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    int rollLength = 0;
    char application[130] = {};
};

struct PhotoInfoBlock {
    int photo = 0;
    RECT rect; // relative to the frame's anchor corner
    LayoutTextStyle style;
};

struct PageInfoBlock {
    RECT rect; // margins added
    LayoutTextStyle style;
};

struct LayoutFrameRecord {
    char path[512] = {};
    int photo = 0;
    int verticalOpen = 0;
    int horizontalOpen = 0;
    RECT rect;
    int clipFlag = 0;
    RECT clip;
    int rotation = 0; // degrees clockwise
    int fit = 0;
    int spare = 0;
    int autoTurn = 0;
    int sourceIndex = 0;
};

struct FrameRectInfo {
    RECT rect;
    int number = 0;
    int sourceIndex = 0;
};

// What a page needs of the printer: resolution, offsets and the printable page in pixels.
struct LayoutPrintSettings {
    PrinterResolution resolution;
    RECT pageRect; // {0, 0, printable width, printable height}
};

// Asked before every ten picture rows; 0 cancels.
using PrintContinueCallback = int (*)(intptr_t user);

class UtilObjectGroup;
class UtilObjectPage;
class UtilObjectFrame;

class UtilDocument
{
  public:
    UtilDocument();
    ~UtilDocument();
    UtilDocument(const UtilDocument&) = delete;
    UtilDocument& operator=(const UtilDocument&) = delete;

    int Create(const LayoutDefinition& def, const PhotoRecord* photos, int count,
               const DocumentResources* resources);
    void Destroy();

    int GetLayoutCapabilities(LayoutCapabilities* out) const;
    int GetLayoutHeader(LayoutHeader* out) const;
    UtilObjectPage* GetPage(int n) const;
    UtilObjectFrame* GetPhotoFrame(int n, int k) const;
    int GetPageCount() const;
    int GetFrameCount() const { return frameCount_; }
    int GetFrameRects(FrameRectInfo* out, int n, const RECT& preview, const RECT& visible) const;
    int SetFrameSettings(const FrameSettings& settings, int k);
    int GetFrameSettings(FrameSettings* out, int k) const;
    int SetPageSettings(const PageSettings& settings);
    int GetPageSettings(PageSettings* out) const;
    int HasPrintMatchingPhoto() const;
    int HasOpenLengthFrame() const;
    int FindFrameByPhotoNumber(int photo) const;
    int GetUniqueNo() const { return def_.uniqueNo; }
    int GetGroupNo() const { return def_.groupNo; }
    int GetOrderNo() const { return def_.orderNo; }
    static int IsRollPaper(int paperType) { return IsRollPaperType(paperType); }
    int IsPhotoOrderFixed() const;
    int SwapPhotos(int page, int frame, int otherPage, int otherFrame);
    int InsertBlank(int n, int k);
    int RemovePhoto(int n, int k);
    int CountBlankFrames(int n) const;
    int SetMode(int mode);
    int GetPhotosPerPage() const { return photosPerPage_; }
    const LayoutPaperInfo& PaperInfo() const { return paper_; }
    const std::vector<PhotoRecord>& Photos() const { return photos_; }

  private:
    int CountLayoutFrames();
    int SetPaper();
    void ReadPageInfo();
    int ReadPhotoInfo();
    int BuildFrames();
    int BuildPages();
    void ClearPages();
    void MapFontName(char* face, size_t size, const char* word) const;
    void MakeFont(DrawFont* font, const char* word, int align, int points,
                  const uint8_t color[3]) const;
    void ConvertTextStyle(LayoutTextStyle* style, const LayoutDrawRecord& r) const;
    void ConvertDrawPicture(LayoutFrameRecord* out, const LayoutDrawRecord& r, int index) const;
    int PhotoPosition(int n, int k) const;

    std::unique_ptr<UtilObjectGroup> root_;
    int frameCount_ = 0;
    int pictureCount_ = 0;
    int clipCount_ = 0;
    DocumentResources resources_;
    LayoutPaperInfo paper_;
    PageSettings pageSettings_;
    PageInfoBlock titleBlock_;
    PageInfoBlock numberBlock_;
    std::vector<FrameSettings> frameSettings_;
    std::vector<PhotoInfoBlock> photoInfo_; // four per photo index: OL, IL, OR, IR
    std::vector<LayoutFrameRecord> frameRecords_;
    int photoFrameRecords_ = 0;
    std::vector<PhotoRecord> photos_;
    int mode_ = 0;
    LayoutDefinition def_;
    int photosPerPage_ = 0;
};

void ConvertPageSettings(PageSettings* out, const LayoutDefinition& def);
void ConvertFrameSettings(FrameSettings* out, const LayoutDefinition& def);
// Width and height of a paper type in layout units ({0,0} for an unknown type); roll papers
// take the given roll length as height.
SIZE GetPaperSize(int paperType, int rollLength);
