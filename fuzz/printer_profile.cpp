// Fuzz target of the printer-driver settings library's profile: any bytes as the profile of a
// model answer every range and data request, and values taken from those ranges are set back.
#include "printing/DriverSettingsApi.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
// C linkage keeps these names unmangled, so the linker matches them by name alone. The parameter
// lists must therefore agree with the library's definitions.
int VRDM_Open(const char* device, const char* port, int mode, const PrinterDevMode* devMode,
              VRDM_HANDLE* out);
int VRDM_Close(VRDM_HANDLE handle);
int VRDM_GetData(VRDM_HANDLE handle, int item, void* data);
int VRDM_SetData(VRDM_HANDLE handle, int item, intptr_t valueOrPointer);
int VRDM_GetRange(VRDM_HANDLE handle, int item, void* range);
int VRDM_GetDevMode(VRDM_HANDLE handle, PrinterDevMode* buffer);
}

namespace
{
// Owns the one profile file that every input of this process is written to, and removes it at
// normal exit.
struct Scratch {
    std::string path;
    Scratch()
    {
        // The process id keeps fuzz processes running side by side from overwriting each other's
        // profile.
        path = "/tmp/kestrova-fuzz-profile-" + std::to_string(::getpid()) + ".ini";
        ::setenv("KESTROVA_DRIVER_PROFILE", path.c_str(), 1);
    }
    ~Scratch() { std::remove(path.c_str()); }
};

// Asks twice: the first request yields the count, the second fills a vector of that size, so a
// count of 3 gets room for three codes. A failed request or a count of zero gives an empty list.
std::vector<uint16_t> ShortList(VRDM_HANDLE h, int item)
{
    VrdmShortListRange r;
    if (VRDM_GetRange(h, item, &r) != 0)
        return {};
    std::vector<uint16_t> list(r.count);
    r.list = list.data();
    if (r.count > 0 && VRDM_GetRange(h, item, &r) != 0)
        return {};
    return list;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input, so the environment variable is set before any VRDM_Open here.
    static Scratch scratch;
    // Opening with "wb" truncates, so nothing of a longer earlier input stays behind.
    if (std::FILE* f = std::fopen(scratch.path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    PrinterDevMode dm;
    std::snprintf(dm.driverName, sizeof dm.driverName, "%s", "VARNO File Printer");
    VRDM_HANDLE h = nullptr;
    if (VRDM_Open("Kestrova File Printer", "file:", 2, &dm, &h) != 0)
        return 0;
    // Each source is set before papers are requested, so a paper range that depends on the source
    // is exercised for all listed ones. The list is a separate copy, which the sets inside the
    // loop cannot change.
    for (uint16_t source : ShortList(h, DRVITEM_SOURCE)) {
        VRDM_SetData(h, DRVITEM_SOURCE, source);
        VrdmPaperRange papers;
        if (VRDM_GetRange(h, DRVITEM_PAPER, &papers) == 0) {
            std::vector<uint16_t> codes(papers.count);
            papers.list = codes.data();
            if (papers.count > 0)
                VRDM_GetRange(h, DRVITEM_PAPER, &papers);
            for (uint16_t code : codes) {
                // The cast keeps the 16 bits, so code 0xFFFF goes in as -1. Paper is passed by
                // address, while the source above is passed by value.
                int16_t words[3] = {1000, 1500, static_cast<int16_t>(code)};
                VRDM_SetData(h, DRVITEM_PAPER, reinterpret_cast<intptr_t>(words));
            }
        }
    }
    for (uint16_t media : ShortList(h, DRVITEM_MEDIA)) {
        int16_t quality[4] = {1, 1, static_cast<int16_t>(media), 0};
        VRDM_SetData(h, DRVITEM_QUALITY, reinterpret_cast<intptr_t>(quality));
        // Print modes are requested anew after each quality set, so the answer may follow the
        // media just chosen.
        for (uint16_t mode : ShortList(h, DRVITEM_PRINTMODE))
            VRDM_SetData(h, DRVITEM_PRINTMODE, mode);
        VrdmBestData best;
        best.mediaCode = media;
        VRDM_SetData(h, DRVITEM_BESTQUALITY, reinterpret_cast<intptr_t>(&best));
    }
    VrdmLengthRange roll;
    int16_t rollList[1] = {};
    if (VRDM_GetRange(h, DRVITEM_ROLLLENGTH, &roll) == 0) {
        roll.list = rollList;
        VRDM_GetRange(h, DRVITEM_ROLLLENGTH, &roll);
        VrdmLengthData length;
        length.width = roll.maxWidth;
        length.length = roll.minLength;
        VRDM_SetData(h, DRVITEM_ROLLLENGTH, reinterpret_cast<intptr_t>(&length));
    }
    VrdmBestRange bestRange;
    // Checked before the cast to size_t, where -1 would become an enormous allocation. Counts from
    // 0 to 4095 pass.
    if (VRDM_GetRange(h, DRVITEM_BESTQUALITY, &bestRange) == 0 && bestRange.count >= 0 &&
        bestRange.count < 4096) {
        std::vector<uint16_t> list(static_cast<size_t>(bestRange.count));
        bestRange.list = list.data();
        VRDM_GetRange(h, DRVITEM_BESTQUALITY, &bestRange);
    }
    for (int item : {DRVITEM_FLAGS204, DRVITEM_FLAGS205}) {
        VrdmFlagBlock flags;
        VRDM_GetRange(h, item, &flags);
        VRDM_SetData(h, item, reinterpret_cast<intptr_t>(&flags));
    }
    VRDM_SetData(h, DRVITEM_COPIES, 2);
    // Every data item into a block larger than any of them.
    for (int item : {DRVITEM_COPIES, DRVITEM_20, DRVITEM_PAPER, DRVITEM_SOURCE, DRVITEM_50,
                     DRVITEM_MEDIA, DRVITEM_QUALITY, DRVITEM_80, DRVITEM_200, DRVITEM_PRINTMODE,
                     DRVITEM_FLAGS204, DRVITEM_FLAGS205, DRVITEM_212, DRVITEM_INK}) {
        // Items of different types are written through a void pointer, hence the alignment. Each
        // one starts from zeroed bytes.
        alignas(8) uint8_t block[64] = {};
        VRDM_GetData(h, item, block);
    }
    VrdmWorkFolder folder;
    if (VRDM_GetData(h, DRVITEM_WORKFOLDER, &folder) == 0) {
        // Deliberately short, so a folder text of 16 characters or more meets the stated buffer
        // size.
        char buffer[16];
        folder.buffer = buffer;
        folder.bufferSize = sizeof buffer;
        VRDM_GetData(h, DRVITEM_WORKFOLDER, &folder);
    }
    PrinterDevMode out;
    VRDM_GetDevMode(h, &out);
    VRDM_Close(h);
    return 0;
}
