// The preview dialogs: the extension and size rules, the folder walk and its worker (restart,
// close, links), the drawing rule, the answer hook, and a screenshot of the real dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "UiTestSupport.h"
#include "common/DibSurface.h"
#include "common/Result.h"
#include "imaging/UtilImageFileJpeg.h"
#include "ui/PreviewDialogs.h"

namespace fs = std::filesystem;

namespace
{

// The widgets need an application object; made once before any test, kept to the end.
class WidgetApplication : public ::testing::Environment
{
  public:
    // googletest calls this from RUN_ALL_TESTS ahead of the first test. An application object that
    // already exists is kept, since Qt allows only one per process. argc and argv are static
    // because QApplication refers to them as long as it lives.
    void SetUp() override
    {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "test_ui";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
    }
};
// Registered while static objects are initialised, before RUN_ALL_TESTS can start. googletest owns
// the environment and deletes it, so this pointer must not be deleted.
const auto* g_widgets = ::testing::AddGlobalTestEnvironment(new WidgetApplication);

// Width, then height. A side of 321 is accepted and one of 320 is not, as the size rule test
// shows.
const int kMinimum[2] = {321, 321};

// Writes a one-colour JPEG by handing over the same packed R, G, B row h times, so even a 4000 x
// 3000 picture needs only a 12,000-byte buffer. A failed ASSERT leaves only this function: the
// test is marked as failed, but the caller goes on.
void WriteJpeg(const fs::path& path, int w, int h, Rgb c)
{
    UtilImageFileJpeg writer(path.c_str(), IMAGE_MODE_WRITE);
    ImageInfo info;
    info.type = IMAGE_TYPE_JPEG;
    info.width = w;
    info.height = h;
    ASSERT_EQ(writer.BeginWrite(&info), 0);
    std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
    for (int x = 0; x < w; ++x) {
        row[3 * x] = c.r;
        row[3 * x + 1] = c.g;
        row[3 * x + 2] = c.b;
    }
    for (int y = 0; y < h; ++y)
        ASSERT_EQ(writer.WriteLines(row.data(), nullptr, y, 1), 0);
    ASSERT_EQ(writer.EndWrite(), 0);
}

// JPEG is lossy, so colours are compared with a tolerance of 7 per channel: 220 and 213 are near,
// 220 and 212 are not.
bool Near(Rgb a, Rgb b)
{
    return std::abs(a.r - b.r) < 8 && std::abs(a.g - b.g) < 8 && std::abs(a.b - b.b) < 8;
}

// Waits for a flag set by another thread, with a generous bound.
bool WaitFor(const std::atomic<bool>& flag)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!flag.load()) {
        // The bound turns a worker that never sets the flag into a failed check instead of a
        // hanging test.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Copies the paths under the state's lock, so the caller can compare them while a worker may still
// use the state. Do not call it with that lock held: a std::mutex cannot be locked twice by one
// thread.
std::vector<std::string> ShownPaths(PreviewState& state)
{
    std::lock_guard<std::mutex> guard(state.lock);
    std::vector<std::string> paths;
    for (int i = 0; i < state.shown.Count(); ++i)
        paths.push_back(state.shown.picturePaths[static_cast<size_t>(i)]);
    return paths;
}

TEST(PreviewDialogsTest, ExtensionListItemsCountOnlyWhenEndedBySemicolon)
{
    PreviewState state;
    // Case differs on both sides, "BMP" against a.bmp and "jpg" against a.JPG, and both must
    // match. The text after the last dot has to equal an item whole: dots.in.name.jpg counts,
    // while a.jpg.txt and a.jpeg do not.
    state.extensionList = "jpg;BMP;tif";
    const struct {
        const char* name;
        int expected;
    } cases[] = {
        {"a.JPG", 1},      {"a.bmp", 1},       {"b.tif", 0}, // tif has no ';' after it
        {"noext", 0},      {"a.jpeg", 0},      {"dots.in.name.jpg", 1},
        {"a.jpg.txt", 0},  {"a.", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPreviewExtension(state, c.name), c.expected) << c.name;
}

TEST(PreviewDialogsTest, SizeRuleTakesOnlyLargeEnoughAndNotTooElongatedPhotos)
{
    const fs::path dir = TestFolder("sizes");
    // The cases sit on both sides of each limit. 320 falls one short of 321, as width or as
    // height. 799 x 10 is just under 80 to 1 and is taken; 800 x 10 and 10 x 800 reach 80 to 1 and
    // are refused. Those long shapes use a minimum of 10, so that the proportion alone decides.
    const struct {
        int w, h, minW, minH;
        bool taken;
    } cases[] = {
        {640, 480, 321, 321, true},  {100, 100, 321, 321, false}, {320, 480, 321, 321, false},
        {640, 320, 321, 321, false}, {799, 10, 10, 10, true},     {800, 10, 10, 10, false},
        {10, 800, 10, 10, false},
    };
    for (const auto& c : cases) {
        const fs::path file = dir / (std::to_string(c.w) + "x" + std::to_string(c.h) + ".jpg");
        WriteJpeg(file, c.w, c.h, {200, 40, 40});
        PreviewState state;
        const int minimum[2] = {c.minW, c.minH};
        state.minimumSize = minimum;
        PreviewPictureSet set;
        int count = 0;
        AddFolderPreviewPicture(state, &set, file.c_str(), &count);
        EXPECT_EQ(count, c.taken ? 1 : 0) << file;
        if (c.taken) {
            EXPECT_NE(set.pictures[0].pixels, nullptr);
            // The preview is scaled to fit a 120-pixel square, so its longer side is the one to
            // check.
            EXPECT_LE(std::max(set.pictureSizes[0].cx, set.pictureSizes[0].cy), 120);
        }
        // Each round has its own set, whose pictures are released here; for a refused file the set
        // is empty.
        set.Free();
    }
    // Without a minimum size nothing is taken; a full set takes no more.
    PreviewState none;
    PreviewPictureSet set;
    int count = 0;
    // The same file was taken in the first round above, so the missing minimum size is the only
    // thing that can refuse it.
    AddFolderPreviewPicture(none, &set, (dir / "640x480.jpg").c_str(), &count);
    EXPECT_EQ(count, 0);
}

TEST(PreviewDialogsTest, FolderWalkSkipsSmallHiddenAndLinkedPhotosAndHonoursTheSubfolderBox)
{
    const fs::path dir = TestFolder("walk");
    const fs::path photos = dir / "photos";
    fs::create_directories(photos / "sub");
    fs::create_directories(dir / "elsewhere");
    // Two photos that pass, followed by photos that each break one rule: too small, hidden by a
    // leading dot, and an extension that is not listed.
    WriteJpeg(photos / "a.jpg", 640, 480, {200, 0, 0});
    WriteJpeg(photos / "b.JPG", 480, 640, {0, 200, 0});
    WriteJpeg(photos / "small.jpg", 100, 100, {0, 0, 200});
    WriteJpeg(photos / ".hidden.jpg", 640, 480, {0, 0, 200});
    WriteJpeg(photos / "other.gif", 640, 480, {0, 0, 200}); // not a listed extension
    WriteJpeg(photos / "sub" / "inner.jpg", 640, 480, {200, 200, 0});
    WriteJpeg(dir / "elsewhere" / "far.jpg", 640, 480, {0, 200, 200});
    // One link leads out to a folder with an acceptable photo, the other back to the walk's own
    // start. Following the first would add far.jpg; following the second would walk the same
    // folders again.
    fs::create_directory_symlink(dir / "elsewhere", photos / "linked");
    fs::create_directory_symlink(photos, photos / "sub" / "loop");

    GetFolderDialog::Setup setup;
    setup.extensionList = "jpg;bmp;";
    setup.minimumSize = kMinimum;
    // The start folder ends in a slash here, yet the expected paths hold a single one, so joining
    // folder and name must not double it.
    setup.startFolder = photos.string() + "/";
    GetFolderDialog dialog(setup);
    // Starts the worker that walks the folder. What it found is read only after the bounded wait
    // below.
    dialog.OnInitialized();
    ASSERT_TRUE(dialog.WaitForPreview(20000));
    std::vector<std::string> shown = ShownPaths(dialog.State());
    // The walk delivers entries in directory order, which is not fixed, so both sides are compared
    // sorted.
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{(photos / "a.jpg").string(),
                                               (photos / "b.JPG").string()}));

    // Ticking the box leads to a new walk, so the wait is needed again before the list is read.
    // The new list replaces the old one: a.jpg and b.JPG appear once, not twice.
    dialog.OnSubfolderBoxClicked(true);
    ASSERT_TRUE(dialog.WaitForPreview(20000));
    shown = ShownPaths(dialog.State());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{(photos / "a.jpg").string(),
                                               (photos / "b.JPG").string(),
                                               (photos / "sub" / "inner.jpg").string()}))
        << "the subfolder is walked, the folder links are not";
    EXPECT_TRUE(dialog.IncludeSubfolders());
    // The peak covers both walks; 1 means that the second worker started only after the first had
    // ended.
    EXPECT_EQ(dialog.State().peakWorkers.load(), 1);
}

