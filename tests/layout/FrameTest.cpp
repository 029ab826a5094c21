// Photo frames: print sizes over and inside, panorama trimming, automatic turns, captions of
// file photos and scanned ones, and the empty frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LayoutTestUtil.h"
#include "common/Result.h"
#include "layout/UtilLayoutList.h"
#include "layout/UtilObjectFrame.h"
#include "layout/UtilObjectImage.h"
#include "layout/UtilObjectPage.h"

using layouttest::DocPtr;
using layouttest::Kvf;
using layouttest::MakeRecord;

namespace
{

// Writes a one-frame A4 layout with the given application lines, reads it back through the real
// layout list with a single photo, and hands the new document to the caller as a DocPtr. With
// margins of 42, the default frame has its left edge at 42 and its bottom edge at 42 + 1000 =
// 1042, the numbers the tests below count from. Each call writes to the same name, f.KVF, so one
// folder holds just the latest layout.
DocPtr Make(const TempDir& dir, const std::vector<std::string>& app, PhotoRecord photo,
            const std::string& frame = "DrawPicture(\"\",1,0,0,1000,1000,4,0,0)")
{
    const std::string path = dir.Write("f.KVF", Kvf("A4", "42,198,42,42", {frame}, app));
    UtilLayoutList list(nullptr, nullptr, "");
    UtilDocument* doc = nullptr;
    // An EXPECT, because an ASSERT returns without a value and cannot stand in a function that
    // returns one. The 1 after the photo is the number of photo records handed over.
    EXPECT_EQ(list.CreateDocumentFromFile(&doc, path.c_str(), 0, 0, &photo, 1, nullptr), 0);
    return DocPtr(doc);
}
} // namespace

TEST(PhotoFrame, PrintSizeMovesTheCellAgainstTheFrame)
{
    TempDir dir;
    const uint8_t c[3] = {50, 60, 70};
    const std::string photo = dir.File("p.bmp");
    ASSERT_TRUE(layouttest::WriteSplitPhoto(photo, 300, 300, c, c));
    struct Case {
        // Integer division cuts the fraction off: 20 * 360 / 254 is 28 and 40 * 360 / 254 is 56.
        // OVER therefore expects the cell from 14 to 1070, and INSIDE from 98 to 986.
        const char* word;
        int grow; // layout units on every side
    } cases[] = {{"OVER", 20 * 360 / 254}, {"STANDARD", 0}, {"INSIDE", -(40 * 360 / 254)}};
    for (const Case& k : cases) {
        DocPtr doc = Make(dir, {std::string("CutPrintSizeVal=") + k.word}, MakeRecord(photo, 1));
        UtilObjectFrame* f = doc->GetPhotoFrame(1, 1);
        ASSERT_NE(f, nullptr);
        // Growing moves the left edge down in value and the bottom edge up, so a negative grow
        // draws both inwards with the same two formulas.
        EXPECT_EQ(f->GetCell().left, 42 - k.grow) << k.word;
        EXPECT_EQ(f->GetCell().bottom, 1042 + k.grow) << k.word;
        // The outer rectangle must stay at the margin whatever the print size; only the cell
        // inside it moves.
        EXPECT_EQ(f->GetOuter().left, 42) << k.word;
    }
}

TEST(PhotoFrame, PanoramaTrimmingShowsLongPhotosWhole)
{
    TempDir dir;
    const uint8_t c[3] = {50, 60, 70};
    // The second row shows that the switch alone is not enough, as a 3:2 photo is still trimmed
    // with it ON. The third shows that a 3:1 photo is trimmed as well when it is OFF.
    struct Case {
        int w, h;
        const char* pano;
        int fit;
    } cases[] = {{3000, 1000, "ON", 1}, {3000, 2000, "ON", 0}, {3000, 1000, "OFF", 0}};
    for (const Case& k : cases) {
        const std::string photo =
            dir.File("p" + std::to_string(k.w) + "x" + std::to_string(k.h) + ".bmp");
        // The bitmap is a tenth of the size in the table, 300 x 100 for 3000 x 1000, which keeps
        // the proportions the choice is tested with and the file small.
        ASSERT_TRUE(layouttest::WriteSplitPhoto(photo, k.w / 10, k.h / 10, c, c));
        DocPtr doc = Make(dir, {"CutTrimVal=ON", std::string("CutTrimPanoVal=") + k.pano},
                          MakeRecord(photo, 1), "DrawPicture(\"\",1,0,0,1000,700,0,0,0)");
        UtilObjectFrame* f = doc->GetPhotoFrame(1, 1);
        EXPECT_EQ(f->GetFitMode(), k.fit) << k.w << "x" << k.h << " " << k.pano;
        const RECT fitted = f->GetFitted(), cell = f->GetCell();
        // A photo shown whole may not be wider than the cell. A trimmed one has to be at least as
        // high as the cell, or a blank strip would be left.
        if (k.fit == 1) {
            EXPECT_LE(fitted.right - fitted.left, cell.right - cell.left);
        } else {
            EXPECT_GE(fitted.bottom - fitted.top, cell.bottom - cell.top);
        }
    }
}

