// The printer-choice dialog: the installed printers in a list, the chosen one handed back as
// a names-only settings record that outlives the dialog.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "printing/PrintSettings.h"

constexpr int IDOK_ANSWER = 1;
constexpr int IDCANCEL_ANSWER = 2;

// The four texts of the dialog (the program's strings table supplies them).
struct SelectPrinterTexts {
    std::string caption = "Error";
    std::string message = "Error";
    std::string ok = "Error";
    std::string cancel = "Error";
};

class SelectPrinterDlg
{
  public:
    using Texts = SelectPrinterTexts;
    explicit SelectPrinterDlg(void* parent = nullptr, Texts texts = Texts());
    ~SelectPrinterDlg();
    SelectPrinterDlg(const SelectPrinterDlg&) = delete;
    SelectPrinterDlg& operator=(const SelectPrinterDlg&) = delete;

    // The modal dialog: IDOK_ANSWER or IDCANCEL_ANSWER.
    int DoModal();

    // The dialog's logic, usable without widgets. OnInitDialog fills the records and returns
    // the row to select (-1 when the dialog ended as cancelled). OnOK with the list's
    // selection (-1 none): 1 when the dialog ends with OK, 0 when it stays open.
    int OnInitDialog();
    int OnOK(int selection);

    int Count() const { return static_cast<int>(records_.size()); }
    const PrintSettings& Record(int i) const { return records_[static_cast<size_t>(i)]; }
    // The chosen printer after OK; its printerInfo is its own (the caller frees it).
    PrintSettings& Result() { return result_; }
    const Texts& GetTexts() const { return texts_; }
    // Names the current printer so the list starts on it (device and port compared).
    void SetCurrentPrinter(const char* device, const char* port);

    // Message boxes of the dialog go here when set (tests); otherwise a Qt message box.
    std::function<void(const char*)> messageBox;
    // Answers DoModal instead of the widgets when set (tests).
    std::function<int(SelectPrinterDlg&)> modalAnswer;

  private:
    void Message(const char* text);
    void ReleaseRecords();

    void* parent_;
    Texts texts_;
    std::vector<PrintSettings> records_;
    PrintSettings result_;
    std::string currentDevice_;
    std::string currentPort_;
};
