// The select-photo panel.
#include "app/panels/PanelSelectPhoto.h"

#include <cstdio>
#include <cstring>

#include "common/DibSurface.h"
#include "common/Rect.h"
#include "common/Result.h"
#include "photos/DrawThumbnail.h"
#include "photos/PhotoList.h"
#include "photos/ThumbnailCache.h"
#include "common/Strings.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/UserFolders.h"
#include "platform/WindowMessages.h"
#include "ui/PreviewDialogs.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace
{
// PrepareLoad greys these out before a run, and Show does the same while a start list waits.
// UpdateNavButtons sets their states again from the list and the top row, so a control added here
// needs a matching line there or it stays disabled after a load.
const int kBusyControls[] = {kScrollRowUp, kScrollPageUp, kScrollRowDown, kScrollPageDown,
                             CMD_EXIT,     CMD_CONFIG,    CMD_HELP,       CMD_NEXT,
                             CMD_BACK};

// Edges are compared inclusively, so rectangles that merely share a border count as touching: one
// ending at x = 100 and one starting at x = 100 pass. At worst a neighbouring thumbnail is drawn
// once more.
bool Touches(const RECT& a, const RECT& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Where DrawThumbnail puts a picture of this size in the cell: centred, as it draws it.
RECT CentredIn(const RECT& cell, int width, int height)
{
    // A 120 x 160 picture in a 200 x 200 cell at the origin gets left = (200 - 120) / 2 = 40 and
    // top = (200 - 160) / 2 = 20. A picture larger than its cell gives a negative offset and
    // sticks out on both sides.
    const int left = cell.left + ((cell.right - cell.left) - width) / 2;
    const int top = cell.top + ((cell.bottom - cell.top) - height) / 2;
    return RECT{left, top, left + width, top + height};
}
} // namespace

PanelSelectPhoto::PanelSelectPhoto(PanelContext& context, const PanelRequest& request)
    : Panel(context, request.id, request.helpTopic), loaderView(context.host)
{
    // A virtual call inside a constructor runs this class's own version, even when a derived panel
    // is being built. A derived panel with a different grid has to set it up again in its own
    // constructor.
    SetGridLayout(ctx.app.userConfigs.DisplayThumbnailSize);
    // Files the start file already put into the list count as added.
    const std::vector<PhotoFileRecord>& records = ctx.app.startFileRecords;
    // Records and photos are matched by position, and the loop ends at the shorter of the two:
    // with 10 records and 7 photos in the list, the first 7 are marked.
    for (size_t i = 0; i < records.size() && i < size_t(ctx.photos.Count()); ++i)
        sources.MarkAdded(records[i]);
    // The records are spent here, so a select-photo panel built later does not mark them a second
    // time.
    ctx.app.startFileRecords.clear();
}

PanelSelectPhoto::~PanelSelectPhoto()
{
    // A run still going writes into this panel's job: it ends before the job goes.
    if (job.running.load() != 0) {
        // The stop request comes first so that Finish, which waits for the thread, does not have
        // to sit through the rest of the files.
        ctx.photoLoader.RequestStop();
        ctx.photoLoader.Finish(&ctx.photos);
    }
    ctx.photos.FreePageThumbnails(-1, columns, rows);
}

void PanelSelectPhoto::SetGridLayout(int displayThumbnailSize)
{
    // The table entry decides the UI panel number as well as the columns and rows, so SetState and
    // the label calls address the right grid only after this has run.
    const SelectPhotoGridTable& t = SelectPhotoGridFor(displayThumbnailSize);
    panelNumber = t.uiPanel;
    columns = t.columns;
    rows = t.rows;
    const int n = MakeGridCells(t, cells, kMaxGridCells);
    // The bounds run from the first cell's top left to the last cell's bottom right, which relies
    // on the cells being in reading order. OnLoaderPage repaints this rectangle.
    gridBounds = RECT{cells[0].left, cells[0].top, cells[n - 1].right, cells[n - 1].bottom};
    topRow = 0;
}

PageGeometry PanelSelectPhoto::Geometry() const
{
    // Built afresh on each call, so paging follows the current photo count without a stored copy
    // that would have to be kept in step.
    return PageGeometry{ctx.photos.Count(), columns, rows};
}

bool PanelSelectPhoto::HasNextStep() const
{
    return ctx.app.flowTable[id].next != -1;
}

bool PanelSelectPhoto::PrinterModelKnown() const
{
    return ctx.printerTables.words.modelKnown != 0;
}

void PanelSelectPhoto::SetState(int control, int state, int redraw)
{
    // Without a UI the call does nothing, which lets the panel's logic run with no window behind
    // it.
    if (ui)
        ui->SetControlState(panelNumber, control, state, redraw);
}

PhotoScanSettings PanelSelectPhoto::ScanSettings() const
{
    PhotoScanSettings s;
    s.fileExtension = ctx.app.fileExtension;
    s.minimumWidth = ctx.app.userConfigs.MinimumThumbnailSizeX;
    s.minimumHeight = ctx.app.userConfigs.MinimumThumbnailSizeY;
    s.sortKind = ctx.app.userConfigs.ThumbnailSortKind;
    s.sortOrder = ctx.app.userConfigs.ThumbnailSortOrder;
    return s;
}

void PanelSelectPhoto::EnableSourceButtons()
{
    SetState(UI_SELECT_ADD_FOLDER, UI_NORMAL);
    SetState(UI_SELECT_SCAN, UI_NORMAL);
    // The card button comes back only if Show found it usable; otherwise it keeps the state that
    // MemoryCardButtonState gave it.
    if (cardButtonState == UI_NORMAL)
        SetState(UI_SELECT_MEMORY_CARD, UI_NORMAL);
}

void PanelSelectPhoto::Show()
{
    ctx.photos.FreePageThumbnails(-1, columns, rows);
    UpdateNavButtons();
    UpdateScrollIndicator();
    clipRect = RECT{};
    drawFailed = 0;
    layer = 0;
    fullRepaint = false;
    overlayShown = false; // showing the panel replaces the whole stack
    AppState& s = ctx.app;
    if (s.flowTable[PANEL_EDITPHOTO].back != -1)
        s.defaultControlStates[1] = UI_NORMAL;
    // The panel's own step is lit, also after a click on it took the light away.
    SetState(UI_STEP_SELECT, UI_FOCUS);
    SetState(UI_STEP_EDIT, s.defaultControlStates[2]);
    SetState(UI_STEP_LAYOUT, s.defaultControlStates[3]);
    // An unknown printer model disables the print step whatever its default state says.
    SetState(UI_STEP_PRINT, PrinterModelKnown() ? s.defaultControlStates[5] : UI_DISABLE);
    cardButtonState = MemoryCardButtonState();
    SetState(UI_SELECT_MEMORY_CARD, cardButtonState);
    // Start photos that are still waiting mean that LoadStartupPaths has yet to run. Until then
    // the source buttons are hidden and the commands disabled, so no second load can be started
    // from them.
    const bool startList = s.startPhotoCount > 0 && s.startPhotos != nullptr;
    if (startList) {
        for (int c = UI_SELECT_ADD_FOLDER; c <= UI_SELECT_CLEAR_ALL; ++c)
            SetState(c, UI_INVISIBLE);
        for (int c : kBusyControls)
            if (c != CMD_BACK)
                SetState(c, UI_DISABLE);
    } else {
        EnableSourceButtons();
    }
    ShowPhotoNumbers(0);
    // The callback holds this panel's pointer, so the panel must outlive its use by the UI.
    if (ui)
        ui->ShowPanel(panelNumber, 1, [this](DibSurface* canvas, intptr_t) { PaintGrid(canvas); });
    if (startList) {
        layer = 1;
        if (ui)
            ui->PushPanel(UI_PANEL_LOADING, 1);
        overlayShown = true;
        ctx.host.SetPanelTimer(1013, 100);
    }
}

void PanelSelectPhoto::PaintGrid(DibSurface* canvas)
{
    drawFailed = 0;
    if (canvas == nullptr || canvas->dc == nullptr)
        return;
    const int first = topRow * columns;
    const int count = ctx.photos.Count();
    // A rectangle with no width and no height, which is what Paint leaves behind, means no
    // clipping, and the whole page is drawn.
    const bool clipped = !(clipRect.left == clipRect.right && clipRect.top == clipRect.bottom);
    for (int k = 0; k < columns * rows && first + k < count; ++k) {
        PhotoEntry& p = ctx.photos[first + k];
        if (clipped) {
            // A quarter turn swaps the sides: a 160 x 120 thumbnail at 90 degrees covers 120 x
            // 160. Testing the unturned size against the clip could skip a picture that reaches
            // into it.
            const bool turned = p.rotation == 90 || p.rotation == 270;
            const RECT at = CentredIn(cells[k], turned ? p.thumbnailHeight : p.thumbnailWidth,
                                      turned ? p.thumbnailWidth : p.thumbnailHeight);
            if (!Touches(at, clipRect))
                continue;
        }
        int32_t size[2] = {p.thumbnailWidth, p.thumbnailHeight};
        // One failed picture does not end the page. The flag is kept and the remaining cells are
        // still drawn; Paint decides whether to tell the user.
        if (DrawThumbnail(canvas->dc, cells[k], p.rotation, size, p.cachePath, p.path,
                          p.cameraOrientation, &p.displayPicture) != 0)
            drawFailed = 1;
    }
}

void PanelSelectPhoto::Paint(const RECT* clip)
{
    // The clip reaches PaintGrid through this member, since the paint callback has no parameter
    // for it. It is emptied again at the end, so paints that go straight to the UI draw the full
    // page.
    clipRect = clip ? *clip : RECT{};
    if (ui == nullptr)
        return;
    // Scrolling and loader pages set this flag for a single paint. It is tested before the loading
    // state, so a page asked for by the loader takes this branch too.
    if (fullRepaint) {
        ui->Paint(clip, 0);
        fullRepaint = false;
    } else if (IsLoading()) {
        // The UI repaints everything during a run, but clipRect still holds the caller's clip, so
        // PaintGrid skips thumbnails outside it.
        ui->Paint(nullptr, 0);
        if (drawFailed && !drawFailureShown) {
            // Set before the message is asked, because showing the message can bring on another
            // paint through this same branch.
            drawFailureShown = true;
            ShowMessage(MSG_ERROR);
        }
    } else {
        ui->Paint(clip, ctx.app.painting.load());
    }
    clipRect = RECT{};
}

int PanelSelectPhoto::OnEvent(PanelEvent& event)
{
    if (event.Kind() == EVENT_LOADERDONE) {
        // The event carries the address of the job's done word, not of the job. The word is
        // checked for 1 first, and then FromDoneAddress gets back to the job that contains it.
        const auto* done = reinterpret_cast<const std::atomic<int>*>(event.pointer);
        if (done != nullptr && done->load() == 1)
            OnLoaderFinished(PhotoLoaderJob::FromDoneAddress(event.pointer));
        return 1;
    }
    if (event.Kind() == EVENT_LOADERPAGE) {
        OnLoaderPage(reinterpret_cast<PhotoLoaderJob*>(event.pointer));
        return 1;
    }
    // With no photos, Next is taken here and goes no further, so the wizard cannot leave the panel
    // with an empty list.
    if (event.Has(EVENT_COMMAND | EVENT_CLICKED) && event.Control() == CMD_NEXT &&
        ctx.photos.Empty())
        return 1;
    if (event.IsShortcutCommand() && ui && ui->GetTopPanel() == UI_PANEL_LOADING)
        return 1;
    // Only answers that belong to an ended load continue it. The passed-over message can also
    // appear when AddFolder loaded nothing; finishAfterMessage is then false and the answer falls
    // through to the general case below.
    if ((event.IsAnswerTo(MSG_FILES_SKIPPED) || event.IsAnswerTo(MSG_FILES_PASSED_OVER)) &&
        finishAfterMessage) {
        if (!AskNextLoadReport()) {
            finishAfterMessage = false;
            CompleteLoad();
        }
        return 1;
    }
    if (event.IsAnswerTo(MSG_CLEAR_ALL)) {
        if (event.Control() == UI_MSG_BUTTON1)
            ClearAll();
        return 1;
    }
    if (OnTwainEvent(event))
        return 1;
    // This general case must stay below the specific answers. Placed higher, it would swallow the
    // confirmation of MSG_CLEAR_ALL and the answers that carry a load to its end.
    if (event.IsControlEvent() && event.Has(EVENT_CLICKED) && event.Value() != 0 &&
        (event.Control() == UI_MSG_BUTTON1 || event.Control() == UI_MSG_BUTTON2))
        return 1; // the answer to a message that asks nothing more
    // The base class has the first say on what remains; the switch sees only events it did not
    // take.
    if (Panel::OnEvent(event))
        return 1;
    if (!event.Has(EVENT_CLICKED | EVENT_COMMAND))
        return 1;
    const int c = event.Control();
    switch (c) {
    case UI_SELECT_ADD_FOLDER:
        AddFolderFromDialog();
        break;
    case UI_SELECT_MEMORY_CARD:
        AddFromMemoryCard();
        break;
    case UI_SELECT_SCAN:
        AcquireFromTwain();
        break;
    case UI_SELECT_CLEAR_ALL:
        AskClearAll();
        break;
    case UI_LOADING_STOP:
        ctx.photoLoader.RequestStop();
        break;
    default:
        HandlePagingClick(c, event.Value());
        break;
    }
    return 1;
}

bool PanelSelectPhoto::HandlePagingClick(int control, int value)
{
    if (control >= kScrollRowUp && control <= kScrollRowDown)
        ScrollPage(control);
    else if (control == UI_WHEEL_CONTROL)
        ScrollByWheel(static_cast<int16_t>(value & 0xFFFF));
    else if (control >= kFirstTenthButton && control < kFirstTenthButton + 10)
        ScrollToPosition(control);
    else
        return false;
    return true;
}

void PanelSelectPhoto::SetPagingButtons()
{
    // Both up buttons depend on the top row not being 0, both down buttons on it being below the
    // last possible top row. When everything fits on one page, all four are disabled.
    const int maxTop = MaxTopRow(Geometry());
    SetState(kScrollRowUp, topRow != 0 ? UI_NORMAL : UI_DISABLE);
    SetState(kScrollPageUp, topRow != 0 ? UI_NORMAL : UI_DISABLE);
    SetState(kScrollPageDown, topRow < maxTop ? UI_NORMAL : UI_DISABLE);
    SetState(kScrollRowDown, topRow < maxTop ? UI_NORMAL : UI_DISABLE);
}

void PanelSelectPhoto::AddFolderFromDialog()
{
    AppState& s = ctx.app;
    const int minimum[2] = {s.userConfigs.MinimumThumbnailSizeX, s.userConfigs.MinimumThumbnailSizeY};
    char folder[kPathBytes] = {};
    int confirmed = 0, include = 0;
    const int r = ShowGetFolderDialog(folder, sizeof folder, &confirmed, &include,
                                      s.strings[STR_PROGRAMTITLE], s.strings[STR_GETFOLDERTITLE],
                                      s.strings[STR_GETFOLDERNESTCHECKBOX], s.fileExtension,
                                      minimum, s.getFolderPath);
    if (r != 0) {
        // A folder the program cannot take whole (never cut to another folder).
        ShowMessageBox(s.errorStrings[ERRSTR_GETFOLDER], s.strings[STR_PROGRAMTITLE],
                       MessageBoxIcon::Stop);
        return;
    }
    // A cancelled dialog returns 0 with confirmed still 0, and nothing happens. A nonzero result
    // is the failure handled above.
    if (confirmed)
        AddFolder(folder, include, 1); // files that could not be read are reported (49)
}

int PanelSelectPhoto::AddFolder(const char* path, int recursive, int reportFailures)
{
    AppState& s = ctx.app;
    const std::string folder = TrimFolderSeparator(path ? path : "");
    // The extra byte is the terminator, which the memcpy below copies too. A path that does not
    // fit is refused before anything is changed.
    if (folder.size() + 1 > sizeof(s.getFolderPath)) {
        ShowMessageBox(s.errorStrings[ERRSTR_GETFOLDER], s.strings[STR_PROGRAMTITLE],
                       MessageBoxIcon::Stop);
        return MSG_ERROR;
    }
    ctx.host.SetCursor(PanelCursor::Wait);
    // Kept as the folder the dialog is given next time, even if this add turns out to bring
    // nothing new.
    std::memcpy(s.getFolderPath, folder.c_str(), folder.size() + 1);
    const PhotoScanSettings settings = ScanSettings();
    if (sources.IsAlreadyAdded(folder.c_str(), recursive != 0, settings) == 1) {
        ctx.host.SetCursor(PanelCursor::Arrow);
        ShowMessage(MSG_NOTHING_NEW);
        return MSG_NOTHING_NEW;
    }
    ctx.host.SetCursor(PanelCursor::Arrow);
    auto files = std::make_unique<PhotoFileList>();
    // The false leaves the new files unmarked, unlike the walk in LoadStartupPaths, which marks
    // them at once. The loader is given the source set through the job.
    sources.ExportNew(folder.c_str(), recursive != 0, files.get(), false, settings);
    PhotoSourceSet::PassedOver passed = sources.LastScanPassedOver();
    if (files->Count() == 0) {
        // Files that are there but were not taken are told as such, never as no photos.
        if (passed.Total() > 0) {
            AskPassedOver(&passed);
            return MSG_FILES_PASSED_OVER;
        }
        ShowMessage(MSG_NO_PHOTO);
        return MSG_NO_PHOTO;
    }
    // Held until the run ends, when AskNextLoadReport tells it. AbandonLoad drops it if the run
    // cannot start.
    passedOver = passed;
    PrepareLoad();
    return StartLoad(std::move(files), reportFailures) ? 0 : MSG_ERROR;
}

void PanelSelectPhoto::PrepareLoad()
{
    const bool wasEmpty = ctx.photos.Empty();
    for (int c : kBusyControls)
        SetState(c, UI_DISABLE);
    if (ui)
        ui->Paint(nullptr, 0);
    // New photos join at the end, so the last page is brought up first. For this code ScrollPage
    // leaves the buttons alone; otherwise it would enable what was just disabled.
    if (!wasEmpty)
        ScrollPage(kScrollLastPage);
    // Still needed after the scroll, because ScrollPage returns early when the last page is
    // already showing, or may not be called at all.
    ClearPhotoNumbers(1);
    ctx.document.Reset();
}

bool PanelSelectPhoto::StartLoad(std::unique_ptr<PhotoFileList> files, int reportFailures,
                                 int source)
{
    AppState& s = ctx.app;
    const PhotoScanSettings settings = ScanSettings();
    if (source == PHOTO_SOURCE_FILE)
        files->Sort(SortKindOfSetting(settings.sortKind), GetSortDescending(settings));
    // The job below holds plain pointers into this list, so the panel keeps it alive until the run
    // has ended. Sorting has to come before, while no one reads the entries.
    runFiles = std::move(files);
    job.reportFailures = reportFailures;
    job.source = source;
    job.view = &loaderView;
    job.panelId = id;
    job.files = runFiles->Entries();
    job.fileCount = runFiles->Count();
    job.fileList = runFiles.get();
    job.cells = cells;
    job.cellsPerPage = columns * rows;
    // One size serves for the whole run, taken from the first cell.
    job.cellWidth = cells[0].right - cells[0].left;
    job.cellHeight = cells[0].bottom - cells[0].top;
    job.gridBounds = gridBounds;
    job.sources = &sources;
    job.cache = &s.thumbnailCache;
    job.selectPhotoCount = s.userConfigs.SelectPhotoCount;
    job.display.countX = s.fileCountDisplay.x;
    job.display.countY = s.fileCountDisplay.y;
    job.display.bar = s.fileCountDisplay.bar;
    job.display.barColor = s.fileCountDisplay.barColor;
    job.display.font.height = 14;
    CopyString(job.display.font.face, sizeof job.display.font.face, s.standardFontName);
    layer = 1;
    drawFailureShown = false;
    if (ui)
        ui->PushPanel(UI_PANEL_LOADING, 1);
    overlayShown = true;
    if (ctx.photoLoader.Start(&job, &ctx.photos) != 0) {
        AbandonLoad();
        return false;
    }
    return true;
}

void PanelSelectPhoto::AbandonLoad()
{
    passedOver = PhotoSourceSet::PassedOver{};
    // IsLoading reads this word, so it must be 0 before the repaints below, or Paint would still
    // treat the panel as loading.
    job.running.store(0);
    runFiles.reset();
    job.fileList = nullptr;
    layer = 0;
    if (overlayShown && ui)
        ui->RemovePanel(UI_PANEL_LOADING, 1);
    overlayShown = false;
    UpdateNavButtons();
    UpdateScrollIndicator();
    EnableSourceButtons();
    ShowPhotoNumbers(1);
    ShowMessage(MSG_ERROR);
}

void PanelSelectPhoto::OnLoaderPage(PhotoLoaderJob* loaderJob)
{
    // A late event from some other panel's job is ignored, and its loader is not released here.
    if (loaderJob != &job)
        return;
    if (ui) {
        fullRepaint = true;
        Paint(&gridBounds);
    }
    // Called after the paint, so the loader goes on only once the page is fresh, and also without
    // a UI, where it would otherwise be left waiting.
    job.PageCleared();
}

void PanelSelectPhoto::OnLoaderFinished(PhotoLoaderJob* finished)
{
    if (finished != &job)
        return;
    // Waits for the thread and publishes the new count.
    ctx.photoLoader.Finish(&ctx.photos);
    job.running.store(0);
    layer = 0;
    runFiles.reset();
    job.fileList = nullptr;
    // Failures are told only if the caller asked for it: a start list that did not come from the
    // command line passes 0 and stays quiet.
    reportSkipped = job.failed.load() != 0 && job.reportFailures != 0;
    if (AskNextLoadReport()) {
        // The wizard moves on once the user has read what was left out.
        finishAfterMessage = true;
        return;
    }
    CompleteLoad();
}

void PanelSelectPhoto::AskPassedOver(PhotoSourceSet::PassedOver* passed)
{
    ctx.SetMessageNumbers(MSG_FILES_PASSED_OVER,
                          {passed->tooSmall, passed->tooNarrow, passed->notAPhoto});
    *passed = PhotoSourceSet::PassedOver{};
    ShowMessage(MSG_FILES_PASSED_OVER);
}

// Each call spends the report it asks. With 2 unreadable files and 3 passed over, the first call
// asks 49, the answer to it brings 68, and the answer to that finds nothing left, so OnEvent calls
// CompleteLoad.
bool PanelSelectPhoto::AskNextLoadReport()
{
    if (reportSkipped) {
        reportSkipped = false;
        ShowMessage(MSG_FILES_SKIPPED);
        return true;
    }
    if (passedOver.Total() > 0) {
        AskPassedOver(&passedOver);
        return true;
    }
    return false;
}

void PanelSelectPhoto::CompleteLoad()
{
    AppState& s = ctx.app;
    const bool any = !ctx.photos.Empty();
    // A value of -1 is the ordinary load: with photos in the list the wizard moves to the next
    // step. Any other value is a request from program start and is cleared below, so it steers one
    // load only.
    const int requested = s.startPanel;
    if (requested == -1) {
        if (any) {
            PostToWindow(WM_PANEL_NEXT, static_cast<uintptr_t>(id), 0);
            return;
        }
    } else {
        s.startPanel = -1;
        if (any) {
            if (requested == PANEL_EDITPHOTO) {
                PostToWindow(WM_PANEL_NEXT, static_cast<uintptr_t>(id), 0);
                return;
            }
            if (requested == PANEL_SELECTLAYOUT || requested == PANEL_PRINT) {
                PostToWindow(WM_PANEL_GOTO, static_cast<uintptr_t>(requested), 0);
                return;
            }
            if (requested == 0 && HasNextStep()) {
                PostToWindow(WM_PANEL_NEXT, static_cast<uintptr_t>(id), 0);
                return;
            }
        }
    }
    // Reached when the list is empty or the request leads nowhere from here, such as 0 with no
    // next step. The early returns above skip this clean-up and leave the overlay up while the
    // panel change is on its way.
    UpdateNavButtons();
    UpdateScrollIndicator();
    if (requested != -1)
        EnableSourceButtons();
    if (overlayShown && ui)
        ui->RemovePanel(UI_PANEL_LOADING, 1);
    overlayShown = false;
    ShowPhotoNumbers(1);
    if (ui)
        ui->Paint(nullptr, 0);
}

void PanelSelectPhoto::LoadStartupPaths()
{
    AppState& s = ctx.app;
    ctx.host.SetCursor(PanelCursor::Wait);
    auto files = std::make_unique<PhotoFileList>();
    const PhotoScanSettings settings = ScanSettings();
    PhotoSourceSet::PassedOver passed;
    // Photos named on the command line are reported as a folder add reports its files, and a
    // path there that names no file or folder counts as a file that is no photo.
    const bool commandLine = s.startPhotosFromCommandLine != 0;
    for (int i = 0; i < s.startPhotoCount && s.startPhotos != nullptr; ++i) {
        const std::string path = s.startPhotos[i];
        FsEntryInfo info;
        const bool exists = FsStat(path.c_str(), &info);
        // A trailing separator is what marks a folder. A folder named without one fails the isFile
        // test further down and, from the command line, counts as no photo.
        if (!path.empty() && path.back() == kPathSep) {
            if (commandLine && !(exists && info.isFolder)) {
                passed.Count(PhotoRefusal::NotAPhoto);
                continue;
            }
            // A folder: walked with its subfolders, every new photo marked as added.
            sources.ExportNew(TrimFolderSeparator(path).c_str(), true, files.get(), true, settings);
            passed.Add(sources.LastScanPassedOver());
            continue;
        }
        if (!exists || !info.isFile) {
            if (commandLine)
                passed.Count(PhotoRefusal::NotAPhoto);
            continue;
        }
        // A photo named again, or inside a folder named before it, is in the list once.
        if (commandLine && sources.IsAdded(path.c_str()))
            continue;
        PhotoFileRecord found{};
        std::snprintf(found.path, sizeof found.path, "%s", path.c_str());
        found.creationTime = FileTime::FromValue(info.creationTime);
        found.lastWriteTime = FileTime::FromValue(info.lastWriteTime);
        found.fileSize = FileTime::FromValue(info.size);
        PhotoFileRecord record{};
        PhotoProbeOutcome outcome;
        if (!ProbePhotoFile(&record, path.c_str(), found, settings, &outcome))
            passed.Count(outcome.refusal);
        else if (files->Append(record) == 0)
            sources.MarkAdded(record);
    }
    // The panel owns the array from here on. The null pointer and zero count also tell a later
    // Show that no start list is waiting.
    delete[] s.startPhotos;
    s.startPhotos = nullptr;
    s.startPhotoCount = 0;
    s.startPhotosFromCommandLine = 0;
    ctx.host.SetCursor(PanelCursor::Arrow);
    if (files->Count() > 0) {
        passedOver = passed;
        StartLoad(std::move(files), commandLine ? 1 : 0);
        return;
    }
    // Nothing to load: the controls and overlay that Show set for the start list are put back
    // before the reason is told.
    UpdateNavButtons();
    UpdateScrollIndicator();
    EnableSourceButtons();
    layer = 0;
    if (overlayShown && ui)
        ui->RemovePanel(UI_PANEL_LOADING, 1);
    overlayShown = false;
    if (ui)
        ui->Paint(nullptr, 0);
    if (passed.Total() > 0)
        AskPassedOver(&passed);
    else
        ShowMessage(MSG_NO_PHOTO);
}

// Only asks; the clearing itself is done by ClearAll once OnEvent receives the first button as the
// answer.
void PanelSelectPhoto::AskClearAll()
{
    if (!ctx.photos.Empty())
        ShowMessage(MSG_CLEAR_ALL);
}

void PanelSelectPhoto::ClearAll()
{
    AppState& s = ctx.app;
    ctx.document.Reset();
    ClearPhotoNumbers(1);
    ctx.photos.FreePageThumbnails(-1, columns, rows);
    // The thumbnail and cache calls are given the photo list, so they run before it is freed
    // below.
    ClearThumbnailCache(&s.thumbnailCache, &ctx.photos);
    // Without this, adding the same folder again would be answered with MSG_NOTHING_NEW although
    // the list is empty.
    sources.Clear();
    topRow = 0;
    // Show reads these defaults, so the later steps stay disabled when the panel is shown again,
    // not just now.
    for (int i = 2; i <= 5; ++i)
        s.defaultControlStates[i] = UI_DISABLE;
    SetState(UI_STEP_EDIT, UI_DISABLE, 1);
    SetState(UI_STEP_LAYOUT, UI_DISABLE, 1);
    SetState(UI_STEP_PRINT, UI_DISABLE, 1);
    ctx.photos.Free();
    // Follows the freeing of the list, because the button states are worked out from its count.
    UpdateNavButtons();
    UpdateScrollIndicator();
    if (ui)
        ui->Paint(nullptr, 0);
}

void PanelSelectPhoto::UpdateNavButtons()
{
    const bool any = !ctx.photos.Empty();
    SetState(CMD_BACK, UI_DISABLE);
    SetState(CMD_NEXT, any && HasNextStep() ? UI_NORMAL : UI_DISABLE);
    SetState(UI_SELECT_CLEAR_ALL, any ? UI_NORMAL : UI_DISABLE);
    SetPagingButtons();
    SetState(CMD_EXIT, UI_NORMAL);
    SetState(CMD_CONFIG, UI_NORMAL);
    SetState(CMD_HELP, UI_NORMAL);
}

void PanelSelectPhoto::UpdateScrollIndicator()
{
    const int k = ScrollIndicatorTenth(topRow, Geometry());
    // A negative tenth disables all ten buttons. Otherwise one is lit: 3 gives the fourth button
    // the focus and leaves the rest normal.
    for (int i = 0; i < 10; ++i)
        SetState(kFirstTenthButton + i, k < 0 ? UI_DISABLE : i == k ? UI_FOCUS : UI_NORMAL);
}

void PanelSelectPhoto::ShowPhotoNumbers(int redraw)
{
    // Cleared first because the last page may not fill the grid. With 5 columns, 4 rows, 23 photos
    // and top row 1, the labels run from 6 to 23 and the last two cells must be blank.
    ClearPhotoNumbers(redraw);
    if (ui == nullptr)
        return;
    const int first = topRow * columns;
    for (int k = 0; k < columns * rows && first + k < ctx.photos.Count(); ++k) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", first + k + 1);
        ui->SetControlText(panelNumber, UiGridLabelId(k), text, redraw);
    }
}

