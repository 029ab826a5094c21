// The command line: the rule that tells photos from switches, the photos handed to the
// select-photo panel, and, in the real main window headless, photos given as arguments
// becoming the chosen ones, with the ones that cannot be read reported as a folder add does.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ExamplePhotos.h"
#include "StartFileTestSupport.h"
#include "app/AppSettings.h"
#include "app/AppState.h"
#include "app/CommandLine.h"
#include "app/CorvaneApp.h"
#include "app/CorvaneDlg.h"
#include "app/panels/PanelSelectPhoto.h"
#include "photos/PhotoTestSupport.h"
#include "platform/WindowHost.h"
#include "printing/DriverSettings.h"
#include "support/TempDir.h"
#include "ui/UiEvents.h"
#include "ui/UtilUI.h"

namespace fs = std::filesystem;

using Args = std::vector<std::string>;

TEST(CommandLine, ArgumentsAreReadByTheRule)
{
    using Ask = CommandLine::Ask;
    struct Case {
        Args arguments;
        Ask ask;
        std::string startFile;
        std::string printOrder;
        Args photos;
        std::string problem; // a part of it, for Wrong
    };
    const std::string longPath = "/" + std::string(400, 'd') + "/start.ini";
    const Case cases[] = {
        // A switch is a whole argument; the rest of the line is its path.
        {{"-f", longPath}, Ask::Run, longPath, "", {}, ""},
        {{"-f", "/hand over/start file.ini"}, Ask::Run, "/hand over/start file.ini", "", {}, ""},
        {{"-f", "/hand", "over/start.ini"}, Ask::Run, "/hand over/start.ini", "", {}, ""},
        {{"-f", "  /lead.ini"}, Ask::Run, "/lead.ini", "", {}, ""},
        {{"-f", "s.ini", "--help"}, Ask::Run, "s.ini --help", "", {}, ""},
        {{"-dpof", "/card/my-files/AUTPRINT.MRK"}, Ask::Run, "", "/card/my-files/AUTPRINT.MRK",
         {}, ""},
        {{"-dpof", "/card/x", "-f"}, Ask::Run, "", "/card/x -f", {}, ""},
        // Photos and folders, whatever letters they hold.
        {{}, Ask::Run, "", "", {}, ""},
        {{"a.jpg", "b.jpg", "folder/"}, Ask::Run, "", "", {"a.jpg", "b.jpg", "folder/"}, ""},
        {{"my-file.jpg", "x-dpof/", "x-f"}, Ask::Run, "", "", {"my-file.jpg", "x-dpof/", "x-f"},
         ""},
        {{"/photos/-f.jpg"}, Ask::Run, "", "", {"/photos/-f.jpg"}, ""},
        {{"", "a.jpg"}, Ask::Run, "", "", {"a.jpg"}, ""},
        {{"--", "-f", "--help", "-x.jpg"}, Ask::Run, "", "", {"-f", "--help", "-x.jpg"}, ""},
        {{"a.jpg", "--", "--"}, Ask::Run, "", "", {"a.jpg", "--"}, ""},
        // The answers that need no start; the first one found decides.
        {{"--help"}, Ask::Help, "", "", {}, ""},
        {{"a.jpg", "--help", "--bogus"}, Ask::Help, "", "", {}, ""},
        {{"--version", "--help"}, Ask::Version, "", "", {}, ""},
        {{"--bogus", "--help"}, Ask::Wrong, "", "", {}, "unknown option \"--bogus\""},
        {{"-fstart.ini"}, Ask::Wrong, "", "", {}, "unknown option \"-fstart.ini\""},
        {{"-h"}, Ask::Wrong, "", "", {}, "unknown option \"-h\""},
        {{"-"}, Ask::Wrong, "", "", {}, "unknown option \"-\""},
        {{"-F", "start.ini"}, Ask::Wrong, "", "", {}, "unknown option \"-F\""},
        // A switch without a path, and photos beside a switch.
        {{"-f"}, Ask::Wrong, "", "", {}, "-f needs the path of a start file"},
        {{"-f", ""}, Ask::Wrong, "", "", {}, "-f needs the path of a start file"},
        {{"-f", " ", " "}, Ask::Wrong, "", "", {}, "-f needs the path of a start file"},
        {{"-dpof"}, Ask::Wrong, "", "", {}, "-dpof needs the path of a print order"},
        {{"a.jpg", "-f", "start.ini"}, Ask::Wrong, "", "", {}, "photos cannot be given together"},
        {{"x-f", "-dpof", "o.mrk"}, Ask::Wrong, "", "", {}, "photos cannot be given together"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.arguments)
            shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        const CommandLine line = ParseCommandLine(c.arguments);
        EXPECT_EQ(int(c.ask), int(line.ask));
        EXPECT_EQ(c.startFile, line.startFile);
        EXPECT_EQ(c.printOrder, line.printOrder);
        EXPECT_EQ(c.photos, line.photos);
        if (c.ask == Ask::Wrong) {
            EXPECT_NE(std::string::npos, line.problem.find(c.problem)) << line.problem;
        } else {
            EXPECT_TRUE(line.problem.empty()) << line.problem;
        }
        // Only a wrong option, or photos beside a switch, is followed by the usage.
        EXPECT_EQ(c.ask == Ask::Wrong && c.problem.find("needs the path") == std::string::npos,
                  line.showUsage);
    }
}

