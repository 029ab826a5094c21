// Tests of drawing and the panel stack: pictures per state, sliders, edits, overlays, probes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "UiFixture.h"
#include "ui/UtilUI.h"

using namespace uifixture;

namespace
{
// Checks drawing by comparing single canvas pixels with the known colours of the test pictures.
// Each test gets a new UtilUI, built from a definition and pictures written to its own folder and
// tied to a FakeWindow. A test shows or pushes panels, changes a control or the stack, then probes
// points where the expected picture differs from what lies below. Tests that need another panel 4
// build a second UtilUI from a changed definition. The window is declared before the UtilUI that
// holds its address, so it is destroyed after it.
class UtilUIDraw : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ui = std::make_unique<UtilUI>(&window, Build(TestFolder("draw")).c_str());
        // A fatal failure here skips the test body, so a broken definition shows up as such and
        // not as a wrong pixel later.
        ASSERT_EQ(ui->GetErrorFlags(), 0);
    }
    Rgb At(int x, int y) { return Probe(ui->Canvas(), x, y); }
    FakeWindow window;
    std::unique_ptr<UtilUI> ui;
};
} // namespace

TEST_F(UtilUIDraw, PushButtonShowsThePictureOfItsState)
{
    ASSERT_EQ(ui->ShowPanel(1, 0), 1);
    const struct {
        int state;
        Rgb color;
    } cases[] = {{UI_NORMAL, kPushNormal},
                 {UI_SELECT, kPushSelect},
                 {UI_FOCUS, kPushFocus},
                 {UI_DISABLE, kPushDisable},
                 {UI_EXTEND1, kPushNormal}}; // no picture of its own: the first one
    for (const auto& c : cases) {
        ASSERT_EQ(ui->SetControlState(1, 5, c.state, 1), 1);
        // The two probes lie near opposite corners of the button, so a picture that is shifted or
        // too small fails as well.
        EXPECT_EQ(At(101, 101), c.color) << c.state;
        EXPECT_EQ(At(139, 129), c.color) << c.state;
        int state = 0;
        ui->GetControlState(&state, 1, 5);
        // The state is kept as it was set, even where the picture falls back to the normal one.
        EXPECT_EQ(state, c.state);
    }
    // Invisible draws nothing: what lies below shows.
    ui->SetControlState(1, 5, UI_INVISIBLE, 1);
    EXPECT_EQ(At(101, 101), kBack);
    EXPECT_EQ(At(401, 101), kBack); // control 16 starts invisible
}

TEST_F(UtilUIDraw, SliderThumbStandsAtItsPosition)
{
    ASSERT_EQ(ui->ShowPanel(1, 0), 1);
    // Track 100..210 with thumb width 10: left = 100 + (210 - 5 - 100) x d / 10.
    for (int pos : {0, 3, 10}) {
        // The block holds position, upper bound, lower bound and step in its first four values.
        int32_t block[5] = {pos, 10, 0, 1, 0};
        ASSERT_EQ(ui->SetControlData(1, 14, block, 1), 1);
        // Integer division as in the layout: position 3 gives 100 + 315 / 10 = 131, position 10
        // gives 205. There the thumb reaches past the track's end at 210, which the probe at 213
        // relies on.
        const int left = 100 + (210 - 5 - 100) * pos / 10;
        EXPECT_EQ(At(left + 1, 210), kThumb) << pos;
        EXPECT_EQ(At(left + 8, 210), kThumb) << pos;
        // At position 0 the pixel left of the thumb is 99, outside the track, so there is no track
        // colour to compare.
        if (left > 101) {
            EXPECT_EQ(At(left - 1, 210), kTrack) << pos;
        }
    }
}

TEST_F(UtilUIDraw, SliderWithoutRangeKeepsItsThumbAtTheStart)
{
    // Step 0 and equal bounds would divide by zero when placing the thumb.
    ASSERT_EQ(ui->ShowPanel(1, 0), 1);
    for (const auto& block :
         {std::array<int32_t, 5>{4, 10, 0, 0, 0}, std::array<int32_t, 5>{5, 5, 5, 1, 0}}) {
        ASSERT_EQ(ui->SetControlData(1, 14, block.data(), 1), 1);
        EXPECT_EQ(At(101, 210), kThumb);
        int32_t event[8];
        // With a usable range a press at 150 would move the thumb to the middle. Here the position
        // must fall to the lower bound instead: from 4 to 0 with step 0, and it stays 5 with equal
        // bounds.
        ui->HandleMouse(event, {150, 210}, UI_INPUT_DOWN, 1, 0);
        int32_t data[5];
        ui->GetControlData(data, 1, 14);
        EXPECT_EQ(data[0], block[2]);
        // The release ends the drag, so the second block does not start inside the first one's
        // gesture.
        ui->HandleMouse(event, {150, 210}, UI_INPUT_UP, 1, 0);
    }
}