void PanelSelectPhoto::ClearPhotoNumbers(int redraw)
{
    if (ui == nullptr)
        return;
    for (int k = 0; k < columns * rows; ++k)
        ui->SetControlText(panelNumber, UiGridLabelId(k), "", redraw);
}

void PanelSelectPhoto::ScrollPage(int code)
{
    const int target = PageScrollTarget(code, topRow, Geometry());
    if (target == topRow)
        return;
    // The old row is kept because the thumbnails to free belong to the page being left, while the
    // numbers need the new top row.
    const int old = topRow;
    topRow = target;
    ShowPhotoNumbers(0);
    ctx.photos.FreePageThumbnails(old, columns, rows);
    fullRepaint = true;
    if (code != kScrollLastPage) {
        UpdateNavButtons();
        UpdateScrollIndicator();
    }
    Paint(nullptr);
    // The numbers set above are taken away again, since a load is about to add photos to this
    // page.
    if (code == kScrollLastPage)
        ClearPhotoNumbers(1);
}

void PanelSelectPhoto::ScrollByWheel(int delta)
{
    const int target = WheelScrollTarget(delta, topRow, Geometry());
    // A negative target means that the wheel does not move the page; it must not reach topRow,
    // from which photo indexes are computed.
    if (target < 0 || target == topRow)
        return;
    ctx.photos.FreePageThumbnails(topRow, columns, rows);
    topRow = target;
    ShowPhotoNumbers(0);
    fullRepaint = true;
    UpdateNavButtons();
    UpdateScrollIndicator();
    Paint(nullptr);
}

void PanelSelectPhoto::ScrollToPosition(int button)
{
    const int target = TenthScrollTarget(button, Geometry());
    // A negative target leaves the page as it is. There is no test for an unchanged row, so a
    // click on the lit tenth repaints the page.
    if (target < 0)
        return;
    topRow = target;
    ctx.photos.FreePageThumbnails(-1, columns, rows);
    ShowPhotoNumbers(0);
    fullRepaint = true;
    UpdateNavButtons();
    UpdateScrollIndicator();
    Paint(nullptr);
}
