// The window host headless: the message queue across threads, timers by id, the presented
// canvas in the screen image, input turned into window messages, and refused closes.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/WindowHost.h"

namespace
{

WindowApplication& Windowing()
{
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    // Made once and kept to the end of the process: the window system is not taken down
    // while static objects go.
    static WindowApplication* app = new WindowApplication(argc, argv);
    return *app;
}

struct Message {
    uint32_t id;
    uintptr_t w;
    intptr_t l;
    bool onWindowThread;
};

class Recorder : public WindowHandler
{
  public:
    WindowHost* host = nullptr;
    std::vector<Message> messages;
    bool allowClose = true;
    intptr_t HandleMessage(uint32_t id, uintptr_t w, intptr_t l) override
    {
        messages.push_back({id, w, l, host->IsWindowThread()});
        if (id == WM_CLOSE && allowClose)
            host->Destroy();
        if (id == WM_KEYDOWN)
            return w == VK_ESCAPE ? 1 : 0; // Escape swallowed, other keys type on
        return static_cast<intptr_t>(id) + 1;
    }
    int Count(uint32_t id) const
    {
        int n = 0;
        for (const Message& m : messages)
            n += m.id == id ? 1 : 0;
        return n;
    }
};

class WindowHostTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Windowing();
        // Another suite of this program may have made a non-widget application object first.
        if (!WindowApplication::WidgetsAvailable())
            GTEST_SKIP() << "no widget application object in this process";
        recorder.host = &host;
        ASSERT_TRUE(host.Create(&recorder, "Title", 200, 100));
        host.SetQuitOnDestroy(false);
        host.Show();
        ProcessPendingEvents();
        recorder.messages.clear();
    }
    WindowHost host;
    Recorder recorder;
};

} // namespace

TEST_F(WindowHostTest, PostedMessagesArriveInOrderOnTheWindowThread)
{
    std::thread worker([&] {
        for (uintptr_t i = 0; i < 50; ++i)
            host.Post(WM_PANEL_PROGRESS, i, -static_cast<intptr_t>(i));
    });
    worker.join();
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.Count(WM_PANEL_PROGRESS) == 50; }, 10000));
    uintptr_t expect = 0;
    for (const Message& m : recorder.messages) {
        if (m.id != WM_PANEL_PROGRESS)
            continue;
        EXPECT_EQ(expect, m.w);
        EXPECT_EQ(-static_cast<intptr_t>(expect), m.l);
        EXPECT_TRUE(m.onWindowThread);
        ++expect;
    }
}

TEST_F(WindowHostTest, SendWaitsForTheWindowAndIsADirectCallOnItsThread)
{
    EXPECT_EQ(static_cast<intptr_t>(WM_PANEL_GOTO) + 1, host.Send(WM_PANEL_GOTO, 3, 0));
    EXPECT_EQ(1, recorder.Count(WM_PANEL_GOTO));
    std::atomic<intptr_t> result{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = host.Send(WM_PANEL_PRINTSTART, 5, 0);
        done = true;
    });
    ASSERT_TRUE(ProcessEventsUntil([&] { return done.load(); }, 10000));
    worker.join();
    EXPECT_EQ(static_cast<intptr_t>(WM_PANEL_PRINTSTART) + 1, result.load());
    ASSERT_EQ(1, recorder.Count(WM_PANEL_PRINTSTART));
    EXPECT_TRUE(recorder.messages.back().onWindowThread);
}

TEST_F(WindowHostTest, SendToAWindowThatGoesIsAnsweredWithZero)
{
    std::atomic<intptr_t> result{-1};
    std::thread worker([&] { result = host.Send(WM_PANEL_PRINTSTART, 5, 0); });
    // Let the message be queued, then take the window away before it is handled.
    host.Destroy();
    ProcessPendingEvents();
    worker.join();
    EXPECT_EQ(0, result.load());
}

TEST_F(WindowHostTest, TimersFireOnceAndReArmingReplaces)
{
    host.SetTimer(1012, 5);
    host.SetTimer(1012, 10); // replaces the first
    ASSERT_TRUE(ProcessEventsUntil([&] { return recorder.Count(WM_TIMER) == 1; }, 10000));
    EXPECT_EQ(1012u, recorder.messages.back().w);
    EXPECT_FALSE(host.IsTimerActive(1012));
    host.SetTimer(1013, 5);
    host.KillTimer(1013);
    EXPECT_FALSE(host.IsTimerActive(1013));
}