TEST_F(UtilUIDraw, FocusedEditInvertsItsSelection)
{
    ASSERT_EQ(ui->ShowPanel(1, 0), 1);
    ASSERT_EQ(ui->SetEditText("abc", 1, 15), 1);
    UiControl* edit = ui->GetControl(1, 15);
    ui->SetControlState(1, 15, UI_FOCUS, 1);
    // Caret at the end, no selection: the text start stays white beneath the text's left.
    edit->anchor = 0;
    edit->caret = 3;
    // Anchor and caret were written straight into the control, which draws nothing; setting the
    // same state again redraws the edit with the selection 0 to 3.
    ui->SetControlState(1, 15, UI_FOCUS, 1);
    // The selection's left edge at the text rectangle's start is inverted to black.
    EXPECT_EQ(At(105, 321), (Rgb{0, 0, 0}));
    POINT caret{};
    EXPECT_EQ(ui->GetFocusedEdit(&caret), 1);
    // The caret stands behind three characters, so it must lie right of the text's start at 105.
    EXPECT_GT(caret.x, 105);
    char selected[16];
    EXPECT_EQ(ui->GetSelectedText(selected, sizeof selected, 1, 15), 3);
    EXPECT_STREQ(selected, "abc");
    // Unfocused: nothing inverted.
    ui->SetControlState(1, 15, UI_NORMAL, 1);
    EXPECT_EQ(At(105, 321), kEdit);
}

TEST_F(UtilUIDraw, StackShowPushAndRemove)
{
    ASSERT_EQ(ui->ShowPanel(1, 0), 1);
    ASSERT_EQ(ui->PushPanel(2, 0), 1);
    // ShowPanel starts a new stack, while PushPanel puts a panel on top of the present one; the
    // order is now 1, 2, 3 from the bottom.
    ASSERT_EQ(ui->PushPanel(3, 0), 1);
    EXPECT_EQ(ui->GetTopPanel(), 3);
    // The overlay covers the background; the framed overlay keeps what lies below its hole.
    EXPECT_EQ(At(70, 100), kOverlay);
    // Point (81, 81) is on the black frame of panel 3, and (90, 100) is in its hole, where panel 2
    // shows through.
    EXPECT_EQ(At(81, 81), (Rgb{0, 0, 0}));
    EXPECT_EQ(At(90, 100), kOverlay);

    // Removing the middle panel keeps the others linked and recomposes its area.
    ASSERT_EQ(ui->RemovePanel(2, 1), 1);
    EXPECT_EQ(ui->GetPanel(1)->above, 3);
    EXPECT_EQ(ui->GetPanel(3)->below, 1);
    // The place that panel 2 covered shows the background again, while the frame of panel 3 above
    // it survives the recomposition.
    EXPECT_EQ(At(70, 100), kBack);
    EXPECT_EQ(At(81, 81), (Rgb{0, 0, 0}));
    // A panel that is no longer in the stack cannot be removed twice.
    EXPECT_EQ(ui->RemovePanel(2, 1), 0);

    ASSERT_EQ(ui->PushPanel(2, 0), 1);
    // Showing panel 3, which was already in the stack, must cut its old links and those of panel
    // 1; a link of 0 means no neighbour.
    ASSERT_EQ(ui->ShowPanel(3, 0), 1);
    EXPECT_EQ(ui->GetTopPanel(), 3);
    EXPECT_EQ(ui->GetPanel(3)->below, 0);
    EXPECT_EQ(ui->GetPanel(3)->above, 0);
    EXPECT_EQ(ui->GetPanel(1)->above, 0);
    // Both an unknown panel and a second argument of 2 are refused.
    EXPECT_EQ(ui->ShowPanel(9, 0), 0);
    EXPECT_EQ(ui->ShowPanel(1, 2), 0);
}

TEST_F(UtilUIDraw, FaultySlotStopsThePanelDrawing)
{
    // The default panel 4 has an empty value between its buttons: no slot, both are drawn.
    EXPECT_EQ(ui->ShowPanel(4, 0), 1);
    EXPECT_EQ(At(201, 101), kPushNormal);
    // A definition that does not parse keeps its slot and stops the drawing there.
    std::string d = Definition("[PANEL0004]\ninserteffect=nothing\ndeleteeffect=normal\n"
                               "resource1=image/bg.bmp/0,0,780,550/noresize/0\n"
                               "resource2=pushbutton/pN.bmp/pS.bmp/pF.bmp/pD.bmp///100,100,140,"
                               "130/capOK///1/normal\n"
                               "resource3=wheel/1/2\n"
                               "resource4=pushbutton/pN.bmp/pS.bmp/pF.bmp/pD.bmp///200,100,240,"
                               "130/capOK///1/normal\n");
    FakeWindow w;
    UtilUI faulty(&w, Build(TestFolder("faulty"), d).c_str());
    EXPECT_EQ(faulty.GetErrorFlags(), UI_ERR_PANEL);
    // The bad entry still counts, so the button after it keeps id 4 and does not move up to 3.
    EXPECT_EQ(faulty.GetControlCount(4), 4);
    // The result is 0, yet what came before the bad slot is on the canvas: the first button is
    // drawn, the second is not.
    EXPECT_EQ(faulty.ShowPanel(4, 0), 0);
    EXPECT_EQ(Probe(faulty.Canvas(), 101, 101), kPushNormal);
    EXPECT_EQ(Probe(faulty.Canvas(), 201, 101), kBack);
}

