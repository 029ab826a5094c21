// The window helper: placing a window so that its client area gets a given size.
#include <gtest/gtest.h>

#include "common/DrawHelpers.h"
#include "platform/WindowHost.h"

namespace
{

class Idle : public WindowHandler
{
  public:
    intptr_t HandleMessage(uint32_t, uintptr_t, intptr_t) override { return 0; }
};

} // namespace

TEST(WindowResizeTest, ClientAreaGetsTheAskedSizeAtTheAskedPlace)
{
    static int argc = 1;
    static char name[] = "test_common";
    static char* argv[] = {name, nullptr};
    static WindowApplication* app = new WindowApplication(argc, argv);
    (void)app;
    if (!WindowApplication::WidgetsAvailable())
        GTEST_SKIP() << "no widget application object in this process";
    Idle handler;
    WindowHost host;
    ASSERT_TRUE(host.Create(&handler, "Resize", 200, 100));
    host.SetQuitOnDestroy(false);
    struct Case {
        int left, top, width, height;
    } cases[] = {{10, 20, 779, 549}, {0, 0, 320, 240}};
    for (const Case& c : cases) {
        MoveWindowToClientSize(&host, c.left, c.top, c.width, c.height);
        EXPECT_EQ((SIZE{c.width, c.height}), host.GetClientSize());
        EXPECT_EQ(c.left, host.GetPosition().x);
        EXPECT_EQ(c.top, host.GetPosition().y);
    }
    // A size the host refuses leaves the window as it was.
    MoveWindowToClientSize(&host, 0, 0, 0, 50);
    EXPECT_EQ((SIZE{320, 240}), host.GetClientSize());
    MoveWindowToClientSize(nullptr, 0, 0, 10, 10); // harmless
}
