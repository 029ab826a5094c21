// The start file against the shipped configuration and the file printer: what each
// instruction does, every step that makes a file unusable, when the file is deleted, the
// layout order and the command line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ExamplePhotos.h"
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/CorvaneApp.h"
#include "app/StartFile.h"
#include "common/UtilIniFile.h"
#include "layout/UtilKVT.h"
#include "photos/PhotoLoader.h"
#include "photos/ThumbnailCache.h"
#include "platform/MessageBox.h"
#include "platform/Printer.h"
#include "printing/DriverSettings.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace
{

// The shipped configuration with the file printer as the default printer, and three
// example photos (and one that is not a picture) in a folder of their own.
class StartFileTest : public ::testing::Test
{
  protected:
    // The printer variable is set before the folders, the driver library and the settings are made
    // ready, so that what is loaded here already sees the file printer. Later steps lean on
    // earlier ones: the photos and the start file go below the folders' root, and the default
    // paper kind can be read once the settings are loaded.
    void SetUp() override
    {
        const char* old = std::getenv("KESTROVA_DEFAULT_PRINTER");
        // The byte 1 stands for "the variable was not set", which keeps that apart from a variable
        // set to an empty text; TearDown tells the two apart by it.
        oldPrinter_ = old ? old : "\x01";
        setenv("KESTROVA_DEFAULT_PRINTER",
               (std::string(kFilePrinterName) + "," + kFilePrinterDriver + "," + kFilePrinterPort)
                   .c_str(),
               1);
        folders_ = std::make_unique<TestFolders>(true);
        // The driver-settings library tells which paper sizes the printer takes.
        FreeDriverSettingsLibrary();
        ASSERT_EQ(1, LoadDriverSettingsLibrary());
        ASSERT_EQ(1, LoadAppSettings());
        photos_ = folders_->Root() / "photos";
        fs::create_directories(photos_);
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(WriteExamplePhoto((photos_ / ExamplePhotoName(n)).string(), n, 480, 360));
        // The broken picture has a folder of its own, so that listing the photo folder gives
        // exactly three photos. Its first two bytes are those of a JPEG file, but no picture data
        // follows.
        bad_ = folders_->Root() / "bad" / "broken.jpg";
        WriteTextFile(bad_, "\xFF\xD8 this is no picture");
        // The folder name holds a blank, so every test that goes through Load also covers a path
        // with a blank in it.
        startFile_ = folders_->Root() / "hand over" / "start.ini";
        // Taken before a start file is read, so that tests can check that a refused file put the
        // paper kind back.
        defaultKind_ = ChosenKind();
    }
    void TearDown() override
    {
        // Some tests install hooks that capture their local variables by reference. Those
        // variables are gone when this runs, so the hook is replaced before anything else here can
        // show a message box.
        SetMessageBoxHook([](const char*, const char*, MessageBoxIcon) { return 1; });
        ResetAppState();
        FreeDriverSettingsLibrary();
        // The folders go last of the test's resources, after the state and the driver library that
        // were set up from them have been let go.
        folders_.reset();
        if (oldPrinter_ == "\x01")
            unsetenv("KESTROVA_DEFAULT_PRINTER");
        else
            setenv("KESTROVA_DEFAULT_PRINTER", oldPrinter_.c_str(), 1);
    }

    // A start file listing the photo folder, with `sections` in front (their keys win).
    std::string WithPhotos(const std::string& sections) const
    {
        // The photo folder is written with a slash at its end, as in the other tests that list a
        // folder. The section comes after the caller's text, so a test can append further keys to
        // its own sections without caring about this one.
        return sections + "\n[SelectSource]\nFile1=" + photos_.string() + "/\n";
    }
    // Writes the text over the previous start file and loads it into the one global state. Nothing
    // is reset here, so a test that loads several files in a loop has to call ResetAppState and
    // LoadAppSettings before each of them.
    StartFileResult Load(const std::string& text)
    {
        WriteTextFile(startFile_, text);
        return LoadStartFile(GetAppState(), startFile_.c_str());
    }
    static int ChosenKind()
    {
        // State 4 marks the chosen row. The first such row is returned, or -1 when no kind is
        // chosen; a test that needs exactly one chosen row has to count them itself.
        const AppState& s = GetAppState();
        for (int i = 0; i < kPaperKindRows; ++i)
            if (s.printerTables.paperKinds[i].state == 4)
                return i;
        return -1;
    }
    static int KindOfName(const char* name)
    {
        // Goes from the media key's name to its media kind, and from there to the row of the paper
        // kind table. A key whose kind has no row does not end the search. The result is -1 when
        // nothing fits, the same value ChosenKind gives for no choice, so two failed searches
        // would compare equal.
        const AppState& s = GetAppState();
        for (const MediaKeyEntry& key : s.mediaKeys)
            if (key.name == name)
                for (int i = 0; i < kPaperKindRows; ++i)
                    if (s.printerTables.paperKinds[i].mediaKind == key.mediaKind)
                        return i;
        return -1;
    }
    // Checks that the panel order is the one without a start file. Going forward from entry 0
    // leads through 1, 2 and 3 to 5, and from 5 to 1 again; going back from 5 leads through 3, 2
    // and 1, where -1 ends the way. Tests call it after a refused file to show that no
    // half-applied change is left in the table or the run mode.
    static void ExpectDefaultFlow()
    {
        const AppState& s = GetAppState();
        const int next[] = {1, 2, 3, 5, 5, 1};
        const int back[] = {-1, -1, 1, 2, 3, 3};
        for (int i = 0; i < FLOW_ENTRIES; ++i) {
            EXPECT_EQ(next[i], s.flowTable[i].next) << "next of " << i;
            EXPECT_EQ(back[i], s.flowTable[i].back) << "back of " << i;
        }
        EXPECT_EQ(RUNMODE_DIDOVORED, s.RunMode());
    }

    // Being members, these two are constructed with the fixture, before SetUp loads the driver
    // library and the settings, and they are destroyed after TearDown has run.
    ScopedEnv sources_{"KESTROVA_PRINTER_SOURCES", "file"};
    ScopedEnv profile_{"KESTROVA_DRIVER_PROFILE", KESTROVA_SOURCE_DIR "/data/drivers/vrset32.ini"};
    std::unique_ptr<TestFolders> folders_;
    std::string oldPrinter_;
    fs::path photos_;
    fs::path bad_;
    fs::path startFile_;
    int defaultKind_ = -1;
};

// Switches the panels off, which asks for a print without panels. The text ends inside
// [LayoutSelect], so whatever is appended must begin with a section line of its own, or its keys
// would land in that section.
const char* const kNoPanels = "[AvailablePanel]\nOpenning=FALSE\nOpening=FALSE\n"
                              "SelectSource=FALSE\nSelectPhoto=FALSE\nSelectLayout=FALSE\n"
                              "Print=FALSE\n[LayoutSelect]\nLayoutID=A4_4.KVF\n";

} // namespace

