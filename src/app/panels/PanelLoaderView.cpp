// The loader's view over the panel host.
#include "app/panels/PanelLoaderView.h"

#include "platform/WindowMessages.h"

void PanelLoaderView::ClearGridPage(PhotoLoaderJob& job)
{
    // The message holds only the job's address, so the job must stay alive until the panel has
    // handled it.
    host_.Post(WM_PANEL_LOADERPAGE, static_cast<uintptr_t>(job.panelId),
               reinterpret_cast<intptr_t>(&job));
    // Post only queues the message; without this wait thumbnails could be drawn before the grid is
    // cleared.
    job.WaitPageCleared();
}

void PanelLoaderView::DrawLocked(const std::function<void(DrawTarget&)>& draw, const RECT& dirty)
{
    host_.DrawOnScreen(draw, dirty);
}

void PanelLoaderView::PostDone(PhotoLoaderJob& job)
{
    host_.Post(WM_PANEL_NOTIFY, static_cast<uintptr_t>(job.panelId),
               reinterpret_cast<intptr_t>(&job.completion.done));
}