TEST(PreviewDialogsTest, PicturesAreDrawnAcrossTheTopOrCentredInTheirCells)
{
    // Cells are 120 pixels square, start at 5 and lie 10 apart, so index 1 begins at x = 5 + 120 +
    // 10 = 135 and index 2 opens the second row at y = 135. A picture 90 wide is centred in its
    // cell, 135 + (120 - 90) / 2 = 150. A flat one stays at the top: 120 x 40 at index 3 ends at y
    // = 175.
    const struct {
        int index, w, h;
        RECT expected;
    } rects[] = {
        {0, 120, 90, {5, 5, 125, 95}},     {1, 90, 120, {150, 5, 240, 125}},
        {2, 120, 120, {5, 135, 125, 255}}, {3, 120, 40, {135, 135, 255, 175}},
    };
    for (const auto& r : rects) {
        const RECT got = PreviewPictureRect(r.index, r.w, r.h);
        EXPECT_EQ(got.left, r.expected.left) << r.index;
        EXPECT_EQ(got.top, r.expected.top) << r.index;
        EXPECT_EQ(got.right, r.expected.right) << r.index;
        EXPECT_EQ(got.bottom, r.expected.bottom) << r.index;
    }

    // The whole road from the files: a 4000 x 3000 photo becomes 120 x 90 at the cell's top, a
    // 3000 x 4000 photo 90 x 120, 15 pixels in from the cell's left edge.
    const fs::path dir = TestFolder("draw");
    const Rgb wide{220, 30, 30}, tall{30, 30, 220}, back{255, 255, 255};
    WriteJpeg(dir / "wide.jpg", 4000, 3000, wide);
    WriteJpeg(dir / "tall.jpg", 3000, 4000, tall);
    GetFolderDialog::Setup setup;
    setup.extensionList = "jpg;";
    setup.minimumSize = kMinimum;
    setup.startFolder = dir.string();
    GetFolderDialog dialog(setup);
    dialog.OnInitialized();
    ASSERT_TRUE(dialog.WaitForPreview(20000));
    const std::vector<std::string> shown = ShownPaths(dialog.State());
    ASSERT_EQ(shown.size(), 2u);
    // Which photo the walk meets first is not fixed, so the wide one is looked up and the tall one
    // is at 1 - wideAt.
    const int wideAt = shown[0] == (dir / "wide.jpg").string() ? 0 : 1;
    {
        // Guards only the reading of the sizes; the inner block releases the lock before
        // PaintPreview works on the same state.
        std::lock_guard<std::mutex> guard(dialog.State().lock);
        EXPECT_EQ(dialog.State().shown.pictureSizes[wideAt].cx, 120);
        EXPECT_EQ(dialog.State().shown.pictureSizes[wideAt].cy, 90);
        EXPECT_EQ(dialog.State().shown.pictureSizes[1 - wideAt].cx, 90);
        EXPECT_EQ(dialog.State().shown.pictureSizes[1 - wideAt].cy, 120);
    }
    DibSurface canvas;
    // Just the room for two cells by two: 5 + 120 + 10 + 120 + 5 = 260. It is filled white first,
    // so a pixel that no picture covers can be told apart.
    ASSERT_EQ(CreateDibSurface(&canvas, SIZE{260, 260}, 24), 0);
    canvas.dc->FillRect(RECT{0, 0, 260, 260}, MakeColorRef(back.r, back.g, back.b));
    PaintPreview(canvas.dc, dialog.State());
    const RECT w = PreviewCellRect(wideAt), t = PreviewCellRect(1 - wideAt);
    // The probes lie on both sides of the edges. The wide picture fills rows 0 to 89 of its cell,
    // so row 90 is background. The tall one fills columns 15 to 104, so columns 14 and 105 are
    // background.
    EXPECT_TRUE(Near(Probe(canvas, w.left, w.top), wide));
    EXPECT_TRUE(Near(Probe(canvas, w.left + 119, w.top + 89), wide));
    EXPECT_TRUE(Near(Probe(canvas, w.left + 60, w.top + 90), back));
    EXPECT_TRUE(Near(Probe(canvas, t.left + 14, t.top + 60), back));
    EXPECT_TRUE(Near(Probe(canvas, t.left + 15, t.top), tall));
    EXPECT_TRUE(Near(Probe(canvas, t.left + 104, t.top + 119), tall));
    EXPECT_TRUE(Near(Probe(canvas, t.left + 105, t.top + 60), back));
    DestroyDibSurface(&canvas);
}

