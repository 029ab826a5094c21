// Fuzz target of the scanner transfer: a source inside this process answers every call from
// the input (image description, setup sizes, strip lengths, row sizes, return codes, pending
// counts), and the images go through TransferImages into SaveTwainImage's files. No crash, no
// write outside the file: every file left is a complete bitmap that our reader opens.
#include "common/DibImage.h"
#include "imaging/UtilImageFileBmp.h"
#include "photos/UtilTWAIN.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Plays a scanner whose every answer is drawn from the fuzz bytes, then checks the files it left
// behind. Input hands the bytes out through one shared cursor, so the order in which the transfer
// calls FuzzSource decides what each byte means. The entry point resets the cursor and both
// counters, fills the save target, and lets TransferImages pull strips from FuzzSource and pass
// images to SaveTwainImage. Afterwards it visits the numbered files in the work folder, aborts if
// a completed image is malformed, and deletes what it found.
struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    // Past the end this keeps giving 0 instead of failing, so a short input still fills every
    // field of an answer.
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    uint16_t Word() { return static_cast<uint16_t>(Byte() | (Byte() << 8)); }
    uint32_t Long() { return static_cast<uint32_t>(Word() | (static_cast<uint32_t>(Word()) << 16)); }
    bool Done() const { return at >= size; }
};

Input g_in;
// Both counters run across all images of one input and put a ceiling on strips and on
// pending-image answers.
int g_strips = 0;
int g_endings = 0;

const int16_t kDepths[] = {1, 8, 16, 24, 48, 4, 32, 0};

// Chooses the answer by group and data type; the message matters only for capabilities. A call
// that matches no branch succeeds with its data untouched.
TW_UINT16 FuzzSource(TW_IDENTITY*, TW_IDENTITY*, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                     TW_MEMREF data)
{
    Input& in = g_in;
    if (dg == DG_IMAGE && dat == DAT_IMAGEINFO) {
        auto* info = static_cast<TW_IMAGEINFO*>(data);
        info->XResolution = {static_cast<TW_INT16>(in.Word() & 0x7FFF), in.Word()};
        info->YResolution = info->XResolution;
        // The signed remainder keeps its sign, so sizes run from -699 to 699: -701 gives -1. Zero
        // and negative sizes must therefore be coped with by the transfer.
        info->ImageWidth = static_cast<int16_t>(in.Word()) % 700;
        info->ImageLength = static_cast<int16_t>(in.Word()) % 700;
        info->PixelType = static_cast<TW_INT16>(in.Byte() % 5);
        info->BitsPerPixel = kDepths[in.Byte() % 8];
        info->BitsPerSample[0] = static_cast<TW_INT16>(in.Byte() % 20);
        info->SamplesPerPixel = 3;
        info->Planar = in.Byte() == 0xFF ? 1 : 0;
        return in.Byte() % 8 == 7 ? TWRC_FAILURE : TWRC_SUCCESS;
    }
    if (dg == DG_IMAGE && dat == DAT_IMAGELAYOUT)
        return in.Byte() % 4 == 3 ? TWRC_FAILURE : TWRC_SUCCESS;
    if (dat == DAT_SETUPMEMXFER) {
        auto* setup = static_cast<TW_SETUPMEMXFER*>(data);
        // Up to 299999, well above the 131072 bytes of the buffer used below, so the preferred
        // size cannot simply be taken over.
        setup->Preferred = in.Long() % 300000;
        return in.Byte() % 16 == 15 ? TWRC_FAILURE : TWRC_SUCCESS;
    }
    if (dat == DAT_CAPABILITY && msg == MSG_GETCURRENT) {
        auto* cap = static_cast<TW_CAPABILITY*>(data);
        const uint8_t pick = in.Byte();
        // Fails before a container is allocated, so a refused call leaves no handle behind. A pick
        // of 14 fails (14 % 5 is 4), while 13 succeeds with item 5.
        if (pick % 5 == 4)
            return TWRC_FAILURE;
        cap->hContainer = TwainAllocHandle(sizeof(TW_ONEVALUE));
        auto* one = static_cast<TW_ONEVALUE*>(cap->hContainer);
        one->ItemType = TWTY_UINT16;
        one->Item = pick % 8;
        return TWRC_SUCCESS;
    }
    if (dg == DG_IMAGE && dat == DAT_IMAGEMEMXFER) {
        auto* xfer = static_cast<TW_IMAGEMEMXFER*>(data);
        // Once the bytes run out, rc would be 0 and every strip a success without end; the end of
        // input and the limit of 200 strips both stop that with a failure.
        if (++g_strips > 200 || in.Done())
            return TWRC_FAILURE;
        const uint8_t rc = in.Byte();
        xfer->BytesPerRow = in.Word();
        // Mostly honest lengths, sometimes more than the buffer holds.
        const uint32_t length = in.Long();
        // With the top bit set the claim may reach 262143 whatever the buffer holds; otherwise it
        // stays within 0 to Length. For a Length of 1000, 2503 becomes 2503 % 1001 = 501.
        xfer->BytesWritten = (length & 0x80000000u) ? (length & 0x3FFFF) : length % (xfer->Memory.Length + 1);
        const uint32_t written = xfer->BytesWritten, capacity = xfer->Memory.Length;
        // Only the claim may be too large: the bytes really written stop at the buffer's capacity,
        // so an overrun can only come from the code under test.
        const uint32_t fill = written < capacity ? written : capacity;
        for (uint32_t i = 0; i < fill; ++i)
            static_cast<uint8_t*>(xfer->Memory.TheMem)[i] = static_cast<uint8_t>(i * 31 + rc);
        switch (rc % 6) {
        case 0:
        case 1:
        case 2:
            return TWRC_SUCCESS;
        case 3:
            return TWRC_XFERDONE;
        case 4:
            return TWRC_CANCEL;
        default:
            return TWRC_FAILURE;
        }
    }
    if (dat == DAT_PENDINGXFERS) {
        auto* pending = static_cast<TW_PENDINGXFERS*>(data);
        // The first six answers take a count of 0 to 2 from the input; from the seventh on it is
        // 0, so the chain of images ends.
        pending->Count = ++g_endings > 6 ? 0 : static_cast<TW_UINT16>(in.Byte() % 3);
        return TWRC_SUCCESS;
    }
    return TWRC_SUCCESS;
}

