// The screen image as a memory drawing target.
#include "platform/WindowHostDraw.h"

#include <algorithm>
#include <memory>

#include "platform/DrawSurface.h"
#include "platform/WindowHost.h"

namespace
{
// Rounds the row up to a multiple of four bytes: width 5 gives 15 + 3 = 18, masked to 16. A
// negative width counts as zero.
size_t DibStride(int width)
{
    return (static_cast<size_t>(std::max(width, 0)) * 3 + 3) & ~static_cast<size_t>(3);
}
} // namespace

void DrawOnWindowScreen(WindowHost& window, const std::function<void(DrawTarget&)>& draw,
                        const RECT* dirty)
{
    window.DrawOnScreen(
        [&](ScreenImage& screen) {
            // CreateSurfaceOnMemory is given no stride, so an image with any other row padding is
            // left alone.
            if (!screen.pixels || screen.stride != DibStride(screen.width))
                return;
            std::unique_ptr<DrawTarget> dc =
                CreateSurfaceOnMemory(screen.pixels, screen.width, screen.height);
            if (dc)
                draw(*dc);
        },
        dirty);
}