// A tree of 10,000 entries whose walk holds at its 100th entry until a stop is asked.
struct HeldWalk {
    fs::path big, photos;
    // Shared between the walking thread and the test, hence atomic. entries counts what the walk
    // met in the big folder, reached tells the test that the walk is being held, and released
    // records that the hold ended through a stop request and not by running out of time.
    std::atomic<int> entries{0};
    std::atomic<bool> reached{false};
    std::atomic<bool> released{false};

    // The big folder holds only text files, so a preview can come only from the photos folder,
    // which the restart test changes to.
    explicit HeldWalk(const fs::path& dir) : big(dir / "big"), photos(dir / "photos")
    {
        fs::create_directories(big);
        fs::create_directories(photos);
        for (int i = 0; i < 10000; ++i)
            std::ofstream(big / ("entry" + std::to_string(i) + ".txt")).put('x');
        WriteJpeg(photos / "a.jpg", 640, 480, {10, 200, 10});
    }
    // A dialog that opens on the big folder.
    GetFolderDialog::Setup Setup() const
    {
        GetFolderDialog::Setup setup;
        setup.extensionList = "jpg;";
        setup.minimumSize = kMinimum;
        setup.startFolder = big.string();
        return setup;
    }
    // Call this before OnInitialized, so that the hook is in place when the worker starts. The
    // hook refers to this object and to the state, and both have to outlive the walk; the tests
    // declare the HeldWalk before the dialog, so it is destroyed after it.
    void Attach(PreviewState& state)
    {
        state.onWalkEntry = [this, &state](const std::string& entry) {
            // Entries outside the big folder are not counted, so a later walk of the photos folder
            // leaves the number at 100.
            if (entry.rfind(big.string(), 0) != 0)
                return;
            // fetch_add returns the count before the addition, so the + 1 makes the hundredth
            // entry the one that holds. The walking thread stays in WaitFor until stopRequested is
            // set; after 20 seconds it goes on with released still false.
            if (entries.fetch_add(1) + 1 == 100) {
                reached.store(true);
                released.store(WaitFor(state.stopRequested));
            }
        };
    }
};

