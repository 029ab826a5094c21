// The printer-driver settings library's client: one process-wide library, each operation
// opening and closing its own handle.
#include "printing/DriverSettings.h"
#include "printing/PrinterLookup.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "common/Result.h"
#include "platform/SharedLibrary.h"
#include "platform/UserFolders.h"
#include "printing/DriverSettingsApi.h"

namespace
{

// Built on first use. Loading, lookup and unloading all go through this one object, so they agree
// on whether the library is there.
SharedLibrary& Library()
{
    static SharedLibrary library;
    return library;
}

// The six functions, looked up on every use so that a missing one is seen at once.
struct Api {
    // After Resolve succeeds, only open and close are sure to be set. Any of the other four may be
    // null unless its Need bit was asked for.
    VRDM_OpenFn open = nullptr;
    VRDM_CloseFn close = nullptr;
    VRDM_GetDataFn getData = nullptr;
    VRDM_SetDataFn setData = nullptr;
    VRDM_GetRangeFn getRange = nullptr;
    VRDM_GetDevModeFn getDevMode = nullptr;
};

// Bits to be joined with |, one for each function a caller cannot do without. Open and close have
// no bit because they are needed every time.
enum Need : unsigned {
    NEED_GET = 1,
    NEED_SET = 2,
    NEED_RANGE = 4,
    NEED_DEVMODE = 8,
};

// Looks up all six functions but fails only for those asked for: needs of 5 (get and range) fails
// without getData or getRange, while a missing setData passes.
bool Resolve(Api* api, unsigned needs)
{
    SharedLibrary& lib = Library();
    if (!lib.IsLoaded())
        return false;
    api->open = lib.Function<VRDM_OpenFn>("VRDM_Open");
    api->close = lib.Function<VRDM_CloseFn>("VRDM_Close");
    api->getData = lib.Function<VRDM_GetDataFn>("VRDM_GetData");
    api->setData = lib.Function<VRDM_SetDataFn>("VRDM_SetData");
    api->getRange = lib.Function<VRDM_GetRangeFn>("VRDM_GetRange");
    api->getDevMode = lib.Function<VRDM_GetDevModeFn>("VRDM_GetDevMode");
    // Handle calls both without a check, so they are required even when needs is 0.
    if (api->open == nullptr || api->close == nullptr)
        return false;
    if ((needs & NEED_GET) != 0 && api->getData == nullptr)
        return false;
    if ((needs & NEED_SET) != 0 && api->setData == nullptr)
        return false;
    if ((needs & NEED_RANGE) != 0 && api->getRange == nullptr)
        return false;
    if ((needs & NEED_DEVMODE) != 0 && api->getDevMode == nullptr)
        return false;
    return true;
}

// A handle that is closed on every path.
class Handle
{
  public:
    // Opening may fail without an exception, so callers test Ok() before using Get(). A null info
    // is never opened and simply gives a handle that is not Ok.
    Handle(const Api& api, const PrinterInfo* info) : api_(api)
    {
        // Zero from open means success. On failure the handle is reset, since the call was given
        // its address and the destructor must not close a leftover value.
        if (info != nullptr &&
            api_.open(info->deviceName, info->portName, 2, info->devMode, &handle_) != 0)
            handle_ = nullptr;
    }
    ~Handle()
    {
        if (handle_ != nullptr)
            api_.close(handle_);
    }
    // A copy would close the same library handle a second time.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool Ok() const { return handle_ != nullptr; }
    VRDM_HANDLE Get() const { return handle_; }

