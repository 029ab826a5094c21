/*
 * Acquires images through a TWAIN source and saves them as 24-bit bitmap files. The member state
 * follows the protocol: 1 unloaded, 2 loaded, 3 manager open, 4 source open, 5 enabled, 6 transfer
 * ready, 7 transferring. SelectSource must come first; Acquire then negotiates memory transfer,
 * enables the source and runs the window's message loop, which feeds ProcessEvent. A ready event
 * starts TransferImages, which passes strips to a callback such as SaveTwainImage. Both work on
 * the one TwainStripRecord, whose counters number the files and whose position places the rows, so
 * acquisitions cannot overlap.
 */
#include "photos/UtilTWAIN.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/ByteOrder.h"
#include "common/Result.h"
#include "photos/PhotoFileList.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace
{

// The form of callback that TwainParent carries: the window travels as an untyped pointer and must
// be a WindowHost. Without a window the message is dropped.
void PostToWindow(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (window != nullptr)
        static_cast<WindowHost*>(window)->Post(message, wParam, lParam);
}

void CopyName(char* to, const char* from)
{
    // The identity strings are arrays of 34 bytes, so longer text is cut to 33 characters and the
    // NUL.
    std::snprintf(to, 34, "%s", from);
}

// Resolution conversion by the source's unit (dots per metre for inches and centimetres).
void ConvertResolution(TwainImageInfo& image, int unit)
{
    // 300 dots per inch become 300 * 100 / 2.54, about 11811 dots per metre, the unit a bitmap
    // header uses. Unit codes 2 to 5 give 0, and any other code leaves the reported values alone.
    if (unit == TWUN_INCHES) {
        image.xResolution = static_cast<float>(image.xResolution * 100 / 2.54);
        image.yResolution = static_cast<float>(image.yResolution * 100 / 2.54);
    } else if (unit == TWUN_CENTIMETERS) {
        image.xResolution *= 100;
        image.yResolution *= 100;
    } else if (unit >= 2 && unit <= 5) {
        image.xResolution = 0;
        image.yResolution = 0;
    }
}

// Copies field by field; the resolutions stay in the source's unit until ConvertResolution is
// applied.
TwainImageInfo ConvertImageInfo(const TW_IMAGEINFO& in)
{
    TwainImageInfo out;
    out.xResolution = Fix32ToFloat(in.XResolution);
    out.yResolution = Fix32ToFloat(in.YResolution);
    out.width = in.ImageWidth;
    out.height = in.ImageLength;
    out.samplesPerPixel = in.SamplesPerPixel;
    for (int i = 0; i < 8; ++i)
        out.bitsPerSample[i] = in.BitsPerSample[i];
    out.bitsPerPixel = in.BitsPerPixel;
    out.planar = in.Planar ? 1 : 0;
    out.pixelType = in.PixelType;
    out.compression = in.Compression;
    return out;
}

// Pixel kinds the strip callback can turn into 24-bit rows.
bool IsSupportedImage(const TwainImageInfo& image)
{
    // ConvertRow reads uncompressed samples lying pixel by pixel, so planar and compressed data
    // are turned away here.
    if (image.planar || image.compression != 0)
        return false;
    // The first sample's depth stands for all channels. Deep images must have 9 to 16 bits, which
    // keeps ConvertRow's shift between 1 and 8.
    const int deep = image.bitsPerSample[0];
    switch (image.pixelType) {
    case TWPT_RGB:
        return image.bitsPerPixel == 24 || (image.bitsPerPixel == 48 && deep > 8 && deep <= 16);
    case TWPT_GRAY:
        return image.bitsPerPixel == 8 || (image.bitsPerPixel == 16 && deep > 8 && deep <= 16);
    case TWPT_BW:
        return image.bitsPerPixel == 1;
    default:
        return false;
    }
}

// Bytes one source row needs at least.
uint64_t SourceRowBytes(const TwainImageInfo& image)
{
    // Rounded up to whole bytes without padding: 10 pixels of 1 bit need 2 bytes. The product is
    // formed in 64 bits so that wide rows do not overflow.
    return (static_cast<uint64_t>(image.width) * static_cast<uint64_t>(image.bitsPerPixel) + 7) / 8;
}

// The largest file written: positions in the strip info are signed 32-bit.
constexpr uint64_t kMaxFileBytes = 0x7FFFFFFFull;

} // namespace

float Fix32ToFloat(const TW_FIX32& value)
{
    // Whole is signed and Frac is added to it, so -1.5 is held as Whole -2 and Frac 32768.
    return static_cast<float>(value.Whole) + static_cast<float>(value.Frac) / 65536.0f;
}

TW_FIX32 FloatToFix32(float value)
{
    // The reverse of Fix32ToFloat: -1.5 scales to -98304, whose upper half is -2 and lower half
    // 32768. The value must fit a signed 16-bit whole part.
    const long scaled = std::lround(static_cast<double>(value) * 65536.0);
    TW_FIX32 out;
    out.Whole = static_cast<TW_INT16>(scaled >> 16);
    out.Frac = static_cast<TW_UINT16>(scaled & 0xFFFF);
    return out;
}

// Length of a row in the bitmap file, padded to a multiple of 4: 5 pixels take 15 bytes, (120 +
// 31) / 8 is 18, and clearing the low two bits leaves 16. MakeBmpHeaders, TransferImages and
// SaveTwainImage share it, so header, size check and row positions agree.
uint64_t TwainFileRowBytes(int64_t width)
{
    if (width <= 0)
        return 0;
    return ((static_cast<uint64_t>(width) * 24 + 31) / 8) & ~static_cast<uint64_t>(3);
}

// ---- UtilTWAIN ----

UtilTWAIN::UtilTWAIN(WindowHost* ownerWindow, const char* driversFolder) : owner(ownerWindow)
{
    // Set before the manager is opened, because the open and close calls pass the address of
    // parent_.
    parent_ = TwainParent{owner, &PostToWindow};
    LoadSourceManager(driversFolder);
}

