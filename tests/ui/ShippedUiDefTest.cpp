// Tests of our shipped ui.def: every panel and control the program addresses exists with the
// kind it expects, every picture it names exists, and a screenshot of each panel is written.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "UiTestSupport.h"
#include "ui/UiDefFile.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace fs = std::filesystem;

namespace
{
// Points into the source tree, so the tests read the configuration as it stands there and not a
// copy made by the build.
const fs::path kConfig = fs::path(KESTROVA_SOURCE_DIR) / "data" / "Config";

// One row of the table below. It stands for each pairing of its panels with its ids, all of the
// one kind, so a row may only join panels that share the whole id list.
struct Expect {
    std::vector<int> panels;
    std::vector<int> ids;
    int kind;
};

// Both ends are included: Range(100, 103) gives 100, 101, 102 and 103. With first greater than
// last the result is empty, and a table row built from that alone would check nothing.
std::vector<int> Range(int first, int last)
{
    std::vector<int> v;
    for (int i = first; i <= last; ++i)
        v.push_back(i);
    return v;
}

// Appends the lists in the order given and keeps duplicates; an id listed twice is merely checked
// twice.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

// gtest builds a new fixture for each test, so a panel shown or moved in one test leaves no trace
// in the next. The window is declared before the UtilUI that receives its address, so it is
// constructed first and destroyed last.
class ShippedUiDef : public ::testing::Test
{
  protected:
    // Load errors are not checked here but in BuildsWithoutErrors; when many tests fail at once,
    // look at that one first. The path is a temporary, so its c_str() is valid only until the
    // constructor returns.
    void SetUp() override { ui = std::make_unique<UtilUI>(&window, (kConfig / "ui.def").c_str()); }
    FakeWindow window;
    std::unique_ptr<UtilUI> ui;
};

// The panels that carry buttons 5 to 9, as the first row of the expectations demands.
const std::vector<int> kFullPanels = {2, 3, 4, 31, 8, 9, 10, 32, 13, 15, 16, 18, 35};
// Used twice: the expectations want texts 289 and 291 and image 290 on each of these, and the
// screenshot test pushes them over panel 13. A new message panel therefore belongs here, and in
// one of the two button rows at the end of the expectations if it has buttons.
const std::vector<int> kMessages = {14, 22, 36, 46, 47, 48, 49, 50, 51, 52,
                                    54, 55, 56, 58, 59, 61, 64, 65, 66};
} // namespace

TEST_F(ShippedUiDef, BuildsWithoutErrors)
{
    EXPECT_EQ(ui->GetErrorFlags(), 0);
    EXPECT_GE(ui->PanelCount(), 65);
    EXPECT_EQ(ui->PanelCount(), UI_PANEL_COUNT);
    EXPECT_EQ(ui->AreaSize().cx, 780);
    EXPECT_EQ(ui->AreaSize().cy, 550);
    // Panel numbers start at 1, so the loop runs up to and including the count. Unused numbers
    // must pass too, which they do by holding a single empty text.
    for (int n = 1; n <= ui->PanelCount(); ++n)
        EXPECT_GT(ui->GetControlCount(n), 0) << n;
    EXPECT_FALSE(ui->GetString("cap235").empty());
}

