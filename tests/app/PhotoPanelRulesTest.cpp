// The photo panels' window-free rules: grid tables, paging over the four grid sizes, the
// information texts, voice-memo files and the correction dialog's marks.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/panels/PhotoPanelRules.h"
#include "platform/CodePage.h"
#include "support/TempDir.h"

namespace
{

// Only the first and the last cell of each grid are compared, which pins origin, pitch and cell
// size together: in the small grid the lefts run from 44 to 424 over five columns, so the pitch is
// 95 for cells 80 wide.
TEST(PhotoPanelRulesTest, GridTablesGiveTheCellsOfEachSize)
{
    const struct {
        int size, panel, cells;
        RECT first, last;
        int editPanel, framePanel;
    } cases[] = {
        {1, 2, 20, {44, 65, 124, 145}, {424, 386, 504, 466}, 8, 25},
        {2, 3, 12, {13, 66, 133, 186}, {391, 349, 511, 469}, 9, 26},
        {3, 4, 6, {13, 81, 173, 241}, {347, 285, 507, 445}, 10, 27},
        {4, 31, 35, {24, 72, 84, 132}, {444, 408, 504, 468}, 32, 33},
        {0, 2, 20, {44, 65, 124, 145}, {424, 386, 504, 466}, 8, 25}, // any other value: small
        {7, 2, 20, {44, 65, 124, 145}, {424, 386, 504, 466}, 8, 25},
    };
    for (const auto& c : cases) {
        const SelectPhotoGridTable& t = SelectPhotoGridFor(c.size);
        EXPECT_EQ(t.uiPanel, c.panel) << c.size;
        // The buffer has to hold the largest grid here, the 35 cells of size 4.
        RECT cells[kMaxGridCells];
        // Must be an ASSERT: cells[c.cells - 1] is read below and would be uninitialised if fewer
        // cells had been filled.
        ASSERT_EQ(MakeGridCells(t, cells, kMaxGridCells), c.cells) << c.size;
        const RECT& a = cells[0];
        const RECT& b = cells[c.cells - 1];
        EXPECT_TRUE(a.left == c.first.left && a.top == c.first.top && a.right == c.first.right &&
                    a.bottom == c.first.bottom)
            << c.size;
        EXPECT_TRUE(b.left == c.last.left && b.top == c.last.top && b.right == c.last.right &&
                    b.bottom == c.last.bottom)
            << c.size;
        EXPECT_EQ(EditPhotoPanelsFor(c.size).uiPanel, c.editPanel);
        EXPECT_EQ(EditPhotoPanelsFor(c.size).framePanel, c.framePanel);
    }
}

// Positions are top rows, not photo numbers. A page moves by the visible rows and a row button by
// one, then the result is held between 0 and the total rows less the visible ones: 6 + 4 = 10
// becomes 8 when nine rows show four at a time.
TEST(PhotoPanelRulesTest, PagingStaysOnTheListOverTheFourSizes)
{
    const struct {
        int size, count, code, from, expected;
    } cases[] = {
        // 45 photos in 5 x 4: nine rows, the last page starts at row 8.
        {1, 45, kScrollPageDown, 0, 4},
        {1, 45, kScrollPageDown, 6, 8},
        {1, 45, kScrollPageDown, 8, 8},
        {1, 45, kScrollRowDown, 8, 8},
        {1, 45, kScrollPageUp, 2, 0},
        {1, 45, kScrollRowUp, 0, 0}, // stops at 0 whatever the button's state
        {1, 45, kScrollLastPage, 0, 8},
        {1, 20, kScrollPageDown, 0, 0},
        {1, 0, kScrollLastPage, 0, 0},
        // 4 x 3: twelve rows, last page at 9.
        {2, 45, kScrollPageDown, 8, 9},
        {2, 45, kScrollRowDown, 3, 4},
        // 3 x 2: fifteen rows, last page at 14.
        {3, 45, kScrollPageDown, 12, 14},
        {3, 45, kScrollLastPage, 0, 14},
        // 7 x 5: seven rows, last page at 5.
        {4, 45, kScrollPageDown, 0, 5},
        {4, 45, kScrollRowUp, 5, 4},
        {4, 35, kScrollRowDown, 0, 0},
    };
    for (const auto& c : cases) {
        const SelectPhotoGridTable& t = SelectPhotoGridFor(c.size);
        // The order is photo count, columns, rows; swapping the last two would still compile.
        const PageGeometry g{c.count, t.columns, t.rows};
        EXPECT_EQ(PageScrollTarget(c.code, c.from, g), c.expected)
            << "size " << c.size << " count " << c.count << " code " << c.code << " from " << c.from;
    }
    // The last page of 45 photos in 5 x 4 marks the ninth tenth.
    EXPECT_EQ(ScrollIndicatorTenth(8, PageGeometry{45, 5, 4}), 8);
    // Five photos fill a single row of five, so there is no tenth to mark and the answer is -1
    // rather than 0.
    EXPECT_EQ(ScrollIndicatorTenth(0, PageGeometry{5, 5, 4}), -1) << "one row: all disabled";

    // A delta of 120 is one row and a negative delta goes down the list. From row 7, -360 asks for
    // row 10 and stops at 8; a list of one row answers -1, which is different from staying at row
    // 0.
    const struct {
        int count, delta, from, expected;
    } wheel[] = {
        {45, -120, 0, 1}, {45, 120, 0, 0}, {45, -360, 7, 8}, {45, 240, 3, 1}, {5, -120, 0, -1},
    };
    for (const auto& w : wheel)
        EXPECT_EQ(WheelScrollTarget(w.delta, w.from, PageGeometry{w.count, 5, 4}), w.expected)
            << w.delta << " from " << w.from;
}

// Checks that two functions agree: the row a tenth button leads to, fed back into the indicator,
// has to mark that same button.
TEST(PhotoPanelRulesTest, EveryTenthGoesWhereTheIndicatorThenMarksIt)
{
    for (int size = 1; size <= 4; ++size) {
        // With 45 photos the four sizes give 9, 12, 15 and 7 rows, so the ten-row condition below
        // is met by two sizes and missed by two.
        for (int count : {6, 45, 450, 999}) {
            const SelectPhotoGridTable& t = SelectPhotoGridFor(size);
            const PageGeometry g{count, t.columns, t.rows};
            // Of these counts only 6 in the seven-column grid ends here: one row has nothing to
            // scroll, so a press on a tenth answers -1.
            if (count <= t.columns) {
                EXPECT_EQ(TenthScrollTarget(150, g), -1);
                continue;
            }
            EXPECT_EQ(TenthScrollTarget(150, g), 0) << "the first tenth is the top";
            // The ten buttons have the ids 150 to 159, so b - 150 is the tenth counted from 0.
            for (int b = 150; b <= 159; ++b) {
                const int row = TenthScrollTarget(b, g);
                ASSERT_GE(row, 0);
                EXPECT_LE(row, MaxTopRow(g)) << size << "/" << count << "/" << b;
                // Unless the last page stopped it, the pressed tenth is the marked one once
                // the list has at least ten rows.
                if (row < MaxTopRow(g) && TotalRows(g) >= 10) {
                    // With fewer than ten rows at least two buttons must share a row, and the
                    // indicator can mark just one of them; that is why short lists are left out.
                    EXPECT_EQ(ScrollIndicatorTenth(row, g), b - 150) << size << "/" << count << "/" << b;
                }
            }
        }
    }
}

TEST(PhotoPanelRulesTest, InformationAndLabelTexts)
{
    // From 1024 bytes up the fraction is dropped, so 1536 gives 1KB. Below that up to three
    // decimals stay, without trailing zeros: 500 / 1024 = 0.48828 gives 0.488KB and 768 gives
    // 0.75KB. There is no larger unit, hence 5120KB.
    const struct {
        int bytes;
        const char* text;
    } sizes[] = {{1536, "1KB"}, {500, "0.488KB"}, {768, "0.75KB"}, {1024, "1KB"},
                 {1023, "0.999KB"}, {512, "0.5KB"}, {0, "0KB"}, {5 * 1024 * 1024, "5120KB"}};
    for (const auto& s : sizes)
        EXPECT_EQ(InfoFileSizeText(s.bytes), s.text) << s.bytes;

    // Several codes share a text, and a code outside the table, such as 0 or 12, gives an empty
    // string.
    const struct {
        int type;
        const char* text;
    } types[] = {{1, "NATIVE"}, {2, "BMP"}, {3, "PICT"}, {4, "JPEG"}, {5, "JPEG"}, {7, "JPEG"},
                 {6, "TIFF"}, {8, "TIFF"}, {9, "PNG"}, {10, "PHOTOCD"}, {11, "FLASHPIX"},
                 {12, ""},    {0, ""}};
    for (const auto& t : types)
        EXPECT_STREQ(InfoImageTypeText(t.type), t.text) << t.type;

    // The time is cut off and each separator form ends up as dots; an empty date stays empty.
    EXPECT_EQ(InfoDateText("2004.05.06 07:08:09"), "2004.05.06");
    EXPECT_EQ(InfoDateText("2004:05:06 07:08:09"), "2004.05.06");
    EXPECT_EQ(InfoDateText("2004/05/06"), "2004.05.06");
    EXPECT_EQ(InfoDateText(""), "");

    // Each label is five characters long, padded on the right, so the text keeps its length as the
    // count goes from one digit to three.
    EXPECT_EQ(CopiesLabelText(0), "x 0  ");
    EXPECT_EQ(CopiesLabelText(9), "x 9  ");
    EXPECT_EQ(CopiesLabelText(10), "x 10 ");
    EXPECT_EQ(CopiesLabelText(99), "x 99 ");
    EXPECT_EQ(CopiesLabelText(100), "x 100");
}

// In the test name the literal is broken after \xfa because the following c is a hex digit and
// would otherwise be read as part of the escape.
TEST(PhotoPanelRulesTest, CutsNeverSplitADoubleByteCharacter)
{
    // Set before the cuts, since the code page decides where characters begin: in 932 the bytes
    // 0x82 and 0x93 each open a two-byte character.
    ScopedCodePage sjis(CodePage::Cp932);
    // "ab", two double-byte characters, "c".
    const char name[] = "ab\x82\xa0\x93\xfa" "c.jpg";
    // The limit counts characters, not bytes: three characters are a, b and one double-byte
    // character, four bytes in all.
    EXPECT_EQ(CutToCharacters(name, 3), std::string("ab\x82\xa0"));
    EXPECT_EQ(CutToCharacters(name, 0), "");
    EXPECT_EQ(CutToCharacters(name, 100), std::string(name));
    // Measured in bytes: room for six.
    auto bytes = [](const std::string& s) { return static_cast<int>(s.size()); };
    // The dots take three of the six bytes. The three left would hold ab and a lone lead byte, so
    // the cut falls back to ab; with seven bytes the whole character fits.
    EXPECT_EQ(FitWithEllipsis(name, 6, bytes), "ab...") << "not ab plus half a character";
    EXPECT_EQ(FitWithEllipsis(name, 7, bytes), std::string("ab\x82\xa0..."));
    EXPECT_EQ(FitWithEllipsis(name, 100, bytes), std::string(name));
    // The dots are kept even when the width is smaller than they are, so here the result is longer
    // than the room given.
    EXPECT_EQ(FitWithEllipsis(name, 2, bytes), "...");
}

TEST(PhotoPanelRulesTest, FoldersFitOnTwoLines)
{
    // One unit per byte, so the widths in the table can be counted off the strings.
    auto bytes = [](const std::string& s) { return static_cast<int>(s.size()); };
    // The first line takes as many bytes as fit, even in mid-name. If the rest is too long, its
    // end is shown behind three dots: a width of 10 leaves seven bytes, and 004/may is shortened
    // to start at its slash, while 2004may has no slash and stays whole.
    const struct {
        const char* folder;
        int width;
        const char* first;
        const char* second;
    } cases[] = {
        {"/photos", 10, "/photos", ""},
        {"/home/me/pics", 8, "/home/me", "/pics"},
        {"/home/me/pictures/2004/may", 10, "/home/me/p", ".../may"},
        {"/home/me/pictures/2004may", 10, "/home/me/p", "...2004may"},
    };
    for (const auto& c : cases) {
        const FolderLines lines = FitFolderOnTwoLines(c.folder, c.width, bytes);
        EXPECT_EQ(lines.first, c.first) << c.folder;
        EXPECT_EQ(lines.second, c.second) << c.folder;
        EXPECT_LE(bytes(lines.first), c.width);
        EXPECT_LE(bytes(lines.second), c.width);
    }
    ScopedCodePage sjis(CodePage::Cp932);
    // Four bytes hold the slash, the a and one two-byte character exactly.
    const FolderLines lines = FitFolderOnTwoLines("/a\x82\xa0\x82\xa0\x82\xa0/b", 4, bytes);
    EXPECT_EQ(lines.first, std::string("/a\x82\xa0")) << "never half a character";
}

TEST(PhotoPanelRulesTest, VoiceMemoTakesTheFileNamesExtension)
{
    TempDir dir;
    // The file has no extension but its folder has a dot; looking for the last dot in the whole
    // path would cut the folder's name.
    dir.Write("My.Photos/IMG_1", "");
    dir.Write("cam/DSC1.JPG", "");
    dir.Write("cam/DSC1.WAV", "");
    dir.Write("both/P.jpg", "");
    dir.Write("both/P.wav", "");
    dir.Write("both/P.WAV", "");
    // Where both spellings exist the lower-case .wav is chosen, and it is also the answer when
    // there is no memo at all, so a returned path does not prove that the file exists.
    const struct {
        std::string photo, memo;
    } cases[] = {
        {dir.File("My.Photos/IMG_1"), dir.File("My.Photos/IMG_1.wav")}, // the folder keeps its dot
        {dir.File("cam/DSC1.JPG"), dir.File("cam/DSC1.WAV")},           // only the upper case exists
        {dir.File("both/P.jpg"), dir.File("both/P.wav")},
        {dir.File("none/Q.tif"), dir.File("none/Q.wav")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoiceMemoPath(c.photo.c_str()), c.memo) << c.photo;
}

TEST(PhotoPanelRulesTest, PreviewsFitOrPanToBothEnds)
{
    // A picture fits whole while its longer side is at most twice the shorter: 2000 x 1000 does,
    // 2001 x 1000 does not. The full size brings the shorter side to 440 and cuts the other to
    // whole pixels, so 2001 x 1000 gives 880, not 880.44.
    const struct {
        int w, h;
        bool fits;
        SIZE full;
    } sizes[] = {
        {3000, 2000, true, {660, 440}},  {4000, 1000, false, {1760, 440}},
        {2000, 1000, true, {880, 440}},  {2001, 1000, false, {880, 440}},
        {1000, 4000, false, {440, 1760}}, {3000, 3001, true, {440, 440}},
    };
    for (const auto& c : sizes) {
        EXPECT_EQ(PreviewFitsWhole(c.w, c.h), c.fits) << c.w << "x" << c.h;
        const SIZE full = PreviewFullSize(c.w, c.h);
        EXPECT_EQ(full.cx, c.full.cx) << c.w << "x" << c.h;
        EXPECT_EQ(full.cy, c.full.cy) << c.w << "x" << c.h;
    }

    // A 4000 x 1000 photo read at 1760 x 440 pans sideways from the middle to both ends in
    // steps of 200; the vertical pair has nowhere to go.
    const SIZE wide{1760, 440};
    // The start is the middle of the hidden part: (1760 - 440) / 2 = 660.
    POINT pan = InitialPan(wide);
    EXPECT_EQ(pan.x, 660);
    EXPECT_EQ(pan.y, 0);
    EXPECT_FALSE(PanButtonEnabled(pan, wide, kPanUp, 0));
    EXPECT_FALSE(PanButtonEnabled(pan, wide, kPanDown, 0));
    int steps = 0;
    // The way is 860, 1060, 1260, 1320: the fourth step is cut to 60 at the end. The bound of 100
    // turns a button that stays enabled into a failure instead of an endless loop.
    while (PanButtonEnabled(pan, wide, kPanRightOrDown, 0) && steps < 100) {
        pan = MovePan(pan, wide, kPanRightOrDown, 0);
        ++steps;
    }
    EXPECT_EQ(pan.x, 1320) << "the right end";
    EXPECT_EQ(steps, 4);
    EXPECT_TRUE(PanButtonEnabled(pan, wide, kPanLeftOrUp, 0));
    // The counter runs on from the first loop, so the bound covers both directions together.
    while (PanButtonEnabled(pan, wide, kPanLeftOrUp, 0) && steps < 100) {
        pan = MovePan(pan, wide, kPanLeftOrUp, 0);
        ++steps;
    }
    EXPECT_EQ(pan.x, 0) << "the left end";
    EXPECT_EQ(MovePan(pan, wide, kPanLeftOrUp, 0).x, 0) << "never beyond";

    // Turned by 90 degrees the picture stands 440 x 1760 and 100/103 move along it.
    const SIZE tall{440, 1760};
    // The last argument of the pan calls is the turn. At 90 the buttons swap axes, so
    // right-or-down now changes y and the up button has nowhere to go.
    pan = InitialPan(tall);
    EXPECT_EQ(pan.y, 660);
    EXPECT_EQ(MovePan(pan, tall, kPanRightOrDown, 90).y, 860);
    EXPECT_FALSE(PanButtonEnabled(pan, tall, kPanUp, 90));
    EXPECT_EQ(MovePan(pan, tall, kPanDown, 180).y, 860) << "180 keeps the axes";
    // A step is half the shorter side unless that side is the preview's 440.
    EXPECT_EQ(MovePan(POINT{0, 0}, SIZE{1000, 600}, kPanRightOrDown, 0).x, 300);
}

// The record starts zeroed, so fields other than these four cannot carry anything over between
// cases.
PhotoRecord RecordWith(const PhotoCorrection& c, int userRotation, int rotation, int choice)
{
    PhotoRecord r{};
    r.correction = c;
    r.userRotation = userRotation;
    r.rotation = rotation;
    r.dialogChoice = choice;
    return r;
}

// Runs all 3600 combinations of settings, turn and stored choice through load and read, with no
// rule applied in between, so a setting lost in either direction shows up here.
TEST(PhotoPanelRulesTest, EveryCorrectionSettingRoundTripsThroughTheDialog)
{
    for (int kind = 0; kind <= 2; ++kind)
        for (int option = 0; option <= 1; ++option)
            for (int enhance = 0; enhance <= 1; ++enhance)
                for (int brightness = -2; brightness <= 2; ++brightness)
                    for (int scene = 0; scene <= 2; ++scene)
                        for (int turn = -1; turn < 4; ++turn)
                            for (int choice : {0, 4, 5, 6}) {
                                const PhotoCorrection c{kind, option, enhance, brightness, scene};
                                const bool manual = turn >= 0;
                                // A turn of -1 stands for no manual rotation. The rotation is then
                                // 0, as reading an unticked box gives 0 and another value could
                                // not come back.
                                PhotoRecord r = RecordWith(c, manual, manual ? turn * 90 : 0, choice);
                                CorrectionControls controls;
                                LoadCorrectionControls(&r, true, &controls);
                                // Copied after loading, because loading takes the record by
                                // pointer and may change its dialogChoice.
                                PhotoRecord back = r;
                                ReadCorrectionControls(controls, &back);
                                const PhotoCorrection& b = back.correction;
                                const bool same = b.kind == kind && b.option == option &&
                                                  b.enhance == enhance && b.brightness == brightness &&
                                                  b.sceneMode == scene && back.rotation == r.rotation;
                                EXPECT_TRUE(same) << kind << option << enhance << brightness << scene
                                                  << " turn " << turn << " choice " << choice;
                                EXPECT_EQ(controls.Checked(kCorrManualRotation), manual);
                            }
}

TEST(PhotoPanelRulesTest, CorrectionControlsFollowTheirRules)
{
    // Kind 2 marks the camera button and names it as the copy's choice.
    PhotoRecord r = RecordWith(PhotoCorrection{2, 0, 1, 1, 0}, 0, 0, 0);
    CorrectionControls c;
    LoadCorrectionControls(&r, true, &c);
    EXPECT_EQ(r.dialogChoice, 3);
    EXPECT_TRUE(c.Checked(kCorrCamera));
    EXPECT_FALSE(c.Enabled(kCorrEnhance));
    EXPECT_FALSE(c.Enabled(kCorrBrightness));
    EXPECT_FALSE(c.Enabled(kCorrSceneBox));
    EXPECT_FALSE(c.Enabled(kCorrOption));
    EXPECT_FALSE(c.Enabled(kCorrBrightnessSlider));

    // A photo without print-matching data cannot choose the camera's data.
    r = RecordWith(PhotoCorrection{0, 1, 0, 0, 0}, 0, 0, 0);
    // The second argument tells whether the photo has the camera's data; false disables that
    // button while the other settings load as usual.
    LoadCorrectionControls(&r, false, &c);
    EXPECT_FALSE(c.Enabled(kCorrCamera));
    EXPECT_FALSE(c.Enabled(kCorrOption)) << "the option belongs to kind 1";
    EXPECT_TRUE(c.Checked(kCorrOption)) << "and keeps its check while unavailable";
    EXPECT_FALSE(c.Enabled(kCorrBrightnessSlider)) << "brightness box not ticked";

    // Ticking the scene box marks kind 1 and scene 1.
    c.checked[kCorrSceneBox] = true;
    // The order copies a click: the box changes first, then the rules run with the id of the
    // control that changed.
    ApplyCorrectionRules(&c, kCorrSceneBox);
    EXPECT_EQ(CorrectionKindOf(c), 1);
    EXPECT_TRUE(c.Checked(kCorrScene1));
    EXPECT_TRUE(c.Enabled(kCorrOption));
    // The brightness box enables its slider.
    c.checked[kCorrBrightness] = true;
    c.slider = -1;
    ApplyCorrectionRules(&c, kCorrBrightness);
    EXPECT_TRUE(c.Enabled(kCorrBrightnessSlider));
    // Manual rotation: ticking enables the turns and marks 0; a turn then reads back; clearing
    // the box gives rotation 0.
    EXPECT_FALSE(c.Enabled(kCorrRotation0 + 1));
    c.checked[kCorrManualRotation] = true;
    ApplyCorrectionRules(&c, kCorrManualRotation);
    EXPECT_TRUE(c.Checked(kCorrRotation0));
    EXPECT_TRUE(c.Enabled(kCorrRotation0 + 3));
    // The offset from kCorrRotation0 counts quarter turns, so 3 is read back as 270.
    c.Mark(kCorrRotation0 + 3);
    ReadCorrectionControls(c, &r);
    EXPECT_EQ(r.rotation, 270);
    EXPECT_EQ(r.correction.kind, 1);
    EXPECT_EQ(r.correction.sceneMode, 1);
    EXPECT_EQ(r.correction.brightness, -1);
    c.checked[kCorrManualRotation] = false;
    ApplyCorrectionRules(&c, kCorrManualRotation);
    ReadCorrectionControls(c, &r);
    EXPECT_EQ(r.rotation, 0);
    EXPECT_FALSE(c.Enabled(kCorrRotation0));

    // The two kind groups: the later reading rules win whatever the other group holds.
    CorrectionControls k;
    // The rules are not run on these controls: Mark clears just the other members of its own
    // group, so both groups can hold a mark at once. The scene mark then beats the automatic one,
    // and the camera mark beats the scene.
    k.Mark(kCorrAutomatic);
    k.Mark(kCorrWithScene);
    EXPECT_EQ(CorrectionKindOf(k), 1);
    k.Mark(kCorrCamera);
    EXPECT_FALSE(k.Checked(kCorrAutomatic)) << "3413 and 3409 share a group";
    EXPECT_TRUE(k.Checked(kCorrWithScene)) << "3407 and 3408 are a group of their own";
    EXPECT_EQ(CorrectionKindOf(k), 2);
}

} // namespace