TEST(PhotoFrame, AutomaticTurnFollowsTheCell)
{
    TempDir dir;
    const uint8_t c[3] = {50, 60, 70};
    const std::string photo = dir.File("w.bmp");
    ASSERT_TRUE(layouttest::WriteSplitPhoto(photo, 300, 200, c, c));
    // A landscape photo of 300 x 200 in an upright cell of 100 x 200 is turned by 90. In the
    // square cell below no turn is gained, so it stays at 0.
    DocPtr tall = Make(dir, {}, MakeRecord(photo, 1), "DrawPicture(\"\",1,0,0,100,200,4,0,0)");
    EXPECT_EQ(tall->GetPhotoFrame(1, 1)->GetTurn(), 90);
    DocPtr square = Make(dir, {}, MakeRecord(photo, 1), "DrawPicture(\"\",1,0,0,200,200,4,0,0)");
    EXPECT_EQ(square->GetPhotoFrame(1, 1)->GetTurn(), 0);
    PhotoRecord turned = MakeRecord(photo, 1);
    turned.rotation = 180;
    // With this flag set the photo's own rotation counts: the same cell that gave 90 above now
    // gives 180.
    turned.userRotation = 1;
    DocPtr user = Make(dir, {}, turned, "DrawPicture(\"\",1,0,0,100,200,4,0,0)");
    EXPECT_EQ(user->GetPhotoFrame(1, 1)->GetTurn(), 180);

    // Stored portrait, tagged by the camera as turned a quarter: upright it is the landscape
    // photo above, and the cell turns it as it turns that one; the user's turn comes on top.
    const std::string stored = dir.File("t.bmp");
    ASSERT_TRUE(layouttest::WriteSplitPhoto(stored, 200, 300, c, c));
    // These are the four EXIF orientations that contain a quarter turn, two of them mirrored as
    // well, so each one swaps width and height.
    for (int orientation : {5, 6, 7, 8}) {
        SCOPED_TRACE(orientation);
        PhotoRecord tagged = MakeRecord(stored, 1);
        tagged.cameraOrientation = orientation;
        DocPtr camera = Make(dir, {}, tagged, "DrawPicture(\"\",1,0,0,100,200,4,0,0)");
        int32_t w = 0, h = 0;
        // The size is reported upright: stored as 200 x 300, the photo has to come back as 300 x
        // 200, since the automatic turn is chosen from these sides.
        camera->GetPhotoFrame(1, 1)->GetImageSize(&w, &h);
        EXPECT_EQ(w, 300);
        EXPECT_EQ(h, 200);
        EXPECT_EQ(camera->GetPhotoFrame(1, 1)->GetTurn(), 90);
        DocPtr wide = Make(dir, {}, tagged, "DrawPicture(\"\",1,0,0,200,100,4,0,0)");
        EXPECT_EQ(wide->GetPhotoFrame(1, 1)->GetTurn(), 0);
        // The user's turn takes the place of the cell's automatic one. Were the two added, 270 +
        // 90 would come round to 0 instead of the 270 expected.
        tagged.rotation = 270;
        tagged.userRotation = 1;
        DocPtr both = Make(dir, {}, tagged, "DrawPicture(\"\",1,0,0,100,200,4,0,0)");
        EXPECT_EQ(both->GetPhotoFrame(1, 1)->GetTurn(), 270);
    }
}