UtilTWAIN::UtilTWAIN(WindowHost* ownerWindow, DSMENTRYPROC entry) : owner(ownerWindow)
{
    parent_ = TwainParent{owner, &PostToWindow};
    // With an entry point handed in, no library is loaded and the object starts in state 2, ready
    // for OpenSourceManager.
    if (entry != nullptr) {
        entryPoint = entry;
        state = 2;
        BuildTwainAppIdentity();
    } else {
        lastResult = 1;
    }
}

// The source is closed before the cursor goes back, which covers a selection that no Acquire
// followed.
UtilTWAIN::~UtilTWAIN()
{
    CloseDown();
    RestoreCursor();
}

void UtilTWAIN::LoadSourceManager(const char* driversFolder)
{
    std::string path = driversFolder ? driversFolder : "";
    // Without a folder the attempt ends here, so the bare library name never reaches the loader
    // and its search path.
    if (path.empty()) {
        lastResult = 1;
        lastError = ENOENT;
        return;
    }
    if (path.back() != '/')
        path += '/';
    path += libraryName;
    if (!FsIsFile(path.c_str()) || !library.Load(path.c_str())) {
        // errno can be 0 when the file is merely no regular one; ENOENT then keeps lastError from
        // reading as success.
        lastError = errno != 0 ? static_cast<uint32_t>(errno) : ENOENT;
        lastResult = 1;
        return;
    }
    auto entry = library.Function<DSMENTRYPROC>(entryName);
    // A library without the entry function is unloaded again, so state moves to 2 only together
    // with a usable entryPoint.
    if (entry == nullptr) {
        lastError = ENOENT;
        library.Unload();
        lastResult = 1;
        return;
    }
    entryPoint = entry;
    state = 2;
    BuildTwainAppIdentity();
    std::memset(&sourceIdentity, 0, sizeof sourceIdentity);
    lastResult = 0;
}

void UtilTWAIN::BuildTwainAppIdentity()
{
    std::memset(&appIdentity, 0, sizeof appIdentity);
    // The manager assigns the Id when it is opened, and the same structure accompanies every later
    // call, so it must not be rebuilt while a session is open.
    appIdentity.Id = 0;
    appIdentity.Version.MajorNum = 1;
    appIdentity.Version.MinorNum = 0;
    appIdentity.Version.Language = 13;
    appIdentity.Version.Country = 13;
    CopyName(appIdentity.Version.Info, "Beta 1.00");
    appIdentity.ProtocolMajor = 1;
    appIdentity.ProtocolMinor = 7;
    appIdentity.SupportedGroups = DG_SUPPORTED;
    CopyName(appIdentity.Manufacturer, "Working Group");
    CopyName(appIdentity.ProductFamily, "Direct-Connect");
    CopyName(appIdentity.ProductName, "Sample Application");
}

void UtilTWAIN::SetPaletteNotice(const char* text, const char* caption)
{
    paletteNotice = {text ? text : "", caption ? caption : ""};
}

void UtilTWAIN::SetTransferModeNotice(const char* text, const char* caption)
{
    transferModeNotice = {text ? text : "", caption ? caption : ""};
}

void UtilTWAIN::ShowNotice(const TwainNotice& notice)
{
    if (noticeBox)
        noticeBox(notice.text.c_str(), notice.caption.c_str());
    else
        ShowMessageBox(notice.text.c_str(), notice.caption.c_str(), MessageBoxIcon::Exclamation);
}

// SelectSource saves the cursor and Acquire brings it back once the enable call has returned. The
// flag makes further calls harmless.
void UtilTWAIN::RestoreCursor()
{
    if (cursorSaved && owner != nullptr)
        owner->SetCursor(savedCursor);
    cursorSaved = false;
}

// ---- Calls ----

int UtilTWAIN::Settle(int rc, int16_t next)
{
    // The state moves only on success. A failure leaves it as it was and goes to lastResult, which
    // a later success does not clear.
    if (rc == TWRC_SUCCESS)
        state = next;
    else
        lastResult = static_cast<int16_t>(rc);
    return rc;
}

int UtilTWAIN::CallSourceManager(TW_IDENTITY* dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                 TW_MEMREF data)
{
    // The last gate before the function pointer is called; after CloseDown both conditions hold,
    // so late calls fail instead of jumping into an unloaded library.
    if (state <= 1 || entryPoint == nullptr)
        return TWRC_FAILURE;
    return entryPoint(&appIdentity, dest, dg, dat, msg, data);
}

int UtilTWAIN::CallManager(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    if (state < 2)
        return TWRC_FAILURE;
    // A null destination addresses the manager itself; CallSource names the open source instead.
    return CallSourceManager(nullptr, dg, dat, msg, data);
}

int UtilTWAIN::CallSource(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data)
{
    // sourceIdentity is that of an open source from state 4 on, hence the higher limit than in
    // CallManager.
    if (state < 4)
        return TWRC_FAILURE;
    return CallSourceManager(&sourceIdentity, dg, dat, msg, data);
}

int UtilTWAIN::OpenSourceManager()
{
    if (state < 2)
        return TWRC_FAILURE;
    const int rc = CallManager(DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent_);
    return Settle(rc, 3);
}

int UtilTWAIN::CloseSourceManager()
{
    if (state != 3)
        return TWRC_FAILURE;
    const int rc = CallManager(DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent_);
    return Settle(rc, 2);
}

int UtilTWAIN::OpenSource()
{
    if (state != 3)
        return TWRC_FAILURE;
    // Opening completes sourceIdentity, which CallSource then uses as the destination.
    const int rc = CallManager(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &sourceIdentity);
    return Settle(rc, 4);
}

int UtilTWAIN::CloseSource()
{
    if (state < 2)
        return TWRC_FAILURE;
    const int rc = CallManager(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &sourceIdentity);
    return Settle(rc, 3);
}