// On the driven clock timers fire only as the time is advanced, in the order they come due,
// to the millisecond: a timer running when the clock is taken over keeps what it had left, a
// repeating one fires as often as it comes due, and one armed by a timer's handler counts
// from the moment that handler ran.
TEST_F(WindowHostTest, DrivenTimersFireOnlyAsTheirTimeIsAdvancedInTheOrderTheyComeDue)
{
    host.SetTimer(1, 100000); // running before the clock is taken over
    host.DriveTimers();
    std::vector<uintptr_t> fired;
    std::vector<long long> when;
    struct Rearm : WindowHandler {
        WindowHost* host;
        std::vector<uintptr_t>* fired;
        std::vector<long long>* when;
        intptr_t HandleMessage(uint32_t id, uintptr_t w, intptr_t) override
        {
            if (id != WM_TIMER)
                return 0;
            fired->push_back(w);
            when->push_back(host->DrivenTime());
            if (w == 2)
                host->SetTimer(6, 50); // due at 350
            return 0;
        }
    } handler;
    handler.host = &host;
    handler.fired = &fired;
    handler.when = &when;
    WindowHost driven;
    ASSERT_TRUE(driven.Create(&handler, "Driven", 100, 100));
    driven.SetQuitOnDestroy(false);
    handler.host = &driven;
    driven.DriveTimers();
    driven.SetTimer(2, 300);
    driven.SetTimer(3, 100, true);
    driven.SetTimer(4, 300); // due with 2: armed later, fires after it
    driven.SetTimer(5, 50);
    driven.KillTimer(5);
    driven.AdvanceTimers(299);
    EXPECT_EQ((std::vector<uintptr_t>{3, 3}), fired);
    EXPECT_TRUE(driven.IsTimerActive(2));
    EXPECT_FALSE(driven.IsTimerActive(5));
    driven.AdvanceTimers(1);
    driven.AdvanceTimers(60);
    EXPECT_EQ((std::vector<uintptr_t>{3, 3, 2, 3, 4, 6}), fired);
    EXPECT_EQ((std::vector<long long>{100, 200, 300, 300, 300, 350}), when);
    EXPECT_FALSE(driven.IsTimerActive(2));
    EXPECT_TRUE(driven.IsTimerActive(3));
    driven.KillTimer(3);
    driven.AdvanceTimers(1000);
    EXPECT_EQ(6u, fired.size());
    EXPECT_EQ(1360, driven.DrivenTime());
    driven.Destroy();

    // The first window's timer went over to its clock with its time left, and the event loop
    // never fires it.
    ProcessPendingEvents();
    EXPECT_EQ(0, recorder.Count(WM_TIMER));
    EXPECT_TRUE(host.IsTimerActive(1));
    host.AdvanceTimers(90000);
    EXPECT_EQ(0, recorder.Count(WM_TIMER));
    host.AdvanceTimers(10001);
    EXPECT_EQ(1, recorder.Count(WM_TIMER));
}

