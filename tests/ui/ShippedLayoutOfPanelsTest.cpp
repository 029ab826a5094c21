// Where things are drawn on the shipped panels: what the program draws by itself (the loader's
// count, layout thumbnails, the selection frame, one panel over another) keeps clear of the
// controls around it, and captions fit their buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "common/DibImage.h"
#include "imaging/UtilImageFile.h"
#include "ui/UiDefFile.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace fs = std::filesystem;

namespace
{
const fs::path kConfig = fs::path(KESTROVA_SOURCE_DIR) / "data" / "Config";

class ShippedPanelLayout : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ui = std::make_unique<UtilUI>(&window, (kConfig / "ui.def").c_str());
        ASSERT_EQ(0, ui->GetErrorFlags());
        ASSERT_TRUE(settings.Load((kConfig / "VRKS3.CFG").string()));
    }
    int Setting(const char* section, const std::string& key)
    {
        return std::atoi(settings.Get(section, key, "-1").c_str());
    }
    RECT Rect(int panel, int control)
    {
        const UiControl* c = ui->GetControl(panel, control);
        EXPECT_NE(nullptr, c) << panel << "/" << control;
        return c ? c->rect : RECT{};
    }
    // The union of a panel's control rectangles: what it covers when pushed over another.
    RECT Area(int panel)
    {
        RECT a{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const auto& c : ui->GetPanel(panel)->controls) {
            if (!c || c->rect.right <= c->rect.left)
                continue;
            a = RECT{std::min(a.left, c->rect.left), std::min(a.top, c->rect.top),
                     std::max(a.right, c->rect.right), std::max(a.bottom, c->rect.bottom)};
        }
        return a;
    }

    FakeWindow window;
    std::unique_ptr<UtilUI> ui;
    UiDefFile settings;
};
} // namespace

TEST_F(ShippedPanelLayout, TheLoadersCountIsDrawnBelowTheTitleBar)
{
    const int y = Setting("SelectPhoto", "FileCountPosY");
    const int barTop = Setting("SelectPhoto", "FileCountProgressBarRectTop");
    const UiFont* font = ui->GetFont(1);
    ASSERT_NE(nullptr, font);
    const SIZE text = ui->MeasureText(font, "999 / 999", 9);
    for (int panel : {UI_PANEL_SELECT_PHOTO, UI_PANEL_SELECT_PHOTO_MEDIUM,
                      UI_PANEL_SELECT_PHOTO_LARGE, UI_PANEL_SELECT_PHOTO_TINY}) {
        SCOPED_TRACE(panel);
        // The title text spans the title bar.
        EXPECT_GE(y, Rect(panel, 3).bottom);
        EXPECT_LE(y + text.cy, barTop);
        EXPECT_LE(Setting("SelectPhoto", "FileCountProgressBarRectBottom"),
                  Rect(panel, CMD_GOTO_SELECTPHOTO).top);
    }
}

TEST_F(ShippedPanelLayout, StepButtonsAreAllThereAndTheirCaptionsFit)
{
    for (int panel : {2, 3, 4, 31, 8, 9, 10, 32, UI_PANEL_SELECT_LAYOUT, UI_PANEL_PRINT,
                      UI_PANEL_LAYOUT_OPTION}) {
        for (int step = CMD_GOTO_SELECTPHOTO; step <= CMD_GOTO_PRINT; ++step) {
            SCOPED_TRACE(std::to_string(panel) + "/" + std::to_string(step));
            const UiControl* c = ui->GetControl(panel, step);
            ASSERT_NE(nullptr, c);
            ASSERT_EQ(UI_PUSHBUTTON, c->kind);
            const SIZE text = ui->MeasureText(c->font, c->caption.c_str(), c->caption.size());
            // Some room on each side, so that no caption touches its button's edge.
            EXPECT_LE(text.cx + 8, c->rect.right - c->rect.left) << c->caption;
        }
    }
}

