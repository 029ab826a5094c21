// Printer-driver settings library: the private settings of the maker's printers kept in the
// printer's settings record, with the items and ranges of each model read from its profile.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "common/UtilIniFile.h"
#include "printing/DriverSettingsApi.h"

namespace
{

// VRDM_Open takes saved settings back only when this tag, version 1 and the exact record size all
// match. On a little-endian machine the value lies in memory as the bytes 4b 56 44 4d, which read
// "KVDM".
constexpr uint32_t kMagic = 0x4d44564b; // "KVDM"

// The private part of the settings record.
struct DriverState {
    // The record is copied byte for byte into driverData and back, so the order and width of its
    // members are a saved format. A change of meaning that keeps the size needs a new version
    // number, or old records would be read wrongly.
    uint32_t magic;
    uint32_t version;
    char model[40];
    int16_t copies, item20, source, item50, media, item80, item212, printMode;
    // VRDM_SetData writes only elements 0, 1 and 6. VRDM_GetDevMode uses the stored width and
    // length for code 256 alone; for other codes it takes the size from the profile.
    int16_t paper[7]; // width, length, four words, code
    // Element 2 is the media code and has to agree with media above; element 3 becomes 2 when the
    // best quality is chosen.
    int16_t quality[4];
    int16_t item200[2];
    int32_t flags204, flags205;
    int16_t autoCorrect;
};
// VRDM_Open and VRDM_GetDevMode copy sizeof(DriverState) bytes without a further check, so a
// record that outgrows driverData has to stop the build here.
static_assert(sizeof(DriverState) <= kPrinterDevModeDriverBytes);

// LoadProfile fills this once per handle and the settings calls only read it. Paper sizes and the
// modes of a medium are not held here: PaperSize and ModesFor look them up in the profile file
// each time.
struct Profile {
    std::vector<int> sources, media, best, modes;
    std::vector<std::vector<int>> codesBySource; // parallel to sources
    std::string modesByMedia;                    // raw per-media lists read on demand
    int rollMinWidth = 0, rollMaxWidth = 0, rollMinLength = 0;
    int flags204 = 0, flags205 = 0, maxCopies = 1, resolution = 360;
    int defaultPaper = 9, defaultMedia = 0;
    // The item numbers in refuse are turned down by VRDM_SetData before their value is looked at.
    std::vector<int> ink, refuse;
    std::string workFolder;
    // Kept so that later lookups open the same file and section as LoadProfile did.
    std::string iniPath, section;
};

// The object behind a VRDM_HANDLE, owned by the caller from VRDM_Open to VRDM_Close. devMode is a
// copy of the record given at opening, state holds the settings as they change, and
// VRDM_GetDevMode joins the two again.
struct Handle {
    PrinterDevMode devMode;
    DriverState state;
    Profile profile;
};

// Commas or blanks separate the numbers, since strtol skips leading blanks. Reading ends at the
// first thing that is not a number: "7,15, 4" gives 7, 15, 4, while "7,x,4" and "7,,4" give only
// 7. Empty text gives an empty list.
std::vector<int> ParseList(const char* text)
{
    std::vector<int> out;
    const char* p = text;
    while (*p != '\0') {
        char* end = nullptr;
        const long v = std::strtol(p, &end, 10);
        // strtol leaves end at p when it finds no digits; without this exit the loop would never
        // move on.
        if (end == p)
            break;
        out.push_back(static_cast<int>(v));
        p = *end == ',' ? end + 1 : end;
    }
    return out;
}

// The profile is looked for beside the library itself: dladdr turns the address of this very
// function into the path of the loaded file. An empty string comes back when that fails.
std::string ProfilePath()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ProfilePath), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    // The slash is kept, so "/opt/lib/libx.so" (last slash at 8) is cut to its first 9 characters,
    // "/opt/lib/". A path without a slash leaves the bare file name.
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return path + "vrset32.ini";
}

