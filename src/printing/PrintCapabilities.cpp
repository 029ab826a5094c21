// The printer capability database read from the model's capability file and the configuration.
#include "printing/PrintCapabilities.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/Paths.h"
#include "common/UtilIniFile.h"
#include "imaging/UtilImageFileTarga.h"
#include "printing/DriverSettings.h"
#include "printing/QueueCapabilities.h"

namespace
{

const char* const kPaperNames[] = {nullptr, "HAGAKI",    "A6",     "4x6",   "A4",   "A3",
                                   "A3N",   "R89",       "R100",   "RA4",   "RA3N", "R5IN",
                                   "R4IN",  "Panoramic", "Letter", "5x8",   "5x7",  "100x150",
                                   "3.5x5", "4x6NP",     "8x10",   "11x14", "11x17"};

// The printer's paper code of each paper type (0: none).
const int kPaperCodes[] = {0,   263, 260, 269, 9,   8,   258, 256, 256, 256, 256, 256,
                           256, 270, 1,   267, 284, 278, 281, 285, 268, 286, 262};

struct CapabilityReader {
    UtilIniFile* file;
    std::string section;
    std::string Get(const char* key, const char* def) const
    {
        char buf[512];
        file->GetString(section.c_str(), key, def, buf, sizeof(buf));
        return buf;
    }
};

// Folders are joined with names, with or without their closing separator.
std::string WithSeparator(const std::string& folder)
{
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

} // namespace

int32_t PaperTypeFromName(const char* name)
{
    if (name == nullptr)
        return PAPER_NONE;
    for (int t = 1; t <= 22; ++t) {
        if (std::strcmp(kPaperNames[t], name) == 0)
            return t;
    }
    return PAPER_NONE;
}

const char* PaperTypeName(int32_t type)
{
    return type >= 1 && type <= 22 ? kPaperNames[type] : nullptr;
}

int PaperTypeToPaperCode(int32_t type)
{
    return type >= 1 && type <= 22 ? kPaperCodes[type] : 0;
}

PrinterCapabilityTables::~PrinterCapabilityTables()
{
    ReleasePrinterCapabilities(this);
}

void ReleasePrinterCapabilities(PrinterCapabilityTables* t)
{
    for (PaperSizeEntry& row : t->paperSizes)
        FreeDibImage(&row.thumbnail);
}

int IsInCommaList(const char* list, const char* word)
{
    if (list == nullptr || word == nullptr)
        return 0;
    const size_t wl = std::strlen(word);
    const char* p = list;
    for (;;) {
        const char* comma = std::strchr(p, ',');
        const size_t len = comma != nullptr ? static_cast<size_t>(comma - p) : std::strlen(p);
        if (len == wl && std::strncmp(p, word, len) == 0)
            return 1;
        if (comma == nullptr)
            return 0;
        p = comma + 1;
    }
}

std::string CapabilityModelName(const char* driverName)
{
    if (driverName == nullptr)
        return std::string();
    const char* blank = std::strchr(driverName, ' ');
    if (blank == nullptr)
        return std::string();
    std::string model;
    for (const char* p = blank + 1; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ' ')
            continue;
        if (std::isalnum(c) == 0 && c != '-' && c != '_' && c != '.')
            return std::string();
        model += static_cast<char>(c);
    }
    // Never a name that climbs out of the folder or is longer than a section name can be.
    if (model.empty() || model.find("..") != std::string::npos || model.size() > 33)
        return std::string();
    return model;
}

