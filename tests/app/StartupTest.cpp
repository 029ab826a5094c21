// Start-up and shutdown: the single-instance guard, the work folders, the clean-up of print
// temporaries, and the program itself run headless.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "app/AppSettings.h"
#include "app/CorvaneApp.h"
#include "common/UtilFile.h"
#include "layout/PrintTemporaries.h"
#include "photos/ThumbnailCache.h"
#include "photos/UtilTWAIN.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Shell.h"
#include "platform/UserFolders.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace
{

// Runs the installed program with a quit request after `quitMs`; its exit status, or -1.
// With `errors` its stderr and stdout go to that file. `headless`: without any display, as a
// script would start it.
int RunProgram(int quitMs, const fs::path& errors = {}, bool headless = false)
{
    const std::string exe = std::string(KESTROVA_INSTALL_DIR) + "/kestrova";
    const pid_t pid = fork();
    if (pid == 0) {
        if (headless) {
            unsetenv("QT_QPA_PLATFORM");
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
        } else {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        setenv("KESTROVA_TEST_QUIT_MS", std::to_string(quitMs).c_str(), 1);
        if (!errors.empty()) {
            const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || dup2(fd, 2) < 0 || dup2(fd, 1) < 0)
                _exit(126);
        }
        execl(exe.c_str(), exe.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Runs a start that must fail with a message: no window, exit code 1. The message shown.
std::string FailedStartMessage()
{
    std::string shown;
    SetMessageBoxHook([&](const char* text, const char*, MessageBoxIcon) {
        shown = text;
        return 1;
    });
    {
        CCorvaneApp app;
        EXPECT_FALSE(app.InitInstance());
        EXPECT_EQ(nullptr, app.GetMainWindow());
        EXPECT_EQ(1, app.ExitInstance()); // a failed start is no success
    }
    SetMessageBoxHook([](const char*, const char*, MessageBoxIcon) { return 1; });
    return shown;
}

} // namespace

TEST(Startup, WorkFoldersAreMadeAndExistingOnesLeftAlone)
{
    TestFolders folders(false);
    EXPECT_EQ(0, FolderExists(folders.Temps().c_str()));
    ASSERT_EQ(1, CreateWorkFolders());
    EXPECT_EQ(1, FolderExists(folders.Temps().c_str()));
    EXPECT_EQ(1, FolderExists((folders.Cache() / "kestrova" / "ThumbnailTemps").c_str()));
    EXPECT_EQ(0700u, static_cast<unsigned>(fs::status(folders.Temps()).permissions()) & 0777u);
    WriteTextFile(folders.Temps() / "keep.txt", "x");
    ASSERT_EQ(1, CreateWorkFolders());
    EXPECT_TRUE(fs::exists(folders.Temps() / "keep.txt"));
}

TEST(Startup, LeftoverPrintTemporariesAreDeleted)
{
    TestFolders folders(false);
    ASSERT_EQ(1, CreateWorkFolders());
    SetTempFolder(GetTempsFolder().c_str(), 4);
    for (const char* name : {"resize000001.rgb", "roll000002.RGB", "DSCNR000003.Rgb"})
        WriteTextFile(folders.Temps() / name, "pixels");
    WriteTextFile(folders.Temps() / "TEMP0001.twain", "scan");
    WriteTextFile(folders.Temps() / "notes.rgb.txt", "keep");
    fs::create_directory(folders.Temps() / "album.rgb");
    DeleteTempRgbFiles();
    EXPECT_FALSE(fs::exists(folders.Temps() / "resize000001.rgb"));
    EXPECT_FALSE(fs::exists(folders.Temps() / "roll000002.RGB"));
    EXPECT_FALSE(fs::exists(folders.Temps() / "DSCNR000003.Rgb"));
    EXPECT_TRUE(fs::exists(folders.Temps() / "TEMP0001.twain"));
    EXPECT_TRUE(fs::exists(folders.Temps() / "notes.rgb.txt"));
    EXPECT_TRUE(fs::is_directory(folders.Temps() / "album.rgb"));
}

TEST(Startup, SecondCopyStopsAtOnceAndWritesNoSettings)
{
    TestFolders folders(false);
    folders.WriteConfig(SmallConfig());
    CCorvaneApp first;
    ASSERT_EQ(0, first.CheckSingleInstance());
    CCorvaneApp second;
    EXPECT_EQ(1, second.CheckSingleInstance());
    EXPECT_FALSE(second.InitInstance());
    EXPECT_FALSE(second.SettingsLoaded());
    EXPECT_EQ(kExitAnotherCopyRuns, second.ExitInstance());
    EXPECT_FALSE(fs::exists(folders.Registry() / "user")); // nothing was written
}

// The configured text first, then on a line of its own which file failed and why.
TEST(Startup, FailedSettingsShowTheExecuteTextAndEndTheStart)
{
    TestFolders folders(false);
    folders.WriteConfig("[ErrorStrings]\nExecute=Cannot start\n[MediaKey]\nMediaKeyCount=2\n"
                        "MediaKey1=PlainPaper\n");
    const std::string config = (folders.Config() / "VRKS3.CFG").string();
    EXPECT_EQ("Cannot start\nthe configuration file " + config +
                  " has no usable [MediaKey] table (MediaKeyCount 1 to 256, each MediaKey named).",
              FailedStartMessage());
    EXPECT_FALSE(fs::exists(folders.Registry() / "user"));
    // A configuration file that is not a file is not read, and the line says so.
    for (const HostileFile kind : AllHostileFiles()) {
        SCOPED_TRACE(HostileFileName(kind));
        ASSERT_TRUE(PlantHostileFile(config, kind));
        const std::string shown = FailedStartMessage();
        EXPECT_NE(std::string::npos, shown.find("\nthe definition file " + config +
                                                " is not read: not a regular file"))
            << shown;
    }
}

// The partial PDF files a killed print left in the printed files' folder go at the next start:
// only names of the file printer's own pattern and this user's files, links removed themselves
// and never followed, folders kept, and nothing through a folder that is a link.
TEST(Startup, PartialPdfFilesOfAKilledPrintAreRemovedAtTheNextStart)
{
    TestFolders folders(true);
    const fs::path printed = folders.Root() / "printed";
    const fs::path victim = folders.Root() / "victim.pdf";
    WriteTextFile(victim, "the user's own file");
    const std::vector<std::string> gone = {"VARNO_Kestrova_20240101-120000_4242_1.pdf.part",
                                           "print_20231231-235959_1_17.pdf.part",
                                           "VARNO_Kestrova_20240101-120001_4242_2.pdf.part"};
    const std::vector<std::string> kept = {
        "VARNO_Kestrova_20240101-120000_4242_1.pdf", "holiday.pdf.part",
        "VARNO_Kestrova_20240101-1200_4242_1.pdf.part",
        "VARNO_Kestrova_20240101-120000_x_1.pdf.part", "_20240101-120000_4242_1.pdf.part"};
    for (const std::string& name : gone)
        if (name != gone.back())
            WriteTextFile(printed / name, "half a page");
    fs::create_symlink(victim, printed / gone.back());
    for (const std::string& name : kept)
        WriteTextFile(printed / name, "keep");
    const std::string folderPart = "VARNO_Kestrova_20240101-120002_4242_3.pdf.part";
    fs::create_directories(printed / folderPart);
    // Another user's part, where this test may hand one to another user.
    const std::string strangers = "VARNO_Kestrova_20240101-120003_5151_1.pdf.part";
    WriteTextFile(printed / strangers, "someone else's");
    const bool handedOver = ::chown((printed / strangers).c_str(), 65534, 65534) == 0;
    // A folder that is a link: what it leads to is not ours to clean.
    const fs::path real = folders.Root() / "real";
    WriteTextFile(real / gone.front(), "half a page");
    fs::create_directory_symlink(real, folders.Root() / "linked");
    for (const fs::path& folder : {printed, folders.Root() / "linked"}) {
        SCOPED_TRACE(folder.string());
        ScopedEnv where("KESTROVA_PRINT_FOLDER", folder.c_str());
        EXPECT_EQ(0, RunProgram(300));
    }
    for (const std::string& name : gone)
        EXPECT_FALSE(fs::exists(fs::symlink_status(printed / name))) << name;
    for (const std::string& name : kept)
        EXPECT_EQ("keep", ReadTextFile(printed / name)) << name;
    EXPECT_TRUE(fs::is_directory(printed / folderPart));
    EXPECT_EQ("the user's own file", ReadTextFile(victim));
    EXPECT_EQ(handedOver, fs::exists(printed / strangers));
    EXPECT_TRUE(fs::exists(real / gone.front())) << "removed through a folder link";
}

TEST(Startup, ProgramRunsHeadlessAndEndsWithExitCodeZero)
{
    TestFolders folders(true);
    EXPECT_EQ(0, RunProgram(300));
    // The user settings were written at the end of the good start.
    EXPECT_TRUE(fs::exists(folders.Registry() / "user"));
}

// The second copy shows nothing on a display, and without one says in one line why it did
// nothing; its exit code tells whoever started it that it did not run (a print that went well
// ends with 0).
TEST(Startup, SecondProgramCopyEndsSilentlyWhileTheFirstRuns)
{
    for (const bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "without a display" : "offscreen display");
        TestFolders folders(true);
        // The runtime folder the window system wants: the user's own, or it complains.
        fs::permissions(folders.Cache(), fs::perms::owner_all, fs::perm_options::replace);
        // Hold the guard as a running first copy would.
        CCorvaneApp first;
        ASSERT_EQ(0, first.CheckSingleInstance());
        const fs::path said = folders.Root() / "output.txt";
        const auto start = std::chrono::steady_clock::now();
        // Would run a minute if it did not stop at once.
        EXPECT_EQ(kExitAnotherCopyRuns, RunProgram(60000, said, headless));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
        EXPECT_EQ(headless ? "VARNO Kestrova: another copy is running for this user; this one "
                             "ends without doing anything.\n"
                           : "",
                  ReadTextFile(said));
        EXPECT_FALSE(fs::exists(folders.Registry() / "user"));
        EXPECT_FALSE(fs::exists(folders.Temps()));
    }
}

TEST(Startup, AWorkFolderThatIsNotOursRefusesTheStartAndIsLeftAlone)
{
    struct Case {
        const char* what;
        const char* place; // below the cache folder
        bool link;         // a link to the user's photo folder, else a plain file
        const char* said;
    } cases[] = {
        {"ThumbnailTemps linked to the photos", "kestrova/ThumbnailTemps", true,
         "ThumbnailTemps is a symbolic link"},
        {"Temps linked to the photos", "kestrova/Temps", true, "Temps is a symbolic link"},
        {"the cache root linked to the photos", "kestrova", true, "kestrova is a symbolic link"},
        {"Temps a plain file", "kestrova/Temps", false, "Temps is not a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolders folders(false);
        folders.WriteConfig(SmallConfig());
        // The photo folder holds names that the clean-ups would take for their own.
        const fs::path photos = folders.Root() / "Pictures";
        const std::vector<std::string> names = {"temp000000.jpg", "resize000000.rgb",
                                                "TEMP0001.twain", "holiday.jpg"};
        for (const std::string& n : names)
            WriteTextFile(photos / n, "the user's " + n);
        const fs::path place = folders.Cache() / c.place;
        fs::create_directories(place.parent_path());
        if (c.link)
            fs::create_directory_symlink(photos, place);
        else
            WriteTextFile(place, "x");
        const std::string shown = FailedStartMessage();
        EXPECT_NE(shown.find(c.said), std::string::npos) << shown;
        EXPECT_EQ(std::distance(fs::directory_iterator(photos), fs::directory_iterator()),
                  static_cast<std::ptrdiff_t>(names.size()));
        for (const std::string& n : names)
            EXPECT_EQ(ReadTextFile(photos / n), "the user's " + n);
    }
}

TEST(Startup, ProgramThatCannotMakeItsFoldersOrLockSaysWhyAndFails)
{
    struct Case {
        const char* what;
        const char* variable; // pointed at a plain file of the test
        const char* said;
    } cases[] = {
        {"cache path unusable", "XDG_CACHE_HOME", "cannot be made"},
        {"runtime folder unusable", "XDG_RUNTIME_DIR", "lock file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFolders folders(true);
        const fs::path file = folders.Root() / "plain-file";
        WriteTextFile(file, "x");
        setenv(c.variable, file.c_str(), 1); // the folders' guard restores it
        const fs::path errors = folders.Root() / "stderr.txt";
        EXPECT_EQ(1, RunProgram(60000, errors)); // would run a minute if it started
        const std::string said = ReadTextFile(errors);
        EXPECT_NE(said.find("cannot start"), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find(file.string()), std::string::npos) << said;
    }
}

TEST(Startup, ShellOpensOnlyExistingPages)
{
    TestFolders folders(false);
    WriteTextFile(folders.Install() / "MANUAL" / "F001.HTM", "<p>help</p>");
    std::string opened;
    SetShellOpenHook([&](const std::string& p) {
        opened = p;
        return SHELL_OK;
    });
    const std::string manual = (folders.Install() / "MANUAL").string();
    EXPECT_EQ(SHELL_OK, ShellOpenFile((manual + "/F001.HTM").c_str()));
    EXPECT_EQ(manual + "/F001.HTM", opened);
    EXPECT_EQ(SHELL_FILE_NOT_FOUND, ShellOpenFile((manual + "/F002.HTM").c_str()));
    EXPECT_EQ(SHELL_PATH_NOT_FOUND, ShellOpenFile((manual + "X/F001.HTM").c_str()));
    EXPECT_EQ(SHELL_FILE_NOT_FOUND, ShellOpenFile(manual.c_str())); // a folder is no page
    SetShellOpenHook([](const std::string&) { return SHELL_OK; });
}

// Temps and ThumbnailTemps swapped for links to a folder of the user's after the program made
// its files there: each way the program clears them (print temporaries, scanned images,
// cached thumbnails, the temporaries' ledger) acts in the folders it holds, and the folder the
// links lead to keeps every byte.
TEST(Startup, EveryClearingOfTheWorkFoldersStaysInThemWhenTheyAreSwapped)
{
    TestFolders folders(false);
    ASSERT_EQ(1, CreateWorkFolders());
    const fs::path cache = folders.Cache() / "kestrova";
    char rgb[512], twain[512], thumb[512], ledgered[512];
    ASSERT_EQ(0, CreateUniqueTempFile(rgb, "resize", "rgb"));
    ASSERT_EQ(0, CreateUniqueTempFile(ledgered, "DSCNR", "rgb"));
    const std::string scanned = GetTempsFolder() + "TEMP0001.twain";
    std::snprintf(twain, sizeof twain, "%s", scanned.c_str());
    const int fd = FsOpen(twain, kFsWrite, FsCreate::CreateNew);
    ASSERT_GE(fd, 0);
    FsClose(fd);
    ThumbnailCache thumbnails = DefaultThumbnailCache();
    ASSERT_EQ(0, MakeThumbnailCacheName(&thumbnails, thumb));
    // The user's folder, holding files of the very names the program uses.
    const fs::path victim = folders.Root() / "photos";
    for (const char* made : {rgb, ledgered, twain, thumb})
        WriteTextFile(victim / fs::path(made).filename(), "the user's own bytes");
    const std::string before = FolderDigest(victim.string());
    for (const char* name : {"Temps", "ThumbnailTemps"}) {
        fs::rename(cache / name, cache / (std::string(name) + ".moved"));
        fs::create_directory_symlink(victim, cache / name);
    }
    {
        PrintTemporaryLedger ledger;
        PrintTemporaryLedger::Share share(&ledger);
        PrintTemporaryLedger::Note(ledgered);
        ledger.RemoveAll();
    }
    DeleteTempRgbFiles();
    DeleteTwainLeftovers(GetTempsFolder().c_str());
    ClearThumbnailCache(&thumbnails, nullptr);
    EXPECT_EQ(before, FolderDigest(victim.string()));
    EXPECT_TRUE(fs::is_empty(cache / "Temps.moved")) << "cleared where the program holds it";
    EXPECT_TRUE(fs::is_empty(cache / "ThumbnailTemps.moved"));
}
