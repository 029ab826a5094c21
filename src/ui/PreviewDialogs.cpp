// The preview logic (pictures, worker, drawing rule) and the Qt dialogs around it.
#include "ui/PreviewDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "common/DibSurface.h"
#include "common/DrawHelpers.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "common/UtilIniFile.h"
#include "imaging/UtilImageFile.h"
#include "platform/DrawQt.h"
#include "platform/DrawTarget.h"
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"

namespace
{

// Serialises the worker's end notice with the waits of the user-interface thread.
std::mutex g_endLock;
// Shared by the states of all dialogs. A waiter tests its own workerRunning after waking, so
// another dialog's notice does not end its wait.
std::condition_variable g_ended;

// When set, these functions answer the dialogs in place of the widgets.
GetFolderDialogAnswer g_folderAnswer;
OpenFileDialogAnswer g_openAnswer;

// Reads the file scaled into 120 x 120; false when it does not open or read, or fails the rule.
bool ReadPreviewPicture(const char* path, const int* minimumSize, DibImage* picture, SIZE* size)
{
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path, IMAGE_MODE_READ));
    if (!file)
        return false;
    ImageInfo info;
    if (file->GetInfo(&info) != 0)
        return false;
    // The picture must reach the minimum width and height, and its long side must stay below 80
    // times the short one: 7999 x 100 passes, 8000 x 100 does not. The 64-bit values keep the
    // products from overflowing. A null minimum skips the whole rule.
    if (minimumSize != nullptr) {
        const int64_t w = info.width, h = info.height;
        if (w < minimumSize[0] || h < minimumSize[1] || w >= 80 * h || h >= 80 * w)
            return false;
    }
    // Passed in as the cell's side and handed by address to ReadScaled; the values found after the
    // call are kept as the picture's size.
    int32_t bw = kPreviewCellSide, bh = kPreviewCellSide;
    DibImage read{};
    if (file->ReadScaled(&read, &bw, &bh) != 0 || read.pixels == nullptr) {
        // Releases whatever a failed read has left behind. The caller's picture and size are still
        // untouched here.
        FreeDibImage(&read);
        return false;
    }
    *picture = read;
    *size = SIZE{bw, bh};
    // From here the pixels belong to the caller, which stores them in a set or frees them.
    return true;
}

void NoteWorkerStart(PreviewState& state)
{
    const int now = state.liveWorkers.fetch_add(1) + 1;
    // Raises the peak without a lock. A failed exchange reloads peak with the current value, so
    // the loop ends when this thread has stored its number or another thread has stored one at
    // least as high.
    int peak = state.peakWorkers.load();
    while (now > peak && !state.peakWorkers.compare_exchange_weak(peak, now)) {
    }
    state.startedWorkers.fetch_add(1);
}

// The extra byte is the terminator: a path of 10 bytes needs a buffer of 11. A path that does not
// fit is refused and not cut, since a shortened path would name something else.
bool CopyResult(char* result, size_t resultSize, const std::string& path)
{
    if (result == nullptr || path.size() + 1 > resultSize)
        return false;
    std::memcpy(result, path.c_str(), path.size() + 1);
    return true;
}

QString Utf8(const std::string& text)
{
    return QString::fromUtf8(text.c_str());
}

// Creating a widget without a QApplication ends the program, so the dialogs ask this first and
// count as cancelled without one.
bool HaveWidgets()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

// The preview box: draws the shown pictures through our drawing helpers onto a surface of the
// box's size and shows that surface.
class PreviewWidget : public QWidget
{
  public:
    PreviewWidget(PreviewState* state, int side, QWidget* parent)
        : QWidget(parent), state_(state), side_(side)
    {
        setObjectName("preview");
        setFixedSize(side, side);
    }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        DibSurface surface;
        if (CreateDibSurface(&surface, SIZE{side_, side_}, 24) != 0)
            return;
        // The surface starts in the window's colour, so cells without a picture blend into the
        // dialog.
        const QColor back = palette().color(QPalette::Window);
        surface.dc->FillRect(RECT{0, 0, side_, side_},
                             MakeColorRef(static_cast<uint8_t>(back.red()), static_cast<uint8_t>(back.green()),
                                          static_cast<uint8_t>(back.blue())));
        PaintPreview(surface.dc, *state_);
        // Publishes the number of shown pictures as a Qt property. PaintedCount takes the lock
        // PaintPreview has just released; the mutex is not recursive, so it must not be called
        // with the lock held.
        setProperty("pictureCount", PaintedCount());
        const QImage image = PixelViewToImage(SurfacePixelView(surface));
        DestroyDibSurface(&surface);
        QPainter painter(this);
        painter.drawImage(0, 0, image);
        painter.setPen(palette().color(QPalette::Mid));
        // A one-pixel pen draws the right and bottom edges at x + width and y + height, hence
        // side_ - 1 to stay inside the box.
        painter.drawRect(0, 0, side_ - 1, side_ - 1);
    }

  private:
    int PaintedCount() const
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        return state_->shown.Count();
    }

    PreviewState* state_;
    int side_;
};