namespace
{

// The database folder's model file, or the fallback file when the model has none or its file
// lists no paper size; `model` becomes the section read and `paperSizes` its paper list.
std::unique_ptr<UtilIniFile> OpenCapabilityFile(const std::string& dbFolder, std::string* model,
                                                std::string* paperSizes, PrinterCapabilityTables* t)
{
    t->usedFallback = false;
    t->modelFileProblem.clear();
    paperSizes->clear();
    std::unique_ptr<UtilIniFile> file;
    char buf[512];
    if (!model->empty()) {
        const std::string path = dbFolder + *model + ".cfg";
        file = std::make_unique<UtilIniFile>(UtilIniFile::FullPath{}, path.c_str());
        if (file->GetString(model->c_str(), "AvailablePaperSize", "", buf, sizeof(buf)) > 0 &&
            buf[0] != '\0')
            *paperSizes = buf;
        // A model without a file of its own takes the fallback as designed; a file that is
        // there but cannot serve is a fault someone should hear of.
        const FsInputResult read = file->LoadResult();
        if (paperSizes->empty() && read != FsInputResult::Missing)
            t->modelFileProblem = read != FsInputResult::Read
                                      ? file->Problem()
                                      : "the printer capability file " + path +
                                            " names no paper (no AvailablePaperSize in its [" +
                                            *model + "] section)";
    }
    if (paperSizes->empty()) {
        *model = "DefaultPrinter";
        file = std::make_unique<UtilIniFile>(UtilIniFile::FullPath{},
                                             (dbFolder + *model + ".cfg").c_str());
        file->GetString(model->c_str(), "AvailablePaperSize", "A4", buf, sizeof(buf));
        *paperSizes = buf;
        t->usedFallback = true;
    }
    t->modelFile = dbFolder + *model + ".cfg";
    return file;
}

// Whether the model is known and which of borderless and full print it offers.
void ReadCapabilityWords(const CapabilityReader& r, const char* driverName,
                         PrinterCapabilityTables* t)
{
    PrinterCapabilityWords& w = t->words;
    w.modelKnown = t->usedFallback || r.Get("AvailableDidoVored", "TRUE") == "FALSE" ? 0 : 1;
    w.printerClass = w.modelKnown == 1 ? 1 : 2;
    if (t->usedFallback && std::strncmp(driverName, "VARNO", 5) != 0)
        w.printerClass = 0;
    w.noMarginsAvailable = r.Get("AvailableNoMargins", "TRUE") == "FALSE" ? 0 : 1;
    w.fullPrintAvailable = r.Get("AvailableFullPrint", "TRUE") == "FALSE" ? 0 : 1;
}

// The items of a comma list in order, at most `most` (an empty text is one empty item).
std::vector<std::string> SplitCommaList(const std::string& text, size_t most)
{
    std::vector<std::string> items;
    for (size_t pos = 0; pos <= text.size() && items.size() < most;) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos)
            comma = text.size();
        items.push_back(text.substr(pos, comma - pos));
        pos = comma + 1;
    }
    return items;
}

// The layouts each paper size may not use; the list of every row ends with a 0.
void ReadExcludedLayouts(const CapabilityReader& r, const std::vector<std::string>& papers,
                         PrinterCapabilityTables* t)
{
    for (size_t k = 0; k < papers.size(); ++k) {
        PaperSizeEntry& row = t->paperSizes[k];
        std::memset(row.excludedLayouts, 0, sizeof(row.excludedLayouts));
        const std::string list = r.Get(("UnAvailableLayout_" + papers[k]).c_str(), "");
        int n = 0;
        for (const std::string& item : SplitCommaList(list, kExcludedLayouts - 1))
            row.excludedLayouts[n++] = std::atoi(item.c_str());
    }
}

// The ink set the printer reports, where the file asks for it and names its ink bytes; 0 for
// none.
int16_t ReadInkSet(const CapabilityReader& r, const PrinterInfo* info)
{
    if (r.Get("DynamicChangeInkSet", "").rfind('1', 0) != 0)
        return 0;
    uint8_t ink[4] = {};
    if (GetDriverInkInfo(ink, 4, info) != 0 || ink[0] == 0)
        return 0;
    std::string key = "InkID";
    for (int i = 0; i < 4 && ink[i] != 0; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof(hex), "_%02X", ink[i]);
        key += hex;
    }
    const std::string v = r.Get(key.c_str(), "");
    return v.empty() ? 0 : static_cast<int16_t>(std::atoi(v.c_str()));
}

