// Following the mouse with the engine's nested read: a real window offscreen receives queued
// mouse input, the read hands it over one message at a time, and a drag fed back into
// HandleMouse moves a slider as the hand moves.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "UiFixture.h"
#include "platform/WindowHost.h"
#include "ui/UtilUI.h"

using namespace uifixture;

namespace
{

WindowApplication& Windowing()
{
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    static WindowApplication* app = new WindowApplication(argc, argv);
    return *app;
}

constexpr uint32_t kDestroy = 0x7C0;

// The window's own handling: notes the mouse messages that reach it.
class Handler : public WindowHandler
{
  public:
    WindowHost* host = nullptr;
    int mouseSeen = 0;
    intptr_t HandleMessage(uint32_t id, uintptr_t, intptr_t) override
    {
        if (id == WM_MOUSEMOVE || id == WM_LBUTTONDOWN || id == WM_LBUTTONUP)
            ++mouseSeen;
        // kDestroy, or the bound of a read that waits for input it was never given.
        if (id == kDestroy || id == WM_TIMER)
            host->Destroy();
        return 0;
    }
};

// The engine's window over a real window host, as the main window gives it.
class HostWindow : public FakeWindow
{
  public:
    explicit HostWindow(WindowHost& host) : host_(host) {}
    uint32_t ReadNextMouse(POINT* point) override { return host_.ReadMouseMessage(point); }

  private:
    WindowHost& host_;
};

class UtilUITrackMouse : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Windowing();
        handler.host = &host;
        ASSERT_TRUE(host.Create(&handler, "track", 400, 300));
        host.SetQuitOnDestroy(false);
        host.Show();
        ui = std::make_unique<UtilUI>(&window, Build(TestFolder("track")).c_str());
        ASSERT_EQ(ui->GetErrorFlags(), 0);
        ASSERT_EQ(ui->ShowPanel(1, 0), 1);
        host.SetTimer(1, 20000);
    }
    void TearDown() override { host.Destroy(); }

    Handler handler;
    WindowHost host;
    HostWindow window{host};
    std::unique_ptr<UtilUI> ui;
};

} // namespace

TEST_F(UtilUITrackMouse, DragFollowedByTheNestedReadMovesTheSliderUntilRelease)
{
    // The fixture's slider: a track from x 100 to 210, positions 0 to 10 in steps of 1.
    int32_t event[8];
    ASSERT_EQ(ui->HandleMouse(event, {100, 205}, UI_INPUT_DOWN, 1, 0), 1);
    EXPECT_EQ(event[1], 14);
    QueueSimulatedMouse(host, SimulatedMouse::Move, 150, 205);
    QueueSimulatedMouse(host, SimulatedMouse::Move, 190, 205);
    QueueSimulatedMouse(host, SimulatedMouse::Release, 190, 205);

    std::vector<int> kinds;
    std::vector<uint32_t> events;
    std::vector<int32_t> positions;
    for (int i = 0; i < 10; ++i) {
        POINT p{};
        const int kind = ui->TrackMouse(&p);
        ASSERT_NE(kind, 0);
        kinds.push_back(kind);
        if (ui->HandleMouse(event, p, kind, 1, 0)) {
            events.push_back(static_cast<uint32_t>(event[0]));
            positions.push_back(event[6]);
        }
        if (kind == UI_INPUT_UP)
            break;
    }
    EXPECT_EQ(kinds, std::vector<int>({UI_INPUT_MOVE, UI_INPUT_MOVE, UI_INPUT_UP}));
    EXPECT_EQ(events, std::vector<uint32_t>({UI_EVENT_SLIDERCHANGED, UI_EVENT_SLIDERCHANGED,
                                             UI_EVENT_SLIDERRELEASED}));
    EXPECT_EQ(positions, std::vector<int32_t>({5, 9, 9}));
    int32_t value = -1;
    ui->GetControlValue(&value, 1, 14);
    EXPECT_EQ(value, 9);
    int state = 0;
    ui->GetControlState(&state, 1, 14);
    EXPECT_EQ(state, UI_NORMAL);
    // What the read took never reached the window's own handling.
    EXPECT_EQ(handler.mouseSeen, 0);
}

TEST_F(UtilUITrackMouse, AnswersZeroWhenNoMouseMessageCanCome)
{
    // A window without a loop of its own.
    FakeWindow plain;
    UtilUI bare(&plain, Build(TestFolder("track-plain")).c_str());
    POINT p{-1, -1};
    EXPECT_EQ(bare.TrackMouse(&p), 0);
    EXPECT_EQ(p.x, -1);
    // The window goes while the read waits.
    host.Post(kDestroy, 0, 0);
    EXPECT_EQ(ui->TrackMouse(&p), 0);
    EXPECT_EQ(p.x, -1);
}