// Asks a repaint of the widget from any thread; nothing once the widget is gone.
std::function<void()> QueuedRepaint(QWidget* widget)
{
    // A widget may be updated only in its own thread, so the caller, usually the preview worker,
    // just posts the update to that thread's event loop.
    QPointer<QWidget> guarded(widget);
    return [guarded] {
        if (guarded)
            QMetaObject::invokeMethod(guarded.data(), [guarded] {
                if (guarded)
                    guarded->update();
            }, Qt::QueuedConnection);
    };
}

// A folder tree over the file system, folders only.
QTreeView* MakeFolderTree(QWidget* parent, QFileSystemModel** modelOut)
{
    auto* model = new QFileSystemModel(parent);
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    model->setRootPath(QDir::rootPath());
    auto* tree = new QTreeView(parent);
    tree->setObjectName("folders");
    // Setting the model gives the tree its selection model, to which SelectInTree and the folder
    // dialog connect later; a new model here would leave those connections on the old one.
    tree->setModel(model);
    // Column 0 is the name; the file system model's further columns, such as size and date, are
    // hidden.
    for (int c = 1; c < model->columnCount(); ++c)
        tree->hideColumn(c);
    tree->setHeaderHidden(true);
    tree->setMinimumSize(280, 300);
    *modelOut = model;
    return tree;
}

