// The file and folder dialogs with a picture preview. The open-file dialog shows the selected
// file's picture in a 130 x 130 box beside the file list; the folder dialog shows up to four
// photos of the selected folder in a 260 x 260 box, found by a worker thread, and carries a
// check box for including subfolders. Both are our own Qt dialogs (never the desktop's), and
// their logic lives in plain classes so that flows and tests can drive them without widgets:
// a process-wide answer hook replaces the widgets when it is set.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "common/DibImage.h"
#include "platform/Types.h"

class DrawTarget;

constexpr int kPreviewPictures = 4;
constexpr int kPreviewCellSide = 120;
constexpr int kPreviewMargin = 5;
constexpr int kPreviewGap = 10;
constexpr int kFolderPreviewSide = 260; // all four cells
constexpr int kFilePreviewSide = 130;   // the first cell only
constexpr int kSubfolderBoxId = 200;

// The pictures of one preview: each scaled to fit 120 x 120; the first empty path ends the list.
struct PreviewPictureSet {
    std::array<DibImage, kPreviewPictures> pictures{};
    std::array<SIZE, kPreviewPictures> pictureSizes{};
    std::array<std::string, kPreviewPictures + 1> picturePaths;

    int Count() const;
    // Frees the pixel and mask buffers of all four pictures and empties the paths.
    void Free();
};

// The state the dialog and its preview worker share. The worker fills a set of its own and
// publishes it under `lock` when its walk ends, so painting never meets a half-made picture.
struct PreviewState {
    PreviewState() = default;
    ~PreviewState();
    PreviewState(const PreviewState&) = delete;
    PreviewState& operator=(const PreviewState&) = delete;

    mutable std::mutex lock; // guards `shown`
    PreviewPictureSet shown;

    std::string currentFolder;
    std::string dialogCaption;
    std::string startFolder;
    std::string extensionList;     // photo extensions, each ended by ';'
    const int* minimumSize = nullptr; // {width, height}; null takes no pictures
    int* includeSubfolders = nullptr; // the check box's value; null outside the folder dialog

    std::atomic<bool> workerRunning{false};
    std::atomic<bool> stopRequested{false};
    std::thread worker;

    // Asked (from the worker) when a walk that was not stopped has published its pictures.
    std::function<void()> repaint;
    // Called by the worker before it looks at each folder entry (instrumentation for tests).
    std::function<void(const std::string& entry)> onWalkEntry;
    // Workers alive now, the most ever alive at once, and started in all.
    std::atomic<int> liveWorkers{0};
    std::atomic<int> peakWorkers{0};
    std::atomic<int> startedWorkers{0};
};

// 1 when the name's text after its last '.' equals, ignoring case, an item of the list that is
// ended by ';'. A name without a dot, or a list item after the last ';', never matches.
int IsPreviewExtension(const PreviewState& state, const char* name);
// Reads the file scaled into 120 x 120 as picture `count` of the set when it passes the size
// rule; count then grows by one. Nothing without a minimum size or when the set is full.
void AddFolderPreviewPicture(const PreviewState& state, PreviewPictureSet* set, const char* path,
                             int* count);
// Walks the folder for pictures until four are found or a stop is requested (checked before
// every entry). Hidden entries are skipped and folder links are never followed.
void WalkPreviewFolder(PreviewState& state, PreviewPictureSet* set, const std::string& folder,
                       int* count, bool recurse);
// The worker: walks its own copy of the folder (its subfolders too when recurse is set),
// publishes what it found, asks a repaint unless stopped, and clears the running flag.
void FolderPreviewThread(PreviewState* state, std::string folder, bool recurse);
// Ends a running worker (stop flag, then join) and starts a new one on the folder; the
// subfolder choice is read here, on the calling thread.
void RestartFolderPreview(PreviewState& state, const std::string& folder);
// Ends a running worker and waits for it.
void StopFolderPreview(PreviewState& state);
// The open-file dialog's single picture, into picture 0 of the shown set.
void LoadPreviewThumbnail(PreviewState& state, const char* path);

// Where picture `index` of the given scaled size is drawn in the preview box: a picture wider
// than high is 120 wide at the cell's top left, any other 120 high and centred across.
RECT PreviewCellRect(int index);
RECT PreviewPictureRect(int index, int width, int height);
// Draws the shown pictures into a preview box's target (origin at the box's top left).
void PaintPreview(DrawTarget* dc, const PreviewState& state);

// A chosen folder as the dialogs hand it on: a trailing '/' is dropped, the root stays "/".
std::string TrimFolderSeparator(const std::string& path);

