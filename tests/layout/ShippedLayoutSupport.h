// What the tests over every shipped layout share: the list of layout files, each file read,
// a camera photo of known name and data, a drawing target that keeps the characters a printed
// page draws, and a fixture that lays out a layout's first page and prints it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../support/TempDir.h"
#include "LayoutTestUtil.h"
#include "layout/UtilDocument.h"
#include "layout/UtilKVT.h"
#include "layout/UtilObjectFrame.h"
#include "photos/PhotoEntry.h"
#include "platform/DrawTarget.h"

namespace shipped
{

extern const char* const kShot; // the photo's shooting date as captions show it
extern const char* const kInfo; // its shooting information
extern const char* const kLongName;
extern const uint8_t kPhotoColour[3];

// The shipped layout files (data/Config/KVT), sorted, and the path of one.
std::vector<std::string> ShippedLayouts();
std::string LayoutPath(const std::string& name);
// A test name made of a file name.
std::string ParamName(const ::testing::TestParamInfo<std::string>& info);

// PhotoInfo block types.
enum BlockType { BLOCK_IL = 4, BLOCK_IR = 5, BLOCK_OL = 6, BLOCK_OR = 7 };

bool Contains(const RECT& outer, const RECT& inner, int slack = 0);
bool Meets(const RECT& a, const RECT& b);

// A drawing target that keeps every character drawn on it, with the box of its cell, and
// draws nothing: a printer page whose text can be read back.
class TextRecorder final : public DrawTarget
{
  public:
    struct Glyph {
        std::string text;
        RECT box; // the character's cell, turned with the text
        COLORREF color;
    };

    explicit TextRecorder(SIZE size);
    const std::vector<Glyph>& Glyphs() const { return glyphs_; }

    SIZE GetSize() const override { return size_; }
    bool IsRaster() const override { return false; }
    bool GetClip(DrawRegion* out) const override;
    void SetClip(const DrawRegion* region) override;
    void FillRect(const RECT&, COLORREF) override {}
    void InvertRect(const RECT&) override {}
    void DrawLine(POINT, POINT, int32_t, COLORREF, LineStyle) override {}
    void DrawPolyline(const POINT*, int, int32_t, COLORREF, LineStyle, bool) override {}
    void FillPolygon(const POINT*, int, COLORREF) override {}
    void FillEllipse(const RECT&, COLORREF) override {}
    void DrawEllipse(const RECT&, int32_t, COLORREF) override {}
    SIZE MeasureText(const FontSpec& font, const char* text, size_t length) override;
    FontMetricsInfo GetFontMetrics(const FontSpec& font) override;
    void DrawText(int32_t x, int32_t y, const FontSpec& font, const char* text, size_t length,
                  COLORREF color) override;
    int32_t DrawTextWrapped(const RECT& rect, const FontSpec& font, const char* text, size_t length,
                            COLORREF color, int align, bool measureOnly) override;
    void PutPixels(int32_t, int32_t, int32_t, int32_t, const PixelView&, int32_t, int32_t) override
    {
    }
    void StretchPixels(const RECT&, const PixelView&, const RECT&) override {}

  private:
    SIZE size_;
    std::unique_ptr<DrawTarget> measure_;
    bool hasClip_ = false;
    DrawRegion clip_;
    std::vector<Glyph> glyphs_;
};

// The glyphs of the recorder not yet `used` whose centres lie in the block, marked used.
std::vector<const TextRecorder::Glyph*> TakeGlyphsIn(const TextRecorder& rec, const RECT& block,
                                                     std::vector<bool>* used);

// The camera photos every layout is filled with, as the photo list holds them.
class KnownPhotos
{
  public:
    KnownPhotos();
    const PhotoRecord& Normal() const { return normal_; }
    const PhotoRecord& Long() const { return long_; }
    std::string fileDate;

  private:
    PhotoRecord Make(const std::string& name, const char* model);

    TempDir dir_;
    PhotoRecord normal_{}, long_{};
};

KnownPhotos& Photos();

struct Layout {
    LayoutDefinition def;
    int frames = 0; // photo frames of a page
    int caps[kLayoutCapabilityCount] = {};
    // Caption blocks by photo index and type.
    std::map<std::pair<int, int>, const LayoutDrawRecord*> blocks;
};

// Reads a layout file; the definition is copied out of the reader.
bool ReadLayout(const std::string& name, Layout* out);

// A shipped layout, read, whose first page is laid out with every frame showing one photo
// and printed at 360 dots per inch.
class ShippedLayoutTest : public ::testing::TestWithParam<std::string>
{
  protected:
    void SetUp() override;

    // The layout's first page with every frame showing the photo (ordinals 1, 2, ...).
    layouttest::DocPtr Open(const PhotoRecord& photo);
    // The captions of every frame: position (1 under the photo, 0 on it), left and right.
    static void Choose(UtilDocument& doc, int position, int left, int right);
    // The page's paper, in layout units.
    static RECT Paper(UtilObjectPage& page);
    // The block of frame k's caption on its page (layout units): the file's rectangle from
    // the corner of the frame's outer rectangle it belongs to; empty when the file has none.
    RECT BlockOnPage(const UtilObjectFrame& frame, int type) const;
    // The page title and page number blocks, in layout units.
    std::vector<RECT> PageBlocks() const;
    // Page 1 printed onto a recorder as page `number` of `count`.
    std::unique_ptr<TextRecorder> Print(UtilDocument& doc, LayoutPrintSettings* settings,
                                        int number = 1, int count = 1);
    static RECT ToDevice(const UtilDocument& doc, const RECT& r, const LayoutPrintSettings& s);
    // Where a rectangle of page 1 (layout units) shows in its preview fitted into `target`.
    static RECT InPreview(const UtilDocument& doc, UtilObjectPage& page, const RECT& r,
                          const RECT& target);

    TempDir dir_;
    std::unique_ptr<ScopedEnv> cache_;
    Layout layout_;
};

} // namespace shipped
