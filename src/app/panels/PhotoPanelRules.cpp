// Grid tables, paging, information texts, voice memos and the correction dialog's rules.
#include "app/panels/PhotoPanelRules.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/Strings.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"

namespace
{

// The second and third numbers are the columns and rows, and must match the counts of left and top
// positions that follow, since MakeGridCells indexes both arrays by them. A page holds 20 small,
// 12 medium, 6 large or 35 tiny cells.
const SelectPhotoGridTable kSmall = {2, 5, 4, 80, 80, {44, 139, 234, 329, 424}, {65, 172, 279, 386}};
const SelectPhotoGridTable kMedium = {3, 4, 3, 120, 120, {13, 139, 265, 391}, {66, 209, 349}};
const SelectPhotoGridTable kLarge = {4, 3, 2, 160, 160, {13, 180, 347}, {81, 285}};
const SelectPhotoGridTable kTiny = {31, 7, 5, 60, 60, {24, 94, 164, 234, 304, 374, 444},
                                    {72, 156, 240, 324, 408}};

// Radio groups of the correction dialog; every id belongs to at most one.
const int kGroupKindA[] = {kCorrAutomatic, kCorrCamera};
const int kGroupKindB[] = {kCorrStandard, kCorrWithScene};
const int kGroupScene[] = {kCorrScene1, kCorrScene2};
// The four ids are consecutive, one per quarter turn, so that loading and reading can work with
// kCorrRotation0 plus the number of turns.
const int kGroupRotation[] = {kCorrRotation0, kCorrRotation0 + 1, kCorrRotation0 + 2,
                              kCorrRotation0 + 3};

// LoadCorrectionControls gives each id listed here a starting state; an id left out would have no
// entry in the maps until a rule sets one.
const int kAllIds[] = {kCorrAutomatic,  kCorrCamera,         kCorrStandard,   kCorrWithScene,
                       kCorrOption,     kCorrEnhance,        kCorrBrightness, kCorrBrightnessSlider,
                       kCorrSceneBox,   kCorrScene1,         kCorrScene2,     kCorrManualRotation,
                       kCorrRotation0,  kCorrRotation0 + 1,  kCorrRotation0 + 2, kCorrRotation0 + 3};

template <size_t N> bool InGroup(const int (&group)[N], int id)
{
    return std::find(std::begin(group), std::end(group), id) != std::end(group);
}

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

bool Exists(const std::string& path)
{
    // A folder of the same name does not count as a file.
    FsEntryInfo info;
    return FsStat(path.c_str(), &info) && info.isFile;
}

} // namespace

const SelectPhotoGridTable& SelectPhotoGridFor(int displayThumbnailSize)
{
    switch (displayThumbnailSize) {
    case 2:
        return kMedium;
    case 3:
        return kLarge;
    case 4:
        return kTiny;
    default:
        return kSmall;
    }
}

// Fills the cells row by row and returns how many were written, never more than capacity. In the
// small grid cell 6 is row 1, column 1: left 139, top 172, right 219, bottom 252.
int MakeGridCells(const SelectPhotoGridTable& table, RECT* cells, int capacity)
{
    int n = 0;
    for (int r = 0; r < table.rows; ++r) {
        for (int c = 0; c < table.columns && n < capacity; ++c) {
            const int left = table.columnLefts[c], top = table.rowTops[r];
            cells[n++] = RECT{left, top, left + table.cellWidth, top + table.cellHeight};
        }
    }
    return n;
}

// Uses the same size codes as SelectPhotoGridFor, with the same fallback for other values, so both
// must change together.
EditPhotoPanels EditPhotoPanelsFor(int displayThumbnailSize)
{
    switch (displayThumbnailSize) {
    case 2:
        return {9, 26};
    case 3:
        return {10, 27};
    case 4:
        return {32, 33};
    default:
        return {8, 25};
    }
}

