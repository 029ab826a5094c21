// The image sub-panel of the layout options: the chosen photo's title text, applied to the
// frames that show the same photo or to every frame, and a thumbnail of the photo.
#pragma once

#include <string>

#include "app/panels/PanelLayoutSettings.h"
#include "common/DibImage.h"
#include "common/DibSurface.h"

class PanelImage : public PanelLayoutSettings
{
  public:
    PanelImage(PanelContext& context, int helpTopic, int uiPanel, PanelLayoutOption* owner);
    ~PanelImage() override;

    void Show() override;
    void ShowAsSubPanel() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override { (void)clip; }
    virtual void DrawThumbnail(DibSurface* canvas);
    // 3300: every frame; 3301: the frames showing the current item's photo.
    void ApplyText(int button);

  private:
    void LoadTitle(bool focus);
    void SetApplyButtons(int state, int redraw);

    RECT box_{485, 67, 605, 187};
    std::string shownPath_;
    DibImage picture_{};
    SIZE pictureSize_{};
    int capability_ = 0;
};
