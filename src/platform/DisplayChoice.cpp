// The platform choice at start-up.
#include "platform/DisplayChoice.h"

#include <cstdlib>

namespace
{
bool g_chosen = false;

bool IsSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != 0;
}
} // namespace

bool ChooseOffscreenWithoutDisplay()
{
    if (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM"))
        return false;
    // The overwrite flag is 1 because the variable may exist but be empty, which IsSet counts as
    // unset; with 0 that empty value would stay.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_chosen = true;
    return true;
}

bool OffscreenForWantOfDisplay()
{
    return g_chosen;
}
