// Tests of the lit look a push button takes from a click: it lasts while the pointer stays on the
// button, and a state its panel gave the button is never taken away.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "ui/UtilUI.h"

using namespace uifixture;

namespace
{
constexpr POINT kButton{110, 110};       // push button 5 of panel 1
constexpr POINT kOtherButton{70, 70};    // push button 2 of the overlay panel 2
constexpr POINT kBox{205, 105};          // check box 11
constexpr POINT kNothing{500, 500};      // the background picture only
constexpr POINT kButtonCorner{102, 102}; // a pixel of the button's picture, clear of its caption

class UtilUIHover : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ui = std::make_unique<UtilUI>(&window, Build(TestFolder("hover")).c_str());
        ASSERT_EQ(ui->GetErrorFlags(), 0);
        ASSERT_EQ(ui->ShowPanel(1, 0), 1);
    }
    void Click(POINT p, int topOnly = 0)
    {
        int32_t event[8];
        ui->HandleMouse(event, p, UI_INPUT_DOWN, 1, topOnly);
        ui->HandleMouse(event, p, UI_INPUT_UP, 1, topOnly);
    }
    int State(int panel, int control)
    {
        int state = 0;
        ui->GetControlState(&state, panel, control);
        return state;
    }

    FakeWindow window;
    std::unique_ptr<UtilUI> ui;
};
} // namespace

TEST_F(UtilUIHover, AClickedButtonIsLitOnlyWhileThePointerStaysOnIt)
{
    int32_t event[8];
    const struct {
        const char* name;
        std::function<void()> after; // what happens after the click on button 5
        int state;
    } cases[] = {
        {"the pointer stays on the button", [&] { ui->TrackPointer(kButton, 1, 0); }, UI_FOCUS},
        {"the pointer moves onto no control", [&] { ui->TrackPointer(kNothing, 1, 0); }, UI_NORMAL},
        {"the pointer moves onto another control", [&] { ui->TrackPointer(kBox, 1, 0); },
         UI_NORMAL},
        {"the pointer leaves the window",
         [&] { ui->HandleActivation(event, UI_INPUT_DEACTIVATE, 1, 0); }, UI_NORMAL},
        {"a press elsewhere without a move before it",
         [&] { ui->HandleMouse(event, kNothing, UI_INPUT_DOWN, 1, 0); }, UI_NORMAL},
        {"an overlay takes the input and the pointer stays",
         [&] {
             ui->PushPanel(2, 0);
             ui->TrackPointer(kButton, 1, 1);
             ui->RemovePanel(2, 1);
         },
         UI_NORMAL},
        {"the panel marks the clicked button chosen",
         [&] {
             ui->SetControlState(1, 5, UI_FOCUS, 1);
             ui->TrackPointer(kNothing, 1, 0);
         },
         UI_FOCUS},
        {"the panel disables the clicked button",
         [&] {
             ui->SetControlState(1, 5, UI_DISABLE, 1);
             ui->TrackPointer(kNothing, 1, 0);
         },
         UI_DISABLE},
    };
    for (const auto& c : cases) {
        ui->RestorePanelDefaults(1, 1);
        Click(kButton);
        ASSERT_EQ(State(1, 5), UI_FOCUS) << c.name;
        c.after();
        EXPECT_EQ(State(1, 5), c.state) << c.name;
        // What is drawn follows the state.
        const Rgb look = c.state == UI_FOCUS    ? kPushFocus
                         : c.state == UI_NORMAL ? kPushNormal
                                                : kPushDisable;
        EXPECT_EQ(Probe(ui->Canvas(), kButtonCorner.x, kButtonCorner.y), look) << c.name;
    }
}

TEST_F(UtilUIHover, AButtonShownChosenStaysChosenAfterItsClick)
{
    ui->SetControlState(1, 5, UI_FOCUS, 1);
    Click(kButton);
    ui->TrackPointer(kNothing, 1, 0);
    EXPECT_EQ(State(1, 5), UI_FOCUS);
    int32_t event[8];
    ui->HandleActivation(event, UI_INPUT_DEACTIVATE, 1, 0);
    EXPECT_EQ(State(1, 5), UI_FOCUS);
    EXPECT_EQ(Probe(ui->Canvas(), kButtonCorner.x, kButtonCorner.y), kPushFocus);
}

TEST_F(UtilUIHover, APanelThatGoesTakesTheLitLookWithIt)
{
    // Clicked on panel 1, which then gives way to panel 4 and comes back later.
    Click(kButton);
    ASSERT_EQ(ui->ShowPanel(4, 1), 1);
    ASSERT_EQ(ui->ShowPanel(1, 1), 1);
    EXPECT_EQ(State(1, 5), UI_NORMAL);
    EXPECT_EQ(Probe(ui->Canvas(), kButtonCorner.x, kButtonCorner.y), kPushNormal);

    // Clicked on an overlay that is then removed and pushed again.
    ASSERT_EQ(ui->PushPanel(2, 0), 1);
    Click(kOtherButton, 1);
    ASSERT_EQ(State(2, 2), UI_FOCUS);
    ui->RemovePanel(2, 1);
    ASSERT_EQ(ui->PushPanel(2, 1), 1);
    EXPECT_EQ(State(2, 2), UI_NORMAL);
}
