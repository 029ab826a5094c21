// Start-up settings: registry first for the user settings, VRKS3.CFG for everything else, each
// key with its default so that a missing file or key is never an error.
#include "app/AppSettings.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/AppRegistry.h"
#include "common/Paths.h"
#include "common/Strings.h"
#include "common/UtilFile.h"
#include "common/UtilIniFile.h"
#include "imaging/UtilImageFileTarga.h"
#include "layout/UtilLayoutList.h"
#include "photos/ThumbnailCache.h"
#include "platform/UserFolders.h"

// Fills the application state at start-up and writes the user's choices back. LoadAppSettings
// works in a fixed order: folders first, then the configuration file, the user settings, the
// tables that depend on them, and finally the printer data. Numbers with a listed range pass
// through BoundedSetting, which clamps them and reports the change on stderr. The user settings
// are handled as one array, so the name, key and default tables must keep the same order. Only an
// unusable media table makes the load fail.
const char* const kUserConfigNames[USERCONFIG_COUNT] = {
    "MINIMUMTHUMBNAILSIZEX", "MINIMUMTHUMBNAILSIZEY", "DISPLAYTHUMBNAILSIZE", "THUMBNAILSORTKIND",
    "THUMBNAILSORTORDER",    "NOTDISPLAYOPENING",     "DISPLAYMESSAGEBOX",    "SELECTPHOTOCOUNT"};