TEST_F(WindowHostTest, PresentedCanvasLandsRightSideUpInTheScreenImage)
{
    // A 4 x 3 bottom-up canvas: memory row 0 is the bottom row.
    const int w = 4, h = 3;
    const size_t stride = (w * 24 + 31) / 32 * 4;
    std::vector<uint8_t> pixels(stride * h, 0);
    auto set = [&](int x, int yTop, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &pixels[static_cast<size_t>(h - 1 - yTop) * stride + x * 3];
        p[0] = b;
        p[1] = g;
        p[2] = r;
    };
    set(0, 0, 255, 0, 0); // top-left red
    set(3, 2, 0, 0, 255); // bottom-right blue
    host.Present(pixels.data(), w, h, stride, RECT{10, 20, 14, 23}, RECT{0, 0, 4, 3}, nullptr);
    EXPECT_EQ(0xFF0000u, host.ScreenPixel(10, 20));
    EXPECT_EQ(0x0000FFu, host.ScreenPixel(13, 22));
    // A clip keeps the rest of the window as it was.
    set(0, 0, 0, 255, 0);
    const RECT clip{11, 20, 14, 23};
    host.Present(pixels.data(), w, h, stride, RECT{10, 20, 14, 23}, RECT{0, 0, 4, 3}, &clip);
    EXPECT_EQ(0xFF0000u, host.ScreenPixel(10, 20));
    // Drawing straight onto the window from another thread.
    std::thread loader([&] {
        host.DrawOnScreen(
            [](ScreenImage& s) {
                uint8_t* p = s.pixels + static_cast<size_t>(s.height - 1 - 5) * s.stride + 7 * 3;
                p[0] = 0x33;
                p[1] = 0x22;
                p[2] = 0x11;
            },
            nullptr);
    });
    loader.join();
    EXPECT_EQ(0x112233u, host.ScreenPixel(7, 5));
}

TEST_F(WindowHostTest, KeysMouseAndWheelBecomeWindowMessages)
{
    SimulateKey(host, VK_TAB, "\t");
    ASSERT_EQ(1, recorder.Count(WM_KEYDOWN)); // Tab is not taken by focus handling
    EXPECT_EQ(static_cast<uintptr_t>(VK_TAB), recorder.messages.back().w);
    EXPECT_EQ(0, recorder.Count(WM_CHAR));
    SimulateKey(host, 'A', "a");
    EXPECT_EQ(1, recorder.Count(WM_CHAR));
    EXPECT_EQ(static_cast<uintptr_t>('a'), recorder.messages.back().w);
    SimulateKey(host, 'X', "x", true);
    EXPECT_EQ(1, recorder.Count(WM_CHAR)); // Ctrl keys type nothing
    SimulateKey(host, VK_ESCAPE, "\x1b");
    EXPECT_EQ(1, recorder.Count(WM_CHAR));
    SimulateMouse(host, SimulatedMouse::Press, 5, 6);
    SimulateMouse(host, SimulatedMouse::Release, 5, 6);
    SimulateMouse(host, SimulatedMouse::DoubleClick, 5, 6);
    SimulateMouse(host, SimulatedMouse::Release, 5, 6);
    EXPECT_EQ(1, recorder.Count(WM_LBUTTONDOWN));
    EXPECT_EQ(2, recorder.Count(WM_LBUTTONUP));
    SimulateWheel(host, -120);
    ASSERT_EQ(1, recorder.Count(WM_MOUSEWHEEL));
    EXPECT_EQ(-120, static_cast<int16_t>((recorder.messages.back().w >> 16) & 0xFFFF));
}

TEST_F(WindowHostTest, CloseReachesTheHandlerOnlyWhileAllowed)
{
    host.EnableClose(false);
    host.RequestClose();
    ProcessPendingEvents();
    EXPECT_EQ(0, recorder.Count(WM_CLOSE));
    recorder.allowClose = false;
    host.EnableClose(true);
    host.RequestClose();
    ProcessPendingEvents();
    EXPECT_EQ(1, recorder.Count(WM_CLOSE));
    EXPECT_FALSE(host.IsDestroyed());
    recorder.allowClose = true;
    host.RequestClose();
    ProcessPendingEvents();
    EXPECT_TRUE(host.IsDestroyed());
    EXPECT_EQ(1, recorder.Count(WM_DESTROY));
    host.Post(WM_PANEL_NEXT, 1, 0); // dropped after the end
    ProcessPendingEvents();
    EXPECT_EQ(0, recorder.Count(WM_PANEL_NEXT));
}

TEST_F(WindowHostTest, SizeTitleAndCaption)
{
    EXPECT_EQ((SIZE{200, 100}), host.GetClientSize());
    host.SetClientSize(779, 549);
    EXPECT_EQ((SIZE{779, 549}), host.GetClientSize());
    EXPECT_EQ("Title", host.GetTitle());
    host.SetCaption(false);
    EXPECT_FALSE(host.HasCapture());
    EXPECT_TRUE(host.IsVisible());
    host.SetCaption(true);
    EXPECT_TRUE(host.IsVisible());
}