int UtilTWAIN::SetCapabilityOneValue(TW_UINT16 capability, TW_UINT16 itemType, TW_UINT32 value)
{
    // TWAIN lets an application set capabilities in state 4, after the source is opened and before
    // it is enabled.
    if (state != 4)
        return TWRC_FAILURE;
    TW_HANDLE block = AllocGlobal(sizeof(TW_ONEVALUE));
    if (block == nullptr)
        return TWRC_FAILURE;
    auto* one = static_cast<TW_ONEVALUE*>(LockGlobal(block));
    one->ItemType = itemType;
    // A 16-bit item goes into the low two bytes of the zero-filled word.
    if (itemType == TWTY_INT16 || itemType == TWTY_UINT16)
        one->Item = value & 0xFFFF;
    else
        one->Item = value;
    UnlockGlobal(block);
    TW_CAPABILITY cap{capability, TWON_ONEVALUE, block};
    const int rc = CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &cap);
    // For a set request the container stays ours, so it is freed here whatever the source
    // answered.
    FreeGlobal(block);
    if (rc != TWRC_SUCCESS)
        lastResult = static_cast<int16_t>(rc);
    return rc;
}

int UtilTWAIN::NegotiateTransfer()
{
    if (state != 4)
        return TWRC_FAILURE;
    // A count of -1 asks for any number of images. As an unsigned value it is 0xFFFFFFFF, and the
    // 16-bit item type stores 0xFFFF in the low half.
    int rc = SetCapabilityOneValue(CAP_XFERCOUNT, TWTY_INT16, static_cast<TW_UINT32>(-1));
    // The source accepted the request with a changed value. Reading the capability back returns a
    // container that now belongs to us and must be freed even when the call failed.
    if (rc == TWRC_CHECKSTATUS) {
        TW_CAPABILITY cap{CAP_XFERCOUNT, TWON_DONTCARE16, nullptr};
        const int got = CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &cap);
        if (cap.hContainer != nullptr)
            FreeGlobal(cap.hContainer);
        if (got != TWRC_SUCCESS) {
            lastResult = static_cast<int16_t>(got);
            return got;
        }
        // The count the source settled on is fine; the memory mechanism is still needed.
        rc = TWRC_SUCCESS;
    }
    if (rc == TWRC_SUCCESS) {
        // TransferImages reads strips from memory and knows no other way, so a source that refuses
        // this mechanism cannot be used and the user is told.
        const int mech = SetCapabilityOneValue(ICAP_XFERMECH, TWTY_UINT16, TWSX_MEMORY);
        if (mech != TWRC_SUCCESS) {
            ShowNotice(transferModeNotice);
            return mech;
        }
        return 0;
    }
    // A failure: its condition code, and a failure still when the source reports none or
    // the status cannot be read.
    TW_STATUS status{};
    if (CallSource(DG_CONTROL, DAT_STATUS, MSG_GET, &status) != TWRC_SUCCESS ||
        status.ConditionCode == TWCC_SUCCESS)
        return TWRC_FAILURE;
    return status.ConditionCode;
}

int UtilTWAIN::EnableSource()
{
    if (state < 4)
        return TWRC_FAILURE;
    // Asks for the source's own window, not modal, with ours as its parent.
    TW_USERINTERFACE ui{1, 0, owner};
    const int rc = CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui);
    return Settle(rc, 5);
}

int UtilTWAIN::DisableSource()
{
    if (state < 4)
        return TWRC_FAILURE;
    TW_USERINTERFACE ui{1, 0, owner};
    const int rc = CallSource(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, &ui);
    return Settle(rc, 4);
}

int UtilTWAIN::GetImageInfo(TW_IMAGEINFO* info)
{
    if (state < 6)
        return TWRC_FAILURE;
    // Cleared first, so fields the source leaves alone read as zero.
    std::memset(info, 0, sizeof *info);
    const int rc = CallSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, info);
    if (rc != TWRC_SUCCESS)
        lastResult = static_cast<int16_t>(rc);
    return rc;
}

int UtilTWAIN::GetImageLayout(TW_IMAGELAYOUT* layout)
{
    if (state < 6)
        return TWRC_FAILURE;
    std::memset(layout, 0, sizeof *layout);
    const int rc = CallSource(DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET, layout);
    if (rc != TWRC_SUCCESS)
        lastResult = static_cast<int16_t>(rc);
    return rc;
}

// Walks back one level after the other: from state 6, the reset gives 5, disabling 4, closing the
// source 3, closing the manager 2, and the end is 1. In state 1 no call goes out.
void UtilTWAIN::CloseDown()
{
    if (state >= 6)
        ResetTransfers();
    if (state >= 5)
        DisableSource();
    // Forced down even when disabling failed, so that the source and the manager still get their
    // close calls.
    if (state >= 5)
        state = 4; // the source keeps no transfer of ours once we go
    if (state > 3)
        CloseSource();
    if (state > 3)
        state = 3;
    if (state > 2)
        CloseSourceManager();
    // Unloading comes last because entryPoint leads into the library. An entry point handed to the
    // constructor has no library to unload.
    if (entryPoint != nullptr && library.IsLoaded())
        library.Unload();
    entryPoint = nullptr;
    state = 1;
}

// ---- Memory ----

TW_HANDLE UtilTWAIN::AllocGlobal(size_t bytes)
{
    TW_HANDLE h = TwainAllocHandle(bytes);
    if (h == nullptr)
        lastError = ENOMEM;
    return h;
}

// Also releases containers that the source allocated to answer a request, so both sides must use
// the same handle allocator.
void UtilTWAIN::FreeGlobal(TW_HANDLE handle)
{
    TwainFreeHandle(handle);
}

void* UtilTWAIN::LockGlobal(TW_HANDLE handle)
{
    return TwainLockHandle(handle);
}

void UtilTWAIN::UnlockGlobal(TW_HANDLE handle)
{
    TwainUnlockHandle(handle);
}

// ---- Selection and acquisition ----