TEST(PhotoFrame, CaptionsOfFilesAndScannedPhotos)
{
    TempDir dir;
    const uint8_t c[3] = {50, 60, 70};
    const std::string photo = dir.File("beach.bmp");
    ASSERT_TRUE(layouttest::WriteSplitPhoto(photo, 300, 200, c, c));
    // The left caption takes the file name and the right one the file date. The two PhotoInfo
    // records that follow place them, both with a height of 68.
    const std::vector<std::string> app{
        "PhotoInfoVal=OUT",
        "PhotoInfoLeftVal=FILENAME",
        "PhotoInfoRightVal=FILEDATE",
        "PhotoInfoLeftTitleAutoPrintVal=OFF",
        "PhotoInfo=OL,1,0,0,8,500,68,0,\"Helvetica\",7,0,0,0,0,0,0,0,0,0,0,0,0",
        "PhotoInfo=OR,1,1,-500,8,0,68,0,\"Helvetica\",7,0,0,0,0,0,0,0,0,0,0,0,0"};
    PhotoRecord file = MakeRecord(photo, 1);
    std::snprintf(file.fileDate, sizeof(file.fileDate), "2003.07.04");
    DocPtr doc = Make(dir, app, file);
    UtilObjectFrame* f = doc->GetPhotoFrame(1, 1);
    EXPECT_STREQ(f->LeftCaption(), "beach.bmp");
    EXPECT_STREQ(f->RightCaption(), "2003.07.04");
    // The captions lie below the frame and count in its drawn rectangle.
    EXPECT_EQ(f->GetDrawRect().bottom, 1042 + 68);
    // The copy keeps its path and file date, so the empty captions below come from the scanner
    // source alone and not from missing data.
    PhotoRecord scanned = file;
    scanned.source = PHOTO_SOURCE_SCANNER;
    DocPtr doc2 = Make(dir, app, scanned);
    EXPECT_STREQ(doc2->GetPhotoFrame(1, 1)->LeftCaption(), "");
    EXPECT_STREQ(doc2->GetPhotoFrame(1, 1)->RightCaption(), "");
}

TEST(PhotoFrame, TooSmallPictureIsNotValidAndDoesNotPrint)
{
    TempDir dir;
    const uint8_t c[3] = {50, 60, 70};
    const std::string photo = dir.File("thin.bmp");
    ASSERT_TRUE(layouttest::WriteSplitPhoto(photo, 31, 2000, c, c));
    DocPtr doc = Make(dir, {}, MakeRecord(photo, 1));
    UtilObjectPage* page = doc->GetPage(1);
    // The document is still created and the page still holds the frame; it is only marked as not
    // valid, so callers have to ask before they rely on it.
    EXPECT_EQ(page->GetFrame(1)->IsValid(), 0);
    LayoutPrintSettings s;
    // At 36 dots per inch an A4 sheet is about 297 x 420 pixels, which gives the page rectangle
    // here and the size of the memory surface below.
    s.resolution.resolutionX = s.resolution.resolutionY = 36;
    s.pageRect = RECT{0, 0, 297, 420};
    // Preparing succeeds even with the bad frame. The error is reported by PrintPage and not
    // before.
    ASSERT_EQ(page->PreparePrint(s, 0), 0);
    uint8_t* pixels = nullptr;
    auto dc = CreateMemorySurface(297, 420, &pixels);
    EXPECT_EQ(page->PrintPage(dc.get(), 1, 1, s, nullptr, nullptr, 0), ERR_OPEN);
}

TEST(PhotoFrame, PlacementStateCopiesOutAndBack)
{
    TempDir dir;
    const uint8_t c[3] = {50, 60, 70};
    const std::string wide = dir.File("w.bmp"), tall = dir.File("t.bmp");
    ASSERT_TRUE(layouttest::WriteSplitPhoto(wide, 400, 200, c, c));
    ASSERT_TRUE(layouttest::WriteSplitPhoto(tall, 200, 400, c, c));
    DocPtr a = Make(dir, {}, MakeRecord(wide, 1));
    // A wide photo and a tall one in differently placed frames give two placements that differ, so
    // a state that was not taken over would show.
    DocPtr b = Make(dir, {}, MakeRecord(tall, 1), "DrawPicture(\"\",1,100,100,700,500,4,0,0)");
    UtilObjectFrame* fa = a->GetPhotoFrame(1, 1);
    UtilObjectFrame* fb = b->GetPhotoFrame(1, 1);
    ASSERT_TRUE(fa && fb);
    // Both states are fetched before either frame is changed, since B's own state is needed later
    // to undo the exchange.
    FramePlacementState sa, sb;
    fa->GetPlacementState(&sa);
    fb->GetPlacementState(&sb);
    EXPECT_EQ(sa.valid, 1);
    EXPECT_EQ(sa.info.width, 400);
    EXPECT_EQ(sa.cell.left, fa->GetCell().left);
    EXPECT_EQ(sa.fittedCorner.x, fa->GetFitted().left);
    EXPECT_EQ(sa.fittedCorner.y, fa->GetFitted().top);
    // B takes A's placement: it is laid out as A was, and back again with its own.
    const RECT cellA = fa->GetCell(), fittedA = fa->GetFitted(), cellB = fb->GetCell(),
               fittedB = fb->GetFitted();
    fb->SetPlacementState(sa);
    EXPECT_EQ(fb->GetCell().left, cellA.left);
    EXPECT_EQ(fb->GetCell().bottom, cellA.bottom);
    EXPECT_EQ(fb->GetFitted().right, fittedA.right);
    fb->SetPlacementState(sb);
    EXPECT_EQ(fb->GetCell().top, cellB.top);
    EXPECT_EQ(fb->GetFitted().bottom, fittedB.bottom);
    // A state without a frame record is refused; the frame keeps its placement.
    fb->SetPlacementState(FramePlacementState{});
    EXPECT_EQ(fb->GetFitted().bottom, fittedB.bottom);
}

