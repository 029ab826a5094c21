// The print job's view of the panels' world.
#include "app/panels/PanelContext.h"

// Fills the print job's context with pointers into the application state, copied values such as
// the run mode, and callbacks to the window. Calling it again refreshes the same object. The
// callbacks hold this context and its window, so both must outlive a job that uses them. Written
// files and the failure reason are stored under printedMutex_, which the two readers below also
// take.
PrintContext* PanelContext::PrintJobContext()
{
    AppState& s = app;
    PrintContext& c = print_;
    c.printSettings = &printSettings;
    c.capabilities = &printerTables.words;
    c.paperKinds = printerTables.paperKinds;
    c.pending = &s.pendingPageValues;
    c.printAbortRequested = &s.printAbortRequested;
    c.printResult = &s.printResult;
    c.inputBlocked = &s.inputBlocked;
    c.currentPanel = &s.currentPanel;
    c.errorControlFlag = s.errorControlFlag;
    c.runMode = s.RunMode();
    PanelHost* window = &host;
    c.post = [window](uint32_t m, uintptr_t w, intptr_t l) { window->Post(m, w, l); };
    c.send = [window](uint32_t m, uintptr_t w, intptr_t l) { return window->Send(m, w, l); };
    c.captureMouse = [window] { window->CaptureMouse(); };
    c.tempFolder = s.tempFolder;
    c.fileWritten = [this](const std::string& file) {
        std::lock_guard<std::mutex> lock(printedMutex_);
        printed_.push_back(file);
    };
    c.failureReason = [this](const std::string& reason) {
        std::lock_guard<std::mutex> lock(printedMutex_);
        failureReason_ = reason;
    };
    return &c;
}

std::string PanelContext::TakePrintFailureReason()
{
    std::lock_guard<std::mutex> lock(printedMutex_);
    std::string reason;
    // The swap empties the stored reason, so a second call returns an empty one.
    reason.swap(failureReason_);
    return reason;
}

std::vector<std::string> PanelContext::PrintedFiles() const
{
    std::lock_guard<std::mutex> lock(printedMutex_);
    return printed_;
}
