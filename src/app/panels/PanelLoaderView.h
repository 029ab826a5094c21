// The photo loader's view of the main window as a panel sees it: thumbnails go straight onto
// the window's screen image, a new grid page is asked of the panel through the main window's
// queue (the panel repaints its grid and answers PageCleared), and the end is posted as
// WM_PANEL_NOTIFY with the address of the job's `done` word.
#pragma once

#include <cstdint>

#include "app/panels/PanelHost.h"
#include "photos/PhotoLoader.h"

// Posted by the loader thread when a new grid page begins: wParam the panel id, lParam the
// job. The main window hands it to that panel as EVENT_LOADERPAGE with the job as pointer.
constexpr uint32_t WM_PANEL_LOADERPAGE = 0x479;
constexpr uint32_t EVENT_LOADERPAGE = 1145;

class PanelLoaderView : public PhotoLoaderView
{
  public:
    explicit PanelLoaderView(PanelHost& host) : host_(host) {}
    void ClearGridPage(PhotoLoaderJob& job) override;
    void DrawLocked(const std::function<void(DrawTarget&)>& draw, const RECT& dirty) override;
    void PostDone(PhotoLoaderJob& job) override;

  private:
    PanelHost& host_;
};
