// The installed program as a child process without any display: the example prints, the
// wizard is refused with one line and exit code 2, and a start file that should print but
// cannot says why and exits 1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "ExamplePhotos.h"
#include "StartFileTestSupport.h"
#include "app/AppState.h"
#include "app/StartFile.h"
#include "ui/UiDefFile.h"

namespace fs = std::filesystem;

namespace
{

struct ChildRun {
    bool exited = false;
    int code = -1;
    int signal = 0;
    std::string out;
    std::string err;
};

// Runs `program` with `args`, DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset, the file
// printer only and the printed files going to `printFolder`; waits up to three minutes.
ChildRun RunWithoutDisplay(const std::string& program, const std::vector<std::string>& args,
                           const fs::path& scratch, const fs::path& printFolder)
{
    const fs::path outFile = scratch / "stdout.txt";
    const fs::path errFile = scratch / "stderr.txt";
    const pid_t pid = fork();
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        setenv("KESTROVA_PRINTER_SOURCES", "file", 1);
        setenv("KESTROVA_PRINT_FOLDER", printFolder.c_str(), 1);
        setenv("KESTROVA_DEFAULT_PRINTER", "Kestrova File Printer,VARNO FilePrinter,file:", 1);
        const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(126);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ChildRun run;
    if (pid < 0)
        return run;
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    pid_t done = 0;
    while ((done = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (done != pid) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << program << " did not end within three minutes";
    }
    run.exited = WIFEXITED(status);
    run.code = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.out = ReadTextFile(outFile);
    run.err = ReadTextFile(errFile);
    return run;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The line a failed print's error message is followed by on stderr: the reason in words, empty
// when the message is not there or nothing follows it.
std::string FailureReason(const std::string& err)
{
    const std::vector<std::string> lines = Lines(err);
    const auto said =
        std::find(lines.begin(), lines.end(), "Error: The operation could not be completed.");
    return said != lines.end() && said + 1 != lines.end() ? *(said + 1) : std::string();
}

// The first line of the no-disk-space message as ui.def words it.
std::string DiskFullText()
{
    UiDefFile def;
    if (!def.Load((fs::path(KESTROVA_SOURCE_DIR) / "data" / "Config" / "ui.def").string()))
        return "ui.def";
    return def.Get("STRING", "capMsg61L1", "capMsg61L1");
}

class ProgramWithoutDisplay : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        folders_ = std::make_unique<TestFolders>(true);
        scratch_ = folders_->Root() / "scratch";
        printed_ = folders_->Root() / "printed";
        fs::create_directories(scratch_);
        fs::create_directories(printed_);
        // The runtime folder the window system wants: the user's own, or it complains.
        fs::permissions(folders_->Cache(), fs::perms::owner_all, fs::perm_options::replace);
    }
    fs::path Program() const { return fs::path(KESTROVA_INSTALL_DIR) / "kestrova"; }
    // The user settings never got written.
    bool SettingsUntouched() const
    {
        std::error_code ec;
        return !fs::exists(folders_->Registry() / "user", ec) ||
               fs::is_empty(folders_->Registry() / "user", ec);
    }

    std::unique_ptr<TestFolders> folders_;
    fs::path scratch_;
    fs::path printed_;
};

} // namespace

TEST_F(ProgramWithoutDisplay, TheExamplePrintsTwoPages)
{
    const std::string missing = PanelsStillPlaceholders({PANEL_PRINT, PANEL_PRINTWAIT,
                                                         PANEL_PRINTCOMPLETED});
    if (!missing.empty())
        GTEST_SKIP() << "the print without panels needs the real " << missing;
    const ChildRun run = RunWithoutDisplay(
        (fs::path(KESTROVA_INSTALL_DIR) / "Examples" / "print-example").string(), {}, scratch_,
        printed_);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(0, run.code) << run.err;
    std::vector<std::string> files;
    for (const std::string& line : Lines(run.out))
        if (line.rfind("printed: ", 0) == 0)
            files.push_back(line.substr(9));
    ASSERT_EQ(2u, files.size()) << run.out;
    for (const std::string& file : files) {
        EXPECT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(".pdf", fs::path(file).extension().string());
    }
}

TEST_F(ProgramWithoutDisplay, TheWizardIsRefusedWithOneLine)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const fs::path wizardStart = scratch_ / "wizard.ini";
    WriteTextFile(wizardStart, "[StartPanel]\nActivePanel=SelectSource\n[SelectSource]\nFile1=" +
                                   (fs::path(KESTROVA_INSTALL_DIR) / "Examples" / "Photos")
                                       .string() +
                                   "/\n");
    const Case cases[] = {
        {"no arguments", {}},
        {"a start file that needs the wizard", {"-f", wizardStart.string()}},
        {"an order that cannot be used", {"-dpof", (scratch_ / "none.mrk").string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun run = RunWithoutDisplay(Program().string(), c.args, scratch_, printed_);
        EXPECT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(2, run.code);
        ASSERT_EQ(1u, Lines(run.err).size()) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("no display")) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_TRUE(SettingsUntouched());
    }
}

