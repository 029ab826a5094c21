// Scanner and camera acquisition through the source manager: loading the manager, the user's
// choice of a source, the source's own dialog and memory transfers strip by strip, inside a
// message loop of its own on the user-interface thread; and the strip callback that turns the
// strips into temporary 24-bit bitmap files "TEMP%04d.twain" in the per-user Temps folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "photos/TwainTypes.h"
#include "platform/SharedLibrary.h"
#include "platform/WindowHost.h"

// Result codes besides the manager's own return and condition codes.
constexpr int TWAIN_EVENTDONE = 50;
constexpr int TWAIN_CANCELLED = 1002;
constexpr int TWAIN_NOSELECTION = 1003;
constexpr int TWAIN_NODISKSPACE = 1004;

// The image under transfer with its resolutions (dots per metre in `image`).
struct TwainImageInfo {
    float xResolution = 0;
    float yResolution = 0;
    int32_t width = 0;
    int32_t height = 0;
    int16_t samplesPerPixel = 0;
    int16_t bitsPerSample[8] = {};
    int16_t bitsPerPixel = 0;
    int planar = 0;
    int16_t pixelType = 0;
    uint16_t compression = 0;
};

struct TwainStripInfo {
    int frameLeft = 0;
    int frameTop = 0;
    int frameRight = 0;
    int frameBottom = 0;
    int documentNumber = 0;
    int pageNumber = 0;
    int frameNumber = 0;
    TwainImageInfo image;
    uint32_t bytesSoFar = 0;
    int isLast = 0;
    uint32_t bytesPerRow = 0;
    TwainImageInfo imageAsReported;
    uint32_t bufferTotal = 0;
    int isLastCopy = 0;
    int stripsWritten = 0;
    int imagesTransferred = 0;
    int imagesCompleted = 0;
    int writePosition = 0;
    // Set by the strip callback when a strip of the current image could not be stored; the
    // image is then not completed and no later strip of it is written.
    int imageFailed = 0;
};

// Strip callback: the strip, its byte count, the strip info; the caller's record as user
// value. 0 when the strip was taken.
using TwainStripCallback = int (*)(uint8_t* strip, uint32_t* byteCount, TwainStripInfo* info,
                                   void* user);
// Poll callback: a copy of a waiting window message; 1 asks to cancel.
using TwainPollCallback = int (*)(TwainWindowMessage message);

struct TwainNotice {
    std::string text;
    std::string caption;
};

float Fix32ToFloat(const TW_FIX32& value);
TW_FIX32 FloatToFix32(float value);
// Row bytes of a 24-bit file row: ((width x 24 + 31) / 8) rounded down to a multiple of 4.
uint64_t TwainFileRowBytes(int64_t width);

class UtilTWAIN
{
  public:
    // Loads the manager "twain32.so" of our drivers folder (state 2), or stays in state 1
    // when it is missing.
    UtilTWAIN(WindowHost* owner, const char* driversFolder);
    // The same over an entry point already at hand (a manager inside this process).
    UtilTWAIN(WindowHost* owner, DSMENTRYPROC entry);
    virtual ~UtilTWAIN();
    UtilTWAIN(const UtilTWAIN&) = delete;
    UtilTWAIN& operator=(const UtilTWAIN&) = delete;

    void SetPaletteNotice(const char* text, const char* caption);
    void SetTransferModeNotice(const char* text, const char* caption);
    // Where notices go (a message box with OK by default).
    std::function<void(const char* text, const char* caption)> noticeBox;
    // Free bytes of the folder the images are written to; false when unknown (the image is
    // then transferred). Unset: unknown.
    std::function<bool(uint64_t* freeBytes)> freeSpace;
    // Posted messages the acquisition's loop refuses (consumed unhandled). Unset: none.
    std::function<bool(uint32_t message)> refuseMessage;
    // How the last Acquire's message loop ended.
    WindowHost::LoopEnd loopEnd = WindowHost::LoopEnd::Requested;

    int SelectSource();
    int Acquire(uint8_t* buffer, uint32_t bufferSize, TwainStripInfo* infoOut,
                const TwainNotice* diskNotice, TwainStripCallback stripCallback,
                TwainPollCallback pollCallback);
    int ProcessEvent(const TwainWindowMessage& message);
    int TransferImages(uint8_t* buffer, uint32_t bufferSize, TwainStripInfo* infoOut,
                       TwainStripCallback stripCallback, TwainPollCallback pollCallback);

    int OpenSourceManager();
    int CloseSourceManager();
    int OpenSource();
    int CloseSource();
    int SetCapabilityOneValue(TW_UINT16 capability, TW_UINT16 itemType, TW_UINT32 value);
    int NegotiateTransfer();
    int EnableSource();
    int DisableSource();
    int GetImageInfo(TW_IMAGEINFO* info);
    int GetImageLayout(TW_IMAGELAYOUT* layout);
    void CloseDown();