// Turns the driver name into a section of the profile file and reads that section. On false the
// profile may be partly filled, so the caller has to throw it away, as VRDM_Open does with the
// whole handle.
bool LoadProfile(const char* driverName, Profile* p)
{
    if (std::strncmp(driverName, "VARNO ", 6) != 0)
        return false;
    std::string model;
    // Blanks are dropped to form the section name: "VARNO PX 100" looks up "PX100".
    for (const char* c = driverName + 6; *c != '\0'; ++c)
        if (*c != ' ')
            model += *c;
    // At most 33 characters, which leaves room for the terminator in the 40 bytes of
    // DriverState::model.
    if (model.empty() || model.size() > 33)
        return false;
    // When the variable is set, its path replaces the one beside the library.
    const char* env = std::getenv("KESTROVA_DRIVER_PROFILE");
    p->iniPath = env != nullptr ? env : ProfilePath();
    p->section = model;
    UtilIniFile ini(UtilIniFile::FullPath{}, p->iniPath.c_str());
    // One buffer serves all the text lookups, so each result must be parsed or copied before the
    // next call.
    char buf[258];
    // A section without sources counts as an unknown model, and opening the printer fails.
    if (ini.GetString(model.c_str(), "Sources", "", buf, sizeof(buf)) == 0)
        return false;
    p->sources = ParseList(buf);
    for (int s : p->sources) {
        ini.GetString(model.c_str(), ("PaperCodes_" + std::to_string(s)).c_str(), "", buf,
                      sizeof(buf));
        // One list is added per source, even an empty one, so that both vectors keep the same
        // index; CodesOf relies on it.
        p->codesBySource.push_back(ParseList(buf));
    }
    auto list = [&](const char* key) {
        ini.GetString(model.c_str(), key, "", buf, sizeof(buf));
        return ParseList(buf);
    };
    p->media = list("Media");
    p->best = list("BestMedia");
    p->modes = list("PrintModes");
    p->ink = list("Ink");
    p->refuse = list("RefuseItems");
    p->rollMinWidth = ini.GetInt(model.c_str(), "RollMinWidth", 0);
    p->rollMaxWidth = ini.GetInt(model.c_str(), "RollMaxWidth", 0);
    p->rollMinLength = ini.GetInt(model.c_str(), "RollMinLength", 0);
    p->flags204 = ini.GetInt(model.c_str(), "Flags204", 0);
    p->flags205 = ini.GetInt(model.c_str(), "Flags205", 0);
    p->maxCopies = ini.GetInt(model.c_str(), "MaxCopies", 1);
    p->resolution = ini.GetInt(model.c_str(), "Resolution", 360);
    p->defaultPaper = ini.GetInt(model.c_str(), "DefaultPaper", 9);
    p->defaultMedia = ini.GetInt(model.c_str(), "DefaultMedia", 0);
    ini.GetString(model.c_str(), "WorkFolder", "", buf, sizeof(buf));
    p->workFolder = buf;
    return true;
}

// An empty list contains nothing, so a model whose profile lacks a list refuses every value
// checked against it.
bool Has(const std::vector<int>& list, int v)
{
    for (int x : list)
        if (x == v)
            return true;
    return false;
}

// The result points into the profile and lives as long as it. Callers must test for nullptr,
// because a default or restored source is not checked against the profile.
const std::vector<int>* CodesOf(const Profile& p, int source)
{
    for (size_t i = 0; i < p.sources.size(); ++i)
        if (p.sources[i] == source)
            return &p.codesBySource[i];
    return nullptr;
}

// Code 9, for example, is read from the key PaperSize_9, which must hold exactly two numbers,
// width then length. On false w and l keep their old values.
bool PaperSize(const Handle& h, int code, int* w, int* l)
{
    UtilIniFile ini(UtilIniFile::FullPath{}, h.profile.iniPath.c_str());
    char buf[64];
    if (ini.GetString(h.profile.section.c_str(), ("PaperSize_" + std::to_string(code)).c_str(), "",
                      buf, sizeof(buf)) == 0)
        return false;
    const std::vector<int> v = ParseList(buf);
    if (v.size() != 2)
        return false;
    *w = v[0];
    *l = v[1];
    return true;
}

