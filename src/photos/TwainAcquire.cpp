/*
 * Runs one scan from the select-photo panel, from the busy message to handing the kept images to
 * the loader. AcquireFromTwain saves numbered temporary files through UtilTWAIN and deletes the
 * ones not completed, then FinishTwainAcquire either shows one refusal message or calls
 * AddTwainImages. A refusal message is answered through AnswerTwainMessage, which continues or
 * discards the kept files. Between these calls the state lives in panel.twainAccepted and in the
 * application fields behind the pointers of TwainAppFields. The shared image count advances only
 * in AddTwainImages, so until then the new files are numbered just above it.
 */
#include "photos/TwainAcquire.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "photos/UtilTWAIN.h"
#include "platform/FileSystem.h"
#include "platform/WindowHost.h"
#include "platform/WindowMessages.h"

namespace
{

constexpr uint32_t kStripBufferBytes = 131072;

void EndBusy(TwainPanelHost& host, const TwainAppFields& fields)
{
    if (fields.closeBlocked != nullptr)
        *fields.closeBlocked = 0;
    host.CloseBusyMessage();
}

// Deletes the files at zero-based positions from (included) to to (excluded) of the current scan.
// With an image count of 4, from 1 and to 3 remove files 6 and 7. This holds only while the count
// has not advanced for the scan; afterwards the same positions would name later files.
void DeleteNumbered(const TwainAppFields& fields, int from, int to)
{
    const int base = fields.imageCount ? *fields.imageCount : 0;
    for (int i = from; i < to; ++i) {
        const std::string path = TwainTempPath(fields.tempFolder, base + i + 1);
        if (FsIsFile(path.c_str()))
            FsRemoveFile(path.c_str());
    }
}

} // namespace

bool RefusedWhileScanning(uint32_t message)
{
    return message == WM_PANEL_END || message == WM_PANEL_QUIT || message == WM_CLOSE;
}

bool RefusedControlWhileScanning(int controlId)
{
    return controlId >= 1200 && controlId <= 1203;
}

void AcquireFromTwain(TwainPanelHost& host, TwainPanelState& panel)
{
    TwainAppFields fields = host.Fields();
    // A second press while the first acquisition's loop runs would share its records.
    if (fields.closeBlocked != nullptr && *fields.closeBlocked != 0)
        return;
    WindowHost* owner = host.OwnerWindow();
    if (fields.tooSmall)
        *fields.tooSmall = 0;
    if (fields.tooElongated)
        *fields.tooElongated = 0;
    host.ShowMessage(14);
    if (fields.closeBlocked != nullptr)
        *fields.closeBlocked = 1;

    // Declared outside the try block because the clean-up after it needs both values.
    TwainStripInfo info;
    bool windowStays = true;
    try {
        std::vector<uint8_t> buffer(kStripBufferBytes);
        auto twain = std::make_unique<UtilTWAIN>(owner, fields.driversFolder.c_str());
        twain->SetPaletteNotice(fields.paletteError.c_str(), fields.programTitle.c_str());
        twain->SetTransferModeNotice(fields.transferModeError.c_str(), fields.programTitle.c_str());
        twain->noticeBox = [&host](const char* text, const char* caption) {
            host.ShowNotice(text, caption);
        };
        twain->freeSpace = [&host](uint64_t* bytes) { return host.FreeSpace(bytes); };
        twain->refuseMessage = RefusedWhileScanning;

        // The target takes a copy of the image count, so the application's own count stays put
        // during the scan. Its refusal flags start at zero here and are read back after Acquire.
        TwainSaveTarget& target = TwainSaveTargetRecord();
        target.folder = fields.tempFolder;
        target.imageCount = fields.imageCount ? *fields.imageCount : 0;
        target.minimumWidth = fields.minimumWidth;
        target.minimumHeight = fields.minimumHeight;
        target.tooSmall = 0;
        target.tooElongated = 0;

        if (twain->SelectSource() != 0) {
            twain.reset();
            EndBusy(host, fields);
            return;
        }
        const TwainNotice disk{fields.diskError, fields.programTitle};
        twain->Acquire(buffer.data(), kStripBufferBytes, &info, &disk, SaveTwainImage,
                       TwainCancelPoll);
        // Must be read before the reset below destroys the object.
        windowStays = twain->loopEnd == WindowHost::LoopEnd::Requested;
        twain.reset();
        if (fields.tooSmall && target.tooSmall)
            *fields.tooSmall = 1;
        if (fields.tooElongated && target.tooElongated)
            *fields.tooElongated = 1;
    } catch (...) {
        // Unwinding has already destroyed the UtilTWAIN object here. The flag check keeps EndBusy
        // from running twice when the exception came after the flag was cleared.
        if (fields.closeBlocked != nullptr && *fields.closeBlocked != 0)
            EndBusy(host, fields);
        return;
    }
    if (!windowStays) {
        // The window went (or the program quits) under the loop: nothing will show or load
        // these images.
        if (fields.closeBlocked != nullptr)
            *fields.closeBlocked = 0;
        DeleteNumbered(fields, 0, info.imagesTransferred);
        panel.twainAccepted = 0;
        return;
    }
    EndBusy(host, fields);
    // Keeps the first imagesCompleted files and removes the rest: with 3 transferred, 2 completed
    // and a count of 4, files 5 and 6 stay and 7 goes.
    DeleteNumbered(fields, info.imagesCompleted, info.imagesTransferred);
    panel.twainAccepted = info.imagesCompleted;
    // Tests the transferred images, not the kept ones, so a scan whose only image was refused
    // still gets its message.
    if (info.imagesTransferred > 0)
        FinishTwainAcquire(host, panel);
}

