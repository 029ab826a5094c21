// The drive-choice dialog: the memory-card drives in a sorted drop-down list, the chosen one
// handed back as "E:" in the caller's block. Its logic runs without widgets.
#pragma once

#include <functional>
#include <string>
#include <vector>

constexpr int DRIVESELECT_OK = 1;
constexpr int DRIVESELECT_CANCEL = 2;

// Control ids of the dialog (the widgets carry them as object names).
constexpr int IDC_DRIVE_LIST = 142;
constexpr int IDC_DRIVE_LABEL = 143;

// Filled by the caller, zero-filled before use; the dialog writes only result.
struct DriveChoiceBlock {
    char caption[64];    // dialog title
    char message[32];    // text of the label 143
    char okText[16];     // text of button 1
    char cancelText[16]; // text of button 2
    char result[8];      // out: the chosen entry, such as "E:"
    char drives[28];     // the drive letters, one character each, at most 27, zero-terminated
    int count;           // number of letters
};

// Zero-fills the block, then cuts each text on a whole character to its slot (63, 31, 15 and
// 15 bytes) and takes at most 27 letters.
void FillDriveChoiceBlock(DriveChoiceBlock* block, const char* caption, const char* message,
                          const char* okText, const char* cancelText, const char* letters,
                          int count);

class DriveSelectDlg
{
  public:
    explicit DriveSelectDlg(DriveChoiceBlock* block, void* parent = nullptr);

    // The modal dialog: DRIVESELECT_OK or DRIVESELECT_CANCEL.
    int DoModal();

    // The dialog's logic. OnInitDialog makes the entries ("E:", or "E:  " and the drive's
    // detail), sorted; false when there is no block, and the dialog then ends as cancelled.
    bool OnInitDialog();
    const std::vector<std::string>& Entries() const { return entries_; }
    // The entry selected when the dialog opens: 0, or -1 when the list is empty.
    int InitialSelection() const { return entries_.empty() ? -1 : 0; }
    bool OkEnabled() const { return !entries_.empty(); }
    // Puts the chosen entry's drive ("E:") into the block's result (empty for -1) and ends the
    // dialog: DRIVESELECT_OK.
    int OnOK(int selection);
    const DriveChoiceBlock* Block() const { return block_; }

    // The detail shown after a drive's letter: "LABEL (mount point)".
    static std::string Detail(const std::string& label, const std::string& mountPoint);

    // The detail of a letter, when set ("" shows the letter alone).
    std::function<std::string(char letter)> describeDrive;
    // Answers DoModal instead of the widgets when set (tests).
    std::function<int(DriveSelectDlg&)> modalAnswer;

  private:
    DriveChoiceBlock* block_;
    void* parent_;
    std::vector<std::string> entries_;
};