TEST(PreviewDialogsTest, RestartDuringALongWalkEndsTheOldWalkFirst)
{
    HeldWalk walk(TestFolder("restart"));
    GetFolderDialog dialog(walk.Setup());
    walk.Attach(dialog.State());
    dialog.OnInitialized();
    ASSERT_TRUE(WaitFor(walk.reached));

    // Returns only when the old walk is over: the two checks below read its flags without any
    // waiting.
    dialog.OnSelectionChanged(walk.photos.string());
    EXPECT_TRUE(walk.released.load()) << "the old walk saw the stop request";
    EXPECT_EQ(walk.entries.load(), 100) << "the old walk ended before its next entry";
    ASSERT_TRUE(dialog.WaitForPreview(20000));
    EXPECT_EQ(ShownPaths(dialog.State()),
              (std::vector<std::string>{(walk.photos / "a.jpg").string()}));
    // One worker for the folder the dialog opened on and one for the new selection.
    EXPECT_EQ(dialog.State().startedWorkers.load(), 2);
    EXPECT_EQ(dialog.State().peakWorkers.load(), 1) << "never two workers at once";
    EXPECT_EQ(dialog.State().liveWorkers.load(), 0);
}

TEST(PreviewDialogsTest, ClosingDuringAWalkWaitsForTheWorker)
{
    HeldWalk walk(TestFolder("close"));
    GetFolderDialog dialog(walk.Setup());
    std::atomic<int> repaints{0};
    // Counts the repaint requests. It is set before the worker starts, so none can be missed.
    dialog.State().repaint = [&] { repaints.fetch_add(1); };
    walk.Attach(dialog.State());
    dialog.OnInitialized();
    ASSERT_TRUE(WaitFor(walk.reached));
    // The worker is still held at its hundredth entry. Closing has to request the stop and wait
    // for the thread, since the checks that follow do not wait.
    dialog.OnClosed();
    EXPECT_EQ(dialog.State().liveWorkers.load(), 0);
    EXPECT_FALSE(dialog.State().workerRunning.load());
    // Not joinable means that the thread was joined. A std::thread destroyed while still joinable
    // ends the whole program.
    EXPECT_FALSE(dialog.State().worker.joinable());
    EXPECT_EQ(repaints.load(), 0) << "a stopped walk asks no repaint";
    EXPECT_EQ(dialog.State().shown.Count(), 0);
    // A late selection change after the close starts nothing.
    dialog.OnSelectionChanged(walk.photos.string());
    // Still the one worker that OnInitialized started.
    EXPECT_EQ(dialog.State().startedWorkers.load(), 1);
}

