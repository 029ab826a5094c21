// Captions on every shipped layout: each caption choice a layout offers has its blocks, prints
// its text whole or cut with ".." inside its block and on the paper, under the photo without
// touching a frame or on it within the frame, and shows in the preview; a choice a layout does
// not offer prints nothing. The photo is a camera JPEG of known name, date and exposure.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "ShippedLayoutSupport.h"
#include "layout/LayoutUnit.h"
#include "layout/UtilDocument.h"
#include "layout/UtilObjectFrame.h"
#include "layout/UtilObjectPage.h"
#include "platform/DrawSurface.h"

using layouttest::DocPtr;
using namespace shipped;

namespace
{

// The capability flags of the caption choices (LayoutCapabilities order).
enum CaptionFlag {
    CAP_OUT = 10,
    CAP_IN = 11,
    CAP_LEFT_NUM = 13,
    CAP_LEFT_FILENAME = 16,
    CAP_LEFT_TITLE = 17,
    CAP_RIGHT_DATE = 20,
    CAP_RIGHT_INFO = 21,
    CAP_RIGHT_EXP = 22,
    CAP_RIGHT_FLASH = 26,
    CAP_RIGHT_FILEDATE = 27,
};

class ShippedLayoutCaptions : public ShippedLayoutTest
{
  protected:
    // Prints page 1 with one caption choice and checks every frame's caption: `left` and
    // `right` are the texts expected for frame k (empty: none); each shows whole or cut with
    // ".." (with `mustCut` the left one must be cut) inside its block and on the paper.
    void ExpectCaptions(UtilDocument& doc, bool inside, const std::function<std::string(int)>& left,
                        const std::string& right, bool mustCut = false)
    {
        LayoutPrintSettings settings;
        const auto rec = Print(doc, &settings);
        ASSERT_TRUE(rec);
        UtilObjectPage* page = doc.GetPage(1);
        const RECT paper = ToDevice(doc, Paper(*page), settings);
        std::vector<RECT> frames;
        for (int k = 1; k <= page->CountFrames(); ++k)
            frames.push_back(ToDevice(doc, page->GetFrame(k)->GetOuter(), settings));
        std::vector<RECT> allowed;
        for (const RECT& r : PageBlocks())
            allowed.push_back(ToDevice(doc, r, settings));
        std::vector<bool> used(rec->Glyphs().size(), false);
        for (int k = 1; k <= page->CountFrames(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const UtilObjectFrame& frame = *page->GetFrame(k);
            for (int side = 0; side < 2; ++side) {
                const std::string expected = side == 0 ? left(k) : right;
                const int type =
                    inside ? (side == 0 ? BLOCK_IL : BLOCK_IR) : (side == 0 ? BLOCK_OL : BLOCK_OR);
                const RECT block = ToDevice(doc, BlockOnPage(frame, type), settings);
                std::string shown;
                const int shadow = 4; // the shadow of a caption on the photo
                for (const TextRecorder::Glyph* glyph : TakeGlyphsIn(*rec, block, &used)) {
                    const TextRecorder::Glyph& g = *glyph;
                    const RECT& b = g.box;
                    EXPECT_TRUE(Contains(block, b, shadow))
                        << "'" << g.text << "' leaves its block";
                    EXPECT_TRUE(Contains(paper, b)) << "'" << g.text << "' leaves the paper";
                    if (inside) {
                        EXPECT_TRUE(Contains(frames[size_t(k - 1)], b, shadow))
                            << "'" << g.text << "' leaves its photo";
                    } else {
                        for (const RECT& f : frames)
                            EXPECT_FALSE(Meets(f, b)) << "'" << g.text << "' is drawn on a photo";
                    }
                    if (g.color ==
                        MakeColorRef(inside ? 255 : 0, inside ? 255 : 0, inside ? 255 : 0))
                        shown += g.text;
                }
                while (!shown.empty() && shown.back() == ' ')
                    shown.pop_back();
                std::string want = expected;
                while (!want.empty() && want.back() == ' ')
                    want.pop_back();
                if (want.empty()) {
                    EXPECT_EQ("", shown);
                    continue;
                }
                const bool whole = shown == want && !(mustCut && side == 0);
                const bool cut = shown.size() > 2 &&
                                 shown.compare(shown.size() - 2, 2, "..") == 0 &&
                                 want.compare(0, shown.size() - 2, shown, 0, shown.size() - 2) == 0;
                EXPECT_TRUE(whole || cut) << "shown '" << shown << "' for '" << want << "'";
            }
        }
        // Nothing else is written but the page's own title and number.
        for (size_t i = 0; i < used.size(); ++i) {
            if (used[i])
                continue;
            const RECT& b = rec->Glyphs()[i].box;
            const bool pageText = std::any_of(allowed.begin(), allowed.end(),
                                              [&](const RECT& a) { return Contains(a, b, 4); });
            EXPECT_TRUE(pageText) << "'" << rec->Glyphs()[i].text << "' is printed outside the "
                                  << "caption blocks";
        }
    }

    // The positions the layout offers: 1 under the photo, 0 on it.
    std::vector<int> Positions() const
    {
        std::vector<int> out;
        if (layout_.caps[CAP_OUT])
            out.push_back(1);
        if (layout_.caps[CAP_IN])
            out.push_back(0);
        return out;
    }
};

std::string Describe(int position)
{
    return position == 1 ? "under the photo" : "on the photo";
}

} // namespace

// Every choice of the caption sub-panel that a layout offers can be printed: the blocks it
// needs are in the file, readable, and inside the frame's width.
TEST_P(ShippedLayoutCaptions, EveryOfferedCaptionHasItsBlocks)
{
    const int* caps = layout_.caps;
    const bool anyLeft = caps[CAP_LEFT_NUM] || caps[CAP_LEFT_FILENAME] || caps[CAP_LEFT_TITLE];
    const bool anyRight = caps[CAP_RIGHT_DATE] || caps[CAP_RIGHT_INFO] || caps[CAP_RIGHT_FILEDATE];
    if (anyLeft || anyRight) {
        EXPECT_TRUE(caps[CAP_IN] || caps[CAP_OUT]) << "captions are offered but no place for them";
    }
    if (caps[CAP_RIGHT_INFO]) {
        bool item = false;
        for (int i = CAP_RIGHT_EXP; i <= CAP_RIGHT_FLASH; ++i)
            item = item || caps[i] != 0;
        EXPECT_TRUE(item) << "shooting information with nothing to show";
    }
    // The position the layout starts with is one it offers.
    const int position = layout_.def.frameOptions[OPT_PHOTO_INFO]; // 14 on, 13 under, -1 none
    if (position == 14) {
        EXPECT_TRUE(caps[CAP_IN]) << "starts on the photo, which it does not offer";
    }
    if (position == 13) {
        EXPECT_TRUE(caps[CAP_OUT]) << "starts under the photo, which it does not offer";
    }
    for (int k = 1; k <= layout_.frames; ++k) {
        SCOPED_TRACE("photo " + std::to_string(k));
        for (const auto& [flag, l, r] :
             {std::tuple{CAP_IN, BLOCK_IL, BLOCK_IR}, std::tuple{CAP_OUT, BLOCK_OL, BLOCK_OR}}) {
            if (!caps[flag])
                continue;
            EXPECT_TRUE(!anyLeft || layout_.blocks.count({k, l})) << "left block " << l;
            EXPECT_TRUE(!anyRight || layout_.blocks.count({k, r})) << "right block " << r;
        }
    }
    for (const auto& [key, block] : layout_.blocks) {
        SCOPED_TRACE("block " + std::to_string(key.second) + " of photo " +
                     std::to_string(key.first));
        const RECT& r = block->rect;
        // A text cell is 5 units high per point.
        EXPECT_LE(block->size * 5, r.bottom - r.top) << "the text is higher than its block";
        EXPECT_GE(block->size, 6) << "too small to read";
        EXPECT_LT(r.left, r.right);
    }
}

// Each offered caption prints in its block, whole or cut with "..", on every frame of the page.
TEST_P(ShippedLayoutCaptions, EveryOfferedCaptionPrintsInItsBlock)
{
    KnownPhotos& photos = Photos();
    DocPtr doc = Open(photos.Normal());
    ASSERT_TRUE(doc);
    const int* caps = layout_.caps;
    const auto none = [](int) { return std::string(); };
    for (int position : Positions()) {
        SCOPED_TRACE(Describe(position));
        const bool inside = position == 0;
        if (caps[CAP_LEFT_FILENAME] || caps[CAP_RIGHT_DATE]) {
            SCOPED_TRACE("file name and shooting date");
            Choose(*doc, position, caps[CAP_LEFT_FILENAME] ? 1 : -1, caps[CAP_RIGHT_DATE] ? 0 : -1);
            ExpectCaptions(
                *doc, inside, [&](int) { return caps[CAP_LEFT_FILENAME] ? "IMG_0042.JPG" : ""; },
                caps[CAP_RIGHT_DATE] ? kShot : "");
        }
        if (caps[CAP_LEFT_NUM] || caps[CAP_RIGHT_INFO]) {
            SCOPED_TRACE("number and shooting information");
            Choose(*doc, position, caps[CAP_LEFT_NUM] ? 0 : -1, caps[CAP_RIGHT_INFO] ? 1 : -1);
            ExpectCaptions(
                *doc, inside,
                [&](int k) { return caps[CAP_LEFT_NUM] ? std::to_string(k) : std::string(); },
                caps[CAP_RIGHT_INFO] ? kInfo : "");
        }
        if (caps[CAP_RIGHT_FILEDATE]) {
            SCOPED_TRACE("file date");
            Choose(*doc, position, -1, 2);
            ExpectCaptions(*doc, inside, none, photos.fileDate);
        }
        // No caption chosen: nothing is printed.
        Choose(*doc, position, -1, -1);
        ExpectCaptions(*doc, inside, none, "");
    }
    // A position the layout does not offer prints nothing, whatever the captions.
    for (int position : {0, 1}) {
        const std::vector<int> offered = Positions();
        if (std::find(offered.begin(), offered.end(), position) != offered.end())
            continue;
        SCOPED_TRACE(Describe(position) + ", not offered");
        Choose(*doc, position, 1, 0);
        ExpectCaptions(*doc, position == 0, none, "");
    }
}

// A long file name and long shooting information are cut with ".." inside their blocks.
TEST_P(ShippedLayoutCaptions, LongCaptionsAreCutInsideTheirBlocks)
{
    KnownPhotos& photos = Photos();
    DocPtr doc = Open(photos.Long());
    ASSERT_TRUE(doc);
    const int* caps = layout_.caps;
    if (!caps[CAP_LEFT_FILENAME])
        GTEST_SKIP() << "no file name caption";
    for (int position : Positions()) {
        SCOPED_TRACE(Describe(position));
        Choose(*doc, position, 1, caps[CAP_RIGHT_INFO] ? 1 : -1);
        ExpectCaptions(
            *doc, position == 0, [](int) { return std::string(kLongName); },
            caps[CAP_RIGHT_INFO] ? photos.Long().shutterText + std::string(" ") +
                                       photos.Long().fNumberText + " " + photos.Long().isoText +
                                       " " + photos.Long().modelText + " " + photos.Long().flashText
                                 : "",
            true);
    }
}

// The preview shows the captions: where each block lies on the page preview, a file name in
// black shows on white paper and one in white on the photo.
TEST_P(ShippedLayoutCaptions, OfferedCaptionsShowInThePreview)
{
    DocPtr doc = Open(Photos().Normal());
    ASSERT_TRUE(doc);
    if (!layout_.caps[CAP_LEFT_FILENAME])
        GTEST_SKIP() << "no file name caption";
    const int32_t size = 398; // the layout-option panel's preview
    for (int position : Positions()) {
        SCOPED_TRACE(Describe(position));
        Choose(*doc, position, 1, -1);
        UtilObjectPage* page = doc->GetPage(1);
        uint8_t* pixels = nullptr;
        auto target = CreateMemorySurface(size, size, &pixels);
        ASSERT_TRUE(target);
        const RECT whole{0, 0, size, size};
        ASSERT_EQ(0, page->RenderPreview(target.get(), whole, whole, 1, 1));
        PixelView view;
        ASSERT_TRUE(GetSurfacePixels(target.get(), &view));
        for (int k = 1; k <= page->CountFrames(); ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const RECT r = InPreview(
                *doc, *page, BlockOnPage(*page->GetFrame(k), position == 0 ? BLOCK_IL : BLOCK_OL),
                whole);
            int marked = 0;
            for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, size); ++y)
                for (int32_t x = std::max(r.left, 0); x < std::min(r.right, size); ++x) {
                    const uint8_t* p = view.Row(y) + size_t(x) * 3; // blue, green, red
                    if (position == 1)
                        marked += p[0] + p[1] + p[2] < 3 * 200 ? 1 : 0;
                    else
                        marked +=
                            p[2] > kPhotoColour[0] + 50 && p[0] > kPhotoColour[2] + 40 ? 1 : 0;
                }
            EXPECT_GT(marked, 0) << "no caption in the preview's block " << r.left << "," << r.top
                                 << "," << r.right << "," << r.bottom;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedLayoutCaptions, ::testing::ValuesIn(ShippedLayouts()),
                         ParamName);

// The index print's own text is its captions: each photo's file name and shooting date (the
// order's index only the file name), once each, under the photo, as the layout starts.
class IndexPrintCaptions : public ShippedLayoutCaptions
{
};

TEST_P(IndexPrintCaptions, ShowEachPhotosNameAndDateOnceUnderIt)
{
    DocPtr doc = Open(Photos().Normal());
    ASSERT_TRUE(doc);
    const bool order = GetParam().rfind("DPOF_", 0) == 0;
    ExpectCaptions(
        *doc, false, [](int) { return std::string("IMG_0042.JPG"); }, order ? "" : kShot);
    for (const LayoutDrawRecord& r : layout_.def.pageRecords)
        EXPECT_NE(LAYOUT_RECORD_STRINGS, r.kind) << "a text of its own beside the captions";
}

INSTANTIATE_TEST_SUITE_P(Index, IndexPrintCaptions,
                         ::testing::Values("A4_Index.KVF", "4x6_Index.KVF", "3_5x5_Index.KVF",
                                           "DPOF_A4_IDX_E.kvf", "DPOF_R89_IDX_E.kvf"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param.substr(0, info.param.find('.'));
                         });
