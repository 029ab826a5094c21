// Printer settings records filled from the platform's printers and written back to them.
#include "printing/PrintSettings.h"

#include <cstring>
#include <new>
#include <vector>

#include "common/Result.h"
#include "common/Strings.h"
#include "printing/DriverSettings.h"

namespace
{

// The record's quality as the settings' quality word (1 quality, 2 speed, -1 best; 0 none).
int16_t QualityWordOf(int16_t printQuality)
{
    switch (printQuality) {
    case PRINTER_QUALITY_HIGH:
        return -1;
    case PRINTER_QUALITY_MEDIUM:
        return 1;
    case PRINTER_QUALITY_DRAFT:
        return 2;
    default:
        return 0;
    }
}

} // namespace

void SetPrinterName(char* field, const char* text)
{
    std::strncpy(field, text != nullptr ? text : "", kPrinterNameSize - 1);
    field[kPrinterNameSize - 1] = '\0';
}

PrinterEntry EntryOf(const PrinterInfo& info)
{
    return {info.driverName, info.deviceName, info.portName};
}

void ReleasePrinterInfo(PrinterInfo* info)
{
    if (info == nullptr)
        return;
    delete info->devMode;
    info->devMode = nullptr;
    info->devModeSize = 0;
}

int CopyPrinterInfo(PrinterInfo* destination, const PrinterInfo* source)
{
    PrinterInfo copy = *source;
    copy.devMode = nullptr;
    copy.devModeSize = 0;
    if (source->devMode != nullptr) {
        copy.devMode = new (std::nothrow) PrinterDevMode(*source->devMode);
        if (copy.devMode == nullptr)
            return ERR_NOMEMORY;
        copy.devModeSize = sizeof(PrinterDevMode);
    }
    *destination = copy;
    return 0;
}

PrinterInfo* ClonePrinterInfo(const PrinterInfo* source, bool withDevMode)
{
    auto* info = new (std::nothrow) PrinterInfo;
    if (info == nullptr)
        return nullptr;
    if (source == nullptr)
        return info;
    if (withDevMode) {
        if (CopyPrinterInfo(info, source) != 0) {
            delete info;
            return nullptr;
        }
    } else {
        *info = *source;
        info->devMode = nullptr;
        info->devModeSize = 0;
    }
    return info;
}

void DeletePrinterInfo(PrinterInfo* info)
{
    ReleasePrinterInfo(info);
    delete info;
}

int FillPrinterInfo(PrinterInfo* info, const PrinterEntry& printer)
{
    *info = PrinterInfo{};
    SetPrinterName(info->driverName, printer.driverName.c_str());
    SetPrinterName(info->deviceName, printer.deviceName.c_str());
    SetPrinterName(info->portName, printer.portName.c_str());
    PrinterDevMode dm;
    if (!GetPrinterDefaultDevMode(printer, &dm))
        return ERR_PRINTER;
    info->devMode = new (std::nothrow) PrinterDevMode(dm);
    if (info->devMode == nullptr)
        return ERR_NOMEMORY;
    info->devModeSize = sizeof(PrinterDevMode);
    info->structSize = sizeof(PrinterInfo);
    return 0;
}

int GetDefaultPrinterInfo(PrinterEntry* out)
{
    std::vector<PrinterEntry> printers;
    if (!EnumeratePrinters(&printers) || printers.empty())
        return ERR_PRINTER;
    std::string entry = GetDefaultPrinterProfileEntry();
    const size_t comma = entry.find(',');
    const std::string name = comma == std::string::npos ? entry : entry.substr(0, comma);
    for (const PrinterEntry& p : printers) {
        if (p.deviceName == name) {
            *out = p;
            return 0;
        }
    }
    *out = printers.front();
    return 0;
}

