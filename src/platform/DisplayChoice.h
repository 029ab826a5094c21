// The window system the program runs on, chosen before the application object exists.
#pragma once

// With no display named (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset or empty) the
// offscreen platform is chosen, so the program starts instead of failing in a display plugin.
// True when it was chosen that way: nobody can answer the program then.
bool ChooseOffscreenWithoutDisplay();
// True once ChooseOffscreenWithoutDisplay chose the offscreen platform for want of a display.
bool OffscreenForWantOfDisplay();
