// The photo loader thread, its start and completion, and the view over the program's window.
#include "photos/PhotoLoader.h"

#include "common/Drives.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "common/UtilFile.h"
#include "imaging/PhotoMetadata.h"
#include "imaging/UtilImageFile.h"
#include "photos/DrawThumbnail.h"
#include "platform/DrawTarget.h"
#include "platform/UserFolders.h"
#include "platform/WindowHost.h"
#include "platform/WindowHostDraw.h"
#include "platform/WindowMessages.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace
{

constexpr COLORREF kCountBackground = 0xD4D4D4; // RGB 212, 212, 212

void FormatLocal(int64_t seconds, const char* format, char* out, size_t size)
{
    out[0] = 0;
    std::tm tm{};
    const std::time_t t = std::time_t(seconds);
    if (!localtime_r(&t, &tm)) {
        return;
    }
    std::snprintf(out, size, format, tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                  tm.tm_min, tm.tm_sec);
}

RECT Union(const RECT& a, const RECT& b)
{
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

// Turns every ':' before the first blank into '.'.
void DotDate(char* text)
{
    for (char* p = text; *p && *p != ' '; ++p) {
        if (*p == ':') {
            *p = '.';
        }
    }
}

void FillFromMetadata(PhotoEntry* e, const PhotoMetadata& meta)
{
    CopyString(e->shutterText, sizeof e->shutterText, meta.shutterText);
    CopyString(e->fNumberText, sizeof e->fNumberText, meta.fNumberText);
    CopyString(e->isoText, sizeof e->isoText, meta.isoText);
    CopyString(e->modelText, sizeof e->modelText, meta.modelText);
    if (meta.flash == 0) {
        CopyString(e->flashText, sizeof e->flashText, "OFF");
    } else if (meta.flash >= 1 && meta.flash <= 3) {
        CopyString(e->flashText, sizeof e->flashText, "ON");
    }
    e->hasPrintMatching = meta.hasPrintMatching;
    CopyString(e->shootingDate, sizeof e->shootingDate, meta.dateTime);
    DotDate(e->shootingDate);
    ApplyCameraOrientation(e, meta.orientation);
}

// The fit of a picture into a box keeping its shape, as the readers' scaled reads make it.
void FitPictureIntoBox(int32_t w, int32_t h, int32_t* boxW, int32_t* boxH)
{
    if (w <= 0 || h <= 0) {
        return;
    }
    if (int64_t(*boxW) * h < int64_t(w) * *boxH) {
        *boxH = int32_t(int64_t(*boxW) * h / w);
    } else {
        *boxW = int32_t(int64_t(w) * *boxH / h);
    }
    *boxW = std::max(*boxW, 1);
    *boxH = std::max(*boxH, 1);
}

} // namespace

void FormatFileDate(const char* path, char* out, size_t size)
{
    out[0] = 0;
    struct stat st {
    };
    if (!path || ::stat(path, &st) != 0) {
        return;
    }
    FormatLocal(int64_t(st.st_mtim.tv_sec), "%4d.%02d.%02d %02d:%02d:%02d", out, size);
}

void FormatFileTimeText(const FileTime& time, char* out, size_t size)
{
    const int64_t seconds = int64_t(time.Value() / 10000000ULL) - 11644473600LL;
    FormatLocal(seconds, "%04d.%02d.%02d %02d:%02d:%02d", out, size);
}

// ---- The page handshake ---------------------------------------------------------------------

void PhotoLoaderJob::PageCleared()
{
    {
        std::lock_guard<std::mutex> lock(pageMutex_);
        pageDone_ = pageRequested_;
    }
    pageCv_.notify_all();
}

void PhotoLoaderJob::WaitPageCleared()
{
    std::unique_lock<std::mutex> lock(pageMutex_);
    pageCv_.wait(lock, [this] { return pageDone_ >= pageRequested_ || stop.load() != 0; });
}

PhotoLoaderJob* PhotoLoaderJob::FromDoneAddress(intptr_t address)
{
    if (!address) {
        return nullptr;
    }
    auto* c = reinterpret_cast<Completion*>(address);
    return c->self;
}

// ---- One photo's entry ----------------------------------------------------------------------

int FillPhotoEntry(PhotoEntry* e, const PhotoFileRecord& record, const PhotoEntryFill& how)
{
    if (how.gridPicture) {
        *how.gridPicture = DibImage{};
    }
    int type = IMAGE_TYPE_NONE;
    std::unique_ptr<UtilImageFile> file(OpenImageFileOnce(record.path, &type));
    if (!file) {
        return ERR_BADFILE;
    }
    ClearPhotoEntry(e);
    ImageInfo info;
    if (file->GetInfo(&info) == 0) {
        e->width = info.width;
        e->height = info.height;
    }
    e->imageType = type;
    e->fileSize = int(std::min<uint64_t>(record.fileSize.Value(), 0x7FFFFFFF));

    int (*driveKind)(const char*) = how.driveKind ? how.driveKind : GetDriveKind;
    PhotoMetadata meta;
    bool cacheFromWholePicture = false;
    DibImage shown;
    int32_t shownBox[2] = {how.gridWidth, how.gridHeight};
    const bool wantShown = how.gridPicture && how.gridWidth > 0 && how.gridHeight > 0;
    if (file->GetPhotoMetadata(&meta, nullptr, nullptr) == 0) {
        if (meta.status == 0) {
            FillFromMetadata(e, meta);
        }
        const bool removable = driveKind(record.path) == DRIVEKIND_REMOVABLE;
        const int hasExif = file->HasExif();
        if (hasExif == 0 || removable) {
            int32_t box[2] = {std::max(160, how.cacheWidth), std::max(160, how.cacheHeight)};
            char cachePath[512];
            e->cacheName[0] = 0;
            int named = ERR_CREATE;
            if (how.cache) {
                std::unique_lock<std::mutex> lock;
                if (how.cacheMutex)
                    lock = std::unique_lock<std::mutex>(*how.cacheMutex);
                named = MakeThumbnailCacheName(how.cache, cachePath);
            }
            if (named == 0) {
                if (WriteThumbnailFile(cachePath, file.get(), type, box,
                                       hasExif != 0 && removable ? 1 : 0,
                                       wantShown ? &shown : nullptr, shownBox) == 0) {
                    CopyString(e->cachePath, sizeof e->cachePath, cachePath);
                    cacheFromWholePicture = hasExif == 0;
                    const char* slash = FindLastChar(cachePath, kPathSep);
                    CopyString(e->cacheName, sizeof e->cacheName, slash ? slash + 1 : cachePath);
                } else {
                    // The empty file would otherwise stay until the cache is cleared.
                    RemoveFile(cachePath);
                }
            }
        }
    }
    if (!e->shootingDate[0]) {
        FormatFileDate(record.path, e->shootingDate, sizeof e->shootingDate);
    }
    e->ordinal = how.ordinal;
    e->photoNumber = 0;

    DibImage probe;
    int32_t tw = how.displayWidth, th = how.displayHeight;
    if (cacheFromWholePicture && tw > 0 && th > 0) {
        // The cache was just made from the whole picture, so the photo decodes; its size
        // in the box is the same fit, without decoding it a second time.
        FitPictureIntoBox(e->width, e->height, &tw, &th);
    } else if (file->ReadScaled(&probe, &tw, &th) != 0) {
        file->FreeDib(&probe);
        FreeDibImage(&shown);
        if (e->cachePath[0]) {
            RemoveFile(e->cachePath);
        }
        ClearPhotoEntry(e);
        return ERR_READ;
    }
    file->FreeDib(&probe);
    if (wantShown && !shown.pixels && !e->cachePath[0]) {
        // No cache: the grid reads the photo itself into its cell, from the bytes held here.
        int32_t w = how.gridWidth, h = how.gridHeight;
        if (file->ReadScaled(&shown, &w, &h) != 0 || !shown.pixels) {
            file->FreeDib(&shown);
            shown = DibImage{};
        }
    }
    if (how.gridPicture) {
        *how.gridPicture = shown;
    } else {
        FreeDibImage(&shown);
    }
    e->thumbnailWidth = tw;
    e->thumbnailHeight = th;

    FormatFileTimeText(record.lastWriteTime, e->fileDate, sizeof e->fileDate);
    e->correction = PhotoCorrection{};
    e->correction.kind = e->hasPrintMatching ? CORRECTION_PRINTMATCHING : CORRECTION_SCENE;
    e->copies = how.copies;
    CopyString(e->path, sizeof e->path, record.path);
    SetPhotoFileName(e->fileName, record.path);
    return 0;
}

// ---- The thread -----------------------------------------------------------------------------

namespace
{

// Fills `e` from file n of the job: sizes, metadata, the thumbnail cache file and the size of
// the thumbnail in its cell; everything but the entry's place in the list. False when the file
// is skipped. Runs on the loader's workers, several files at once: the cache numbers are taken
// under `cacheMutex`.
bool PreparePhoto(PhotoLoaderJob* job, int n, PhotoEntry* e, DibImage* shown,
                  std::mutex* cacheMutex, int (*driveKind)(const char*))
{
    PhotoEntryFill fill;
    fill.cache = job->cache;
    // The grid reads its thumbnail into the cell's square; the cache keeps the cell size.
    fill.displayWidth = job->cellWidth;
    fill.displayHeight = job->cellWidth;
    fill.cacheWidth = job->cellWidth;
    fill.cacheHeight = job->cellHeight;
    fill.driveKind = driveKind;
    fill.cacheMutex = cacheMutex;
    // The grid draws the picture made here, not a second reading of the files.
    fill.gridPicture = shown;
    fill.gridWidth = job->cellWidth;
    fill.gridHeight = job->cellHeight;
    // The loader thread sets the place in the list, the copies and the path when it takes
    // the entry up.
    return FillPhotoEntry(e, job->files[n].record, fill) == 0;
}

// The workers that prepare the files ahead of the loader thread, in any order, while the
// loader thread takes them up strictly in list order: a few files ahead at most, so a stop or
// the list limit wastes little, and what was prepared but never taken is undone at the end.
class PhotoPreparePool
{
  public:
    PhotoPreparePool(PhotoLoaderJob* job, int workers, int (*driveKind)(const char*))
        : job_(job), driveKind_(driveKind), window_(2 * workers), slots_(size_t(window_)),
          held_(size_t(window_), -1)
    {
        for (int i = 0; i < workers; ++i) {
            threads_.emplace_back([this] { Work(); });
        }
    }
    ~PhotoPreparePool()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        cv_.notify_all();
        for (std::thread& t : threads_) {
            t.join();
        }
        // Files prepared past the last one taken leave no cache file behind.
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (held_[i] >= 0 && slots_[i].ok && slots_[i].entry.cachePath[0]) {
                RemoveFile(slots_[i].entry.cachePath);
            }
            if (held_[i] >= 0) {
                FreeDibImage(&slots_[i].shown);
            }
        }
    }
    PhotoPreparePool(const PhotoPreparePool&) = delete;
    PhotoPreparePool& operator=(const PhotoPreparePool&) = delete;

    // Waits for file n (taken in order, from 0) and hands it over with the picture its cell
    // shows (the caller frees it); false when it is skipped.
    bool Take(int n, PhotoEntry* e, DibImage* shown)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const size_t slot = size_t(n % window_);
        cv_.wait(lock, [&] { return held_[slot] == n; });
        *e = slots_[slot].entry;
        *shown = slots_[slot].shown;
        slots_[slot].shown = DibImage{};
        const bool ok = slots_[slot].ok;
        held_[slot] = -1;
        taken_ = n + 1;
        cv_.notify_all();
        return ok;
    }

  private:
    struct Prepared {
        PhotoEntry entry;
        DibImage shown; // owned while the slot holds it
        bool ok = false;
    };

    void Work()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            cv_.wait(lock, [&] {
                return quit_ || job_->stop.load() != 0 || next_ >= job_->fileCount ||
                       next_ < taken_ + window_;
            });
            if (quit_ || job_->stop.load() != 0 || next_ >= job_->fileCount) {
                return;
            }
            const int n = next_++;
            lock.unlock();
            Prepared p;
            p.ok = PreparePhoto(job_, n, &p.entry, &p.shown, &cacheMutex_, driveKind_);
            lock.lock();
            slots_[size_t(n % window_)] = p;
            held_[size_t(n % window_)] = n;
            cv_.notify_all();
        }
    }

    PhotoLoaderJob* job_;
    int (*driveKind_)(const char*);
    const int window_;
    std::mutex mutex_, cacheMutex_;
    std::condition_variable cv_;
    std::vector<Prepared> slots_;
    std::vector<int> held_; // the file each slot holds, -1 when empty
    int next_ = 0;          // the next file a worker takes
    int taken_ = 0;         // files the loader thread has taken
    bool quit_ = false;
    std::vector<std::thread> threads_;
};