int EnumPrinterInfos(PrinterInfo* infos, int* count, int mode)
{
    int n = 0;
    int result = 0;
    std::vector<PrinterEntry> printers;
    switch (mode) {
    case 0: {
        PrinterEntry def;
        result = GetDefaultPrinterInfo(&def);
        if (result != 0)
            break;
        n = 1;
        if (infos != nullptr)
            result = FillPrinterInfo(infos, def);
        break;
    }
    case 1:
    case 3:
        if (!EnumeratePrinters(&printers))
            return -1;
        n = static_cast<int>(printers.size());
        // With an array, the count passed in is its size: a printer added since the caller
        // counted is left out rather than written past the end.
        if (infos != nullptr && count != nullptr && *count > 0 && *count < n)
            n = *count;
        if (infos != nullptr) {
            for (int i = 0; i < n && result == 0; ++i) {
                if (mode == 1) {
                    result = FillPrinterInfo(&infos[i], printers[static_cast<size_t>(i)]);
                } else {
                    infos[i] = PrinterInfo{};
                    SetPrinterName(infos[i].driverName,
                                   printers[static_cast<size_t>(i)].driverName.c_str());
                    SetPrinterName(infos[i].deviceName,
                                   printers[static_cast<size_t>(i)].deviceName.c_str());
                    SetPrinterName(infos[i].portName,
                                   printers[static_cast<size_t>(i)].portName.c_str());
                }
            }
        }
        break;
    case 2:
        if (infos != nullptr) {
            PrinterEntry found;
            if (FindPrinter(EntryOf(infos[0]), &found)) {
                result = FillPrinterInfo(infos, found);
                n = result == 0 ? 1 : 0;
            }
        }
        break;
    default:
        return 0;
    }
    if (count != nullptr)
        *count = n;
    return result;
}

int FillPrintSettings(PrintSettings* s, const PrinterInfo* info)
{
    *s = PrintSettings{};
    if (info == nullptr)
        return ERR_PRINTDC;
    SetPrinterName(s->driverName, info->driverName);
    SetPrinterName(s->deviceName, info->deviceName);
    SetPrinterName(s->portName, info->portName);
    s->fromPage = static_cast<int16_t>(info->fromPage);
    s->toPage = static_cast<int16_t>(info->toPage);
    s->minPage = static_cast<int16_t>(info->minPage);
    s->maxPage = static_cast<int16_t>(info->maxPage);
    PrinterDevMode dm = info->devMode != nullptr ? *info->devMode : PrinterDevMode{};
    s->copies = dm.copies;
    PrinterCaps caps;
    if (!GetPrinterCaps(EntryOf(*info), dm, &caps) || caps.resolutionX <= 0 ||
        caps.resolutionY <= 0)
        return ERR_PRINTDC;
    s->resolutionX = static_cast<int16_t>(caps.resolutionX);
    s->resolutionY = static_cast<int16_t>(caps.resolutionY);
    s->pageRect = RECT{0, 0, caps.physicalWidth, caps.physicalHeight};
    s->physicalOffsetX = caps.physicalOffsetX;
    s->physicalOffsetY = caps.physicalOffsetY;
    s->printableRight = caps.horzRes + caps.physicalOffsetX;
    s->printableBottom = caps.vertRes + caps.physicalOffsetY;
    // A record that leaves its vertical resolution open prints at the device's own. The layouts
    // that reach past the paper's edges (borderless and side overhang) are placed by it: the
    // device's page starts at the outer edge of the overhang, so the layout's paper corner lies
    // that far in, and only with a vertical resolution in the record are the layout's
    // coordinates moved by the overhang. Without it they would be taken from the page's corner
    // and the whole print would lie up and to the left by the overhang, white at the far edges.
    const int16_t yResolution =
        dm.yResolution > 0 ? dm.yResolution : static_cast<int16_t>(caps.resolutionY);
    const int16_t words[13] = {dm.orientation, dm.paperSize, dm.paperLength,   dm.paperWidth,
                               dm.scale,       dm.copies,    dm.defaultSource, dm.printQuality,
                               dm.color,       dm.duplex,    yResolution,      dm.ttOption,
                               dm.collate};
    std::memcpy(s->devModeWords, words, sizeof(words));
    if (IsDriverSettingsAvailable(info) != 0)
        return ReadDriverSettings(s, info);
    // Without the library the record's public fields are where the paper words live, and,
    // for a printer that names its media, the paper kind and the quality.
    s->paperCode = dm.paperSize;
    s->paperSource = dm.defaultSource;
    if (dm.paperSize == PRINTER_PAPER_USER) {
        s->paperWidth = dm.paperWidth;
        s->paperLength = dm.paperLength;
    }
    s->mediaCode = dm.mediaType;
    CopyString(s->mediaName, sizeof(s->mediaName), dm.mediaName);
    s->quality = QualityWordOf(dm.printQuality);
    return 0;
}