int UtilTWAIN::SelectSource()
{
    // An open manager is kept, also after a cancelled choice, so a second selection does not open
    // it again.
    if (state < 3) {
        const int rc = OpenSourceManager();
        if (rc != TWRC_SUCCESS) {
            lastResult = static_cast<int16_t>(rc);
            return rc;
        }
    }
    // The choice goes into a local first; a cancelled or refused selection leaves sourceIdentity
    // untouched.
    TW_IDENTITY choice{};
    const int rc = CallManager(DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &choice);
    if (rc == TWRC_CANCEL)
        return TWAIN_NOSELECTION;
    if (rc != TWRC_SUCCESS) {
        lastResult = static_cast<int16_t>(rc);
        return rc;
    }
    // Sources whose product name starts with WIA are refused before they are opened.
    if (std::strncmp(choice.ProductName, "WIA", 3) == 0) {
        ShowNotice(transferModeNotice);
        return 1;
    }
    if (owner != nullptr) {
        // The wait cursor outlives this method on success: it stays until Acquire has enabled the
        // source.
        savedCursor = owner->GetCursor();
        cursorSaved = true;
        owner->SetCursor(WindowCursor::Wait);
    }
    sourceIdentity = choice;
    const int open = OpenSource();
    if (open != TWRC_SUCCESS) {
        lastResult = static_cast<int16_t>(open);
        return open;
    }
    return 0;
}

int UtilTWAIN::Acquire(uint8_t* buffer, uint32_t bufferSize, TwainStripInfo* infoOut,
                       const TwainNotice* diskNotice, TwainStripCallback stripCallback,
                       TwainPollCallback pollCallback)
{
    // Messages are handled inside the loop below, so a handler could call Acquire again. That
    // would overwrite the callbacks, the buffer and the shared record of the running one.
    if (inAcquire_ || owner == nullptr || infoOut == nullptr)
        return TWRC_FAILURE;
    int rc = NegotiateTransfer();
    if (rc != 0)
        return rc;
    rc = EnableSource();
    RestoreCursor();
    if (rc != TWRC_SUCCESS) {
        lastResult = static_cast<int16_t>(rc);
        return rc;
    }
    closeRequested_ = false;
    TwainStripInfo& record = TwainStripRecord();
    // Both copies are cleared because TransferImages loads its counters from infoOut at the start
    // of each batch.
    record.imagesTransferred = 0;
    record.imagesCompleted = 0;
    infoOut->imagesTransferred = 0;
    infoOut->imagesCompleted = 0;
    // Kept in members because ProcessEvent, called from the message loop, receives nothing but the
    // message. buffer and infoOut must stay valid until Acquire returns.
    buffer_ = buffer;
    bufferSize_ = bufferSize;
    infoOut_ = infoOut;
    stripCallback_ = stripCallback;
    pollCallback_ = pollCallback;
    inAcquire_ = true;

    int result = 0;
    WindowHost* window = owner;
    // Runs for each message of the loop; true means the message is used up and goes no further.
    // Messages that refuseMessage rejects are not even shown to the source.
    auto filter = [&](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        if (refuseMessage && refuseMessage(message))
            return true;
        const TwainWindowMessage copy{window, message, wParam, lParam};
        const int answer = ProcessEvent(copy);
        const bool sourceMessage = lastWasSourceEvent_;
        // The batch has been dropped by now, but the loop goes on and result stays as it was.
        if (answer == TWAIN_NODISKSPACE) {
            if (diskNotice != nullptr)
                ShowNotice(*diskNotice);
            return true;
        }
        if (answer == TWAIN_CANCELLED)
            result = TWAIN_CANCELLED;
        // closeRequested_ is set when the source asks to be closed, so a finished batch alone does
        // not end the loop and the user can scan again.
        if (answer != 0 && closeRequested_)
            window->EndMessageLoop();
        return sourceMessage;
    };
    loopEnd = window->RunMessageLoop(filter);
    inAcquire_ = false;
    // The caller's memory is not to be touched after the return, so the members let go of it.
    buffer_ = nullptr;
    infoOut_ = nullptr;
    return result;
}

int UtilTWAIN::ProcessEvent(const TwainWindowMessage& message)
{
    // Reset first, so that the filter does not see the answer for an earlier message when this one
    // returns early.
    lastWasSourceEvent_ = false;
    if (state < 5)
        return TWAIN_EVENTDONE;
    // The event structure takes a pointer that is not const, so the source gets a copy.
    TwainWindowMessage copy = message;
    TW_EVENT event{&copy, MSG_NULL};
    // While the source is enabled each message is offered to it first; TWRC_DSEVENT means the
    // message was the source's own.
    const int rc = CallSource(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    lastWasSourceEvent_ = rc == TWRC_DSEVENT;
    if (lastWasSourceEvent_ && event.TWMessage == MSG_XFERREADY) {
        // Has to precede the transfer: GetImageInfo and GetImageLayout refuse to work below state
        // 6.
        state = 6;
        const int done =
            TransferImages(buffer_, bufferSize_, infoOut_, stripCallback_, pollCallback_);
        if (done == TWAIN_CANCELLED || done == TWAIN_NODISKSPACE)
            return done;
        return TWAIN_EVENTDONE;
    }
    if (lastWasSourceEvent_ && event.TWMessage == MSG_CLOSEDSREQ) {
        // Disabling brings state back to 4, and the flag then lets Acquire's filter end the loop.
        DisableSource();
        closeRequested_ = true;
        return TWAIN_EVENTDONE;
    }
    if (pollCallback_ == nullptr)
        return 0;
    const int answer = pollCallback_(message);
    // 1 asks for cancellation; any other answer of the callback is passed on unchanged.
    if (answer != 1)
        return answer;
    if (state == 5)
        DisableSource();
    return TWAIN_CANCELLED;
}

// Ends the current image and returns how many the source still has. A failed call yields 0, which
// ends the loop in TransferImages.
int UtilTWAIN::EndTransfer()
{
    TW_PENDINGXFERS pending{};
    const int rc = CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    if (rc != TWRC_SUCCESS) {
        lastResult = static_cast<int16_t>(rc);
        return 0;
    }
    return pending.Count;
}

void UtilTWAIN::ResetTransfers()
{
    TW_PENDINGXFERS pending{};
    const int rc = CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET, &pending);
    if (rc != TWRC_SUCCESS)
        lastResult = static_cast<int16_t>(rc);
    // Set even when the call failed, since the batch is given up either way.
    state = 5;
}