// The folder dialog's logic. Each call of ShowGetFolderDialog makes one.
class GetFolderDialog
{
  public:
    struct Setup {
        std::string caption;
        std::string titleText; // above the folder tree
        std::string checkBoxText;
        std::string extensionList;
        const int* minimumSize = nullptr;
        std::string startFolder;
    };
    explicit GetFolderDialog(Setup setup);
    ~GetFolderDialog();
    GetFolderDialog(const GetFolderDialog&) = delete;
    GetFolderDialog& operator=(const GetFolderDialog&) = delete;

    // The dialog opens: the start folder becomes the selection and its previews start.
    void OnInitialized();
    // The tree's selection changed to a folder; an empty path keeps the previous folder.
    void OnSelectionChanged(const std::string& path);
    // The subfolder box was clicked: its state is kept and the previews start again.
    void OnSubfolderBoxClicked(bool checked);
    // The dialog closes: the worker is ended and waited for, and the pictures freed.
    void OnClosed();

    PreviewState& State() { return state_; }
    const Setup& GetSetup() const { return setup_; }
    const std::string& CurrentFolder() const { return state_.currentFolder; }
    bool IncludeSubfolders() const { return includeSubfolders_ != 0; }
    // Blocks until no walk runs (a generous bound in milliseconds); true when none runs.
    bool WaitForPreview(int timeoutMs);

  private:
    Setup setup_;
    PreviewState state_;
    int includeSubfolders_ = 0;
    bool closed_ = false;
};

// Answers of the dialogs.
constexpr int kDialogConfirmed = 1;
constexpr int kDialogCancelled = 0;

// While set, the folder dialog is not shown: the hook gets its logic (already initialised) and
// answers kDialogConfirmed (the current folder is chosen) or kDialogCancelled.
using GetFolderDialogAnswer = std::function<int(GetFolderDialog&)>;
void SetGetFolderDialogAnswer(GetFolderDialogAnswer hook);

// The folder dialog. result gets the chosen folder when it fits (resultSize bytes with the
// terminator); confirmed and includeSubfolders are 1 or 0. 0, or ERR_FAILED when the chosen
// folder does not fit the result (then nothing is confirmed and nothing is cut).
int ShowGetFolderDialog(char* result, size_t resultSize, int* confirmed, int* includeSubfolders,
                        const char* caption, const char* titleText, const char* checkBoxText,
                        const char* extensionList, const int* minimumSize, const char* startFolder);

// The open-file dialog's logic.
class OpenFileDialog
{
  public:
    OpenFileDialog() = default;
    ~OpenFileDialog();
    OpenFileDialog(const OpenFileDialog&) = delete;
    OpenFileDialog& operator=(const OpenFileDialog&) = delete;

    void OnInitialized();
    // A file was selected: names ending in .jpg, .bmp, .tif or .png (any case) are previewed;
    // any other leaves the preview as it was.
    void OnSelectionChanged(const char* path);
    void OnClosed();
    PreviewState& State() { return state_; }

    std::string chosen; // set by the answer hook or the widgets on confirmation

  private:
    PreviewState state_;
};

using OpenFileDialogAnswer = std::function<int(OpenFileDialog&)>;
void SetOpenFileDialogAnswer(OpenFileDialogAnswer hook);

// The open-file dialog: 0 with confirmed 1 and the path when a file was chosen, 0 with
// confirmed 0 when cancelled; ERR_FAILED when the chosen path does not fit the result.
// filter: Qt name filters separated by ";;" (null: "All Files (*)").
int ShowOpenFileDialog(char* result, size_t resultSize, int* confirmed, const char* filter,
                       const char* initialFolder, const char* title);

// Offered but called by no flow of the program.
// A save dialog that also tells whether the chosen file exists already.
int ShowSaveFileDialog(char* result, size_t resultSize, int* confirmed, int* exists,
                       const char* filter, const char* initialFolder, const char* title);
// A target-folder browser whose new-folder button makes a folder below the selection.
int ShowPutFolderDialog(char* result, size_t resultSize, int* confirmed, const char* caption,
                        const char* startFolder);
// Makes the folder `name` below `parent`: 0, ERR_CREATE, or ERR_FAILED when it exists already.
int CreateNewFolder(const std::string& parent, const std::string& name);

// Texts of the dialogs above from a profile file: each key names a key of section "string".
struct FolderDialogTexts {
    std::string initTitle, selectFolderMessage, title, button, message, okButton, cancelButton;
};
// 1 when every text of the section was found, else 0.
int LoadFolderDialogTexts(const char* profilePath, const char* section, FolderDialogTexts* out);

// Small path helpers: whether the path is a real folder; the text after the last '/'; the
// folder part (up to the last '/', "/" for a file in the root) and the name part of a path.
bool IsFileSystemFolder(const char* path);
std::string LastPathComponent(const std::string& path);
void SplitFolderFromPath(const std::string& path, std::string* folder, std::string* name);
