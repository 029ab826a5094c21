// The select-photo panel: the photo list as a grid of thumbnails with paging, adding a folder
// through the folder dialog with preview, clearing all photos, and every add run by the photo
// loader behind a loading overlay with a stop button. The edit-photo panel builds on it.
#pragma once

#include <functional>
#include <memory>

#include "app/panels/Panel.h"
#include "app/panels/PanelLoaderView.h"
#include "app/panels/PhotoPanelRules.h"
#include "photos/PhotoFileList.h"
#include "photos/PhotoLoader.h"
#include "photos/TwainAcquire.h"

class DibSurface;
class DriveSelectDlg;

// Controls of the select-photo grids and the loading overlay.
constexpr int UI_SELECT_ADD_FOLDER = 1200;
constexpr int UI_SELECT_MEMORY_CARD = 1201;
constexpr int UI_SELECT_SCAN = 1202;
constexpr int UI_SELECT_CLEAR_ALL = 1203;
constexpr int UI_LOADING_STOP = 1500;
constexpr int UI_STEP_SELECT = 10;
constexpr int UI_STEP_EDIT = 11;
constexpr int UI_STEP_LAYOUT = 12;
constexpr int UI_STEP_PRINT = 13;

// Messages the photo panels ask.
constexpr int MSG_CLEAR_ALL = 36;
constexpr int MSG_NO_PHOTO = 47;
constexpr int MSG_NOTHING_NEW = 48;
constexpr int MSG_FILES_SKIPPED = 49;
constexpr int MSG_ERROR = 50;
constexpr int MSG_FILES_PASSED_OVER = 68; // how many files were not taken, and why

class PanelSelectPhoto : public Panel
{
  public:
    PanelSelectPhoto(PanelContext& context, const PanelRequest& request);
    ~PanelSelectPhoto() override;

    void Show() override;
    int OnEvent(PanelEvent& event) override;
    void Paint(const RECT* clip) override;
    void LoadStartupPaths() override;

    virtual void AddFolderFromDialog();
    virtual void AddFromMemoryCard();
    virtual void AcquireFromTwain();
    virtual void AskClearAll();
    virtual void ClearAll();
    virtual void SetGridLayout(int displayThumbnailSize);
    virtual void UpdateNavButtons();
    virtual void ScrollPage(int code);
    virtual void ScrollByWheel(int delta);
    virtual void ScrollToPosition(int button);

    // The common folder add: 0 when a load started, else the message asked (47, 48, 50).
    int AddFolder(const char* path, int recursive, int reportFailures);
    // The end of a loader run (its `done` word was 1): publishes the count, reports skipped
    // files, then completes: moves on, or back to the idle grid.
    void OnLoaderFinished(PhotoLoaderJob* job);
    void CompleteLoad();
    void UpdateScrollIndicator();
    void ShowPhotoNumbers(int redraw);
    void ClearPhotoNumbers(int redraw);

    int TopRow() const { return topRow; }
    bool IsLoading() const { return job.running.load() != 0; }
    int Columns() const { return columns; }
    int Rows() const { return rows; }
    const RECT& Cell(int k) const { return cells[k]; }

  protected:
    PageGeometry Geometry() const;
    bool HasNextStep() const;
    bool PrinterModelKnown() const;
    void SetState(int control, int state, int redraw = 0);
    // Starts the prepared file list as a run; false (and the panel idle) when it cannot start.
    // Files are sorted by the settings; scanned images keep their order.
    bool StartLoad(std::unique_ptr<PhotoFileList> files, int reportFailures,
                   int source = PHOTO_SOURCE_FILE);
    // Before a run: paging and commands off, a fresh last page, no numbers, no document.
    void PrepareLoad();
    // The answers to the scanner's messages and the source buttons refused while a scan runs;
    // true when the event was taken.
    bool OnTwainEvent(PanelEvent& event);
    // Back to idle after a run that could not start: overlay off, controls back, message 50.
    void AbandonLoad();
    // Message 68 with the counts of the files not taken; the counts are then spent.
    void AskPassedOver(PhotoSourceSet::PassedOver* passed);
    // The reports of an ended load, one message at a time: files that could not be read (49),
    // then files passed over (68). True when one was asked.
    bool AskNextLoadReport();
    void EnableSourceButtons();
    void PaintGrid(DibSurface* canvas);
    // The loader asks for a fresh grid page: repaint the grid, then let the loader go on.
    void OnLoaderPage(PhotoLoaderJob* loaderJob);
    PhotoScanSettings ScanSettings() const;
    // Paging clicks (rows and pages, the wheel, the tenths): true when the control was one.
    bool HandlePagingClick(int control, int value);
    // Row and page buttons by the top row.
    void SetPagingButtons();
    // The memory-card button: shown when the photo-device library lists a device.
    int MemoryCardButtonState() const;
    // The drive choice of the card add: 1 (OK) with the chosen drive ("E:") in result.
    int ChooseCardDrive(const char* letters, int count, char* result, size_t resultSize);

    int topRow = 0;
    RECT cells[kMaxGridCells] = {};
    int columns = 5;
    int rows = 4;
    RECT gridBounds = {};
    RECT clipRect = {};
    bool fullRepaint = false;
    int drawFailed = 0;
    // Message 50 is asked once per run, so that its repaint cannot ask it again.
    bool drawFailureShown = false;
    int cardButtonState = 16;
    bool overlayShown = false;
    bool finishAfterMessage = false;
    // What the load now running is to report when it ends.
    bool reportSkipped = false;
    PhotoSourceSet::PassedOver passedOver;
    PhotoSourceSet sources;
    PhotoLoaderJob job;
    PanelLoaderView loaderView;
    std::unique_ptr<PhotoFileList> runFiles;
    class TwainHost;
    TwainPanelState twainState;
};

// Answers the drive choice of the card add instead of the user when set (tests).
void SetDriveSelectAnswer(std::function<int(DriveSelectDlg&)> answer);