void SelectInTree(QTreeView* tree, QFileSystemModel* model, const std::string& folder)
{
    if (folder.empty())
        return;
    const QModelIndex index = model->index(Utf8(folder));
    if (!index.isValid())
        return;
    // Makes the folder current at once, which also sends currentChanged. The folder dialog
    // connects its own handler after this call and so does not see this first change.
    tree->setCurrentIndex(index);
    // The tree is not on the screen yet and the model lists folders in the background, so a
    // scroll made now lands short of the folder. Open the folders on its way and scroll to it
    // once the dialog shows, and again as those folders are listed.
    const QString path = model->filePath(index);
    // Keeps the path and looks the index up at each call, because a plain QModelIndex goes stale
    // when rows are inserted or sorted.
    const auto reveal = [tree, model, path] {
        const QModelIndex target = model->index(path);
        if (!target.isValid())
            return;
        // Starts at the parent, so the folders above the target are opened while the target itself
        // stays closed.
        for (QModelIndex up = target.parent(); up.isValid(); up = up.parent())
            tree->expand(up);
        tree->scrollTo(target, QAbstractItemView::PositionAtCenter);
    };
    // A zero timeout runs once the event loop is reached, which is inside the dialog's exec. With
    // the tree as context the call is dropped if the tree is destroyed first.
    QTimer::singleShot(0, tree, reveal);
    // Rows come in and are sorted in batches while a folder is listed, which moves the folder
    // down again; follow it until the user picks another row.
    auto connections = std::make_shared<std::vector<QMetaObject::Connection>>();
    // Reacts when the changed folder's path is the start of the target's: for a target
    // "/home/a/b", news about "/home/a" scrolls again and news about "/usr" does not.
    const auto follow = [reveal, path](const QString& changed) {
        if (path.startsWith(changed))
            reveal();
    };
    connections->push_back(QObject::connect(model, &QFileSystemModel::directoryLoaded, tree, follow));
    connections->push_back(QObject::connect(
        model, &QAbstractItemModel::rowsInserted, tree,
        [follow, model](const QModelIndex& parent, int, int) { follow(model->filePath(parent)); }));
    connections->push_back(
        QObject::connect(model, &QAbstractItemModel::layoutChanged, tree, [reveal] { reveal(); }));
    // This handler shares ownership of the connection list, which therefore outlives the function,
    // and its own connection is in the list too. It is connected after setCurrentIndex, so the
    // selection made above does not end the following.
    connections->push_back(QObject::connect(
        tree->selectionModel(), &QItemSelectionModel::currentChanged, tree,
        [connections, model, path](const QModelIndex& current) {
            // A change that lands on the same folder keeps the following alive; another row ends
            // it by cutting the connections, this one included.
            if (model->filePath(current) == path)
                return;
            for (const QMetaObject::Connection& c : *connections)
                QObject::disconnect(c);
        }));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pictures and worker

int PreviewPictureSet::Count() const
{
    // The first empty path ends the list, so pictures have to fill the slots from 0 without gaps.
    int n = 0;
    while (n < kPreviewPictures && !picturePaths[static_cast<size_t>(n)].empty())
        ++n;
    return n;
}

// Releases the pixels and empties the paths, after which Count gives 0 and the set can be filled
// again. For the shown set of a running dialog the caller holds the state's lock.
void PreviewPictureSet::Free()
{
    for (DibImage& p : pictures)
        FreeDibImage(&p);
    for (SIZE& s : pictureSizes)
        s = SIZE{0, 0};
    for (std::string& p : picturePaths)
        p.clear();
}

PreviewState::~PreviewState()
{
    // The worker is joined before its target is freed, as it may still swap pictures into shown.
    // Destroying a std::thread that is still joinable would also end the program.
    StopFolderPreview(*this);
    shown.Free();
}

// The list holds extensions without dots, each closed by a semicolon: "jpg;bmp;" accepts "A.JPG"
// and "b.bmp", while text after the last semicolon is not looked at. What counts in the name is
// the part behind its last dot.
int IsPreviewExtension(const PreviewState& state, const char* name)
{
    if (name == nullptr)
        return 0;
    const char* dot = FindLastChar(name, '.');
    if (dot == nullptr)
        return 0;
    const std::string& list = state.extensionList;
    size_t start = 0;
    for (size_t end = list.find(';'); end != std::string::npos; end = list.find(';', start)) {
        const std::string item = list.substr(start, end - start);
        if (CompareNoCase(dot + 1, item.c_str()) == 0)
            return 1;
        start = end + 1;
    }
    return 0;
}

void AddFolderPreviewPicture(const PreviewState& state, PreviewPictureSet* set, const char* path,
                             int* count)
{
    // Without a minimum size no folder picture is taken at all, unlike LoadPreviewThumbnail, which
    // reads without the rule.
    if (state.minimumSize == nullptr || set == nullptr || *count >= kPreviewPictures)
        return;
    DibImage picture{};
    SIZE size{};
    if (!ReadPreviewPicture(path, state.minimumSize, &picture, &size))
        return;
    const size_t i = static_cast<size_t>(*count);
    // Frees what the slot held before it is overwritten. The count moves on only after a
    // successful read, so a file that fails leaves no gap.
    FreeDibImage(&set->pictures[i]);
    set->pictures[i] = picture;
    set->pictureSizes[i] = size;
    set->picturePaths[i] = path;
    ++*count;
}

// Goes depth first in the order the folder reader delivers. The levels share one count, so a full
// set ends the walk on all of them.
void WalkPreviewFolder(PreviewState& state, PreviewPictureSet* set, const std::string& folder,
                       int* count, bool recurse)
{
    if (state.stopRequested.load() || *count >= kPreviewPictures)
        return;
    FsFolderReader reader;
    if (!reader.Open(folder.c_str()))
        return;
    std::string prefix = folder;
    // A folder that already ends in a separator, such as the root, gets no second one.
    if (prefix.empty() || prefix.back() != kPathSep)
        prefix.push_back(kPathSep);
    std::string name;
    // The stop flag and the count are tested before the next entry is fetched. A stop therefore
    // takes effect between entries, and a picture being read is finished first.
    while (!state.stopRequested.load() && *count < kPreviewPictures && reader.Next(&name)) {
        if (name == "." || name == "..")
            continue;
        const std::string full = prefix + name;
        // Called on the worker's thread, before the entry is examined, so it also sees entries
        // that are skipped below.
        if (state.onWalkEntry)
            state.onWalkEntry(full);
        FsEntryInfo info;
        if (!FsStat(full.c_str(), &info) || info.attributes == kAttrHidden)
            continue;
        if (info.isFolder) {
            // A link to a folder is never a folder here, so a link loop cannot recurse.
            if (recurse)
                WalkPreviewFolder(state, set, full, count, recurse);
        } else if (info.isFile && IsPreviewExtension(state, name.c_str())) {
            AddFolderPreviewPicture(state, set, full.c_str(), count);
        }
    }
}

// The folder comes by value, because the user-interface thread may change its own string while
// this thread runs.
void FolderPreviewThread(PreviewState* state, std::string folder, bool recurse)
{
    NoteWorkerStart(*state);
    // Filled without the lock, so the box can go on painting the earlier pictures during the walk.
    PreviewPictureSet found;
    int count = 0;
    if (!folder.empty())
        WalkPreviewFolder(*state, &found, folder, &count, recurse);
    // The empty path ends the list behind the last picture found. A full walk leaves count at
    // kPreviewPictures, so the index can reach that value.
    found.picturePaths[static_cast<size_t>(count)].clear();
    {
        std::lock_guard<std::mutex> guard(state->lock);
        // Only the exchange happens under the lock, so painting does not wait for file reading.
        // The earlier pictures move into found and are freed after the lock is released.
        std::swap(state->shown, found);
    }
    found.Free(); // the pictures shown before
    // Read before the flag is reset below. A stopped worker still hands over what it found but
    // asks for no repaint, because the stop comes from a restart or from closing.
    const bool stopped = state->stopRequested.load();
    if (!stopped && state->repaint)
        state->repaint();
    // Lowered before workerRunning, so a thread that sees the worker as ended also finds it gone
    // from the live count.
    state->liveWorkers.fetch_sub(1);
    {
        // Changing the flag under g_endLock keeps a waiter from testing it, missing the notice and
        // then sleeping on until its timeout.
        std::lock_guard<std::mutex> guard(g_endLock);
        state->workerRunning.store(false);
        state->stopRequested.store(false);
    }
    g_ended.notify_all();
}

// Blocks the caller until the worker has left its walk. Calling it again, or with no worker
// started, does nothing harmful.
void StopFolderPreview(PreviewState& state)
{
    if (state.workerRunning.load())
        state.stopRequested.store(true);
    // Joined even when the worker has ended by itself: a finished thread stays joinable, and
    // assigning a new thread over it in RestartFolderPreview would end the program.
    if (state.worker.joinable())
        state.worker.join();
}

void RestartFolderPreview(PreviewState& state, const std::string& folder)
{
    StopFolderPreview(state);
    // Read once here and passed by value, so a click on the box does not alter a walk in progress;
    // the click handler restarts the walk instead.
    const bool recurse = state.includeSubfolders != nullptr && *state.includeSubfolders != 0;
    // Set before the thread exists, so a WaitForPreview right after this call waits for the new
    // worker.
    state.workerRunning.store(true);
    // The old worker may have ended just before StopFolderPreview raised the flag, leaving it set;
    // the new walk would then stop at once.
    state.stopRequested.store(false);
    state.worker = std::thread(FolderPreviewThread, &state, folder, recurse);
}

// Reads the one picture on the calling thread, with no worker and no size rule.
void LoadPreviewThumbnail(PreviewState& state, const char* path)
{
    DibImage picture{};
    SIZE size{};
    const bool read = path != nullptr && ReadPreviewPicture(path, nullptr, &picture, &size);
    // Taken after the file has been read, so the lock covers just the exchange of the slot.
    std::lock_guard<std::mutex> guard(state.lock);
    // The earlier picture's pixels go even when the new file cannot be read.
    FreeDibImage(&state.shown.pictures[0]);
    if (!read)
        return;
    state.shown.pictures[0] = picture;
    state.shown.pictureSizes[0] = size;
    state.shown.picturePaths[0] = path;
    // An empty second path ends the list after this one picture for Count and PaintPreview.
    state.shown.picturePaths[1].clear();
}

// Two cells to a row, filled from left to right: index 1 is right of index 0, index 2 starts the
// second row and index 3 lies below index 1.
RECT PreviewCellRect(int index)
{
    const int step = kPreviewCellSide + kPreviewGap;
    const int left = kPreviewMargin + (index % 2) * step;
    const int top = kPreviewMargin + (index / 2) * step;
    return RECT{left, top, left + kPreviewCellSide, top + kPreviewCellSide};
}

// Fits the picture into its cell and keeps its proportions. With a cell of 120, a picture of 200 x
// 100 becomes 120 x 60 at the cell's top, and one of 100 x 200 becomes 60 x 120 moved 30 to the
// right. A square one fills the cell.
RECT PreviewPictureRect(int index, int width, int height)
{
    const RECT cell = PreviewCellRect(index);
    // Guards the divisions below; a picture without a size gets an empty rectangle at the cell's
    // corner.
    if (width <= 0 || height <= 0)
        return RECT{cell.left, cell.top, cell.left, cell.top};
    if (height < width) {
        // The cast cuts the fraction off, so the result does not exceed the cell.
        const int h = static_cast<int>(kPreviewCellSide * (static_cast<double>(height) / width));
        return RECT{cell.left, cell.top, cell.left + kPreviewCellSide, cell.top + h};
    }
    const int w = static_cast<int>(kPreviewCellSide * (static_cast<double>(width) / height));
    const int left = cell.left + (kPreviewCellSide - w) / 2;
    return RECT{left, cell.top, left + w, cell.top + kPreviewCellSide};
}

void PaintPreview(DrawTarget* dc, const PreviewState& state)
{
    // Held for the whole drawing: otherwise the worker could swap the set and free these pixels
    // while they are being drawn.
    std::lock_guard<std::mutex> guard(state.lock);
    for (int i = 0; i < kPreviewPictures; ++i) {
        const size_t k = static_cast<size_t>(i);
        // An empty path means the end of the list, whereas a slot with a path but no pixels is
        // just passed over.
        if (state.shown.picturePaths[k].empty())
            break;
        const DibImage& picture = state.shown.pictures[k];
        if (picture.pixels == nullptr)
            continue;
        const SIZE size = state.shown.pictureSizes[k];
        // The mask is left out: the preview shows the picture's pixels only.
        DibImage pixelsOnly = picture;
        pixelsOnly.mask = nullptr;
        DrawDibStretched(dc, PreviewPictureRect(i, size.cx, size.cy), pixelsOnly,
                         RECT{0, 0, size.cx, size.cy});
    }
}

// "/media/card/" becomes "/media/card". A path of one character is kept, since a lone separator is
// the root.
std::string TrimFolderSeparator(const std::string& path)
{
    if (path.size() > 1 && path.back() == kPathSep)
        return path.substr(0, path.size() - 1);
    return path;
}

// ---------------------------------------------------------------------------------------------
// Folder dialog

GetFolderDialog::GetFolderDialog(Setup setup) : setup_(std::move(setup))
{
    state_.dialogCaption = setup_.caption;
    state_.startFolder = setup_.startFolder;
    state_.extensionList = setup_.extensionList;
    // Just the pointer is kept and the worker reads through it, so the caller's two numbers must
    // stay valid until the dialog is closed.
    state_.minimumSize = setup_.minimumSize;
    // Points into this object, so the dialog must stay at its address while the state is in use.
    state_.includeSubfolders = &includeSubfolders_;
}

GetFolderDialog::~GetFolderDialog()
{
    // Does nothing when the dialog was closed already, and otherwise joins the worker before the
    // members go.
    OnClosed();
}

void GetFolderDialog::OnInitialized()
{
    // Makes the start folder the answer if the user confirms without selecting another one.
    state_.currentFolder = state_.startFolder;
    {
        std::lock_guard<std::mutex> guard(state_.lock);
        state_.shown.Free();
    }
    if (!state_.currentFolder.empty())
        RestartFolderPreview(state_, state_.currentFolder);
}

void GetFolderDialog::OnSelectionChanged(const std::string& path)
{
    // After closing, a late signal from the widgets must not start a new worker.
    if (closed_)
        return;
    // An empty path keeps the current folder, whose pictures are then read again.
    if (!path.empty())
        state_.currentFolder = TrimFolderSeparator(path);
    RestartFolderPreview(state_, state_.currentFolder);
}

void GetFolderDialog::OnSubfolderBoxClicked(bool checked)
{
    if (closed_ || state_.includeSubfolders == nullptr)
        return;
    *state_.includeSubfolders = checked ? 1 : 0;
    // The worker took its copy of the flag when it started, so the new setting needs a new walk.
    RestartFolderPreview(state_, state_.currentFolder);
}

void GetFolderDialog::OnClosed()
{
    if (closed_)
        return;
    // The order matters: the flag first blocks restarts, then the worker is joined, and only then
    // is repaint cleared, because the worker reads it without a lock. The pictures go last, when
    // no worker can put new ones in.
    closed_ = true;
    StopFolderPreview(state_);
    state_.repaint = nullptr;
    std::lock_guard<std::mutex> guard(state_.lock);
    state_.shown.Free();
}

// True once no worker is running, at once if none was started; false when the time runs out first.
// The worker itself goes on after a timeout.
bool GetFolderDialog::WaitForPreview(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(g_endLock);
    return g_ended.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                            [this] { return !state_.workerRunning.load(); });
}

