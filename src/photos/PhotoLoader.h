// The photo loader: a worker thread that fills one photo-list entry per file of a sorted file
// list, draws each thumbnail, a running count and a progress bar into the window while the
// user watches, and reports its end once through a posted message.
#pragma once

#include "photos/PhotoEntry.h"
#include "photos/PhotoFileList.h"
#include "photos/PhotoList.h"
#include "photos/ThumbnailCache.h"
#include "platform/DrawTypes.h"
#include "platform/Types.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class DrawTarget;
class WindowHost;
struct PhotoLoaderJob;

// Where the count text and the progress bar go (the [SelectPhoto] settings).
struct PhotoLoaderDisplay {
    int32_t countX = 20;
    int32_t countY = 20;
    RECT bar{20, 20, 20, 20};
    COLORREF barColor = 0;
    FontSpec font;
};

// What the loader draws on and whom it tells. Every call comes from the loader thread and
// none may wait for the user-interface thread except ClearGridPage, which must give up as
// soon as the job's stop flag is set.
class PhotoLoaderView
{
  public:
    virtual ~PhotoLoaderView() = default;
    // A new grid page begins: the grid must be cleared of thumbnails before the first one of
    // the page is drawn. Returns once that is done or the run is being stopped.
    virtual void ClearGridPage(PhotoLoaderJob& job) = 0;
    // Runs `draw` on the window's screen image while it is locked, then queues a repaint of
    // `dirty`.
    virtual void DrawLocked(const std::function<void(DrawTarget&)>& draw, const RECT& dirty) = 0;
    // The run has ended and `done` is 1: tell the panel (posted, never waited for).
    virtual void PostDone(PhotoLoaderJob& job) = 0;
};

// One load run. A member of the select-photo panel, reused by every run; the starter fills the
// inputs, the thread writes only the entries at and beyond `index`, the outputs and the cache.
struct PhotoLoaderJob {
    PhotoEntry* entries = nullptr; // the enlarged list storage
    std::atomic<int> index{0};     // in: the current count; out: the new count
    int fileCount = 0;
    int cellWidth = 0;
    int cellHeight = 0;
    int cellsPerPage = 1;
    PhotoLoaderView* view = nullptr;
    int panelId = 0;
    std::atomic<int> failed{0};
    // Out: the files not taken because the list reached its 999 photos (0 after a stop).
    std::atomic<int> listFull{0};
    // `done` then `self`: the completion message carries the address of `done`, and its
    // receiver finds the job through the word after it.
    struct Completion {
        std::atomic<int> done{0};
        PhotoLoaderJob* self = nullptr;
    } completion;
    const PhotoFileEntry* files = nullptr;
    std::atomic<int> stop{0};
    PhotoFileList* fileList = nullptr; // owned by the starter, deleted after the run
    RECT gridBounds{};
    const RECT* cells = nullptr; // cellsPerPage rectangles
    int reportFailures = 0;
    std::atomic<int> running{0};
    PhotoSourceSet* sources = nullptr;
    int source = PHOTO_SOURCE_FILE;

    // Settings the entries and the display take.
    ThumbnailCache* cache = nullptr;
    int selectPhotoCount = 1;
    PhotoLoaderDisplay display;
    // The drive kind of a path (DRIVEKIND_...); null: the file system's answer.
    int (*driveKind)(const char* path) = nullptr;

    // The page handshake: the thread asks, the user-interface thread answers PageCleared.
    void PageCleared();
    // Waits until the page asked for has been cleared or the run is stopped.
    void WaitPageCleared();
    // The pages asked for so far (any thread).
    int PageRequests() const
    {
        std::lock_guard<std::mutex> lock(pageMutex_);
        return pageRequested_;
    }

    // The job whose `done` word lies at this address (the completion message's parameter).
    static PhotoLoaderJob* FromDoneAddress(intptr_t address);

  private:
    friend class PhotoLoader;
    friend void PhotoLoaderThread(PhotoLoaderJob* job);
    mutable std::mutex pageMutex_;
    std::condition_variable pageCv_;
    int pageRequested_ = 0;
    int pageDone_ = 0;
};

// How one photo's entry is filled: by the loader thread for the grid, and at start-up for the
// photos a start file lists.
struct PhotoEntryFill {
    ThumbnailCache* cache = nullptr; // null: no cached thumbnail is written
    int32_t displayWidth = 0;        // the box the display thumbnail is read into
    int32_t displayHeight = 0;
    int32_t cacheWidth = 0; // the cached thumbnail's box is at least 160 x 160
    int32_t cacheHeight = 0;
    int copies = 1;
    int ordinal = 1;
    // For a print without panels, where nothing shows the photos before they print: a JPEG
    // whose cached thumbnail would be decoded from the photo gets its cache file named now and
    // made from the print's decode (DeferThumbnailFile), and whether the photo can be read is
    // learnt from its header and from its data reaching the end marker, without decoding it.
    bool decodeAtPrint = false;
    // Whether the photo's content is read whole once and every step works from it (the
    // loader's way), or each step reads the file itself. Readers side by side that hold whole
    // photos each keep megabytes.
    bool holdWholeFile = true;
    // The drive kind of a path (DRIVEKIND_...); null: the file system's answer.
    int (*driveKind)(const char* path) = nullptr;
    // Taken while a cache file name is chosen, when several fills share one cache at once.
    std::mutex* cacheMutex = nullptr;
    // When set: receives the picture the grid shows in a cell of gridWidth x gridHeight, as
    // DrawThumbnail would read it (from the cache file, else the photo), made from what the
    // fill has in memory; left empty when it has none. Free it with FreeDibImage.
    DibImage* gridPicture = nullptr;
    int32_t gridWidth = 0;
    int32_t gridHeight = 0;
};