// Workers of the pool: the machine's cores, at most four.
int LoaderWorkers()
{
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

} // namespace

void PhotoLoaderThread(PhotoLoaderJob* job)
{
    job->completion.done.store(0);
    job->completion.self = job;
    const PhotoLoaderDisplay& show = job->display;
    const int total = std::min(job->fileCount, kMaxPhotos);
    const int64_t step = int64_t(show.bar.right) - show.bar.left;
    int64_t bar = step;
    const int cellsPerPage = std::max(job->cellsPerPage, 1);
    int (*driveKind)(const char*) = job->driveKind ? job->driveKind : GetDriveKind;
    int index = job->index.load();
    {
        PhotoPreparePool pool(job, LoaderWorkers(), driveKind);
        for (int n = 0; n < job->fileCount && index < kMaxPhotos && job->stop.load() == 0;
             ++n, bar += step) {
            if (index % cellsPerPage == 0 && job->view) {
                {
                    std::lock_guard<std::mutex> lock(job->pageMutex_);
                    ++job->pageRequested_;
                }
                job->view->ClearGridPage(*job);
                if (job->stop.load() != 0) {
                    break;
                }
            }
            const PhotoFileRecord& record = job->files[n].record;
            PhotoEntry* e = &job->entries[index];
            DibImage shown;
            if (!pool.Take(n, e, &shown)) {
                FreeDibImage(&shown);
                job->failed.store(1);
                continue;
            }
            e->ordinal = index + 1;
            e->photoNumber = 0;

            if (job->view) {
                const RECT cell = job->cells ? job->cells[index % cellsPerPage] : RECT{};
                char count[32];
                std::snprintf(count, sizeof count, "%d / %d", n + 1, total);
                const int64_t filled = total > 0 ? bar / total : 0;
                const RECT barRect{show.bar.left, show.bar.top, int32_t(show.bar.left + filled),
                                   show.bar.bottom};
                const char* cachePath = e->cachePath;
                const char* photoPath = record.path;
                const int turn = e->rotation; // the camera's turn shows from the start
                RECT textRect{show.countX, show.countY, show.countX, show.countY};
                job->view->DrawLocked(
                    [&](DrawTarget& dc) {
                        int32_t box[2] = {cell.right - cell.left, cell.bottom - cell.top};
                        // The picture made for a cell of this size, else read as usual.
                        const bool fits =
                            shown.pixels && box[0] == job->cellWidth && box[1] == job->cellHeight;
                        if (job->cells) {
                            DrawThumbnail(&dc, cell, turn, box, cachePath, photoPath,
                                          fits ? &shown : nullptr);
                        }
                        const SIZE extent = dc.MeasureText(show.font, count, std::strlen(count));
                        textRect.right = show.countX + extent.cx;
                        textRect.bottom = show.countY + extent.cy;
                        dc.FillRect(textRect, kCountBackground);
                        dc.DrawText(show.countX, show.countY, show.font, count, std::strlen(count),
                                    0);
                        if (barRect.right > barRect.left) {
                            dc.FillRect(barRect, show.barColor);
                        }
                    },
                    Union(Union(cell, barRect),
                          RECT{show.countX, show.countY, show.countX + 200, show.countY + 40}));
            }
            e->copies = job->selectPhotoCount;
            CopyString(e->path, sizeof e->path, record.path);
            SetPhotoFileName(e->fileName, record.path);
            if (job->sources) {
                job->sources->MarkAdded(record);
            }
            e->source = job->source;
            FreeDibImage(&shown);
            ++index;
        }
    }
    job->index.store(index);
    job->completion.done.store(1);
    if (job->view) {
        job->view->PostDone(*job);
    }
}