// Gives up one image without ending the batch: it counts as transferred but not as completed, and
// pending tells the loop in TransferImages whether another follows.
void UtilTWAIN::FailImage(TwainStripInfo& info, int* pending)
{
    *pending = EndTransfer();
    state = 6;
    info.imagesTransferred += 1;
}

// Handles one image per turn of the outer loop. A continue jumps to the test of pending, so each
// path that skips an image must have set it, as FailImage does. The inner loop fetches the strips
// and hands them to the callback.
int UtilTWAIN::TransferImages(uint8_t* buffer, uint32_t bufferSize, TwainStripInfo* infoOut,
                              TwainStripCallback stripCallback, TwainPollCallback pollCallback)
{
    minimumCount = 0;
    maximumCount = 0;
    aspectCount = 0;
    int result = 0;
    int pending = 0;
    // Works on the shared record, which carries the position and strip count that SaveTwainImage
    // needs between calls, and copies it to infoOut at the end.
    TwainStripInfo& info = TwainStripRecord();
    if (infoOut != nullptr) {
        info.imagesTransferred = infoOut->imagesTransferred;
        info.imagesCompleted = infoOut->imagesCompleted;
    }
    bool batchEnded = false;
    do {
        pending = 0;
        // The image's description. A source that cannot give it, or its memory setup, leaves
        // the batch in an unknown place: the pending transfers are reset and the batch ends.
        TW_IMAGEINFO raw;
        if (GetImageInfo(&raw) != TWRC_SUCCESS) {
            ResetTransfers();
            batchEnded = true;
            break;
        }
        // Two copies: this one keeps the resolution as the source gave it, while info.image is
        // converted further down.
        info.imageAsReported = ConvertImageInfo(raw);
        info.image = ConvertImageInfo(raw);
        info.imageFailed = 0;

        if (raw.PixelType == TWPT_PALETTE) {
            ShowNotice(paletteNotice);
            FailImage(info, &pending);
            continue;
        }
        const TwainImageInfo& image = info.image;
        // The size of the bitmap to come, known before any data arrives: 100 by 50 pixels give 300
        // * 50 + 54 = 15054 bytes.
        const uint64_t fileRow = TwainFileRowBytes(image.width);
        const uint64_t fileBytes =
            image.height > 0 ? fileRow * static_cast<uint64_t>(image.height) + 54 : 0;
        if (!IsSupportedImage(image) || image.width <= 0 || image.height <= 0 ||
            fileBytes > kMaxFileBytes) {
            FailImage(info, &pending);
            continue;
        }
        uint64_t freeBytes = 0;
        // Without a freeSpace function, or when it has no answer, the image is attempted anyway.
        if (freeSpace && freeSpace(&freeBytes) && fileBytes > freeBytes) {
            // Too little space drops all pending images, not just this one, and infoOut is filled
            // here because the return bypasses the end of the method.
            ResetTransfers();
            if (infoOut != nullptr)
                *infoOut = info;
            return TWAIN_NODISKSPACE;
        }

        // A missing layout is no reason to refuse the image: the frame reads as zeros.
        TW_IMAGELAYOUT layout;
        if (GetImageLayout(&layout) != TWRC_SUCCESS)
            std::memset(&layout, 0, sizeof layout);
        // Fractions are cut off: a right edge of 8.5 is stored as 8.
        info.frameLeft = static_cast<int>(Fix32ToFloat(layout.Frame.Left));
        info.frameTop = static_cast<int>(Fix32ToFloat(layout.Frame.Top));
        info.frameRight = static_cast<int>(Fix32ToFloat(layout.Frame.Right));
        info.frameBottom = static_cast<int>(Fix32ToFloat(layout.Frame.Bottom));
        info.documentNumber = static_cast<int>(layout.DocumentNumber);
        info.pageNumber = static_cast<int>(layout.PageNumber);
        info.frameNumber = static_cast<int>(layout.FrameNumber);

        TW_SETUPMEMXFER setup{};
        CallSource(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
        // A source row padded to 4 bytes: 100 pixels of 1 bit hold 13 bytes of data and count as
        // 16. This serves the buffer sizes, whereas the strip's own bytesPerRow guides the
        // conversion.
        const uint64_t rowBytes =
            ((static_cast<uint64_t>(image.bitsPerPixel) * static_cast<uint64_t>(image.width) +
              31) /
             8) &
            ~static_cast<uint64_t>(3);
        const uint64_t imageBytes = rowBytes * static_cast<uint64_t>(image.height);
        info.bufferTotal = 0;
        if (setup.Preferred != 0) {
            // Whole buffers plus one: for 100000 image bytes and a preferred size of 32768 it is 4
            // * 32768 = 131072, capped at the 32-bit maximum.
            const uint64_t total = static_cast<uint64_t>(setup.Preferred) *
                                   (imageBytes / setup.Preferred + 1);
            info.bufferTotal = total > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
        }

        TW_CAPABILITY units{ICAP_UNITS, TWON_DONTCARE16, nullptr};
        const int unitRc = CallSource(DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT, &units);
        // Without a reported unit the resolution stays as it came. The container is freed below
        // even when the call failed but returned one.
        if (unitRc == TWRC_SUCCESS && units.hContainer != nullptr) {
            const auto* one = static_cast<const TW_ONEVALUE*>(LockGlobal(units.hContainer));
            ConvertResolution(info.image, TwainOneValueItem(*one));
            UnlockGlobal(units.hContainer);
        } else if (unitRc != TWRC_SUCCESS) {
            lastResult = static_cast<int16_t>(unitRc);
        }
        if (units.hContainer != nullptr)
            FreeGlobal(units.hContainer);

        const int setupRc = CallSource(DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET, &setup);
        if (setupRc != TWRC_SUCCESS) {
            lastResult = static_cast<int16_t>(setupRc);
            info.imagesTransferred += 1;
            ResetTransfers();
            batchEnded = true;
            break;
        }
        // Strips come in whole rows of the buffer; a source that wants none, or a row larger
        // than the buffer, cannot be transferred.
        uint64_t length = std::min<uint64_t>(bufferSize, setup.Preferred);
        // With 300-byte rows and a preferred size of 32768, the remainder of 68 is taken off and
        // 32700 bytes are asked for. A buffer smaller than one row gives 0 and fails the image.
        if (rowBytes != 0)
            length -= length % rowBytes;
        if (buffer == nullptr || setup.Preferred == 0 || rowBytes == 0 || length == 0) {
            FailImage(info, &pending);
            continue;
        }
        TW_IMAGEMEMXFER xfer{};
        info.bytesSoFar = 0;
        info.stripsWritten = 0;
        bool imageOk = true;
        for (;;) {
            // Cleared before each request because the source writes its answer into the same
            // structure.
            std::memset(&xfer, 0, sizeof xfer);
            // Tells the source that the memory is ours and is given as a plain pointer rather than
            // a handle.
            xfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
            xfer.Memory.Length = static_cast<TW_UINT32>(length);
            xfer.Memory.TheMem = buffer;
            const int rc = CallSource(DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &xfer);
            if (rc == TWRC_SUCCESS || rc == TWRC_XFERDONE) {
                state = 7;
                // TWRC_XFERDONE carries the last strip along with the end of the image, so its
                // data is handled like any other strip.
                const bool last = rc == TWRC_XFERDONE;
                // A source that claims more than the buffer holds fails the image.
                if (xfer.BytesWritten > length) {
                    imageOk = false;
                    xfer.BytesWritten = 0;
                }
                info.bytesSoFar += xfer.BytesWritten;
                info.isLast = last ? 1 : 0;
                info.isLastCopy = info.isLast;
                info.bytesPerRow = xfer.BytesPerRow;
                // After a failure the remaining strips are still fetched but no longer stored, so
                // that the source reaches the end of its image and can offer the next one.
                if (xfer.BytesWritten != 0 && stripCallback != nullptr && imageOk &&
                    !info.imageFailed) {
                    uint32_t count = xfer.BytesWritten;
                    if (stripCallback(buffer, &count, &info, infoOut) != 0)
                        imageOk = false;
                }
                // Clearing the buffer keeps the bytes of this strip from being taken for those of
                // the next.
                std::memset(buffer, 0, static_cast<size_t>(length));
                if (last) {
                    // Complete only when the header and every strip were stored.
                    if (imageOk && !info.imageFailed &&
                        (stripCallback == nullptr || info.stripsWritten > 0))
                        info.imagesCompleted += 1;
                    // Back to 0 so that the next image's first strip is recognised as such and
                    // starts a new file.
                    info.stripsWritten = 0;
                    // The protocol wants each image ended before the next is asked for; the answer
                    // decides whether the loop goes on.
                    pending = EndTransfer();
                    state = 6;
                    info.imagesTransferred += 1;
                    break;
                }
                // Cancellation is looked at between strips, and only when a message is waiting, so
                // an undisturbed transfer does not pay for the callback.
                if (pollCallback != nullptr && owner != nullptr && owner->HasPostedMessage() &&
                    pollCallback(TwainWindowMessage{owner, 0, 0, 0}) == 1) {
                    TW_PENDINGXFERS ended{};
                    if (CallSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &ended) ==
                        TWRC_SUCCESS) {
                        result = TWAIN_CANCELLED;
                        pending = ended.Count;
                    }
                    info.stripsWritten = 0;
                    state = 6;
                    info.imagesTransferred += 1;
                    break;
                }
                continue;
            }
            // Any other code ends this image alone. Only a cancel by the source shows in the
            // result, and remaining images are still fetched.
            pending = EndTransfer();
            state = 6;
            if (rc == TWRC_CANCEL)
                result = TWAIN_CANCELLED;
            info.stripsWritten = 0;
            info.imagesTransferred += 1;
            break;
        }
    } while (pending != 0);

    if (infoOut != nullptr)
        *infoOut = info;
    // With nothing pending the source is enabled but idle, ready for the user's next scan.
    if (batchEnded || pending == 0)
        state = 5;
    return result;
}

