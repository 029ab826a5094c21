// Page titles and page numbers on every shipped layout: each title and numbering choice a
// layout offers has its block, prints its text inside the block and on the paper (in a margin
// clear of every photo and caption, or on the photo where the page has no margin), cut with
// ".." only when it is long, and shows in the preview; a layout that offers neither prints
// neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ShippedLayoutSupport.h"
#include "layout/LayoutUnit.h"
#include "layout/UtilDocument.h"
#include "layout/UtilObjectFrame.h"
#include "layout/UtilObjectPage.h"
#include "platform/DrawSurface.h"
#include "platform/UserFolders.h"

namespace fs = std::filesystem;

using layouttest::DocPtr;
using namespace shipped;

namespace
{

// The capability flags of the page title sub-panel (LayoutCapabilities order).
enum PageFlag {
    CAP_TITLE_NONE = 28,
    CAP_TITLE_IMAGE = 29,
    CAP_TITLE_IMAGE_CUSTOM = 31,
    CAP_TITLE_FOLDER = 32,
    CAP_TITLE_TEXT = 33,
    CAP_NUM_NONE = 34,
    CAP_NUM_SHEET = 35, // the numbering styles 0 to 3 follow in order
    CAP_NUM_PAGE_OF = 38,
};
// PageInfo block types.
enum PageBlockType { BLOCK_TITLE = 8, BLOCK_NUMBER = 9 };

const char* kTitle = "Summer holiday 2023";
const char* kLongTitle = "A summer on the coast of Norway"; // as long as a title can be
const int kPage = 12, kPages = 34;                          // the page printed, of the range

// What page 12 of 34 is numbered in each style.
std::string NumberText(int style)
{
    const std::string page = std::to_string(kPage), pages = std::to_string(kPages);
    switch (style) {
    case 0:
        return "Sheet " + page;
    case 1:
        return page + "/" + pages;
    case 2:
        return page;
    default:
        return "Page " + page + " of " + pages;
    }
}

struct Choice {
    std::string what;
    int titleMode = -1;
    std::string titleText;
    int numberStyle = -1;
    std::string title;  // the title expected, empty for none
    std::string number; // the number expected
};

// Page settings under which nothing is to be printed.
Choice Nothing(const std::string& what, int titleMode = -1, const std::string& text = "",
               int numberStyle = -1)
{
    return Choice{what, titleMode, text, numberStyle, "", ""};
}

class ShippedPageTexts : public ShippedLayoutTest
{
  protected:
    const LayoutDrawRecord* Block(int type) const
    {
        for (const LayoutDrawRecord& r : layout_.def.appRecords)
            if (r.kind == LAYOUT_RECORD_PAGEINFO && r.type == type)
                return &r;
        return nullptr;
    }
    RECT OnPage(const LayoutDrawRecord& r) const
    {
        return ShiftRect(r.rect, layout_.def.marginLeft, layout_.def.marginTop);
    }
    bool OffersTitle() const
    {
        for (int f = CAP_TITLE_IMAGE; f <= CAP_TITLE_TEXT; ++f)
            if (layout_.caps[f])
                return true;
        return false;
    }
    bool OffersNumber() const
    {
        for (int f = CAP_NUM_SHEET; f <= CAP_NUM_PAGE_OF; ++f)
            if (layout_.caps[f])
                return true;
        return false;
    }
    // The frame whose picture holds the block, or null for a block in a margin.
    static const UtilObjectFrame* FrameUnder(UtilObjectPage& page, const RECT& block)
    {
        for (int k = 1; k <= page.CountFrames(); ++k)
            if (Contains(page.GetFrame(k)->GetOuter(), block))
                return page.GetFrame(k);
        return nullptr;
    }

    static void Set(UtilDocument& doc, const Choice& c)
    {
        PageSettings ps;
        doc.GetPageSettings(&ps);
        ps.titleMode = c.titleMode;
        std::snprintf(ps.titleText, sizeof ps.titleText, "%s", c.titleText.c_str());
        ps.numberStyle = c.numberStyle;
        ps.numberTemplate[0] = '\0';
        ASSERT_EQ(0, doc.SetPageSettings(ps));
    }