// The paper-kind list behind every kind flag but the driver's own (KIND_NOT_OFFERED); the
// print-mode lists follow the ink set.
void ReadKindLists(const CapabilityReader& r, int16_t inkSet, std::string lists[KIND_FLAG_COUNT])
{
    const char* const kindKeys[] = {"UnAvailableFullPaperKind", "UnAvailableNoMarginsPaperKind",
                                    "UnAvailableRollPaperKind", "Alert1PaperKind",
                                    "Alert2PaperKind",          "UnAvailableSpeedPaperKind",
                                    "UnAvailableBestPaperKind"};
    for (int i = 0; i < 7; ++i)
        lists[i] = r.Get(kindKeys[i], "");
    const std::string inkSuffix = inkSet == 0 ? "" : "_InkSet" + std::to_string(inkSet);
    lists[KIND_PRINTMODE_UP] = r.Get(("PrintModeUpPaperKind" + inkSuffix).c_str(), "");
    lists[KIND_PRINTMODE2_UP] = r.Get(("PrintMode2UpPaperKind" + inkSuffix).c_str(), "");
    lists[KIND_NO_AUTOCORRECT] = r.Get("InvalidCLVPaperKind", "");
}

// The media the printer lists, where the file asks for them; false when there is no list.
bool ReadMediaList(const CapabilityReader& r, const PrinterInfo* info, uint16_t (&media)[256])
{
    return r.Get("DynamicChangeMediaList", "").rfind('1', 0) == 0 &&
           GetDriverMediaList(media, 256, info) == 0 && media[0] != 0;
}

// One row per offered paper kind, with its media key's kind, title and picture and its flags;
// a kind the printer's media list lacks is marked not offered. Then the chosen kind: the one
// the ink set calls for, else the second, else the only one.
void ReadPaperKinds(const CapabilityReader& r, const std::vector<MediaKeyEntry>& mediaKeys,
                    const std::string lists[KIND_FLAG_COUNT], const uint16_t* media,
                    PrinterCapabilityTables* t)
{
    const std::vector<std::string> kinds =
        SplitCommaList(r.Get("AvailablePaperKind", "PlainPaper"), kPaperKindRows);
    for (auto& row : t->paperKinds)
        row = PaperKindEntry{};
    const int rows = static_cast<int>(kinds.size());
    for (int k = 0; k < rows; ++k) {
        const std::string& name = kinds[static_cast<size_t>(k)];
        PaperKindEntry& row = t->paperKinds[k];
        for (const MediaKeyEntry& m : mediaKeys) {
            if (m.name == name) {
                row.mediaKind = m.mediaKind;
                std::snprintf(row.title, sizeof(row.title), "%s", m.title.c_str());
                row.picture = m.picture;
                break;
            }
        }
        for (int f = 0; f < KIND_FLAG_COUNT; ++f) {
            if (f != KIND_NOT_OFFERED)
                row.flags[f] = IsInCommaList(lists[f].c_str(), name.c_str());
        }
        if (media != nullptr) {
            bool listed = false;
            for (int i = 0; i < 256 && media[i] != 0; ++i)
                listed = listed || media[i] == row.mediaKind;
            row.flags[KIND_NOT_OFFERED] = listed ? 0 : 1;
        }
        row.state = 1;
    }
    int chosen = rows >= 2 ? 1 : 0;
    const int wanted = (t->inkSet == 1 || t->inkSet == 2) ? 274 : (t->inkSet == 3 ? 264 : 0);
    for (int i = 0; wanted != 0 && i < rows; ++i) {
        if (t->paperKinds[i].mediaKind == wanted) {
            chosen = i;
            break;
        }
    }
    t->paperKinds[chosen].state = 4;
}

// The print options the file offers.
PrintOptionStates ReadPrintOptions(const CapabilityReader& r)
{
    const std::string opts = r.Get("AvailablePrintOption", "Error");
    return PrintOptionsOffering(IsInCommaList(opts.c_str(), "Speed") != 0,
                                IsInCommaList(opts.c_str(), "Quality") != 0,
                                IsInCommaList(opts.c_str(), "Best") != 0);
}