// ---- PhotoLoader ----------------------------------------------------------------------------

PhotoLoader::~PhotoLoader()
{
    RequestStop();
    Wait();
}

int PhotoLoader::Start(PhotoLoaderJob* job, PhotoList* list)
{
    if (thread_.joinable() || !job || !list || job->fileCount <= 0 || !job->files) {
        return ERR_FAILED;
    }
    const int count = list->Count();
    if (list->Reserve(count + job->fileCount) != 0) {
        return ERR_NOMEMORY;
    }
    job->entries = list->Storage();
    job->index.store(count);
    job->failed.store(0);
    job->stop.store(0);
    job->completion.done.store(0);
    job->completion.self = job;
    job->running.store(1);
    {
        std::lock_guard<std::mutex> lock(job->pageMutex_);
        job->pageRequested_ = 0;
        job->pageDone_ = 0;
    }
    job_ = job;
    startCount_ = count;
    try {
        thread_ = std::thread(PhotoLoaderThread, job);
    } catch (...) {
        job->running.store(0);
        job_ = nullptr;
        return ERR_NOMEMORY;
    }
    return 0;
}

void PhotoLoader::RequestStop()
{
    if (!job_) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(job_->pageMutex_);
        job_->stop.store(1);
    }
    job_->pageCv_.notify_all();
}

void PhotoLoader::Wait()
{
    if (thread_.joinable()) {
        thread_.join();
    }
}

int PhotoLoader::Finish(PhotoList* list)
{
    Wait();
    if (!job_) {
        return 0;
    }
    const int count = job_->index.load();
    list->SetCount(count);
    job_->running.store(0);
    job_ = nullptr;
    return count - startCount_;
}

// ---- WindowLoaderView -----------------------------------------------------------------------

void WindowLoaderView::ClearGridPage(PhotoLoaderJob& job)
{
    host_->Post(pageMessage_, uintptr_t(job.panelId), reinterpret_cast<intptr_t>(&job));
    job.WaitPageCleared();
}

void WindowLoaderView::DrawLocked(const std::function<void(DrawTarget&)>& draw, const RECT& dirty)
{
    DrawOnWindowScreen(*host_, draw, &dirty);
}

void WindowLoaderView::PostDone(PhotoLoaderJob& job)
{
    host_->Post(WM_PANEL_NOTIFY, uintptr_t(job.panelId),
                reinterpret_cast<intptr_t>(&job.completion.done));
}
