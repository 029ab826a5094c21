// The start file and the command line. A start file is read once: every instruction is
// checked before the state changes, so a file that fails at any step leaves the wizard as it
// would start without one (only the paper kind is set back to its default).
#include "app/StartFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/panels/MarginKind.h"
#include "common/FolderWalk.h"
#include "common/Paths.h"
#include "common/Strings.h"
#include "common/UtilFile.h"
#include "common/UtilIniFile.h"
#include "layout/UtilLayoutList.h"
#include "photos/PhotoFileList.h"
#include "photos/PhotoLoader.h"
#include "platform/MessageBox.h"
#include "ui/UiDefFile.h"

namespace
{

// The sections that make a file a start file.
const char* const kStartSections[] = {"AvailablePanel", "SelectSource", "SelectPhoto",
                                      "StartPanel",     "LayoutSelect", "Print"};

constexpr int kPanelsInFlow = 6; // availability of panels 0 to 5

// The message the hidden run mode shows when none of the listed photos could be read.
constexpr const char* kNoPhotosPanel = "PANEL0047";

bool HasStartSection(UtilIniFile& ini)
{
    for (const char* section : kStartSections)
        if (ini.CountKeys(section) > 0)
            return true;
    return false;
}

std::string IniString(UtilIniFile& ini, const char* section, const char* key, const char* def)
{
    char value[1024];
    ini.GetString(section, key, def, value, sizeof value);
    return value;
}

PhotoScanSettings ScanSettingsOf(const AppState& s)
{
    PhotoScanSettings settings;
    settings.fileExtension = s.fileExtension;
    settings.minimumWidth = s.userConfigs.MinimumThumbnailSizeX;
    settings.minimumHeight = s.userConfigs.MinimumThumbnailSizeY;
    settings.sortKind = s.userConfigs.ThumbnailSortKind;
    settings.sortOrder = s.userConfigs.ThumbnailSortOrder;
    return settings;
}

void FreeStartPhotos(AppState& s)
{
    delete[] s.startPhotos;
    s.startPhotos = nullptr;
    s.startPhotoCount = 0;
}

bool InExclusionList(const int32_t* list, int uniqueNo)
{
    for (int i = 0; i < kExcludedLayouts && list[i] != 0; ++i)
        if (list[i] == uniqueNo)
            return true;
    return false;
}

const char* FileNamePart(const char* path)
{
    const char* slash = std::strrchr(path, kPathSep);
    return slash ? slash + 1 : path;
}

// The row of the paper kind with this code (the first, or with `last` the last such row);
// -1 when there is none.
int KindRowOfCode(const PrinterCapabilityTables& t, int code, bool last)
{
    int found = -1;
    for (int i = 0; i < kPaperKindRows; ++i) {
        if (t.paperKinds[i].mediaKind == code) {
            found = i;
            if (!last)
                break;
        }
    }
    return found;
}

void MakeChosenKindsAvailable(PrinterCapabilityTables& t)
{
    for (PaperKindEntry& kind : t.paperKinds)
        if (kind.state == 4)
            kind.state = 1;
}

// The paper kind with the default rule of the ink set chosen; its row.
int ChooseDefaultPaperKind(PrinterCapabilityTables& t)
{
    MakeChosenKindsAvailable(t);
    int row = -1;
    if (t.inkSet == 1 || t.inkSet == 2)
        row = KindRowOfCode(t, 274, false);
    else if (t.inkSet == 3)
        row = KindRowOfCode(t, 264, false);
    if (row < 0)
        row = 1;
    if (t.paperKinds[row].state != 16) // a printer without kinds keeps them all hidden
        t.paperKinds[row].state = 4;
    return row;
}

// Every kind with this code becomes chosen; the last one is the index.
void ChooseKindsOfCode(PrinterCapabilityTables& t, int code, int* index)
{
    for (int i = 0; i < kPaperKindRows; ++i) {
        if (t.paperKinds[i].mediaKind == code) {
            t.paperKinds[i].state = 4;
            *index = i;
        }
    }
}

// The PrintPaper rules; the row of the paper kind the print mode then applies to, or -1
// with the reason when the instruction cannot be followed.
int ApplyPrintPaper(AppState& s, std::string paper, int uniqueNo, int marginKind, std::string* why)
{
    PrinterCapabilityTables& t = s.printerTables;
    int index = 1;
    if (paper.empty()) {
        if (uniqueNo == 261 || uniqueNo == 304 || uniqueNo == 305) {
            t.paperKinds[1].state = 1;
            ChooseKindsOfCode(t, 259, &index);
        }
        if (marginKind == 1 && t.paperKinds[1].flags[KIND_NO_FULL]) {
            t.paperKinds[1].state = 1;
            ChooseKindsOfCode(t, 273, &index);
        }
        if (t.inkSet != 0)
            index = ChooseDefaultPaperKind(t);
        return index;
    }
    if (paper == "PhotPaper")
        paper = "PhotoPaper";
    else if (paper == "PhotoQualityGlossyFirm")
        paper = "PhotoQualityGlossyFilm";
    const MediaKeyEntry* key = nullptr;
    for (const MediaKeyEntry& k : s.mediaKeys)
        if (k.name == paper) {
            key = &k;
            break;
        }
    if (!key) {
        *why = "PrintPaper \"" + paper + "\" is no media key";
        return -1;
    }
    index = KindRowOfCode(t, key->mediaKind, true);
    if (index < 0) {
        *why = "the printer offers no paper kind \"" + paper + "\"";
        return -1;
    }
    const PaperKindEntry& kind = t.paperKinds[index];
    if ((marginKind == 1 && kind.flags[KIND_NO_FULL]) ||
        (marginKind == 3 && kind.flags[KIND_NO_MARGINS]) || kind.flags[KIND_NOT_OFFERED]) {
        *why = "the paper kind \"" + paper + "\" cannot print this layout";
        return -1;
    }
    MakeChosenKindsAvailable(t);
    t.paperKinds[index].state = 4;
    return index;
}

// The PrintMode rules for the paper kind of the row. False with the reason when the quality
// cannot be had.
bool ApplyPrintMode(AppState& s, std::string mode, int row, std::string* why)
{
    PrintOptionStates& q = s.printerTables.options;
    const PaperKindEntry& kind = s.printerTables.paperKinds[row];
    if (kind.flags[KIND_PRINTMODE_UP]) {
        // This kind shows each quality under the caption of the next better one.
        if (mode == "Speed") {
            *why = "PrintMode Speed is not offered for this paper kind";
            return false;
        }
        if (mode == "Best")
            mode = "Quality";
        else if (mode == "Quality")
            mode = "Speed";
    }
    if (mode == "Speed") {
        if (q.speed == 16 || kind.flags[KIND_NO_SPEED]) {
            *why = "PrintMode Speed is not offered";
            return false;
        }
        q.speed = 4;
        q.quality = 1;
        if (q.best != 16)
            q.best = 8;
    } else if (mode == "Best") {
        if (q.best == 16 || kind.flags[KIND_NO_BEST]) {
            *why = "PrintMode Best is not offered";
            return false;
        }
        q.best = 4;
        q.quality = 4;
    }
    return true;
}

// Next entries pass over the unavailable panels, back entries too.
void PruneFlowTable(AppState& s, const int available[kPanelsInFlow])
{
    for (int j = 1; j <= 5; ++j) {
        if (available[j])
            continue;
        int to = j + 1;
        if (to == PANEL_LAYOUTOPTION)
            to = PANEL_PRINT;
        else if (to == 6)
            to = -1;
        for (FlowEntry& e : s.flowTable)
            if (e.next == j)
                e.next = to;
    }
    for (int j = 3; j >= 1; --j) {
        if (available[j])
            continue;
        const int to = j - 1 == 0 ? -1 : j - 1;
        for (FlowEntry& e : s.flowTable)
            if (e.back == j)
                e.back = to;
    }
}

// The caption and lines of the message that no listed photo could be read, as ui.def gives
// them: each text control names its [STRING] key in its second field.
void ShowNoPhotosMessage(const AppState& s)
{
    char path[512];
    if (JoinPath(path, sizeof path, s.configFolder, s.uiDefinitionName) != 0)
        return;
    UiDefFile def;
    if (!def.Load(path))
        return;
    const auto text = [&](const char* control) {
        const std::string value = def.Get(kNoPhotosPanel, control);
        const size_t first = value.find('/');
        if (first == std::string::npos)
            return std::string();
        const size_t second = value.find('/', first + 1);
        const std::string key = value.substr(
            first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        return key.empty() ? std::string() : def.Get("STRING", key);
    };
    const std::string caption = text("resource0289");
    // Only the lines with words: empty ones would be empty lines in the error output.
    std::string lines;
    for (int i = 291; i <= 296; ++i) {
        char control[16];
        std::snprintf(control, sizeof control, "resource%04d", i);
        const std::string line = text(control);
        if (line.empty())
            continue;
        if (!lines.empty())
            lines += '\n';
        lines += line;
    }
    ShowMessageBox(lines.c_str(), caption.c_str(), MessageBoxIcon::Stop);
}

int StartPanelOf(const std::string& name)
{
    if (name == "Openning" || name == "Opening")
        return PANEL_OPENING;
    if (name == "SelectSource")
        return PANEL_SELECTPHOTO;
    if (name == "SelectPhoto")
        return PANEL_EDITPHOTO;
    if (name == "SelectLayout")
        return PANEL_SELECTLAYOUT;
    if (name == "Print")
        return PANEL_PRINT;
    return -1;
}

// The refused photos in one line: the first few, then how many more.
std::string JoinRefusals(const std::vector<std::string>& refused)
{
    constexpr size_t kNamed = 3;
    std::string text;
    for (size_t i = 0; i < refused.size() && i < kNamed; ++i)
        text += (i ? "; " : "") + refused[i];
    if (refused.size() > kNamed)
        text += "; and " + std::to_string(refused.size() - kNamed) + " more";
    return text;
}

// What the file asks for, gathered before the state changes.
struct StartInstructions {
    int available[kPanelsInFlow] = {1, 1, 1, 1, 1, 1};
    int readByPanel = 1; // 0: the photos are read at start-up
    int runMode = RUNMODE_DIDOVORED;
    int startPanel = PANEL_OPENING;
    int photoCount = 1;
};

// Steps 3 to 17 of a start file; false with the failed step in `why`.
bool ApplyStartFile(AppState& s, UtilIniFile& ini, StartFileResult* result, std::string* why)
{
    StartInstructions in;
    const auto isFalse = [&](const char* key) {
        return IniString(ini, "AvailablePanel", key, "TRUE") == "FALSE";
    };
    // "TRUE" leaves the photos to the select-photo panel; "FALSE" reads them at start-up.
    in.readByPanel = isFalse("ReadingPhoto") ? 0 : 1;
    if (isFalse("Openning") || isFalse("Opening"))
        in.available[PANEL_OPENING] = 0;
    if (isFalse("SelectSource"))
        in.available[PANEL_SELECTPHOTO] = 0;
    if (isFalse("SelectPhoto"))
        in.available[PANEL_EDITPHOTO] = 0;
    if (isFalse("SelectLayout"))
        in.available[PANEL_SELECTLAYOUT] = 0;
    const std::string print = IniString(ini, "AvailablePanel", "Print", "DidoVored");
    if (print == "PrintOnly")
        in.runMode = RUNMODE_PRINTONLY;
    else if (print != "DidoVored")
        in.available[PANEL_PRINT] = 0;
    in.available[PANEL_LAYOUTOPTION] = 0;

    const bool printer = s.printSettings.driverName[0] != 0;
    if (!printer) {
        in.available[PANEL_SELECTLAYOUT] = 0;
        in.available[PANEL_PRINT] = 0;
    }
    const int* a = in.available;
    if (a[0] && !a[1] && !a[2] && !a[3] && !a[5]) {
        *why = "only the opening panel is left";
        return false;
    }
    if (!a[0] && !a[1] && !a[2] && !a[3] && !a[5]) {
        if (!printer) {
            *why = "there is no printer to print without panels";
            return false;
        }
        in.available[PANEL_PRINT] = 1;
        in.runMode = RUNMODE_HIDDEN;
        in.readByPanel = 0;
        result->askedForHiddenPrint = true;
    }

    const std::string activePanel = IniString(ini, "StartPanel", "ActivePanel", "Opening");
    in.startPanel = StartPanelOf(activePanel);
    if (in.runMode == RUNMODE_HIDDEN)
        in.startPanel = PANEL_PRINT;
    if (in.startPanel < 0) {
        *why = "the start panel \"" + activePanel + "\" is unknown";
        return false;
    }
    if (!in.available[in.startPanel]) {
        *why = "the start panel \"" + activePanel + "\" is not available";
        return false;
    }
    in.photoCount = std::clamp(ini.GetInt("SelectPhoto", "PhotoCount", 1), 1, 99);

    // The paths are gathered first and handed over once: a list grown by a copy per entry
    // would take time by the square of its length.
    std::vector<std::string> photos;
    for (int n = 1;; ++n) {
        char key[24];
        std::snprintf(key, sizeof key, "File%d", n);
        std::string photo = IniString(ini, "SelectSource", key, "Error");
        if (photo == "Error")
            break;
        // A path longer than an entry holds reads cut short, and its beginning may name
        // another photo or nothing: the file is refused rather than a wrong photo taken.
        if (photo.size() >= sizeof(s.startPhotos[0]) || ini.ValueWasCut("SelectSource", key)) {
            *why = std::string("the photo path of ") + key + " is too long (at most " +
                   std::to_string(sizeof(IniEntry::value) - 1) + " bytes)";
            return false;
        }
        photos.push_back(std::move(photo));
    }
    if (photos.empty()) {
        *why = "no photo is listed";
        return false;
    }
    if (!SetStartPhotos(s, photos)) {
        *why = "there is no memory for the photo list";
        return false;
    }
    PhotoFileList files;
    if (CollectStartFiles(s, &files, &result->refusedPhotos) == 0) {
        *why = result->refusedPhotos.empty()
                   ? "none of the listed photos was found"
                   : "no listed photo was taken: " + JoinRefusals(result->refusedPhotos);
        return false;
    }
    if (in.readByPanel == 0 && files.Count() > kMaxPhotos)
        result->droppedPhotos = files.Count() - kMaxPhotos;
    if (in.readByPanel == 0 &&
        !BuildPhotoList(s, &files, in.photoCount, in.runMode == RUNMODE_HIDDEN)) {
        if (in.runMode == RUNMODE_HIDDEN)
            ShowNoPhotosMessage(s);
        *why = "none of the listed photos could be read";
        return false;
    }

    std::string layout = IniString(ini, "LayoutSelect", "LayoutID", "");
    int paperType = 0, uniqueNo = 0, marginKind = 0;
    if (!FindStartLayout(s, &layout, &paperType, &uniqueNo, &marginKind) ||
        layout.size() >= sizeof(s.startLayoutId)) {
        *why = "the layout \"" + layout + "\" cannot be used";
        return false;
    }
    CopyString(s.startLayoutId, sizeof s.startLayoutId, layout.c_str());
    s.startPaperType = paperType;

    const int row =
        ApplyPrintPaper(s, IniString(ini, "Print", "PrintPaper", ""), uniqueNo, marginKind, why);
    if (row < 0 || !ApplyPrintMode(s, IniString(ini, "Print", "PrintMode", ""), row, why))
        return false;
    s.printerTables.options.option = 0;

    PruneFlowTable(s, in.available);
    s.SetRunMode(in.runMode);
    s.currentPanel = in.startPanel;
    if (s.startPhotoCount > 0) {
        s.startPanel = in.startPanel;
        if (in.startPanel > PANEL_SELECTPHOTO)
            s.currentPanel = PANEL_SELECTPHOTO;
    }
    s.selectPhotoCount = in.photoCount;
    return true;
}

struct CollectContext {
    PhotoFileList* list;
    const PhotoScanSettings* settings;
    std::vector<std::string>* refused;
    // Photos of the folder being walked whose paths are too long to take, and the folder of
    // the first of them.
    int tooLong = 0;
    std::string tooLongFolder;
};

// Probes one file and appends it, or tells why it was not taken.
void CollectProbed(CollectContext* c, const PhotoFileRecord& found)
{
    PhotoFileRecord record;
    PhotoProbeOutcome outcome;
    if (ProbePhotoFile(&record, found.path, found, *c->settings, &outcome)) {
        c->list->Append(record);
        return;
    }
    if (!c->refused)
        return;
    char why[160];
    switch (outcome.refusal) {
    case PhotoRefusal::TooSmall:
        std::snprintf(why, sizeof why, "too small (%d x %d pixels, the minimum is %d x %d)",
                      outcome.width, outcome.height, c->settings->minimumWidth,
                      c->settings->minimumHeight);
        break;
    case PhotoRefusal::TooNarrow:
        std::snprintf(why, sizeof why,
                      "too narrow (%d x %d pixels, one side 80 times the other or more)",
                      outcome.width, outcome.height);
        break;
    default:
        std::snprintf(why, sizeof why, "not readable as a photo");
        break;
    }
    c->refused->push_back(std::string(found.path) + " refused: " + why);
}

void CollectWalked(const PhotoFileRecord& found, void* user)
{
    auto* c = static_cast<CollectContext*>(user);
    if (!IsSupportedExtension(found.path, c->settings->fileExtension.c_str()))
        return;
    CollectProbed(c, found);
}

void CollectTooLong(const std::string& folder, const char* name, void* user)
{
    auto* c = static_cast<CollectContext*>(user);
    if (!IsSupportedExtension(name, c->settings->fileExtension.c_str()))
        return;
    if (c->tooLong++ == 0)
        c->tooLongFolder = folder;
}

} // namespace

bool SetStartPhotos(AppState& s, const std::vector<std::string>& paths)
{
    auto* list = new (std::nothrow) char[paths.size()][512];
    if (!list)
        return false;
    for (size_t i = 0; i < paths.size(); ++i)
        CopyString(list[i], sizeof(list[i]), paths[i].c_str());
    delete[] s.startPhotos;
    s.startPhotos = list;
    s.startPhotoCount = int32_t(paths.size());
    return true;
}

int CompareLayoutOrder(const LayoutSummary& a, const LayoutSummary& b)
{
    if (a.groupNo != b.groupNo)
        return a.groupNo < b.groupNo ? -1 : 1;
    if (a.orderNo != b.orderNo)
        return a.orderNo < b.orderNo ? -1 : 1;
    const int c = std::strcmp(FileNamePart(a.layoutPath), FileNamePart(b.layoutPath));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int FindStartLayout(AppState& s, std::string* id, int* paperType, int* uniqueNo, int* marginKind)
{
    const PrinterCapabilityTables& t = s.printerTables;
    if (t.paperSizeCount <= 0)
        return 0;
    UtilLayoutList catalogue(s.kvtFolder, s.kvtVersionRange);
    if (id->empty()) {
        std::vector<LayoutSummary> rows;
        int count = 0;
        catalogue.Enumerate(&rows, &count);
        const int32_t* excluded =
            t.paperSizes[std::clamp(t.paperSizeIndex, 0, kPaperSizeRows - 1)].excludedLayouts;
        std::vector<LayoutSummary> kept;
        for (const LayoutSummary& row : rows)
            if (row.paperType == t.paperSizes[0].paperType &&
                !InExclusionList(excluded, row.uniqueNo))
                kept.push_back(row);
        if (kept.empty())
            return 0;
        std::stable_sort(kept.begin(), kept.end(),
                         [](const LayoutSummary& a, const LayoutSummary& b) {
                             return CompareLayoutOrder(a, b) < 0;
                         });
        *id = FileNamePart(kept.front().layoutPath);
    }
    char path[1024];
    if (id->find(kPathSep) == std::string::npos) {
        if (JoinPath(path, sizeof path, s.kvtFolder, id->c_str()) != 0)
            return 0;
    } else {
        CopyString(path, sizeof path, id->c_str());
    }
    DocumentResources resources;
    CopyString(resources.thumbnailFolder, sizeof resources.thumbnailFolder,
               s.thumbnailCache.folder.c_str());
    CopyString(resources.defaultFace, sizeof resources.defaultFace, s.standardFontName);
    UtilDocument* made = nullptr;
    const int created = catalogue.CreateDocumentFromFile(&made, path, 0, 0, nullptr, 0, &resources);
    std::unique_ptr<UtilDocument, void (*)(UtilDocument*)> document(made, [](UtilDocument* d) {
        if (d) {
            d->Destroy();
            delete d;
        }
    });
    if (created != 0 || !document)
        return 0;
    LayoutHeader header;
    if (document->GetLayoutHeader(&header) != 1)
        return 0;
    int row = -1;
    for (int i = 0; i < t.paperSizeCount && i < kPaperSizeRows; ++i)
        if (t.paperSizes[i].paperType == header.paperType) {
            row = i;
            break;
        }
    if (row < 0)
        return 0;
    int kind = 0;
    GetLayoutMarginKindOf(MarginInfoOf(header), &kind);
    if ((kind == 1 && !t.words.fullPrintAvailable) || (kind == 3 && !t.words.noMarginsAvailable) ||
        !PaperTakesMarginKind(t.paperSizes[row], kind))
        return 0;
    const int unique = document->GetUniqueNo();
    if (InExclusionList(t.paperSizes[row].excludedLayouts, unique))
        return 0;
    *paperType = header.paperType;
    *uniqueNo = unique;
    *marginKind = kind;
    return 1;
}

int CollectStartFiles(AppState& s, PhotoFileList* list, std::vector<std::string>* refused)
{
    const PhotoScanSettings settings = ScanSettingsOf(s);
    CollectContext context{list, &settings, refused};
    for (int i = 0; i < s.startPhotoCount; ++i) {
        const char* path = s.startPhotos[i];
        const size_t length = std::strlen(path);
        if (length > 0 && path[length - 1] == kPathSep) {
            const size_t first = refused ? refused->size() : 0;
            context.tooLong = 0;
            context.tooLongFolder.clear();
            WalkFolderByList(path, s.fileExtension, CollectWalked, &context, true, CollectTooLong);
            // A folder's files come in no particular order; its refusals are told by name.
            if (refused)
                std::sort(refused->begin() + std::ptrdiff_t(first), refused->end());
            // Paths too long to take are told in one line, by the folder of the first.
            if (refused && context.tooLong > 0) {
                const std::string limit = std::to_string(sizeof(PhotoFileRecord::path) - 1);
                refused->push_back(
                    context.tooLong == 1
                        ? "1 photo in " + context.tooLongFolder +
                              " left out: its path is longer than " + limit + " bytes"
                        : std::to_string(context.tooLong) + " photos left out, the first in " +
                              context.tooLongFolder + ": their paths are longer than " + limit +
                              " bytes");
            }
            continue;
        }
        struct stat st {
        };
        // A listed photo that is not there is told, not passed over.
        if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (refused)
                refused->push_back(std::string(path) + (::lstat(path, &st) != 0
                                                            ? " is missing"
                                                            : " refused: not a regular file"));
            continue;
        }
        PhotoFileRecord found;
        found.creationTime =
            FileTime::FromValue(UnixToFileTime(st.st_ctim.tv_sec, st.st_ctim.tv_nsec));
        found.lastWriteTime =
            FileTime::FromValue(UnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
        found.sortDate = FileTime::FromValue(UnixToFileTime(st.st_atim.tv_sec, st.st_atim.tv_nsec));
        found.fileSize = FileTime::FromValue(uint64_t(st.st_size));
        CopyString(found.path, sizeof found.path, path);
        CollectProbed(&context, found);
    }
    return list->Count();
}

int BuildPhotoList(AppState& s, PhotoFileList* list, int copies, bool forHiddenPrint)
{
    FreeStartPhotos(s);
    const PhotoScanSettings settings = ScanSettingsOf(s);
    PhotoFileEntry* files =
        list->Sort(SortKindOfSetting(settings.sortKind), GetSortDescending(settings));
    const int total = std::min(list->Count(), kMaxPhotos);
    s.startFileRecords.clear();
    s.photos.Free();
    if (total <= 0 || s.photos.Reserve(total) != 0)
        return 0;
    PhotoEntryFill fill;
    fill.cache = &s.thumbnailCache;
    fill.displayWidth = s.layoutThumbnailSize[0];
    fill.displayHeight = s.layoutThumbnailSize[1];
    fill.cacheWidth = s.layoutThumbnailSize[0];
    fill.cacheHeight = s.layoutThumbnailSize[1];
    fill.copies = copies;
    // Each step reads the file itself: held whole, the photos read side by side would each
    // keep their megabytes, and a print of hundreds of photos would start with more memory
    // than one of ten.
    fill.holdWholeFile = false;
    fill.decodeAtPrint = forHiddenPrint;
    // The photos are read side by side, as the loader reads them, and taken in their order.
    PhotoFillPool pool(files, total, fill, PhotoFillWorkers(), nullptr);
    int added = 0;
    for (int i = 0; i < total; ++i) {
        PhotoEntry* e = s.photos.Storage() + added;
        if (!pool.Take(i, e, nullptr))
            continue;
        e->ordinal = added + 1;
        s.startFileRecords.push_back(files[i].record);
        ++added;
    }
    if (added == 0) {
        s.photos.Free();
        return 0;
    }
    s.photos.SetCount(added);
    return 1;
}

void ResetStartPaperKind(AppState& s)
{
    ChooseDefaultPaperKind(s.printerTables);
}

StartFileResult LoadStartFile(AppState& s, const char* path)
{
    StartFileResult result;
    if (!path || !*path)
        return result;
    // Read once through the bounded reader: a folder, a device or a FIFO is never read or
    // waited on, a file over the cap is not read at all, and what is checked is what is read.
    UtilIniFile ini(UtilIniFile::FullPath{}, path, FsInputKind::StartFile);
    switch (ini.LoadResult()) {
    case FsInputResult::Missing:
        return result;
    case FsInputResult::Read:
        break;
    case FsInputResult::TooLarge:
        // Far beyond any list of photos a program hands over: not read, and not ours to delete.
        result.outcome = StartFileOutcome::TooLarge;
        result.failedStep =
            ini.Reason().rfind("larger", 0) == 0 ? "it is " + ini.Reason() : ini.Reason();
        return result;
    default:
        result.outcome = StartFileOutcome::NotStartFile;
        result.failedStep = ini.Reason();
        return result;
    }
    result.identity = ini.Identity();
    if (!HasStartSection(ini)) {
        // Whatever else "-f" named (a photo, a typo) is no instruction and is never deleted.
        result.outcome = StartFileOutcome::NotStartFile;
        return result;
    }
    std::string why;
    if (ApplyStartFile(s, ini, &result, &why)) {
        result.outcome = StartFileOutcome::Used;
        return result;
    }
    // Nothing of the refused start stays behind: the cached thumbnails of the photos it read
    // go with the photos.
    for (int i = 0; i < s.photos.Count(); ++i)
        if (s.photos[i].cachePath[0] != 0)
            RemoveFile(s.photos[i].cachePath);
    if (s.photos.Count() > 0)
        s.thumbnailCache.counter = 0;
    FreeStartPhotos(s);
    s.photos.Free();
    s.startFileRecords.clear();
    s.startLayoutId[0] = 0;
    s.startPaperType = 0;
    ResetStartPaperKind(s);
    result.outcome = StartFileOutcome::Failed;
    result.failedStep = why;
    return result;
}

bool RemoveStartFileOnceRun(const std::string& path, StartFileResult* result)
{
    if (result->outcome != StartFileOutcome::Used || result->deleted)
        return result->deleted;
    result->deleted = FsRemoveFileIfSame(path.c_str(), result->identity);
    return result->deleted;
}

std::string DescribeStartFile(const std::string& path, const StartFileResult& result)
{
    const std::string what = "start file " + path + ": ";
    switch (result.outcome) {
    case StartFileOutcome::Missing:
        return what + "not found";
    case StartFileOutcome::NotStartFile:
        return result.failedStep.empty()
                   ? what + "not a start file (no start-file section); left in place"
                   : what + "not read: " + result.failedStep + "; left in place";
    case StartFileOutcome::TooLarge:
    case StartFileOutcome::Failed:
        return what + "refused: " + result.failedStep + "; left in place";
    case StartFileOutcome::Used:
        break;
    }
    return std::string();
}