// Keeps, in order, the first `count` rows whose paper code the printer offers from any of its
// sources, and clears the rest; returns how many were kept.
int KeepPrinterPaperSizes(PrinterCapabilityTables* t, int count, const PrinterInfo* info)
{
    std::vector<int32_t> offered;
    const int sources[] = {7, 259, 258};
    for (int source : sources) {
        int32_t list[255];
        if (GetDriverPaperCodes(list, 255, info, source) == 0) {
            for (int i = 0; i < list[0]; ++i)
                offered.push_back(list[i + 1]);
        }
    }
    int kept = 0;
    for (int k = 0; k < count; ++k) {
        const int code = PaperTypeToPaperCode(t->paperSizes[k].paperType);
        bool found = false;
        for (int32_t c : offered)
            found = found || (code != 0 && c == code);
        if (found) {
            if (kept != k) {
                t->paperSizes[kept] = t->paperSizes[k];
                t->paperSizes[k].thumbnail = DibImage{};
            }
            ++kept;
        } else {
            FreeDibImage(&t->paperSizes[k].thumbnail);
        }
    }
    for (int k = kept; k < count; ++k)
        t->paperSizes[k] = PaperSizeEntry{};
    return kept;
}

} // namespace

PrintOptionStates PrintOptionsOffering(bool speed, bool quality, bool best)
{
    PrintOptionStates o;
    if (speed)
        o.speed = 1;
    if (quality)
        o.quality = 4;
    if (best)
        o.best = 1;
    if (o.quality != 4) {
        if (o.speed == 1)
            o.speed = 4;
        else if (o.best == 1)
            o.best = 4;
    }
    o.option = 1;
    return o;
}

int ReadPaperSizeRows(const std::string& configFolder, const std::vector<std::string>& papers,
                      PrinterCapabilityTables* t, bool skipUntitled)
{
    UtilIniFile cfg(UtilIniFile::FullPath{}, (configFolder + "VRKS3.CFG").c_str());
    int count = 0;
    for (size_t k = 0; k < papers.size() && count < kPaperSizeRows; ++k) {
        char title[66] = {};
        char thumb[258] = {};
        const bool hasTitle =
            cfg.GetString("PaperSize", (papers[k] + "Title").c_str(), "", title, sizeof(title)) > 0;
        const bool hasThumb = cfg.GetString("PaperSize", (papers[k] + "Thumbnail").c_str(), "",
                                            thumb, sizeof(thumb)) > 0;
        if (skipUntitled && (!hasTitle || !hasThumb))
            continue;
        PaperSizeEntry& row = t->paperSizes[count++];
        std::snprintf(row.displayName, sizeof(row.displayName), "%s", title);
        row.paperType = PaperTypeFromName(papers[k].c_str());
        row.rollOptionState = row.paperType >= PAPER_R89 && row.paperType <= PAPER_R4IN ? 1 : 16;
        row.marginKinds = kEveryMarginKind;
        row.thumbnailFile = thumb[0] != '\0' ? configFolder + thumb : std::string();
        // A picture that cannot be loaded leaves the row without one.
        if (!row.thumbnailFile.empty() &&
            LoadTgaFile(row.thumbnailFile.c_str(), &row.thumbnail) != 0)
            FreeDibImage(&row.thumbnail);
        if (!hasTitle || !hasThumb)
            break;
    }
    return count;
}