// ---- Limits and small helpers ----

void UtilTWAIN::SetMinimumSize(int width, int height, const char* text, const char* caption)
{
    minimumWidth = width;
    minimumHeight = height;
    minimumNotice = {text ? text : "", caption ? caption : ""};
}

void UtilTWAIN::SetMaximumSize(int width, int height, const char* text, const char* caption)
{
    maximumWidth = width;
    maximumHeight = height;
    maximumNotice = {text ? text : "", caption ? caption : ""};
}

void UtilTWAIN::SetAspectLimit(int a, int b, const char* text, const char* caption)
{
    // The larger quotient is kept, so 3:2 and 2:3 both give 1.5. A side of zero or less switches
    // the limit off.
    if (a > 0 && b > 0)
        aspectLimit = std::max(static_cast<float>(a) / static_cast<float>(b),
                               static_cast<float>(b) / static_cast<float>(a));
    else
        aspectLimit = 0;
    aspectNotice = {text ? text : "", caption ? caption : ""};
}

bool UtilTWAIN::IsBelowMinimum(int width, int height) const
{
    return width < minimumWidth || height < minimumHeight;
}

bool UtilTWAIN::IsAboveMaximum(int width, int height) const
{
    // A maximum of 0 means no limit for that side, and a size equal to the maximum is allowed.
    return (maximumWidth != 0 && width > maximumWidth) ||
           (maximumHeight != 0 && height > maximumHeight);
}

bool UtilTWAIN::ExceedsAspectLimit(int width, int height) const
{
    if (aspectLimit < 1 || width <= 0 || height <= 0)
        return false;
    const int longer = std::max(width, height);
    const int shorter = std::min(width, height);
    return static_cast<float>(longer / shorter) >= aspectLimit;
}

void UtilTWAIN::CopyText(char* to, const char* from)
{
    std::strcpy(to, from);
}

int UtilTWAIN::CompareText(const char* a, const char* b)
{
    return std::strcmp(a, b);
}

void UtilTWAIN::AppendText(char* to, const char* from)
{
    std::strcat(to, from);
}