TEST_F(ShippedUiDef, EveryAddressedControlExistsWithItsKind)
{
    const std::vector<int> grids = {2, 3, 4, 31};
    const std::vector<int> editGrids = {8, 9, 10, 32};
    const std::vector<int> bothGrids = Join({grids, editGrids});
    const std::vector<int> frames = {25, 26, 27, 33};
    const Expect expects[] = {
        // common buttons of the full panels
        {kFullPanels, {5, 6, 7, 8, 9}, UI_PUSHBUTTON},
        {bothGrids, Join({{10, 11, 12, 13}, Range(100, 103), Range(150, 159)}), UI_PUSHBUTTON},
        {grids, Range(1200, 1203), UI_PUSHBUTTON},
        {{5}, {1500}, UI_PUSHBUTTON},
        {editGrids, {3500, 3501, 1900, 3502, 3503, 3504, 270}, UI_PUSHBUTTON},
        {editGrids, Join({{24}, Range(250, 261)}), UI_TEXT},
        {{8}, {262}, UI_TEXT},
        {frames, {210, 211}, UI_TEXT},
        {{11}, {2100, 2101, 1, 2}, UI_PUSHBUTTON},
        {{11}, {292}, UI_TEXT},
        {{12}, Range(1200, 1203), UI_PUSHBUTTON},
        {{24}, {3413, 3407, 3408, 3409, 3428, 3427, 3403, 3404, 3405, 3406}, UI_RADIOBUTTON},
        {{24}, {3410, 3420, 3421, 3426, 3412, 3417, 3402}, UI_CHECKBOX},
        {{24}, {3430}, UI_SLIDER},
        {{24}, {100, 103, 200, 203, 101, 102, 3401, 3414, 3416, 3400, 7}, UI_PUSHBUTTON},
        {{24}, {25}, UI_TEXT},
        {{13},
         Join({{5, 6, 7, 8, 9, 10, 11, 13},
               Range(100, 103),
               Range(200, 203),
               {300, 303, 402, 401, 2350, 2351}}),
         UI_PUSHBUTTON},
        {{13}, {53, 73, 138, 139}, UI_TEXT},
        {{13}, Join({Range(2300, 2306), Range(2320, 2326)}), UI_RADIOBUTTON},
        {{13}, {2330}, UI_CHECKBOX},
        {{35}, {3, 152, 158, 159, 160}, UI_TEXT},
        {{35}, Join({Range(100, 103), {4553, 4554}}), UI_PUSHBUTTON},
        {{35},
         Join({Range(4500, 4506), Range(4520, 4528), Range(4530, 4532), {4550, 4551}}),
         UI_RADIOBUTTON},
        {{35}, {4552}, UI_CHECKBOX},
        {{16}, {3, 24, 25}, UI_TEXT},
        {{16},
         Join({Range(8, 13), {100, 103, 203, 200, 101, 102, 202, 201}, Range(2600, 2603)}),
         UI_PUSHBUTTON},
        {{16}, {2700}, UI_CHECKBOX},
        {{23}, {62}, UI_EDIT},
        {{23}, {3300, 3301}, UI_PUSHBUTTON},
        {{29}, Range(3300, 3303), UI_PUSHBUTTON},
        {{28}, Join({Range(3800, 3806), {3809}}), UI_RADIOBUTTON},
        {{28}, {3807}, UI_CHECKBOX},
        {{28}, {3813, 3814, 2610, 2611}, UI_PUSHBUTTON},
        {{19}, {2900, 2901, 2610, 2611}, UI_PUSHBUTTON},
        {{19}, Join({Range(2902, 2907), {2914}}), UI_CHECKBOX},
        {{19}, Join({Range(2908, 2913), Range(2916, 2919)}), UI_RADIOBUTTON},
        {{20}, Range(3000, 3010), UI_RADIOBUTTON},
        {{20}, {3011, 3012, 2620, 2621}, UI_PUSHBUTTON},
        {{20}, {88}, UI_TEXT},
        {{20}, {64}, UI_EDIT},
        {{21}, {3100}, UI_CHECKBOX},
        {{21}, {3105, 3106}, UI_EDIT},
        {{21}, Range(3101, 3104), UI_RADIOBUTTON},
        {{21}, {3107}, UI_PUSHBUTTON},
        {{15}, {3, 101, 109, 112, 1517, 1518}, UI_TEXT},
        {{15}, Join({Range(5, 13), {1500, 2800}}), UI_PUSHBUTTON},
        {{15}, Join({Range(1501, 1508), Range(1520, 1525), {1510, 1511}}), UI_RADIOBUTTON},
        {{15}, {1509}, UI_CHECKBOX},
        {{15}, {1512, 1513, 1514}, UI_EDIT},
        {{18}, {3}, UI_TEXT},
        {{18}, {1500, 2800}, UI_PUSHBUTTON},
        {{17}, Join({Range(2700, 2707), {2712, 2713, 2714}}), UI_RADIOBUTTON},
        {{17}, {2708, 2709}, UI_CHECKBOX},
        {{17}, {52, 53}, UI_EDIT},
        {{17}, {352}, UI_TEXT},
        {{17}, {2710, 2711, 7}, UI_PUSHBUTTON},
        {{30}, {1, 2}, UI_PUSHBUTTON},
        {{42}, Join({Range(5200, 5211), {2}}), UI_PUSHBUTTON},
        {{42}, {289, 291}, UI_TEXT},
        {{62}, {2}, UI_PUSHBUTTON},
        {kMessages, {289, 291}, UI_TEXT},
        {kMessages, {290}, UI_IMAGE},
        {{47}, Range(291, 296), UI_TEXT},
        {{55}, {293, 294}, UI_TEXT},
        {{66}, Range(291, 294), UI_TEXT},
        {{22, 36, 52, 54, 55, 56, 58, 59}, {1, 2}, UI_PUSHBUTTON},
        {{46, 47, 48, 49, 50, 51, 61, 64, 65, 66}, {1}, UI_PUSHBUTTON},
    };
    // EXPECT rather than ASSERT, so that one run reports every mismatch. The bothGrids row, for
    // example, makes 8 panels times 18 ids, 144 checks.
    for (const auto& e : expects)
        for (int p : e.panels)
            for (int id : e.ids)
                EXPECT_EQ(ui->GetControlType(p, id), e.kind) << "panel " << p << " control " << id;
    // The number labels of every grid cell, and the copies labels of the edit grids.
    const struct {
        // Cells are counted from 0, so 20 cells use label indexes 0 to 19. The plain grid and the
        // edit grid of one size have the same count.
        int panel, cells;
        bool copies;
    } grid[] = {{2, 20, false}, {3, 12, false}, {4, 6, false}, {31, 35, false},
                {8, 20, true},  {9, 12, true},  {10, 6, true}, {32, 35, true}};
    for (const auto& g : grid)
        for (int k = 0; k < g.cells; ++k) {
            EXPECT_EQ(ui->GetControlType(g.panel, UiGridLabelId(k)), UI_TEXT)
                << g.panel << " " << k;
            if (g.copies) {
                EXPECT_EQ(ui->GetControlType(g.panel, UiGridCopiesLabelId(k)), UI_TEXT)
                    << g.panel << " " << k;
            }
        }
    // The loop above looks at kinds only, and on the edit grids both labels are texts, so number
    // and copies ids swapped by the helpers would pass there. These fixed values for cell 13 pin
    // down which id is which.
    EXPECT_EQ(UiGridLabelId(13), 223);
    EXPECT_EQ(UiGridCopiesLabelId(13), 221);
    // The DPOF opening has a panel of its own, without the information dialog's buttons.
    EXPECT_NE(UI_PANEL_DPOF_OPENING, UI_PANEL_EDIT_INFO);
    // Type 0 is what is expected for an id the panel does not have.
    EXPECT_EQ(ui->GetControlType(UI_PANEL_DPOF_OPENING, 1200), 0);
    // Ids are unique within each panel.
    for (int n = 1; n <= ui->PanelCount(); ++n) {
        // The set starts afresh for each panel, since the same id may well appear on several
        // panels. The second insertion of an id returns false, which fails the check and names the
        // duplicate.
        std::set<int> seen;
        for (const auto& c : ui->GetPanel(n)->controls) {
            if (c) {
                EXPECT_TRUE(seen.insert(c->id).second) << "panel " << n << " id " << c->id;
            }
        }
    }
    // Radio buttons of the config panel sit in groups by meaning.
    const UiControl* small = ui->GetControl(17, 2700);
    // Ids 2700 and 2712 lie apart yet must share a group, while 2703, much nearer to 2700, must
    // not. Grouping thus cannot be read off from neighbouring ids.
    const UiControl* tiny = ui->GetControl(17, 2712);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(small->group, tiny->group);
    EXPECT_NE(small->group, ui->GetControl(17, 2703)->group);
}

