// Layout files: the parsed layout (LayoutDefinition), the reader interface and the KVF reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Types.h"

constexpr int kLayoutCapabilityCount = 47;
constexpr int kLayoutFrameOptionCount = 15;
// Records per array a layout may hold; more can never be laid out, so the reader stops there.
constexpr size_t kMaxLayoutRecords = 1001;
constexpr int kNoGroupOrOrder = 2147483647;
// The longest paper a printer's settings record can describe (32767 tenths of a millimetre) in
// layout units of 1/360 inch. No coordinate or length of a layout goes beyond it, so a layout
// larger than any paper is refused and the sums made on its numbers cannot overflow.
constexpr int kMaxLayoutExtent = 46441;

// Record kinds of LayoutDrawRecord, told by the record name.
enum LayoutRecordKind {
    LAYOUT_RECORD_PICTURE = 1,
    LAYOUT_RECORD_PICTURE_CLIP = 2,
    LAYOUT_RECORD_LINE = 3,
    LAYOUT_RECORD_STRINGS = 4,
    LAYOUT_RECORD_PHOTOINFO = 5,
    LAYOUT_RECORD_PAGEINFO = 6,
};

// One PAGE or application-section record; only the fields of its kind are used.
struct LayoutDrawRecord {
    char name[36] = {};
    int kind = 0;
    char path[512] = {};
    int photo = 0;
    int verticalOpen = 0;
    int horizontalOpen = 0;
    RECT rect;
    RECT clip; // clip offsets (left, top, right, bottom) of DrawPictureWithClip
    int rotation = 0;
    int fit = 0;
    int spare = 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0, width = 0; // DrawLine
    uint8_t color[3] = {0, 0, 0};
    char text[68] = {};
    char font[36] = {};
    int large = 0;
    int type = 0; // PhotoInfo 4..7, PageInfo 8 or 9
    int align = 0;
    int size = 0; // points
    int shadowX = 0;
    int shadowY = 0;
    uint8_t shadowColor[3] = {0, 0, 0};
    uint8_t extraColor[3] = {0, 0, 0};
    int extra = 0;
};

// The frame option codes, in file order from CutTrimVal to PhotoInfoRightExifFlashVal.
enum LayoutFrameOption {
    OPT_CUT_TRIM = 0,
    OPT_CUT_TRIM_PANO,
    OPT_CUT_TRIM_ROTATE,
    OPT_CUT_PRINT_SIZE,
    OPT_CUT_GUIDE,
    OPT_PHOTO_INFO,
    OPT_LEFT,
    OPT_LEFT_NUM_ORDER,
    OPT_LEFT_TITLE_AUTO,
    OPT_RIGHT,
    OPT_RIGHT_EXP,
    OPT_RIGHT_FVAL,
    OPT_RIGHT_ISO,
    OPT_RIGHT_CAMERA,
    OPT_RIGHT_FLASH,
};

struct LayoutDefinition {
    int kind = 1;
    int revisionMajor = 0;
    int revisionMinor = 0;
    char author[130] = {};
    char rights[130] = {};
    int copyFlag = 0;
    int changeFlag = 0;
    char keyword[130] = {};
    char title[130] = {};
    char comment[130] = {};
    int direction = -1; // 3 horizontal, 2 vertical
    char soundPath[512] = {};
    int capacity = 0;
    char thumbnailPath[512] = {};
    char paperName[128] = {};
    int paperType = 0;
    int marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
    int rollLength = 0;
    char application[130] = {};
    std::vector<LayoutDrawRecord> pageRecords;
    std::vector<LayoutDrawRecord> appRecords;
    int uniqueNo = 0;
    int groupNo = kNoGroupOrOrder;
    int orderNo = kNoGroupOrOrder;
    int frameOptions[kLayoutFrameOptionCount] = {};
    char imageTitleString[132] = {};
    int pageTitleVal = -1;
    int pageTitleImageVal = 29;
    char pageTitleCustom[512] = {};
    char pageText[32] = {};
    int pageNumVal = -1;
    int rollMarginSet = 0;
    char rollMarginPre[14] = {};
    char rollMarginFollowing[14] = {};
    int rollPageCutGuide = -1;
    int capabilities[kLayoutCapabilityCount] = {};
    int unitsPerInch = 360;
};