int LoadPrinterCapabilities(PrinterCapabilityTables* t, const PrintSettings& settings,
                            const std::vector<MediaKeyEntry>& mediaKeys,
                            const std::string& configFolderIn)
{
    const std::string configFolder = WithSeparator(configFolderIn);
    t->modelFileProblem.clear();
    if (settings.driverName[0] == '\0')
        return 0;
    const PrinterInfo* info = settings.printerInfo;
    std::string model = CapabilityModelName(settings.driverName);
    std::string paperSizes;
    const std::unique_ptr<UtilIniFile> file =
        OpenCapabilityFile(configFolder + "PrintDataBase/", &model, &paperSizes, t);
    const CapabilityReader r{file.get(), model};
    ReadCapabilityWords(r, settings.driverName, t);

    const std::vector<std::string> papers = SplitCommaList(paperSizes, kPaperSizeRows);
    ReadExcludedLayouts(r, papers, t);
    t->inkSet = ReadInkSet(r, info);
    std::string kindLists[KIND_FLAG_COUNT];
    ReadKindLists(r, t->inkSet, kindLists);
    uint16_t media[256] = {};
    const bool mediaKnown = ReadMediaList(r, info, media);
    ReadPaperKinds(r, mediaKeys, kindLists, mediaKnown ? media : nullptr, t);
    t->options = ReadPrintOptions(r);

    ReleasePrinterCapabilities(t);
    int count = ReadPaperSizeRows(configFolder, papers, t);
    // The fallback's sizes are kept as read: no printer is asked about them.
    if (model != "DefaultPrinter")
        count = KeepPrinterPaperSizes(t, count, info);
    t->paperSizeCount = count;
    t->paperSizeIndex = 0;
    t->fromQueue = false;
    // A CUPS queue without a file of its own describes itself where it can.
    const std::string queue =
        t->usedFallback
            ? CupsQueueName({settings.driverName, settings.deviceName, settings.portName})
            : std::string();
    CupsDestinationInfo described;
    std::string why;
    if (!queue.empty() && ReadCupsDestination(queue, &described, &why) && described.SaysAnything())
        ApplyQueueCapabilities(t, described, mediaKeys, configFolder);
    return 1;
}

void TellCapabilityFileProblem(const PrinterCapabilityTables& t)
{
    if (t.modelFileProblem.empty())
        return;
    std::fprintf(stderr,
                 "VARNO Kestrova: %s; the printer is offered the papers of a model without a "
                 "file of its own.\n",
                 t.modelFileProblem.c_str());
}

int LoadDpofLayouts(PrinterCapabilityTables* t, const std::string& configFolderIn,
                    const std::string& kvtFolderIn)
{
    const std::string configFolder = WithSeparator(configFolderIn);
    const std::string kvtFolder = WithSeparator(kvtFolderIn);
    UtilIniFile cfg(UtilIniFile::FullPath{}, (configFolder + "VRKS3.CFG").c_str());
    char localize[129] = {};
    cfg.GetString("DPOFLayout", "Localize", "", localize, sizeof(localize));
    if (localize[0] == '\0')
        return 0;
    // A plain name is a layout file of the shared layout folder; a value naming a path is
    // resolved inside that folder and may not leave it (no absolute path, no drive, no
    // climbing above it). False when refused.
    const auto resolve = [&](const char* value, char* out, size_t outSize) {
        const std::string v = value;
        if (v.find('\\') == std::string::npos && v.find('/') == std::string::npos) {
            std::snprintf(out, outSize, "%s", (kvtFolder + v + localize + ".kvf").c_str());
            return true;
        }
        return ResolveConfinedPath(out, outSize, kvtFolder.c_str(), kvtFolder.c_str(), value,
                                   '\\') == 0;
    };
    for (int k = 0; k < t->paperSizeCount && k < kPaperSizeRows; ++k) {
        PaperSizeEntry& row = t->paperSizes[k];
        const char* name = PaperTypeName(row.paperType);
        if (name == nullptr)
            return 0;
        char value[258] = {};
        if (cfg.GetString("DPOFLayout", (std::string(name) + "Index").c_str(), "", value,
                          sizeof(value)) == 0 ||
            value[0] == '\0')
            return 0;
        if (!resolve(value, row.indexLayout, sizeof(row.indexLayout)))
            return 0;
        const char* suffix = t->words.noMarginsAvailable != 0   ? "StandardNoMargins"
                             : t->words.fullPrintAvailable != 0 ? "StandardFull"
                                                                : "Standard";
        value[0] = '\0';
        if (cfg.GetString("DPOFLayout", (std::string(name) + suffix).c_str(), "", value,
                          sizeof(value)) == 0 ||
            value[0] == '\0')
            return 0;
        if (!resolve(value, row.standardLayout, sizeof(row.standardLayout)))
            return 0;
    }
    return 1;
}