TEST_F(ShippedPanelLayout, LayoutThumbnailsKeepClearOfTheArrowsAboveAndBelowThem)
{
    // The tallest thumbnail a shipped layout names; the panel centres it on its cell.
    int tallest = 0;
    for (const auto& e : fs::directory_iterator(kConfig / "KVT" / "thumb")) {
        DibImage picture;
        if (LoadImageDib(e.path().c_str(), &picture, nullptr) != 0)
            continue;
        tallest = std::max(tallest, std::abs(picture.header.biHeight));
        FreeDibImage(&picture);
    }
    ASSERT_GT(tallest, 0);
    const int rows = Setting("SelectLayout", "LayoutUnitY");
    ASSERT_GT(rows, 0);
    const RECT first = Rect(UI_PANEL_SELECT_LAYOUT, 2320);
    const RECT last = Rect(UI_PANEL_SELECT_LAYOUT, 2320 + rows - 1);
    const int firstTop = (first.top + first.bottom) / 2 - tallest / 2;
    const int lastBottom = (last.top + last.bottom) / 2 + (tallest + 1) / 2;
    for (int up : {200, 201})
        EXPECT_GE(firstTop, Rect(UI_PANEL_SELECT_LAYOUT, up).bottom) << up;
    for (int down : {202, 203})
        EXPECT_LE(lastBottom, Rect(UI_PANEL_SELECT_LAYOUT, down).top) << down;
}

TEST_F(ShippedPanelLayout, TheSelectionFrameTakesInTheLabelsUnderItsCell)
{
    const struct {
        const char* size;
        int grid, frame;
    } grids[] = {{"Small", 8, 25}, {"Medium", 9, 26}, {"Large", 10, 27}, {"Tiny", 32, 33}};
    for (const auto& g : grids) {
        SCOPED_TRACE(g.size);
        const std::string k = std::string("Thumbnail") + g.size;
        const int cell = Setting("SelectPhoto", k + "SizeY");
        const int gapY = Setting("SelectPhoto", k + "GapY");
        const int top = Setting("SelectPhoto", k + "StartPosY");
        // The panel lays the frame at the cell's top - 31.
        const RECT frame = Rect(g.frame, 1);
        const int frameBottom = top - 31 + frame.bottom;
        for (int label : {UiGridLabelId(0), UiGridCopiesLabelId(0)})
            EXPECT_GE(frameBottom, Rect(g.grid, label).bottom) << label;
        EXPECT_LE(frameBottom, top + cell + gapY) << "clear of the next row";
        // Nothing of the frame covers the labels under the cell of the row above (a cell of
        // the second row, the frame laid over it as over any cell).
        const int columns = Setting("SelectPhoto", k + "UnitX");
        ASSERT_GT(columns, 0);
        const int secondRowTop = top + cell + gapY;
        RECT area{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const auto& c : ui->GetPanel(g.frame)->controls)
            if (c && c->rect.bottom > c->rect.top)
                area.top = std::min(area.top, c->rect.top);
        for (int label : {UiGridLabelId(0), UiGridCopiesLabelId(0)})
            EXPECT_GE(secondRowTop - 31 + area.top, Rect(g.grid, label).bottom) << label;
        // Its number and copies stand where the grid writes the cell's own.
        const RECT number = Rect(g.frame, 210), copies = Rect(g.frame, 211);
        const RECT gridNumber = Rect(g.grid, UiGridLabelId(0));
        const RECT gridCopies = Rect(g.grid, UiGridCopiesLabelId(0));
        const int left = Setting("SelectPhoto", k + "StartPosX");
        EXPECT_EQ(gridNumber.left, left - 8 + number.left);
        EXPECT_EQ(gridNumber.top, top - 31 + number.top);
        EXPECT_EQ(gridCopies.right, left - 8 + copies.right);
        EXPECT_EQ(gridCopies.bottom, top - 31 + copies.bottom);
    }
}

TEST_F(ShippedPanelLayout, TheCompletedPanelCoversTheWaitPanelBelowIt)
{
    const RECT wait = Area(UI_PANEL_PRINT_WAIT);
    const RECT done = Area(UI_PANEL_PRINT_COMPLETED);
    EXPECT_LE(done.left, wait.left);
    EXPECT_LE(done.top, wait.top);
    EXPECT_GE(done.right, wait.right);
    EXPECT_GE(done.bottom, wait.bottom);
    // With a picture that covers it whole.
    const UiControl* back = ui->GetControl(UI_PANEL_PRINT_COMPLETED, 20);
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(UI_IMAGE, back->kind);
    EXPECT_EQ(done.left, back->rect.left);
    EXPECT_EQ(done.top, back->rect.top);
}