// One catalogue row, filled by the quick scan of a layout file.
struct LayoutSummary {
    int kind = 1;
    int index = 0;
    int groupNo = kNoGroupOrOrder;
    int orderNo = kNoGroupOrOrder;
    int uniqueNo = 0;
    char title[130] = {};
    char thumbnailPath[512] = {};
    char layoutPath[512] = {};
    int paperType = 0;
    int horizontal = 0;
    int rollLength = 0;
};

// The layout-file reader interface.
class UtilLayoutFile
{
  public:
    UtilLayoutFile() = default;
    virtual ~UtilLayoutFile() = default;
    UtilLayoutFile(const UtilLayoutFile&) = delete;
    UtilLayoutFile& operator=(const UtilLayoutFile&) = delete;
    // 1, or 0 (the definition is handed out in both cases once a file was read).
    virtual int Read(LayoutDefinition** out) = 0;
    virtual int ReadSummary(LayoutSummary* out) = 0;
    virtual int GetFolder(char* out, size_t size) = 0;
    virtual int GetExtension(char* out, size_t size) = 0;
    virtual int GetRevision(int* major, int* minor) = 0;
};

// The KVF reader. Quoted paths are resolved against the file's folder and must stay inside
// `root` (the file's folder when none is given).
class UtilKVT : public UtilLayoutFile
{
  public:
    UtilKVT(const char* path, const char* application, const char* root = nullptr);
    ~UtilKVT() override;
    int Read(LayoutDefinition** out) override;
    int ReadSummary(LayoutSummary* out) override;
    int GetFolder(char* out, size_t size) override;
    int GetExtension(char* out, size_t size) override;
    int GetRevision(int* major, int* minor) override;
    const char* Path() const { return path_; }
    // The picture record of older layouts: quoted path, rectangle, then turn, fit and a spare
    // number, without a photo index (the value inside the brackets). 1 when every field parsed.
    int ParseOldPictureRecord(const char* value, LayoutDrawRecord* out) const;
    // A key handler that accepts any key and value and stores nothing.
    int AcceptAnyKey(const char*, const char*) const { return 1; }

  private:
    enum Section { SEC_NONE, SEC_HEADER, SEC_PAGE, SEC_APP };
    int Parse(const char* text);
    int EnterSection(const char* name);
    int DispatchKey(const char* key, const char* value);
    int ParseHeaderKey(const char* key, const char* value);
    int ParsePageRecord(const char* key, const char* value);
    int ParseApplicationKey(const char* key, const char* value);
    // The groups of application-section keys, 1 or 0 as ParseApplicationKey: the records
    // (PhotoInfo, PageInfo, DrawPictureWithClip); the frame, page and roll options, which give
    // -1 for a key outside their group; last the catalogue numbers and capability flags, which
    // take any other key.
    int ParseApplicationRecord(const char* key, const char* value);
    int ParseFrameOptionKey(const char* key, const char* value);
    int ParsePageOptionKey(const char* key, const char* value);
    int ParseRollOptionKey(const char* key, const char* value);
    int ParseCatalogueKey(const char* key, const char* value);
    int ResolvePath(char* out, size_t size, const char* rel) const;
    void SetDefaults();

    char path_[512] = {};
    char folder_[512] = {};
    char root_[512] = {};
    char application_[36] = {};
    Section section_ = SEC_NONE;
    bool entered_[4] = {};
    LayoutDefinition* definition_ = nullptr;
    int readResult_ = 0;
};

// 1 and the type for a name of the paper table; 0 leaves the type unchanged.
int PaperTypeFromName(int* type, const char* name);
// 1 for the roll papers (7 to 12).
inline int IsRollPaperType(int type)
{
    return type >= 7 && type <= 12 ? 1 : 0;
}
// The name of a capability flag (0 to 46), as written in layout files.
const char* LayoutCapabilityName(int index);
// Reads a decimal number: optional sign, leading digits; anything else ends it.
int ParseLayoutNumber(const char* text);