TEST_F(ProgramWithoutDisplay, TheRefusalFirstSaysWhatBecameOfTheStartFile)
{
    const std::string photos =
        (fs::path(KESTROVA_INSTALL_DIR) / "Examples" / "Photos").string() + "/";
    const std::string wizard = "[SelectSource]\nFile1=" + photos + "\n[StartPanel]\n";
    std::string large = wizard + "ActivePanel=SelectSource\n";
    while (large.size() <= kStartFileMaxBytes)
        large += "; " + std::string(97, '-') + "\n";
    struct Case {
        const char* name;
        bool written;
        std::string text;
        std::vector<std::string> said;
        bool stays;
    };
    const Case cases[] = {
        {"missing", false, "", {"not found"}, false},
        {"unknown start panel",
         true,
         wizard + "ActivePanel=Nowhere\n",
         {"refused", "\"Nowhere\" is unknown", "deleted"},
         false},
        {"no start-file section",
         true,
         "[Other]\nKey=1\n",
         {"not a start file", "left in place"},
         true},
        {"over the size cap", true, large, {"refused", "larger than 4 MB", "left in place"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path start = scratch_ / "start.ini";
        fs::remove(start);
        if (c.written)
            WriteTextFile(start, c.text);
        const ChildRun run =
            RunWithoutDisplay(Program().string(), {"-f", start.string()}, scratch_, printed_);
        EXPECT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(2, run.code);
        const std::vector<std::string> lines = Lines(run.err);
        ASSERT_EQ(2u, lines.size()) << run.err;
        EXPECT_NE(std::string::npos, lines[0].find("start file " + start.string() + ": "))
            << lines[0];
        for (const std::string& words : c.said)
            EXPECT_NE(std::string::npos, lines[0].find(words)) << lines[0];
        EXPECT_NE(std::string::npos, lines[1].find("no display")) << lines[1];
        EXPECT_EQ(c.stays, fs::exists(start));
        if (c.stays) {
            EXPECT_EQ(c.text, ReadTextFile(start));
        }
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_TRUE(SettingsUntouched());
    }
}

TEST_F(ProgramWithoutDisplay, AHiddenPrintWithoutReadablePhotosSaysWhyAndFails)
{
    const fs::path photos = scratch_ / "corrupt";
    fs::create_directories(photos);
    for (int n = 1; n <= 3; ++n) {
        const fs::path photo = photos / ExamplePhotoName(n);
        ASSERT_TRUE(WriteExamplePhoto(photo.string(), n, 480, 360, false));
        fs::resize_file(photo, fs::file_size(photo) / 2);
    }
    const fs::path start = scratch_ / "start.ini";
    WriteTextFile(start, HiddenPrintStartFile(photos.string() + "/"));
    const ChildRun run = RunWithoutDisplay(Program().string(), {"-f", start.string()}, scratch_,
                                           printed_);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(1, run.code);
    EXPECT_NE(std::string::npos, run.err.find("Photos: No photos were found.")) << run.err;
    EXPECT_NE(std::string::npos, run.err.find("cannot be used")) << run.err;
    EXPECT_FALSE(fs::exists(start));
    EXPECT_TRUE(fs::is_empty(printed_));
}

// A photo whose data breaks off inside, its end marker still there, is not decoded before the
// print; its print fails instead of printing it part grey, and says which photo it was.
TEST_F(ProgramWithoutDisplay, APhotoThatCannotBeDecodedWholeFailsThePrintAndIsNamed)
{
    const std::string missing =
        PanelsStillPlaceholders({PANEL_PRINT, PANEL_PRINTWAIT, PANEL_PRINTCOMPLETED});
    if (!missing.empty())
        GTEST_SKIP() << "the print without panels needs the real " << missing;
    const fs::path photos = scratch_ / "photos";
    fs::create_directories(photos);
    for (int n = 1; n <= 2; ++n)
        ASSERT_TRUE(
            WriteExamplePhoto((photos / ExamplePhotoName(n)).string(), n, 1600, 1200, false));
    const fs::path broken = photos / ExamplePhotoName(2);
    std::string bytes = ReadTextFile(broken);
    bytes.resize(bytes.size() / 2);
    bytes += "\xFF\xD9";
    WriteTextFile(broken, bytes);
    const fs::path start = scratch_ / "start.ini";
    WriteTextFile(start, HiddenPrintStartFile(photos.string() + "/"));
    const ChildRun run =
        RunWithoutDisplay(Program().string(), {"-f", start.string()}, scratch_, printed_);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(1, run.code);
    EXPECT_NE(std::string::npos, FailureReason(run.err).find(broken.string())) << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("printed: ")) << run.out;
    EXPECT_TRUE(fs::is_empty(printed_));
}

// A print whose PDF folder cannot be made says so on stderr for whoever started it: the error
// message's own text, then the folder and the system's reason on a line of their own.
TEST_F(ProgramWithoutDisplay, APrintIntoAnUnusableFolderNamesTheFolderAndWhy)
{
    const std::string missing =
        PanelsStillPlaceholders({PANEL_PRINT, PANEL_PRINTWAIT, PANEL_PRINTCOMPLETED});
    if (!missing.empty())
        GTEST_SKIP() << "the print without panels needs the real " << missing;
    const fs::path plain = scratch_ / "plain-file";
    WriteTextFile(plain, "x");
    const fs::path folder = plain / "pdf";
    const fs::path photos = fs::path(KESTROVA_INSTALL_DIR) / "Examples" / "Photos";
    const fs::path start = scratch_ / "start.ini";
    WriteTextFile(start, HiddenPrintStartFile(photos.string() + "/"));
    const ChildRun run =
        RunWithoutDisplay(Program().string(), {"-f", start.string()}, scratch_, folder);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(1, run.code);
    const std::string reason = FailureReason(run.err);
    EXPECT_NE(std::string::npos, reason.find(folder.string())) << run.err;
    EXPECT_NE(std::string::npos, reason.find(std::strerror(ENOTDIR))) << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("printed: ")) << run.out;
}