TEST(CommandLine, TheUsageNamesTheHelpPagesAndWhetherTheyAreThere)
{
    TempDir install;
    EXPECT_NE(std::string::npos,
              UsageText(install.Path()).find("Help pages: " + install.Path() +
                                             "MANUAL/F001.HTM (not found)\n"));
    install.Write("MANUAL/F001.HTM", "<html></html>");
    const std::string usage = UsageText(install.Path());
    EXPECT_NE(std::string::npos, usage.find("Help pages: " + install.Path() + "MANUAL/F001.HTM\n"))
        << usage;
    EXPECT_EQ(0u, usage.find("Usage: kestrova [PHOTO | FOLDER]...\n"));
}

namespace
{

// Runs `body` in `folder` as the working folder, and goes back.
template <typename Body> void InFolder(const std::string& folder, Body body)
{
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    body();
    fs::current_path(before);
}

} // namespace

TEST(CommandLine, PhotosAreHandedToTheSelectPhotoPanel)
{
    TempDir dir;
    const std::string root = fs::canonical(dir.Path()).string() + "/";
    dir.Write("my-file.jpg", "x");
    dir.Write("x-dpof/a.jpg", "x");
    fs::create_directory_symlink(root + "x-dpof", root + "link");
    const std::string tooLong = std::string(600, 'p') + ".jpg";
    struct Case {
        std::string given;
        std::string listed; // in the state's start photos
    };
    const Case cases[] = {
        {"my-file.jpg", root + "my-file.jpg"},
        {"./my-file.jpg", root + "my-file.jpg"},
        {root + "my-file.jpg", root + "my-file.jpg"},
        // A folder is walked: it ends in the separator, and a link is walked where it leads.
        {"x-dpof", root + "x-dpof/"},
        {"x-dpof/", root + "x-dpof/"},
        {"./x-dpof/.", root + "x-dpof/"},
        {"link", root + "x-dpof/"},
        // What is not there stays as named, for the panel to report.
        {"gone.jpg", root + "gone.jpg"},
        {"gone/", root + "gone/"},
        {"../" + fs::path(root).parent_path().filename().string() + "/my-file.jpg",
         root + "../" + fs::path(root).parent_path().filename().string() + "/my-file.jpg"},
        // A path too long to keep is listed empty, which the panel reports as not readable.
        {tooLong, ""},
    };
    Args given;
    for (const Case& c : cases)
        given.push_back(c.given);
    ResetAppState();
    AppState& s = GetAppState();
    InFolder(root, [&] { ASSERT_EQ(1, UseCommandLinePhotos(s, given)); });
    ASSERT_EQ(int(std::size(cases)), s.startPhotoCount);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].listed, s.startPhotos[i]) << cases[i].given;
    EXPECT_EQ(1, s.startPhotosFromCommandLine);
    EXPECT_EQ(PANEL_SELECTPHOTO, s.currentPanel);
    EXPECT_EQ(PANEL_SELECTPHOTO, s.startPanel) << "the wizard stays at the photo step";
    FreeAppStateData(s);
    ResetAppState();
}