    // Prints page 1 as page 12 of 34 and checks its title and number: each shows in its own
    // colour inside its block, on the paper, on its photo or clear of every photo, whole when
    // `whole`, else whole or cut with ".." (the title's end kept, the number's beginning);
    // nothing is printed anywhere else.
    void ExpectPageTexts(UtilDocument& doc, const Choice& c, bool whole)
    {
        SCOPED_TRACE(c.what);
        Set(doc, c);
        LayoutPrintSettings settings;
        const auto rec = Print(doc, &settings, kPage, kPages);
        ASSERT_TRUE(rec);
        UtilObjectPage& page = *doc.GetPage(1);
        const RECT paper = ToDevice(doc, Paper(page), settings);
        std::vector<bool> used(rec->Glyphs().size(), false);
        for (const auto& [type, expected] :
             {std::pair{BLOCK_TITLE, c.title}, std::pair{BLOCK_NUMBER, c.number}}) {
            SCOPED_TRACE(type == BLOCK_TITLE ? "title" : "number");
            const LayoutDrawRecord* r = Block(type);
            if (r == nullptr) {
                EXPECT_EQ("", expected) << "no block for it";
                continue;
            }
            const RECT block = ToDevice(doc, OnPage(*r), settings);
            const UtilObjectFrame* under = FrameUnder(page, OnPage(*r));
            const COLORREF colour = MakeColorRef(r->color[0], r->color[1], r->color[2]);
            std::string shown;
            for (const TextRecorder::Glyph* glyph : TakeGlyphsIn(*rec, block, &used)) {
                const TextRecorder::Glyph& g = *glyph;
                const RECT& b = g.box;
                const int shadow = 4;
                EXPECT_TRUE(Contains(block, b, shadow)) << "'" << g.text << "' leaves its block";
                // Printed clear of the paper's edges, which a printer may not reach.
                const int edge = 20;
                EXPECT_TRUE(Contains(RECT{paper.left + edge, paper.top + edge, paper.right - edge,
                                          paper.bottom - edge},
                                     b))
                    << "'" << g.text << "' leaves the paper or touches its edge";
                if (under != nullptr) {
                    EXPECT_TRUE(Contains(ToDevice(doc, under->GetOuter(), settings), b, shadow))
                        << "'" << g.text << "' leaves its photo";
                } else {
                    for (int k = 1; k <= page.CountFrames(); ++k)
                        EXPECT_FALSE(
                            Meets(ToDevice(doc, page.GetFrame(k)->GetOuter(), settings), b))
                            << "'" << g.text << "' is drawn on a photo";
                }
                if (g.color == colour)
                    shown += g.text;
            }
            while (!shown.empty() && shown.back() == ' ')
                shown.pop_back();
            if (expected.empty()) {
                EXPECT_EQ("", shown);
                continue;
            }
            const size_t kept = shown.size() >= 2 ? shown.size() - 2 : 0;
            const bool cut =
                !whole && kept > 0 && kept < expected.size() &&
                (type == BLOCK_TITLE
                     ? shown.compare(0, 2, "..") == 0 &&
                           expected.compare(expected.size() - kept, kept, shown, 2, kept) == 0
                     : shown.compare(kept, 2, "..") == 0 &&
                           expected.compare(0, kept, shown, 0, kept) == 0);
            EXPECT_TRUE(shown == expected || cut)
                << "shown '" << shown << "' for '" << expected << "'";
        }
        for (size_t i = 0; i < used.size(); ++i)
            EXPECT_TRUE(used[i]) << "'" << rec->Glyphs()[i].text << "' is printed outside the "
                                 << "page's title and number blocks";
    }

    // The choices the layout offers: the title text, the folder title, each numbering style.
    std::vector<Choice> Offered(const std::string& text, const std::string& folder) const
    {
        std::vector<Choice> out;
        if (layout_.caps[CAP_TITLE_TEXT])
            out.push_back(Choice{"title text", 2, text, -1, text, ""});
        if (layout_.caps[CAP_TITLE_FOLDER])
            out.push_back(Choice{"folder title", 1, text, -1, folder, ""});
        for (int style = 0; style <= 3; ++style)
            if (layout_.caps[CAP_NUM_SHEET + style])
                out.push_back(Choice{"numbering style " + std::to_string(style), -1, "", style, "",
                                     NumberText(style)});
        return out;
    }

    // The folder title of a photo at `path`: its folder, separator included.
    static std::string FolderOf(const char* path)
    {
        std::string p = path;
        return p.substr(0, p.rfind(kPathSep) + 1);
    }
};

} // namespace