namespace
{

// The media table is never anywhere near this long; a larger count is a broken file.
constexpr int kMaxMediaKeys = 256;

// The same settings as kUserConfigNames, entry for entry, under the spelling the configuration
// file uses. Adding or moving one means changing both tables and the defaults below.
const char* const kConfigKeys[USERCONFIG_COUNT] = {
    "MinimumThumbnailSizeX", "MinimumThumbnailSizeY", "DisplayThumbnailSize", "ThumbnailSortKind",
    "ThumbnailSortOrder",    "NotDisplayOpening",     "DisplayMessageBox",    "SelectPhotoCount"};
// Used only when the configuration file lacks the key, for instance 321 for both minimum sizes and
// 1 for the thumbnail size.
const int kConfigDefaults[USERCONFIG_COUNT] = {321, 321, 1, 1, 0, 0, 1, 1};

struct StringKey {
    const char* key;
    const char* def;
};
// Row i fills strings[i], so a row's place is the index by which the rest of the program finds the
// text. The key is looked up exactly as spelled here, and the second text is used when the file
// has none.
const StringKey kStringKeys[STRING_COUNT] = {{"GetFolderTitle", "Error"},
                                             {"GetFolderText", "Error"},
                                             {"GetFolderNestCheckbox", "Error"},
                                             {"PrintCaption", "Print"},
                                             {"NextCaption", "Next"},
                                             {"PortraitCation", "Portrait"},
                                             {"LandscapeCaption", "Landscape"},
                                             {"ProgramTitle", "ProgramTitle"},
                                             {"SelectPrinterCaption", "Error"},
                                             {"SelectPrinterMessage", "Error"},
                                             {"SelectPrinterOk", "Error"},
                                             {"SelectPrinterCancel", "Error"},
                                             {"FileDialogFileType", "BMP Files"},
                                             {"SelectDriveCaption", "Error"},
                                             {"SelectDriveMessage", "Error"},
                                             {"SelectDriveOk", "Error"},
                                             {"SelectDriveCancel", "Error"},
                                             {"PageNumberingStyle1", "Error"},
                                             {"PageNumberingStyle2", "Error"},
                                             {"PageNumberingStyle3", "Error"},
                                             {"PageNumberingStyle4", "Error"}};
// Entry i fills errorStrings[i]; all of them share the default "Error".
const char* const kErrorKeys[ERROR_STRING_COUNT] = {
    "Execute",      "GetFolder",    "PrintAlert1",       "PrintAlert2",           "CmxAllAlert",
    "CmxPartAlert", "TwainHDError", "TwainPaletteError", "TwainTransferModeError"};

// The ranges of every numeric setting. A window is 780 x 550 pixels, so positions and sizes on
// it stay below 4096; a photo asked to be larger than 2048 pixels a side before it may be
// printed would turn nearly every camera's photo away; the choices of the settings panel are
// the few values it offers (SelectPhotoCount: no copies or one for a new photo).
// DisplayThumbnailSize is not listed: any value but 2, 3 and 4 already means the small grid.
const NumericSettingRange kNumericSettings[] = {
    {"MINIMUMTHUMBNAILSIZEX", 0, 2048},
    {"MINIMUMTHUMBNAILSIZEY", 0, 2048},
    {"THUMBNAILSORTKIND", 0, 2},
    {"THUMBNAILSORTORDER", 0, 1},
    {"NOTDISPLAYOPENING", 0, 1},
    {"DISPLAYMESSAGEBOX", 0, 1},
    {"SELECTPHOTOCOUNT", 0, 1},
    {"UserConfigs.MinimumThumbnailSizeX", 0, 2048},
    {"UserConfigs.MinimumThumbnailSizeY", 0, 2048},
    {"UserConfigs.ThumbnailSortKind", 0, 2},
    {"UserConfigs.ThumbnailSortOrder", 0, 1},
    {"UserConfigs.NotDisplayOpening", 0, 1},
    {"UserConfigs.DisplayMessageBox", 0, 1},
    {"UserConfigs.SelectPhotoCount", 0, 1},
    {"LayoutThumbnail.ThumbnailSizeX", 16, 640},
    {"LayoutThumbnail.ThumbnailSizeY", 16, 640},
    {"SelectPhoto.FileCountPosX", 0, 4095},
    {"SelectPhoto.FileCountPosY", 0, 4095},
    {"SelectPhoto.FileCountProgressBarRectLeft", 0, 4095},
    {"SelectPhoto.FileCountProgressBarRectRight", 0, 4095},
    {"SelectPhoto.FileCountProgressBarRectTop", 0, 4095},
    {"SelectPhoto.FileCountProgressBarRectBottom", 0, 4095},
    {"SelectPhoto.FileCountProgressBarColorB", 0, 255},
    {"SelectPhoto.FileCountProgressBarColorG", 0, 255},
    {"SelectPhoto.FileCountProgressBarColorR", 0, 255},
    // The photo grid: cell size, gap and first cell's place, cells a row and rows.
    {"SelectPhoto.ThumbnailSize", 1, 4095},
    {"SelectPhoto.ThumbnailGap", 0, 4095},
    {"SelectPhoto.ThumbnailStartPos", 0, 4095},
    {"SelectPhoto.ThumbnailUnit", 0, 64},
    {"SelectLayout.PaperSizeUnitX", 1, 16},
    {"SelectLayout.PaperSizeUnitY", 1, 16},
    {"SelectLayout.LayoutUnitX", 1, 16},
    {"SelectLayout.LayoutUnitY", 1, 16},
    {"DidoVored.ErrorControlFlag", 0, 1},
    {"MediaKind", 0, 65535},
};

// The photo grid's keys name their size ("ThumbnailMediumGapX"); the table lists them once.
std::string GridSettingName(const char* key)
{
    // "ThumbnailMediumGapX" loses "Medium" and then the axis letter, which gives
    // "SelectPhoto.ThumbnailGap". One range thus serves every grid size and both directions.
    std::string name = key;
    for (const char* size : {"Small", "Medium", "Large", "Tiny"}) {
        const size_t at = name.find(size);
        // 9 is the length of "Thumbnail": a size word counts only directly behind that prefix, so
        // the same letters further on are left alone.
        if (name.rfind("Thumbnail", 0) == 0 && at == 9) {
            name.erase(at, std::strlen(size));
            if (!name.empty() && (name.back() == 'X' || name.back() == 'Y'))
                name.pop_back();
            break;
        }
    }
    return "SelectPhoto." + name;
}

// A numeric key of the configuration file, held to its range.
int ConfigInt(UtilIniFile& ini, const char* section, const char* key, int def)
{
    // The range is looked up under "section.key". A key the table does not list comes back just as
    // the file gave it.
    return BoundedSetting((std::string(section) + "." + key).c_str(),
                          ini.GetInt(section, key, def));
}

std::string UserSubKey(const char* sub)
{
    return std::string(kUserKey) + "\\" + sub;
}

// Needs the user settings in place, since DisplayThumbnailSize picks which group of keys is read.
// The eight values land in a fixed order that BuildThumbnailGrid relies on: cell width and height,
// gaps, start position, columns, rows.
void ReadThumbnailGeometry(UtilIniFile& ini, AppState& s)
{
    const char* size = "Small";
    int defW = 20, defH = 20;
    // Medium changes only the key names and keeps the 20 by 20 default cell; any value other than
    // 2, 3 or 4 reads the Small keys.
    switch (s.userConfigs.DisplayThumbnailSize) {
    case 2:
        size = "Medium";
        break;
    case 3:
        size = "Large";
        defW = defH = 80;
        break;
    case 4:
        size = "Tiny";
        defW = defH = 60;
        break;
    default:
        break;
    }
    struct {
        const char* suffix;
        int def;
    } keys[8] = {{"SizeX", defW},   {"SizeY", defH},   {"GapX", 32}, {"GapY", 24},
                 {"StartPosX", 80}, {"StartPosY", 80}, {"UnitX", 5}, {"UnitY", 4}};
    for (int i = 0; i < 8; ++i) {
        char key[64];
        std::snprintf(key, sizeof(key), "Thumbnail%s%s", size, keys[i].suffix);
        // The range comes from the shared name, while the third argument is the full key, so that
        // a message names the entry the user can find in the file.
        s.photoThumbnailGeometry[i] = BoundedSetting(GridSettingName(key).c_str(),
                                                     ini.GetInt("SelectPhoto", key, keys[i].def),
                                                     (std::string("SelectPhoto.") + key).c_str());
    }
    BuildThumbnailGrid(s);
}

// Collects everything in local vectors and moves them into the state only at the end, so a failure
// leaves the state's media table as it was. Returns 1 only if the count is in range and every
// entry is named.
int LoadMediaKeys(UtilIniFile& ini, AppState& s)
{
    // Not held to a range but checked: a count beyond the table's room is a broken file.
    const int count = ini.GetInt("MediaKey", "MediaKeyCount", 0);
    if (count <= 0 || count > kMaxMediaKeys)
        return 0;
    std::vector<MediaKeyEntry> entries;
    std::vector<DibImage> pictures;
    // An allocation failure is treated like a broken table and not passed on as an exception.
    try {
        entries.resize(static_cast<size_t>(count));
        pictures.resize(static_cast<size_t>(count));
    } catch (...) {
        return 0;
    }
    // All names are read before any picture is loaded, so returning on a missing name leaves no
    // pixels to free. One gap in the numbering from MediaKey1 to the count rejects the whole
    // table.
    for (int i = 0; i < count; ++i) {
        char key[32];
        char name[130] = {};
        std::snprintf(key, sizeof(key), "MediaKey%d", i + 1);
        ini.GetString("MediaKey", key, "", name, sizeof(name));
        if (name[0] == 0)
            return 0;
        entries[static_cast<size_t>(i)].name = name;
    }
    for (int i = 0; i < count; ++i) {
        MediaKeyEntry& e = entries[static_cast<size_t>(i)];
        // The entry's own name is the key of its kind, 1 if absent. Values outside 0 to 65535 are
        // clamped.
        e.mediaKind = BoundedSetting("MediaKind", ini.GetInt("MediaKind", e.name.c_str(), 1));
        // Large enough for a name from the 130-byte buffer plus the longest suffix, "Thumbnail".
        char key[160];
        char text[130] = {};
        std::snprintf(key, sizeof(key), "%sTitle", e.name.c_str());
        ini.GetString("MediaKind", key, "", text, sizeof(text));
        e.title = text;
        std::snprintf(key, sizeof(key), "%sThumbnail", e.name.c_str());
        char file[258] = {};
        ini.GetString("MediaKind", key, "", file, sizeof(file));
        DibImage& picture = pictures[static_cast<size_t>(i)];
        // A picture is optional: without a file name, or when loading fails, the entry stays
        // usable and its picture pointer becomes null below.
        if (file[0] != 0) {
            char path[512];
            if (JoinPath(path, sizeof(path), s.configFolder, file) == 0 &&
                LoadTgaFile(path, &picture) != 0)
                FreeDibImage(&picture); // stays empty
        }
    }
    // The pictures go into the state first, because the entries then point at the elements there.
    // Resizing mediaKeyPictures later would leave those pointers dangling.
    s.mediaKeyPictures = std::move(pictures);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].picture = s.mediaKeyPictures[i].pixels ? &s.mediaKeyPictures[i] : nullptr;
    s.mediaKeys = std::move(entries);
    return 1;
}

} // namespace

