// Flattening print settings with their printer record and reading them back.
#include "printing/PrintSettingsBlob.h"

#include <cstring>
#include <new>

#include "common/Result.h"

namespace
{

// Packs a PrintSettings, its PrinterInfo and that record's DEVMODE into one contiguous block of
// bytes, and rebuilds owned copies from it. The writer puts a BlobHeader first, whose sizes tell
// the reader which of the optional parts follow. The structures are copied as raw memory, so
// writer and reader need the same structure layouts, of which only the sizes are compared. The
// reader checks the whole header before it allocates and assigns the output last.
constexpr uint32_t kBlobTag = 0x4B505331; // marks the block and its layout
struct BlobHeader {
    uint32_t tag = kBlobTag;
    uint32_t settingsSize = sizeof(PrintSettings);
    uint32_t infoSize = 0;    // 0: no printer record
    uint32_t devModeSize = 0; // 0: no DEVMODE
};

} // namespace

int FlattenPrintSettings(const PrintSettings& settings, std::vector<uint8_t>* out)
{
    BlobHeader h;
    PrintSettings s = settings;
    // Addresses mean nothing to a later reader, so both pointers are cleared in local copies and
    // the caller's records stay as they are.
    s.printerInfo = nullptr;
    PrinterInfo info;
    if (settings.printerInfo != nullptr) {
        info = *settings.printerInfo;
        info.devMode = nullptr;
        h.infoSize = sizeof(PrinterInfo);
        if (settings.printerInfo->devMode != nullptr)
            h.devModeSize = sizeof(PrinterDevMode);
        info.devModeSize = h.devModeSize;
    }
    try {
        // With neither optional part the block is just the header and the settings, since both
        // other sizes are then zero.
        out->assign(sizeof h + sizeof s + h.infoSize + h.devModeSize, 0);
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    uint8_t* p = out->data();
    std::memcpy(p, &h, sizeof h);
    std::memcpy(p += sizeof h, &s, sizeof s);
    p += sizeof s;
    if (h.infoSize != 0) {
        std::memcpy(p, &info, sizeof info);
        p += sizeof info;
    }
    if (h.devModeSize != 0)
        std::memcpy(p, settings.printerInfo->devMode, sizeof(PrinterDevMode));
    return 0;
}

int ReadFlatPrintSettings(const uint8_t* data, size_t size, PrintSettings* out)
{
    BlobHeader h;
    if (data == nullptr || size < sizeof h)
        return ERR_BADFILE;
    std::memcpy(&h, data, sizeof h);
    // A DEVMODE is accepted only behind a printer record, and the total must match exactly, so the
    // copies below need no bounds checks of their own.
    if (h.tag != kBlobTag || h.settingsSize != sizeof(PrintSettings) ||
        (h.infoSize != 0 && h.infoSize != sizeof(PrinterInfo)) ||
        (h.devModeSize != 0 && (h.infoSize == 0 || h.devModeSize != sizeof(PrinterDevMode))) ||
        size != sizeof h + size_t(h.settingsSize) + h.infoSize + h.devModeSize)
        return ERR_BADFILE;
    PrintSettings s;
    const uint8_t* p = data + sizeof h;
    std::memcpy(&s, p, sizeof s);
    p += sizeof s;
    s.printerInfo = nullptr;
    if (h.infoSize != 0) {
        auto* info = new (std::nothrow) PrinterInfo();
        if (info == nullptr)
            return ERR_NOMEMORY;
        std::memcpy(info, p, sizeof(PrinterInfo));
        p += sizeof(PrinterInfo);
        info->devMode = nullptr;
        info->devModeSize = 0;
        // The names are texts of the block: each ends inside its field.
        info->driverName[sizeof info->driverName - 1] = '\0';
        info->deviceName[sizeof info->deviceName - 1] = '\0';
        info->portName[sizeof info->portName - 1] = '\0';
        if (h.devModeSize != 0) {
            info->devMode = new (std::nothrow) PrinterDevMode();
            if (info->devMode == nullptr) {
                // The record is not yet attached to the settings, so it has to be freed here.
                delete info;
                return ERR_NOMEMORY;
            }
            std::memcpy(info->devMode, p, sizeof(PrinterDevMode));
            info->devMode->size = sizeof(PrinterDevMode);
            // The count comes from the block, so it is cut to the room driverData really has.
            if (info->devMode->driverExtra > sizeof info->devMode->driverData)
                info->devMode->driverExtra = sizeof info->devMode->driverData;
            info->devMode->deviceName[sizeof info->devMode->deviceName - 1] = '\0';
            info->devMode->driverName[sizeof info->devMode->driverName - 1] = '\0';
            info->devModeSize = sizeof(PrinterDevMode);
        }
        s.printerInfo = info;
    }
    *out = s;
    return 0;
}
