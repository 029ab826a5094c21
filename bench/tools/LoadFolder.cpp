// A cold start of the photo loader, to be timed as a whole process beside other programs: scans
// a folder as the select-photo panel's folder add does, loads every photo it accepts into a
// photo list with the grid's thumbnails (cells of 80 x 92, the cache in a folder of its own)
// and ends.
//   kestrova-load-folder FOLDER [--card]
// --card takes the folder as a memory card (cached thumbnails from the EXIF thumbnails).
// Prints the photos loaded and exits 0 when every accepted photo loaded, 1 otherwise.
#include "common/Drives.h"
#include "photos/PhotoFileList.h"
#include "photos/PhotoList.h"
#include "photos/PhotoLoader.h"
#include "platform/DrawSurface.h"
#include "platform/DrawTarget.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

// The window as the loader sees it: a screen image in memory, pages cleared at once.
class MemoryView : public PhotoLoaderView
{
  public:
    MemoryView() { screen_ = CreateMemorySurface(600, 520, &pixels_); }
    void ClearGridPage(PhotoLoaderJob& job) override { job.PageCleared(); }
    void DrawLocked(const std::function<void(DrawTarget&)>& draw, const RECT&) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        draw(*screen_);
    }
    void PostDone(PhotoLoaderJob&) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
        cv_.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return done_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::unique_ptr<DrawTarget> screen_;
    uint8_t* pixels_ = nullptr;
};

int Removable(const char*)
{
    return DRIVEKIND_REMOVABLE;
}

int Fixed(const char*)
{
    return DRIVEKIND_FIXED;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [--card]\n", argv[0]);
        return 2;
    }
    const bool card = argc > 2 && std::strcmp(argv[2], "--card") == 0;
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path cacheDir =
        fs::temp_directory_path() / ("kestrova-load-folder-" + std::to_string(getpid()));
    fs::create_directories(cacheDir, ec);
    ThumbnailCache cache;
    cache.folder = cacheDir.string() + "/";

    PhotoScanSettings settings;
    PhotoSourceSet sources;
    PhotoFileList files;
    sources.ExportNew(argv[1], false, &files, false, settings);
    files.Sort(SortKindOfSetting(settings.sortKind), GetSortDescending(settings));
    std::vector<RECT> cells;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c)
            cells.push_back(RECT{4 + c * 82, 28 + r * 94, 4 + c * 82 + 80, 28 + r * 94 + 92});
    MemoryView view;
    PhotoLoaderJob job;
    job.files = files.Entries();
    job.fileCount = files.Count();
    job.cellWidth = 80;
    job.cellHeight = 92;
    job.cellsPerPage = int(cells.size());
    job.cells = cells.data();
    job.view = &view;
    job.sources = &sources;
    job.cache = &cache;
    job.display.bar = RECT{20, 505, 220, 515};
    job.driveKind = card ? Removable : Fixed;
    PhotoList list;
    int loaded = 0;
    if (files.Count() > 0) {
        PhotoLoader loader;
        if (loader.Start(&job, &list) == 0) {
            view.Wait();
            loaded = loader.Finish(&list);
        }
    }
    ClearThumbnailCache(&cache, &list);
    fs::remove_all(cacheDir, ec);
    std::printf("%d of %d photos loaded\n", loaded, files.Count());
    return loaded == files.Count() ? 0 : 1;
}