TEST(PreviewDialogsTest, FolderDialogHandsBackTheChosenFolderWithoutCuttingIt)
{
    const fs::path dir = TestFolder("answer");
    fs::create_directories(dir / "sub");
    char result[512];
    int confirmed = -1, include = -1;
    // One answer by the user and what the caller must get back: the return code, the two flags and
    // the result text.
    struct Case {
        std::string chosen;
        bool tick;
        int answer;
        size_t resultSize;
        int expectReturn, expectConfirmed, expectInclude;
        std::string expectResult;
    };
    const std::string root = "/";
    // With its leading slash this makes 601 characters, more than the 512 bytes of result.
    const std::string longPath(600, 'x');
    const Case cases[] = {
        {dir.string() + "/", true, kDialogConfirmed, 512, 0, 1, 1, dir.string()},
        {root, false, kDialogConfirmed, 512, 0, 1, 0, "/"},
        {dir.string(), true, kDialogCancelled, 512, 0, 0, 0, "unchanged"},
        {"/" + longPath, false, kDialogConfirmed, 512, ERR_FAILED, 0, 0, "unchanged"},
        {dir.string() + "/sub", false, kDialogConfirmed, dir.string().size() + 4, ERR_FAILED, 0, 0,
         "unchanged"},
    };
    // A trailing slash is dropped, except for the root, which would be left empty. A cancel
    // returns 0 but reports neither the folder nor the ticked box. A folder that does not fit is
    // refused, not cut: in the last case the size equals the length of the path with "/sub", which
    // leaves no byte for the terminator.
    for (const Case& c : cases) {
        // Filled anew each round, so that "unchanged" shows a cancel or a refusal wrote nothing.
        std::strcpy(result, "unchanged");
        // The hook answers in place of a user: it is given the dialog, works it through the same
        // methods a click would reach, and returns the button pressed. It refers to this round's
        // case, so each round installs its own.
        SetGetFolderDialogAnswer([&](GetFolderDialog& d) {
            EXPECT_EQ(d.CurrentFolder(), dir.string()) << "the start folder is selected";
            d.OnSelectionChanged(c.chosen);
            if (c.tick)
                d.OnSubfolderBoxClicked(true);
            return c.answer;
        });
        const int r = ShowGetFolderDialog(result, c.resultSize, &confirmed, &include, "Caption",
                                          "Title", "Subfolders", "jpg;", kMinimum,
                                          dir.string().c_str());
        EXPECT_EQ(r, c.expectReturn) << c.chosen.substr(0, 40);
        EXPECT_EQ(confirmed, c.expectConfirmed) << c.chosen.substr(0, 40);
        EXPECT_EQ(include, c.expectInclude) << c.chosen.substr(0, 40);
        EXPECT_EQ(std::string(result), c.expectResult) << c.chosen.substr(0, 40);
    }
    // The hook outlasts the test unless it is taken out; it would then answer for the real dialogs
    // that later tests open.
    SetGetFolderDialogAnswer(nullptr);
    EXPECT_EQ(TrimFolderSeparator("/photos/"), "/photos");
    EXPECT_EQ(TrimFolderSeparator("/"), "/");
    EXPECT_EQ(TrimFolderSeparator("/photos"), "/photos");
}