void SetGetFolderDialogAnswer(GetFolderDialogAnswer hook)
{
    // An empty function takes the hook away again, and the dialog returns to its widgets.
    g_folderAnswer = std::move(hook);
}

namespace
{

int RunFolderDialogWidgets(GetFolderDialog& logic, const GetFolderDialog::Setup& setup)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("getFolderDialog");
    dialog.setWindowTitle(Utf8(setup.caption));
    auto* columns = new QHBoxLayout(&dialog);
    auto* left = new QVBoxLayout();
    auto* title = new QLabel(Utf8(setup.titleText), &dialog);
    title->setWordWrap(true);
    QFileSystemModel* model = nullptr;
    QTreeView* tree = MakeFolderTree(&dialog, &model);
    auto* box = new QCheckBox(Utf8(setup.checkBoxText), &dialog);
    box->setObjectName("subfolders");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    left->addWidget(title);
    left->addWidget(tree, 1);
    left->addWidget(box);
    left->addWidget(buttons);
    auto* preview = new PreviewWidget(&logic.State(), kFolderPreviewSide, &dialog);
    columns->addLayout(left, 1);
    columns->addWidget(preview, 0, Qt::AlignVCenter);

    // Set before OnInitialized starts the worker, which reads this function without a lock.
    logic.State().repaint = QueuedRepaint(preview);
    logic.OnInitialized();
    // The start folder is selected before the handler below is connected; otherwise the selection
    // would restart the walk OnInitialized has just begun.
    SelectInTree(tree, model, setup.startFolder);
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged, &dialog,
                     [&](const QModelIndex& current) {
                         logic.OnSelectionChanged(model->filePath(current).toStdString());
                         // Repaints what is there now; the new folder's pictures follow with the
                         // worker's own repaint request.
                         preview->update();
                     });
    QObject::connect(box, &QCheckBox::clicked, &dialog,
                     [&](bool checked) { logic.OnSubfolderBoxClicked(checked); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const int answer = dialog.exec() == QDialog::Accepted ? kDialogConfirmed : kDialogCancelled;
    // Stops the worker while the preview widget still exists. The state the widget points to
    // belongs to the caller's logic object, which outlives this dialog.
    logic.OnClosed();
    return answer;
}

} // namespace