// Fills a zeroed entry for the file: sizes, type, metadata texts, dates, correction kind,
// copies, path and name, and a cached thumbnail when the file has no EXIF thumbnail the
// display read takes (no EXIF data, or an EXIF block without a usable thumbnail) or lies on a
// removable drive. The picture is decoded at most once: the thumbnail's size comes from the
// header, the grid picture and the cache file from the one decode, and a decode at the display
// size is made only when nothing else decoded the picture (with decodeAtPrint, none at all for a
// JPEG). 0; ERR_BADFILE when the file does not open, ERR_READ when it cannot be read at the
// display size (the entry is then cleared and its cache file removed).
int FillPhotoEntry(PhotoEntry* entry, const PhotoFileRecord& record, const PhotoEntryFill& how);

// Fills the entries of a file list on worker threads, a few files ahead of one taker who takes
// them strictly in list order: files in flight share the cache (their cache numbers are taken
// under the pool's lock), and what was prepared but never taken is undone when the pool goes.
// The fill is the same for every file; with a grid size it also makes each cell's picture.
class PhotoFillPool
{
  public:
    // `stop` (may be null) ends the preparing early: files no worker took up are then never
    // prepared. Workers that cannot be started leave their share to the taker.
    PhotoFillPool(const PhotoFileEntry* files, int count, const PhotoEntryFill& fill, int workers,
                  const std::atomic<int>* stop);
    ~PhotoFillPool();
    PhotoFillPool(const PhotoFillPool&) = delete;
    PhotoFillPool& operator=(const PhotoFillPool&) = delete;

    // Waits for file n (taken in order, from 0) and hands it over with the picture its cell
    // shows (null: freed here). False when the file is skipped, or was never prepared after a
    // stop.
    bool Take(int n, PhotoEntry* e, DibImage* shown);

  private:
    struct Prepared;
    void Work();
    void Fill(int n, Prepared* p);
    bool Stopped() const;

    const PhotoFileEntry* files_;
    const int count_;
    PhotoEntryFill fill_;
    const std::atomic<int>* stop_;
    const int window_;
    std::mutex mutex_, cacheMutex_;
    std::condition_variable cv_;
    std::vector<Prepared> slots_;
    std::vector<int> held_; // the file each slot holds, -1 when empty
    int next_ = 0;          // the next file a worker takes
    int taken_ = 0;         // files taken so far
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

// The pool's workers: the cores less one kept for the user-interface thread, at least one, and
// no more than the memory lets decode side by side.
int PhotoFillWorkers();

// The thread function: loads the files of the job, then posts its end.
void PhotoLoaderThread(PhotoLoaderJob* job);

// The file's last-write time as local time "%4d.%02d.%02d %02d:%02d:%02d"; empty when the file
// cannot be read.
void FormatFileDate(const char* path, char* out, size_t size);
// A FILETIME as local time "%04d.%02d.%02d %02d:%02d:%02d"; empty when it cannot be converted.
void FormatFileTimeText(const FileTime& time, char* out, size_t size);

// Starts, stops and awaits the loader thread. At most one run at a time.
class PhotoLoader
{
  public:
    PhotoLoader() = default;
    // Stops a running load and waits for its thread.
    ~PhotoLoader();
    PhotoLoader(const PhotoLoader&) = delete;
    PhotoLoader& operator=(const PhotoLoader&) = delete;

    // Enlarges the list for the job's files (the count stays), fills the job's run fields and
    // starts the thread. ERR_FAILED for an empty file list or a run still going,
    // ERR_NOMEMORY when the list cannot grow (nothing started).
    int Start(PhotoLoaderJob* job, PhotoList* list);
    // Asks the run to end before its next file (any thread).
    void RequestStop();
    // Waits until the thread has ended (the user-interface thread may; the thread never waits
    // for it).
    void Wait();
    // The completion step: waits for the thread, publishes the new count and clears
    // `running`. Returns the number of photos added.
    int Finish(PhotoList* list);
    bool IsStarted() const { return thread_.joinable(); }
    PhotoLoaderJob* Job() const { return job_; }

  private:
    std::thread thread_;
    PhotoLoaderJob* job_ = nullptr;
    int startCount_ = 0;
};

// The view over the program's window: thumbnails are drawn into the window's screen image
// under its lock with a queued repaint, the page clear is posted as `pageMessage`
// (wParam the panel id, lParam the job) for the panel to repaint its grid and answer
// PageCleared, and the end is posted as WM_PANEL_NOTIFY (panel id, address of `done`).
class WindowLoaderView : public PhotoLoaderView
{
  public:
    WindowLoaderView(WindowHost* host, uint32_t pageMessage)
        : host_(host), pageMessage_(pageMessage)
    {
    }
    void ClearGridPage(PhotoLoaderJob& job) override;
    void DrawLocked(const std::function<void(DrawTarget&)>& draw, const RECT& dirty) override;
    void PostDone(PhotoLoaderJob& job) override;

  private:
    WindowHost* host_;
    uint32_t pageMessage_;
};