TEST(PreviewDialogsTest, OpenFileDialogPreviewsPhotosAndKeepsThePreviewForOtherFiles)
{
    const fs::path dir = TestFolder("open");
    WriteJpeg(dir / "label.JPG", 300, 200, {0, 0, 200});
    WriteSolidBmp(dir / "second.bmp", 50, 100, {0, 200, 0});
    WriteText(dir / "notes.txt", "text");
    // Has a listed extension but no picture data, so it gets past the extension rule and fails
    // when it is read.
    WriteText(dir / "broken.jpg", "not a photo");
    char result[512] = "unchanged";
    int confirmed = -1;
    SetOpenFileDialogAnswer([&](OpenFileDialog& d) {
        PreviewState& s = d.State();
        // The preview is made within the call, so the state can be checked right after it without
        // a wait.
        d.OnSelectionChanged((dir / "label.JPG").c_str());
        EXPECT_EQ(s.shown.Count(), 1);
        EXPECT_EQ(s.shown.pictureSizes[0].cx, 120);
        // 300 x 200 is scaled until the longer side is 120, which makes the height 200 * 120 / 300
        // = 80.
        EXPECT_EQ(s.shown.pictureSizes[0].cy, 80);
        d.OnSelectionChanged((dir / "notes.txt").c_str());
        EXPECT_EQ(s.shown.picturePaths[0], (dir / "label.JPG").string()) << "left as it was";
        EXPECT_NE(s.shown.pictures[0].pixels, nullptr);
        d.OnSelectionChanged((dir / "second.bmp").c_str());
        EXPECT_EQ(s.shown.picturePaths[0], (dir / "second.bmp").string());
        // Small pictures are enlarged as well: 50 x 100 grows to a height of 120.
        EXPECT_EQ(s.shown.pictureSizes[0].cy, 120);
        d.OnSelectionChanged((dir / "broken.jpg").c_str());
        // A picture file that cannot be read empties the preview, whereas a file of another type
        // leaves the last one standing.
        EXPECT_EQ(s.shown.pictures[0].pixels, nullptr) << "a file that does not read shows none";
        // Set directly, as the last file selected was the broken one; this path is what the caller
        // finds in result.
        d.chosen = (dir / "label.JPG").string();
        return kDialogConfirmed;
    });
    EXPECT_EQ(ShowOpenFileDialog(result, sizeof result, &confirmed, nullptr, dir.c_str(), "T"), 0);
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(std::string(result), (dir / "label.JPG").string());
    // confirmed is still 1 from the first run, so the 0 expected below shows that a cancel sets
    // it.
    SetOpenFileDialogAnswer([](OpenFileDialog&) { return kDialogCancelled; });
    EXPECT_EQ(ShowOpenFileDialog(result, sizeof result, &confirmed, nullptr, dir.c_str(), "T"), 0);
    EXPECT_EQ(confirmed, 0);
    SetOpenFileDialogAnswer(nullptr);
}

TEST(PreviewDialogsTest, UnusedHelpersMakeFoldersReadTextsAndSplitPaths)
{
    const fs::path dir = TestFolder("helpers");
    EXPECT_EQ(CreateNewFolder(dir.string(), "made"), 0);
    EXPECT_TRUE(IsFileSystemFolder((dir / "made").c_str()));
    EXPECT_EQ(CreateNewFolder(dir.string(), "made"), ERR_FAILED) << "exists already";
    // A name that leads out of the parent folder is refused with a code of its own, different from
    // that for a folder that exists, and the next check makes sure that nothing was created
    // outside.
    EXPECT_EQ(CreateNewFolder(dir.string(), "../escape"), ERR_CREATE);
    EXPECT_FALSE(fs::exists(dir.parent_path() / "escape"));

    // The dialog sections do not hold the texts themselves but the names of entries in [string]:
    // dialogselectfoldermessage=t2 leads to "Pick a folder".
    WriteText(dir / "profile.ito",
              "[OpenGetFolderDialog]\ndialoginittitle=t1\ndialogselectfoldermessage=t2\n"
              "dialogtitle=t3\ndialogbutton=t4\ndialogmessage=t5\ndialogokbutton=t6\n"
              "dialogcancelbutton=t7\n[errdialog]\ndialogtitle=t1\n"
              "[string]\nt1=Choose\nt2=Pick a folder\nt3=Folders\nt4=New\nt5=Message\n"
              "t6=OK\nt7=Cancel\n");
    FolderDialogTexts texts;
    EXPECT_EQ(LoadFolderDialogTexts((dir / "profile.ito").c_str(), "OpenGetFolderDialog", &texts), 1);
    EXPECT_EQ(texts.selectFolderMessage, "Pick a folder");
    EXPECT_EQ(texts.cancelButton, "Cancel");
    // This section names only the title, so the answer is 0 for an incomplete set. The same object
    // is used again, so an initTitle from the first load has to be emptied, not left over.
    EXPECT_EQ(LoadFolderDialogTexts((dir / "profile.ito").c_str(), "errdialog", &texts), 0);
    EXPECT_EQ(texts.title, "Choose") << "the texts found are kept";
    EXPECT_EQ(texts.initTitle, "") << "a missing text is empty";

    const struct {
        const char* path;
        const char* folder;
        const char* name;
    } splits[] = {{"/a/b/c.jpg", "/a/b", "c.jpg"}, {"/c.jpg", "/", "c.jpg"}, {"c.jpg", "", "c.jpg"}};
    // A file directly below the root keeps "/" as its folder, and a bare name has an empty one.
    for (const auto& s : splits) {
        std::string folder, name;
        SplitFolderFromPath(s.path, &folder, &name);
        EXPECT_EQ(folder, s.folder) << s.path;
        EXPECT_EQ(name, s.name) << s.path;
        EXPECT_EQ(LastPathComponent(s.path), s.name);
    }
}

