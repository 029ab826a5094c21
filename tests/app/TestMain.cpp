// Test entry of the application suite: the window system's application object comes first,
// then every test; message boxes and help pages are answered by hooks, never shown.
#include <gtest/gtest.h>

#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/WindowHost.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    WindowApplication windowing(argc, argv);
    SetMessageBoxHook([](const char*, const char*, MessageBoxIcon) { return 1; });
    SetShellOpenHook([](const std::string&) { return SHELL_OK; });
    return RUN_ALL_TESTS();
}