TEST_F(ShippedUiDef, EveryNamedPictureExists)
{
    int checked = 0;
    for (int n = 1; n <= ui->PanelCount(); ++n)
        for (const auto& c : ui->GetPanel(n)->controls) {
            if (!c)
                continue;
            // An image uses its first picture slot only; controls of other kinds have all seven
            // looked at.
            const int count = c->kind == UI_IMAGE ? 1 : 7;
            for (int i = 0; i < count; ++i) {
                // An empty slot names no picture, and an image with a nonzero memory field is not
                // looked up by name.
                if (c->pictures[i][0] == '\0' || (c->kind == UI_IMAGE && c->memory != 0))
                    continue;
                const bool button = c->kind != UI_IMAGE;
                EXPECT_NE(ui->GetPicture(c->pictures[i], button), nullptr)
                    << "panel " << n << " control " << c->id << " picture " << c->pictures[i];
                // Counts the names looked up, so that the lower bound after the loops fails if the
                // panels came out empty and nothing was really tested.
                ++checked;
            }
        }
    EXPECT_GT(checked, 500);
    // Pictures the program opens by name.
    for (int k = 1; k <= 12; ++k)
        for (const char* suffix : {".BMP", "D.BMP"}) {
            // The longest name made here, ITM_PAM_12D.BMP, takes 16 bytes with its terminator. The
            // number is padded to two digits, so the first pair is ITM_PAM_01.BMP and
            // ITM_PAM_01D.BMP.
            char name[32];
            std::snprintf(name, sizeof name, "ITM_PAM_%02d%s", k, suffix);
            EXPECT_TRUE(fs::exists(kConfig / "button" / name)) << name;
        }
    for (const char* name : {"CEK_A_IT.tga", "BLKICON.bmp", "DLI_ERRO.BMP"})
        EXPECT_NE(ui->GetPicture(name, false), nullptr) << name;
}

