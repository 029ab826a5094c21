// The base of the layout objects: their kinds, where a preview or a printed strip is drawn, and
// the links that chain objects into groups and pages.
#pragma once

#include <cstdint>

#include "common/DibSurface.h"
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