const NumericSettingRange* FindNumericSettingRange(const char* name)
{
    // Names must match exactly, including case; a null name finds nothing.
    for (const NumericSettingRange& r : kNumericSettings)
        if (name && std::strcmp(r.name, name) == 0)
            return &r;
    return nullptr;
}

int BoundedSetting(const char* name, int value, const char* shown)
{
    // An unlisted name means no limit is known, so the value passes through without a message.
    const NumericSettingRange* r = FindNumericSettingRange(name);
    if (!r || (value >= r->low && value <= r->high))
        return value;
    // The nearest limit is used, not the default: 5000 for SelectPhoto.FileCountPosX becomes 4095,
    // and -3 becomes 0.
    const int used = std::clamp(value, r->low, r->high);
    std::fprintf(stderr, "VARNO Kestrova: the setting %s is %d, outside %d to %d; %d is used.\n",
                 shown ? shown : name, value, r->low, r->high, used);
    return used;
}

void BuildThumbnailGrid(AppState& s)
{
    const int* g = s.photoThumbnailGeometry;
    // The grid has at most 64 cells in all. The usual 5 columns allow 64 / 5 = 12 rows, so 4 rows
    // stay; 20 columns would cut 10 rows down to 3. Zero columns gives zero rows and also avoids
    // the division.
    int columns = std::clamp(g[6], 0, 64);
    int rows = columns == 0 ? 0 : std::clamp(g[7], 0, 64 / columns);
    // Cell edges in 64 bits, held to the 32-bit range, so that no value of the file overflows.
    const auto edge = [](long long v) {
        // Clamping both ends makes the narrowing exact; a huge start or size ends at the limit
        // instead of wrapping to the other side.
        return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    };
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            RECT& r = s.thumbnailGrid[row * columns + column];
            // Each step is one cell plus one gap, with 1LL forcing the sum into 64 bits. With
            // start 80, width 20 and gap 32, column 2 begins at 80 + 2 * 52 = 184 and ends at 204.
            const long long left = g[4] + static_cast<long long>(column) * (1LL * g[0] + g[2]);
            const long long top = g[5] + static_cast<long long>(row) * (1LL * g[1] + g[3]);
            r.left = edge(left);
            r.top = edge(top);
            r.right = edge(left + g[0]);
            r.bottom = edge(top + g[1]);
        }
    }
    // Cells beyond columns times rows are not cleared above, so readers must go by these two
    // counts.
    s.thumbnailGridColumns = columns;
    s.thumbnailGridRows = rows;
}