int MaxTopRow(const PageGeometry& g)
{
    if (g.count <= 0 || g.columns <= 0 || g.rows <= 0)
        return 0;
    // The last top row is always the start of a whole page. With 5 columns and 4 rows, 41 photos
    // give 4 * (40 / 20) = 8; taking 1 off the count makes 40 photos stop at row 4 instead of
    // opening an empty page at 8.
    return g.rows * ((g.count - 1) / (g.columns * g.rows));
}

int TotalRows(const PageGeometry& g)
{
    if (g.count <= 0 || g.columns <= 0)
        return 0;
    // A partly filled last row counts as a row: 41 photos in 5 columns make 9.
    return (g.count + g.columns - 1) / g.columns;
}

// Works out the wanted row first and limits it afterwards, so an unknown code still pulls back a
// top row that lies past the end, for example after the list became shorter.
int PageScrollTarget(int code, int topRow, const PageGeometry& g)
{
    const int maxTop = MaxTopRow(g);
    int top = topRow;
    switch (code) {
    case kScrollRowUp:
        top = topRow - 1;
        break;
    case kScrollPageUp:
        top = topRow - g.rows;
        break;
    case kScrollPageDown:
        top = topRow + g.rows;
        break;
    case kScrollRowDown:
        top = topRow + 1;
        break;
    case kScrollLastPage:
        top = maxTop;
        break;
    default:
        break;
    }
    // Every move stays on the list, row up at 0 included, whatever the buttons' states.
    return Clamp(top, 0, maxTop);
}

int WheelScrollTarget(int delta, int topRow, const PageGeometry& g)
{
    // A list that fits in one row has nothing to scroll; -1 cannot be mistaken for a row.
    if (g.count <= g.columns)
        return -1;
    // Each full 120 of delta moves one row, a positive delta towards the top. The division drops
    // the remainder, so a delta of 100 moves nothing.
    return Clamp(topRow + delta / -120, 0, MaxTopRow(g));
}

int TenthScrollTarget(int button, const PageGeometry& g)
{
    if (g.count <= g.columns)
        return -1;
    // Rounded up, so that the indicator then marks the tenth that was pressed.
    const int tenth = Clamp(button - kFirstTenthButton, 0, 9);
    // With 25 rows, tenth 3 gives (75 + 9) / 10 = 8, which ScrollIndicatorTenth turns back into 80
    // / 25 = 3; rounding down would give row 7 and mark tenth 2. The minimum keeps the target from
    // going past the start of the last page.
    return std::min(MaxTopRow(g), (TotalRows(g) * tenth + 9) / 10);
}

int ScrollIndicatorTenth(int topRow, const PageGeometry& g)
{
    const int total = TotalRows(g);
    if (total <= 1)
        return -1;
    return std::min(9, topRow * 10 / total);
}

std::string CopiesLabelText(int copies)
{
    char text[32];
    // Trailing spaces keep the label five characters long for one, two and three digits.
    std::snprintf(text, sizeof text, copies < 10 ? "x %d  " : copies < 100 ? "x %d " : "x %d",
                  copies);
    return text;
}

std::string InfoFileSizeText(int bytes)
{
    char text[32];
    if (bytes > 1023) {
        // Whole kilobytes only, the rest dropped: 2047 bytes show as 1KB.
        std::snprintf(text, sizeof text, "%dKB", bytes / 1024);
        return text;
    }
    // Below one kilobyte the size becomes three decimals. The leading zeros matter, since the
    // digits go straight after the point: 50 bytes give 48, "048" and then 0.048KB.
    const int thousandths = (bytes < 0 ? 0 : bytes) * 1000 / 1024;
    std::snprintf(text, sizeof text, "%03d", thousandths);
    std::string digits = text;
    // Trailing zeros go, so 512 bytes read 0.5KB. For 0 or 1 byte all three digits vanish, which
    // is why an empty text becomes 0KB.
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
    return digits.empty() ? "0KB" : "0." + digits + "KB";
}