// Fills a short list range in two steps: the count first, then the values.
int FillList(void* block, const std::vector<int>& values)
{
    // A null list asks for the count and element size, so that the caller can allocate; a second
    // call with the list set fetches the values.
    auto* r = static_cast<VrdmShortListRange*>(block);
    if (r->list == nullptr) {
        r->count = static_cast<uint16_t>(values.size());
        r->elementSize = sizeof(uint16_t);
        return 0;
    }
    // On the second call count is the room the caller has. With room for 3 and 5 values, the first
    // 3 are written; count itself is not updated.
    const size_t n = r->count < values.size() ? r->count : values.size();
    for (size_t i = 0; i < n; ++i)
        r->list[i] = static_cast<uint16_t>(values[i]);
    return 0;
}

std::vector<int> ModesFor(const Handle& h)
{
    UtilIniFile ini(UtilIniFile::FullPath{}, h.profile.iniPath.c_str());
    char buf[258];
    // The key is built from the media code in the current quality, so it is formed anew on each
    // call instead of being kept in the profile.
    const std::string key = "PrintModes_" + std::to_string(h.state.quality[2]);
    if (ini.GetString(h.profile.section.c_str(), key.c_str(), "\x01", buf, sizeof(buf)) == 1)
        return ParseList(buf);
    return h.profile.modes;
}

void DefaultState(const Profile& p, const char* model, DriverState* s)
{
    // Clears the padding and the members not set below too, since the whole struct is later copied
    // out as raw bytes.
    std::memset(s, 0, sizeof(*s));
    s->magic = kMagic;
    s->version = 1;
    std::snprintf(s->model, sizeof(s->model), "%s", model);
    s->copies = 1;
    s->item20 = 1;
    s->source = 7;
    s->media = static_cast<int16_t>(p.defaultMedia);
    s->paper[6] = static_cast<int16_t>(p.defaultPaper);
    s->quality[0] = 1;
    s->quality[1] = 1;
    // The same value as media above; VRDM_SetData keeps the two equal when the quality changes.
    s->quality[2] = static_cast<int16_t>(p.defaultMedia);
    s->printMode = -1;
    s->autoCorrect = 1;
}

} // namespace

