// The panel that stands while a print job runs: a twelve-step animation, the page progress and
// Cancel.
#pragma once

#include <array>
#include <string>

#include "app/panels/Panel.h"
#include "common/DibImage.h"
#include "platform/DrawTypes.h"

// Keeps all that a tick needs ready in steps_: each entry pairs a step's lit picture with the
// dimmed picture and place of the step before it. Show rewinds step_ and OnTimer advances it. The
// pictures belong to the panel, and its destructor frees them.
class PanelPrintWait : public Panel
{
  public:
    static constexpr int kSteps = 12;

    PanelPrintWait(PanelContext& context, const PanelRequest& request);
    ~PanelPrintWait() override;

    void Show() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override;
    void OnTimer() override;
    void SetProgress(int done, int total) override;
    virtual void DrawProgressText();

    int CurrentStep() const { return step_; }
    const std::string& ProgressText() const { return progress_; }
    // The index runs from 0 to kSteps - 1 and is not checked.
    const RECT& StepRect(int index) const { return steps_[static_cast<size_t>(index)].rect; }
    const RECT& ProgressRect() const { return progressRect_; }

  private:
    struct Step {
        RECT rect{};
        DibImage lit;
        RECT previousRect{};
        DibImage previousDimmed;
    };
    std::array<Step, kSteps> steps_;
    int step_ = 0;
    RECT progressRect_{};
    COLORREF progressColor_ = 0;
    FontSpec progressFont_;
    bool cancel_ = false;
    std::string progress_;
};