TEST_F(ShippedUiDef, ValuesStayWithinTheReaderLimits)
{
    // Binary mode leaves a carriage return in the line, so it counts towards the lengths below. If
    // the file cannot be opened, the loop never runs and the line count at the end fails the test.
    std::ifstream in(kConfig / "ui.def", std::ios::binary);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        EXPECT_LE(line.size(), UiDefFile::kMaxLine - 1) << number;
        const size_t eq = line.find('=');
        // Section headings, comments and lines without an equals sign are held to the line limit
        // only.
        if (line.empty() || line[0] == '[' || line[0] == ';' || eq == std::string::npos)
            continue;
        EXPECT_LE(eq, UiDefFile::kMaxKey - 1) << number;
        // For "ab=cde" the size is 6 and eq is 2, which gives a key of 2 and a value of 6 - 2 - 1
        // = 3. Blanks around the sign count as well.
        EXPECT_LE(line.size() - eq - 1, UiDefFile::kMaxValue - 1) << number;
    }
    EXPECT_GT(number, 500);
}

TEST_F(ShippedUiDef, PhotoGridsOfTheProgramSettingsMatchThePanels)
{
    const fs::path cfg = kConfig / "VRKS3.CFG";
    if (!fs::exists(cfg))
        GTEST_SKIP() << "no VRKS3.CFG";
    UiDefFile settings;
    ASSERT_TRUE(settings.Load(cfg.string()));
    // A missing key reads as -1.
    auto get = [&](const std::string& key) {
        return std::atoi(settings.Get("SelectPhoto", key, "-1").c_str());
    };
    const struct {
        const char* size;
        int panel, editPanel;
    } grids[] = {{"Small", 2, 8}, {"Medium", 3, 9}, {"Large", 4, 10}, {"Tiny", 31, 32}};
    for (const auto& g : grids) {
        const std::string k = std::string("Thumbnail") + g.size;
        const int cell = get(k + "SizeX"), gapX = get(k + "GapX"), gapY = get(k + "GapY");
        const int startX = get(k + "StartPosX"), startY = get(k + "StartPosY");
        const int cols = get(k + "UnitX"), rows = get(k + "UnitY");
        ASSERT_GT(cols * rows, 0) << g.size;
        for (int panel : {g.panel, g.editPanel})
            for (int i = 0; i < cols * rows; ++i) {
                // Each number label lies just below its cell, inside the gap to the next row.
                const UiControl* label = ui->GetControl(panel, UiGridLabelId(i));
                ASSERT_NE(label, nullptr) << g.size << " " << i;
                // Cells run row by row: with 5 columns, index 7 is column 2 of row 1. The pitch is
                // cell plus gap. SizeX serves as the height too, so the check takes the cells to
                // be square.
                const int left = startX + (i % cols) * (cell + gapX);
                const int bottom = startY + (i / cols) * (cell + gapY) + cell;
                EXPECT_EQ(label->rect.left, left) << g.size << " " << i;
                EXPECT_GE(label->rect.top, bottom) << g.size << " " << i;
                EXPECT_LE(label->rect.bottom, bottom + gapY) << g.size << " " << i;
            }
    }
    // The loader writes the file count and draws its bar where no control of a grid panel is.
    const POINT count{get("FileCountPosX"), get("FileCountPosY")};
    const RECT bar{get("FileCountProgressBarRectLeft"), get("FileCountProgressBarRectTop"),
                   get("FileCountProgressBarRectRight"), get("FileCountProgressBarRectBottom")};
    for (int panel : {2, 3, 4, 31})
        for (const auto& c : ui->GetPanel(panel)->controls) {
            if (!c || c->kind == UI_IMAGE)
                continue;
            const RECT r = c->rect;
            // Tests the point where the count's text starts, with right and bottom edges
            // exclusive.
            const bool hitsCount =
                count.x >= r.left && count.x < r.right && count.y >= r.top && count.y < r.bottom;
            const bool hitsBar = bar.left < r.right && r.left < bar.right && bar.top < r.bottom &&
                                 r.top < bar.bottom;
            EXPECT_FALSE(hitsCount || hitsBar) << "panel " << panel << " control " << c->id;
        }
}

