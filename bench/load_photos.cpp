// A cold start of the program's photo loading, for the whole-process benchmarks: the real folder
// scan and the real loader into a photo list with its thumbnail cache, as the select-photo
// panel runs them, and nothing else.
//
// usage: kestrova-bench-load FOLDER
//
// The thumbnail cache is the per-user ThumbnailTemps under $XDG_CACHE_HOME. Prints the count
// loaded; exits 0 when every photo of the folder was loaded, 1 otherwise.
#include "photos/PhotoFileList.h"
#include "photos/PhotoList.h"
#include "photos/PhotoLoader.h"
#include "photos/ThumbnailCache.h"
#include "platform/DrawSurface.h"
#include "platform/DrawTarget.h"
#include "platform/UserFolders.h"

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace
{

// The grid of the select-photo panel: a screen image it draws on, and the end it waits for.
class GridView : public PhotoLoaderView
{
  public:
    GridView() { screen_ = CreateMemorySurface(600, 520, &pixels_); }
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::string problem;
    if (!EnsureUserFolders(&problem)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], problem.c_str());
        return 1;
    }
    // The select-photo panel's grid: five rows of seven cells.
    std::vector<RECT> cells;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 7; ++c)
            cells.push_back(RECT{4 + c * 82, 28 + r * 94, 4 + c * 82 + 80, 28 + r * 94 + 92});
    PhotoScanSettings settings;
    PhotoSourceSet sources;
    PhotoFileList files;
    sources.ExportNew(argv[1], false, &files, false, settings);
    files.Sort(SortKindOfSetting(settings.sortKind), GetSortDescending(settings));
    ThumbnailCache cache = DefaultThumbnailCache();
    GridView view;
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
    PhotoList list;
    PhotoLoader loader;
    if (files.Count() == 0 || loader.Start(&job, &list) != 0) {
        std::fprintf(stderr, "%s: no photo to load in %s\n", argv[0], argv[1]);
        return 1;
    }
    view.Wait();
    loader.Finish(&list);
    std::printf("loaded %d of %d photos\n", list.Count(), files.Count());
    return list.Count() == files.Count() ? 0 : 1;
}
