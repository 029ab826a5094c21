// The page object: the frames, pictures, lines and texts of one page, its title and number,
// the preview of the whole page, and its print in strips (direct or through a canvas).
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "layout/UtilObjectGroup.h"

class UtilObjectFrame;
class UtilObjectPrimitive;

// The resolution of the canvas road for pages with masked pictures.
constexpr int32_t kCanvasResolution = 240;
constexpr int32_t kCanvasBandRows = 100;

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