// Shows at most one message a call and clears its flag first, so that answering with button 1
// re-enters here and moves on. With both flags set and images kept, the order is message 58,
// message 59, then the loader.
void FinishTwainAcquire(TwainPanelHost& host, TwainPanelState& panel)
{
    TwainAppFields fields = host.Fields();
    // With nothing kept there are no other images to ask about: the message only says why.
    const bool othersKept = panel.twainAccepted > 0;
    if (fields.tooSmall && *fields.tooSmall) {
        *fields.tooSmall = 0;
        host.ShowMessage(othersKept ? kMessageScanTooSmall : kMessageOnlyScanTooSmall);
    } else if (fields.tooElongated && *fields.tooElongated) {
        *fields.tooElongated = 0;
        host.ShowMessage(othersKept ? kMessageScanTooElongated : kMessageOnlyScanTooElongated);
    } else if (panel.twainAccepted > 0) {
        AddTwainImages(host, panel);
    }
}

void AnswerTwainMessage(TwainPanelHost& host, TwainPanelState& panel, int button)
{
    if (button == 1) {
        FinishTwainAcquire(host, panel);
        return;
    }
    // The images are not taken: their files go now, as nothing else would delete them.
    TwainAppFields fields = host.Fields();
    DeleteNumbered(fields, 0, panel.twainAccepted);
    panel.twainAccepted = 0;
    if (fields.tooSmall)
        *fields.tooSmall = 0;
    if (fields.tooElongated)
        *fields.tooElongated = 0;
}

int AddTwainImages(TwainPanelHost& host, TwainPanelState& panel)
{
    TwainAppFields fields = host.Fields();
    const int count = panel.twainAccepted;
    if (count <= 0 || fields.imageCount == nullptr)
        return 0;
    std::vector<PhotoFileRecord> records(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        PhotoFileRecord& r = records[static_cast<size_t>(i)];
        const std::string path = TwainTempPath(fields.tempFolder, *fields.imageCount + i + 1);
        // A path longer than the record's field is cut short, while FsStat below still gets the
        // full one.
        std::snprintf(r.path, sizeof r.path, "%s", path.c_str());
        FsEntryInfo entry;
        // If this fails, the record still goes to the loader, with its path but without times or
        // size.
        if (FsStat(path.c_str(), &entry)) {
            r.creationTime = FileTime::FromValue(entry.creationTime);
            r.lastWriteTime = FileTime::FromValue(entry.lastWriteTime);
            r.sortDate = FileTime::FromValue(entry.lastWriteTime);
            r.fileSize = FileTime::FromValue(entry.size);
        }
    }
    // Counted before the list grows, so the exit deletes these files whatever follows.
    *fields.imageCount += count;
    // The records are local, so the pointer is valid only until this function returns. When the
    // loader does not start, the count stays advanced.
    return host.StartLoader(records.data(), count) ? 1 : 0;
}
