// Start files through the real start-up and main window, headless: the print without panels
// from InitInstance to its PDFs, how the hidden window always ends, and photos listed for the
// select-photo panel ahead of a later start panel.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ExamplePhotos.h"
#include "JpegDecodeLog.h"
#include "StartFileTestSupport.h"
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/CorvaneApp.h"
#include "app/CorvaneDlg.h"
#include "layout/UtilLayoutList.h"
#include "photos/OrientedPhotos.h"
#include "photos/PhotoTestSupport.h"
#include "platform/MessageBox.h"
#include "platform/Printer.h"
#include "platform/WindowHost.h"
#include "printing/DriverSettings.h"
#include "support/TempDir.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace fs = std::filesystem;

namespace
{

// The shipped configuration, the file printer writing into a folder of the test, and the
// eight example photos.
class StartFileFlow : public ::testing::Test
{
  protected:
    // The folders come first because the other paths lie below their root. The print folder's
    // variable is set here and not in a member initialiser, since its value is known only once
    // that root exists.
    void SetUp() override
    {
        folders_ = std::make_unique<TestFolders>(true);
        printed_ = folders_->Root() / "printed";
        photos_ = folders_->Root() / "photos";
        fs::create_directories(printed_);
        fs::create_directories(photos_);
        print_ = std::make_unique<ScopedEnv>("KESTROVA_PRINT_FOLDER", printed_.c_str());
        startFile_ = folders_->Root() / "start.ini";
    }
    void TearDown() override
    {
        // The state's data is freed before ResetAppState clears the state that refers to it, and
        // the temporary folders go last, once the state is done with.
        FreeAppStateData(GetAppState());
        ResetAppState();
        FreeDriverSettingsLibrary();
        folders_.reset();
    }
    void WritePhotos(int width, int height)
    {
        // Photos are numbered from 1, and each number has its own colour. That colour is how a
        // printed page is later traced back to the photo it shows.
        for (int n = 1; n <= kExamplePhotoCount; ++n)
            ASSERT_TRUE(WriteExamplePhoto((photos_ / ExamplePhotoName(n)).string(), n, width,
                                          height));
    }
    // Runs the event loop until the window has gone (a generous bound).
    static bool RunUntilDestroyed(CCorvaneDlg& window, const std::function<void()>& watch = {})
    {
        return ProcessEventsUntil(
            [&] {
                // The watcher runs at each poll, before the check for the window's end, so it can
                // catch a panel that is shown only briefly. It must cope with being called many
                // times.
                if (watch)
                    watch();
                return window.Host().IsDestroyed();
            },
            180000);
    }

    // Runs the start file from start-up until the hidden window has gone and hands `check`
    // the files it printed while the program's state still stands.
    void PrintWithoutPanels(const std::string& startText,
                            const std::function<void(const std::vector<std::string>&)>& check)
    {
        WriteTextFile(startFile_, startText);
        // The handler answers 1 without touching the printer or its settings, so the print goes on
        // with what the start file and the defaults gave.
        SetPrintSetupHandler([](PrinterEntry*, PrinterDevMode*) { return 1; });
        // Declared before the application object, this is destroyed after it, so the state is
        // released only when the application has gone. It also runs when an ASSERT leaves early,
        // which lets one test call this helper several times, each run with a fresh state.
        struct Restore {
            ~Restore()
            {
                SetPrintSetupHandler(nullptr);
                FreeAppStateData(GetAppState());
                ResetAppState();
                FreeDriverSettingsLibrary();
            }
        } restore;
        CCorvaneApp app;
        ASSERT_TRUE(app.InitInstance({"-f", startFile_.string()}));
        CCorvaneDlg& window = *app.GetMainWindow();
        window.Host().SetQuitOnDestroy(false);
        ASSERT_TRUE(RunUntilDestroyed(window));
        // Only the host window has gone at this point. The CCorvaneDlg object is still alive, so
        // its result and its list of files can be read until ExitInstance is called.
        EXPECT_TRUE(window.CompletedReached());
        const std::vector<std::string> files = window.Context().PrintedFiles();
        EXPECT_EQ(0, app.ExitInstance());
        // The check comes after ExitInstance but before Restore runs, because FrameRects needs the
        // layout folder and the version range still held in the state. The list of files is a copy
        // for the same reason.
        check(files);
    }