namespace
{

// The shipped configuration, the real main window started by InitInstance with arguments.
class PhotoArguments : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folders_ = std::make_unique<TestFolders>(true);
        const std::string missing = PanelsStillPlaceholders({PANEL_SELECTPHOTO});
        if (!missing.empty())
            GTEST_SKIP() << "photos as arguments need the real " << missing;
        // As the working folder names it: the program makes relative paths absolute from it.
        root_ = fs::canonical(folders_->Root()).string() + "/";
    }
    void TearDown() override
    {
        app_.reset();
        FreeAppStateData(GetAppState());
        ResetAppState();
        FreeDriverSettingsLibrary();
        folders_.reset();
    }
    void Start(const Args& args)
    {
        app_ = std::make_unique<CCorvaneApp>();
        InFolder(root_, [&] { ASSERT_TRUE(app_->InitInstance(args)); });
        Window().Host().SetQuitOnDestroy(false);
    }
    CCorvaneDlg& Window() { return *app_->GetMainWindow(); }
    PanelSelectPhoto* Select()
    {
        return dynamic_cast<PanelSelectPhoto*>(Window().GetPanel(PANEL_SELECTPHOTO));
    }
    AppState& S() { return GetAppState(); }
    // The message shown now (0 for none).
    int Message()
    {
        return S().currentPanel == PANEL_MESSAGEBOX
                   ? Window().GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber()
                   : 0;
    }
    void Answer()
    {
        const UiControl* c = Window().GetUi()->GetControl(Message(), 1);
        ASSERT_NE(nullptr, c);
        const int x = (c->rect.left + c->rect.right) / 2, y = (c->rect.top + c->rect.bottom) / 2;
        SimulateMouse(Window().Host(), SimulatedMouse::Press, x, y);
        SimulateMouse(Window().Host(), SimulatedMouse::Release, x, y, false);
        ProcessPendingEvents();
    }
    std::string Text(int uiPanel, int control)
    {
        const UiControl* c = Window().GetUi()->GetControl(uiPanel, control);
        return c ? c->caption : "(none)";
    }
    int State(int control)
    {
        int state = 0;
        Window().GetUi()->GetControlState(&state, Select()->GetPanelNumber(), control);
        return state;
    }
    // The load has ended and the panel is idle, or a message asks something.
    bool WaitForLoad()
    {
        return ProcessEventsUntil(
            [&] {
                return Message() != 0 || (S().currentPanel == PANEL_SELECTPHOTO &&
                                          S().startPhotoCount == 0 && !Select()->IsLoading() &&
                                          S().photos.Count() > 0);
            },
            120000);
    }
    std::set<std::string> ChosenPaths()
    {
        std::set<std::string> paths;
        for (int i = 0; i < S().photos.Count(); ++i)
            paths.insert(S().photos[i].path);
        return paths;
    }
    void Quit()
    {
        Window().Host().Post(WM_PANEL_QUIT, 0, 0);
        EXPECT_TRUE(ProcessEventsUntil([&] { return Window().Host().IsDestroyed(); }, 60000));
        EXPECT_EQ(0, app_->ExitInstance());
    }

    std::unique_ptr<TestFolders> folders_;
    std::unique_ptr<CCorvaneApp> app_;
    std::string root_;
};

} // namespace