// Opens a real dialog through `show` while a timer looks at it: `act` may work the dialog
// (answering false while it is not ready); once its preview box shows `pictures` pictures, or
// after a generous bound, the dialog is saved as a screenshot and cancelled. Returns the
// pictures last seen.
int ShootDialog(const std::string& name, int pictures, const std::function<bool(QDialog*)>& act,
                const std::function<void()>& show)
{
    const fs::path out = fs::path(KESTROVA_BINARY_DIR) / "artifacts" / "panels";
    fs::create_directories(out);
    const fs::path png = out / name;
    // Removes the screenshot of an earlier run, so that the exists check at the end speaks for
    // this one.
    fs::remove(png);
    int count = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    QTimer poll;
    // Connected before show(), which blocks in the dialog's own event loop; the ticks arrive from
    // inside that loop. Only this handler closes the dialog, so act has to answer true at some
    // point, or show() does not return.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !act(dialog))
            return;
        auto* preview = dialog->findChild<QWidget*>("preview");
        if (preview == nullptr)
            return;
        preview->grab(); // paints, which records how many pictures it drew
        count = preview->property("pictureCount").toInt();
        // Past the deadline the dialog is still saved and closed. The count then falls short of
        // the wanted number, and the caller's check reports it, with the screenshot at hand.
        if (count == pictures || std::chrono::steady_clock::now() > deadline) {
            dialog->grab().save(QString::fromStdString(png.string()));
            dialog->reject();
        }
    });
    poll.start(10);
    show();
    poll.stop();
    EXPECT_TRUE(fs::exists(png)) << name;
    return count;
}

// The real folder dialog, shown offscreen with four previews.
TEST(PreviewDialogsTest, FolderDialogScreenshotShowsFourPreviews)
{
    // Creating a widget without a QApplication aborts the whole test program, so the test stops
    // here instead.
    ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    const fs::path dir = TestFolder("shot") / "Holiday";
    fs::create_directories(dir);
    // Landscape, portrait, wide and square, each with both sides above the minimum of 321 so that
    // all four are taken.
    WriteJpeg(dir / "1.jpg", 640, 480, {220, 60, 50});
    WriteJpeg(dir / "2.jpg", 480, 640, {40, 140, 220});
    WriteJpeg(dir / "3.jpg", 800, 450, {60, 180, 80});
    WriteJpeg(dir / "4.jpg", 500, 500, {230, 190, 40});
    char result[512];
    int confirmed = -1, include = -1;
    // act has nothing to prepare here and answers true at once; the poll then waits for the fourth
    // picture.
    const int shown = ShootDialog("folder-dialog.png", 4, [](QDialog*) { return true; }, [&] {
        EXPECT_EQ(ShowGetFolderDialog(result, sizeof result, &confirmed, &include, "Add photos",
                                      "Choose the folder that holds your photos.",
                                      "Include subfolders", "jpg;", kMinimum, dir.c_str()),
                  0);
    });
    EXPECT_EQ(shown, 4);
    // ShootDialog closes the dialog by rejecting it, so the flag goes from -1 to 0: written, and
    // not confirmed.
    EXPECT_EQ(confirmed, 0);
}