TEST_F(UtilUIDraw, OpaqueTopPanelIsComposedAlone)
{
    ASSERT_EQ(ui->ShowPanel(1, 0), 1);
    ASSERT_EQ(ui->PushPanel(2, 0), 1);
    int calls = 0;
    // The callback counts how often panel 1 is composed; it holds a reference to calls, so it must
    // not run after this test's locals are gone.
    ui->GetPanel(1)->paint = [&](DibSurface*, intptr_t) { ++calls; };
    const RECT inside{60, 95, 200, 140};
    ui->Paint(&inside, 0);
    EXPECT_EQ(calls, 0); // the ".bmp" image covers the rectangle: panel 1 is not drawn
    // This rectangle reaches beyond the overlay, so panel 1 must be drawn beneath it.
    const RECT wider{0, 0, 300, 300};
    ui->Paint(&wider, 0);
    EXPECT_EQ(calls, 1);
}

TEST_F(UtilUIDraw, PaintCallbackAndPresent)
{
    int calls = 0;
    intptr_t seen = 0;
    ASSERT_EQ(ui->ShowPanel(
                  1, 0, [&](DibSurface* c, intptr_t ctx) { ++calls, seen = ctx, (void)c; }, 42),
              1);
    // One show composes the panel once, and the context value reaches the callback unchanged.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen, 42);
    EXPECT_GE(window.presents, 1);
    EXPECT_EQ(window.lastPresent.right, 780);
}

TEST_F(UtilUIDraw, ControlOperations)
{
    ASSERT_EQ(ui->ShowPanel(1, 0), 1);
    int kind = 0;
    // The background image also contains this point; the button above it must win. At (5, 545)
    // nothing but the background is left to hit.
    EXPECT_EQ(ui->ControlAtPoint(1, {110, 110}, &kind), ui->GetControl(1, 5));
    EXPECT_EQ(kind, UI_PUSHBUTTON);
    EXPECT_EQ(ui->ControlAtPoint(1, {5, 545}, &kind), ui->GetControl(1, 1));
    int32_t two = 2, one = 1;
    // A check box takes 0 or 1; the refused 2 must leave its state alone.
    EXPECT_EQ(ui->SetControlData(1, 11, &two, 0), 0);
    EXPECT_EQ(ui->GetControl(1, 11)->state, UI_NORMAL);
    EXPECT_EQ(ui->SetControlData(1, 11, &one, 0), 1);
    EXPECT_EQ(ui->GetControl(1, 11)->state, UI_FOCUS);
    EXPECT_EQ(ui->SetControlData(1, 13, &one, 0), 1);
    // Checking 13 clears 12, as both are in group 1, and the defaults bring 12 back.
    EXPECT_EQ(ui->GetCheckedInGroup(1, 1), 13);
    EXPECT_EQ(ui->GetControl(1, 12)->state, UI_NORMAL);
    EXPECT_EQ(ui->RestorePanelDefaults(1, 0), 1);
    EXPECT_EQ(ui->GetCheckedInGroup(1, 1), 12);
    EXPECT_EQ(ui->SetRadioData(1, 12, 77), 1);
    EXPECT_EQ(ui->GetRadioData(1, 12), 77);
    EXPECT_EQ(ui->SetControlText(1, 10, "changed", 1), 1);
    EXPECT_EQ(ui->GetControl(1, 10)->caption, "changed");
    // An edit refuses this call; its text is set through SetEditText.
    EXPECT_EQ(ui->SetControlText(1, 15, "no", 0), 0);
    EXPECT_EQ(ui->MovePanel(1, {10, 5}, 0), 1);
    // Control and caption rectangles move with the panel: 100 + 10 across and 100 + 5 down.
    EXPECT_EQ(ui->GetControl(1, 5)->rect.left, 110);
    EXPECT_EQ(ui->GetControl(1, 5)->captionRect.top, 105);
}