int ShowGetFolderDialog(char* result, size_t resultSize, int* confirmed, int* includeSubfolders,
                        const char* caption, const char* titleText, const char* checkBoxText,
                        const char* extensionList, const int* minimumSize, const char* startFolder)
{
    // The outputs are zeroed first, so they read 0 after a cancel or a failure. A cancel also
    // returns 0, so the caller tells it from a choice by confirmed.
    if (confirmed)
        *confirmed = 0;
    if (includeSubfolders)
        *includeSubfolders = 0;
    GetFolderDialog::Setup setup;
    // A std::string must not be built from a null pointer, so a missing text becomes an empty one.
    setup.caption = caption ? caption : "";
    setup.titleText = titleText ? titleText : "";
    setup.checkBoxText = checkBoxText ? checkBoxText : "";
    setup.extensionList = extensionList ? extensionList : "";
    setup.minimumSize = minimumSize;
    setup.startFolder = startFolder ? startFolder : "";
    GetFolderDialog logic(setup);
    int answer = kDialogCancelled;
    // The hook goes through the same opening and closing steps as the widgets, so the worker and
    // the preview run without a screen.
    if (g_folderAnswer) {
        logic.OnInitialized();
        answer = g_folderAnswer(logic);
        logic.OnClosed();
    } else if (HaveWidgets()) {
        answer = RunFolderDialogWidgets(logic, setup);
    }
    if (answer != kDialogConfirmed || logic.CurrentFolder().empty())
        return 0;
    // When the path does not fit, ERR_FAILED is returned with confirmed and includeSubfolders
    // still 0.
    if (!CopyResult(result, resultSize, logic.CurrentFolder()))
        return ERR_FAILED;
    if (confirmed)
        *confirmed = 1;
    if (includeSubfolders)
        *includeSubfolders = logic.IncludeSubfolders() ? 1 : 0;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Open-file dialog

OpenFileDialog::~OpenFileDialog()
{
    OnClosed();
}

void OpenFileDialog::OnInitialized()
{
    std::lock_guard<std::mutex> guard(state_.lock);
    state_.shown.Free();
}

void OpenFileDialog::OnSelectionChanged(const char* path)
{
    if (path == nullptr)
        return;
    const size_t n = std::strlen(path);
    // The name needs at least one character before the four of the extension: "a.jpg" has 5 and
    // passes, ".jpg" does not.
    if (n <= 4)
        return;
    char tail[5];
    // The array holds four characters and the terminator. Comparing the last four means ".jpeg"
    // does not match; with such a file the preview keeps the picture it had.
    CopyLowerCase(tail, sizeof tail, path + n - 4);
    if (std::strcmp(tail, ".jpg") == 0 || std::strcmp(tail, ".bmp") == 0 ||
        std::strcmp(tail, ".tif") == 0 || std::strcmp(tail, ".png") == 0)
        LoadPreviewThumbnail(state_, path);
}

void OpenFileDialog::OnClosed()
{
    // No worker runs for this dialog, so freeing the picture is enough. The destructor repeats the
    // call after ShowOpenFileDialog has made it, on a set that is already empty.
    std::lock_guard<std::mutex> guard(state_.lock);
    state_.shown.Free();
}

void SetOpenFileDialogAnswer(OpenFileDialogAnswer hook)
{
    g_openAnswer = std::move(hook);
}

namespace
{

// A non-native file dialog with the preview box beside its file list.
int RunFileDialogWidgets(QFileDialog& dialog, PreviewState* state,
                         const std::function<void(const QString&)>& onSelection)
{
    // The system's own dialog offers no Qt layout to add to; Qt's dialog has a grid.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (state != nullptr) {
        auto* preview = new PreviewWidget(state, kFilePreviewSide, &dialog);
        // Adds a column at the right edge that spans the existing rows.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(preview, 0, grid->columnCount(), grid->rowCount(), 1,
                            Qt::AlignVCenter);
        // Connected only with a preview, so the save dialog can pass a null state together with an
        // empty onSelection without that function being called.
        QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog,
                         [preview, onSelection](const QString& path) {
                             onSelection(path);
                             preview->update();
                         });
    }
    return dialog.exec() == QDialog::Accepted ? kDialogConfirmed : kDialogCancelled;
}