// Several type codes share one text; an unknown code gives an empty text, not null.
const char* InfoImageTypeText(int imageType)
{
    switch (imageType) {
    case 1:
        return "NATIVE";
    case 2:
        return "BMP";
    case 3:
        return "PICT";
    case 4:
    case 5:
    case 7:
        return "JPEG";
    case 6:
    case 8:
        return "TIFF";
    case 9:
        return "PNG";
    case 10:
        return "PHOTOCD";
    case 11:
        return "FLASHPIX";
    default:
        return "";
    }
}

std::string InfoDateText(const char* date)
{
    std::string out;
    // Stops at the first space, so a time after the date is dropped: YYYY:MM:DD hh:mm becomes
    // YYYY.MM.DD. Null gives an empty text.
    for (const char* p = date ? date : ""; *p && *p != ' '; ++p)
        out.push_back(*p == '/' || *p == ':' ? '.' : *p);
    return out;
}

std::string CutToCharacters(const char* text, size_t maxChars)
{
    const char* p = text ? text : "";
    const char* start = p;
    // Advances by whole characters, so a character of several bytes is not split at the cut.
    for (size_t n = 0; n < maxChars && *p; ++n)
        p += CharLength(p);
    return std::string(start, static_cast<size_t>(p - start));
}

// Lengthens the kept part one character at a time and returns the last candidate that still
// fitted. The search ends at the first one that is too wide, so it relies on longer texts not
// measuring narrower. "..." is the least it returns for a text that does not fit, even if that is
// itself too wide.
std::string FitWithEllipsis(const char* text, int width,
                            const std::function<int(const std::string&)>& measure)
{
    const std::string whole = text ? text : "";
    if (measure(whole) <= width)
        return whole;
    std::string best = "...";
    for (const char* p = whole.c_str(); *p;) {
        p += CharLength(p);
        std::string candidate = whole.substr(0, static_cast<size_t>(p - whole.c_str())) + "...";
        if (measure(candidate) > width)
            break;
        best = std::move(candidate);
    }
    return best;
}

FolderLines FitFolderOnTwoLines(const char* folder, int width,
                                const std::function<int(const std::string&)>& measure)
{
    const std::string whole = folder ? folder : "";
    if (measure(whole) <= width)
        return {whole, ""};
    // Head counts the bytes of the first line and moves by whole characters, so the split cannot
    // fall inside one. It stays 0 when even the first character is too wide.
    size_t head = 0;
    for (const char* p = whole.c_str(); *p;) {
        const size_t next = head + static_cast<size_t>(CharLength(p));
        if (measure(whole.substr(0, next)) > width)
            break;
        head = next;
        p = whole.c_str() + head;
    }
    const std::string rest = whole.substr(head);
    if (measure(rest) <= width)
        return {whole.substr(0, head), rest};
    // The longest tail: the first character start from which "..." and the tail fit, taking
    // a start at a separator when there is one.
    std::string tail = "...";
    std::string tailAtSeparator;
    // Tails are tried from longest to shortest. The first that fits is remembered, and the search
    // goes on to the first fitting one that starts at a separator. With room for ten characters of
    // equal width and a slash as separator, "/pictures/trip" first yields "...es/trip" and then
    // settles on ".../trip".
    for (const char* p = rest.c_str(); *p; p += CharLength(p)) {
        const std::string candidate = "..." + std::string(p);
        if (measure(candidate) > width)
            continue;
        if (tail == "...")
            tail = candidate;
        if (*p == kPathSep) {
            tailAtSeparator = candidate;
            break;
        }
    }
    // Without a separator start the longest fitting tail is used, and if no tail fits the line is
    // "..." alone.
    return {whole.substr(0, head), tailAtSeparator.empty() ? tail : tailAtSeparator};
}

