// The rules the select-photo and edit-photo panels share and that need no window: the fixed
// grid tables, the paging arithmetic, the texts of the photo information block and the copies
// labels, the voice-memo file of a photo, and how the correction dialog's controls are set
// from a photo's settings and read back.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "photos/PhotoEntry.h"
#include "platform/Types.h"

// ---------------------------------------------------------------- grids

// A select-photo grid: its ui.def panel and the exact cell places of its table.
struct SelectPhotoGridTable {
    int uiPanel;
    int columns;
    int rows;
    int cellWidth;
    int cellHeight;
    int columnLefts[7];
    int rowTops[5];
};

constexpr int kMaxGridCells = 48;

// The table for a DisplayThumbnailSize: 2 medium, 3 large, 4 tiny, any other value small.
const SelectPhotoGridTable& SelectPhotoGridFor(int displayThumbnailSize);
// The cell rectangles row by row; returns their count (columns x rows, at most capacity).
int MakeGridCells(const SelectPhotoGridTable& table, RECT* cells, int capacity);

// The edit panel's ui.def grid panel and selection-frame panel for a DisplayThumbnailSize.
struct EditPhotoPanels {
    int uiPanel;
    int framePanel;
};
EditPhotoPanels EditPhotoPanelsFor(int displayThumbnailSize);

// ---------------------------------------------------------------- paging

constexpr int kScrollRowUp = 100;
constexpr int kScrollPageUp = 101;
constexpr int kScrollPageDown = 102;
constexpr int kScrollRowDown = 103;
constexpr int kScrollLastPage = 9999;
constexpr int kFirstTenthButton = 150;

struct PageGeometry {
    int count;   // photos in the list
    int columns;
    int rows;
};

// The first row of the last page: rows x ((count - 1) / (columns x rows)); 0 for no photos.
int MaxTopRow(const PageGeometry& g);
// Rows the photos fill: count / columns rounded up.
int TotalRows(const PageGeometry& g);
// The top row after a paging button (or 9999, the last page), always within 0..maxTop.
int PageScrollTarget(int code, int topRow, const PageGeometry& g);
// The top row after a wheel turn (delta in units of 120, positive away from the user), within
// 0..maxTop; -1 when the wheel does nothing (no more photos than one row holds).
int WheelScrollTarget(int delta, int topRow, const PageGeometry& g);
// The top row after a tenth button 150..159: totalRows x (button - 150) / 10 rounded up, at
// most maxTop, so that 150 goes to the top and the indicator marks the pressed tenth; -1 when
// the buttons do nothing (one row or less of photos).
int TenthScrollTarget(int button, const PageGeometry& g);
// The tenth that the indicator marks for a top row, or -1 when all ten are disabled.
int ScrollIndicatorTenth(int topRow, const PageGeometry& g);

// ---------------------------------------------------------------- texts

// The copies label of a cell: "x %d" padded by two blanks below 10 and one below 100.
std::string CopiesLabelText(int copies);
// "%dKB" of size / 1024 above 1023 bytes, else "0.%03dKB" of size x 1000 / 1024 with its
// trailing zeros dropped.
std::string InfoFileSizeText(int bytes);
// The file type of an image type code; "" for the codes that name none.
const char* InfoImageTypeText(int imageType);
// A date text up to its first blank, with '/' and ':' turned into '.'.
std::string InfoDateText(const char* date);
// At most maxChars whole characters of the text.
std::string CutToCharacters(const char* text, size_t maxChars);
// The text itself when measure says it fits width, else its longest whole-character prefix
// that fits with "..." after it (just "..." when no character does).
std::string FitWithEllipsis(const char* text, int width,
                            const std::function<int(const std::string&)>& measure);

// A folder on at most two lines of `width`: one line when it fits; else the longest head that
// fits, then the rest when that fits, or else "..." and the longest tail that fits, starting
// at a folder separator when one allows it ("...", then "/last/folders").
struct FolderLines {
    std::string first;
    std::string second;
};
FolderLines FitFolderOnTwoLines(const char* folder, int width,
                                const std::function<int(const std::string&)>& measure);

