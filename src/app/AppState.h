// The application's one global state record: user settings, texts and geometry from the
// configuration, navigation with the flow table, and the flags shared with worker threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/DocumentSlot.h"
#include "common/DibImage.h"
#include "layout/UtilDocument.h"
#include "common/PhotoFileRecord.h"
#include "photos/PhotoList.h"
#include "photos/ThumbnailCache.h"
#include "platform/Types.h"
#include "printing/PrintLayout.h"

class UtilDPOF;
struct KvtVersionRange;
struct DpofResult;

// Panel ids: indexes into the main window's panel array.
constexpr int PANEL_OPENING = 0;
constexpr int PANEL_SELECTPHOTO = 1;
constexpr int PANEL_EDITPHOTO = 2;
constexpr int PANEL_SELECTLAYOUT = 3;
constexpr int PANEL_LAYOUTOPTION = 4;
constexpr int PANEL_PRINT = 5;
constexpr int PANEL_PRINTWAIT = 6;
constexpr int PANEL_PRINTABORTING = 7;
constexpr int PANEL_PRINTCOMPLETED = 8;
constexpr int PANEL_END = 60;
constexpr int PANEL_CONFIG = 61;
constexpr int PANEL_MESSAGEBOX = 62;
constexpr int PANEL_SLOTS = 64;

// Option of flow entry 4.
constexpr int RUNMODE_DPOF = 0;
constexpr int RUNMODE_DIDOVORED = 1;
constexpr int RUNMODE_PRINTONLY = 2;
constexpr int RUNMODE_HIDDEN = 3;

// The user settings, always copied as one block.
struct UserConfigs {
    int32_t MinimumThumbnailSizeX = 0;
    int32_t MinimumThumbnailSizeY = 0;
    int32_t DisplayThumbnailSize = 0;
    int32_t ThumbnailSortKind = 0;
    int32_t ThumbnailSortOrder = 0;
    int32_t NotDisplayOpening = 0;
    int32_t DisplayMessageBox = 0;
    int32_t SelectPhotoCount = 0;
};
constexpr int USERCONFIG_COUNT = 8;
inline int32_t* UserConfigValues(UserConfigs& c)
{
    return &c.MinimumThumbnailSizeX;
}

struct FlowEntry {
    int32_t next = 0;
    int32_t back = 0;
    int32_t option = 0;
};
constexpr int FLOW_ENTRIES = 6;

// Where the photo loader draws its "%d / %d" count and progress bar.
struct FileCountDisplay {
    int32_t x = 0;
    int32_t y = 0;
    RECT bar = {};
    uint32_t barColor = 0; // COLORREF: red in the low byte
};

// Indexes of the [Strings] and [ErrorStrings] texts.
enum StringId {
    STR_GETFOLDERTITLE,
    STR_GETFOLDERTEXT,
    STR_GETFOLDERNESTCHECKBOX,
    STR_PRINTCAPTION,
    STR_NEXTCAPTION,
    STR_PORTRAITCAPTION,
    STR_LANDSCAPECAPTION,
    STR_PROGRAMTITLE,
    STR_SELECTPRINTERCAPTION,
    STR_SELECTPRINTERMESSAGE,
    STR_SELECTPRINTEROK,
    STR_SELECTPRINTERCANCEL,
    STR_FILEDIALOGFILETYPE,
    STR_SELECTDRIVECAPTION,
    STR_SELECTDRIVEMESSAGE,
    STR_SELECTDRIVEOK,
    STR_SELECTDRIVECANCEL,
    STR_PAGENUMBERINGSTYLE1,
    STR_PAGENUMBERINGSTYLE2,
    STR_PAGENUMBERINGSTYLE3,
    STR_PAGENUMBERINGSTYLE4,
    STRING_COUNT
};
enum ErrorStringId {
    ERRSTR_EXECUTE,
    ERRSTR_GETFOLDER,
    ERRSTR_PRINTALERT1,
    ERRSTR_PRINTALERT2,
    ERRSTR_CMXALLALERT,
    ERRSTR_CMXPARTALERT,
    ERRSTR_TWAINHDERROR,
    ERRSTR_TWAINPALETTEERROR,
    ERRSTR_TWAINTRANSFERMODEERROR,
    ERROR_STRING_COUNT
};

struct AppState {
    AppState() = default;
    // Releases what the record owns (pictures, printer information, lists).
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    UserConfigs userConfigs;
    UserConfigs pendingUserConfigs;
    char getFolderPath[512] = {};
    int32_t selectPhotoCount = 0;

