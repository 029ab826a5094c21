// The edit-photo panel.
#include "app/panels/PanelEditPhoto.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/DrawFont.h"
#include "common/DrawHelpers.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "imaging/PhotoMetadata.h"
#include "imaging/PictureGeometry.h"
#include "imaging/UtilImageFile.h"
#include "photos/DisplayImageOps.h"
#include "photos/PhotoList.h"
#include "platform/DrawTarget.h"
#include "platform/UserFolders.h"
#include "platform/WindowMessages.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace
{
// Runs the photo-editing step: a grid of thumbnails with copy counts, and the set-all, information
// and correction dialogs above it. The mode field decides which branch of OnEvent gets an event.
// The information and correction dialogs move editIndex, and closing them makes that photo the
// selected one. Corrections are made on editCopy and reach the photo list when applied. A preview
// goes from the file into previewPicture, then corrected and turned into previewSurface, which the
// paint callbacks copy to the canvas.
constexpr int kMaxCopies = 99;
constexpr int kMaxPreviewRead = 8000;
constexpr int kInfoBottom = 350;
constexpr int kInfoRight = 772;
constexpr int kCorrectionHelpTopic = 21;
const RECT kNoClip{};

bool Inside(const RECT& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// The result borrows the surface's pixels, so it is valid only while the surface exists and must
// not be passed to FreeDibImage.
DibImage SurfacePicture(const DibSurface& s)
{
    DibImage d;
    d.pixels = s.pixels;
    d.header = s.header;
    return d;
}

SIZE PictureSize(const DibImage& p)
{
    // A negative biHeight marks a bitmap stored from the top down, so the sign is dropped: -480
    // means 480 rows.
    return SIZE{p.header.biWidth, p.header.biHeight < 0 ? -p.header.biHeight : p.header.biHeight};
}

// Calls fn with every correction control that carries a mark (all but the slider).
template <typename Fn> void ForEachMarkControl(Fn fn)
{
    size_t n = 0;
    const int* ids = CorrectionControlIds(&n);
    for (size_t i = 0; i < n; ++i)
        if (ids[i] != kCorrBrightnessSlider)
            fn(ids[i]);
}

// The ids the correction dialog's rules look at, with the check marks they carry.
bool IsCorrectionControl(int id)
{
    size_t n = 0;
    const int* ids = CorrectionControlIds(&n);
    return std::find(ids, ids + n, id) != ids + n;
}
} // namespace

PanelEditPhoto::PanelEditPhoto(PanelContext& context, const PanelRequest& request)
    : PanelSelectPhoto(context, request), sound(std::make_unique<UtilSound>())
{
    const AppState& s = ctx.app;
    const EditPhotoPanels panels = EditPhotoPanelsFor(s.userConfigs.DisplayThumbnailSize);
    panelNumber = panels.uiPanel;
    framePanel = panels.framePanel;
    // The edit grid draws into the cells the settings give, when they give a whole grid.
    const int c = s.thumbnailGridColumns, r = s.thumbnailGridRows;
    // An unusable grid leaves the inherited columns, rows and cells as they are; more than
    // kMaxGridCells cells would run past the end of the array.
    if (c > 0 && r > 0 && c * r <= kMaxGridCells) {
        columns = c;
        rows = r;
        for (int k = 0; k < c * r; ++k)
            cells[k] = s.thumbnailGrid[k];
        // Spans the first cell's top left corner to the last cell's bottom right one, which relies
        // on the cells being stored row by row.
        gridBounds = RECT{cells[0].left, cells[0].top, cells[c * r - 1].right,
                          cells[c * r - 1].bottom};
    }
    const std::string mark = std::string(s.configFolder) + kPathSep + "Image" + kPathSep + "CEK_A_IT.tga";
    // The panel works without this picture too: PaintEditGrid draws no marks when checkMark has no
    // pixels.
    if (LoadImageDib(mark.c_str(), &checkMark, nullptr) == 0)
        checkMarkSize = PictureSize(checkMark);
    else
        FreeDibImage(&checkMark);
    if (ui)
        ui->SetControlText(UI_PANEL_EDIT_PHOTO, 262, "", 0);
}

PanelEditPhoto::~PanelEditPhoto()
{
    ctx.photos.FreePageThumbnails(-1, columns, rows);
    FreeDibImage(&checkMark);
    FreePreview();
}

void PanelEditPhoto::FreePreview()
{
    DestroyDibSurface(&previewSurface);
    FreeDibImage(&previewPicture);
    previewSize = SIZE{};
}

// ---------------------------------------------------------------- grid

void PanelEditPhoto::Show()
{
    ctx.photos.FreePageThumbnails(-1, columns, rows);
    const int count = ctx.photos.Count();
    // The photo list may be shorter than at the last showing, so a page that now starts past its
    // end goes back to the first row.
    if (topRow * columns >= count)
        topRow = 0;
    if (selectedCell >= count)
        selectedCell = 0;
    selected = topRow * columns + selectedCell;
    // Row and cell can each be in range and still point past the end together: with 4 columns, row
    // 1, cell 3 and 6 photos the index is 7, so all three go back to 0.
    if (selected >= count)
        selected = topRow = selectedCell = 0;
    mode = EDIT_GRID;
    UpdateNavButtons();
    AppState& s = ctx.app;
    if (s.flowTable[id].back == -1)
        SetState(CMD_BACK, UI_DISABLE);
    if (!HasNextStep() || ctx.printSettings.driverName[0] == '\0')
        SetState(CMD_NEXT, UI_DISABLE);
    SetState(UI_STEP_SELECT, s.defaultControlStates[1]);
    s.defaultControlStates[2] = UI_NORMAL;
    SetState(UI_STEP_EDIT, UI_FOCUS); // the panel's own step is lit
    SetState(UI_STEP_LAYOUT, s.defaultControlStates[3]);
    SetState(UI_STEP_PRINT, PrinterModelKnown() ? s.defaultControlStates[5] : UI_DISABLE);
    ShowPhotoNumbers(0);
    ShowCopiesLabels(0);
    // Has to follow the step states set above, because it reads the state of CMD_NEXT and may turn
    // off the next, layout and print controls when no photo has copies.
    UpdateTotalCopies(0);
    ShowMatchingMark(0);
    if (ui)
        ui->ShowPanel(panelNumber, 1,
                      [this](DibSurface* canvas, intptr_t) { PaintEditGrid(canvas); });
    layer = 0;
    clipRect = kNoClip;
    PlaceFrame(true);
    if (count > 0 && ui)
        ui->Paint(nullptr, 0);
}

void PanelEditPhoto::PaintEditGrid(DibSurface* canvas)
{
    // The correction dialog has its own paint callback, so the grid beneath it is not drawn while
    // it is open.
    if (mode == EDIT_CORRECTION || canvas == nullptr)
        return;
    PaintPhotoInfo(canvas);
    PaintGrid(canvas);
    if (checkMark.pixels == nullptr)
        return;
    const int first = topRow * columns;
    for (int k = 0; k < columns * rows && first + k < ctx.photos.Count(); ++k) {
        if (ctx.photos[first + k].copies == 0)
            continue;
        // The mark keeps its own size in the cell's top left corner: a 20x16 mark in a cell at
        // (100, 50) covers x 100 to 120 and y 50 to 66.
        const RECT dst{cells[k].left, cells[k].top, cells[k].left + checkMarkSize.cx,
                       cells[k].top + checkMarkSize.cy};
        DrawDibMasked(*canvas, dst, checkMark, RECT{0, 0, checkMarkSize.cx, checkMarkSize.cy});
    }
}

// Draws the text block straight onto the canvas instead of through control texts. Control 250
// gives the position and the font, and the captions of controls 250 to 261 are the twelve labels.
// Without control 250 or its font nothing is drawn.
void PanelEditPhoto::PaintPhotoInfo(DibSurface* canvas)
{
    if (ui == nullptr || canvas == nullptr || canvas->dc == nullptr)
        return;
    const UiControl* first = ui->GetControl(panelNumber, 250);
    if (first == nullptr || first->font == nullptr)
        return;
    const int left = first->rect.left, top = first->rect.top;
    DrawTarget& dc = *canvas->dc;
    // The block is cleared first, since a new value can be shorter than the one it replaces.
    dc.FillRect(RECT{left, top, kInfoRight, kInfoBottom}, MakeColorRef(255, 255, 255));
    DrawFont font;
    CopyString(font.face, sizeof font.face, first->font->face);
    font.height = first->font->size;
    font.style = first->font->style;
    const FontSpec spec = CreateTextFont(font, 0);
    auto width = [&](const std::string& t) {
        return static_cast<int>(dc.MeasureText(spec, t.c_str(), t.size()).cx);
    };
    std::string labels[12];
    int labelWidth = 0;
    for (int i = 0; i < 12; ++i) {
        if (const UiControl* c = ui->GetControl(panelNumber, 250 + i))
            labels[i] = c->caption;
        // The widest label sets the column, so that all values start at the same x.
        labelWidth = std::max(labelWidth, width(labels[i]));
    }
    labelWidth += 4;
    // With the block at x 500 and 84 pixels for the labels, 772 - 500 - 84 leaves 188 for a value;
    // a label column wider than the block gives 0 instead of a negative width.
    const int valueWidth = std::max(0, kInfoRight - left - labelWidth);
    // The information dialog's block describes the photo it shows, the grid's the chosen one.
    const PhotoEntry* p = ctx.photos.At(mode == EDIT_INFORMATION ? editIndex : selected);
    std::string values[12];
    FolderLines folder;
    // For a photo from another source, or none at all, the values stay empty and just the labels
    // are drawn.
    if (p != nullptr && p->source == PHOTO_SOURCE_FILE) {
        // Two limits apply: first 20 characters, then the pixel width. The file name below skips
        // the first one.
        auto fit = [&](const std::string& t) {
            return FitWithEllipsis(CutToCharacters(t.c_str(), 20).c_str(), valueWidth, width);
        };
        values[0] = FitWithEllipsis(p->fileName, valueWidth, width);
        std::string path = p->path;
        // A path without a separator has no folder part. Otherwise the temporary string from
        // substr lives until the whole statement ends, so its c_str stays valid during the call.
        const size_t slash = path.rfind(kPathSep);
        folder = FitFolderOnTwoLines(slash == std::string::npos ? "" : path.substr(0, slash).c_str(),
                                     valueWidth, width);
        // Index 1 is left out because the folder takes that row from its own two strings.
        values[2] = InfoImageTypeText(p->imageType);
        values[3] = InfoFileSizeText(p->fileSize);
        char pixels[48];
        std::snprintf(pixels, sizeof pixels, "%dx%dPixel", p->width, p->height);
        values[4] = fit(pixels);
        values[5] = fit(InfoDateText(p->shootingDate));
        values[6] = fit(p->shutterText);
        values[7] = fit(p->fNumberText);
        values[8] = fit(p->isoText);
        values[9] = fit(p->modelText);
        values[10] = fit(p->flashText);
    }
    int y = top;
    const COLORREF ink = MakeColorRef(0, 0, 0);
    for (int i = 0; i < 12; ++i) {
        dc.DrawText(left, y, spec, labels[i].c_str(), labels[i].size(), ink);
        const int x = left + labelWidth;
        if (i == 1) {
            dc.DrawText(x, y, spec, folder.first.c_str(), folder.first.size(), ink);
            // The second folder line sits 12 pixels lower and adds 10 to y, so the next row starts
            // 25 pixels below the first line instead of 15.
            if (!folder.second.empty()) {
                dc.DrawText(x, y + 12, spec, folder.second.c_str(), folder.second.size(), ink);
                y += 10;
            }
        } else {
            dc.DrawText(x, y, spec, values[i].c_str(), values[i].size(), ink);
        }
        // Row 4 is followed by a double step that sets the shooting data apart: with a one-line
        // folder, rows 0 to 5 start at 0, 15, 30, 45, 60 and 90 below the top.
        y += i == 4 ? 30 : 15;
    }
}

void PanelEditPhoto::ShowCopiesLabels(int redraw)
{
    if (ui == nullptr)
        return;
    const int first = topRow * columns;
    for (int k = 0; k < columns * rows; ++k) {
        // At gives null past the end of the list, and those cells get an empty text so that no
        // label of an earlier page remains.
        const PhotoEntry* p = ctx.photos.At(first + k);
        ui->SetControlText(panelNumber, UiGridCopiesLabelId(k),
                           p ? CopiesLabelText(p->copies).c_str() : "", redraw);
    }
}

void PanelEditPhoto::ShowMatchingMark(int redraw)
{
    const PhotoEntry* p = ctx.photos.At(selected);
    SetState(UI_EDIT_MATCHING_MARK, p && p->hasPrintMatching ? UI_NORMAL : UI_INVISIBLE, redraw);
}

void PanelEditPhoto::ShowNumberAndCopies(int redrawNumber, int redrawCopies)
{
    const PhotoEntry* p = ctx.photos.At(selected);
    if (ui == nullptr)
        return;
    char number[16] = "", copies[16] = "";
    if (p != nullptr) {
        std::snprintf(number, sizeof number, "%d", selected + 1);
        std::snprintf(copies, sizeof copies, "x %d", p->copies);
    }
    ui->SetControlText(framePanel, UI_FRAME_NUMBER, number, redrawNumber);
    ui->SetControlText(framePanel, UI_FRAME_COPIES, copies, redrawCopies);
}

// Moves the frame to the selected cell and fills its texts. With push false the frame is not put
// on screen, which SelectPhoto uses while a dialog is open.
void PanelEditPhoto::PlaceFrame(bool push)
{
    if (ui == nullptr || ctx.photos.Empty())
        return;
    const RECT& cell = cells[selectedCell];
    // The frame reaches 8 pixels left of the cell and 31 above it: a cell at (100, 80) puts it at
    // (92, 49).
    ui->MovePanel(framePanel, POINT{cell.left - 8, cell.top - 31}, 0);
    if (push)
        ui->PushPanel(framePanel, 0);
    ShowNumberAndCopies(0, 0);
}

void PanelEditPhoto::SelectCell(int cell)
{
    const int n = topRow * columns + cell;
    // On the last page a click can hit a cell that has no photo; the selection then stays where it
    // is.
    if (n >= ctx.photos.Count() || ui == nullptr)
        return;
    // The frame comes off before PlaceFrame pushes it again at the new cell, so it is not pushed
    // twice.
    ui->RemovePanel(framePanel, 0);
    selectedCell = cell;
    selected = n;
    PlaceFrame(true);
    ShowMatchingMark(0);
    ui->Paint(nullptr, 0);
}

// Makes photo n the selected one, scrolling if its row is not on the page. Changes texts and
// panels without a full repaint, so callers paint afterwards.
void PanelEditPhoto::SelectPhoto(int n)
{
    const int count = ctx.photos.Count();
    if (count == 0)
        return;
    if (n >= count) {
        // The same column on the last full row, at most the last photo.
        const int column = n % columns;
        // With 10 photos in 4 columns, n = 14 is in column 2; the last row starts at 8, and 8 + 2
        // = 10 is cut to photo 9.
        n = std::min(count - 1, ((count - 1) / columns) * columns + column);
        if (n >= count)
            n = count - 1;
    }
    n = std::max(0, n);
    const int row = n / columns;
    // A row above the page becomes its top row, while one below moves the page by whole pages:
    // with 3 rows, top row 0 and row 7, the step is (4 / 3 + 1) * 3 = 6, unless MaxTopRow is
    // lower.
    if (row < topRow)
        topRow = row;
    else if (row >= topRow + rows)
        topRow = std::min(MaxTopRow(Geometry()), topRow + ((row - topRow - rows) / rows + 1) * rows);
    // If the page still ends above the row after that limit, the row becomes the last visible one:
    // row 7 with 3 rows gives top row 5.
    if (row >= topRow + rows)
        topRow = row - rows + 1;
    // Worked out after the scrolling, because the cell depends on the new top row.
    const int cell = n - topRow * columns;
    if (ui)
        ui->RemovePanel(framePanel, 0);
    selected = n;
    selectedCell = cell;
    ShowPhotoNumbers(0);
    ShowCopiesLabels(0);
    PlaceFrame(mode == EDIT_GRID);
    ShowMatchingMark(0);
}

void PanelEditPhoto::UpdateNavButtons()
{
    // Under a dialog all paging buttons are off, which relies on their ids running without a gap
    // from kScrollRowUp to kScrollRowDown. Call this after each change of mode, or the buttons
    // keep the state of the previous one.
    if (mode != EDIT_GRID) {
        for (int c = kScrollRowUp; c <= kScrollRowDown; ++c)
            SetState(c, UI_DISABLE);
        return;
    }
    SetPagingButtons();
}

// Scrolls to a top row and keeps the selection in the same cell of the page; SelectPhoto pulls it
// back if that cell is past the last photo. Thumbnails are freed before topRow changes.
void PanelEditPhoto::MoveToRow(int target, int freeRow)
{
    ctx.photos.FreePageThumbnails(freeRow, columns, rows);
    const int cell = selectedCell;
    topRow = target;
    SelectPhoto(topRow * columns + cell);
    UpdateNavButtons();
    UpdateScrollIndicator();
    if (ui)
        ui->Paint(nullptr, 0);
}

void PanelEditPhoto::ScrollPage(int code)
{
    if (code == kScrollLastPage)
        return;
    const int target = PageScrollTarget(code, topRow, Geometry());
    if (target != topRow)
        MoveToRow(target, topRow);
}

void PanelEditPhoto::ScrollByWheel(int delta)
{
    const int target = WheelScrollTarget(delta, topRow, Geometry());
    // A negative target means there is nothing to do, whereas a target equal to topRow means the
    // page is already at its limit.
    if (target < 0)
        return;
    if (target != topRow) {
        MoveToRow(target, topRow);
        return;
    }
    // The page cannot move: the selection moves by whole rows instead.
    const int n = selected + (delta / -120) * columns;
    // One wheel notch is 120, and turning towards the user is negative: with 4 columns, -240 gives
    // two rows, so n is selected + 8. A step that would leave the list is dropped, not shortened.
    if (n < 0 || n >= ctx.photos.Count())
        return;
    SelectPhoto(n);
    UpdateNavButtons();
    UpdateScrollIndicator();
    if (ui)
        ui->Paint(nullptr, 0);
}

void PanelEditPhoto::ScrollToPosition(int button)
{
    const int target = TenthScrollTarget(button, Geometry());
    if (target >= 0)
        MoveToRow(target, -1);
}

// Shows the sum of all copies and keeps the next, layout and print controls in line with it. The
// current state of CMD_NEXT tells whether the total was zero before, so the step states are saved
// or restored just when the total leaves or reaches zero.
void PanelEditPhoto::UpdateTotalCopies(int redraw)
{
    AppState& s = ctx.app;
    int total = 0;
    for (int i = 0; i < ctx.photos.Count(); ++i)
        total += ctx.photos[i].copies;
    char text[16];
    std::snprintf(text, sizeof text, "%d", total);
    if (ui)
        ui->SetControlText(panelNumber, UI_EDIT_TOTAL, text, redraw);
    // Without a printer driver or a following step, next stays off whatever the total, and the
    // saved step states are not touched.
    if (ctx.printSettings.driverName[0] == '\0' || !HasNextStep()) {
        SetState(CMD_NEXT, UI_DISABLE, redraw);
        return;
    }
    int next = UI_NORMAL;
    if (ui)
        ui->GetControlState(&next, panelNumber, CMD_NEXT);
    if (total > 0 && next == UI_DISABLE) {
        SetState(CMD_NEXT, UI_NORMAL, redraw);
        // Saved states exist only if this panel turned the steps off itself; otherwise the current
        // defaults stand.
        if (savedStepStates) {
            std::copy(savedStepStates->begin(), savedStepStates->end(), s.defaultControlStates);
            savedStepStates.reset();
        }
    } else if (total == 0 && next != UI_DISABLE) {
        SetState(CMD_NEXT, UI_DISABLE, redraw);
        // The copy is made before entries 3 and 5 are overwritten. Since CMD_NEXT is now disabled,
        // another call with a total of 0 does not come here and replace the saved states with
        // disabled ones.
        savedStepStates = std::make_unique<std::array<int32_t, 6>>();
        std::copy(s.defaultControlStates, s.defaultControlStates + 6, savedStepStates->begin());
        s.defaultControlStates[3] = UI_DISABLE;
        s.defaultControlStates[5] = UI_DISABLE;
    }
    SetState(UI_STEP_LAYOUT, s.defaultControlStates[3], redraw);
    if (PrinterModelKnown())
        SetState(UI_STEP_PRINT, s.defaultControlStates[5], redraw);
}

void PanelEditPhoto::ChangeCopies(int delta)
{
    PhotoEntry* p = ctx.photos.At(selected);
    if (p == nullptr)
        return;
    if ((delta < 0 && p->copies == 0) || (delta > 0 && p->copies >= kMaxCopies))
        return;
    // Placed after the range test, so a click on minus at 0 or on plus at 99 leaves the current
    // document alone.
    ctx.document.Reset();
    p->copies += delta;
    ShowNumberAndCopies(0, 1);
    UpdateTotalCopies(1);
    if (ui)
        ui->SetControlText(panelNumber, UiGridCopiesLabelId(selectedCell),
                           CopiesLabelText(p->copies).c_str(), 1);
    // Only the steps from 0 to 1 and from 1 to 0 change whether PaintEditGrid draws the mark; from
    // 1 to 2 the new texts are enough.
    if ((delta < 0 && p->copies == 0) || (delta > 0 && p->copies == 1)) {
        // The check mark of the cell comes or goes.
        if (ui)
            ui->Paint(&cells[selectedCell], 0);
    }
}

// Changes the list alone. The caller then refreshes the labels, the frame and the total, as the
// set-all branch of OnEvent does.
void PanelEditPhoto::SetAllCopies(int count)
{
    for (int i = 0; i < ctx.photos.Count(); ++i)
        ctx.photos[i].copies = count;
    ctx.document.Reset();
}

void PanelEditPhoto::ShowSetAllCount()
{
    char text[16];
    std::snprintf(text, sizeof text, "%4d", setAllCount);
    if (ui)
        ui->SetControlText(UI_PANEL_SET_ALL, UI_SET_ALL_COUNT, text, 1);
}

int PanelEditPhoto::PlayVoiceMemo(const char* photoPath)
{
    const std::string memo = VoiceMemoPath(photoPath);
    const int r = CanPlayWaveFile(memo.c_str());
    // A memo that cannot be played returns its nonzero code, and lastMemo keeps the one before.
    if (r != 0)
        return r;
    lastMemo = memo;
    return sound->Play(memo.c_str());
}

// ---------------------------------------------------------------- events

int PanelEditPhoto::OnEvent(PanelEvent& event)
{
    if (event.Kind() == EVENT_LOADERDONE || event.Kind() == EVENT_LOADERPAGE)
        return 1;
    const int c = event.Control();
    // Clicks of the engine, and the bare clicks the window makes for held buttons.
    // (A raw mouse-up carries the same bit, but no control.)
    const bool click = event.Has(EVENT_CLICKED) && c != 0;
    // The set-all dialog uses the same two button ids as a message, so its panel is excluded.
    // Answers to a message end here; otherwise they could act on whatever is open beneath it.
    const bool messageAnswer = click && event.Value() != 0 &&
                               (c == UI_MSG_BUTTON1 || c == UI_MSG_BUTTON2) &&
                               event.UiPanel() != UI_PANEL_SET_ALL;
    if (messageAnswer)
        return 1;

    if (mode == EDIT_SET_ALL) {
        if (event.Kind() == UI_EVENT_PUSHED && (c == UI_SET_ALL_PLUS || c == UI_SET_ALL_MINUS)) {
            // Pressing the button starts a timer with its own id for plus or minus; the count
            // itself changes in the click branch below.
            ctx.host.SetPanelTimer(c == UI_SET_ALL_PLUS ? 1016 : 1017, 500);
            return 1;
        }
        if (!click)
            return 1;
        if (c == UI_SET_ALL_PLUS && setAllCount < kMaxCopies) {
            ++setAllCount;
            ShowSetAllCount();
        } else if (c == UI_SET_ALL_MINUS && setAllCount > 0) {
            --setAllCount;
            ShowSetAllCount();
        } else if (c == UI_MSG_BUTTON1 || c == UI_MSG_BUTTON2) {
            if (ui)
                ui->RemovePanel(UI_PANEL_SET_ALL, 0);
            layer = 0;
            // The mode must be back to the grid before UpdateNavButtons, which would otherwise
            // disable the paging buttons again.
            mode = EDIT_GRID;
            UpdateNavButtons();
            // Both buttons close the dialog, but only the first one gives every photo the chosen
            // count.
            if (c == UI_MSG_BUTTON1) {
                SetAllCopies(setAllCount);
                ShowCopiesLabels(0);
                ShowNumberAndCopies(0, 0);
                UpdateTotalCopies(0);
            }
            if (ui)
                ui->Paint(nullptr, 0);
        }
        return 1;
    }

    if (mode == EDIT_INFORMATION) {
        if (!click)
            return 1;
        if (c == UI_INFO_NEXT && editIndex + 1 < ctx.photos.Count()) {
            ++editIndex;
            ShowPhotoInfoDialog();
        } else if (c == UI_INFO_PREVIOUS && editIndex > 0) {
            --editIndex;
            ShowPhotoInfoDialog();
        } else if (c == UI_INFO_VOICE) {
            if (const PhotoEntry* p = ctx.photos.At(editIndex))
                PlayVoiceMemo(p->path);
        } else if (c == UI_INFO_CLOSE) {
            CloseDialog(UI_PANEL_EDIT_INFO);
        }
        return 1;
    }

    if (mode == EDIT_CORRECTION) {
        if (click && c == CMD_HELP) {
            PostToWindow(WM_PANEL_HELP, static_cast<uintptr_t>(id), kCorrectionHelpTopic);
            return 1;
        }
        if (!event.IsControlEvent())
            return 1;
        const bool released = (event.Kind() & EVENT_RELEASED) != 0;
        if (c == kCorrBrightnessSlider) {
            int32_t value = 0;
            if (ui)
                ui->GetControlValue(&value, UI_PANEL_CORRECTION, kCorrBrightnessSlider);
            controls.slider = value;
            // While the slider is dragged just its value is kept. The rules run when it changes or
            // is released, and the preview is rebuilt on release alone, because that corrects the
            // whole picture again.
            if (released || event.Has(EVENT_SLIDERCHANGED)) {
                ReadCorrectionDialog(&editCopy, c);
                if (released)
                    RefreshCorrectionDialog();
            }
            return 1;
        }
        if (c == kCorrFit && (event.Has(EVENT_CHECKED) || event.Has(EVENT_UNCHECKED))) {
            const bool before = fitPreview;
            // Set before the read, because ReadPreviewPicture uses it to choose the size. If the
            // read fails, the old choice, its check mark and its picture are brought back.
            fitPreview = event.Has(EVENT_CHECKED);
            if (ReadPreviewPicture() != 0) {
                fitPreview = before;
                if (ui)
                    ui->SetControlValue(UI_PANEL_CORRECTION, kCorrFit, before ? 1 : 0, 1);
                ReadPreviewPicture();
                ShowMessage(MSG_ERROR);
            }
            // Negative coordinates mean that no position is chosen yet; the next refresh takes
            // InitialPan for the new picture.
            pan = POINT{-1, -1};
            RefreshCorrectionDialog();
            return 1;
        }
        if (IsCorrectionControl(c) &&
            (event.Has(EVENT_CHECKED) || event.Has(EVENT_UNCHECKED) || event.Has(EVENT_OPTIONCHOSEN))) {
            ReadCorrectionDialog(&editCopy, c);
            RefreshCorrectionDialog();
            return 1;
        }
        if (!click)
            return 1;
        switch (c) {
        case kPanLeftOrUp:
        case kPanRightOrDown:
        case kPanUp:
        case kPanDown:
            // A preview shown whole has nothing to pan. Otherwise a pan repaints just the preview
            // rectangle, since the surface itself does not change.
            if (!fitPreview) {
                const SIZE turned = PictureSize(SurfacePicture(previewSurface));
                pan = MovePan(pan, turned, c, editCopy.rotation);
                UpdatePanButtons();
                if (ui)
                    ui->Paint(&kCorrectionPreviewRect, 0);
            }
            break;
        case UI_CORR_NEXT:
            MoveCorrectionPhoto(1);
            break;
        case UI_CORR_PREVIOUS:
            MoveCorrectionPhoto(-1);
            break;
        case UI_CORR_APPLY: {
            // Either source is enough for "apply to all": the mark kept in controls or the one the
            // engine holds for the control. The index -1 then means the whole list.
            const bool all = controls.Checked(UI_CORR_APPLY_ALL) ||
                             (ui && ui->GetControl(UI_PANEL_CORRECTION, UI_CORR_APPLY_ALL) &&
                              ui->GetControl(UI_PANEL_CORRECTION, UI_CORR_APPLY_ALL)->checked);
            StoreCorrection(editCopy, all ? -1 : editIndex);
            // Rotation goes to the shown photo alone, even when the correction is applied to all,
            // because StoreCorrection copies nothing but the correction.
            if (PhotoEntry* p = ctx.photos.At(editIndex)) {
                p->rotation = editCopy.rotation;
                p->userRotation = controls.Checked(kCorrManualRotation) ? 1 : 0;
            }
            ctx.document.Reset();
            break;
        }
        case UI_CORR_VOICE:
        case UI_CORR_VOICE2:
            PlayVoiceMemo(editCopy.path);
            break;
        case UI_CORR_CLOSE:
            CloseCorrection();
            break;
        default:
            break;
        }
        return 1;
    }

    // The grid.
    if (event.IsShortcutCommand() && c == CMD_NEXT) {
        int total = 0;
        for (int i = 0; i < ctx.photos.Count(); ++i)
            total += ctx.photos[i].copies;
        // Repeats two of the conditions under which UpdateTotalCopies turns CMD_NEXT off, because
        // a shortcut does not come from the button.
        if (ctx.printSettings.driverName[0] == '\0' || total == 0)
            return 1;
    }
    if (event.Kind() == UI_EVENT_PUSHED && (c == UI_COPY_PLUS || c == UI_COPY_MINUS)) {
        ctx.host.SetPanelTimer(c == UI_COPY_PLUS ? 1014 : 1015, 500);
        return 1;
    }
    if (event.Kind() == EVENT_MOUSEDOWN) {
        for (int k = 0; k < columns * rows; ++k)
            if (Inside(cells[k], event.X(), event.Y()))
                SelectCell(k);
        return 1;
    }
    // Has to come before Panel::OnEvent, which may handle the step change and end the event there.
    if ((click || event.Has(EVENT_COMMAND)) && (c == CMD_BACK || c == CMD_NEXT))
        ctx.photos.FreePageThumbnails(-1, columns, rows);
    if (Panel::OnEvent(event))
        return 1;
    if (!click)
        return 1;
    if (HandlePagingClick(c, event.Value()))
        return 1;
    switch (c) {
    case UI_COPY_MINUS:
        ChangeCopies(-1);
        break;
    case UI_COPY_PLUS:
        ChangeCopies(1);
        break;
    case UI_EDIT_SET_ALL:
        setAllCount = 1;
        mode = EDIT_SET_ALL;
        UpdateNavButtons();
        layer = 1;
        if (ui) {
            ui->PushPanel(UI_PANEL_SET_ALL, 1);
            ShowSetAllCount();
            ui->Paint(nullptr, 0);
        }
        break;
    case UI_EDIT_CORRECTION:
        OpenCorrection();
        break;
    case UI_EDIT_INFORMATION:
        if (ctx.photos.Empty())
            break;
        mode = EDIT_INFORMATION;
        UpdateNavButtons();
        layer = 1;
        editIndex = selected;
        if (ui)
            ui->PushPanel(UI_PANEL_EDIT_INFO, 1, [this](DibSurface* canvas, intptr_t) {
                // Paints can arrive while no preview has been built, for instance before
                // ShowPhotoInfoDialog has read the first one.
                if (previewSurface.pixels == nullptr || canvas == nullptr)
                    return;
                const SIZE s = PictureSize(SurfacePicture(previewSurface));
                const RECT& r = kInfoPreviewRect;
                // Centres the preview in its 440x440 area: one of 440x293 starts 73 pixels below
                // the top.
                const int x = r.left + (440 - s.cx) / 2, y = r.top + (440 - s.cy) / 2;
                DrawDib(canvas->dc, RECT{x, y, x + s.cx, y + s.cy}, SurfacePicture(previewSurface),
                        RECT{0, 0, s.cx, s.cy});
            });
        // Comes after the panel is pushed, because on failure it closes that panel again through
        // CloseDialog.
        ShowPhotoInfoDialog();
        break;
    case UI_EDIT_VOICE:
        if (const PhotoEntry* p = ctx.photos.At(selected))
            PlayVoiceMemo(p->path);
        if (ui)
            ui->Paint(nullptr, 0);
        break;
    default:
        break;
    }
    return 1;
}

void PanelEditPhoto::Paint(const RECT* clip)
{
    // clipRect is set just for the length of this call; an empty rectangle stands for no clip.
    clipRect = clip ? *clip : kNoClip;
    if (ui)
        ui->Paint(clip, ctx.app.painting.load());
    if (mode == EDIT_GRID)
        ShowNumberAndCopies(0, 0);
    clipRect = kNoClip;
}

void PanelEditPhoto::CloseDialog(int uiPanel)
{
    if (ui)
        ui->RemovePanel(uiPanel, 0);
    FreePreview();
    // Set before SelectPhoto, which pushes the selection frame only in grid mode.
    mode = EDIT_GRID;
    layer = 0;
    // The photo the user moved to in the dialog stays the chosen one.
    if (editIndex != selected)
        SelectPhoto(editIndex);
    UpdateNavButtons();
    if (ui)
        ui->Paint(nullptr, 0);
}

// ---------------------------------------------------------------- previews

int PanelEditPhoto::ReadPreviewPicture()
{
    FreeDibImage(&previewPicture);
    DestroyDibSurface(&previewSurface);
    SIZE box{440, 440};
    // For panning, the picture is read at full size with each side limited by itself: 9000x6000
    // becomes a box of 8000x6000.
    if (mode == EDIT_CORRECTION && !fitPreview)
        box = SIZE{std::min(fullSize.cx, kMaxPreviewRead), std::min(fullSize.cy, kMaxPreviewRead)};
    // The correction dialog works on its own copy, while the information dialog reads the entry in
    // the list.
    const PhotoRecord* photo = mode == EDIT_CORRECTION ? &editCopy : ctx.photos.At(editIndex);
    const char* path = photo ? photo->path : "";
    // Upright in the photo's own geometry before its correction and the user's turn.
    if (LoadImageDibUpright(path, photo ? photo->cameraOrientation : 0, &previewPicture, &box) !=
            0 ||
        previewPicture.pixels == nullptr) {
        FreeDibImage(&previewPicture);
        return ERR_READ;
    }
    previewSize = PictureSize(previewPicture);
    return 0;
}

// Builds previewSurface from previewPicture and paints it. Returns 1 on success and 0 on failure,
// the reverse of ReadPreviewPicture.
int PanelEditPhoto::DrawPhotoPreview(const PhotoRecord& photo, const RECT& rect)
{
    (void)rect;
    // While a paint is running, the existing surface stays, since the paint callbacks read from
    // it, and the call counts as done.
    if (previewSurface.pixels != nullptr && ctx.app.painting.load() != 0)
        return 1;
    DestroyDibSurface(&previewSurface);
    if (previewPicture.pixels == nullptr)
        return 0;
    DibImage corrected{};
    const DibImage* shown = &previewPicture;
    // Other kinds are shown uncorrected, and so is a picture whose correction fails; neither makes
    // the preview fail.
    if (photo.correction.kind >= 0 && photo.correction.kind <= 2) {
        if (ApplyPhotoCorrection(&corrected, previewPicture, photo, ctx.photos) == 0 &&
            corrected.pixels != nullptr)
            shown = &corrected;
    }
    DibImage turned{};
    // The turn is applied to the corrected picture, so it has to come second; if it fails, the
    // unturned picture is shown.
    if (photo.rotation != 0 && ApplyImageOperation(&turned, *shown, photo.rotation) == 0 &&
        turned.pixels != nullptr)
        shown = &turned;
    const SIZE size = PictureSize(*shown);
    int ok = CreateDibSurface(&previewSurface, size, 24) == 0;
    if (ok)
        ok = DrawDib(previewSurface.dc, RECT{0, 0, size.cx, size.cy}, *shown,
                     RECT{0, 0, size.cx, size.cy}) == 0;
    // Freed after the drawing, because shown may point to either of them; the surface now has its
    // own pixels.
    FreeDibImage(&corrected);
    FreeDibImage(&turned);
    if (!ok) {
        DestroyDibSurface(&previewSurface);
        return 0;
    }
    if (ui)
        ui->Paint(nullptr, 0);
    return 1;
}

void PanelEditPhoto::ShowPhotoInfoDialog()
{
    const PhotoEntry* p = ctx.photos.At(editIndex);
    // The two calls report in opposite ways: reading gives 0 when it worked, drawing gives 0 when
    // it failed. On failure the dialog closes before the message appears.
    if (p == nullptr || ReadPreviewPicture() != 0 ||
        DrawPhotoPreview(MakePhotoRecord(*p), kInfoPreviewRect) == 0) {
        CloseDialog(UI_PANEL_EDIT_INFO);
        ShowMessage(MSG_ERROR);
    }
}

void PanelEditPhoto::PaintCorrectionDialog(DibSurface* canvas)
{
    if (canvas == nullptr || canvas->dc == nullptr || previewSurface.pixels == nullptr)
        return;
    const DibImage picture = SurfacePicture(previewSurface);
    const SIZE s = PictureSize(picture);
    const RECT& r = kCorrectionPreviewRect;
    if (fitPreview) {
        // Centres the picture in the 440x440 area and never draws outside it; a side longer than
        // 440 is cut at its far end.
        const int x = r.left + std::max(0, (440 - s.cx) / 2), y = r.top + std::max(0, (440 - s.cy) / 2);
        const int w = std::min<int>(s.cx, 440), h = std::min<int>(s.cy, 440);
        DrawDib(canvas->dc, RECT{x, y, x + w, y + h}, picture, RECT{0, 0, w, h});
        return;
    }
    // A paint can come before RefreshCorrectionDialog has chosen a position, so the first one is
    // worked out here as well.
    if (pan.x < 0 || pan.y < 0)
        pan = InitialPan(s);
    // Shows a window of the surface without scaling: at 2000x1500 with pan (780, 530), columns 780
    // to 1220 and rows 530 to 970. A side shorter than 440 is centred, so a width of 300 starts 70
    // pixels in.
    const int w = std::min<int>(s.cx, 440), h = std::min<int>(s.cy, 440);
    const int x = r.left + (440 - w) / 2, y = r.top + (440 - h) / 2;
    DrawDib(canvas->dc, RECT{x, y, x + w, y + h}, picture, RECT{pan.x, pan.y, pan.x + w, pan.y + h});
}

void PanelEditPhoto::RefreshCorrectionDialog()
{
    char number[16];
    std::snprintf(number, sizeof number, "%d", editIndex + 1);
    if (ui)
        ui->SetControlText(UI_PANEL_CORRECTION, UI_CORR_PHOTO_NUMBER, number, 0);
    if (DrawPhotoPreview(editCopy, kCorrectionPreviewRect) == 0) {
        if (ui)
            ui->RemovePanel(UI_PANEL_CORRECTION, 1);
        mode = EDIT_GRID;
        layer = 0;
        return;
    }
    // Waits for DrawPhotoPreview, because the first position depends on the size of the turned
    // picture. The pan buttons below depend on the position in turn.
    if (!fitPreview && (pan.x < 0 || pan.y < 0))
        pan = InitialPan(PictureSize(SurfacePicture(previewSurface)));
    UpdatePanButtons();
    if (ui)
        ui->Paint(nullptr, 0);
}

// All four buttons are off while the picture is shown whole or there is no surface. Call it after
// every change of the position.
void PanelEditPhoto::UpdatePanButtons()
{
    const SIZE turned = PictureSize(SurfacePicture(previewSurface));
    for (int b : {kPanLeftOrUp, kPanRightOrDown, kPanUp, kPanDown}) {
        const bool on = !fitPreview && previewSurface.pixels != nullptr &&
                        PanButtonEnabled(pan, turned, b, editCopy.rotation);
        if (ui)
            ui->SetControlState(UI_PANEL_CORRECTION, b, on ? UI_NORMAL : UI_DISABLE, 0);
    }
}

// ---------------------------------------------------------------- correction

bool PanelEditPhoto::PhotoHasPrintMatching(const char* path) const
{
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path, IMAGE_MODE_READ));
    if (!file)
        return false;
    PhotoMetadata meta;
    if (file->GetPhotoMetadata(&meta, nullptr, nullptr) != 0)
        return false;
    return meta.hasPrintMatching != 0;
}

