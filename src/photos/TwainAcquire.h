// The select-photo panel's scanner command: one acquisition through UtilTWAIN with the busy
// message up, the notices after it, and the accepted images handed to the photo loader. The
// panel gives what it owns through TwainPanelHost, so the flow runs without the panel too.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "common/PhotoFileRecord.h"

class WindowHost;

// The messages after an acquisition that refused an image: with other images kept (asking
// whether to add them), and when none was kept (saying only why).
constexpr int kMessageScanTooSmall = 58;
constexpr int kMessageScanTooElongated = 59;
constexpr int kMessageOnlyScanTooSmall = 69;
constexpr int kMessageOnlyScanTooElongated = 70;

// The application fields an acquisition reads and writes, and its texts.
struct TwainAppFields {
    std::atomic<int32_t>* closeBlocked = nullptr;
    int32_t* imageCount = nullptr;   // temporary files numbered so far
    int32_t* tooSmall = nullptr;     // an image was refused as too small
    int32_t* tooElongated = nullptr; // an image was refused as too long and narrow
    std::string driversFolder;       // holds twain32.so
    std::string tempFolder;          // the per-user Temps, where the files go
    int minimumWidth = 0;            // the smallest photo accepted
    int minimumHeight = 0;
    std::string diskError;         // [ErrorStrings] TwainHDError
    std::string paletteError;      // [ErrorStrings] TwainPaletteError
    std::string transferModeError; // [ErrorStrings] TwainTransferModeError
    std::string programTitle;      // [Strings] ProgramTitle, the notices' caption
};

class TwainPanelHost
{
  public:
    virtual ~TwainPanelHost() = default;
    // The window that owns the source's dialogs and runs the acquisition's loop.
    virtual WindowHost* OwnerWindow() = 0;
    virtual TwainAppFields Fields() = 0;
    // Asks a panel message (14 busy, and the refusal messages above).
    virtual void ShowMessage(int number) = 0;
    // Closes the busy message 14 (the main window's message-box-closed with button 2).
    virtual void CloseBusyMessage() = 0;
    // A message box with OK: the disk, palette and transfer-mode notices.
    virtual void ShowNotice(const char* text, const char* caption) = 0;
    // Free bytes of the Temps folder; false when unknown.
    virtual bool FreeSpace(uint64_t* bytes) = 0;
    // Enlarges the photo list and starts the loader over these files (source 1, no sorting,
    // no failure report); false when the list cannot grow (nothing started).
    virtual bool StartLoader(const PhotoFileRecord* records, int count) = 0;
};

// The panel's own part of the acquisition state.
struct TwainPanelState {
    int twainAccepted = 0; // images the last acquisition kept
};

// Command 1202. Does nothing while an acquisition runs.
void AcquireFromTwain(TwainPanelHost& host, TwainPanelState& panel);
// After an acquisition, and when a refusal message is answered with button 1.
void FinishTwainAcquire(TwainPanelHost& host, TwainPanelState& panel);
// 1 when the loader was started, 0 when the photo list cannot be enlarged.
int AddTwainImages(TwainPanelHost& host, TwainPanelState& panel);
// The answer to a refusal message: button 1 goes on with the other images (none after 69 and
// 70), any other button deletes them.
void AnswerTwainMessage(TwainPanelHost& host, TwainPanelState& panel, int button);
// Messages the main window refuses while an acquisition runs: the commands that would end the
// wizard or the window under it.
bool RefusedWhileScanning(uint32_t message);
// Buttons of the select-photo panel refused while an acquisition runs (the four sources).
bool RefusedControlWhileScanning(int controlId);