    char strings[STRING_COUNT][130] = {};
    char errorStrings[ERROR_STRING_COUNT][258] = {};
    char standardFontName[64] = {};
    int32_t errorControlFlag = 0;

    char fileExtension[130] = {};
    int32_t photoThumbnailGeometry[8] = {};
    int32_t layoutThumbnailSize[2] = {};
    RECT thumbnailGrid[64] = {};
    int32_t thumbnailGridColumns = 0;
    int32_t thumbnailGridRows = 0;
    FileCountDisplay fileCountDisplay;
    int32_t gridUnits[4] = {};

    char installFolder[512] = {};
    char configFolder[512] = {};
    char kvtFolder[512] = {};
    char tempFolder[512] = {};
    char uiDefinitionName[66] = {};
    char messageBoxDefinitionName[66] = {};

    std::atomic<int32_t> currentPanel{0}; // also read by the print worker
    int32_t savedPanel = 0;
    int32_t previousPanel = 0;
    FlowEntry flowTable[FLOW_ENTRIES];
    int32_t dpofMode = 0;
    int32_t printOrigin = 0;
    int32_t defaultControlStates[6] = {};

    PhotoList photos;
    int32_t documentPhotoCount = 0;
    // The thumbnail cache folder and its running file number.
    ThumbnailCache thumbnailCache;
    int32_t startPhotoCount = 0;
    char (*startPhotos)[512] = nullptr;
    // 1 when the start photos were named on the command line: the select-photo panel then
    // reports the paths it cannot read, as a folder add reports its files.
    int32_t startPhotosFromCommandLine = 0;
    // The start file's photos as sorted file records, when they were read at start-up.
    std::vector<PhotoFileRecord> startFileRecords;
    int32_t startPanel = -1;
    char startLayoutId[512] = {};
    int32_t startPaperType = 0;
    int32_t currentLayoutIndex = -1;

    DocumentSlot currentDocument;

    // Capability words, ink set, paper sizes, paper kinds and print option states.
    PrinterCapabilityTables printerTables;
    PrintSettings printSettings;
    PendingPageValues pendingPageValues;
    std::vector<MediaKeyEntry> mediaKeys;
    std::vector<DibImage> mediaKeyPictures; // owns the pictures the media keys point at

    // Shared with the print worker and the photo loader.
    std::atomic<int32_t> printAbortRequested{0};
    std::atomic<int32_t> printResult{0};
    std::atomic<int32_t> inputBlocked{0};
    std::atomic<int32_t> painting{0};
    std::atomic<int32_t> closeBlocked{0};
    int32_t twainImageCount = 0;
    int32_t twainTooSmall = 0;
    int32_t twainTooElongated = 0;
    int32_t documentEdited = 0;
    int32_t photoRecordsStale = 0;
    // The frame and page settings the layout sub-panels applied, given again to a document
    // rebuilt from the same layout (frame i + 1 takes entry i).
    std::vector<FrameSettings> savedFrameSettings;
    std::optional<PageSettings> savedPageSettings;

    UtilDPOF* dpof = nullptr;
    DpofResult* dpofResult = nullptr;
    char (*dpofLayoutFile)[512] = nullptr;
    char dpofCardFolder[512] = {};

    KvtVersionRange* kvtVersionRange = nullptr;

    // The run mode is the option of flow entry 4, the DPOF jobs printed that of entry 5.
    int RunMode() const { return flowTable[4].option; }
    void SetRunMode(int mode) { flowTable[4].option = mode; }
    int& DpofJobsPrinted() { return flowTable[5].option; }
    // The option of flow entry 2: 1 the select-layout panel, else the select-paper panel.
    bool UsesLayoutPanel() const { return flowTable[2].option == 1; }
};

// The one instance.
AppState& GetAppState();

// Clears every field to its start value (zero, null, the atomics 0).
void ResetAppState();

// The default flow of normal mode.
void SetNormalFlowTable(AppState& state);
// The flow of DPOF mode (the DPOF job counter in entry 5 is kept).
void SetDpofFlowTable(AppState& state);

// Frees the photo list, the media-key table, the version range and the start lists.
void FreeAppStateData(AppState& state);

// Drops the DPOF order: the order and its result, its layout files and the start photos it
// gave; DPOF mode and the job counts are cleared, so no later print is steered by it.
void ReleaseDpofOrder(AppState& state);
