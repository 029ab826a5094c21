// Keeps the platform suite present until the platform layer's own tests land.
#include <gtest/gtest.h>

TEST(BuildSmoke, ToolchainIsCpp20) { EXPECT_GE(__cplusplus, 202002L); }