std::string VoiceMemoPath(const char* photoPath)
{
    const std::string path = photoPath ? photoPath : "";
    // The dot is looked for in the file name only; otherwise a dot in a folder name would cut the
    // path there when the photo has no extension.
    const size_t nameStart = path.rfind(kPathSep) == std::string::npos ? 0 : path.rfind(kPathSep) + 1;
    const char* dot = FindLastChar(path.c_str() + nameStart, '.');
    const std::string stem =
        dot ? path.substr(0, static_cast<size_t>(dot - path.c_str())) : path;
    const std::string lower = stem + ".wav", upper = stem + ".WAV";
    // The upper-case name is returned only when it alone exists. The lower-case one is also the
    // answer when neither file exists, so the result does not prove that there is a memo.
    if (!Exists(lower) && Exists(upper))
        return upper;
    return lower;
}

bool PreviewFitsWhole(int width, int height)
{
    const int64_t w = width, h = height;
    // True up to a ratio of two to one either way: 200 by 100 fits, 201 by 100 does not. The
    // 64-bit values keep the doubling from overflowing.
    return w <= 2 * h && h <= 2 * w;
}

SIZE PreviewFullSize(int width, int height)
{
    // Also keeps the division below from dividing by zero.
    if (width <= 0 || height <= 0)
        return SIZE{kPreviewSide, kPreviewSide};
    const int64_t shorter = std::min(width, height), longer = std::max(width, height);
    // Scales the shorter side to kPreviewSide and the longer in proportion. Doubling both parts
    // and adding the shorter side rounds to the nearest pixel, halves upwards.
    const int32_t scaled =
        static_cast<int32_t>((int64_t{kPreviewSide} * longer * 2 + shorter) / (2 * shorter));
    return width >= height ? SIZE{scaled, kPreviewSide} : SIZE{kPreviewSide, scaled};
}

namespace
{
// The axis a pan button moves along on the turned picture (0 across, 1 down) and its sign.
void PanAxis(int button, int rotation, int* axis, int* sign)
{
    // A quarter turn swaps the axes, so at 90 or 270 the sideways buttons move down the picture
    // and the others across it. The sign depends on the button alone.
    const bool turned = rotation == 90 || rotation == 270;
    const bool sideways = button == kPanLeftOrUp || button == kPanRightOrDown;
    *axis = (sideways != turned) ? 0 : 1;
    *sign = (button == kPanLeftOrUp || button == kPanUp) ? -1 : 1;
}

int MaxPan(SIZE picture, int axis)
{
    // The part of the picture that sticks out of the preview; 0 when that axis fits, which fixes
    // the pan at 0.
    return std::max(0, (axis == 0 ? picture.cx : picture.cy) - kPreviewSide);
}
} // namespace

POINT InitialPan(SIZE picture)
{
    // Starts with the middle of the picture in view.
    return POINT{MaxPan(picture, 0) / 2, MaxPan(picture, 1) / 2};
}

POINT MovePan(POINT pan, SIZE picture, int button, int rotation)
{
    int axis = 0, sign = 0;
    PanAxis(button, rotation, &axis, &sign);
    const int shorter = std::min(picture.cx, picture.cy);
    // Only the axis that the button maps to is moved, and the clamp shortens the last step so that
    // the picture's edge stops at the preview's edge.
    const int step = shorter == kPreviewSide ? 200 : shorter / 2;
    if (axis == 0)
        pan.x = Clamp(pan.x + sign * step, 0, MaxPan(picture, 0));
    else
        pan.y = Clamp(pan.y + sign * step, 0, MaxPan(picture, 1));
    return pan;
}

bool PanButtonEnabled(POINT pan, SIZE picture, int button, int rotation)
{
    int axis = 0, sign = 0;
    PanAxis(button, rotation, &axis, &sign);
    const int at = axis == 0 ? pan.x : pan.y;
    // Uses the same limits as MovePan, so a button is off once the picture is at that edge.
    return sign < 0 ? at > 0 : at < MaxPan(picture, axis);
}