    int CallSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    int CallManager(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
    int CallSourceManager(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                          TW_MEMREF data);

    // Global-memory helpers over the shared allocator.
    TW_HANDLE AllocGlobal(size_t bytes);
    void FreeGlobal(TW_HANDLE handle);
    void* LockGlobal(TW_HANDLE handle);
    void UnlockGlobal(TW_HANDLE handle);

    // Size and aspect limits with their notices; no flow of the program uses them.
    void SetMinimumSize(int width, int height, const char* text, const char* caption);
    void SetMaximumSize(int width, int height, const char* text, const char* caption);
    void SetAspectLimit(int a, int b, const char* text, const char* caption);
    bool IsBelowMinimum(int width, int height) const;
    bool IsAboveMaximum(int width, int height) const;
    bool ExceedsAspectLimit(int width, int height) const;
    static void CopyText(char* to, const char* from);
    static int CompareText(const char* a, const char* b);
    static void AppendText(char* to, const char* from);
    // FloatToFix32 stored as one 32-bit word (whole part high, fraction low).
    static uint32_t FloatToFix32Word(float value);
    static uint16_t Swap16(uint16_t value);
    static uint32_t Swap32(uint32_t value);

    int16_t state = 1;
    TW_IDENTITY appIdentity{};
    TW_IDENTITY sourceIdentity{};
    int16_t lastResult = 0;
    DSMENTRYPROC entryPoint = nullptr;
    uint32_t lastError = 0;
    SharedLibrary library;
    WindowHost* owner = nullptr;
    char libraryName[34] = "twain32.so";
    char entryName[34] = "DSM_Entry";
    int minimumWidth = 0;
    int minimumHeight = 0;
    int maximumWidth = 0;
    int maximumHeight = 0;
    float aspectLimit = 0;
    TwainNotice minimumNotice;
    TwainNotice maximumNotice;
    TwainNotice aspectNotice;
    int minimumCount = 0;
    int maximumCount = 0;
    int aspectCount = 0;
    TwainNotice paletteNotice;
    TwainNotice transferModeNotice;
    bool cursorSaved = false;
    WindowCursor savedCursor = WindowCursor::Arrow;

  private:
    void LoadSourceManager(const char* driversFolder);
    // A state-changing call's answer: the new state on success, else the code kept.
    int Settle(int rc, int16_t next);
    void BuildTwainAppIdentity();
    void ShowNotice(const TwainNotice& notice);
    void RestoreCursor();
    // Ends the current image (MSG_ENDXFER); the pending count it reports, 0 when it failed.
    int EndTransfer();
    void ResetTransfers();
    // Fails the image whose transfer has not begun: it is ended and counted as transferred.
    void FailImage(TwainStripInfo& info, int* pending);

    TwainParent parent_{};
    bool closeRequested_ = false;
    bool lastWasSourceEvent_ = false;
    bool inAcquire_ = false;
    uint8_t* buffer_ = nullptr;
    uint32_t bufferSize_ = 0;
    TwainStripInfo* infoOut_ = nullptr;
    TwainStripCallback stripCallback_ = nullptr;
    TwainPollCallback pollCallback_ = nullptr;
};

// The strip info of the process: one record for the whole program.
TwainStripInfo& TwainStripRecord();

// Where SaveTwainImage writes and what it checks: the per-user Temps folder, the numbers of
// the files so far, the minimum size of a photo, and the two refusal flags it sets.
struct TwainSaveTarget {
    std::string folder; // with or without a trailing separator
    int32_t imageCount = 0;
    int minimumWidth = 0;
    int minimumHeight = 0;
    int32_t tooSmall = 0;
    int32_t tooElongated = 0;
};
TwainSaveTarget& TwainSaveTargetRecord();

// The path of "TEMP%04d.twain" numbered `number` in `folder`.
std::string TwainTempPath(const std::string& folder, int number);
// Deletes every TEMP*.twain left in the folder (a run that ended without its exit clean-up).
void DeleteTwainLeftovers(const char* folder);

// The strip callback that writes the bitmap files.
int SaveTwainImage(uint8_t* strip, uint32_t* byteCount, TwainStripInfo* info, void* user);
// The poll callback of the program: never cancels.
int TwainCancelPoll(TwainWindowMessage message);
// The 14-byte file header and 40-byte info header of the image's file, little-endian.
void MakeBmpHeaders(const TwainStripInfo& info, uint8_t fileHeader[14], uint8_t infoHeader[40]);
// Exchanges the first and third byte of every whole 3-byte group of the row.
void SwapRedBlue(uint8_t* row, size_t length);