// Copies marks, availability and slider from controls to the dialog without redrawing; the caller
// paints later.
void PanelEditPhoto::WriteCorrectionControls()
{
    if (ui == nullptr)
        return;
    ForEachMarkControl([&](int cid) {
        ui->SetControlValue(UI_PANEL_CORRECTION, cid, controls.Checked(cid) ? 1 : 0, 0);
    });
    // A check box's or radio button's state carries its mark: 4 marked, 1 clear, and when
    // unavailable 32 (marked) or 8.
    ForEachMarkControl([&](int cid) {
        const bool on = controls.Checked(cid);
        const int state =
            controls.Enabled(cid) ? (on ? UI_FOCUS : UI_NORMAL) : (on ? UI_EXTEND1 : UI_DISABLE);
        ui->SetControlState(UI_PANEL_CORRECTION, cid, state, 0);
    });
    ui->SetControlState(UI_PANEL_CORRECTION, kCorrBrightnessSlider,
                        controls.Enabled(kCorrBrightnessSlider) ? UI_NORMAL : UI_DISABLE, 0);
    ui->SetControlValue(UI_PANEL_CORRECTION, kCorrBrightnessSlider, controls.slider, 0);
    ui->SetControlValue(UI_PANEL_CORRECTION, kCorrFit, fitPreview ? 1 : 0, 0);
}