extern "C" {

// Only mode 2 is accepted. Once the arguments pass, *out is null until everything has succeeded,
// so a failed open leaves no handle to close. The settings come from the record if it carries
// valid ones, else from the model's defaults.
__attribute__((visibility("default"))) int VRDM_Open(const char* device, const char* port, int mode,
                                                     const PrinterDevMode* devMode,
                                                     VRDM_HANDLE* out)
{
    (void)device;
    (void)port;
    if (out == nullptr || devMode == nullptr || mode != 2)
        return -1;
    *out = nullptr;
    auto* h = new (std::nothrow) Handle;
    if (h == nullptr)
        return -1;
    h->devMode = *devMode;
    // The name comes from the caller and LoadProfile reads it up to its terminator, so one is
    // forced at the end.
    h->devMode.driverName[sizeof(h->devMode.driverName) - 1] = '\0';
    // Printers of other makers are not served.
    if (!LoadProfile(h->devMode.driverName, &h->profile)) {
        delete h;
        return -1;
    }
    DriverState saved;
    // Copied into a real DriverState first, so the fields can be tested without reading the byte
    // area through another type.
    std::memcpy(&saved, devMode->driverData, sizeof(saved));
    if (devMode->driverExtra == sizeof(DriverState) && saved.magic == kMagic && saved.version == 1)
        h->state = saved;
    else
        DefaultState(h->profile, h->profile.section.c_str(), &h->state);
    *out = h;
    return 0;
}

// Deleting a null pointer does nothing, so a null handle also returns 0.
__attribute__((visibility("default"))) int VRDM_Close(VRDM_HANDLE handle)
{
    delete static_cast<Handle*>(handle);
    return 0;
}

// The block behind data has no size of its own: the caller must supply what the item calls for,
// from a single 16-bit word up to seven of them for the paper, or the matching block struct.
__attribute__((visibility("default"))) int VRDM_GetData(VRDM_HANDLE handle, int item, void* data)
{
    auto* h = static_cast<Handle*>(handle);
    if (h == nullptr || data == nullptr)
        return -1;
    DriverState& s = h->state;
    auto* word = static_cast<int16_t*>(data);
    switch (item) {
    case DRVITEM_COPIES:
        *word = s.copies;
        return 0;
    case DRVITEM_20:
        *word = s.item20;
        return 0;
    case DRVITEM_SOURCE:
        *word = s.source;
        return 0;
    case DRVITEM_50:
        *word = s.item50;
        return 0;
    case DRVITEM_MEDIA:
        *word = s.media;
        return 0;
    case DRVITEM_80:
        *word = s.item80;
        return 0;
    case DRVITEM_212:
        *word = s.item212;
        return 0;
    case DRVITEM_PRINTMODE:
        *word = s.printMode;
        return 0;
    case DRVITEM_PAPER:
        // All seven words go out with the code last, whereas VRDM_SetData takes three words with
        // the code at index 2.
        std::memcpy(data, s.paper, sizeof(s.paper));
        return 0;
    case DRVITEM_QUALITY:
        std::memcpy(data, s.quality, sizeof(s.quality));
        return 0;
    case DRVITEM_200:
        std::memcpy(data, s.item200, sizeof(s.item200));
        return 0;
    case DRVITEM_FLAGS204:
        static_cast<VrdmFlagBlock*>(data)->flags = s.flags204;
        return 0;
    case DRVITEM_FLAGS205:
        static_cast<VrdmFlagBlock*>(data)->flags = s.flags205;
        return 0;
    case DRVITEM_INK: {
        auto* bytes = static_cast<uint8_t*>(data);
        // Stops at the end of the list or of the block, whichever comes first; bytes that are not
        // reached keep what the caller put there.
        for (size_t i = 0; i < h->profile.ink.size() && kVrdmInkOffset + i < kVrdmInkBlockSize; ++i)
            bytes[kVrdmInkOffset + i] = static_cast<uint8_t>(h->profile.ink[i]);
        return 0;
    }
    case DRVITEM_WORKFOLDER: {
        auto* block = static_cast<VrdmWorkFolder*>(data);
        if (h->profile.workFolder.empty())
            return -1;
        // A null buffer only asks whether the model has a work folder: 0 means yes, and the -1
        // above means no.
        if (block->buffer == nullptr)
            return 0;
        if (block->bufferSize == 0)
            return -1;
        std::snprintf(block->buffer, block->bufferSize, "%s", h->profile.workFolder.c_str());
        return 0;
    }
    default:
        return -1;
    }
}

// Depending on the item, value is the number itself or a pointer to a block in the caller's
// memory. Checks come before the first write, so a refused call leaves the settings as they were.
__attribute__((visibility("default"))) int VRDM_SetData(VRDM_HANDLE handle, int item,
                                                        intptr_t value)
{
    auto* h = static_cast<Handle*>(handle);
    if (h == nullptr)
        return -1;
    if (Has(h->profile.refuse, item))
        return -1;
    DriverState& s = h->state;
    const Profile& p = h->profile;
    switch (item) {
    case DRVITEM_COPIES:
        if (value < 1 || value > p.maxCopies)
            return -1;
        s.copies = static_cast<int16_t>(value);
        return 0;
    case DRVITEM_20:
        if (value != 1 && value != 2)
            return -1;
        s.item20 = static_cast<int16_t>(value);
        return 0;
    case DRVITEM_SOURCE:
        if (!Has(p.sources, static_cast<int>(value)))
            return -1;
        s.source = static_cast<int16_t>(value);
        return 0;
    case DRVITEM_PAPER: {
        const auto* w = reinterpret_cast<const int16_t*>(value);
        const std::vector<int>* codes = CodesOf(p, s.source);
        // The code must be offered by the source now set, so the source has to be set before the
        // paper.
        if (w == nullptr || codes == nullptr || !Has(*codes, w[2]))
            return -1;
        s.paper[0] = w[0];
        s.paper[1] = w[1];
        s.paper[6] = w[2];
        return 0;
    }
    case DRVITEM_ROLLLENGTH: {
        const auto* d = reinterpret_cast<const VrdmLengthData*>(value);
        const std::vector<int>* codes = CodesOf(p, s.source);
        // Code 256 stands for a free size and must be among the codes of the current source. The
        // length is also capped at 32767, the largest value the 16-bit paper words can hold.
        if (d == nullptr || codes == nullptr || !Has(*codes, 256) || d->width < p.rollMinWidth ||
            d->width > p.rollMaxWidth || d->length < p.rollMinLength || d->length > 32767)
            return -1;
        s.paper[0] = static_cast<int16_t>(d->width);
        s.paper[1] = static_cast<int16_t>(d->length);
        s.paper[6] = 256;
        return 0;
    }
    case DRVITEM_QUALITY: {
        const auto* q = reinterpret_cast<const int16_t*>(value);
        if (q == nullptr || !Has(p.media, q[2]) || (q[1] != 1 && q[1] != 2))
            return -1;
        // All four words are replaced, including the one that DRVITEM_BESTQUALITY sets, so the
        // best quality has to be chosen after this item.
        std::memcpy(s.quality, q, sizeof(s.quality));
        s.media = q[2];
        return 0;
    }
    case DRVITEM_BESTQUALITY: {
        const auto* d = reinterpret_cast<const VrdmBestData*>(value);
        if (d == nullptr || !Has(p.best, d->mediaCode))
            return -1;
        s.quality[3] = 2;
        return 0;
    }
    case DRVITEM_FLAGS204:
    case DRVITEM_FLAGS205: {
        const auto* d = reinterpret_cast<const VrdmFlagBlock*>(value);
        const int offered = item == DRVITEM_FLAGS204 ? p.flags204 : p.flags205;
        // Refuses a flag among the low five bits that the model lacks: with 0x05 offered, 0x07
        // leaves 0x02 and fails. Higher bits are dropped quietly instead: 0x25 passes and is
        // stored as 0x05.
        if (d == nullptr || (d->flags & ~offered & 0x1f) != 0)
            return -1;
        (item == DRVITEM_FLAGS204 ? s.flags204 : s.flags205) = d->flags & offered;
        return 0;
    }
    case DRVITEM_AUTOCORRECT:
        s.autoCorrect = static_cast<int16_t>(value);
        return 0;
    case DRVITEM_PRINTMODE:
        if (!Has(ModesFor(*h), static_cast<int>(value)))
            return -1;
        s.printMode = static_cast<int16_t>(value);
        return 0;
    default:
        return -1;
    }
}

// Gives what may be chosen, not what is chosen. The paper codes still depend on the current source
// and the print modes on the current quality, so callers should ask again after changing those.
__attribute__((visibility("default"))) int VRDM_GetRange(VRDM_HANDLE handle, int item, void* range)
{
    auto* h = static_cast<Handle*>(handle);
    if (h == nullptr || range == nullptr)
        return -1;
    const Profile& p = h->profile;
    switch (item) {
    case DRVITEM_SOURCE:
        return FillList(range, p.sources);
    case DRVITEM_MEDIA:
        return FillList(range, p.media);
    case DRVITEM_PRINTMODE:
        return FillList(range, ModesFor(*h));
    case DRVITEM_PAPER: {
        auto* r = static_cast<VrdmPaperRange*>(range);
        const std::vector<int>* codes = CodesOf(p, h->state.source);
        // An unlisted source offers no codes. This empty list has to outlive the reference below,
        // which may be bound to it.
        const std::vector<int> none;
        const std::vector<int>& list = codes != nullptr ? *codes : none;
        if (r->list == nullptr) {
            r->count = static_cast<uint16_t>(list.size());
            return 0;
        }
        const size_t n = r->count < list.size() ? r->count : list.size();
        for (size_t i = 0; i < n; ++i)
            r->list[i] = static_cast<uint16_t>(list[i]);
        return 0;
    }
    case DRVITEM_ROLLLENGTH: {
        auto* r = static_cast<VrdmLengthRange*>(range);
        // The limits are filled in on both calls; the list has a single entry, the shortest
        // length.
        r->maxWidth = p.rollMaxWidth;
        r->minWidth = p.rollMinWidth;
        r->minLength = p.rollMinLength;
        if (r->list == nullptr)
            r->count = 1;
        else if (r->count >= 1)
            r->list[0] = static_cast<int16_t>(p.rollMinLength);
        return 0;
    }
    case DRVITEM_FLAGS204:
        static_cast<VrdmFlagBlock*>(range)->flags = p.flags204;
        return 0;
    case DRVITEM_FLAGS205:
        static_cast<VrdmFlagBlock*>(range)->flags = p.flags205;
        return 0;
    case DRVITEM_BESTQUALITY: {
        auto* r = static_cast<VrdmBestRange*>(range);
        if (r->list == nullptr) {
            r->count = static_cast<int32_t>(p.best.size());
            r->elementSize = sizeof(uint16_t);
            return 0;
        }
        // count is signed here, so a zero or negative room writes nothing.
        for (size_t i = 0; i < p.best.size() && static_cast<int32_t>(i) < r->count; ++i)
            r->list[i] = static_cast<uint16_t>(p.best[i]);
        return 0;
    }
    default:
        return -1;
    }
}

// A null buffer asks for the size of the record, so a positive result is a size and 0 means the
// record was written.
__attribute__((visibility("default"))) int VRDM_GetDevMode(VRDM_HANDLE handle,
                                                           PrinterDevMode* buffer)
{
    auto* h = static_cast<Handle*>(handle);
    if (h == nullptr)
        return -1;
    if (buffer == nullptr)
        return static_cast<int>(sizeof(PrinterDevMode));
    // Starting from the record given at opening keeps the public fields that are not set below.
    PrinterDevMode dm = h->devMode;
    const DriverState& s = h->state;
    // VRDM_Open compares this with the same size before it accepts the private part again.
    dm.driverExtra = sizeof(DriverState);
    std::memset(dm.driverData, 0, sizeof(dm.driverData));
    std::memcpy(dm.driverData, &s, sizeof(s));
    // The public fields follow the private ones, so the page the printer makes matches them.
    dm.copies = s.copies;
    dm.defaultSource = s.source;
    dm.printQuality = static_cast<int16_t>(h->profile.resolution);
    dm.yResolution = 0;
    dm.paperSize = s.paper[6];
    // The size stays 0 by 0 when the profile has no entry for the paper code.
    dm.paperWidth = dm.paperLength = 0;
    int w = 0, l = 0;
    if (s.paper[6] == 256) {
        dm.paperWidth = s.paper[0];
        dm.paperLength = s.paper[1];
    } else if (PaperSize(*h, s.paper[6], &w, &l)) {
        dm.paperWidth = static_cast<int16_t>(w);
        dm.paperLength = static_cast<int16_t>(l);
    }
    *buffer = dm;
    return 0;
}

} // extern "C"