    // These three are members with initialisers, so the environment is set before SetUp runs and
    // before a test loads any settings. They limit the printers to the file printer, make it the
    // default and take the driver profile from the source tree.
    ScopedEnv sources_{"KESTROVA_PRINTER_SOURCES", "file"};
    ScopedEnv printer_{"KESTROVA_DEFAULT_PRINTER",
                       "Kestrova File Printer,VARNO FilePrinter,file:"};
    ScopedEnv profile_{"KESTROVA_DRIVER_PROFILE", KESTROVA_SOURCE_DIR "/data/drivers/vrset32.ini"};
    std::unique_ptr<TestFolders> folders_;
    std::unique_ptr<ScopedEnv> print_;
    fs::path printed_;
    fs::path photos_;
    fs::path startFile_;
};

// A binary PPM as pdftoppm writes it.
struct Picture {
    // Rows run from the top down, three bytes a pixel and without padding between rows.
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    bool ColourAt(int x, int y, ExampleColour* out) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return false;
        // In a picture 200 pixels wide, the point (10, 2) is pixel 2 * 200 + 10 = 410 and starts
        // at byte 1230.
        const unsigned char* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        *out = ExampleColour{p[0], p[1], p[2]};
        return true;
    }
};

bool RenderPage(const fs::path& pdf, const fs::path& prefix, Picture* out, int dpi = 24)
{
    // pdftoppm has to be on the PATH. With -singlefile it writes just one page, to the prefix plus
    // ".ppm" with no page number, which is the name opened below. At 24 dots per inch an A4 page
    // is about 198 by 281 pixels, enough to read a colour in each frame.
    const std::string command = "pdftoppm -r " + std::to_string(dpi) + " -singlefile \"" +
                                pdf.string() + "\" \"" + prefix.string() + "\"";
    if (std::system(command.c_str()) != 0)
        return false;
    std::ifstream in(prefix.string() + ".ppm", std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> out->width >> out->height >> maxValue;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more would be
    // wrong, as the first pixel bytes may themselves have the value of a space or a line break.
    in.get();
    if (magic != "P6" || maxValue != 255 || out->width <= 0 || out->height <= 0)
        return false;
    out->rgb.resize(size_t(out->width) * size_t(out->height) * 3);
    in.read(reinterpret_cast<char*>(out->rgb.data()), std::streamsize(out->rgb.size()));
    // A file shorter than its header promises sets the stream's fail state, so a cut-off picture
    // is reported as false.
    return bool(in);
}

// The photo number whose colour this is (within a margin for the print's colour handling),
// or 0.
int PhotoOfColour(const ExampleColour& c)
{
    // All three channels must be less than 48 away: 200 printed as 160 still matches, 152 does
    // not. The first match wins, so the example colours have to lie far enough apart. Zero can
    // mean no photo because the numbers start at 1.
    for (int n = 1; n <= kExamplePhotoCount; ++n) {
        const ExampleColour e = ExamplePhotoColour(n);
        if (std::abs(c.r - e.r) < 48 && std::abs(c.g - e.g) < 48 && std::abs(c.b - e.b) < 48)
            return n;
    }
    return 0;
}

// The cells of a layout's frames on a page picture of this size (a page of the layout
// filled with `count` copies of `photo`).
std::vector<RECT> FrameRects(const char* layout, const fs::path& photo, int width, int height,
                             size_t count = 4)
{
    // Settings must be loaded, as the layout folder comes from the state. On failure the list
    // stays empty, so callers should check its size before relying on it.
    std::vector<RECT> rects;
    const AppState& s = GetAppState();
    UtilLayoutList catalogue(s.kvtFolder, s.kvtVersionRange);
    UtilDocument* document = nullptr;
    const std::string path = std::string(s.kvtFolder) + "/" + layout;
    DocumentResources resources;
    std::vector<PhotoRecord> records(count, PhotoRecord{});
    for (size_t i = 0; i < records.size(); ++i) {
        std::snprintf(records[i].path, sizeof records[i].path, "%s", photo.c_str());
        records[i].photoNumber = int(i) + 1;
        records[i].ordinal = int(i) + 1;
    }
    const int made = catalogue.CreateDocumentFromFile(&document, path.c_str(), 0, 0,
                                                      records.data(), int(records.size()),
                                                      &resources);
    if (made == 0) {
        std::vector<FrameRectInfo> frames(size_t(document->GetFrameCount()) + 1);
        // The page rectangle is the picture's own size, so the frames come back in its pixels and
        // can be used directly with ColourAt.
        const RECT page{0, 0, width, height};
        if (document->GetFrameRects(frames.data(), 1, page, page) >= 0)
            for (int i = 0; i < document->GetFrameCount(); ++i)
                rects.push_back(frames[size_t(i)].rect);
    }
    // The document is released whenever a pointer came back, even if the creation reported an
    // error. Destroy has to come before delete.
    if (document) {
        document->Destroy();
        delete document;
    }
    return rects;
}

// The centres of the same frames.
std::vector<POINT> FrameCentres(const char* layout, const fs::path& photo, int width, int height)
{
    std::vector<POINT> centres;
    // The middle of a frame is the place least affected by its borders, by margins around the
    // photo and by rounding at the low resolution.
    for (const RECT& r : FrameRects(layout, photo, width, height))
        centres.push_back(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    return centres;
}

} // namespace

TEST_F(StartFileFlow, APrintWithoutPanelsRunsFromStartUpToItsPdfs)
{
    const std::string missing =
        PanelsStillPlaceholders({PANEL_PRINT, PANEL_PRINTWAIT, PANEL_PRINTCOMPLETED});
    if (!missing.empty())
        GTEST_SKIP() << "the print without panels needs the real " << missing;
    WritePhotos(1600, 1200);
    WriteTextFile(startFile_, HiddenPrintStartFile(photos_.string() + "/"));
    // As without a display: nobody answers the print-setup dialog, the settings stay.
    SetPrintSetupHandler([](PrinterEntry*, PrinterDevMode*) { return 1; });
    // Only the handler needs restoring here, since TearDown frees the state. A destructor does it
    // so that a failed ASSERT cannot leave the handler set for the next test.
    struct Restore {
        ~Restore() { SetPrintSetupHandler(nullptr); }
    } restore;

    CCorvaneApp app;
    ASSERT_TRUE(app.InitInstance({"-f", startFile_.string()}));
    CCorvaneDlg& window = *app.GetMainWindow();
    window.Host().SetQuitOnDestroy(false);
    EXPECT_EQ(RUNMODE_HIDDEN, GetAppState().RunMode());
    EXPECT_FALSE(window.Host().IsVisible());
    // A hidden run creates only the panels it can reach. Code that asks for one of these others
    // gets a null pointer.
    for (int id : {PANEL_OPENING, PANEL_SELECTPHOTO, PANEL_EDITPHOTO, PANEL_SELECTLAYOUT,
                   PANEL_LAYOUTOPTION, PANEL_END, PANEL_CONFIG})
        EXPECT_EQ(nullptr, window.GetPanel(id)) << "panel " << id;
    for (int id : {PANEL_PRINT, PANEL_PRINTWAIT, PANEL_PRINTABORTING, PANEL_PRINTCOMPLETED,
                   PANEL_MESSAGEBOX})
        EXPECT_NE(nullptr, window.GetPanel(id)) << "panel " << id;

    SIZE waiting{0, 0};
    bool visibleWhileWaiting = false;
    ASSERT_TRUE(RunUntilDestroyed(window, [&] {
        // A width of zero marks that nothing has been recorded yet, so size and visibility are
        // both taken at the first poll that finds the waiting panel. The window starts hidden and
        // must be visible by then.
        if (GetAppState().currentPanel == PANEL_PRINTWAIT && waiting.cx == 0) {
            waiting = window.GetClientSize();
            visibleWhileWaiting = window.Host().IsVisible();
        }
    }));
    EXPECT_TRUE(visibleWhileWaiting);
    EXPECT_EQ(405, waiting.cx);
    EXPECT_EQ(305, waiting.cy);
    EXPECT_TRUE(window.CompletedReached());
    const std::vector<std::string> files = window.Context().PrintedFiles();
    EXPECT_EQ(0, app.ExitInstance());
    // Eight photos in a layout of four frames fill two pages, and each page becomes a PDF of its
    // own.
    ASSERT_EQ(2u, files.size());

    // A multiset keeps repeats, so a photo printed twice gives a count of 2 and one left out gives
    // 0. The order of the photos on the pages is not tested.
    std::multiset<int> seen;
    for (size_t i = 0; i < files.size(); ++i) {
        Picture page;
        ASSERT_TRUE(RenderPage(files[i], folders_->Root() / ("page" + std::to_string(i)), &page));
        const std::vector<POINT> centres =
            FrameCentres("A4_4.KVF", photos_ / ExamplePhotoName(1), page.width, page.height);
        ASSERT_EQ(4u, centres.size());
        for (const POINT& c : centres) {
            ExampleColour colour{};
            ASSERT_TRUE(page.ColourAt(c.x, c.y, &colour));
            const int photo = PhotoOfColour(colour);
            EXPECT_NE(0, photo) << "page " << i + 1 << " at " << c.x << "," << c.y << ": "
                                << int(colour.r) << " " << int(colour.g) << " " << int(colour.b);
            seen.insert(photo);
        }
    }
    for (int n = 1; n <= kExamplePhotoCount; ++n)
        EXPECT_EQ(1u, seen.count(n)) << "photo " << n;
}

// Nobody sees a print without panels before it prints: each photo is decoded once, by the print,
// whether its cached thumbnail is owed from that decode (no EXIF data) or it needs none, and the
// pages show every photo in its frame.
TEST_F(StartFileFlow, APrintWithoutPanelsDecodesEachPhotoOnce)
{
    const std::string missing =
        PanelsStillPlaceholders({PANEL_PRINT, PANEL_PRINTWAIT, PANEL_PRINTCOMPLETED});
    if (!missing.empty())
        GTEST_SKIP() << "the print without panels needs the real " << missing;
    // Sizes of their own, so that each photo's decodes are told apart; every other one has no
    // EXIF data (and so a cached thumbnail).
    const auto size = [](int n) { return SIZE{1600 + 8 * n, 1200 + 8 * n}; };
    // Photo 1 is 1608 by 1208 and photo 8 is 1664 by 1264. The decode log is searched by size, so
    // two photos of the same size would be counted together.
    for (int n = 1; n <= kExamplePhotoCount; ++n)
        ASSERT_TRUE(WriteExamplePhoto((photos_ / ExamplePhotoName(n)).string(), n, size(n).cx,
                                      size(n).cy, n % 2 == 0));
    // Cleared after the photos are written, so that the counts cover the run alone.
    jpegdecodelog::Clear();
    PrintWithoutPanels(
        HiddenPrintStartFile(photos_.string() + "/"), [&](const std::vector<std::string>& files) {
            EXPECT_EQ(2u, files.size());
            // A count of 2 would mean that something besides the print, such as a thumbnail,
            // decoded the photo again.
            for (int n = 1; n <= kExamplePhotoCount; ++n)
                EXPECT_EQ(1, jpegdecodelog::CountOf(uint32_t(size(n).cx), uint32_t(size(n).cy)))
                    << "photo " << n;
            std::multiset<int> seen;
            for (size_t i = 0; i < files.size(); ++i) {
                Picture page;
                ASSERT_TRUE(
                    RenderPage(files[i], folders_->Root() / ("page" + std::to_string(i)), &page));
                for (const POINT& c : FrameCentres("A4_4.KVF", photos_ / ExamplePhotoName(1),
                                                   page.width, page.height)) {
                    ExampleColour colour{};
                    ASSERT_TRUE(page.ColourAt(c.x, c.y, &colour));
                    // An unknown colour enters the set as 0. That still fails the test, because
                    // eight frames then cannot hold all eight numbers.
                    seen.insert(PhotoOfColour(colour));
                }
            }
            for (int n = 1; n <= kExamplePhotoCount; ++n)
                EXPECT_EQ(1u, seen.count(n)) << "photo " << n;
        });
}

TEST_F(StartFileFlow, CameraTaggedPhotosPrintAsTheSamePhotosStoredUpright)
{
    const std::string missing =
        PanelsStillPlaceholders({PANEL_PRINT, PANEL_PRINTWAIT, PANEL_PRINTCOMPLETED});
    if (!missing.empty())
        GTEST_SKIP() << "the print without panels needs the real " << missing;
    // Each of the eight orientations after a JFIF header, as phones write them, and the same
    // pictures stored upright without a tag under the same names in a folder of their own.
    const fs::path tagged = photos_ / "tagged", upright = photos_ / "upright";
    fs::create_directories(tagged);
    fs::create_directories(upright);
    // Above the smallest photo the list takes (321 pixels a side).
    const OrientedPicture picture = UprightTestPicture(480, 360);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        const std::string name = "o" + std::to_string(orientation) + ".jpg";
        // Both files of a pair have the same name, so the two folders list their photos in the
        // same order and page i of one run can be compared with page i of the other.
        ASSERT_TRUE(WriteOrientationPair((tagged / name).string(), (upright / name).string(),
                                         picture, orientation, ExifPlacement{true, false, false}));
    }
    for (const char* layout : {"A4_4.KVF", "A4_Index.KVF"}) {
        SCOPED_TRACE(layout);
        std::vector<Picture> pages[2];
        for (int k = 0; k < 2; ++k) {
            const fs::path folder = k == 0 ? tagged : upright;
            PrintWithoutPanels(
                HiddenPrintStartFile(folder.string() + "/", layout),
                [&](const std::vector<std::string>& files) {
                    for (size_t i = 0; i < files.size(); ++i) {
                        Picture page;
                        // The run number k is part of the name, so the second run does not
                        // overwrite the first. The next layout reuses the names, which does no
                        // harm as each page is already held in memory.
                        ASSERT_TRUE(RenderPage(files[i],
                                               folders_->Root() / ("page" + std::to_string(k) +
                                                                   "-" + std::to_string(i)),
                                               &page, 36));
                        pages[k].push_back(page);
                    }
                });
        }
        // A failed ASSERT inside PrintWithoutPanels ends only that helper. Without this check, two
        // runs that printed nothing would be equal and pass.
        ASSERT_FALSE(pages[0].empty());
        ASSERT_EQ(pages[0].size(), pages[1].size());
        for (size_t i = 0; i < pages[0].size(); ++i) {
            SCOPED_TRACE(i);
            const Picture& a = pages[0][i];
            const Picture& b = pages[1][i];
            // The comparison below reads both buffers with the size and row length of the first,
            // so the sizes have to agree before it runs.
            ASSERT_EQ(a.width, b.width);
            ASSERT_EQ(a.height, b.height);
            // The tagged and the upright photo are separate JPEG files, so their pixels need not
            // be identical. A limit of 24 allows for that, while a turned or mirrored photo would
            // differ by far more.
            EXPECT_LE(LargestBlockDifference(a.rgb.data(), b.rgb.data(), a.width, a.height,
                                             size_t(a.width) * 3, 4),
                      24);
            // The page shows photos at all, not two blank pages that agree.
            const size_t dark = size_t(
                std::count_if(a.rgb.begin(), a.rgb.end(), [](unsigned char v) { return v < 200; }));
            // More than a twentieth of the colour bytes must be below 200. An A4 page at 36 dots
            // per inch has about 376,000 of them, so about 18,800 have to be dark.
            EXPECT_GT(dark, a.rgb.size() / 20);
        }
    }
}

