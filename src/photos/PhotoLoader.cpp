// The photo loader thread, its start and completion, and the view over the program's window.
#include "photos/PhotoLoader.h"

#include "common/Drives.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "common/UtilFile.h"
#include "imaging/JpegStructure.h"
#include "imaging/PhotoMetadata.h"
#include "imaging/PictureGeometry.h"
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
#include <system_error>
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
}

// The camera's orientation is the photo's own geometry whatever kind its metadata has: the
// entry keeps it and gives the upright photo's sides; every picture made of the photo from
// here on is made upright.
void TakeCameraGeometry(PhotoEntry* e, const PhotoMetadata& meta)
{
    ApplyCameraOrientation(e, meta.orientation);
    SidesInGeometry(CameraGeometry(e->cameraOrientation), &e->width, &e->height);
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
    std::unique_ptr<UtilImageFile> file;
    if (how.holdWholeFile) {
        file.reset(OpenImageFileOnce(record.path, &type));
    } else {
        type = SniffImageFormat(record.path);
        file.reset(OpenImageFile(record.path, IMAGE_MODE_READ));
    }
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
    // Set once a read has decoded the photo's own picture: it is then known to be readable,
    // and no other read of it is made for that.
    bool pictureRead = false;
    DibImage shown;
    int32_t shownBox[2] = {how.gridWidth, how.gridHeight};
    const bool wantShown = how.gridPicture && how.gridWidth > 0 && how.gridHeight > 0;
    const bool metadataRead = file->GetPhotoMetadata(&meta, nullptr, nullptr) == 0;
    if (metadataRead) {
        if (meta.status == 0) {
            FillFromMetadata(e, meta);
        }
        TakeCameraGeometry(e, meta);
    }
    // The thumbnail's size in the display box comes from the header (or from the small EXIF
    // thumbnail the read would take), never from a decode of the picture made for it alone.
    int32_t tw = how.displayWidth, th = how.displayHeight;
    const PictureGeometry camera = CameraGeometry(e->cameraOrientation);
    SidesInGeometry(camera, &tw, &th);
    int r = file->ScaledSize(&tw, &th);
    SidesInGeometry(camera, &tw, &th);
    const bool displayNeedsPicture = !file->ScaledFromThumbnail();
    if (metadataRead) {
        const bool removable = driveKind(record.path) == DRIVEKIND_REMOVABLE;
        const int hasExif = file->HasExif();
        // A photo the display reads from its own EXIF thumbnail needs no cache on a fixed
        // drive; one whose EXIF block holds no thumbnail the display can take would be
        // decoded again at every showing, so it is cached as a photo without EXIF data is.
        if (hasExif == 0 || removable || displayNeedsPicture) {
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
                const int embedded = hasExif != 0 && removable ? 1 : 0;
                // Owed from the print's decode; a photo whose scaled read would take a thumbnail
                // of its own has it written now (that decodes nothing of the photo).
                const bool owed = how.decodeAtPrint && !embedded && type == IMAGE_TYPE_JPEG &&
                                  !wantShown &&
                                  DeferThumbnailFile(cachePath, file.get(), record.path,
                                                     e->cameraOrientation, box) == 0;
                const bool written =
                    !owed &&
                    WriteThumbnailFile(cachePath, file.get(), type, e->cameraOrientation, box,
                                       embedded, wantShown ? &shown : nullptr, shownBox) == 0;
                if (owed || written) {
                    CopyString(e->cachePath, sizeof e->cachePath, cachePath);
                    const char* slash = FindLastChar(cachePath, kPathSep);
                    CopyString(e->cacheName, sizeof e->cacheName, slash ? slash + 1 : cachePath);
                    pictureRead = written && (!embedded || !file->ScaledFromThumbnail());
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

    if (r == 0 && wantShown && !shown.pixels && !e->cachePath[0]) {
        // No cache: the grid reads the photo itself into its cell, from the bytes held here.
        int32_t w = how.gridWidth, h = how.gridHeight;
        if (ReadScaledUpright(file.get(), e->cameraOrientation, &shown, &w, &h) == 0 &&
            shown.pixels) {
            pictureRead = pictureRead || !file->ScaledFromThumbnail();
        } else {
            file->FreeDib(&shown);
            shown = DibImage{};
        }
    }
    if (r == 0 && displayNeedsPicture && !pictureRead) {
        if (how.decodeAtPrint && type == IMAGE_TYPE_JPEG) {
            // A photo cut short is skipped as one that cannot be decoded would be; one that
            // cannot be decoded for another reason is told when its print decodes it.
            r = JpegDataReachesEnd(file.get()) == 1 ? 0 : ERR_READ;
        } else {
            // A photo that cannot be read at the display size is skipped: the one decode that
            // tells, when no read above has decoded the picture already.
            DibImage probe;
            int32_t w = how.displayWidth, h = how.displayHeight;
            r = file->ReadScaled(&probe, &w, &h);
            file->FreeDib(&probe);
        }
    }
    if (r != 0) {
        FreeDibImage(&shown);
        if (e->cachePath[0]) {
            DropDeferredThumbnail(e->cachePath);
            RemoveFile(e->cachePath);
        }
        ClearPhotoEntry(e);
        return ERR_READ;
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

// ---- The fill pool --------------------------------------------------------------------------

struct PhotoFillPool::Prepared {
    PhotoEntry entry;
    DibImage shown; // owned while the slot holds it
    bool ok = false;
};

PhotoFillPool::PhotoFillPool(const PhotoFileEntry* files, int count, const PhotoEntryFill& fill,
                             int workers, const std::atomic<int>* stop)
    : files_(files), count_(count), fill_(fill), stop_(stop), window_(2 * std::max(workers, 1)),
      slots_(size_t(window_)), held_(size_t(window_), -1)
{
    fill_.cacheMutex = &cacheMutex_;
    for (int i = 0; i < workers; ++i) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break; // fewer workers; with none the taker fills each file itself
        }
    }
}

PhotoFillPool::~PhotoFillPool()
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
            DropDeferredThumbnail(slots_[i].entry.cachePath);
            RemoveFile(slots_[i].entry.cachePath);
        }
        if (held_[i] >= 0) {
            FreeDibImage(&slots_[i].shown);
        }
    }
}