// Takes over marks and the slider value but not which controls are available; that stays as the
// rules last set it.
void PanelEditPhoto::ReadCorrectionControlsFromUi()
{
    if (ui == nullptr)
        return;
    ForEachMarkControl([&](int cid) {
        int32_t v = 0;
        ui->GetControlValue(&v, UI_PANEL_CORRECTION, cid);
        controls.checked[cid] = v != 0;
    });
    int32_t slider = 0;
    ui->GetControlValue(&slider, UI_PANEL_CORRECTION, kCorrBrightnessSlider);
    controls.slider = slider;
}

// Prepares controls, sizes and preview for the photo in copy, and returns 0 if its file, its size
// or its picture cannot be read. By then the fields may already be changed, so a caller that goes
// on must load a photo again.
int PanelEditPhoto::LoadCorrectionDialog(PhotoRecord* copy)
{
    fitPreview = false;
    hasPrintMatching = 0;
    std::unique_ptr<UtilImageFile> file(OpenImageFile(copy->path, IMAGE_MODE_READ));
    if (!file)
        return 0;
    PhotoMetadata meta;
    // Unreadable metadata does not stop the dialog; the photo then counts as having no print
    // matching.
    if (file->GetPhotoMetadata(&meta, nullptr, nullptr) == 0)
        hasPrintMatching = meta.hasPrintMatching != 0;
    ImageInfo info;
    const int got = file->GetInfo(&info);
    // The file object is released before the same path is opened again for the preview.
    file.reset();
    if (got != 0)
        return 0;
    // Brings width and height into the upright geometry of the picture that ReadPreviewPicture
    // loads, so that the sizes worked out below fit it.
    SidesInGeometry(CameraGeometry(copy->cameraOrientation), &info.width, &info.height);
    LoadCorrectionControls(copy, hasPrintMatching != 0, &controls);
    controls.enabled[UI_CORR_VOICE2] =
        CanPlayWaveFile(VoiceMemoPath(copy->path).c_str()) == 0;
    // This and fullSize must be set before ReadPreviewPicture, which chooses its size from them.
    fitPreview = PreviewFitsWhole(info.width, info.height);
    fullSize = PreviewFullSize(info.width, info.height);
    if (ReadPreviewPicture() != 0)
        return 0;
    pan = POINT{-1, -1};
    WriteCorrectionControls();
    if (ui) {
        ui->SetControlState(UI_PANEL_CORRECTION, UI_CORR_VOICE2,
                            controls.Enabled(UI_CORR_VOICE2) ? UI_NORMAL : UI_DISABLE, 0);
        ui->SetControlState(UI_PANEL_CORRECTION, UI_CORR_NEXT,
                            editIndex + 1 < ctx.photos.Count() ? UI_NORMAL : UI_DISABLE, 0);
        ui->SetControlState(UI_PANEL_CORRECTION, UI_CORR_PREVIOUS,
                            editIndex > 0 ? UI_NORMAL : UI_DISABLE, 0);
    }
    return 1;
}

