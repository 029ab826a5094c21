// Everything a panel works with, handed to it at construction: the application state, the
// photo list, the current document, the printer settings and capability tables, the photo
// loader, the user-interface engine and the main window as a PanelHost.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/panels/PanelHost.h"
#include "photos/PhotoLoader.h"
#include "printing/PrintLayout.h"

class UtilUI;

struct PanelContext {
    PanelContext(AppState& state, PanelHost& window, UtilUI* engine, PhotoLoader& loader)
        : app(state), photos(state.photos), document(state.currentDocument),
          printSettings(state.printSettings), printerTables(state.printerTables), host(window),
          ui(engine), photoLoader(loader)
    {
    }
    PanelContext(const PanelContext&) = delete;
    PanelContext& operator=(const PanelContext&) = delete;

    AppState& app;
    PhotoList& photos;
    DocumentSlot& document;
    PrintSettings& printSettings;
    PrinterCapabilityTables& printerTables;
    PanelHost& host;
    UtilUI* ui;
    // The one photo loader; the main window stops it when it goes.
    PhotoLoader& photoLoader;

    int RunMode() const { return app.RunMode(); }

    // The print job's view of the program, refreshed on each call (run mode, error flag,
    // temporary folder) and reporting to this context's window.
    PrintContext* PrintJobContext();
    // Every file the print jobs of this context wrote, in the order they were written.
    std::vector<std::string> PrintedFiles() const;
    // Why the last print failed, in words that name the folder or file and the system's
    // answer (empty when it did not fail or has no such words); taken once, by the message
    // that reports the failure.
    std::string TakePrintFailureReason();

    // Numbers a panel hands to the message it asks next: each "%d" line of the message, in
    // line order, shows the next number, a "%s" line below it shows `text`, and the lines of
    // a number 0 show nothing: the lines that do are packed together from the first "%d" one.
    void SetMessageNumbers(int message, std::vector<int> numbers, std::string text = {})
    {
        messageNumbersFor_ = message;
        messageNumbers_ = std::move(numbers);
        messageText_ = std::move(text);
    }
    // The numbers handed to this message (none for another one) and its text; they serve
    // one showing.
    std::vector<int> TakeMessageNumbers(int message, std::string* text = nullptr)
    {
        std::vector<int> taken;
        if (message == messageNumbersFor_) {
            taken.swap(messageNumbers_);
            if (text != nullptr)
                text->swap(messageText_);
        }
        messageNumbers_.clear();
        messageText_.clear();
        messageNumbersFor_ = 0;
        return taken;
    }

  private:
    PrintContext print_;
    mutable std::mutex printedMutex_;
    std::vector<std::string> printed_;
    std::string failureReason_; // under printedMutex_
    int messageNumbersFor_ = 0;
    std::vector<int> messageNumbers_;
    std::string messageText_;
};