TEST_F(ProgramWithoutDisplay, RefusedPhotosAreToldByNameAndReason)
{
    const std::string missing =
        PanelsStillPlaceholders({PANEL_PRINT, PANEL_PRINTWAIT, PANEL_PRINTCOMPLETED});
    if (!missing.empty())
        GTEST_SKIP() << "the print without panels needs the real " << missing;
    const fs::path small = scratch_ / "small.jpg";
    const fs::path good = scratch_ / "good.jpg";
    ASSERT_TRUE(WriteExamplePhoto(small.string(), 1, 200, 150));
    ASSERT_TRUE(WriteExamplePhoto(good.string(), 2, 480, 360));
    const std::string why =
        small.string() + " refused: too small (200 x 150 pixels, the minimum is 321 x 321)";
    struct Case {
        const char* name;
        std::string files; // File1, and the keys after it
        int code;
        std::string line; // on stderr
    };
    const Case cases[] = {
        {"only the refused photo", small.string(), 1,
         "the start file cannot be used: no listed photo was taken: " + why + "."},
        {"beside a photo that prints", small.string() + "\nFile2=" + good.string(), 0,
         "VARNO Kestrova: " + why + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path start = scratch_ / "start.ini";
        WriteTextFile(start, HiddenPrintStartFile(c.files));
        const ChildRun run =
            RunWithoutDisplay(Program().string(), {"-f", start.string()}, scratch_, printed_);
        EXPECT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(c.code, run.code) << run.err;
        EXPECT_NE(std::string::npos, run.err.find(c.line)) << run.err;
        EXPECT_EQ(std::string::npos, run.err.find("found")) << run.err;
        EXPECT_EQ(c.code == 0, run.out.find("printed: ") != std::string::npos) << run.out;
    }
}

TEST_F(ProgramWithoutDisplay, APrintWithoutDiskSpaceSaysSoAndFails)
{
    const std::string missing = PanelsStillPlaceholders({PANEL_PRINT, PANEL_PRINTWAIT,
                                                         PANEL_PRINTCOMPLETED});
    if (!missing.empty())
        GTEST_SKIP() << "the print without panels needs the real " << missing;
    // The print temporaries' folder on a file system of its own that is full.
    const fs::path temps = folders_->Temps();
    fs::create_directories(temps);
    fs::permissions(temps, fs::perms::owner_all, fs::perm_options::replace);
    const std::string mountFull = "mount -t tmpfs -o size=16k,mode=0700 none \"$1\" || exit 3; "
                                  "dd if=/dev/zero of=\"$1/fill\" bs=4k count=64 2>/dev/null; "
                                  "shift; exec \"$@\"";
    const ChildRun probe = RunWithoutDisplay(
        "/usr/bin/unshare", {"-m", "sh", "-c", mountFull, "sh", temps.string(), "/bin/true"},
        scratch_, printed_);
    if (!probe.exited || probe.code != 0)
        GTEST_SKIP() << "no full file system can be made here (unshare and mount): " << probe.err;
    const fs::path photos = fs::path(KESTROVA_INSTALL_DIR) / "Examples" / "Photos";
    const fs::path start = scratch_ / "start.ini";
    // A roll-paper layout whose length is open: its print checks the free space first.
    WriteTextFile(start, HiddenPrintStartFile(photos.string() + "/", "RA4_Open.KVF"));
    const ChildRun run = RunWithoutDisplay(
        "/usr/bin/unshare", {"-m", "sh", "-c", mountFull, "sh", temps.string(),
                             Program().string(), "-f", start.string()},
        scratch_, printed_);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(1, run.code);
    EXPECT_NE(std::string::npos, run.err.find(DiskFullText())) << run.err;
    EXPECT_TRUE(fs::is_empty(printed_));
}