TEST_F(UtilUIDraw, ButtonListShowsItsRadioButtonsAsRows)
{
    std::string d = Definition(
        "[PANEL0004]\ninserteffect=nothing\ndeleteeffect=normal\n"
        "resource1=image/bg.bmp/0,0,780,550/noresize/0\n"
        "resource2=buttonlist/-/5/100,100,300,140/1/1\n"
        "resource3=radiobutton/cN.bmp/cC.bmp/cP.bmp/cQ.bmp/cD.bmp///0,0,16,20/capR1/20,0,100,20/1/"
        "normal/5\n"
        "resource4=radiobutton/cN.bmp/cC.bmp/cP.bmp/cQ.bmp/cD.bmp///0,0,16,20/capR2/20,0,100,20/1/"
        "normal/5\n"
        "resource5=radiobutton/cN.bmp/cC.bmp/cP.bmp/cQ.bmp/cD.bmp///0,0,16,20/capR2/20,0,100,20/1/"
        "normal/5\n");
    FakeWindow w;
    UtilUI list(&w, Build(TestFolder("draw-list"), d).c_str());
    ASSERT_EQ(list.GetErrorFlags(), 0);
    UiControl* l = list.GetControl(4, 2);
    // The radio buttons 3, 4 and 5 join the list, which becomes their owner under its id 2.
    ASSERT_EQ(l->buttons.size(), 3u);
    EXPECT_EQ(list.GetControl(4, 3)->owner, 2);
    int kind = 0;
    // Button 3 is defined at 0,0,16,20, but that is relative to its row, so this point of the
    // panel belongs to the background. A point within a row yields the list, not the button.
    EXPECT_EQ(list.ControlAtPoint(4, {5, 5}, &kind), list.GetControl(4, 1)); // not button 3
    EXPECT_EQ(list.ControlAtPoint(4, {105, 105}, &kind), l);
    ASSERT_EQ(list.ShowPanel(4, 0), 1);
    // Rows of 20 pixels from the list's top; the third row lies below the list's bottom.
    EXPECT_EQ(Probe(list.Canvas(), 101, 101), (Rgb{40, 0, 0}));
    EXPECT_EQ(Probe(list.Canvas(), 101, 121), (Rgb{40, 0, 0}));
    EXPECT_EQ(Probe(list.Canvas(), 101, 141), kBack);
    int32_t event[8];
    // y = 125 is 25 pixels below the list's top, so it falls in the second row, button 4. In a
    // list the choice is reported on the press.
    EXPECT_EQ(list.HandleMouse(event, {105, 125}, UI_INPUT_DOWN, 1, 0), 1);
    EXPECT_EQ(static_cast<uint32_t>(event[0]), UI_EVENT_OPTIONCHOSEN);
    EXPECT_EQ(event[1], 4);
    EXPECT_EQ(event[7], 5);
    EXPECT_EQ(Probe(list.Canvas(), 101, 121), (Rgb{80, 0, 0}));
    // The top row is counted from 1, so with three buttons 0 and 4 are out of range. With 2 on
    // top, the chosen button's picture moves up to the first row.
    EXPECT_EQ(list.SetListTop(4, 2, 0, 0), 0);
    EXPECT_EQ(list.SetListTop(4, 2, 4, 0), 0);
    EXPECT_EQ(list.SetListTop(4, 2, 2, 1), 1);
    EXPECT_EQ(Probe(list.Canvas(), 101, 101), (Rgb{80, 0, 0}));
    // A template becomes a new list button with the next free id.
    auto t = list.ParseControl(
        "radiobutton/cN.bmp/cC.bmp/cP.bmp/cQ.bmp/cD.bmp///0,0,16,20/capR1//1/normal/0");
    ASSERT_NE(t, nullptr);
    // Ids 1 to 5 are taken, hence 6.
    EXPECT_EQ(list.AddListButton(4, 2, t.get(), 0), 6);
    EXPECT_EQ(l->buttons.size(), 4u);
    EXPECT_EQ(list.RemoveListButton(4, 2, 6, 0), 1);
    EXPECT_EQ(list.RemoveListButton(4, 2, 6, 0), 0);
    EXPECT_EQ(list.ClearListButtons(4, 2, 0), 1);
    EXPECT_TRUE(l->buttons.empty());
}

TEST_F(UtilUIDraw, PicturesAreDecodedOnceWithTheSameResult)
{
    ASSERT_EQ(ui->ShowPanel(1, 0), 1);
    // Equal pointers show that the second request was served from the stored picture.
    const DibImage* first = ui->GetPicture("pN.bmp", true);
    const DibImage* again = ui->GetPicture("pN.bmp", true);
    EXPECT_EQ(first, again);
    EXPECT_EQ(ui->GetPicture("absent.bmp", true), nullptr);
    // A second show draws the same pixels as the first.
    std::vector<uint8_t> before(ui->Canvas().pixels,
                                ui->Canvas().pixels + ui->Canvas().header.biSizeImage);
    ASSERT_EQ(ui->ShowPanel(1, 0), 1);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), ui->Canvas().pixels));
}