namespace
{
// Edges that merely touch do not overlap: a rectangle ending at 613 and another starting at 613
// give 613 < 613, which is false.
bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
// Asked before Overlap because a rectangle of no width or height can still satisfy Overlap when it
// lies strictly inside another.
bool Drawn(const UiControl& c)
{
    return c.rect.right > c.rect.left && c.rect.bottom > c.rect.top;
}
} // namespace

// The edit panels draw the photo information from text 250's top left down to y 350, and the
// information and correction dialogs draw 440 x 440 previews: no control may sit in those.
TEST_F(ShippedUiDef, PhotoInformationAndPreviewsHaveRoomOfTheirOwn)
{
    const RECT preview12{173, 53, 613, 493};
    for (int grid : {8, 9, 10, 32}) {
        const UiControl* first = ui->GetControl(grid, 250);
        ASSERT_NE(first, nullptr) << grid;
        // Reaches to 780, the width of the panel area, so anything to the right of the texts
        // counts as well.
        const RECT block{first->rect.left, first->rect.top, 780, 350};
        EXPECT_GE(block.left, preview12.right) << "beside the information dialog's preview";
        for (const auto& c : ui->GetPanel(grid)->controls) {
            if ((c->id >= 250 && c->id <= 262) || c->kind == UI_IMAGE)
                continue; // the block's own texts and the backdrop
            EXPECT_FALSE(Drawn(*c) && Overlap(c->rect, block)) << grid << " control " << c->id;
        }
        // Images are not exempt here, unlike the grid's own backdrop: the dialog is laid over the
        // grid panel, so its background would hide the block too.
        for (const auto& c : ui->GetPanel(12)->controls)
            EXPECT_FALSE(Drawn(*c) && Overlap(c->rect, block)) << "dialog 12 covers the block: "
                                                              << c->id;
    }
    // Drawn is not asked here, so even a control of no size fails if it lies strictly inside the
    // preview.
    for (const auto& c : ui->GetPanel(12)->controls) {
        if (c->kind != UI_IMAGE)
            EXPECT_FALSE(Overlap(c->rect, preview12)) << "dialog 12 control " << c->id;
    }
    const RECT preview24{15, 48, 455, 488};
    for (const auto& c : ui->GetPanel(24)->controls) {
        if (c->kind != UI_IMAGE)
            EXPECT_FALSE(Overlap(c->rect, preview24)) << "dialog 24 control " << c->id;
    }
    // At rotation 0 the pan buttons 100 and 103 move sideways, 200 and 203 up and down.
    const RECT r100 = ui->GetControl(24, 100)->rect, r103 = ui->GetControl(24, 103)->rect;
    const RECT r200 = ui->GetControl(24, 200)->rect, r203 = ui->GetControl(24, 203)->rect;
    // Together these fix the places: 100 left of 103 in one row, 200 above 203 in one column.
    EXPECT_EQ(r100.top, r103.top);
    EXPECT_LT(r100.left, r103.left);
    EXPECT_EQ(r200.left, r203.left);
    EXPECT_LT(r200.top, r203.top);
}