uint32_t UtilTWAIN::FloatToFix32Word(float value)
{
    const TW_FIX32 f = FloatToFix32(value);
    // Packs both halves into one word: 1.5 gives 0x00018000. Going through an unsigned 16-bit
    // value keeps the sign of Whole from spreading, so -1.5 gives 0xFFFE8000.
    return (static_cast<uint32_t>(static_cast<uint16_t>(f.Whole)) << 16) | f.Frac;
}

// A swap is the number written in one byte order and read back in the other.
uint16_t UtilTWAIN::Swap16(uint16_t value)
{
    uint8_t b[2];
    ByteWriter(b, sizeof b, ByteOrder::Little).U16(0, value);
    return ByteReader(b, sizeof b, ByteOrder::Big).U16(0);
}

uint32_t UtilTWAIN::Swap32(uint32_t value)
{
    uint8_t b[4];
    ByteWriter(b, sizeof b, ByteOrder::Little).U32(0, value);
    return ByteReader(b, sizeof b, ByteOrder::Big).U32(0);
}

// ---- The bitmap files ----

TwainStripInfo& TwainStripRecord()
{
    // One object for the whole process, returned by reference: TransferImages fills it and
    // SaveTwainImage continues from it with the next strip.
    static TwainStripInfo record;
    return record;
}

TwainSaveTarget& TwainSaveTargetRecord()
{
    // Supplies the folder, minimum sizes and image count to SaveTwainImage, which reports back
    // through tooSmall and tooElongated.
    static TwainSaveTarget target;
    return target;
}

std::string TwainTempPath(const std::string& folder, int number)
{
    char name[32];
    // At least four digits: 7 gives TEMP0007.twain, 12345 gives TEMP12345.twain.
    std::snprintf(name, sizeof name, "TEMP%04d.twain", number);
    std::string path = folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path + name;
}

void DeleteTwainLeftovers(const char* folder)
{
    if (folder == nullptr || *folder == '\0')
        return;
    // Only our own names, and never through a link: a Temps that is a link loses nothing.
    FsRemoveFilesIn(folder, [](const char* name) {
        const size_t n = std::strlen(name);
        // The prefix and the ending make 10 characters, so more than 10 demands something between
        // them and also keeps the pointer to the ending within the name.
        return n > 10 && std::strncmp(name, "TEMP", 4) == 0 &&
               std::strcmp(name + n - 6, ".twain") == 0;
    });
}

void MakeBmpHeaders(const TwainStripInfo& info, uint8_t fileHeader[14], uint8_t infoHeader[40])
{
    const uint64_t rowBytes = TwainFileRowBytes(info.image.width);
    const uint64_t height = info.image.height > 0 ? static_cast<uint64_t>(info.image.height) : 0;
    // The total is narrowed to 32 bits, so callers must have held the image below the file limit
    // first, as SaveTwainImage does.
    const uint32_t pixelBytes = static_cast<uint32_t>(rowBytes * height);
    std::memset(fileHeader, 0, 14);
    std::memset(infoHeader, 0, 40);
    ByteWriter file(fileHeader, 14, ByteOrder::Little);
    ByteWriter head(infoHeader, 40, ByteOrder::Little);
    // Stored low byte first, this reads "BM", the mark of a bitmap file. The 54 below is the 14
    // bytes of the file header plus the 40 of the info header.
    file.U16(0, 0x4D42);
    file.U32(2, 54 + pixelBytes);
    file.U32(10, 54);
    head.U32(0, 40);
    head.U32(4, static_cast<uint32_t>(info.image.width));
    // A positive height means that the bottom row comes first in the file, which is why
    // SaveTwainImage fills it from the end.
    head.U32(8, static_cast<uint32_t>(info.image.height));
    head.U16(12, 1);
    head.U16(14, 24);
    head.U32(16, 0);
    head.U32(20, pixelBytes);
    head.U32(24, static_cast<uint32_t>(static_cast<int32_t>(info.image.xResolution)));
    head.U32(28, static_cast<uint32_t>(static_cast<int32_t>(info.image.yResolution)));
}

void SwapRedBlue(uint8_t* row, size_t length)
{
    // Works on whole pixels; one or two bytes left at the end stay untouched.
    for (size_t i = 0; i + 3 <= length; i += 3) {
        const uint8_t t = row[i];
        row[i] = row[i + 2];
        row[i + 2] = t;
    }
}

namespace
{

// One source row into one 24-bit file row (blue, green, red).
void ConvertRow(const TwainImageInfo& image, const uint8_t* src, uint8_t* dst)
{
    const int width = image.width;
    // Drops the low bits of deep samples: with 12 bits the shift is 4 and 4095 becomes 255. For
    // 8-bit and 1-bit images the value is not used.
    const int shift = image.bitsPerSample[0] - 8;
    // Deep samples come little-endian; the caller hands over at least SourceRowBytes.
    const ByteReader samples(src, SourceRowBytes(image), ByteOrder::Little);
    auto sample16 = [&](int i) {
        return static_cast<uint8_t>(samples.U16(2 * static_cast<size_t>(i)) >> shift);
    };
    switch (image.pixelType) {
    case TWPT_RGB:
        if (image.bitsPerPixel == 24) {
            std::memcpy(dst, src, static_cast<size_t>(width) * 3);
        } else {
            for (int i = 0; i < width * 3; ++i)
                dst[i] = sample16(i);
        }
        // The source delivers red first and the bitmap wants blue first. The swap runs on the
        // copy, so the strip stays unchanged.
        SwapRedBlue(dst, static_cast<size_t>(width) * 3);
        break;
    case TWPT_GRAY:
        for (int x = 0; x < width; ++x) {
            const uint8_t v = image.bitsPerPixel == 8 ? src[x] : sample16(x);
            dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = v;
        }
        break;
    default: // black and white, most significant bit first, set = white
        for (int x = 0; x < width; ++x) {
            // Pixel 10 is in byte 1 under the mask 0x80 >> 2, which is 0x20.
            const uint8_t v = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            dst[3 * x] = dst[3 * x + 1] = dst[3 * x + 2] = v;
        }
        break;
    }
}

// Marks the image so that its later strips are refused, closes the file before removing it, and
// returns code for the caller to pass on. A negative fd means nothing is open; an empty path means
// that no file of this image exists yet.
int FailStrip(TwainStripInfo* info, int fd, const std::string& path, int code)
{
    info->imageFailed = 1;
    if (fd >= 0)
        FsClose(fd);
    if (!path.empty())
        FsRemoveFile(path.c_str());
    return code;
}

} // namespace