// The remembered folder is in view when the dialog opens, even below a folder of many
// entries that the tree lists in the background (it used to stay scrolled to the top, with
// the chosen folder far below it).
TEST(PreviewDialogsTest, FolderDialogScrollsTheStartFolderIntoView)
{
    ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    const fs::path root = TestFolder("deep");
    // The names run from folder10000 to folder12999, and "zz photos" sorts after them, which puts
    // the start folder below 3000 rows.
    for (int i = 0; i < 3000; ++i)
        fs::create_directories(root / ("folder" + std::to_string(10000 + i)));
    const fs::path dir = root / "zz photos" / "Holiday";
    fs::create_directories(dir);
    WriteJpeg(dir / "1.jpg", 640, 480, {220, 60, 50});
    char result[512];
    int confirmed = -1, include = -1;
    bool seen = false;
    // A bound of its own is needed, because ShootDialog looks at its deadline only after act has
    // answered true.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto inView = [&](QDialog* dialog) {
        if (std::chrono::steady_clock::now() > giveUp)
            return true; // the check below fails the test
        auto* tree = dialog->findChild<QTreeView*>("folders");
        if (tree == nullptr || !tree->currentIndex().isValid())
            return false;
        // Only once the crowded folder is listed whole: before that the start folder's row
        // is in view by itself, and the rows listed later push it down.
        const QAbstractItemModel* model = tree->model();
        // The current row is Holiday, its parent is "zz photos", and the parent of that is the
        // crowded folder with 3000 + 1 entries.
        const QModelIndex crowded = tree->currentIndex().parent().parent();
        if (model->rowCount(crowded) < 3001)
            return false;
        // A row that is not laid out has an empty rectangle, which must not pass as being in view.
        // contains asks for the whole row inside the viewport, so one cut off at the edge does not
        // count.
        const QRect row = tree->visualRect(tree->currentIndex());
        seen = !row.isEmpty() && tree->viewport()->rect().contains(row);
        return seen;
    };
    ShootDialog("folder-dialog-deep.png", 1, inView, [&] {
        EXPECT_EQ(ShowGetFolderDialog(result, sizeof result, &confirmed, &include, "Add photos",
                                      "Choose the folder that holds your photos.",
                                      "Include subfolders", "jpg;", kMinimum, dir.c_str()),
                  0);
    });
    // Needed beside the screenshot, because after the time limit inView answers true without
    // having set seen.
    EXPECT_TRUE(seen) << "the start folder's row is inside the tree's view";
}

// The real open-file dialog with its preview box beside the file list.
TEST(PreviewDialogsTest, OpenFileDialogScreenshotShowsThePreviewBesideTheList)
{
    ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    const fs::path dir = TestFolder("openshot");
    WriteJpeg(dir / "title.jpg", 400, 300, {220, 120, 40});
    // act runs on every tick of the poll; this flag keeps the row from being selected again while
    // the preview is awaited.
    bool selected = false;
    auto selectFirstRow = [&](QDialog* dialog) {
        if (!selected) {
            // As a click on the first row of the detail view does, once the folder is listed.
            auto* view = dialog->findChild<QTreeView*>("treeView");
            // The file list is filled in the background, so an empty one means not yet, and the
            // next tick tries again.
            if (view == nullptr || view->model()->rowCount(view->rootIndex()) == 0)
                return false;
            // title.jpg is the only file in the folder, so row 0 is the photo.
            view->setCurrentIndex(view->model()->index(0, 0, view->rootIndex()));
            selected = true;
        }
        return true;
    };
    char result[512];
    int confirmed = -1;
    const int shown = ShootDialog("open-file-dialog.png", 1, selectFirstRow, [&] {
        EXPECT_EQ(ShowOpenFileDialog(result, sizeof result, &confirmed, "Pictures (*.jpg *.bmp)",
                                     dir.c_str(), "Choose a picture"),
                  0);
    });
    // The one picture can only come from the selection made above, so this covers the way from the
    // list to the preview box.
    EXPECT_EQ(shown, 1) << "selecting the photo previews it";
    EXPECT_EQ(confirmed, 0);
}

} // namespace