// Each row gives a start file and the state it must lead to. After the state is checked, the file
// must still exist until RemoveStartFileOnceRun is called with the result of the load, and must be
// gone after that.
TEST_F(StartFileTest, InstructionsReachTheState)
{
    struct Case {
        const char* name;
        std::string text;
        int runMode;
        int currentPanel;
        int startPanel;
        int startPhotos; // paths kept for the select-photo panel
        int photosRead;  // photos read at start-up
        int copies;
    };
    const std::string folder = photos_.string() + "/";
    // The copies show how PhotoCount is bounded: 0 becomes 1, 250 becomes 99 and 7 stays 7. In the
    // second row the start panel is the layout panel, yet the current panel is the photo panel,
    // because the listed photos are taken in there first. A listed folder is kept as one path, so
    // the expected count is 1 there, while two listed files give 2. Where the photos are read at
    // start-up, no path is kept and the folder's three photos are in the list instead.
    const Case cases[] = {
        {"no panels prints at once", WithPhotos(kNoPanels), RUNMODE_HIDDEN, PANEL_PRINT, -1, 0, 3,
         1},
        {"photos listed before a later start panel",
         WithPhotos("[StartPanel]\nActivePanel=SelectLayout\n[SelectPhoto]\nPhotoCount=0\n"),
         RUNMODE_DIDOVORED, PANEL_SELECTPHOTO, PANEL_SELECTLAYOUT, 1, 0, 1},
        {"photos read at start-up",
         WithPhotos("[AvailablePanel]\nReadingPhoto=FALSE\n"
                    "[StartPanel]\nActivePanel=Print\n"
                    "[SelectPhoto]\nPhotoCount=250\n"),
         RUNMODE_DIDOVORED, PANEL_PRINT, -1, 0, 3, 99},
        {"print only",
         WithPhotos("[AvailablePanel]\nPrint=PrintOnly\n[SelectPhoto]\nPhotoCount=7\n"),
         RUNMODE_PRINTONLY, PANEL_OPENING, PANEL_OPENING, 1, 0, 7},
        {"two files, the third key missing",
         "[SelectSource]\nFile1=" + folder + ExamplePhotoName(1) + "\nFile2=" + folder +
             ExamplePhotoName(2) + "\n[StartPanel]\nActivePanel=SelectSource\n",
         RUNMODE_DIDOVORED, PANEL_SELECTPHOTO, PANEL_SELECTPHOTO, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is global and a used start file changes the panel order, the photos and the
        // copies, so each row has to begin from freshly loaded settings.
        ResetAppState();
        ASSERT_EQ(1, LoadAppSettings());
        StartFileResult r = Load(c.text);
        ASSERT_EQ(StartFileOutcome::Used, r.outcome) << r.failedStep;
        const AppState& s = GetAppState();
        EXPECT_EQ(c.runMode, s.RunMode());
        EXPECT_EQ(c.currentPanel, s.currentPanel);
        EXPECT_EQ(c.startPanel, s.startPanel);
        EXPECT_EQ(c.startPhotos, s.startPhotoCount);
        EXPECT_EQ(c.photosRead, s.photos.Count());
        // The records run parallel to the photos: record i belongs to photo i. The loop below
        // relies on the equal sizes when it indexes both with the same number.
        EXPECT_EQ(size_t(c.photosRead), s.startFileRecords.size());
        EXPECT_EQ(c.copies, s.selectPhotoCount);
        EXPECT_TRUE(fs::exists(startFile_)) << "kept until its job ran";
        EXPECT_TRUE(RemoveStartFileOnceRun(startFile_.string(), &r));
        EXPECT_FALSE(fs::exists(startFile_)) << "a used start file goes once its job ran";
        EXPECT_STRNE("", s.startLayoutId);
        // For rows that keep paths instead of reading photos the count is 0 and this loop checks
        // nothing. Ordinals start at 1, so photo 0 carries 1.
        for (int i = 0; i < s.photos.Count(); ++i) {
            EXPECT_EQ(i + 1, s.photos[i].ordinal);
            EXPECT_EQ(c.copies, s.photos[i].copies);
            EXPECT_STREQ(s.startFileRecords[size_t(i)].path, s.photos[i].path);
        }
    }
}

TEST_F(StartFileTest, ReadPhotosAreFilledLikeTheLoadersAndBrokenOnesSkipped)
{
    // More photos than the reading runs side by side, with and without EXIF data (those
    // without get a cached thumbnail), and one whose data stops early among them.
    const fs::path more = folders_->Root() / "more";
    fs::create_directories(more);
    // Even numbers get EXIF data and odd ones do not. Number 11 gives m21.jpg, which therefore has
    // none.
    for (int n = 0; n < 24; ++n)
        ASSERT_TRUE(WriteExamplePhoto((more / ("m" + std::to_string(10 + n) + ".jpg")).string(),
                                      n % kExamplePhotoCount + 1, 480, 360, n % 2 == 0));
    const fs::path cut = more / "m21.jpg"; // one without EXIF data
    // Cut only after it was written whole, so the file still begins like a proper photo and the
    // damage shows only further on in its data.
    fs::resize_file(cut, fs::file_size(cut) / 2);
    const std::string text = std::string(kNoPanels) + "[SelectSource]\nFile1=" + photos_.string() +
                             "/\nFile2=" + bad_.string() + "\nFile3=" + more.string() + "/\n";
    ASSERT_EQ(StartFileOutcome::Used, Load(text).outcome);
    const AppState& s = GetAppState();
    // Three from the photo folder and 23 of the 24 others. The broken file and the cut one are
    // left out, and leaving them out does not make the start file fail.
    ASSERT_EQ(3 + 23, s.photos.Count());
    ASSERT_EQ(size_t(s.photos.Count()), s.startFileRecords.size());
    int listed = 0;
    for (int i = 0; i < s.photos.Count(); ++i) {
        const PhotoEntry& e = s.photos[i];
        // The fixed values below hold for the photos of the fixture; the others are compared with
        // the loader's own result further down. The counter shows that the loop really met all
        // three.
        if (fs::path(e.path).parent_path() != photos_)
            continue;
        ++listed;
        EXPECT_EQ(480, e.width);
        EXPECT_EQ(360, e.height);
        EXPECT_EQ(CORRECTION_SCENE, e.correction.kind);
        EXPECT_STREQ("OFF", e.flashText);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the date begins with this text.
        EXPECT_EQ(0, std::string(e.shootingDate).rfind("2026.06.0", 0)) << e.shootingDate;
        // A photo of 480 x 360 is brought down to a sixth: 480 / 6 = 80 and 360 / 6 = 60, which
        // keeps its 4 to 3 shape.
        EXPECT_EQ(80, e.thumbnailWidth); // the layout thumbnail box of the configuration
        EXPECT_EQ(60, e.thumbnailHeight);
        EXPECT_STREQ(fs::path(e.path).filename().c_str(), e.fileName);
    }
    EXPECT_EQ(3, listed);
    // Each entry is the one the loader's fill makes of its file alone, in the list's order,
    // numbered on; cache files are alike but for their running numbers.
    ThumbnailCache cache;
    // A folder apart from the application's cache, so that the thumbnails made for comparison
    // neither overwrite the ones under test nor use up their running numbers.
    cache.folder = (folders_->Root() / "own cache").string() + "/";
    fs::create_directories(cache.folder);
    PhotoEntryFill fill;
    fill.cache = &cache;
    // The display size and the cached size are both the layout thumbnail box of the loaded
    // settings; with other sizes the two entries could not be equal byte for byte.
    fill.displayWidth = fill.cacheWidth = s.layoutThumbnailSize[0];
    fill.displayHeight = fill.cacheHeight = s.layoutThumbnailSize[1];
    for (int i = 0; i < s.photos.Count(); ++i) {
        SCOPED_TRACE(s.photos[i].fileName);
        EXPECT_STRNE("m21.jpg", s.photos[i].fileName);
        // Both are copies, because the cache fields are blanked before the comparison and the
        // photo list itself must keep them.
        PhotoEntry got = s.photos[i], alone;
        fill.ordinal = i + 1;
        ASSERT_EQ(0, FillPhotoEntry(&alone, s.startFileRecords[size_t(i)], fill));
        // Either both entries have a cached thumbnail or neither has. Without this check, a
        // thumbnail missing on one side would go unseen, since the fields are cleared below.
        ASSERT_EQ(got.cachePath[0] != 0, alone.cachePath[0] != 0);
        if (got.cachePath[0]) {
            // A print without panels owes the thumbnail until the photo prints; a reader of
            // the cache who asks first gets it made from the photo, as the loader makes it.
            EXPECT_EQ(0, WriteDeferredThumbnail(got.cachePath));
            EXPECT_EQ(ReadTextFile(got.cachePath), ReadTextFile(alone.cachePath));
        }
        // The two caches have different folders and may number their files differently. The whole
        // arrays are cleared and not just their first bytes, because the comparison below also
        // looks at what stands behind the end of a text.
        for (PhotoEntry* e : {&got, &alone}) {
            std::memset(e->cachePath, 0, sizeof e->cachePath);
            std::memset(e->cacheName, 0, sizeof e->cacheName);
        }
        // Compares every byte, including unused ends of text fields, so a field added to the entry
        // is covered without a change here, as long as the fill gives it the same value both
        // times.
        EXPECT_EQ(0, std::memcmp(&got, &alone, sizeof got));
    }
}

// The rows fail at different depths, from the panels over the photos and the layout to the print
// quality. The later a step fails, the more has to be undone, so every row is held to the same
// untouched state afterwards.
TEST_F(StartFileTest, UnusableFilesLeaveTheNormalStartAndResetThePaperKind)
{
    // A photo without an EXIF thumbnail: reading it writes a cached thumbnail.
    const fs::path plain = folders_->Root() / "plain" / "plain.jpg";
    fs::create_directories(plain.parent_path());
    ASSERT_TRUE(WriteExamplePhoto(plain.string(), 1, 480, 360, false));
    struct Case {
        const char* name;
        std::string text;
        // True for rows whose only trouble is the missing printer. The driver name is cleared
        // after the settings are loaded, because loading them would fill it again.
        bool noPrinter;
    };
    // In "no photo listed" the word Error ends the list at the first key, so the good folder under
    // File2 does not count. The last row has a valid paper kind and fails one step later, at the
    // quality, which shows that a kind already chosen is taken back.
    const Case cases[] = {
        {"only the opening is left",
         WithPhotos("[AvailablePanel]\nSelectSource=FALSE\nSelectPhoto=FALSE\nSelectLayout=FALSE\n"
                    "Print=Nothing\n"),
         false},
        {"no panel and no printer", WithPhotos(kNoPanels), true},
        {"print only without a printer",
         WithPhotos("[AvailablePanel]\nPrint=PrintOnly\n[StartPanel]\nActivePanel=Print\n"), true},
        {"unknown start panel", WithPhotos("[StartPanel]\nActivePanel=Nowhere\n"), false},
        {"start panel unavailable",
         WithPhotos(
             "[AvailablePanel]\nSelectLayout=FALSE\n[StartPanel]\nActivePanel=SelectLayout\n"),
         false},
        {"no photo listed", "[SelectSource]\nFile1=Error\nFile2=" + photos_.string() + "/\n",
         false},
        {"listed photos missing", "[SelectSource]\nFile1=" + photos_.string() + "/none.jpg\n",
         false},
        {"layout missing", WithPhotos("[LayoutSelect]\nLayoutID=NoSuchLayout.KVF\n"), false},
        {"layout missing after photos without thumbnails were read",
         "[AvailablePanel]\nReadingPhoto=FALSE\n[LayoutSelect]\nLayoutID=None.KVF\n"
         "[SelectSource]\nFile1=" +
             plain.string() + "\n",
         false},
        {"paper kind unknown", WithPhotos("[Print]\nPrintPaper=Cardboard\n"), false},
        {"paper kind refused by a borderless layout",
         WithPhotos(
             "[LayoutSelect]\nLayoutID=A4_1_Borderless.KVF\n[Print]\nPrintPaper=PlainPaper\n"),
         false},
        {"quality refused after the paper kind was chosen",
         WithPhotos("[Print]\nPrintPaper=PhotoQualityGlossyFirm\nPrintMode=Speed\n"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetAppState();
        ASSERT_EQ(1, LoadAppSettings());
        AppState& s = GetAppState();
        if (c.noPrinter)
            s.printSettings.driverName[0] = 0;
        // Read after the settings are loaded and before the start file is, so it is the panel a
        // normal start would show.
        const int panelBefore = s.currentPanel;
        StartFileResult r = Load(c.text);
        EXPECT_EQ(StartFileOutcome::Failed, r.outcome);
        EXPECT_FALSE(r.failedStep.empty());
        // With a failed result the call must refuse to delete, even though the path is that of a
        // real start file.
        EXPECT_FALSE(RemoveStartFileOnceRun(startFile_.string(), &r));
        EXPECT_EQ(c.text, ReadTextFile(startFile_)) << "a refused start file stays as it was";
        EXPECT_EQ(std::string::npos, DescribeStartFile(startFile_.string(), r).find("deleted"));
        // The photos a refused start read leave no cached thumbnail behind.
        std::error_code ec;
        // If the cache folder does not exist, the constructor with an error code gives an end
        // iterator, so the loop body does not run and no exception is thrown.
        for (const auto& e : fs::directory_iterator(s.thumbnailCache.folder, ec))
            ADD_FAILURE() << "left behind: " << e.path();
        // The running number must be back at 0 too, as if no thumbnail had been written. The row
        // with the plain photo is the one that puts this to the test.
        EXPECT_EQ(0, s.thumbnailCache.counter);
        ExpectDefaultFlow();
        EXPECT_EQ(panelBefore, s.currentPanel);
        EXPECT_EQ(-1, s.startPanel);
        EXPECT_EQ(0, s.startPhotoCount);
        EXPECT_EQ(0, s.photos.Count());
        EXPECT_STREQ("", s.startLayoutId);
        EXPECT_EQ(0, s.startPaperType);
        // Rows that cleared the driver name are left out of this check, since the default kind was
        // read with a printer present.
        if (!c.noPrinter)
            EXPECT_EQ(defaultKind_, ChosenKind());
    }
}

TEST_F(StartFileTest, PhotosThatAreThereButRefusedAreNamedWithTheirReason)
{
    const fs::path refused = folders_->Root() / "refused";
    fs::create_directories(refused);
    const std::string small = (refused / "small.jpg").string();
    const std::string narrow = (refused / "narrow.jpg").string();
    // Each of the two photos breaks one rule. This one has a side of 90, below the minimum of 100.
    // The next one meets the minimum with its 100, but 8000 / 100 = 80 reaches the limit for the
    // ratio of the sides.
    ASSERT_TRUE(WriteExamplePhoto(small, 1, 90, 150));
    ASSERT_TRUE(WriteExamplePhoto(narrow, 2, 8000, 100));
    const std::string tooSmall =
        small + " refused: too small (90 x 150 pixels, the minimum is 100 x 100)";
    const std::string tooNarrow =
        narrow + " refused: too narrow (8000 x 100 pixels, one side 80 times the other or more)";
    const std::string notAPhoto = bad_.string() + " refused: not readable as a photo";
    const std::string missing = photos_.string() + "/none.jpg";
    // Two photo files (and a text file) in a folder whose paths a record cannot hold.
    fs::path deep = folders_->Root() / "deep";
    // Each round adds 51 bytes, a separator and 50 letters, so a path that was below 460 ends at
    // 510 at most. The folder itself thus stays within 511 bytes, while a file in it adds 66 more
    // (a separator, 60 letters and 5 for the ending): 460 + 66 = 526 is already too long.
    while (deep.string().size() < 460)
        deep /= std::string(50, 'd');
    fs::create_directories(deep);
    // The text file must not be counted as a photo left out. The two others count although their
    // content is no picture, because they are dropped for their paths before they are read.
    for (const char* name : {"a.jpg", "b.jpg", "c.txt"})
        WriteTextFile(deep / (std::string(60, 'n') + name), "never read");
    const std::string tooLong = "2 photos left out, the first in " + deep.string() +
                                ": their paths are longer than 511 bytes";
    struct Case {
        const char* name;
        std::string files; // the [SelectSource] keys
        bool used;
        std::vector<std::string> refused;
        std::string failedStep;
    };
    // Reasons come in the order of the list, and within a folder in the order of the names, so
    // narrow.jpg stands before small.jpg. As soon as one photo is taken the file is used and the
    // failed step stays empty, but the reasons are still reported. If none is taken, the failed
    // step repeats them joined by semicolons.
    const Case cases[] = {
        {"one refused file",
         "File1=" + small + "\n",
         false,
         {tooSmall},
         "no listed photo was taken: " + tooSmall},
        {"a folder of refused files and a missing one",
         "File1=" + refused.string() + "/\nFile2=" + missing + "\n",
         false,
         {tooNarrow, tooSmall, missing + " is missing"},
         "no listed photo was taken: " + tooNarrow + "; " + tooSmall + "; " + missing +
             " is missing"},
        {"refused files beside photos",
         "File1=" + bad_.string() + "\nFile2=" + small + "\nFile3=" + photos_.string() + "/\n",
         true,
         {notAPhoto, tooSmall},
         ""},
        {"missing files only",
         "File1=" + missing + "\n",
         false,
         {missing + " is missing"},
         "no listed photo was taken: " + missing + " is missing"},
        {"photos whose paths are too long beside photos",
         "File1=" + (folders_->Root() / "deep").string() + "/\nFile2=" + photos_.string() + "/\n",
         true,
         {tooLong},
         ""},
        {"a missing file beside photos",
         "File1=" + missing + "\nFile2=" + photos_.string() + "/\n",
         true,
         {missing + " is missing"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetAppState();
        ASSERT_EQ(1, LoadAppSettings());
        // Set after the settings are loaded, which would otherwise put their own values back. The
        // expected texts quote this minimum of 100 x 100.
        GetAppState().userConfigs.MinimumThumbnailSizeX = 100;
        GetAppState().userConfigs.MinimumThumbnailSizeY = 100;
        const StartFileResult r = Load("[SelectSource]\n" + c.files);
        EXPECT_EQ(c.used ? StartFileOutcome::Used : StartFileOutcome::Failed, r.outcome);
        EXPECT_EQ(c.refused, r.refusedPhotos);
        EXPECT_EQ(c.failedStep, r.failedStep);
    }
}

TEST_F(StartFileTest, PaperKindAndQualityFollowThePrintSection)
{
    struct Case {
        const char* paper;
        const char* mode;
        const char* chosen; // the media key name of the chosen kind
        int speed, quality, best;
    };
    // A reference into the global state, which changes with every load. The three numbers are
    // therefore copied before the loop, as the values to expect when the quality is left as it
    // was.
    const PrintOptionStates& q = GetAppState().printerTables.options;
    const int speed = q.speed, quality = q.quality, best = q.best;
    ASSERT_NE(16, speed);
    ASSERT_NE(16, best);
    // PhotPaper and PhotoQualityGlossyFirm are spelled this way in start files and must lead to
    // the media keys PhotoPaper and PhotoQualityGlossyFilm. The shift on photo paper shows in the
    // numbers: Quality there gives 4, 1, 8, the same states that Speed gives on PostCard.
    const Case cases[] = {
        {"PhotPaper", "", "PhotoPaper", speed, quality, best},
        {"PhotoQualityGlossyFirm", "Quality", "PhotoQualityGlossyFilm", speed, quality, best},
        {"PostCard", "Speed", "PostCard", 4, 1, 8},
        {"PostCard", "Best", "PostCard", speed, 4, 4},
        // Photo paper shows each quality under the caption of the next better one.
        {"PhotoPaper", "Best", "PhotoPaper", speed, quality, best},
        {"PhotoPaper", "Quality", "PhotoPaper", 4, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.paper) + " " + c.mode);
        ResetAppState();
        ASSERT_EQ(1, LoadAppSettings());
        const StartFileResult r = Load(WithPhotos(std::string("[Print]\nPrintPaper=") + c.paper +
                                                  "\nPrintMode=" + c.mode + "\n"));
        ASSERT_EQ(StartFileOutcome::Used, r.outcome) << r.failedStep;
        const AppState& s = GetAppState();
        EXPECT_EQ(KindOfName(c.chosen), ChosenKind());
        // Choosing a kind must also release the one chosen before. Exactly one row in state 4 also
        // rules out that the comparison above held merely because both searches gave -1.
        int chosen = 0;
        for (const PaperKindEntry& kind : s.printerTables.paperKinds)
            chosen += kind.state == 4;
        EXPECT_EQ(1, chosen);
        EXPECT_EQ(c.speed, s.printerTables.options.speed);
        EXPECT_EQ(c.quality, s.printerTables.options.quality);
        EXPECT_EQ(c.best, s.printerTables.options.best);
        EXPECT_EQ(0, s.printerTables.options.option);
    }
    // The other end of the shift: on photo paper no better quality hands its caption down to
    // Speed, so asking for it makes the whole file unusable.
    ResetAppState();
    ASSERT_EQ(1, LoadAppSettings());
    EXPECT_EQ(StartFileOutcome::Failed,
              Load(WithPhotos("[Print]\nPrintPaper=PhotoPaper\nPrintMode=Speed\n")).outcome);
}

TEST_F(StartFileTest, UnavailablePanelsArePassedOver)
{
    struct Case {
        const char* available;
        int next[FLOW_ENTRIES];
        int back[FLOW_ENTRIES];
    };
    // A link to an unavailable panel moves on to the next available one in the same direction.
    // With entries 1 and 2 off, the way forward from 0 goes straight to 3, and the way back from 3
    // finds nothing and becomes -1. With entry 3 off, 2 leads to 5 and 5 leads back to 2. When
    // printing is not available, the ways forward from 3 and 4 end with -1.
    const Case cases[] = {
        {"SelectSource=FALSE\nSelectPhoto=FALSE\n", {3, 3, 3, 5, 5, 3}, {-1, -1, -1, -1, 3, 3}},
        {"Print=Elsewhere\n", {1, 2, 3, -1, -1, 1}, {-1, -1, 1, 2, 3, 3}},
        {"SelectLayout=FALSE\n", {1, 2, 5, 5, 5, 1}, {-1, -1, 1, 2, 2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available);
        ResetAppState();
        ASSERT_EQ(1, LoadAppSettings());
        const StartFileResult r = Load(WithPhotos(std::string("[AvailablePanel]\n") + c.available));
        ASSERT_EQ(StartFileOutcome::Used, r.outcome) << r.failedStep;
        // The entries of switched-off panels are checked as well: their own links are moved in the
        // same way as the others.
        for (int i = 0; i < FLOW_ENTRIES; ++i) {
            EXPECT_EQ(c.next[i], GetAppState().flowTable[i].next) << "next of " << i;
            EXPECT_EQ(c.back[i], GetAppState().flowTable[i].back) << "back of " << i;
        }
    }
}

// The paths here are ones a user might pass by mistake or that cannot be read like a file. Each
// must be told apart by its outcome and its message, stay where it is, and leave the state as it
// was.
TEST_F(StartFileTest, OnlyAStartFileIsEverDeleted)
{
    const fs::path photo = photos_ / ExamplePhotoName(1);
    const fs::path other = folders_->Root() / "notes.ini";
    WriteTextFile(other, "[Other]\nKey=1\n");
    const fs::path fifo = folders_->Root() / "pipe";
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does so here; the load has to see what kind of file it is instead of waiting.
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const fs::path missing = folders_->Root() / "missing.ini";
    const fs::path zero = folders_->Root() / "zero.ini";
    // This one and the next never come to an end when read, so reading them up to their end would
    // not finish.
    ASSERT_TRUE(PlantHostileFile(zero.string(), HostileFile::DevZero));
    const fs::path noise = folders_->Root() / "noise.ini";
    ASSERT_TRUE(PlantHostileFile(noise.string(), HostileFile::DevUrandom));
    struct Case {
        fs::path path;
        StartFileOutcome outcome;
        const char* said; // in the line that tells what became of it
    };
    const Case cases[] = {
        {photo, StartFileOutcome::NotStartFile, "not a start file"},
        {other, StartFileOutcome::NotStartFile, "not a start file"},
        {fifo, StartFileOutcome::NotStartFile, "not read: not a regular file; left in place"},
        {zero, StartFileOutcome::NotStartFile, "not read: not a regular file; left in place"},
        {noise, StartFileOutcome::NotStartFile, "not read: not a regular file; left in place"},
        {photos_, StartFileOutcome::NotStartFile, "not read: a folder, not a file"},
        {missing, StartFileOutcome::Missing, "not found"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const auto start = std::chrono::steady_clock::now();
        // Called directly and not through Load, which would write a start file of its own. The
        // state is not reset between the rows, so a change made by one of them would show in the
        // checks of the next as well.
        const StartFileResult r = LoadStartFile(GetAppState(), c.path.c_str());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(c.outcome, r.outcome);
        EXPECT_NE(std::string::npos, DescribeStartFile(c.path.string(), r).find(c.said))
            << DescribeStartFile(c.path.string(), r);
        // Looks at the name itself without following a link or opening anything, so it also works
        // for the pipe and the devices. All but the missing file must still be there.
        EXPECT_EQ(c.outcome != StartFileOutcome::Missing,
                  fs::symlink_status(c.path).type() != fs::file_type::not_found);
        ExpectDefaultFlow();
        EXPECT_EQ(0, GetAppState().startPhotoCount);
        EXPECT_EQ(defaultKind_, ChosenKind());
    }
    EXPECT_EQ(ReadTextFile(other), "[Other]\nKey=1\n");
}

TEST_F(StartFileTest, APathWithoutAFolderIsInTheCurrentFolder)
{
    WriteTextFile(startFile_, WithPhotos(""));
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process. Both calls have to run while it is changed,
    // since they get the bare name, and it is put back before the results are checked and before
    // TearDown removes the folder.
    fs::current_path(startFile_.parent_path());
    StartFileResult r = LoadStartFile(GetAppState(), "start.ini");
    EXPECT_TRUE(RemoveStartFileOnceRun("start.ini", &r));
    fs::current_path(before);
    EXPECT_EQ(StartFileOutcome::Used, r.outcome) << r.failedStep;
    EXPECT_FALSE(fs::exists(startFile_));
}

// A used start file goes only when its job ran, and only while its name still holds the file
// that was read: another file put at the name since stays.
TEST_F(StartFileTest, OnlyTheFileThatWasReadIsDeleted)
{
    StartFileResult r = Load(WithPhotos("[StartPanel]\nActivePanel=SelectSource\n"));
    ASSERT_EQ(StartFileOutcome::Used, r.outcome) << r.failedStep;
    // Renaming keeps the file itself and changes only its name, so the file set aside is still the
    // one that was read, while the one written at the old name is a different file.
    const fs::path aside = startFile_.string() + ".aside";
    fs::rename(startFile_, aside);
    WriteTextFile(startFile_, "[StartPanel]\nActivePanel=Print\n");
    // Refusing must not use up the result: the same one is passed again below and has to work once
    // the file that was read is back under its name.
    EXPECT_FALSE(RemoveStartFileOnceRun(startFile_.string(), &r));
    EXPECT_EQ("[StartPanel]\nActivePanel=Print\n", ReadTextFile(startFile_));
    fs::remove(startFile_);
    fs::rename(aside, startFile_);
    EXPECT_TRUE(RemoveStartFileOnceRun(startFile_.string(), &r));
    EXPECT_FALSE(fs::exists(startFile_));
}

TEST_F(StartFileTest, HiddenPrintWithoutReadablePhotosShowsTheNoPhotosMessage)
{
    std::string caption, text;
    int boxes = 0;
    // The hook gets the text first and the caption second. It captures by reference, so it must
    // not be called after this test has ended; TearDown replaces it.
    SetMessageBoxHook([&](const char* t, const char* c, MessageBoxIcon icon) {
        caption = c;
        text = t;
        ++boxes;
        EXPECT_EQ(MessageBoxIcon::Stop, icon);
        return 1;
    });
    const StartFileResult r = Load(std::string(kNoPanels) +
                                   "[SelectSource]\nFile1=" + bad_.parent_path().string() + "/\n");
    // The broken file is no photo to the probe either: the file lists nothing.
    EXPECT_EQ(StartFileOutcome::Failed, r.outcome);
    // The wish for a print without panels is recorded even though the file failed, so the caller
    // can tell this case from a normal start.
    EXPECT_TRUE(r.askedForHiddenPrint);

    // A file the probe accepts but whose picture cannot be read to the end.
    const fs::path truncated = folders_->Root() / "truncated" / "cut.jpg";
    fs::create_directories(truncated.parent_path());
    ASSERT_TRUE(WriteExamplePhoto(truncated.string(), 4, 480, 360, false));
    fs::resize_file(truncated, fs::file_size(truncated) * 2 / 3);
    ResetAppState();
    ASSERT_EQ(1, LoadAppSettings());
    // Counted anew, so that exactly one box can be asked of the second load alone.
    boxes = 0;
    const StartFileResult cut =
        Load(std::string(kNoPanels) + "[SelectSource]\nFile1=" + truncated.string() + "\n");
    EXPECT_EQ(StartFileOutcome::Failed, cut.outcome);
    EXPECT_TRUE(cut.askedForHiddenPrint);
    ASSERT_EQ(1, boxes);
    EXPECT_EQ("Photos", caption);
    EXPECT_EQ(0u, text.rfind("No photos were found.", 0)) << text;
    // The request for a hidden print must not survive the failure: the run mode is the normal one
    // again.
    EXPECT_EQ(RUNMODE_DIDOVORED, GetAppState().RunMode());
}

TEST(LayoutOrder, IsAStrictOrderingThatKeepsCatalogueOrderForEqualRows)
{
    // Builds a row from the three values the order looks at, and from the index, which takes no
    // part in it.
    const auto row = [](int group, int order, const char* path, int index) {
        LayoutSummary s;
        s.groupNo = group;
        s.orderNo = order;
        s.index = index;
        std::snprintf(s.layoutPath, sizeof s.layoutPath, "%s", path);
        return s;
    };
    // The two rows differ in folder and index but compare equal, so only the file name part of the
    // path counts. The index does not break the tie: whoever sorts with this comparison keeps the
    // catalogue order by using a stable sort.
    const LayoutSummary a = row(1, 1, "/x/B.KVF", 0);
    const LayoutSummary same = row(1, 1, "/y/B.KVF", 1);
    EXPECT_EQ(0, CompareLayoutOrder(a, same));
    EXPECT_EQ(0, CompareLayoutOrder(same, a));
    EXPECT_EQ(0, CompareLayoutOrder(a, a));
    // The keys are weighed one after the other. Group 0 wins although its order number 9 and its
    // name Z are larger, then order 0 wins in spite of the name, and at last A goes before B even
    // though its folder sorts later.
    EXPECT_EQ(-1, CompareLayoutOrder(row(0, 9, "/Z.KVF", 0), a));
    EXPECT_EQ(-1, CompareLayoutOrder(row(1, 0, "/Z.KVF", 0), a));
    EXPECT_EQ(-1, CompareLayoutOrder(row(1, 1, "/z/A.KVF", 0), a));
    EXPECT_EQ(1, CompareLayoutOrder(a, row(1, 1, "/a/A.KVF", 0)));
}

TEST_F(StartFileTest, AnEmptyLayoutIdTakesTheFirstLayoutOfTheFirstPaperSize)
{
    AppState& s = GetAppState();
    std::string id;
    int paperType = 0, uniqueNo = 0, marginKind = -1;
    // The id is read and written: empty, it asks for a choice and receives the file name of the
    // layout, without a folder; filled, it names the layout to look up, as in the last call below.
    ASSERT_EQ(1, FindStartLayout(s, &id, &paperType, &uniqueNo, &marginKind));
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(std::string::npos, id.find('/'));
    EXPECT_EQ(s.printerTables.paperSizes[0].paperType, paperType);
    std::string again;
    int paperAgain = 0, uniqueAgain = 0, marginAgain = -1;
    ASSERT_EQ(1, FindStartLayout(s, &again, &paperAgain, &uniqueAgain, &marginAgain));
    EXPECT_EQ(id, again) << "the choice never depends on the folder's listing order";
    std::string borderless = "A4_1_Borderless.KVF";
    ASSERT_EQ(1, FindStartLayout(s, &borderless, &paperType, &uniqueNo, &marginKind));
    EXPECT_EQ(3, marginKind);
}

TEST_F(StartFileTest, TheCommandLineHandsAStartFileWithBlanksInItsPathOver)
{
    WriteTextFile(startFile_, WithPhotos("[StartPanel]\nActivePanel=SelectSource\n"));
    CCorvaneApp app;
    // The path is an argument of its own, so the blank in it must not split it. Processing the
    // arguments loads the start file but does not delete it.
    EXPECT_EQ(1, app.ProcessCommandLine({"-f", startFile_.string()}));
    EXPECT_EQ(StartFileOutcome::Used, app.StartFile().outcome) << app.StartFile().failedStep;
    EXPECT_EQ(PANEL_SELECTPHOTO, GetAppState().currentPanel);
    EXPECT_TRUE(fs::exists(startFile_)) << "kept until the wizard runs on it";
}

TEST_F(StartFileTest, AFileOverTheSizeCapIsNotReadStaysAndIsReported)
{
    // This text alone makes a usable start file, so the outcome of each row depends on the size
    // and on nothing else.
    const std::string text = WithPhotos("[StartPanel]\nActivePanel=SelectSource\n");
    // Comment lines fill the file to the size asked for; they change nothing when it is read.
    const auto padded = [&](uint64_t size) {
        std::string t = text;
        // A line is 2 + 97 + 1 = 100 bytes long. Whole lines are added while they fit, and a last
        // shorter line makes up the difference: with 40 bytes to go it has 39 semicolons and the
        // line end.
        const std::string line = "; " + std::string(97, 'x') + "\n";
        while (t.size() + line.size() <= size)
            t += line;
        t += std::string(size - t.size() - 1, ';') + "\n";
        return t;
    };
    struct Case {
        uint64_t size;
        StartFileOutcome outcome;
    };
    // The cap itself is still allowed, and one byte more is refused.
    const Case cases[] = {{kStartFileMaxBytes, StartFileOutcome::Used},
                          {kStartFileMaxBytes + 1, StartFileOutcome::TooLarge},
                          {3 * kStartFileMaxBytes, StartFileOutcome::TooLarge}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ResetAppState();
        ASSERT_EQ(1, LoadAppSettings());
        const std::string content = padded(c.size);
        ASSERT_EQ(c.size, content.size());
        WriteTextFile(startFile_, content);
        std::vector<std::string> boxes;
        // Installed anew in each round, because it captures the list of messages that belongs to
        // that round.
        SetMessageBoxHook([&](const char* t, const char*, MessageBoxIcon) {
            boxes.push_back(t);
            return 1;
        });
        CCorvaneApp app;
        // The return value is 1 for a refused file too: the program goes on with its normal start
        // after the message.
        EXPECT_EQ(1, app.ProcessCommandLine({"-f", startFile_.string()}));
        EXPECT_EQ(c.outcome, app.StartFile().outcome) << app.StartFile().failedStep;
        if (c.outcome == StartFileOutcome::Used) {
            EXPECT_TRUE(fs::exists(startFile_)) << "kept until the wizard runs on it";
            EXPECT_EQ(PANEL_SELECTPHOTO, GetAppState().currentPanel);
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        // Not read: the state is as without a start file, and the file is as it was.
        EXPECT_EQ(content, ReadTextFile(startFile_));
        ExpectDefaultFlow();
        EXPECT_EQ(0, GetAppState().startPhotoCount);
        EXPECT_EQ(-1, GetAppState().startPanel);
        // One message in all, which must name the file, give the limit and say that the file was
        // not removed. The size is checked first because the lines below read the first entry.
        ASSERT_EQ(1u, boxes.size());
        EXPECT_NE(std::string::npos, boxes[0].find(startFile_.string())) << boxes[0];
        EXPECT_NE(std::string::npos, boxes[0].find("larger than 4 MB")) << boxes[0];
        EXPECT_NE(std::string::npos, boxes[0].find("left in place")) << boxes[0];
    }
}

TEST_F(StartFileTest, ALongListKeepsItsOrderUpToTheFirstMissingNumber)
{
    constexpr int kListed = 5000;
    std::string text = "[StartPanel]\nActivePanel=SelectSource\n[SelectSource]\n";
    std::vector<std::string> expected;
    for (int n = 1; n <= kListed; ++n) {
        // The three photos take turns, starting with the second (1 + 1 % 3 = 2). A list that was
        // sorted or had its repeats removed would therefore differ from the expected one.
        expected.push_back((photos_ / ExamplePhotoName(1 + n % 3)).string());
        text += "File" + std::to_string(n) + "=" + expected.back() + "\n";
    }
    // Past the gap nothing counts.
    text += "File" + std::to_string(kListed + 2) + "=" + photos_.string() + "/\n";
    const StartFileResult r = Load(text);
    ASSERT_EQ(StartFileOutcome::Used, r.outcome) << r.failedStep;
    const AppState& s = GetAppState();
    // Number 5001 is missing, so the folder under 5002 must not add to the count.
    ASSERT_EQ(kListed, s.startPhotoCount);
    for (int i = 0; i < kListed; ++i)
        ASSERT_EQ(expected[size_t(i)], s.startPhotos[i]) << i;
}

// A start file that lists more photos than a list holds says how many were left out.
TEST_F(StartFileTest, PhotosPastTheMostAListHoldsAreCounted)
{
    const fs::path many = folders_->Root() / "many";
    fs::create_directories(many);
    const fs::path first = many / "p0000.jpg";
    ASSERT_TRUE(WriteExamplePhoto(first.string(), 1, 48, 36));
    // With p0000.jpg this makes kMaxPhotos + 3 names in the folder. They are hard links to one
    // file, so a full list of photos costs the writing of a single picture.
    for (int i = 1; i < kMaxPhotos + 3; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%04d.jpg", i);
        fs::create_hard_link(first, many / name);
    }
    // The photo measures just 48 x 36, so the minimum is lowered to keep its size from being a
    // reason to refuse it.
    GetAppState().userConfigs.MinimumThumbnailSizeX = 1;
    GetAppState().userConfigs.MinimumThumbnailSizeY = 1;
    const StartFileResult r = Load(
        "[AvailablePanel]\nReadingPhoto=FALSE\n[SelectSource]\nFile1=" + many.string() + "/\n");
    ASSERT_EQ(StartFileOutcome::Used, r.outcome) << r.failedStep;
    // Too many photos do not make the file fail: the list is filled to its limit and the rest is
    // counted.
    EXPECT_EQ(3, r.droppedPhotos);
    EXPECT_EQ(kMaxPhotos, GetAppState().photos.Count());
}

// A listed path longer than a start file's entry holds reads cut short. The file is refused and
// says which entry, whatever the beginning names: nothing, or another photo, which must not be
// printed in its place.
TEST_F(StartFileTest, APhotoPathLongerThanAnEntryHoldsRefusesTheFile)
{
    // One byte of the entry's array is for the zero at the end, so this is the longest text it can
    // hold.
    constexpr size_t kHeld = sizeof(IniEntry::value) - 1;
    fs::path folder = folders_->Root() / "long";
    // Each round adds 101 bytes and leaves at least 13 below the limit, enough for the separator,
    // the letter p, some filling and the ending. At most 113 are left over, so the last name, even
    // with the 17 bytes added below, stays under the 255 that file systems usually allow.
    while (folder.string().size() + 101 + 12 < kHeld)
        folder /= std::string(100, 'd');
    fs::create_directories(folder);
    // `cut` is exactly what an entry holds of `listed`.
    const std::string stem = (folder / "p").string();
    // Filled up to the exact length and ended with .jpg, so that the shortened path looks like a
    // photo's name. The real path begins with the same bytes and goes on after them.
    const std::string cut = stem + std::string(kHeld - stem.size() - 4, 'q') + ".jpg";
    ASSERT_EQ(kHeld, cut.size());
    const std::string listed = cut + "-the-real-one.jpg";
    ASSERT_TRUE(WriteExamplePhoto(listed, 1, 480, 360));
    struct Case {
        const char* what;
        bool cutNamesAPhoto;
    } cases[] = {{"the beginning names nothing", false}, {"the beginning names a photo", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetAppState();
        ASSERT_EQ(1, LoadAppSettings());
        // Removing a file that is not there is no error, so both rows start without the shorter
        // name, whichever runs first.
        fs::remove(cut);
        if (c.cutNamesAPhoto) {
            ASSERT_TRUE(WriteExamplePhoto(cut, 2, 480, 360));
        }
        // The first entry is a good folder, but the file as a whole must still be refused:
        // dropping just the second entry would print less than was asked for without a word.
        const StartFileResult r = Load(
            "[StartPanel]\nActivePanel=SelectSource\n[SelectSource]\nFile1=" + photos_.string() +
            "/\nFile2=" + listed + "\n");
        EXPECT_EQ(StartFileOutcome::Failed, r.outcome);
        EXPECT_NE(std::string::npos, r.failedStep.find("the photo path of File2 is too long"))
            << r.failedStep;
        EXPECT_EQ(0, GetAppState().startPhotoCount);
        EXPECT_EQ(0, GetAppState().photos.Count());
        ExpectDefaultFlow();
    }
}