// Prefers the folder recorded for the machine and otherwise takes the one from the overload
// without arguments. The result is always in the caller's buffer, unless that is null or has no
// room.
char* GetInstallFolder(char* out, size_t outSize)
{
    if (out == nullptr || outSize == 0)
        return out;
    out[0] = 0;
    char path[260] = {};
    if (RegistryReadString(RegistryRoot::LocalMachine, kMachineKey, "PATH", path, sizeof(path))) {
        char* slash = FindLastChar(path, kPathSep);
        if (slash != nullptr) {
            // Cuts behind the last separator and keeps it, so a path to a file becomes its folder.
            // A PATH without a separator is ignored and the fallback below is used.
            slash[1] = 0;
            CopyString(out, outSize, path);
            return out;
        }
    }
    CopyString(out, outSize, GetInstallFolder().c_str());
    return out;
}

// Answers 1 only when every number and the folder are present. It writes into the state as it
// goes, so after a 0 some settings may already be changed and the caller has to set them all
// again.
int LoadUserConfigsFromRegistry()
{
    AppState& s = GetAppState();
    const std::string configs = UserSubKey("UserConfigs");
    int32_t* values = UserConfigValues(s.userConfigs);
    for (int i = 0; i < USERCONFIG_COUNT; ++i) {
        uint32_t v = 0;
        if (!RegistryReadDword(RegistryRoot::CurrentUser, configs.c_str(), kUserConfigNames[i],
                               &v) ||
            v == 0xFFFFFFFFu)
            return 0;
        // The stored value is read as signed, so 0x80000000 and above turn negative and end at the
        // low limit where a range exists.
        values[i] = BoundedSetting(kUserConfigNames[i], static_cast<int32_t>(v));
    }
    char folder[512] = {};
    // A missing or empty folder rejects the registry as a whole, even if all the numbers were
    // found, so the two sources are never mixed.
    if (!RegistryReadString(RegistryRoot::CurrentUser, UserSubKey("UserDefaults").c_str(),
                            "GETFOLDERPATH", folder, sizeof(folder)) ||
        folder[0] == 0)
        return 0;
    CopyString(s.getFolderPath, sizeof(s.getFolderPath), folder);
    s.selectPhotoCount = s.userConfigs.SelectPhotoCount;
    return 1;
}

