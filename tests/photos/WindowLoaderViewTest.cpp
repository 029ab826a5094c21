// The loader drawing into a real (headless) window: page clears answered by the window's
// thread, thumbnails in the screen image, the end as WM_PANEL_NOTIFY, and the window's
// thread waiting for a stopped load without a deadlock.
#include "PhotoTestSupport.h"

#include "photos/PhotoLoader.h"
#include "platform/WindowHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{

constexpr uint32_t kPageMessage = 0x7F0;

WindowApplication& Windowing()
{
    static int argc = 1;
    static char name[] = "test_photos";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's own exit handlers must not run after its teardown.
    static WindowApplication* app = new WindowApplication(argc, argv);
    return *app;
}

// The application object must be the first Qt object of the process: drawing text elsewhere
// in these tests would otherwise make a plainer one first.
class WindowingEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override { Windowing(); }
};
[[maybe_unused]] ::testing::Environment* const g_windowing =
    ::testing::AddGlobalTestEnvironment(new WindowingEnvironment);

class Panel : public WindowHandler
{
  public:
    bool answerPages = true;
    int pages = 0;
    int notified = 0;
    intptr_t doneAddress = 0;
    intptr_t HandleMessage(uint32_t id, uintptr_t, intptr_t l) override
    {
        if (id == kPageMessage) {
            ++pages;
            if (answerPages) {
                reinterpret_cast<PhotoLoaderJob*>(l)->PageCleared();
            }
        } else if (id == WM_PANEL_NOTIFY) {
            ++notified;
            doneAddress = l;
        }
        return 0;
    }
};

} // namespace

TEST(WindowLoaderView, LoadDrawsIntoTheWindowAndNotifiesOnce)
{
    Windowing();
    TestFolder dir;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(
            WritePhoto(dir.Path("p" + std::to_string(i) + ".bmp"), {PhotoKind::Bmp, 200, 150, i}));
    }
    for (bool answer : {true, false}) {
        Panel panel;
        panel.answerPages = answer;
        WindowHost host;
        ASSERT_TRUE(host.Create(&panel, "Photos", 600, 520));
        host.SetQuitOnDestroy(false);
        WindowLoaderView view(&host, kPageMessage);
        const RECT cells[2] = {{4, 28, 84, 120}, {86, 28, 166, 120}};
        PhotoScanSettings settings;
        settings.minimumWidth = settings.minimumHeight = 8;
        settings.fileExtension = "bmp;";
        PhotoSourceSet sources;
        PhotoFileList files;
        ASSERT_EQ(sources.ExportNew(dir.Dir().c_str(), false, &files, false, settings), 1);
        files.Sort(PHOTOSORT_PATH, 0);
        PhotoLoaderJob job;
        job.files = files.Entries();
        job.fileCount = files.Count();
        job.cellWidth = 80;
        job.cellHeight = 92;
        job.cellsPerPage = 2;
        job.cells = cells;
        job.view = &view;
        job.panelId = 3;
        job.display.bar = RECT{20, 505, 220, 515};
        job.display.barColor = 0x0000FF;
        PhotoList list;
        {
            PhotoLoader loader;
            ASSERT_EQ(loader.Start(&job, &list), 0);
            if (answer) {
                ASSERT_TRUE(ProcessEventsUntil([&] { return panel.notified > 0; }, 60000));
                EXPECT_EQ(loader.Finish(&list), 3);
                EXPECT_EQ(panel.pages, 2);
                EXPECT_EQ(PhotoLoaderJob::FromDoneAddress(panel.doneAddress), &job);
                // The first thumbnail is in the screen image; the bar reached its end.
                EXPECT_NE(host.ScreenPixel(44, 74), 0u);
                EXPECT_EQ(host.ScreenPixel(219, 510), 0xFF0000u);
            } else {
                // The page request is never answered: the window's thread stops the load and
                // waits for it, as when the window is destroyed during a load.
                ASSERT_TRUE(ProcessEventsUntil([&] { return panel.pages > 0; }, 60000));
            }
        }
        EXPECT_EQ(job.completion.done.load(), 1);
        ProcessPendingEvents();
        EXPECT_EQ(panel.notified, 1);
        host.Destroy();
        ProcessPendingEvents();
    }
}
