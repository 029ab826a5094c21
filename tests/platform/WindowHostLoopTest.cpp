// The window's nested message loop: posted messages pass its filter first and reach the
// handler unless consumed; the loop ends on request, when the window goes and when the program
// quits (also ending the loop around it); loops nest. A loop that takes mouse input sees it the
// same way, and the nested mouse read takes one message at a time from real queued input.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "platform/WindowHost.h"

namespace
{

WindowApplication& LoopWindowing()
{
    static int argc = 1;
    static char name[] = "test_platform";
    static char* argv[] = {name, nullptr};
    static WindowApplication* app = new WindowApplication(argc, argv);
    return *app;
}

constexpr uint32_t kConsumed = 0x7A0;
constexpr uint32_t kPassed = 0x7A1;
constexpr uint32_t kEnd = 0x7A2;
constexpr uint32_t kStartLoop = 0x7A3;

// A mouse message as a loop or the handler saw it.
struct Mouse {
    uint32_t message;
    int x, y;
    bool operator==(const Mouse& o) const { return message == o.message && x == o.x && y == o.y; }
};

bool IsMouse(uint32_t id)
{
    return id == WM_MOUSEMOVE || id == WM_LBUTTONDOWN || id == WM_LBUTTONUP;
}

class LoopHandler : public WindowHandler
{
  public:
    std::vector<uint32_t> handled;
    std::vector<Mouse> mouse;
    std::function<void(uint32_t)> onMessage;
    intptr_t HandleMessage(uint32_t id, uintptr_t, intptr_t l) override
    {
        if (id >= 0x7A0 && id < 0x7B0)
            handled.push_back(id);
        if (IsMouse(id))
            mouse.push_back({id, PointParamX(l), PointParamY(l)});
        if (onMessage)
            onMessage(id);
        return 0;
    }
};

class WindowHostLoopTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        LoopWindowing();
        ASSERT_TRUE(host.Create(&handler, "loop", 200, 100));
        host.SetQuitOnDestroy(false);
        host.Show();
    }
    void TearDown() override { host.Destroy(); }
    LoopHandler handler;
    WindowHost host;
};

TEST_F(WindowHostLoopTest, FilterSeesPostedMessagesFirstAndConsumesSome)
{
    std::vector<uint32_t> filtered;
    auto filter = [&](uint32_t id, uintptr_t, intptr_t) {
        if (id < 0x7A0 || id >= 0x7B0)
            return false;
        filtered.push_back(id);
        if (id == kEnd)
            host.EndMessageLoop();
        return id == kConsumed || id == kEnd;
    };
    host.Post(kConsumed, 0, 0);
    host.Post(kPassed, 0, 0);
    EXPECT_TRUE(host.HasPostedMessage());
    // One message from another thread, as a source's scan thread posts.
    std::thread worker([this] {
        host.Post(kPassed, 1, 0);
        host.Post(kEnd, 0, 0);
    });
    worker.join();
    EXPECT_EQ(host.RunMessageLoop(filter), WindowHost::LoopEnd::Requested);
    EXPECT_EQ(filtered, std::vector<uint32_t>({kConsumed, kPassed, kPassed, kEnd}));
    EXPECT_EQ(handler.handled, std::vector<uint32_t>({kPassed, kPassed}));
    EXPECT_FALSE(host.HasPostedMessage());
    EXPECT_EQ(host.MessageLoopDepth(), 0);
    // Outside a loop messages go straight to the handler again.
    host.Post(kConsumed, 0, 0);
    ProcessPendingEvents();
    EXPECT_EQ(handler.handled.back(), kConsumed);
}

TEST_F(WindowHostLoopTest, LoopEndsWhenTheWindowGoes)
{
    handler.onMessage = [this](uint32_t id) {
        if (id == kPassed)
            host.Destroy();
    };
    host.Post(kPassed, 0, 0);
    EXPECT_EQ(host.RunMessageLoop([](uint32_t, uintptr_t, intptr_t) { return false; }),
              WindowHost::LoopEnd::WindowGone);
    // A window that is gone runs no loop.
    EXPECT_EQ(host.RunMessageLoop([](uint32_t, uintptr_t, intptr_t) { return false; }),
              WindowHost::LoopEnd::WindowGone);
}

TEST_F(WindowHostLoopTest, InnerLoopFiltersUntilItEndsThenTheOuterGoesOn)
{
    std::vector<std::pair<int, uint32_t>> seen;
    // A loop's filter: notes what it sees, ends its loop at kEnd and consumes that.
    auto recordUntilEnd = [&](int loop) {
        return [&, loop](uint32_t m, uintptr_t, intptr_t) {
            if (m < 0x7A0 || m >= 0x7B0)
                return false;
            seen.emplace_back(loop, m);
            if (m == kEnd)
                host.EndMessageLoop();
            return m == kEnd;
        };
    };
    handler.onMessage = [&](uint32_t id) {
        if (id != kStartLoop)
            return;
        host.Post(kPassed, 2, 0);
        host.Post(kEnd, 2, 0);
        const auto end = host.RunMessageLoop(recordUntilEnd(2));
        EXPECT_EQ(end, WindowHost::LoopEnd::Requested);
        host.Post(kEnd, 1, 0);
    };
    host.Post(kStartLoop, 0, 0);
    const auto end = host.RunMessageLoop(recordUntilEnd(1));
    EXPECT_EQ(end, WindowHost::LoopEnd::Requested);
    const std::vector<std::pair<int, uint32_t>> want = {
        {1, kStartLoop}, {2, kPassed}, {2, kEnd}, {1, kEnd}};
    EXPECT_EQ(seen, want);
}