// Takes one user change through the dialog: marks are read, the rules adjust the others according
// to the changed control, the result goes back to the screen and then into copy. Writing back
// before the rules would show marks that no longer agree.
void PanelEditPhoto::ReadCorrectionDialog(PhotoRecord* copy, int control)
{
    ReadCorrectionControlsFromUi();
    ApplyCorrectionRules(&controls, control);
    if (controls.Checked(kCorrSceneBox))
        kindCheckBits |= 1;
    WriteCorrectionControls();
    ReadCorrectionControls(controls, copy);
}

// Stores the correction in one photo, or with a negative index in all that can take it. Rotation
// is not copied.
void PanelEditPhoto::StoreCorrection(const PhotoRecord& copy, int index)
{
    if (index >= 0) {
        if (PhotoEntry* p = ctx.photos.At(index))
            p->correction = copy.correction;
        return;
    }
    for (int i = 0; i < ctx.photos.Count(); ++i) {
        PhotoEntry& p = ctx.photos[i];
        // Of three photos, one of them with print matching, a print matching correction reaches
        // just that one, while an automatic or scene correction reaches all three. A photo that
        // does not qualify keeps its own correction.
        const bool matching = PhotoHasPrintMatching(p.path);
        if (matching && copy.correction.kind == CORRECTION_PRINTMATCHING)
            p.correction = copy.correction;
        else if (copy.correction.kind == CORRECTION_AUTO || copy.correction.kind == CORRECTION_SCENE)
            p.correction = copy.correction;
    }
}