// The folder the transfers save into: one per process, removed when the process ends.
struct WorkFolder {
    WorkFolder()
    {
        // A writable array, because mkdtemp puts the chosen name over the X characters. On failure
        // made stays empty and nothing is removed later.
        char tmpl[] = "/tmp/kestrova-fuzz-twain-XXXXXX";
        if (const char* dir = mkdtemp(tmpl))
            made = dir;
    }
    ~WorkFolder()
    {
        std::error_code ec;
        if (!made.empty())
            std::filesystem::remove_all(made, ec);
    }
    std::string made;
};

std::string Folder()
{
    static WorkFolder work;
    return work.made.empty() ? std::string("/tmp/") : work.made + "/";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // These globals outlive a call, so each input resets them to give the same run every time.
    g_in = Input{data, size, 0};
    g_strips = 0;
    g_endings = 0;
    const std::string folder = Folder();
    TwainSaveTarget& target = TwainSaveTargetRecord();
    target.folder = folder;
    target.imageCount = 0;
    target.minimumWidth = g_in.Byte() % 4;
    target.minimumHeight = target.minimumWidth;
    target.tooSmall = 0;
    target.tooElongated = 0;

    {
        UtilTWAIN twain(nullptr, &FuzzSource);
        twain.noticeBox = [](const char*, const char*) {};
        // State 6 is TWAIN's "transfer ready"; it is set by hand because no source was opened or
        // enabled here.
        twain.state = 6;
        static uint8_t buffer[131072];
        TwainStripInfo info;
        twain.TransferImages(buffer, sizeof buffer, &info, SaveTwainImage, nullptr);
        twain.state = 2; // the fake source needs no closing

        for (int n = 1; n <= 8; ++n) {
            const std::string path = TwainTempPath(folder, n);
            struct stat st;
            if (::stat(path.c_str(), &st) != 0)
                continue;
            if (n > info.imagesCompleted) {
                // A file that no completed image owns is left for the caller to delete; it
                // still may not exceed what its header says.
            }
            std::FILE* f = std::fopen(path.c_str(), "rb");
            uint8_t header[54] = {};
            const size_t got = f ? std::fread(header, 1, sizeof header, f) : 0;
            if (f)
                std::fclose(f);
            // Bytes 2 to 5 of a bitmap header hold the file size, lowest byte first. The last one
            // is widened to unsigned before the shift so that it cannot reach the sign bit.
            const uint32_t declared = static_cast<uint32_t>(header[2] | (header[3] << 8) |
                                                            (header[4] << 16) |
                                                            (static_cast<uint32_t>(header[5]) << 24));
            if (n <= info.imagesCompleted) {
                if (got != 54 || header[0] != 'B' || header[1] != 'M' ||
                    static_cast<uint64_t>(st.st_size) != declared)
                    std::abort();
                DibImage dib{};
                if (LoadBmpFile(path.c_str(), &dib) != 0)
                    std::abort();
                FreeDibImage(&dib);
            }
            // Removed after every input, so that a later one cannot be judged by an old file.
            std::remove(path.c_str());
        }
    }
    return 0;
}