namespace
{

// Sizes in tenths of a millimetre (portrait) of the paper codes the paper types print on, for
// printers without the driver-settings library, whose record knows only the public fields.
// Each is the sheet the layouts measure for its paper type: 269, the 4 x 6 in photo with its
// tear-off margins, is the whole 113.6 x 164.4 mm card (1610 x 2330 layout units), so that a
// layout made for it prints whole and a borderless one reaches the card's edges.
struct PaperCodeSize {
    int16_t code;
    int16_t width;
    int16_t length;
};
constexpr PaperCodeSize kPaperCodeSizes[] = {
    {PRINTER_PAPER_LETTER, 2159, 2794}, {PRINTER_PAPER_A3, 2970, 4200},
    {PRINTER_PAPER_A4, 2100, 2970},     {258, 3290, 4830},
    {260, 1050, 1480},                  {262, 2794, 4318},
    {263, 1000, 1480},                  {267, 1270, 2032},
    {268, 2032, 2540},                  {269, 1136, 1644},
    {270, 2100, 5940},                  {278, 1000, 1500},
    {281, 890, 1270},                   {284, 1270, 1778},
    {285, 1016, 1524},                  {286, 2794, 3556},
};

// The paper words of the settings written into the record's public fields: the paper code
// with its size (roll paper: the roll width and the length of the strip being printed) and
// the paper source. Codes the table does not know leave the record's paper as it is.
void StorePaperFields(const PrintSettings& s, PrinterDevMode* dm)
{
    if (s.paperCode == PRINTER_PAPER_USER) {
        if (s.paperWidth <= 0 || s.paperLength <= 0)
            return;
        dm->paperSize = PRINTER_PAPER_USER;
        dm->paperWidth = s.paperWidth;
        dm->paperLength = s.paperLength;
    } else {
        int16_t width = 0, length = 0;
        if (!LookUpPaperCodeSize(s.paperCode, &width, &length))
            return;
        dm->paperSize = s.paperCode;
        dm->paperWidth = width;
        dm->paperLength = length;
    }
    if (s.paperSource > 0)
        dm->defaultSource = s.paperSource;
}

// The settings' quality word as the record's quality; a record's resolution (a quality above
// 0) stays as it is.
void StoreQuality(int16_t quality, PrinterDevMode* dm)
{
    if (dm->printQuality > 0)
        return;
    dm->printQuality = quality == -1  ? PRINTER_QUALITY_HIGH
                       : quality == 1 ? PRINTER_QUALITY_MEDIUM
                       : quality == 2 ? PRINTER_QUALITY_DRAFT
                                      : 0;
}

} // namespace

bool LookUpPaperCodeSize(int code, int16_t* width, int16_t* length)
{
    for (const PaperCodeSize& p : kPaperCodeSizes)
        if (p.code == code) {
            *width = p.width;
            *length = p.length;
            return true;
        }
    return false;
}

int StorePrintSettings(PrintSettings* s, PrinterInfo* info, int markUnsupported, int writePrintMode)
{
    if (info == nullptr)
        return ERR_PRINTER;
    SetPrinterName(info->driverName, s->driverName);
    SetPrinterName(info->deviceName, s->deviceName);
    SetPrinterName(info->portName, s->portName);
    info->fromPage = static_cast<uint16_t>(s->fromPage);
    info->toPage = static_cast<uint16_t>(s->toPage);
    info->minPage = static_cast<uint16_t>(s->minPage);
    info->maxPage = static_cast<uint16_t>(s->maxPage);
    info->copies = static_cast<uint16_t>(s->copies);
    if (info->devMode != nullptr)
        info->devMode->copies = s->copies;
    if (IsDriverSettingsAvailable(info) != 0)
        return WriteDriverSettings(s, info, markUnsupported, writePrintMode);
    if (info->devMode != nullptr) {
        StorePaperFields(*s, info->devMode);
        // A printer that names its media (a CUPS queue) takes the paper kind and the quality
        // from the record; the others ignore those fields.
        info->devMode->mediaType = s->mediaCode;
        CopyString(info->devMode->mediaName, sizeof(info->devMode->mediaName), s->mediaName);
        StoreQuality(s->quality, info->devMode);
    }
    return 0;
}

int RefreshPrintSettings(PrintSettings* s, int showDialog, int markUnsupported)
{
    PrinterInfo* info = s->printerInfo;
    int result = StorePrintSettings(s, info, markUnsupported, 1);
    if (result == 0 && showDialog == 1)
        result = ShowPrintSetupDialog(info, nullptr);
    if (result == 0)
        result = FillPrintSettings(s, info);
    s->printerInfo = info;
    return result;
}

int SetPrintSettingsOption(PrintSettings* s, int value)
{
    s->option = static_cast<int16_t>(value);
    return 0;
}

