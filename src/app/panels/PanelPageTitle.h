// The page-title sub-panel of the layout options: what each page prints as its title (no
// title, a picture, the folder name of the page's first photo, or a text) and its page
// numbering style.
#pragma once

#include <functional>

#include "app/panels/PanelLayoutSettings.h"
#include "layout/UtilDocument.h"

// Asks the user for a picture file: the result path goes into `path`; true when a file was
// confirmed. The filter is the pair of texts (name, pattern).
using TitlePictureChooser = std::function<bool(char* path, size_t size, const char* filterName,
                                               const char* pattern, const char* startFolder)>;

class PanelPageTitle : public PanelLayoutSettings
{
  public:
    PanelPageTitle(PanelContext& context, int helpTopic, int uiPanel, PanelLayoutOption* owner);

    void Show() override { pictureChosen_ = false; }
    void ShowAsSubPanel() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override { (void)clip; }
    virtual void LoadFromDocument(int redraw);
    virtual void ApplyCapabilities(int redraw);
    void SetApplyButton(int state, int redraw);
    const PageSettings& Working() const { return working_; }

    // The open-file dialog the picture button uses; without one the choice is cancelled.
    static void SetPictureChooser(TitlePictureChooser chooser);

  private:
    void OnRadio(int control);
    void Apply();

    PageSettings working_;
    char chosenPath_[512] = {};
    char pictureName_[260] = {};
    bool pictureChosen_ = false;
};