// The voice memo of a photo: the file name's extension (or the end of a name without one)
// becomes ".wav", or ".WAV" when only that file exists. Folders with dots in their names
// never change.
std::string VoiceMemoPath(const char* photoPath);

// ---------------------------------------------------------------- previews

constexpr int kPreviewSide = 440;
constexpr int kPanLeftOrUp = 100;   // with 103: along the picture's width at rotation 0 and 180
constexpr int kPanRightOrDown = 103;
constexpr int kPanUp = 200;         // with 203: along the picture's height at rotation 0 and 180
constexpr int kPanDown = 203;

// The correction preview shows the whole photo when neither side is more than twice the other.
bool PreviewFitsWhole(int width, int height);
// The size a photo is read at for panning: the shorter side 440, the longer one in proportion
// (rounded to the nearest pixel).
SIZE PreviewFullSize(int width, int height);
// The first window over a (turned) preview picture: centred on its longer axis.
POINT InitialPan(SIZE picture);
// The window after a pan button: half the shorter picture side (200 when that side is exactly
// 440) towards the button's side, clamped to the picture. For rotation 90 and 270 the buttons'
// axes turn with the picture.
POINT MovePan(POINT pan, SIZE picture, int button, int rotation);
// Whether a pan button can still move the window.
bool PanButtonEnabled(POINT pan, SIZE picture, int button, int rotation);

// ---------------------------------------------------------------- correction dialog

// Control ids of the correction dialog (ui.def panel 24).
constexpr int kCorrAutomatic = 3413;  // kind 0, grouped with 3409
constexpr int kCorrCamera = 3409;     // kind 2 (camera print-matching data)
constexpr int kCorrStandard = 3407;   // kind 0, grouped with 3408
constexpr int kCorrWithScene = 3408;  // kind 1
constexpr int kCorrOption = 3410;
constexpr int kCorrEnhance = 3420;
constexpr int kCorrBrightness = 3421;
constexpr int kCorrBrightnessSlider = 3430;
constexpr int kCorrSceneBox = 3426;
constexpr int kCorrScene2 = 3427;
constexpr int kCorrScene1 = 3428;
constexpr int kCorrManualRotation = 3412;
constexpr int kCorrRotation0 = 3403; // 3403..3406: 0, 90, 180, 270
constexpr int kCorrFit = 3417;

// The marks and availability of the dialog's correction controls, apart from the widgets.
struct CorrectionControls {
    std::map<int, bool> checked;
    std::map<int, bool> enabled;
    int slider = 0;
    bool hasPrintMatching = false;

    bool Checked(int id) const;
    bool Enabled(int id) const;
    // Marks a radio button and clears the others of its group.
    void Mark(int id);
};

// The controls every rule below touches, in a stable order (for copying to and from a panel).
const int* CorrectionControlIds(size_t* count);

// Sets the controls from the working copy of a photo. A kind-2 copy gets dialogChoice 3;
// dialogChoice 0 to 3 then marks its radio button, other values mark nothing.
void LoadCorrectionControls(PhotoRecord* copy, bool hasPrintMatching, CorrectionControls* out);
// The rules kept after every change of control `changed` (0: none): the option box only with
// kind 1, enhance, brightness and scene only with kind 0 or 1, the slider only while the
// brightness box is ticked; ticking the scene box marks kind 1 and scene 1 when no scene is
// marked; the manual-rotation box enables the rotation buttons (marking 0 when ticked) or
// clears them.
void ApplyCorrectionRules(CorrectionControls* controls, int changed);
// The kind the marks give: 0 for 3407 or 3413, then 1 for 3408, then 2 for 3409 (later wins).
int CorrectionKindOf(const CorrectionControls& controls);
// Reads the controls into the copy's correction and rotation.
void ReadCorrectionControls(const CorrectionControls& controls, PhotoRecord* copy);