bool CorrectionControls::Checked(int id) const
{
    const auto it = checked.find(id);
    // An id without an entry counts as unchecked, while Enabled below takes a missing one as
    // enabled.
    return it != checked.end() && it->second;
}

bool CorrectionControls::Enabled(int id) const
{
    const auto it = enabled.find(id);
    return it == enabled.end() || it->second;
}

void CorrectionControls::Mark(int id)
{
    // Clearing the id's own group first keeps its radio buttons exclusive. The two kind groups do
    // not clear each other, so one button of each can be marked at once; CorrectionKindOf settles
    // that. An id in no group is simply checked.
    auto clear = [&](const int* first, const int* last) {
        for (const int* g = first; g != last; ++g)
            checked[*g] = false;
    };
    if (InGroup(kGroupKindA, id))
        clear(std::begin(kGroupKindA), std::end(kGroupKindA));
    else if (InGroup(kGroupKindB, id))
        clear(std::begin(kGroupKindB), std::end(kGroupKindB));
    else if (InGroup(kGroupScene, id))
        clear(std::begin(kGroupScene), std::end(kGroupScene));
    else if (InGroup(kGroupRotation, id))
        clear(std::begin(kGroupRotation), std::end(kGroupRotation));
    checked[id] = true;
}

const int* CorrectionControlIds(size_t* count)
{
    *count = std::size(kAllIds);
    return kAllIds;
}

// Later marks override earlier ones in the same group, so the order of the steps decides what the
// dialog shows. The record is not just read: its dialogChoice can change.
void LoadCorrectionControls(PhotoRecord* copy, bool hasPrintMatching, CorrectionControls* out)
{
    *out = CorrectionControls{};
    out->hasPrintMatching = hasPrintMatching;
    for (int id : kAllIds) {
        out->checked[id] = false;
        out->enabled[id] = true;
    }
    const PhotoCorrection& c = copy->correction;
    switch (c.kind) {
    case CORRECTION_AUTO:
        out->Mark(kCorrStandard);
        break;
    case CORRECTION_SCENE:
        out->Mark(kCorrWithScene);
        break;
    case CORRECTION_PRINTMATCHING:
        out->Mark(kCorrCamera);
        // Without this, a dialogChoice of 0 would mark kCorrAutomatic further down and so clear
        // kCorrCamera, which is in the same group.
        copy->dialogChoice = 3;
        break;
    default:
        break;
    }
    out->checked[kCorrOption] = c.option != 0;
    out->checked[kCorrEnhance] = c.enhance != 0;
    // A stored brightness beyond the slider's range is pulled to its end: 5 shows as 2, with the
    // box ticked because the stored value is not 0.
    out->slider = Clamp(c.brightness, -2, 2);
    out->checked[kCorrBrightness] = c.brightness != 0;
    out->checked[kCorrSceneBox] = c.sceneMode == 1 || c.sceneMode == 2;
    if (c.sceneMode == 1)
        out->Mark(kCorrScene1);
    else if (c.sceneMode == 2)
        out->Mark(kCorrScene2);
    // The radio button the copy names; the values that name check boxes (or nothing) do not
    // mark anything.
    static const int kChoice[] = {kCorrAutomatic, kCorrStandard, kCorrWithScene, kCorrCamera};
    // The range check guards the array index. The choice can override the mark made from the kind:
    // a scene correction with choice 1 ends on kCorrStandard.
    if (copy->dialogChoice >= 0 && copy->dialogChoice < 4)
        out->Mark(kChoice[copy->dialogChoice]);
    if (copy->userRotation) {
        out->checked[kCorrManualRotation] = true;
        // An angle other than 90, 180 or 270 selects the first rotation button.
        const int turn = copy->rotation == 90 ? 1 : copy->rotation == 180 ? 2 : copy->rotation == 270 ? 3 : 0;
        out->Mark(kCorrRotation0 + turn);
    }
    // Comes last because the enabled states are worked out from the marks set above.
    ApplyCorrectionRules(out, 0);
}