TEST_F(StartFileFlow, TheHiddenWindowAlwaysEnds)
{
    struct Case {
        const char* name;
        int message; // answered print error, or 0 for a cancelled print
    };
    const Case cases[] = {{"print error", UI_MESSAGE_ERROR},
                          {"printer settings refused", 57},
                          {"no disk space", UI_MESSAGE_DISK_FULL},
                          {"cancelled", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetAppState();
        ASSERT_EQ(1, LoadAppSettings());
        AppState& s = GetAppState();
        s.SetRunMode(RUNMODE_HIDDEN);
        s.currentPanel = PANEL_PRINTCOMPLETED + 1; // nothing shown yet
        CCorvaneDlg window;
        ASSERT_TRUE(window.Create(RUNMODE_HIDDEN));
        window.Host().SetQuitOnDestroy(false);
        s.printOrigin = PANEL_PRINT;
        // No real print runs in this test. The messages a print would send are sent by hand, after
        // printOrigin and the current panel have been set as the window expects them.
        window.Host().Send(WM_PANEL_PRINTSTART, PANEL_PRINT, 0);
        if (c.message != 0) {
            s.printResult = -1;
            // The hidden run's message box answers at once: the window is still there when
            // the message shows, and goes once it is answered.
            std::vector<std::string> captions;
            bool goneWhenShown = false;
            // The hook refers to local variables, so it must be removed before they go out of
            // scope. It looks at the window while the message is up, because after Send returns
            // the window is already gone and the order could no longer be seen.
            SetMessageBoxHook([&](const char*, const char* caption, MessageBoxIcon) {
                captions.push_back(caption);
                goneWhenShown = window.Host().IsDestroyed();
                return 1;
            });
            // The expected caption is fetched before the message is sent, while the window and its
            // controls still exist.
            const UiControl* caption = window.GetUi()->GetControl(c.message, UI_MSG_CAPTION);
            ASSERT_NE(nullptr, caption);
            window.Host().Send(WM_PANEL_MESSAGEBOX, PANEL_PRINT, c.message);
            SetMessageBoxHook(nullptr);
            ASSERT_EQ(1u, captions.size());
            EXPECT_EQ(caption->caption, captions[0]);
            EXPECT_FALSE(goneWhenShown);
        } else {
            // A cancelled print ends in two steps: leaving the waiting panel with the abort flag
            // set leads to the aborting panel, and leaving that one closes the window. No message
            // box appears on this path.
            s.printAbortRequested = 1;
            window.Host().Send(WM_PANEL_NEXT, PANEL_PRINTWAIT, 0);
            EXPECT_EQ(PANEL_PRINTABORTING, s.currentPanel);
            window.Host().Send(WM_PANEL_NEXT, PANEL_PRINTABORTING, 0);
        }
        EXPECT_TRUE(window.Host().IsDestroyed());
        // A window that has gone says nothing about success. CompletedReached tells a finished
        // print from a failed or cancelled one, so it must stay false in all four cases.
        EXPECT_FALSE(window.CompletedReached());
        EXPECT_FALSE(window.IsPrinting());
    }
}

TEST_F(StartFileFlow, APrintThatCompletesIsReportedAsDone)
{
    ASSERT_EQ(1, LoadAppSettings());
    AppState& s = GetAppState();
    s.SetRunMode(RUNMODE_HIDDEN);
    s.currentPanel = PANEL_PRINTCOMPLETED + 1;
    CCorvaneDlg window;
    ASSERT_TRUE(window.Create(RUNMODE_HIDDEN));
    window.Host().SetQuitOnDestroy(false);
    s.printOrigin = PANEL_PRINT;
    window.Host().Send(WM_PANEL_PRINTSTART, PANEL_PRINT, 0);
    // Result 0 without an abort request leads from the waiting panel to the completed panel.
    // CompletedReached is already true there, before the next step closes the window.
    s.printResult = 0;
    window.Host().Send(WM_PANEL_NEXT, PANEL_PRINTWAIT, 0);
    EXPECT_EQ(PANEL_PRINTCOMPLETED, s.currentPanel);
    EXPECT_TRUE(window.CompletedReached());
    window.Host().Send(WM_PANEL_NEXT, PANEL_PRINTCOMPLETED, 0);
    EXPECT_TRUE(window.Host().IsDestroyed());
}

TEST_F(StartFileFlow, ListedPhotosAreLoadedBeforeTheStartLayoutShows)
{
    const std::string missing = PanelsStillPlaceholders({PANEL_SELECTPHOTO, PANEL_SELECTLAYOUT});
    if (!missing.empty())
        GTEST_SKIP() << "loading start photos and the start layout need the real " << missing;
    WritePhotos(640, 480);
    WriteTextFile(startFile_, "[AvailablePanel]\nReadingPhoto=TRUE\n[StartPanel]\n"
                              "ActivePanel=SelectLayout\n[SelectSource]\nFile1=" +
                                  photos_.string() + "/\n[LayoutSelect]\nLayoutID=A4_4.KVF\n");
    CCorvaneApp app;
    ASSERT_TRUE(app.InitInstance({"-f", startFile_.string()}));
    CCorvaneDlg& window = *app.GetMainWindow();
    window.Host().SetQuitOnDestroy(false);
    AppState& s = GetAppState();
    // Photos can be loaded only by the select-photo panel, so it is shown first and the panel
    // asked for waits in startPanel. Once the photos are in, the window moves on by itself.
    EXPECT_EQ(PANEL_SELECTPHOTO, s.currentPanel);
    EXPECT_EQ(PANEL_SELECTLAYOUT, s.startPanel);
    EXPECT_EQ(0, s.photos.Count()) << "the photos are left to the select-photo panel";
    ASSERT_TRUE(ProcessEventsUntil([&] { return s.currentPanel == PANEL_SELECTLAYOUT; }, 120000));
    EXPECT_EQ(kExamplePhotoCount, s.photos.Count());
    ASSERT_GE(s.currentLayoutIndex, 0) << "the start layout is chosen";
    UtilLayoutList catalogue(s.kvtFolder, s.kvtVersionRange);
    std::vector<LayoutSummary> rows;
    int count = 0;
    // The index has meaning only together with the catalogue's order, so the layouts are listed
    // again from the same folder and version range, and the row is checked by its file name.
    catalogue.Enumerate(&rows, &count);
    ASSERT_LT(size_t(s.currentLayoutIndex), rows.size());
    EXPECT_EQ("A4_4.KVF", fs::path(rows[size_t(s.currentLayoutIndex)].layoutPath).filename());
    // Posted and not sent, so the message is handled by the event loop that RunUntilDestroyed then
    // runs.
    window.Host().Post(WM_PANEL_QUIT, 0, 0);
    EXPECT_TRUE(RunUntilDestroyed(window));
    EXPECT_EQ(0, app.ExitInstance());
}