// Stores pendingUserConfigs, not the settings in force. The first failed write ends the save,
// leaving earlier values stored and the folder path unwritten. The caller is not told.
void SaveUserConfigsToRegistry()
{
    AppState& s = GetAppState();
    const std::string configs = UserSubKey("UserConfigs");
    const int32_t* values = UserConfigValues(s.pendingUserConfigs);
    for (int i = 0; i < USERCONFIG_COUNT; ++i) {
        if (!RegistryWriteDword(RegistryRoot::CurrentUser, configs.c_str(), kUserConfigNames[i],
                                static_cast<uint32_t>(values[i])))
            return;
    }
    RegistryWriteString(RegistryRoot::CurrentUser, UserSubKey("UserDefaults").c_str(),
                        "GETFOLDERPATH", s.getFolderPath);
}

int ReadKvtVersionRange(KvtVersionRange* range)
{
    // Set even when the function then returns 0; the four limits are left alone in that case.
    range->kind = 1;
    const std::string key = std::string(kMachineKey) + "\\KVT_VERSION";
    uint32_t v[4] = {};
    const char* names[4] = {"MinMajorNumber", "MinMinorNumber", "MaxMajorNumber", "MaxMinorNumber"};
    for (int i = 0; i < 4; ++i)
        if (!RegistryReadDword(RegistryRoot::LocalMachine, key.c_str(), names[i], &v[i]))
            return 0;
    // Copied only after all four reads succeeded, so the caller never sees a half-filled range.
    range->minMajor = static_cast<int32_t>(v[0]);
    range->minMinor = static_cast<int32_t>(v[1]);
    range->maxMajor = static_cast<int32_t>(v[2]);
    range->maxMinor = static_cast<int32_t>(v[3]);
    return 1;
}