TEST_F(ShippedUiDef, ScreenshotsOfEveryPanel)
{
    const fs::path out = fs::path(KESTROVA_BINARY_DIR) / "artifacts" / "ui";
    fs::create_directories(out);
    // The panel each overlay is shown over.
    auto baseOf = [](int n) {
        // Returns 0 for a panel that is shown by itself. Message panels never get here, as the
        // caller gives them panel 13 first. Each selection frame goes over the plain grid of its
        // own size.
        switch (n) {
        case 5:
        case 17:
        case 30:
        case 25:
            return 2;
        case 26:
            return 3;
        case 27:
            return 4;
        case 33:
            return 31;
        case 11:
        case 12: // leaves the grid panel's information block visible
            return 8;
        case 19:
        case 20:
        case 21:
        case 23:
        case 28:
        case 29:
            return 16;
        case 42:
        case 44:
        case 45:
            return 15;
        default:
            return 0;
        }
    };
    std::set<int> messages(kMessages.begin(), kMessages.end());
    int written = 0;
    for (int n = 1; n <= ui->PanelCount(); ++n) {
        const UiPanel* p = ui->GetPanel(n);
        if (p->controls.size() == 1 && p->controls[0]->kind == UI_TEXT &&
            p->controls[0]->caption.empty())
            continue; // a number no panel uses
        // Clears what the previous panel left on the canvas, which would otherwise show wherever
        // the next one draws nothing.
        std::memset(ui->Canvas().pixels, 0, ui->Canvas().header.biSizeImage);
        const int base = messages.count(n) ? 13 : baseOf(n);
        if (base != 0) {
            ASSERT_EQ(ui->ShowPanel(base, 0), 1) << base;
            if (n == 25 || n == 26 || n == 27 || n == 33) {
                // over the second cell of its grid: (cell.left - 8, cell.top - 31)
                const UiControl* label = ui->GetControl(base, UiGridLabelId(1));
                const int cell = n == 25 ? 80 : n == 26 ? 120 : n == 27 ? 160 : 60;
                // The label starts one pixel below its cell, so its top less 1 less the cell
                // height is the cell's top. For panel 25 and a label at (200, 300) this gives x
                // 192 and y 300 - 1 - 80 - 31 = 188. The move comes before the push so that the
                // frame is drawn in its new place.
                ui->MovePanel(n, {label->rect.left - 8, label->rect.top - 1 - cell - 31}, 0);
            }
            ASSERT_EQ(ui->PushPanel(n, 0), 1) << n;
        } else {
            ASSERT_EQ(ui->ShowPanel(n, 0), 1) << n;
        }
        char name[32];
        std::snprintf(name, sizeof name, "panel%04d.png", n);
        EXPECT_TRUE(WritePng(ui->Canvas(), out / name));
        ++written;
    }
    // Unused numbers write no file, so this bound notices when too many panels turn into such
    // placeholders. The pictures themselves are not compared with anything; they are there to be
    // looked at.
    EXPECT_GE(written, 50);
}