  private:
    // Held by reference, so the Api must be declared before the Handle: locals are destroyed in
    // reverse order, and the destructor still calls close through it.
    const Api& api_;
    VRDM_HANDLE handle_ = nullptr;
};

// Only 257, 258 and 259 pass unchanged. Anything else becomes 7, including the -1 that a marked
// refusal leaves in paperSource.
int SourceValue(int source)
{
    return (source == 257 || source == 258 || source == 259) ? source : 7;
}

// A short list range read twice; false when either read fails.
bool ReadShortList(const Api& api, VRDM_HANDLE h, int item, std::vector<uint16_t>* out)
{
    // The first read learns the count, and the second fills a list of that size.
    VrdmShortListRange range;
    if (api.getRange(h, item, &range) != 0)
        return false;
    // An empty range is a success with an empty list, so callers looking for a value fail at
    // Contains and not here.
    out->assign(range.count, 0);
    if (range.count == 0)
        return true;
    range.list = out->data();
    range.elementSize = sizeof(uint16_t);
    return api.getRange(h, item, &range) == 0;
}

// Reads the count first and then the whole range with a list attached. On success the caller keeps
// the limits but not the list.
bool ReadLengthRange(const Api& api, VRDM_HANDLE h, VrdmLengthRange* range)
{
    if (api.getRange(h, DRVITEM_ROLLLENGTH, range) != 0)
        return false;
    // The count sizes an allocation, so a negative or very large one is refused before it is used.
    if (range->count < 0 || range->count > 65535)
        return false;
    // The spare element keeps the list pointer non-null when the count is 0.
    std::vector<int16_t> list(static_cast<size_t>(range->count) + 1);
    range->list = list.data();
    const bool ok = api.getRange(h, DRVITEM_ROLLLENGTH, range) == 0;
    // The list dies with this function, so its address must not stay in the caller's range.
    range->list = nullptr;
    return ok;
}

// Accepts a match on either the signed or the unsigned reading of a word: 0xFFFF matches both -1
// and 65535. Settings fields may hold such a code in either form.
bool Contains(const std::vector<uint16_t>& list, int value)
{
    for (uint16_t v : list) {
        if (static_cast<int16_t>(v) == value || v == value)
            return true;
    }
    return false;
}

// The quality writes shared by the writer and the media check; false on a refusal.
bool WriteQuality(const Api& api, VRDM_HANDLE h, const PrintSettings& s, bool bestFallback)
{
    // Same word order as the quality block in ReadDriverSettings, except that the first word is
    // fixed at 1 and s.qualityMode is not sent.
    uint16_t block[4] = {1, static_cast<uint16_t>(s.quality), static_cast<uint16_t>(s.mediaCode),
                         static_cast<uint16_t>(s.qualityOption)};
    // Only qualities 1 and 2 are written as they stand. Other values are settled by the
    // best-quality flag or the fallback below.
    if (s.quality == 1 || s.quality == 2)
        return api.setData(h, DRVITEM_QUALITY, reinterpret_cast<intptr_t>(block)) == 0;
    if (s.bestQualityFlag == 1) {
        VrdmBestRange range;
        if (api.getRange(h, DRVITEM_BESTQUALITY, &range) != 0)
            return false;
        // A negative count is treated as an empty list.
        std::vector<uint16_t> list(static_cast<size_t>(range.count > 0 ? range.count : 0) + 1);
        range.list = list.data();
        range.elementSize = sizeof(uint16_t);
        if (range.count > 0 && api.getRange(h, DRVITEM_BESTQUALITY, &range) != 0)
            return false;
        // Drops the spare element, whose zero would otherwise match a media code of 0.
        list.resize(static_cast<size_t>(range.count > 0 ? range.count : 0));
        if (Contains(list, s.mediaCode)) {
            // Best quality takes two writes, the quality block first and then the media code. If
            // the first is refused, the second is not tried.
            uint16_t best[4] = {1, 1, static_cast<uint16_t>(s.mediaCode), 2};
            if (api.setData(h, DRVITEM_QUALITY, reinterpret_cast<intptr_t>(best)) != 0)
                return false;
            VrdmBestData data;
            data.mediaCode = s.mediaCode;
            return api.setData(h, DRVITEM_BESTQUALITY, reinterpret_cast<intptr_t>(&data)) == 0;
        }
        // A medium outside the best-quality list writes nothing and still counts as success. The
        // fallback below is not reached, even when it was asked for.
        return true;
    }
    // The media check asks for this fallback. WriteDriverSettings does not, so there the handle
    // keeps its quality.
    if (bestFallback) {
        uint16_t fallback[4] = {1, 1, static_cast<uint16_t>(s.mediaCode), 2};
        return api.setData(h, DRVITEM_QUALITY, reinterpret_cast<intptr_t>(fallback)) == 0;
    }
    return true;
}

// Unlike SourceValue this replaces nothing: a source missing from the library's own list fails
// before any write.
bool SelectSource(const Api& api, VRDM_HANDLE h, int source)
{
    std::vector<uint16_t> sources;
    if (!ReadShortList(api, h, DRVITEM_SOURCE, &sources) || !Contains(sources, source))
        return false;
    return api.setData(h, DRVITEM_SOURCE, source) == 0;
}

} // namespace