TEST(PhotoFrame, LeftCaptionEndsWhereTheRightCaptionsTextBegins)
{
    struct Case {
        bool horizontal;
        RECT left, right;
        // How far the right caption's text reaches along its line, counted from the end where it
        // starts: 300 - 80 = 220 in the first row. A result before the left caption's own start is
        // held there, as in the third row, where 300 - 500 gives 0.
        int used;
        RECT expected;
    } cases[] = {
        // Vertical: both below the frame; the right text runs left from the right edge.
        {false, {0, 100, 300, 120}, {0, 100, 300, 120}, 80, {0, 100, 220, 120}},
        {false, {0, 100, 150, 120}, {0, 100, 300, 120}, 80, {0, 100, 150, 120}}, // no overlap
        {false, {0, 100, 300, 120}, {0, 100, 300, 120}, 500, {0, 100, 0, 120}},  // all used
        // Horizontal: the left caption runs down from the top corner, the right one up from
        // the bottom corner; the bottoms differ, so the cut is taken from the right's bottom.
        {true, {-20, 0, 0, 300}, {-20, 50, 0, 400}, 120, {-20, 0, 0, 280}},
        {true, {-20, 0, 0, 300}, {-20, 0, 0, 300}, 120, {-20, 0, 0, 180}},
        {true, {-20, 0, 0, 300}, {-20, 0, 0, 600}, 100, {-20, 0, 0, 300}}, // no overlap
        {true, {-20, 0, 0, 300}, {-20, 0, 0, 300}, 0, {-20, 0, 0, 300}},   // nothing used
        // Blocks on lines of their own (an index print's name above its date): nothing given.
        {false, {0, 100, 300, 120}, {0, 120, 300, 140}, 80, {0, 100, 300, 120}},
        {true, {-40, 0, -20, 300}, {-20, 0, 0, 300}, 120, {-40, 0, -20, 300}},
    };
    // Only the far end of the left caption may move, the right edge when vertical and the bottom
    // when horizontal. The other edges are compared too, to show that they stay.
    for (const Case& c : cases) {
        const RECT r = LeftCaptionRoom(c.left, c.right, c.used, c.horizontal);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right) << c.horizontal << " " << c.used;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.horizontal << " " << c.used;
    }
}

TEST(PhotoFrame, NoiseReductionRequestOfPrintMatchingPhotos)
{
    // For a scene correction the option decides and the request is ignored; for a print-matching
    // one it is the other way round. The 320 x 400 row fails on its width although the request is
    // set, while 321 x 321 passes. The automatic kind gets no reduction even with both set.
    struct Case {
        int w, h, kind, option, request;
        bool wanted;
    } cases[] = {
        {321, 321, CORRECTION_SCENE, 1, 0, true},
        {321, 321, CORRECTION_SCENE, 0, 1, false},
        {321, 321, CORRECTION_PRINTMATCHING, 0, 1, true},
        {321, 321, CORRECTION_PRINTMATCHING, 1, 0, false},
        {320, 400, CORRECTION_PRINTMATCHING, 0, 1, false},
        {321, 321, CORRECTION_AUTO, 1, 1, false},
    };
    for (const Case& c : cases) {
        ImageInfo info;
        info.width = c.w;
        info.height = c.h;
        PhotoCorrection correction{};
        correction.kind = c.kind;
        correction.option = c.option;
        PhotoMetadata meta;
        SetDefaultPhotoMetadata(&meta);
        // Checked before the case's own value is stored, so that a default other than 0 could not
        // go unnoticed.
        EXPECT_EQ(meta.noiseReductionRequest, 0) << "no reader sets the request";
        meta.noiseReductionRequest = c.request;
        EXPECT_EQ(WantsNoiseReduction(info, correction, meta), c.wanted)
            << c.w << "x" << c.h << " kind " << c.kind << " option " << c.option << " request "
            << c.request;
    }
}