QString FilterText(const char* filter)
{
    return filter ? QString::fromUtf8(filter) : QString("All Files (*)");
}

} // namespace

int ShowOpenFileDialog(char* result, size_t resultSize, int* confirmed, const char* filter,
                       const char* initialFolder, const char* title)
{
    if (confirmed)
        *confirmed = 0;
    OpenFileDialog logic;
    logic.OnInitialized();
    int answer = kDialogCancelled;
    // The hook sets logic.chosen itself; a confirmed answer without a chosen path counts as no
    // choice below.
    if (g_openAnswer) {
        answer = g_openAnswer(logic);
    } else if (HaveWidgets()) {
        QFileDialog dialog(QApplication::activeWindow(), title ? QString::fromUtf8(title) : "",
                           initialFolder ? QString::fromUtf8(initialFolder) : "",
                           FilterText(filter));
        dialog.setFileMode(QFileDialog::ExistingFile);
        answer = RunFileDialogWidgets(dialog, &logic.State(), [&](const QString& path) {
            logic.OnSelectionChanged(path.toUtf8().constData());
        });
        if (answer == kDialogConfirmed && !dialog.selectedFiles().isEmpty())
            logic.chosen = dialog.selectedFiles().first().toStdString();
    }
    // The file dialog and its preview widget were destroyed at the end of the block above, so
    // nothing paints from the state when its picture is freed.
    logic.OnClosed();
    if (answer != kDialogConfirmed || logic.chosen.empty())
        return 0;
    if (!CopyResult(result, resultSize, logic.chosen))
        return ERR_FAILED;
    if (confirmed)
        *confirmed = 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Dialogs no flow calls

int ShowSaveFileDialog(char* result, size_t resultSize, int* confirmed, int* exists,
                       const char* filter, const char* initialFolder, const char* title)
{
    if (confirmed)
        *confirmed = 0;
    if (exists)
        *exists = 0;
    if (!HaveWidgets())
        return 0;
    QFileDialog dialog(QApplication::activeWindow(), title ? QString::fromUtf8(title) : "",
                       initialFolder ? QString::fromUtf8(initialFolder) : "", FilterText(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Qt's own overwrite question is turned off; the caller learns from exists that the file is
    // there and can ask for itself.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (RunFileDialogWidgets(dialog, nullptr, nullptr) != kDialogConfirmed ||
        dialog.selectedFiles().isEmpty())
        return 0;
    const std::string path = dialog.selectedFiles().first().toStdString();
    if (!CopyResult(result, resultSize, path))
        return ERR_FAILED;
    if (confirmed)
        *confirmed = 1;
    // Looked up after the dialog has closed, so it tells the state of the file at that moment.
    if (exists)
        *exists = QFileInfo::exists(dialog.selectedFiles().first()) ? 1 : 0;
    return 0;
}

int CreateNewFolder(const std::string& parent, const std::string& name)
{
    // The name must be a single new component: a separator, "." or ".." would lead to a place
    // other than directly below the parent.
    if (name.empty() || name.find(kPathSep) != std::string::npos || name == "." || name == "..")
        return ERR_CREATE;
    std::string path = parent;
    if (path.empty() || path.back() != kPathSep)
        path.push_back(kPathSep);
    path += name;
    FsEntryInfo info;
    // An existing entry of either kind, file or folder, gives ERR_FAILED, which the folder dialog
    // tells apart from ERR_CREATE to show its message.
    if (FsStat(path.c_str(), &info))
        return ERR_FAILED;
    return FsMakeFolder(path.c_str()) ? 0 : ERR_CREATE;
}

int ShowPutFolderDialog(char* result, size_t resultSize, int* confirmed, const char* caption,
                        const char* startFolder)
{
    if (confirmed)
        *confirmed = 0;
    if (!HaveWidgets())
        return 0;
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(caption ? QString::fromUtf8(caption) : "");
    auto* layout = new QVBoxLayout(&dialog);
    QFileSystemModel* model = nullptr;
    QTreeView* tree = MakeFolderTree(&dialog, &model);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // A button with the action role does not close the dialog; it just runs the handler below.
    QPushButton* newFolder = buttons->addButton("New Folder", QDialogButtonBox::ActionRole);
    layout->addWidget(tree, 1);
    layout->addWidget(buttons);
    SelectInTree(tree, model, startFolder ? startFolder : "");
    QObject::connect(newFolder, &QPushButton::clicked, &dialog, [&] {
        // The new folder goes below the current row. Without a current row the path is empty and
        // nothing is asked.
        const std::string parent = model->filePath(tree->currentIndex()).toStdString();
        if (parent.empty())
            return;
        bool ok = false;
        const QString name = QInputDialog::getText(&dialog, "New Folder", "", QLineEdit::Normal,
                                                   "", &ok);
        if (!ok)
            return;
        // On success SelectInTree moves the selection to the new folder, so that OK returns it.
        const int r = CreateNewFolder(parent, name.toStdString());
        if (r == ERR_FAILED)
            QMessageBox::warning(&dialog, dialog.windowTitle(), "The folder exists already.");
        else if (r == 0)
            SelectInTree(tree, model, parent + kPathSep + name.toStdString());
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    // The dialog is closed but not yet destroyed, so the tree can still be asked for its current
    // row.
    const std::string path = model->filePath(tree->currentIndex()).toStdString();
    if (path.empty())
        return 0;
    if (!CopyResult(result, resultSize, path))
        return ERR_FAILED;
    if (confirmed)
        *confirmed = 1;
    return 0;
}

// Each text is found in two steps: the key in the given section yields a name, and that name is
// the key in the section "string". With dialogtitle=T5 and T5=Choose a folder, the title becomes
// "Choose a folder".
int LoadFolderDialogTexts(const char* profilePath, const char* section, FolderDialogTexts* out)
{
    if (profilePath == nullptr || section == nullptr || out == nullptr)
        return 0;
    UtilIniFile ini(UtilIniFile::FullPath{}, profilePath);
    const std::pair<const char*, std::string*> keys[] = {
        {"dialoginittitle", &out->initTitle}, {"dialogselectfoldermessage", &out->selectFolderMessage},
        {"dialogtitle", &out->title},         {"dialogbutton", &out->button},
        {"dialogmessage", &out->message},     {"dialogokbutton", &out->okButton},
        {"dialogcancelbutton", &out->cancelButton},
    };
    int all = 1;
    for (const auto& [key, text] : keys) {
        char name[258] = {};
        char value[258] = {};
        if (ini.GetString(section, key, "", name, sizeof name) == 0 ||
            ini.GetString("string", name, "", value, sizeof value) == 0) {
            // One missing entry turns the result to 0 and empties its own text, but the loop goes
            // on, so the texts that are present are still loaded.
            all = 0;
            text->clear();
            continue;
        }
        *text = value;
    }
    return all;
}

bool IsFileSystemFolder(const char* path)
{
    return path != nullptr && FsIsFolder(path);
}

// "/media/a.jpg" gives "a.jpg", a path without a separator comes back whole, and one that ends in
// a separator gives an empty text.
std::string LastPathComponent(const std::string& path)
{
    const size_t slash = path.rfind(kPathSep);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SplitFolderFromPath(const std::string& path, std::string* folder, std::string* name)
{
    // "/media/a.jpg" splits into "/media" and "a.jpg". For "/a.jpg" the separator is at 0 and the
    // folder stays "/", as cutting there would leave it empty. Without a separator the folder is
    // empty and the name is the whole path.
    const size_t slash = path.rfind(kPathSep);
    if (slash == std::string::npos) {
        folder->clear();
        *name = path;
        return;
    }
    *folder = slash == 0 ? std::string(1, kPathSep) : path.substr(0, slash);
    *name = path.substr(slash + 1);
}