bool PhotoFillPool::Stopped() const
{
    return stop_ && stop_->load() != 0;
}

void PhotoFillPool::Fill(int n, Prepared* p)
{
    PhotoEntryFill fill = fill_;
    fill.gridPicture = fill.gridWidth > 0 && fill.gridHeight > 0 ? &p->shown : nullptr;
    p->ok = FillPhotoEntry(&p->entry, files_[n].record, fill) == 0;
}

bool PhotoFillPool::Take(int n, PhotoEntry* e, DibImage* shown)
{
    Prepared p;
    if (threads_.empty()) {
        Fill(n, &p);
    } else {
        std::unique_lock<std::mutex> lock(mutex_);
        const size_t slot = size_t(n % window_);
        // After a stop, a file no worker took up is never prepared.
        cv_.wait(lock, [&] { return held_[slot] == n || (Stopped() && next_ <= n); });
        if (held_[slot] != n) {
            return false;
        }
        p = slots_[slot];
        slots_[slot].shown = DibImage{};
        held_[slot] = -1;
        taken_ = n + 1;
        cv_.notify_all();
    }
    *e = p.entry;
    if (shown) {
        *shown = p.shown;
    } else {
        FreeDibImage(&p.shown);
    }
    return p.ok;
}

void PhotoFillPool::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        cv_.wait(lock,
                 [&] { return quit_ || Stopped() || next_ >= count_ || next_ < taken_ + window_; });
        if (quit_ || Stopped() || next_ >= count_) {
            cv_.notify_all(); // a taker waiting for a file nobody will prepare
            return;
        }
        const int n = next_++;
        lock.unlock();
        Prepared p;
        Fill(n, &p);
        lock.lock();
        slots_[size_t(n % window_)] = p;
        held_[size_t(n % window_)] = n;
        cv_.notify_all();
    }
}

int PhotoFillWorkers()
{
    // One core stays for the user-interface thread; the taker mostly waits for the workers.
    const int cores = int(std::max(std::thread::hardware_concurrency(), 1u));
    return ReadersWithinMemory(std::max(cores - 1, 1));
}

// ---- The thread -----------------------------------------------------------------------------

namespace
{

// How the loader fills file n of the job: sizes, metadata, the thumbnail cache file, the size
// of the thumbnail in its cell and the picture the cell shows; the loader thread sets the
// place in the list, the copies and the path when it takes the entry up.
PhotoEntryFill LoaderFill(const PhotoLoaderJob* job, int (*driveKind)(const char*))
{
    PhotoEntryFill fill;
    fill.cache = job->cache;
    // The grid reads its thumbnail into the cell's square; the cache keeps the cell size.
    fill.displayWidth = job->cellWidth;
    fill.displayHeight = job->cellWidth;
    fill.cacheWidth = job->cellWidth;
    fill.cacheHeight = job->cellHeight;
    fill.driveKind = driveKind;
    // The grid draws the picture made here, not a second reading of the files.
    fill.gridWidth = job->cellWidth;
    fill.gridHeight = job->cellHeight;
    return fill;
}

} // namespace

void PhotoLoaderThread(PhotoLoaderJob* job)
{
    job->completion.done.store(0);
    job->completion.self = job;
    job->listFull.store(0);
    const PhotoLoaderDisplay& show = job->display;
    const int total = std::min(job->fileCount, kMaxPhotos);
    const int64_t step = int64_t(show.bar.right) - show.bar.left;
    int64_t bar = step;
    const int cellsPerPage = std::max(job->cellsPerPage, 1);
    int (*driveKind)(const char*) = job->driveKind ? job->driveKind : GetDriveKind;
    int index = job->index.load();
    {
        PhotoFillPool pool(job->files, job->fileCount, LoaderFill(job, driveKind),
                           PhotoFillWorkers(), &job->stop);
        int n = 0;
        for (; n < job->fileCount && index < kMaxPhotos && job->stop.load() == 0;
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
                if (job->stop.load() != 0) {
                    break;
                }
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
                const int turn = e->rotation;
                const int orientation = e->cameraOrientation;
                RECT textRect{show.countX, show.countY, show.countX, show.countY};
                job->view->DrawLocked(
                    [&](DrawTarget& dc) {
                        int32_t box[2] = {cell.right - cell.left, cell.bottom - cell.top};
                        // The picture made for a cell of this size, else read as usual.
                        const bool fits =
                            shown.pixels && box[0] == job->cellWidth && box[1] == job->cellHeight;
                        if (job->cells) {
                            DrawThumbnail(&dc, cell, turn, box, cachePath, photoPath, orientation,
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
        // What a full list left untaken is told, never dropped without a word.
        if (index >= kMaxPhotos && job->stop.load() == 0)
            job->listFull.store(job->fileCount - n);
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