// Every title and numbering choice that a layout offers can be printed: the block it needs is
// in the file, readable, on the paper, clear of the photos and their captions where it lies in
// a margin and within one photo where it lies on it, in a colour that reads there.
TEST_P(ShippedPageTexts, EveryOfferedChoiceHasItsBlock)
{
    const int* caps = layout_.caps;
    EXPECT_TRUE(caps[CAP_TITLE_NONE]) << "a page without a title is always offered";
    EXPECT_TRUE(caps[CAP_NUM_NONE]) << "a page without a number is always offered";
    if (OffersTitle()) {
        EXPECT_NE(nullptr, Block(BLOCK_TITLE)) << "a title is offered but has no block";
    }
    if (OffersNumber()) {
        EXPECT_NE(nullptr, Block(BLOCK_NUMBER)) << "page numbers are offered but have no block";
    }
    // What the layout starts with is offered.
    const int title = layout_.def.pageTitleVal; // 26 picture, 27 folder, 28 text, -1 none
    if (title != -1) {
        EXPECT_TRUE(caps[title == 26   ? CAP_TITLE_IMAGE
                         : title == 27 ? CAP_TITLE_FOLDER
                                       : CAP_TITLE_TEXT])
            << "starts with a title it does not offer";
    }
    if (layout_.def.pageNumVal != -1) {
        EXPECT_TRUE(caps[CAP_NUM_SHEET + layout_.def.pageNumVal - 31])
            << "starts with a numbering it does not offer";
    }

    DocPtr doc = Open(Photos().Normal());
    ASSERT_TRUE(doc);
    UtilObjectPage& page = *doc->GetPage(1);
    const RECT paper = Paper(page);
    std::vector<RECT> captions;
    for (int k = 1; k <= page.CountFrames(); ++k)
        for (int type : {BLOCK_IL, BLOCK_IR, BLOCK_OL, BLOCK_OR}) {
            const RECT r = BlockOnPage(*page.GetFrame(k), type);
            if (r.right > r.left)
                captions.push_back(r);
        }
    std::vector<RECT> placed;
    for (int type : {BLOCK_TITLE, BLOCK_NUMBER}) {
        const LayoutDrawRecord* r = Block(type);
        if (r == nullptr)
            continue;
        SCOPED_TRACE(type == BLOCK_TITLE ? "title block" : "number block");
        const RECT block = OnPage(*r);
        // A text cell is 5 units high per point.
        EXPECT_GE(r->size, 6) << "too small to read";
        EXPECT_LE(r->size * 5, block.bottom - block.top) << "the text is higher than its block";
        EXPECT_LT(block.left, block.right);
        EXPECT_TRUE(Contains(paper, block)) << "off the paper";
        const bool white = r->color[0] == 255 && r->color[1] == 255 && r->color[2] == 255;
        if (FrameUnder(page, block) != nullptr) {
            EXPECT_TRUE(white && (r->shadowX != 0 || r->shadowY != 0))
                << "on a photo, but not white with a shadow";
        } else {
            for (int k = 1; k <= page.CountFrames(); ++k)
                EXPECT_FALSE(Meets(page.GetFrame(k)->GetOuter(), block)) << "partly on photo " << k;
            EXPECT_LT(r->color[0] + r->color[1] + r->color[2], 3 * 128) << "light on white paper";
        }
        for (const RECT& c : captions)
            EXPECT_FALSE(Meets(c, block)) << "over a caption";
        for (const RECT& other : placed)
            EXPECT_FALSE(Meets(other, block)) << "over the other page text";
        placed.push_back(block);
    }
}

// Each offered choice prints in its block, whole; nothing else is printed.
TEST_P(ShippedPageTexts, EveryOfferedChoicePrintsInItsBlock)
{
    DocPtr doc = Open(Photos().Normal());
    ASSERT_TRUE(doc);
    Choose(*doc, 0, -1, -1); // no captions
    const std::string folder = FolderOf(Photos().Normal().path);
    for (const Choice& c : Offered(kTitle, folder))
        ExpectPageTexts(*doc, c, c.what != "folder title");
    // A title and a number together, each in its own block.
    if (layout_.caps[CAP_TITLE_TEXT] && layout_.caps[CAP_NUM_PAGE_OF])
        ExpectPageTexts(*doc, Choice{"title and number", 2, kTitle, 3, kTitle, NumberText(3)},
                        true);
}