// Returns 1 with a terminated path in out, or 0 with out untouched. The name test is
// case-sensitive and looks at the first five characters only.
int GetDriverSettingsLibraryPath(const char* driverName, char* out, size_t outSize)
{
    if (driverName == nullptr || out == nullptr || outSize == 0)
        return 0;
    // Only the maker's printers have the library; nothing derived from the printer's own
    // configuration ever names a file to load.
    if (std::strncmp(driverName, "VARNO", 5) != 0)
        return 0;
    // Folder and file name are joined as they are, with no separator added between them.
    const std::string path = GetDriversFolder() + kDriverSettingsLibraryName;
    // The terminator counts too: a 4096-byte buffer takes a path of at most 4095 characters.
    if (path.size() + 1 > outSize)
        return 0;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

// Returns 1 only when this call loaded the library. An already loaded library also gives 0, so 0
// alone does not mean that it is unavailable.
int LoadDriverSettingsLibrary(const PrinterInfo* printer)
{
    std::string driver;
    if (printer != nullptr) {
        driver = printer->driverName;
        // The maker's printer may be missing only because the print server is still starting:
        // its lookup waits a bounded while, and the driver named by the server counts.
        PrinterEntry found;
        if (std::strncmp(printer->driverName, "VARNO", 5) == 0) {
            if (LookUpPrinterWaiting(printer->deviceName, &found) != 0)
                return 0;
            driver = found.driverName;
        }
    } else {
        // Without a printer, the default printer's driver decides.
        PrinterEntry def;
        if (GetDefaultPrinterInfo(&def) != 0)
            return 0;
        driver = def.driverName;
    }
    if (Library().IsLoaded())
        return 0;
    char path[4096];
    if (GetDriverSettingsLibraryPath(driver.c_str(), path, sizeof(path)) == 0)
        return 0;
    return Library().Load(path) ? 1 : 0;
}

// Returns 1 when a loaded library was released, 0 when there was none. Function pointers die with
// it, which is why each operation resolves its own Api and keeps none afterwards.
int FreeDriverSettingsLibrary()
{
    if (!Library().IsLoaded())
        return 0;
    Library().Unload();
    return 1;
}

// Tries the printer by opening and closing a handle. It asks for no further function, so a 1 does
// not promise that reading or writing will work.
int IsDriverSettingsAvailable(const PrinterInfo* info)
{
    Api api;
    if (info == nullptr || !Resolve(&api, 0))
        return 0;
    Handle h(api, info);
    return h.Ok() ? 1 : 0;
}

// Needs a non-null s. Returns ERR_PRINTER when the library or the handle is not to be had. After
// that a single refused item does not stop the read.
int ReadDriverSettings(PrintSettings* s, const PrinterInfo* info)
{
    Api api;
    if (!Resolve(&api, NEED_GET | NEED_RANGE))
        return ERR_PRINTER;
    Handle h(api, info);
    if (!h.Ok())
        return ERR_PRINTER;
    api.getData(h.Get(), DRVITEM_20, &s->item20Word);
    api.getData(h.Get(), DRVITEM_COPIES, &s->driverCopies);
    api.getData(h.Get(), DRVITEM_SOURCE, &s->paperSource);
    api.getData(h.Get(), DRVITEM_50, &s->item50Word);
    api.getData(h.Get(), DRVITEM_MEDIA, &s->mediaType);
    // Words 0 and 1 are width and length, word 6 is the paper code, and paperWords is filled from
    // word 2 on. The block WriteDriverSettings sends is laid out differently.
    int16_t paper[7] = {};
    api.getData(h.Get(), DRVITEM_PAPER, paper);
    s->paperWidth = paper[0];
    s->paperLength = paper[1];
    std::memcpy(s->paperWords, paper + 2, sizeof(s->paperWords));
    s->paperCode = paper[6];
    int16_t quality[4] = {};
    api.getData(h.Get(), DRVITEM_QUALITY, quality);
    s->qualityMode = quality[0];
    s->quality = quality[1];
    s->mediaCode = quality[2];
    s->qualityOption = quality[3];
    api.getData(h.Get(), DRVITEM_80, &s->item80Word);
    api.getData(h.Get(), DRVITEM_200, s->item200Words);
    api.getData(h.Get(), DRVITEM_212, &s->item212Word);
    api.getData(h.Get(), DRVITEM_PRINTMODE, &s->printMode);
    // The range tells which bits the printer offers, the data which are set. When bit 1 is not
    // offered, item204Bit1 keeps the value it had.
    VrdmFlagBlock range;
    if (api.getRange(h.Get(), DRVITEM_FLAGS204, &range) == 0) {
        if ((range.flags & 2) != 0) {
            VrdmFlagBlock data;
            s->item204Bit1 = api.getData(h.Get(), DRVITEM_FLAGS204, &data) == 0
                                 ? static_cast<int16_t>((data.flags >> 1) & 1)
                                 : 0;
        }
        // When offered, bit 0 replaces the item80Word read from DRVITEM_80 above, so this must
        // stay after that read. Data flags of 2 give item204Bit1 = 1 and item80Word = 0.
        if ((range.flags & 1) != 0) {
            VrdmFlagBlock data;
            s->item80Word = api.getData(h.Get(), DRVITEM_FLAGS204, &data) == 0
                                ? static_cast<int16_t>(data.flags & 1)
                                : 0;
        }
    }
    // Bits 2, 3 and 4 become the three flags: 20 (16 + 4) gives roll option 1, no margins 0, full
    // print 1. If either read fails, all three are cleared and no old value survives.
    VrdmFlagBlock range205, data205;
    if (api.getRange(h.Get(), DRVITEM_FLAGS205, &range205) == 0 &&
        api.getData(h.Get(), DRVITEM_FLAGS205, &data205) == 0) {
        s->rollOptionFlag = static_cast<int16_t>((data205.flags >> 2) & 1);
        s->noMarginsFlag = static_cast<int16_t>((data205.flags >> 3) & 1);
        s->fullPrintFlag = static_cast<int16_t>((data205.flags >> 4) & 1);
    } else {
        s->rollOptionFlag = s->noMarginsFlag = s->fullPrintFlag = 0;
    }
    return 0;
}

// Writes the settings into one handle, then takes the resulting device mode back into info. With
// mark 0 the first refusal ends the write. Otherwise the refused field becomes -1 where it has one
// to mark, and writing goes on. Any error return leaves info's old device mode in place.
int WriteDriverSettings(PrintSettings* s, PrinterInfo* info, int mark, int writePrintMode)
{
    Api api;
    if (info == nullptr || !Resolve(&api, NEED_SET | NEED_RANGE | NEED_DEVMODE))
        return ERR_PRINTER;
    Handle h(api, info);
    if (!h.Ok())
        return ERR_PRINTER;
    const VRDM_HANDLE hd = h.Get();
    // A refusal marks the word and goes on when asked to, else ends the write.
    auto refused = [&](int16_t* word) {
        // True tells the caller to return its error. It is called behind &&, so a field is marked
        // only after its write has failed.
        if (mark == 0)
            return true;
        if (word != nullptr)
            *word = -1;
        return false;
    };
    if (api.setData(hd, DRVITEM_SOURCE, SourceValue(s->paperSource)) != 0 &&
        refused(&s->paperSource))
        return ERR_PRINTERSETTING;
    // Anything but 2 is sent as 1.
    if (api.setData(hd, DRVITEM_20, s->item20Word == 2 ? 2 : 1) != 0 && refused(&s->item20Word))
        return ERR_PRINTERSETTING;
    // Zero and negative counts, including an earlier -1 mark, are sent as one copy.
    if (api.setData(hd, DRVITEM_COPIES, s->driverCopies > 0 ? s->driverCopies : 1) != 0 &&
        refused(&s->driverCopies))
        return ERR_PRINTERSETTING;
    if (s->paperCode != PRINTER_PAPER_USER) {
        // Here the code is the third word, not the seventh as in the block that is read.
        uint16_t paper[4] = {static_cast<uint16_t>(s->paperWidth),
                             static_cast<uint16_t>(s->paperLength),
                             static_cast<uint16_t>(s->paperCode), 0};
        if (api.setData(hd, DRVITEM_PAPER, reinterpret_cast<intptr_t>(paper)) != 0 &&
            refused(&s->paperCode))
            return ERR_PRINTERSETTING;
    } else if (s->paperWidth > 0 && s->paperLength > 0) {
        VrdmLengthRange range;
        bool ok = api.getRange(hd, DRVITEM_ROLLLENGTH, &range) == 0;
        if (ok) {
            // An unusable count ends the write whatever mark says.
            if (range.count < 0 || range.count > 65535)
                return ERR_NOMEMORY;
            std::vector<int16_t> list(static_cast<size_t>(range.count) + 1);
            range.list = list.data();
            ok = api.getRange(hd, DRVITEM_ROLLLENGTH, &range) == 0;
            range.list = nullptr;
        }
        if (ok) {
            VrdmLengthData data;
            // Only the value sent is clamped, s->paperWidth stays: with limits of 100 to 300, a
            // width of 80 is sent as 100. The length is passed on as it is.
            int32_t width = s->paperWidth;
            if (width < range.minWidth)
                width = range.minWidth;
            if (width > range.maxWidth)
                width = range.maxWidth;
            data.width = width;
            data.length = s->paperLength;
            ok = api.setData(hd, DRVITEM_ROLLLENGTH, reinterpret_cast<intptr_t>(&data)) == 0;
        }
        if (!ok && refused(&s->paperCode))
            return ERR_PRINTERSETTING;
    }
    // The quality takes several fields, so no single one is marked. With mark set, a refusal
    // passes without a trace in s.
    if (!WriteQuality(api, hd, *s, false) && mark == 0)
        return ERR_PRINTERSETTING;
    if (s->item204Bit1 == 1) {
        VrdmFlagBlock range;
        bool ok = api.getRange(hd, DRVITEM_FLAGS204, &range) == 0;
        if (ok) {
            // Starts from the offered bits and drops bit 0 unless item80Word is 1: an offer of 3
            // with item80Word 0 is sent as 2.
            VrdmFlagBlock data;
            data.flags = range.flags;
            if (s->item80Word != 1)
                data.flags &= ~1;
            ok = api.setData(hd, DRVITEM_FLAGS204, reinterpret_cast<intptr_t>(&data)) == 0;
        }
        if (!ok && mark == 0)
            return ERR_PRINTERSETTING;
    }
    if (s->rollOptionFlag == 1) {
        VrdmFlagBlock range;
        // A printer that does not offer bit 2 counts as a refusal, without a write being tried.
        bool ok = api.getRange(hd, DRVITEM_FLAGS205, &range) == 0 && (range.flags & 4) != 0;
        if (ok) {
            VrdmFlagBlock data;
            data.flags = range.flags | 4;
            // Full print counts only together with no margins. From an offer of 31, no margins
            // without full print gives 15, and 12 once the low two bits go. Without no margins it
            // gives 7, then 4.
            if (s->noMarginsFlag == 1) {
                data.flags |= 8;
                data.flags = s->fullPrintFlag != 0 ? (data.flags | 16) : (data.flags & ~16);
            } else {
                data.flags &= ~(8 | 16);
            }
            data.flags &= ~3;
            ok = api.setData(hd, DRVITEM_FLAGS205, reinterpret_cast<intptr_t>(&data)) == 0;
        }
        if (!ok && refused(&s->rollOptionFlag))
            return ERR_PRINTERSETTING;
    }
    if (s->paperKindFlag == 1 && api.setData(hd, DRVITEM_AUTOCORRECT, 0) != 0 &&
        refused(&s->paperKindFlag))
        return ERR_PRINTERSETTING;
    // A negative mode, such as an earlier mark, is skipped. A mode missing from the library's list
    // is refused before any write.
    if (s->printMode >= 0 && writePrintMode == 1) {
        std::vector<uint16_t> modes;
        const bool ok = ReadShortList(api, hd, DRVITEM_PRINTMODE, &modes) &&
                        Contains(modes, s->printMode) &&
                        api.setData(hd, DRVITEM_PRINTMODE, s->printMode) == 0;
        if (!ok && refused(&s->printMode))
            return ERR_PRINTERSETTING;
    }
    // A null target asks for the size only. It must equal our structure exactly, because the next
    // call fills that structure without being told how large it is.
    const int size = api.getDevMode(hd, nullptr);
    if (size <= 0 || static_cast<size_t>(size) != sizeof(PrinterDevMode))
        return ERR_PRINTER;
    // The new block is allocated and filled before the old one is freed, so a failure here loses
    // nothing.
    auto* devMode = new (std::nothrow) PrinterDevMode;
    if (devMode == nullptr)
        return ERR_NOMEMORY;
    if (api.getDevMode(hd, devMode) < 0) {
        delete devMode;
        return ERR_PRINTER;
    }
    // info owns its device mode, which must come from new. Any pointer to the old one that was
    // kept elsewhere is invalid from here on.
    delete info->devMode;
    info->devMode = devMode;
    info->devModeSize = sizeof(PrinterDevMode);
    return 0;
}

// Tries source and quality on a handle of its own and answers whether print mode 6 is then listed.
// Neither s nor info is changed. ERR_PRINTER comes back only when the library or a function is
// missing, and other failures give 0, so compare the result with 1.
int ApplyDriverMediaSettings(const PrintSettings* s, const PrinterInfo* info)
{
    Api api;
    if (!Resolve(&api, NEED_SET | NEED_RANGE | NEED_DEVMODE))
        return ERR_PRINTER;
    Handle h(api, info);
    if (!h.Ok())
        return 0;
    if (api.setData(h.Get(), DRVITEM_SOURCE, SourceValue(s->paperSource)) != 0)
        return 0;
    if (!WriteQuality(api, h.Get(), *s, true))
        return 0;
    // Read after the writes and on the same handle, so the list is asked for with this source and
    // quality selected.
    std::vector<uint16_t> modes;
    if (!ReadShortList(api, h.Get(), DRVITEM_PRINTMODE, &modes))
        return 0;
    return Contains(modes, 6) ? 1 : 0;
}

// Selects the source before reading the range, so that the offered bits are asked for under that
// source. The flags are written only when 1 is returned.
static int QueryFlags205(const PrintSettings* s, const PrinterInfo* info, int32_t* flags)
{
    Api api;
    if (s == nullptr || !Resolve(&api, NEED_SET | NEED_RANGE))
        return 0;
    Handle h(api, info);
    if (!h.Ok() || !SelectSource(api, h.Get(), s->paperSource))
        return 0;
    VrdmFlagBlock range;
    if (api.getRange(h.Get(), DRVITEM_FLAGS205, &range) != 0)
        return 0;
    *flags = range.flags;
    return 1;
}

// Either output may be null. Flags of 8 give no margins 1 and full print 0, and on a return of 0
// both outputs are untouched.
int GetDriverMediaFlags(const PrintSettings* s, const PrinterInfo* info, int* noMargins,
                        int* fullPrint)
{
    int32_t flags = 0;
    if (QueryFlags205(s, info, &flags) == 0)
        return 0;
    if (noMargins != nullptr)
        *noMargins = (flags >> 3) & 1;
    if (fullPrint != nullptr)
        *fullPrint = (flags >> 4) & 1;
    return 1;
}

// Takes bit 2 of the same flags, the bit WriteDriverSettings requires before it writes the roll
// option.
int QueryDriverRollFlag(const PrintSettings* s, const PrinterInfo* info, int* rollFlag)
{
    int32_t flags = 0;
    if (QueryFlags205(s, info, &flags) == 0)
        return 0;
    if (rollFlag != nullptr)
        *rollFlag = (flags >> 2) & 1;
    return 1;
}

// Gives the lower length limit of the roll range. On failure *length is untouched.
int GetDriverRangeValue(int32_t* length, const PrinterInfo* info)
{
    Api api;
    if (length == nullptr || !Resolve(&api, NEED_RANGE))
        return 0;
    Handle h(api, info);
    VrdmLengthRange range;
    if (!h.Ok() || !ReadLengthRange(api, h.Get(), &range))
        return 0;
    *length = range.minLength;
    return 1;
}

int GetDriverInkInfo(uint8_t* buffer, int size, const PrinterInfo* info)
{
    if (buffer == nullptr || size <= 0 || info == nullptr)
        return ERR_PRINTER;
    // Cleared before the library is tried, so a later failure leaves zeros and not old data.
    std::memset(buffer, 0, static_cast<size_t>(size));
    Api api;
    if (!Resolve(&api, NEED_GET))
        return ERR_PRINTER;
    Handle h(api, info);
    if (!h.Ok())
        return ERR_PRINTER;
    uint8_t block[kVrdmInkBlockSize] = {};
    if (api.getData(h.Get(), DRVITEM_INK, block) != 0)
        return ERR_PRINTER;
    // Copies whichever is smaller, the buffer or the part of the block after the offset. A larger
    // buffer keeps zeros behind the data.
    const int n =
        size < kVrdmInkBlockSize - kVrdmInkOffset ? size : kVrdmInkBlockSize - kVrdmInkOffset;
    std::memcpy(buffer, block + kVrdmInkOffset, static_cast<size_t>(n));
    return 0;
}

// The capacity counts words, not bytes. The number of codes is not returned, so the zeros filled
// in first are what shows unused places.
int GetDriverMediaList(uint16_t* buffer, int capacity, const PrinterInfo* info)
{
    if (buffer == nullptr || info == nullptr || capacity <= 0)
        return ERR_PRINTER;
    std::memset(buffer, 0, static_cast<size_t>(capacity) * sizeof(uint16_t));
    Api api;
    if (!Resolve(&api, NEED_RANGE))
        return ERR_PRINTER;
    Handle h(api, info);
    if (!h.Ok())
        return ERR_PRINTER;
    VrdmShortListRange range;
    // A list that does not fit is refused whole, never cut short, since the second read writes
    // straight into the caller's buffer.
    if (api.getRange(h.Get(), DRVITEM_MEDIA, &range) != 0 || range.count > capacity)
        return ERR_PRINTER;
    range.list = buffer;
    range.elementSize = sizeof(uint16_t);
    return api.getRange(h.Get(), DRVITEM_MEDIA, &range) == 0 ? 0 : ERR_PRINTER;
}

// Puts the count in list[0] and the codes after it: codes 3 and 5 give 2, 3, 5 and need a capacity
// of 3.
int GetDriverPaperCodes(int32_t* list, int capacity, const PrinterInfo* info, int paperSource)
{
    if (list == nullptr || capacity <= 0)
        return ERR_PRINTER;
    // Stays -1 on every later failure, which tells an error from an empty list with count 0.
    list[0] = -1;
    Api api;
    if (!Resolve(&api, NEED_GET | NEED_SET | NEED_RANGE | NEED_DEVMODE))
        return ERR_PRINTER;
    Handle h(api, info);
    if (!h.Ok() || !SelectSource(api, h.Get(), paperSource))
        return ERR_PRINTER;
    VrdmPaperRange range;
    if (api.getRange(h.Get(), DRVITEM_PAPER, &range) != 0 || capacity < range.count + 1)
        return ERR_PRINTER;
    std::vector<uint16_t> codes(static_cast<size_t>(range.count) + 1);
    range.list = codes.data();
    // The second read may set the count anew, so the capacity is tested again before copying.
    if (api.getRange(h.Get(), DRVITEM_PAPER, &range) != 0 || capacity < range.count + 1)
        return ERR_PRINTER;
    list[0] = range.count;
    // Widened from unsigned words, so a code of 0xFFFF arrives as 65535 and not as -1.
    for (int i = 0; i < range.count; ++i)
        list[i + 1] = codes[static_cast<size_t>(i)];
    return 0;
}

// The caller's buffer is emptied first, so it holds a terminated string even when the library
// cannot be used.
int GetDriverWorkFolder(char* folder, size_t folderSize, const PrinterInfo* info)
{
    if (folder == nullptr || folderSize == 0)
        return ERR_PRINTER;
    folder[0] = '\0';
    Api api;
    if (!Resolve(&api, NEED_GET | NEED_SET | NEED_RANGE | NEED_DEVMODE))
        return ERR_PRINTER;
    Handle h(api, info);
    if (!h.Ok())
        return ERR_PRINTER;
    VrdmWorkFolder block;
    if (api.getData(h.Get(), DRVITEM_WORKFOLDER, &block) != 0)
        return ERR_PRINTER;
    // The first read went out before the buffer was attached; this second one is given the
    // caller's buffer and its size.
    block.buffer = folder;
    block.bufferSize = static_cast<uint32_t>(folderSize);
    if (api.getData(h.Get(), DRVITEM_WORKFOLDER, &block) != 0)
        return ERR_PRINTER;
    // Ends the string even if the library filled the buffer to its last byte.
    folder[folderSize - 1] = '\0';
    return 0;
}
