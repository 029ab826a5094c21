// The base of the objects that draw something on a page: the paper they stand on, the offset of
// their page on a roll, and the preview and strip-printing calls each of them answers.
#pragma once

#include "layout/UtilObject.h"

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