// Works in two stages: first the marks that follow from the control just changed, then the enabled
// state of the dependent controls. The second stage runs whichever control changed.
void ApplyCorrectionRules(CorrectionControls* controls, int changed)
{
    CorrectionControls& c = *controls;
    // Ticking the scene box selects the scene correction and keeps a scene picked earlier, falling
    // back to the first. Unticking leaves the marks alone; ReadCorrectionControls then stores
    // scene mode 0 because the box is off.
    if (changed == kCorrSceneBox && c.Checked(kCorrSceneBox)) {
        c.Mark(kCorrWithScene);
        if (!c.Checked(kCorrScene1) && !c.Checked(kCorrScene2))
            c.Mark(kCorrScene1);
    }
    // Ticking starts from no rotation. Unticking leaves no rotation button marked, which reads
    // back as 0.
    if (changed == kCorrManualRotation) {
        for (int id : kGroupRotation)
            c.checked[id] = false;
        if (c.Checked(kCorrManualRotation))
            c.Mark(kCorrRotation0);
    }
    // Must follow the marks above, as ticking the scene box can change the kind.
    const int kind = CorrectionKindOf(c);
    c.enabled[kCorrCamera] = c.hasPrintMatching;
    c.enabled[kCorrOption] = kind == CORRECTION_SCENE;
    const bool adjustable = kind == CORRECTION_AUTO || kind == CORRECTION_SCENE;
    c.enabled[kCorrEnhance] = adjustable;
    c.enabled[kCorrBrightness] = adjustable;
    c.enabled[kCorrSceneBox] = adjustable;
    // The slider needs both its check box and a kind that allows adjusting.
    c.enabled[kCorrBrightnessSlider] = c.Checked(kCorrBrightness) && adjustable;
    for (int id : kGroupRotation)
        c.enabled[id] = c.Checked(kCorrManualRotation);
}

int CorrectionKindOf(const CorrectionControls& c)
{
    // The tests run from weakest to strongest, each overriding the one before: with kCorrStandard
    // and kCorrCamera both marked, the result is CORRECTION_PRINTMATCHING. With nothing marked it
    // is CORRECTION_AUTO.
    int kind = -1;
    if (c.Checked(kCorrStandard) || c.Checked(kCorrAutomatic))
        kind = CORRECTION_AUTO;
    if (c.Checked(kCorrWithScene))
        kind = CORRECTION_SCENE;
    if (c.Checked(kCorrCamera))
        kind = CORRECTION_PRINTMATCHING;
    return kind < 0 ? CORRECTION_AUTO : kind;
}

// The way back from LoadCorrectionControls. Checks are read whether or not their control is
// enabled, and the copy's dialogChoice and userRotation stay as they are.
void ReadCorrectionControls(const CorrectionControls& c, PhotoRecord* copy)
{
    PhotoCorrection& out = copy->correction;
    out.kind = CorrectionKindOf(c);
    out.option = c.Checked(kCorrOption) ? 1 : 0;
    // An unticked box stores 0 whatever the slider shows, and so does a slider value outside -2 to
    // 2.
    out.brightness = c.Checked(kCorrBrightness) && c.slider >= -2 && c.slider <= 2 ? c.slider : 0;
    // A ticked box with neither scene marked also stores 0.
    out.sceneMode = !c.Checked(kCorrSceneBox) ? 0 : c.Checked(kCorrScene2) ? 2 : c.Checked(kCorrScene1) ? 1 : 0;
    out.enhance = c.Checked(kCorrEnhance) ? 1 : 0;
    // Reset first, so that the rotation is 0 when no button is marked; the third button, i = 2,
    // gives 180.
    copy->rotation = 0;
    for (int i = 0; i < 4; ++i)
        if (c.Checked(kCorrRotation0 + i))
            copy->rotation = 90 * i;
}
