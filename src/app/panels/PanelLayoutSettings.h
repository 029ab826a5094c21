// The base of the layout-option panel's settings sub-panels: the owner that shows them, the
// edit texts remembered at the last load, the Apply area, and the owner's operations the
// sub-panels call.
#pragma once

#include <map>
#include <string>

#include "app/panels/Panel.h"
#include "layout/UtilDocument.h"

class PanelLayoutOption;
class UtilObjectPage;
class UtilObjectFrame;

class PanelLayoutSettings : public Panel
{
  public:
    PanelLayoutSettings(PanelContext& context, int helpTopic, int uiPanel,
                        PanelLayoutOption* owner);

    void Show() override = 0;
    void Paint(const RECT* clip) override = 0;

    virtual void RedrawOwner();
    virtual int OwnerCurrentItemNumber();
    virtual int OwnerCurrentPageNumber();
    virtual UtilObjectPage* OwnerCurrentPage();
    virtual UtilObjectFrame* OwnerCurrentItem();

    void RememberText(int control, const std::string& text);
    // 1 when the event changes a value: a check, an uncheck, a chosen radio, a slider, or an
    // edit whose text is now not empty or is empty while a text was remembered for it.
    int IsTextEdited(const PanelEvent& event);

  protected:
    // Disabling keeps a mark (4 becomes 32, 1 becomes 8); enabling gives it back.
    void SetEnabledKeepingMark(int control, bool enable, int redraw);
    int State(int control);
    void SetState(int control, int state, int redraw = 0);
    // The union of the Apply buttons' rectangles, or the sub-panel column when the first
    // is missing.
    void SetApplyArea(int first, int second);
    void RepaintApplyArea();
    // Both Apply buttons (the second may be 0) to `state`, repainting the Apply area.
    void SetApplyPair(int first, int second, int state, int redraw);
    // Places first to last of every frame's settings take the working values.
    void WriteFramesRange(const FrameSettings& working, int first, int last);
    // The end of a frame Apply: the owner's view, Apply off, the preview rebuilt, the places
    // copied into the saved settings (the current frame's entry, or all), the document edited.
    void FinishFrameApply(const FrameSettings& working, int first, int last, int applyFirst,
                          int applySecond, bool all);
    // What the frame sub-panels handle alike: the common buttons, Tab (nothing), an item
    // change (a reload) and their two Apply buttons. true when the event was taken.
    bool HandleFrameEvent(PanelEvent& event, int applyCurrent, int applyAll);
    virtual void ReloadFrame() {}
    // The two Apply buttons: the current frame, or every frame.
    virtual void ApplyCurrent() {}
    virtual void ApplyAll() {}
    void RepaintArea(const RECT& area);
    // The owner's view after an Apply: zoom, scroll buttons.
    void OwnerViewAfterApply();
    UtilDocument* Doc() const;
    // A frame or page the document cannot give: message 50 over the owner; the session
    // goes on.
    void ReportMissingItem();

    PanelLayoutOption* owner;
    std::map<int, std::string> remembered;
    RECT applyArea{467, 50, 772, 499};
};