int FreePrintSettings(PrintSettings* s)
{
    DeletePrinterInfo(s->printerInfo);
    s->printerInfo = nullptr;
    return 0;
}

int GetPrinterList(PrintSettings* records, int* count, int mode)
{
    switch (mode) {
    case 0: {
        if (count != nullptr)
            *count = 1;
        if (records == nullptr)
            return 0;
        auto* info = new (std::nothrow) PrinterInfo;
        if (info == nullptr)
            return ERR_NOMEMORY;
        int n = 0;
        int result = EnumPrinterInfos(info, &n, 0);
        if (result == 0)
            result = FillPrintSettings(records, info);
        if (result != 0) {
            DeletePrinterInfo(info);
            return result;
        }
        records->printerInfo = info;
        return 0;
    }
    case 1:
    case 3: {
        int n = 0;
        int result = EnumPrinterInfos(nullptr, &n, 3);
        if (result != 0)
            return result;
        if (n == 0)
            return ERR_PRINTER;
        // With records, the count passed in is the array's size.
        if (records != nullptr && count != nullptr && *count > 0 && *count < n)
            n = *count;
        if (count != nullptr)
            *count = n;
        if (records == nullptr)
            return 0;
        std::vector<PrinterInfo> infos(static_cast<size_t>(n));
        int got = n;
        result = EnumPrinterInfos(infos.data(), &got, mode);
        if (result != 0)
            return result;
        for (int i = 0; i < n && i < got; ++i) {
            PrinterInfo* info = new (std::nothrow) PrinterInfo(infos[static_cast<size_t>(i)]);
            if (info == nullptr)
                return ERR_NOMEMORY;
            infos[static_cast<size_t>(i)].devMode = nullptr;
            if (mode == 1) {
                result = FillPrintSettings(&records[i], info);
            } else {
                records[i] = PrintSettings{};
                SetPrinterName(records[i].driverName, info->driverName);
                SetPrinterName(records[i].deviceName, info->deviceName);
                SetPrinterName(records[i].portName, info->portName);
            }
            records[i].printerInfo = info;
        }
        return result;
    }
    case 2: {
        if (records == nullptr)
            return ERR_PRINTDC;
        auto* info = new (std::nothrow) PrinterInfo;
        if (info == nullptr)
            return ERR_NOMEMORY;
        SetPrinterName(info->driverName, records->driverName);
        SetPrinterName(info->deviceName, records->deviceName);
        SetPrinterName(info->portName, records->portName);
        int n = 0;
        int result = EnumPrinterInfos(info, &n, 2);
        if (result == 0 && n == 0)
            result = ERR_PRINTDC;
        if (result == 0) {
            if (count != nullptr)
                *count = 1;
            // The names-only information a chosen record carries is replaced, not leaked.
            PrinterInfo* old = records->printerInfo;
            result = FillPrintSettings(records, info);
            DeletePrinterInfo(old);
        }
        if (result != 0) {
            DeletePrinterInfo(info);
            return result;
        }
        records->printerInfo = info;
        return 0;
    }
    default:
        return -1;
    }
}

int ShowPrintSetupDialog(PrinterInfo* info, void* /*ownerWindow*/, int keepPaper)
{
    if (info == nullptr)
        return ERR_PRINTER;
    PrinterEntry printer = EntryOf(*info);
    PrinterDevMode dm = info->devMode != nullptr ? *info->devMode : PrinterDevMode{};
    const int answer = RunPrintSetupDialog(&printer, &dm, keepPaper != 0);
    if (answer != 1)
        return ERR_PRINTCANCELLED;
    SetPrinterName(info->driverName, printer.driverName.c_str());
    SetPrinterName(info->deviceName, printer.deviceName.c_str());
    SetPrinterName(info->portName, printer.portName.c_str());
    PrinterEntry found;
    if (!FindPrinter(printer, &found))
        return ERR_PRINTER;
    auto* copy = new (std::nothrow) PrinterDevMode(dm);
    if (copy == nullptr)
        return ERR_NOMEMORY;
    delete info->devMode;
    info->devMode = copy;
    info->devModeSize = sizeof(PrinterDevMode);
    return 0;
}

PrinterResolution GetPrinterResolution(const PrintSettings& s)
{
    PrinterResolution r;
    r.resolutionX = s.resolutionX;
    r.resolutionY = s.resolutionY;
    r.resolutionOverride = s.devModeWords[DEVWORD_YRESOLUTION];
    r.physicalOffsetX = s.physicalOffsetX;
    r.physicalOffsetY = s.physicalOffsetY;
    return r;
}