// Returns 1 when the state is ready. On 0 the optional problem text says why, and the steps after
// the media table have not run.
int LoadAppSettings(std::string* problem)
{
    // Data held from an earlier load is freed before the state is reset, which makes a repeated
    // call possible.
    FreeAppStateData(GetAppState());
    ResetAppState();
    AppState& s = GetAppState();

    // Comes first because the configuration folder, and through it every file read below, is
    // derived from the install folder.
    GetInstallFolder(s.installFolder, sizeof(s.installFolder));
    // The temporary folder is the per-user "Temps", never a folder shared with other users.
    CopyString(s.tempFolder, sizeof(s.tempFolder), GetTempsFolder().c_str());
    SetTempFolder(s.tempFolder, 4);

    JoinPath(s.configFolder, sizeof(s.configFolder), s.installFolder, "Config");
    // The base folder must be set before the next line, which opens the file by kConfigFileName
    // alone.
    UtilIniFile::SetBaseFolder(s.configFolder);
    UtilIniFile ini(kConfigFileName);

    CopyString(s.uiDefinitionName, sizeof(s.uiDefinitionName), "ui.def");
    CopyString(s.messageBoxDefinitionName, sizeof(s.messageBoxDefinitionName), "messagebox.def");

    // The fallback sets every number and the folder again, which wipes out whatever a broken-off
    // registry read left behind.
    if (!LoadUserConfigsFromRegistry()) {
        int32_t* values = UserConfigValues(s.userConfigs);
        for (int i = 0; i < USERCONFIG_COUNT; ++i)
            values[i] = ConfigInt(ini, "UserConfigs", kConfigKeys[i], kConfigDefaults[i]);
        ini.GetString("UserDefaults", "GetFolderPath", "/", s.getFolderPath,
                      sizeof(s.getFolderPath));
        s.selectPhotoCount = s.userConfigs.SelectPhotoCount;
    }
    // Both sets start out equal, so a save without any edit writes back the values now in force.
    s.pendingUserConfigs = s.userConfigs;

    ini.GetString("SelectPhoto", "FileExtension", "jpg;bmp;tif;png;", s.fileExtension,
                  sizeof(s.fileExtension));
    char kvtPath[258] = {};
    // An empty path means the Config folder itself. A path that cannot be resolved inside Config
    // is replaced by its "KVT" subfolder, and the load goes on.
    ini.GetString("KVT", "KVTPath", "", kvtPath, sizeof(kvtPath));
    // The layout folder stays inside Config, as the catalogue's does, whatever the file says.
    if (kvtPath[0] == '\0')
        JoinPath(s.kvtFolder, sizeof(s.kvtFolder), s.configFolder, kvtPath);
    else if (ResolveConfinedPath(s.kvtFolder, sizeof(s.kvtFolder), s.configFolder, s.configFolder,
                                 kvtPath, '\\') != 0)
        JoinPath(s.kvtFolder, sizeof(s.kvtFolder), s.configFolder, "KVT");
    s.layoutThumbnailSize[0] = ConfigInt(ini, "LayoutThumbnail", "ThumbnailSizeX", 80);
    s.layoutThumbnailSize[1] = ConfigInt(ini, "LayoutThumbnail", "ThumbnailSizeY", 80);
    FileCountDisplay& fc = s.fileCountDisplay;
    fc.x = ConfigInt(ini, "SelectPhoto", "FileCountPosX", 20);
    fc.y = ConfigInt(ini, "SelectPhoto", "FileCountPosY", 20);
    fc.bar.left = ConfigInt(ini, "SelectPhoto", "FileCountProgressBarRectLeft", 20);
    fc.bar.right = ConfigInt(ini, "SelectPhoto", "FileCountProgressBarRectRight", 20);
    fc.bar.top = ConfigInt(ini, "SelectPhoto", "FileCountProgressBarRectTop", 20);
    fc.bar.bottom = ConfigInt(ini, "SelectPhoto", "FileCountProgressBarRectBottom", 20);
    const auto byte = [](int v) { return static_cast<uint32_t>(v) & 0xFFu; };
    const uint32_t b = byte(ConfigInt(ini, "SelectPhoto", "FileCountProgressBarColorB", 20));
    const uint32_t g = byte(ConfigInt(ini, "SelectPhoto", "FileCountProgressBarColorG", 20));
    const uint32_t r = byte(ConfigInt(ini, "SelectPhoto", "FileCountProgressBarColorR", 20));
    // Red sits in the lowest byte and blue in the third: red 10, green 20 and blue 30 give
    // 0x1E140A.
    fc.barColor = r | (g << 8) | (b << 16);
    // Has to follow the user settings, which decide the thumbnail size whose keys are read.
    ReadThumbnailGeometry(ini, s);

    // No default printer is no failure: the printer fields then stay empty.
    GetPrinterList(&s.printSettings, nullptr, 0);

    // Columns and rows for the paper-size page, then the same for the layout page; each is held to
    // 1 to 16, so none can be zero.
    s.gridUnits[0] = ConfigInt(ini, "SelectLayout", "PaperSizeUnitX", 1);
    s.gridUnits[1] = ConfigInt(ini, "SelectLayout", "PaperSizeUnitY", 7);
    s.gridUnits[2] = ConfigInt(ini, "SelectLayout", "LayoutUnitX", 2);
    s.gridUnits[3] = ConfigInt(ini, "SelectLayout", "LayoutUnitY", 6);
    for (int i = 0; i < STRING_COUNT; ++i)
        ini.GetString("Strings", kStringKeys[i].key, kStringKeys[i].def, s.strings[i],
                      sizeof(s.strings[i]));
    for (int i = 0; i < ERROR_STRING_COUNT; ++i)
        ini.GetString("ErrorStrings", kErrorKeys[i], "Error", s.errorStrings[i],
                      sizeof(s.errorStrings[i]));
    ini.GetString("StandardFont", "FontName", "Arial", s.standardFontName,
                  sizeof(s.standardFontName));
    s.errorControlFlag = ConfigInt(ini, "DidoVored", "ErrorControlFlag", 0);

    if (!LoadMediaKeys(ini, s)) {
        // The reader's own problem, if it has one, is preferred because it explains why the table
        // could not be read; the general text covers a file that was read but holds no valid
        // table.
        if (problem)
            *problem = !ini.Problem().empty()
                           ? ini.Problem()
                           : std::string("the configuration file ") + ini.Path() +
                                 " has no usable [MediaKey] table (MediaKeyCount 1 to 256, "
                                 "each MediaKey named)";
        return 0;
    }

    // Any nonzero value skips the opening panel and starts at the photo selection.
    s.currentPanel = s.userConfigs.NotDisplayOpening != 0 ? PANEL_SELECTPHOTO : PANEL_OPENING;
    SetNormalFlowTable(s);
    s.DpofJobsPrinted() = 0;
    s.dpofMode = 0;
    s.defaultControlStates[0] = 0;
    for (int i = 1; i < 6; ++i)
        s.defaultControlStates[i] = 8;

    s.thumbnailCache = DefaultThumbnailCache();
    s.currentLayoutIndex = -1;
    s.startPanel = -1;
    s.inputBlocked = 0;

    KvtVersionRange range;
    // Without all four registry values, or if the allocation fails, no range is attached and
    // loading still succeeds. The state keeps its own heap copy, since range ends with this
    // function.
    if (ReadKvtVersionRange(&range)) {
        s.kvtVersionRange = new (std::nothrow) KvtVersionRange(range);
        if (s.kvtVersionRange)
            CopyString(s.kvtVersionRange->application, sizeof(s.kvtVersionRange->application),
                       "VARNO Kestrova");
    }
    char capabilityFolder[512];
    JoinPath(capabilityFolder, sizeof(capabilityFolder), s.configFolder, "");
    // Takes the printer settings from GetPrinterList and the media keys from LoadMediaKeys, so it
    // must stay behind both. A problem with the capability files is reported on the next line but
    // does not fail the load.
    LoadPrinterCapabilities(&s.printerTables, s.printSettings, s.mediaKeys, capabilityFolder);
    TellCapabilityFileProblem(s.printerTables);
    return 1;
}