void PanelEditPhoto::OpenCorrection()
{
    if (ctx.photos.Empty())
        return;
    clipRect = cells[selectedCell];
    // Set before loading, because ReadPreviewPicture goes by the mode to read editCopy and to
    // choose the size.
    mode = EDIT_CORRECTION;
    UpdateNavButtons();
    layer = 1;
    editIndex = selected;
    // The dialog changes this copy, so closing without applying leaves the photo as it was.
    editCopy = MakePhotoRecord(ctx.photos[selected]);
    // Loading comes before the panel is pushed, so a failure needs no panel removed, just the
    // mode, layer, clip and preview put back.
    if (LoadCorrectionDialog(&editCopy) == 0) {
        mode = EDIT_GRID;
        layer = 0;
        clipRect = kNoClip;
        FreePreview();
        UpdateNavButtons();
        ShowMessage(MSG_ERROR);
        return;
    }
    if (ui) {
        ui->SetControlText(UI_PANEL_CORRECTION, UI_CORR_PHOTO_NUMBER, "", 0);
        // The selection frame is taken off while the dialog is open; CloseCorrection pushes it
        // again.
        ui->RemovePanel(framePanel, 0);
        ui->PushPanel(UI_PANEL_CORRECTION, 1,
                      [this](DibSurface* canvas, intptr_t) { PaintCorrectionDialog(canvas); });
    }
    RefreshCorrectionDialog();
    clipRect = kNoClip;
}