// A title as long as the sub-panel takes, and the folder of a photo deep in folders of long
// names, show whole or are cut with ".." inside the title block, their end kept.
TEST_P(ShippedPageTexts, LongTitlesAreCutInsideTheirBlock)
{
    if (!layout_.caps[CAP_TITLE_TEXT] && !layout_.caps[CAP_TITLE_FOLDER])
        GTEST_SKIP() << "no title offered";
    const fs::path deep = fs::path(dir_.Path()) / "Pictures from the family archive" /
                          "2023 summer holiday on the coast" / "day four, the lighthouse";
    fs::create_directories(deep);
    PhotoRecord photo = Photos().Normal();
    const fs::path path = deep / "IMG_0042.JPG";
    fs::copy_file(photo.path, path);
    std::snprintf(photo.path, sizeof photo.path, "%s", path.c_str());
    DocPtr doc = Open(photo);
    ASSERT_TRUE(doc);
    Choose(*doc, 0, -1, -1); // no captions
    for (Choice c : Offered(kLongTitle, FolderOf(photo.path)))
        if (c.titleMode != -1)
            ExpectPageTexts(*doc, c, false);
}

// A layout prints no title or number it does not offer, whatever the page settings hold, and
// none when the page has none.
TEST_P(ShippedPageTexts, NothingIsPrintedThatIsNotOffered)
{
    DocPtr doc = Open(Photos().Normal());
    ASSERT_TRUE(doc);
    Choose(*doc, 0, -1, -1); // no captions
    ExpectPageTexts(*doc, Nothing("neither"), true);
    if (!OffersTitle()) {
        ExpectPageTexts(*doc, Nothing("title text, not offered", 2, kTitle), true);
        ExpectPageTexts(*doc, Nothing("folder title, not offered", 1, kTitle), true);
    }
    if (!OffersNumber())
        for (int style = 0; style <= 3; ++style)
            ExpectPageTexts(*doc, Nothing("numbering, not offered", -1, "", style), true);
}

// The preview shows the offered title and number in their blocks, and changes nowhere else.
TEST_P(ShippedPageTexts, OfferedChoicesShowInThePreviewInTheirBlocks)
{
    if (!OffersTitle() && !OffersNumber())
        GTEST_SKIP() << "neither offered";
    DocPtr doc = Open(Photos().Normal());
    ASSERT_TRUE(doc);
    Choose(*doc, 0, -1, -1);  // no captions
    const int32_t size = 398; // the layout-option panel's preview
    UtilObjectPage* page = doc->GetPage(1);
    const RECT whole{0, 0, size, size};
    auto render = [&](const Choice& c) {
        Set(*doc, c);
        uint8_t* pixels = nullptr;
        auto target = CreateMemorySurface(size, size, &pixels);
        EXPECT_EQ(0, page->RenderPreview(target.get(), whole, whole, kPage, kPages));
        PixelView view;
        EXPECT_TRUE(GetSurfacePixels(target.get(), &view));
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < size; ++y)
            out.insert(out.end(), view.Row(y), view.Row(y) + size_t(size) * 3);
        return out;
    };
    const std::vector<uint8_t> before = render(Nothing("neither"));
    const int style = layout_.caps[CAP_NUM_PAGE_OF] ? 3 : 1;
    const std::vector<uint8_t> after =
        render(Nothing("title and number", layout_.caps[CAP_TITLE_TEXT] ? 2 : -1, kTitle,
                       OffersNumber() ? style : -1));
    // Where each block shows in the preview.
    std::vector<std::pair<RECT, int>> blocks; // preview rectangle, pixels changed in it
    for (int type : {BLOCK_TITLE, BLOCK_NUMBER}) {
        const LayoutDrawRecord* r = Block(type);
        if (r == nullptr || (type == BLOCK_TITLE ? !layout_.caps[CAP_TITLE_TEXT] : !OffersNumber()))
            continue;
        blocks.push_back({InPreview(*doc, *page, OnPage(*r), whole), 0});
    }
    int stray = 0;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const size_t i = (size_t(y) * size + size_t(x)) * 3;
            if (std::equal(&before[i], &before[i] + 3, &after[i]))
                continue;
            bool inside = false;
            for (auto& [r, changed] : blocks)
                if (Contains(RECT{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2},
                             RECT{x, y, x + 1, y + 1})) {
                    ++changed;
                    inside = true;
                }
            stray += inside ? 0 : 1;
        }
    EXPECT_EQ(0, stray) << "the preview changed outside the title and number blocks";
    for (const auto& [r, changed] : blocks)
        EXPECT_GT(changed, 0) << "nothing shows in the preview's block " << r.left << "," << r.top
                              << "," << r.right << "," << r.bottom;
}

INSTANTIATE_TEST_SUITE_P(Shipped, ShippedPageTexts, ::testing::ValuesIn(ShippedLayouts()),
                         ParamName);