TEST_F(WindowHostLoopTest, QuitEndsTheLoopAndTheLoopAroundIt)
{
    WindowHost::LoopEnd end = WindowHost::LoopEnd::Requested;
    handler.onMessage = [&](uint32_t id) {
        if (id == kStartLoop)
            end = host.RunMessageLoop([](uint32_t m, uintptr_t, intptr_t) {
                if (m == kEnd)
                    QuitEventLoop(0);
                return false;
            });
    };
    host.Post(kStartLoop, 0, 0);
    host.Post(kEnd, 0, 0);
    EXPECT_EQ(LoopWindowing().Run(), 0);
    EXPECT_EQ(end, WindowHost::LoopEnd::Quit);
}

TEST_F(WindowHostLoopTest, MouseInputPassesTheFilterOnlyOfALoopThatTakesIt)
{
    std::vector<Mouse> filtered;
    auto filter = [&](uint32_t id, uintptr_t, intptr_t l) {
        if (IsMouse(id))
            filtered.push_back({id, PointParamX(l), PointParamY(l)});
        if (id == kEnd)
            host.EndMessageLoop();
        return id == WM_MOUSEMOVE || id == kEnd;
    };
    QueueSimulatedMouse(host, SimulatedMouse::Press, 5, 6);
    QueueSimulatedMouse(host, SimulatedMouse::Move, 7, 8);
    QueueSimulatedMouse(host, SimulatedMouse::Release, 9, 10);
    host.Post(kEnd, 0, 0);
    EXPECT_EQ(host.RunMessageLoop(filter, WindowHost::LoopInput::PostedAndMouse),
              WindowHost::LoopEnd::Requested);
    EXPECT_EQ(filtered, std::vector<Mouse>(
                            {{WM_LBUTTONDOWN, 5, 6}, {WM_MOUSEMOVE, 7, 8}, {WM_LBUTTONUP, 9, 10}}));
    // The move was consumed; the rest went on to the handler.
    EXPECT_EQ(handler.mouse, std::vector<Mouse>({{WM_LBUTTONDOWN, 5, 6}, {WM_LBUTTONUP, 9, 10}}));

    // A loop that takes posted messages only (the scanner's) leaves the mouse to the handler.
    filtered.clear();
    handler.mouse.clear();
    QueueSimulatedMouse(host, SimulatedMouse::Move, 11, 12);
    host.Post(kEnd, 0, 0);
    EXPECT_EQ(host.RunMessageLoop(filter), WindowHost::LoopEnd::Requested);
    EXPECT_TRUE(filtered.empty());
    EXPECT_EQ(handler.mouse, std::vector<Mouse>({{WM_MOUSEMOVE, 11, 12}}));
}

TEST_F(WindowHostLoopTest, MouseReadTakesQueuedInputOneMessageAtATime)
{
    // A read that waits for input it was not given would wait for ever: the window goes after
    // a generous bound, so the read answers 0 and the test fails instead.
    handler.onMessage = [this](uint32_t id) {
        if (id == WM_TIMER)
            host.Destroy();
    };
    host.SetTimer(1, 20000);
    // All of a drag is queued before the first read, as a fast hand gives it.
    QueueSimulatedMouse(host, SimulatedMouse::Press, 10, 10);
    host.Post(kPassed, 0, 0);
    QueueSimulatedMouse(host, SimulatedMouse::Move, 12, 11);
    QueueSimulatedMouse(host, SimulatedMouse::Move, 14, 12);
    QueueSimulatedMouse(host, SimulatedMouse::Release, 20, 13);
    QueueSimulatedMouse(host, SimulatedMouse::Press, 30, 14);
    std::vector<Mouse> read;
    for (int i = 0; i < 10; ++i) {
        POINT p{-1, -1};
        const uint32_t m = host.ReadMouseMessage(&p);
        ASSERT_NE(m, 0u);
        read.push_back({m, p.x, p.y});
        EXPECT_EQ(host.MessageLoopDepth(), 0);
        if (m == WM_LBUTTONUP)
            break;
    }
    EXPECT_EQ(read, std::vector<Mouse>({{WM_LBUTTONDOWN, 10, 10},
                                        {WM_MOUSEMOVE, 12, 11},
                                        {WM_MOUSEMOVE, 14, 12},
                                        {WM_LBUTTONUP, 20, 13}}));
    // Posted messages took their road meanwhile; the handler saw none of what was read, and
    // the next press, which no read took, still reaches it.
    EXPECT_EQ(handler.handled, std::vector<uint32_t>({kPassed}));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !handler.mouse.empty(); }, 5000));
    EXPECT_EQ(handler.mouse, std::vector<Mouse>({{WM_LBUTTONDOWN, 30, 14}}));
}

TEST_F(WindowHostLoopTest, MouseReadAnswersZeroWhenTheWindowGoesFirst)
{
    handler.onMessage = [this](uint32_t id) {
        if (id == kPassed)
            host.Destroy();
    };
    host.Post(kPassed, 0, 0);
    POINT p{-1, -1};
    EXPECT_EQ(host.ReadMouseMessage(&p), 0u);
    EXPECT_EQ(p.x, -1);
    EXPECT_EQ(host.ReadMouseMessage(&p), 0u);
}

} // namespace
