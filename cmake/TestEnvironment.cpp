// Linked into every test program: tests draw and open windows headless unless the caller
// asked for a platform, also while CTest lists the tests of a program.
#include <cstdlib>

namespace {
struct HeadlessByDefault {
    HeadlessByDefault() { ::setenv("QT_QPA_PLATFORM", "offscreen", 0); }
} g_headlessByDefault;
} // namespace
