// Drawing straight onto a window's screen image through the common drawing interface, as the
// photo loader, the print-wait animation and the selection frames do.
#pragma once

#include <functional>

#include "platform/DrawTarget.h"
#include "platform/Types.h"

class WindowHost;

// Runs `draw` on a drawing target over the window's screen image while it is locked (from any
// thread), then queues a repaint of `dirty` (null: everything). Nothing is drawn while the
// window has no screen image yet.
void DrawOnWindowScreen(WindowHost& window, const std::function<void(DrawTarget&)>& draw,
                        const RECT* dirty);