TEST_F(PhotoArguments, ThePhotosGivenAreTheChosenOnesAtThePhotoStep)
{
    // As a file manager hands them over: files and a folder, names with a switch's letters,
    // one of them relative, one named twice and one inside the folder named after it.
    ASSERT_TRUE(WriteExamplePhoto(root_ + "my-file.jpg", 1, 640, 480));
    ASSERT_TRUE(WriteExamplePhoto(root_ + "b.jpg", 2, 640, 480));
    fs::create_directories(root_ + "x-dpof/deeper");
    for (int n = 3; n <= 5; ++n)
        ASSERT_TRUE(WriteExamplePhoto(root_ + "x-dpof/" + ExamplePhotoName(n), n, 640, 480));
    ASSERT_TRUE(WriteExamplePhoto(root_ + "x-dpof/deeper/d.jpg", 6, 640, 480));
    ASSERT_TRUE(WriteExamplePhoto(root_ + "not-given.jpg", 7, 640, 480));
    Start({"my-file.jpg", root_ + "b.jpg", root_ + "x-dpof", root_ + "b.jpg",
           root_ + "x-dpof/" + ExamplePhotoName(3)});
    EXPECT_EQ(PANEL_SELECTPHOTO, S().currentPanel) << "no opening panel first";
    ASSERT_TRUE(WaitForLoad());
    EXPECT_EQ(0, Message()) << "every photo was read";
    const std::set<std::string> expected = {
        root_ + "my-file.jpg",
        root_ + "b.jpg",
        root_ + "x-dpof/" + ExamplePhotoName(3),
        root_ + "x-dpof/" + ExamplePhotoName(4),
        root_ + "x-dpof/" + ExamplePhotoName(5),
        root_ + "x-dpof/deeper/d.jpg",
    };
    EXPECT_EQ(expected, ChosenPaths());
    EXPECT_EQ(6, S().photos.Count()) << "each photo once";
    EXPECT_EQ(PANEL_SELECTPHOTO, S().currentPanel) << "the wizard stays at the photo step";
    EXPECT_EQ(-1, S().startPanel);
    // The step is the ordinary one now: photos can be added, and the wizard goes on.
    EXPECT_EQ(UI_NORMAL, State(UI_SELECT_ADD_FOLDER));
    EXPECT_EQ(UI_NORMAL, State(UI_SELECT_CLEAR_ALL));
    EXPECT_EQ(UI_NORMAL, State(CMD_NEXT));
    Window().Host().Post(WM_PANEL_NEXT, PANEL_SELECTPHOTO, 0);
    ProcessPendingEvents();
    EXPECT_EQ(PANEL_EDITPHOTO, S().currentPanel);
    Quit();
}

TEST_F(PhotoArguments, PhotosThatCannotBeReadAreReportedAsAFolderAddReportsThem)
{
    ASSERT_TRUE(WriteExamplePhoto(root_ + "good.jpg", 1, 640, 480));
    // Passes the scan and fails the load: a JPEG cut short after its header.
    PhotoSpec whole;
    whole.width = 640;
    whole.height = 480;
    ASSERT_TRUE(WritePhoto(root_ + "cut.jpg", whole));
    fs::resize_file(root_ + "cut.jpg", 700);
    WriteTextFile(root_ + "notes.txt", "no photo");
    ASSERT_TRUE(WriteExamplePhoto(root_ + "small.jpg", 2, 200, 150));
    Start({root_ + "good.jpg", root_ + "cut.jpg", root_ + "notes.txt", root_ + "small.jpg",
           root_ + "gone.jpg", root_ + "gone/", std::string(600, 'p') + ".jpg"});
    ASSERT_TRUE(WaitForLoad());
    EXPECT_EQ(MSG_FILES_SKIPPED, Message()) << "the cut-short photo was left out";
    Answer();
    ASSERT_EQ(MSG_FILES_PASSED_OVER, Message());
    EXPECT_EQ("1 smaller than the minimum size", Text(MSG_FILES_PASSED_OVER, 292));
    EXPECT_EQ("4 not readable as photos", Text(MSG_FILES_PASSED_OVER, 294))
        << "the text file, the missing file and folder, and the path too long to use";
    Answer();
    EXPECT_EQ(0, Message());
    EXPECT_EQ(std::set<std::string>{root_ + "good.jpg"}, ChosenPaths());
    EXPECT_EQ(PANEL_SELECTPHOTO, S().currentPanel);
    Quit();
}

TEST_F(PhotoArguments, NoReadablePhotoLeavesTheStepEmptyWithItsMessage)
{
    WriteTextFile(root_ + "empty/notes.txt", "no photo");
    struct Case {
        Args args;
        int message;
    };
    const Case cases[] = {
        {{root_ + "empty/notes.txt", root_ + "gone.jpg"}, MSG_FILES_PASSED_OVER},
        {{root_ + "empty"}, MSG_NO_PHOTO}, // a folder without photos, as when one is added
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Start(c.args);
        ASSERT_TRUE(ProcessEventsUntil([&] { return Message() != 0; }, 60000));
        EXPECT_EQ(c.message, Message());
        Answer();
        EXPECT_EQ(PANEL_SELECTPHOTO, S().currentPanel);
        EXPECT_EQ(0, S().photos.Count());
        EXPECT_EQ(UI_NORMAL, State(UI_SELECT_ADD_FOLDER));
        Quit();
        app_.reset();
        FreeAppStateData(GetAppState());
        ResetAppState();
    }
}