// Writes one strip into the image's file and returns 0, or an error code that makes TransferImages
// stop storing the image. The file is opened and closed for each strip; stripsWritten and
// writePosition in info carry the progress over.
int SaveTwainImage(uint8_t* strip, uint32_t* byteCount, TwainStripInfo* info, void* user)
{
    (void)user;
    if (strip == nullptr || byteCount == nullptr || info == nullptr)
        return ERR_OPEN;
    TwainSaveTarget& target = TwainSaveTargetRecord();
    const TwainImageInfo& image = info->image;
    // Checked before any file is made, so an image of a refused size leaves nothing behind.
    const PhotoRefusal refusal =
        SizeRuleRefusal(image.width, image.height, target.minimumWidth, target.minimumHeight);
    if (refusal != PhotoRefusal::None) {
        (refusal == PhotoRefusal::TooSmall ? target.tooSmall : target.tooElongated) = 1;
        info->imageFailed = 1;
        return ERR_OPEN;
    }
    if (info->imageFailed)
        return ERR_WRITE;
    const uint64_t rowBytes = TwainFileRowBytes(image.width);
    const uint64_t pixelBytes = rowBytes * static_cast<uint64_t>(image.height);
    // imagesCompleted does not change while an image runs, so all its strips reach the same file.
    // A failed image leaves the number free for the next one.
    const std::string path = TwainTempPath(
        target.folder, info->imagesCompleted + target.imageCount + 1);
    // Strips the file cannot hold fail the image: a row the source does not fill, an unknown
    // kind, or more rows than the image has.
    if (!IsSupportedImage(image) || pixelBytes + 54 > kMaxFileBytes || info->bytesPerRow == 0 ||
        info->bytesPerRow < SourceRowBytes(image))
        return FailStrip(info, -1, info->stripsWritten > 0 ? path : std::string(), ERR_WRITE);
    // Bytes beyond the last whole row are ignored.
    const uint64_t rows = *byteCount / info->bytesPerRow;
    const bool first = info->stripsWritten == 0;
    // Rows fill the file from its end towards the headers. For 100 by 50 pixels the first strip
    // ends at 15054; 20 rows of 300 bytes start at 9054, the next 20 at 3054 and the last 10 at
    // 54.
    const int64_t end = first ? static_cast<int64_t>(pixelBytes + 54) : info->writePosition;
    // Refuses more rows than there is room for, which would otherwise run over the 54 header
    // bytes.
    if (static_cast<int64_t>(rows * rowBytes) > end - 54)
        return FailStrip(info, -1, first ? std::string() : path, ERR_WRITE);

    // The first strip starts the file afresh as one of the program's own (a leftover or a link
    // at the name goes first, never written through); later strips go only into the very file
    // it made.
    if (first)
        FsRemoveFile(path.c_str());
    FsError error = FsError::None;
    const int fd = FsOpen(path.c_str(), kFsRead | kFsWrite,
                          first ? FsCreate::CreateNew : FsCreate::OpenExisting, &error);
    // The file is not removed here, because a name that could not be opened is not known to be
    // this image's file.
    if (fd < 0) {
        info->imageFailed = 1;
        return ERR_OPEN;
    }
    size_t done = 0;
    if (first) {
        // The whole file at once: rows the source never sends read as black, not as a short
        // file.
        if (::ftruncate(fd, end) != 0)
            return FailStrip(info, fd, path, ERR_WRITE);
        uint8_t headers[54];
        MakeBmpHeaders(*info, headers, headers + 14);
        if (!FsSeek(fd, 0, 0) || !FsWrite(fd, headers, sizeof headers, &done) ||
            done != sizeof headers)
            return FailStrip(info, fd, path, ERR_WRITE);
    }
    // The strip's rows, top row last: they fill one run of the file just below the position.
    std::vector<uint8_t> converted;
    try {
        // Zero-filled so that the padding behind each row's pixels, which ConvertRow does not
        // write, is 0 in the file.
        converted.assign(static_cast<size_t>(rows * rowBytes), 0);
    } catch (const std::bad_alloc&) {
        return FailStrip(info, fd, path, ERR_WRITE);
    }
    for (uint64_t r = 0; r < rows; ++r) {
        const uint8_t* src = strip + r * info->bytesPerRow;
        // Turns the strip upside down: with 20 rows, row 0 goes to slot 19 and row 19 to slot 0.
        ConvertRow(image, src, converted.data() + (rows - 1 - r) * rowBytes);
    }
    const int64_t start = end - static_cast<int64_t>(rows * rowBytes);
    if (rows > 0 && (!FsSeek(fd, start, 0) ||
                     !FsWrite(fd, converted.data(), converted.size(), &done) ||
                     done != converted.size()))
        return FailStrip(info, fd, path, ERR_WRITE);
    // Fits an int because the whole file was checked against kMaxFileBytes. It is updated only
    // after the rows are written, and the next strip ends where this one started.
    info->writePosition = static_cast<int>(start);
    info->stripsWritten += 1;
    // EINVAL means that the file system cannot flush this kind of file and is tolerated; other
    // errors count as a failed write. errno is read before the close can change it.
    const bool flushed = ::fsync(fd) == 0 || errno == EINVAL;
    // The close stands first so that it runs even after a failed flush. FailStrip gets -1 because
    // the descriptor is gone by then.
    if (!FsClose(fd) || !flushed)
        return FailStrip(info, -1, path, ERR_WRITE);
    return 0;
}

// A poll callback that does not cancel: 0 also tells ProcessEvent that the message was not
// handled.
int TwainCancelPoll(TwainWindowMessage message)
{
    (void)message;
    return 0;
}