void PanelEditPhoto::MoveCorrectionPhoto(int step)
{
    const int target = editIndex + step;
    if (target < 0 || target >= ctx.photos.Count())
        return;
    const int previous = editIndex;
    // Kept for the way back if the target cannot be loaded. Changes not yet applied are otherwise
    // lost, as editCopy is replaced.
    const PhotoRecord kept = editCopy;
    editIndex = target;
    editCopy = MakePhotoRecord(ctx.photos[target]);
    if (LoadCorrectionDialog(&editCopy) == 0) {
        editIndex = previous;
        editCopy = kept;
        // The failed attempt has already replaced the preview and perhaps the controls, so the
        // earlier photo is loaded again in full.
        LoadCorrectionDialog(&editCopy);
        ShowMessage(MSG_ERROR);
    }
    RefreshCorrectionDialog();
}

void PanelEditPhoto::CloseCorrection()
{
    FreePreview();
    mode = EDIT_GRID;
    layer = 0;
    SelectPhoto(editIndex);
    // SelectPhoto has just pushed the frame while the correction panel is still up. It comes off
    // here and is pushed again by PlaceFrame once that panel is gone.
    if (ui)
        ui->RemovePanel(framePanel, 0);
    ShowCopiesLabels(0);
    ShowMatchingMark(0);
    if (ui)
        ui->RemovePanel(UI_PANEL_CORRECTION, 0);
    PlaceFrame(true);
    UpdateNavButtons();
    if (ui)
        ui->Paint(nullptr, 0);
}
