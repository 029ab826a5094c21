// The page object: the frames, pictures, lines and texts of one page, its title and number,
// the preview of the whole page, and its print in strips (direct or through a canvas).
#pragma once

#include <cstdint>
#include <memory>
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
    ~UtilObjectPage() override;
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
    // Prepares the page's objects for a print with these settings on a thread of its own, while
    // an earlier page prints (PreparePrint with the settings and mode is part of it). The page's
    // first strip takes what was made when it prints with the same settings, else ends it and
    // prepares again. Not for roll pages, whose every page has a length of its own.
    void PrepareAhead(const LayoutPrintSettings& settings, int mode,
                      const PrintCorrectionRecord* correction, PrintContinueCallback callback,
                      intptr_t user);
    // Waits for a preparation ahead and ends what it made: the print stopped before the page.
    void AbandonAhead();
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
    struct Ahead;
    std::vector<UtilObjectPrimitive*> PrintOrder() const;
    // The settings the objects print with: those of the canvas road for a masked page.
    LayoutPrintSettings WorkSettings(const LayoutPrintSettings& settings) const;
    // The page's objects, each told the print mode.
    std::vector<UtilObjectPrimitive*> ObjectsToPrepare();
    // Waits until a preparation ahead has done its work (it stays to be taken).
    void JoinAhead();
    // The objects prepared for a first strip with these arguments: taken from a preparation
    // ahead that was made for them, else prepared now. The first error in the page's order.
    int TakeAhead(const PrintPrepareArgs& args);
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
    std::unique_ptr<Ahead> ahead_;
};
