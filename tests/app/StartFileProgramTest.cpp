// The installed program as a child process without any display: the example prints, the
// wizard is refused with one line and exit code 2, and a start file that should print but
// cannot says why and exits 1.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "ExamplePhotos.h"
#include "StartFileTestSupport.h"
#include "app/AppState.h"
#include "app/StartFile.h"
#include "platform/Version.h"
#include "support/ChildProcess.h"
#include "ui/UiDefFile.h"

namespace fs = std::filesystem;

namespace
{

// Runs `program` with `args`, DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM unset, the file
// printer only and the printed files going to `printFolder`; waits up to three minutes.
ChildRun RunWithoutDisplay(const std::string& program, const std::vector<std::string>& args,
                           const fs::path& scratch, const fs::path& printFolder)
{
    // An entry holding std::nullopt unsets the variable in the child. Without that, a developer's
    // own desktop session or an inherited QT_QPA_PLATFORM=offscreen would give the program a
    // platform to start on, and the refusal tests would depend on where they run.
    return RunChild(program, args, scratch.string(),
                    {{"DISPLAY", std::nullopt},
                     {"WAYLAND_DISPLAY", std::nullopt},
                     {"QT_QPA_PLATFORM", std::nullopt},
                     {"KESTROVA_PRINTER_SOURCES", "file"},
                     {"KESTROVA_PRINT_FOLDER", printFolder.string()},
                     {"KESTROVA_DEFAULT_PRINTER", "Kestrova File Printer,VARNO FilePrinter,file:"}});
}

// The first line of the no-disk-space message as ui.def words it.
std::string DiskFullText()
{
    // The wording is read from the source tree's ui.def, so rewording the message there does not
    // break the disk-space test.
    UiDefFile def;
    // This helper returns a string and cannot end the test itself, so a failed load returns the
    // file's name, which the caller then looks for in stderr.
    if (!def.Load((fs::path(KESTROVA_SOURCE_DIR) / "data" / "Config" / "ui.def").string()))
        return "ui.def";
    return def.Get("STRING", "capMsg61L1", "capMsg61L1");
}

// Google Test builds a new fixture for each test, so folders and settings are not carried from one
// test to the next. The cases looped over inside one test do share them. Files a test writes go to
// scratch_ and PDFs to printed_; keeping the two apart is what lets an empty printed_ show that
// nothing was printed.
class ProgramWithoutDisplay : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The folders come first, because both paths below and the permission change are derived
        // from them.
        folders_ = std::make_unique<TestFolders>(true);
        scratch_ = folders_->Root() / "scratch";
        printed_ = folders_->Root() / "printed";
        fs::create_directories(scratch_);
        // The folder is made up front because fs::is_empty throws on a path that does not exist,
        // and several tests ask whether printed_ is empty.
        fs::create_directories(printed_);
        // The runtime folder the window system wants: the user's own, or it complains.
        fs::permissions(folders_->Cache(), fs::perms::owner_all, fs::perm_options::replace);
    }
    fs::path Program() const { return fs::path(KESTROVA_INSTALL_DIR) / "kestrova"; }
    // The user settings never got written.
    bool SettingsUntouched() const
    {
        // A missing "user" folder and an empty one both count as untouched; a single entry in it
        // is enough to fail. The folder is shared by the cases of a test, so a write by an early
        // case also shows in the later ones.
        std::error_code ec;
        return !fs::exists(folders_->Registry() / "user", ec) ||
               fs::is_empty(folders_->Registry() / "user", ec);
    }

    std::unique_ptr<TestFolders> folders_;
    fs::path scratch_;
    fs::path printed_;
};

} // namespace

// The print without panels needs no display. The PDF paths are taken from the program's own output
// instead of a listing of printed_, so the test also proves that the announced files exist.
TEST_F(ProgramWithoutDisplay, TheExamplePrintsTwoPages)
{
    // The answer names those of the three panels that are still placeholders, and is empty when
    // there are none. GTEST_SKIP leaves the test at once, so nothing below runs without the real
    // panels.
    const std::string missing =
        PanelsStillPlaceholders({PANEL_PRINT, PANEL_PRINTWAIT, PANEL_PRINTCOMPLETED});
    if (!missing.empty())
        GTEST_SKIP() << "the print without panels needs the real " << missing;
    // The example gets no arguments; the printer and the print folder reach it through the
    // environment alone.
    const ChildRun run =
        RunWithoutDisplay((fs::path(KESTROVA_INSTALL_DIR) / "Examples" / "print-example").string(),
                          {}, scratch_, printed_);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(0, run.code) << run.err;
    std::vector<std::string> files;
    // rfind with position 0 is a starts-with test. The prefix "printed: " is nine characters long,
    // so "printed: /tmp/a.pdf" leaves "/tmp/a.pdf".
    for (const std::string& line : NonEmptyLines(run.out))
        if (line.rfind("printed: ", 0) == 0)
            files.push_back(line.substr(9));
    // The count is asserted before the loop, since a run that announced no files would otherwise
    // pass the checks below without making one.
    ASSERT_EQ(2u, files.size()) << run.out;
    for (const std::string& file : files) {
        EXPECT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(".pdf", fs::path(file).extension().string());
    }
}

// Four different ways into the wizard must end alike: exit code 2, one line on stderr, nothing on
// stdout and no settings written.
TEST_F(ProgramWithoutDisplay, TheWizardIsRefusedWithOneLine)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    // This start file can be used as it stands and names a known panel, so the lack of a display
    // is what stops it. The test on refused start files covers the ones with a fault of their own.
    const fs::path wizardStart = scratch_ / "wizard.ini";
    WriteTextFile(wizardStart,
                  "[StartPanel]\nActivePanel=SelectSource\n[SelectSource]\nFile1=" +
                      (fs::path(KESTROVA_INSTALL_DIR) / "Examples" / "Photos").string() + "/\n");
    // The file none.mrk is never created, which is what makes its order unusable. The last case
    // mixes a single photo with a whole folder.
    const Case cases[] = {
        {"no arguments", {}},
        {"a start file that needs the wizard", {"-f", wizardStart.string()}},
        {"an order that cannot be used", {"-dpof", (scratch_ / "none.mrk").string()}},
        {"photos as arguments",
         {(fs::path(KESTROVA_INSTALL_DIR) / "Examples" / "Photos" / "photo1.jpg").string(),
          (fs::path(KESTROVA_INSTALL_DIR) / "Examples" / "Photos").string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun run = RunWithoutDisplay(Program().string(), c.args, scratch_, printed_);
        EXPECT_TRUE(run.exited) << "signal " << run.signal;
        // Code 2 keeps a refused start apart from code 1, which the tests below expect from a
        // print that was tried and failed.
        EXPECT_EQ(2, run.code);
        // An ASSERT leaves the whole test, so after a wrong line count the remaining cases do not
        // run.
        ASSERT_EQ(1u, NonEmptyLines(run.err).size()) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("no display")) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_TRUE(SettingsUntouched());
    }
    // Its job never ran, so the start file is still there for a run with a display.
    EXPECT_TRUE(fs::exists(wizardStart));
    // The second run works on the file the first one left behind. The loop has shown that this
    // command writes one line, so the sentence about the start file belongs to the same line as
    // "no display".
    const ChildRun again =
        RunWithoutDisplay(Program().string(), {"-f", wizardStart.string()}, scratch_, printed_);
    EXPECT_NE(std::string::npos, again.err.find("the start file " + wizardStart.string() +
                                                " needs the wizard and is left in place"))
        << again.err;
}

// Help, the version and a command line that cannot be used are answered before anything
// starts: no lock, no settings, no window.
TEST_F(ProgramWithoutDisplay, TheCommandLineIsAnsweredBeforeTheStart)
{
    // The program is told its install folder (the test's own, with the project's help pages).
    const std::string manual = (folders_->Install() / "MANUAL" / "F001.HTM").string();
    // An empty `out` demands an empty stdout; it does not mean unchecked. Likewise an empty
    // `firstErr` demands a silent stderr.
    struct Case {
        std::vector<std::string> args;
        int code;
        std::vector<std::string> out; // each in stdout
        std::string firstErr;         // the first line of stderr, empty for none
        // Says whether the usage text follows the error. When it is false and there is an error,
        // that error must be the one line on stderr.
        bool usageOnErr;
    };
    // Help wins even after a photo argument. A value glued to its option, as in "-fstart.ini", is
    // an unknown option and not a short form of -f, and a blank path counts as no path. The names
    // a.jpg and start.ini are not created here, as the answers must come from the command line
    // alone.
    const Case cases[] = {
        {{"--help"}, 0, {"Usage: kestrova [PHOTO | FOLDER]...", "Help pages: " + manual + "\n"},
         "", false},
        {{"a.jpg", "--help"}, 0, {"Usage: kestrova"}, "", false},
        {{"--version"}, 0, {std::string("kestrova ") + GetProgramVersion() + "\n"}, "", false},
        {{"--bogus"}, 2, {}, "kestrova: unknown option \"--bogus\".", true},
        {{"-fstart.ini"}, 2, {}, "kestrova: unknown option \"-fstart.ini\".", true},
        {{"-f"}, 2, {}, "kestrova: -f needs the path of a start file (kestrova -f START.INI).",
         false},
        {{"-f", " "}, 2, {}, "kestrova: -f needs the path of a start file (kestrova -f START.INI).",
         false},
        {{"-dpof"}, 2, {}, "kestrova: -dpof needs the path of a print order (kestrova -dpof ORDER).",
         false},
        {{"a.jpg", "-f", "start.ini"}, 2, {},
         "kestrova: photos cannot be given together with -f or -dpof.", true},
    };
    for (const Case& c : cases) {
        // args[0] is read without a check, so a case added here needs at least one argument.
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        const ChildRun run = RunWithoutDisplay(Program().string(), c.args, scratch_, printed_);
        EXPECT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(c.code, run.code) << run.err;
        for (const std::string& words : c.out)
            EXPECT_NE(std::string::npos, run.out.find(words)) << run.out;
        if (c.out.empty()) {
            EXPECT_TRUE(run.out.empty()) << run.out;
        }
        const std::vector<std::string> lines = NonEmptyLines(run.err);
        if (c.firstErr.empty()) {
            EXPECT_TRUE(lines.empty()) << run.err;
        } else {
            ASSERT_FALSE(lines.empty());
            // The whole line is compared, so extra words before or after the message fail too.
            EXPECT_EQ(c.firstErr, lines[0]);
            // Comparing two truth values checks both directions: usage text that is missing where
            // expected, and usage text that is there where it is not.
            EXPECT_EQ(c.usageOnErr, run.err.find("Usage: kestrova") != std::string::npos)
                << run.err;
            if (!c.usageOnErr) {
                EXPECT_EQ(1u, lines.size()) << run.err;
            }
        }
        EXPECT_EQ(std::string::npos, run.out.find("(not found)")) << run.out;
        EXPECT_TRUE(SettingsUntouched());
    }
}

// These runs end in the same refusal as the wizard test, but the start file has a fault of its
// own. Two lines are expected, in order: what became of the file, then the missing display.
TEST_F(ProgramWithoutDisplay, TheRefusalFirstSaysWhatBecameOfTheStartFile)
{
    const std::string photos =
        (fs::path(KESTROVA_INSTALL_DIR) / "Examples" / "Photos").string() + "/";
    // The text ends inside [StartPanel] on purpose, because each user appends its ActivePanel line
    // and that key must land in this section.
    const std::string wizard = "[SelectSource]\nFile1=" + photos + "\n[StartPanel]\n";
    std::string large = wizard + "ActivePanel=SelectSource\n";
    // Each round adds a 100-byte comment line (2 + 97 + 1), so the text ends between 1 and 100
    // bytes over the limit. The keys above the padding remain valid, which leaves the size as the
    // reason for the refusal.
    while (large.size() <= kStartFileMaxBytes)
        large += "; " + std::string(97, '-') + "\n";
    // `written` false leaves the file absent. `stays` is whether it must exist after the run, so
    // it is false for the missing file as well.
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
         {"refused", "\"Nowhere\" is unknown", "left in place"},
         true},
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
        // The cases share one path and most leave their file in place, so each starts by clearing
        // it. fs::remove accepts a path that is not there.
        fs::remove(start);
        if (c.written)
            WriteTextFile(start, c.text);
        const ChildRun run =
            RunWithoutDisplay(Program().string(), {"-f", start.string()}, scratch_, printed_);
        EXPECT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(2, run.code);
        const std::vector<std::string> lines = NonEmptyLines(run.err);
        // This also guards the use of lines[0] and lines[1] below.
        ASSERT_EQ(2u, lines.size()) << run.err;
        EXPECT_NE(std::string::npos, lines[0].find("start file " + start.string() + ": "))
            << lines[0];
        for (const std::string& words : c.said)
            EXPECT_NE(std::string::npos, lines[0].find(words)) << lines[0];
        EXPECT_NE(std::string::npos, lines[1].find("no display")) << lines[1];
        EXPECT_EQ(c.stays, fs::exists(start));
        if (c.stays) {
            // Left in place means unchanged as well: the content must match what was written, byte
            // for byte.
            EXPECT_EQ(c.text, ReadTextFile(start));
        }
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_TRUE(SettingsUntouched());
    }
}

// Nothing here needs a window, so the missing display is not the problem and the exit code is 1
// instead of 2.
TEST_F(ProgramWithoutDisplay, AHiddenPrintWithoutReadablePhotosSaysWhyAndFails)
{
    const fs::path photos = scratch_ / "corrupt";
    fs::create_directories(photos);
    for (int n = 1; n <= 3; ++n) {
        const fs::path photo = photos / ExamplePhotoName(n);
        // At 480 x 360 the photos are above the 321 x 321 minimum, so size cannot be why they are
        // turned down. The last argument leaves out the EXIF data, so there is no thumbnail that
        // could still be read.
        ASSERT_TRUE(WriteExamplePhoto(photo.string(), n, 480, 360, false));
        // Half of the file is gone, including its end marker. The test with cut photos further
        // down puts that marker back to get past this early check.
        fs::resize_file(photo, fs::file_size(photo) / 2);
    }
    const fs::path start = scratch_ / "start.ini";
    WriteTextFile(start, HiddenPrintStartFile(photos.string() + "/"));
    const ChildRun run =
        RunWithoutDisplay(Program().string(), {"-f", start.string()}, scratch_, printed_);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(1, run.code);
    EXPECT_NE(std::string::npos, run.err.find("Photos: No photos were found.")) << run.err;
    EXPECT_NE(std::string::npos,
              run.err.find("the start file " + start.string() + " cannot be used: "))
        << run.err;
    EXPECT_NE(std::string::npos, run.err.find("; it is left in place.")) << run.err;
    EXPECT_TRUE(fs::exists(start)) << "its print never ran";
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
    // A regular file stands where a parent folder is needed, so creating the folder fails with
    // ENOTDIR for any user. Taking away permissions would not stop a test run as root.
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
    const std::vector<std::string> lines = NonEmptyLines(run.err);
    // The message must be a whole line of its own, and the details are looked for in the line
    // right after it.
    const auto said =
        std::find(lines.begin(), lines.end(), "Error: The operation could not be completed.");
    // Both checks must come before the line is read: the first keeps said + 1 from stepping past
    // the end, the second keeps it from being dereferenced there.
    ASSERT_NE(said, lines.end()) << run.err;
    ASSERT_NE(said + 1, lines.end()) << run.err;
    EXPECT_NE(std::string::npos, (said + 1)->find(folder.string())) << run.err;
    // The system's reason is taken from strerror instead of being spelled out, so it follows the C
    // library's wording.
    EXPECT_NE(std::string::npos, (said + 1)->find(std::strerror(ENOTDIR))) << run.err;
    EXPECT_EQ(std::string::npos, run.out.find("printed: ")) << run.out;
    // A print that did not complete keeps its start file, and says so.
    EXPECT_TRUE(fs::exists(start));
    EXPECT_NE(std::string::npos,
              run.err.find("the start file " + start.string() + " is left in place"))
        << run.err;
}

// A photo that is too small must be named with its reason, whether it is the only one listed or
// sits beside one that prints.
TEST_F(ProgramWithoutDisplay, RefusedPhotosAreToldByNameAndReason)
{
    const std::string missing =
        PanelsStillPlaceholders({PANEL_PRINT, PANEL_PRINTWAIT, PANEL_PRINTCOMPLETED});
    if (!missing.empty())
        GTEST_SKIP() << "the print without panels needs the real " << missing;
    // 200 x 150 is below the minimum of 321 both ways, while 480 x 360 is above it both ways.
    const fs::path small = scratch_ / "small.jpg";
    const fs::path good = scratch_ / "good.jpg";
    ASSERT_TRUE(WriteExamplePhoto(small.string(), 1, 200, 150));
    ASSERT_TRUE(WriteExamplePhoto(good.string(), 2, 480, 360));
    const std::string why =
        small.string() + " refused: too small (200 x 150 pixels, the minimum is 321 x 321)";
    struct Case {
        const char* name;
        // The text is placed after "File1=", so a line break inside it starts further keys: the
        // second case becomes File1=small.jpg, then File2=good.jpg.
        std::string files; // File1, and the keys after it
        int code;
        std::string line; // on stderr
    };
    const Case cases[] = {
        {"only the refused photo", small.string(), 1,
         "the start file " + (scratch_ / "start.ini").string() +
             " cannot be used: no listed photo was taken: " + why + "; it is left in place."},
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
        // The general "No photos were found." must not appear next to the exact reason.
        EXPECT_EQ(std::string::npos, run.err.find("found")) << run.err;
        // This line and the next tie three results together: with code 0 a PDF is announced and
        // the start file is gone, with code 1 nothing is announced and the file stays.
        EXPECT_EQ(c.code == 0, run.out.find("printed: ") != std::string::npos) << run.out;
        EXPECT_EQ(c.code != 0, fs::exists(start)) << "deleted only once its print ran";
    }
}

TEST_F(ProgramWithoutDisplay, APrintWithoutDiskSpaceSaysSoAndFails)
{
    const std::string missing =
        PanelsStillPlaceholders({PANEL_PRINT, PANEL_PRINTWAIT, PANEL_PRINTCOMPLETED});
    if (!missing.empty())
        GTEST_SKIP() << "the print without panels needs the real " << missing;
    // The print temporaries' folder on a file system of its own that is full.
    const fs::path temps = folders_->Temps();
    // The folder has to exist before it can serve as a mount point. The mount option mode=0700
    // gives the new file system the same owner-only access.
    fs::create_directories(temps);
    fs::permissions(temps, fs::perms::owner_all, fs::perm_options::replace);
    // $1 is the folder to fill. A failed mount ends with code 3. dd then tries to write 256 KB (64
    // x 4 KB) into 16 KB; its failure is the aim, so its message is dropped and its status
    // ignored. shift removes the folder from the arguments, and exec replaces the shell, so the
    // exit code or signal seen by the test is the program's own.
    const std::string mountFull = "mount -t tmpfs -o size=16k,mode=0700 none \"$1\" || exit 3; "
                                  "dd if=/dev/zero of=\"$1/fill\" bs=4k count=64 2>/dev/null; "
                                  "shift; exec \"$@\"";
    // The same steps are tried first with /bin/true, because mounting needs rights many machines
    // do not give; the test is then skipped instead of failing. With -m the mount lives in a
    // namespace of its own and vanishes with the process, so there is nothing to unmount.
    const ChildRun probe = RunWithoutDisplay(
        "/usr/bin/unshare", {"-m", "sh", "-c", mountFull, "sh", temps.string(), "/bin/true"},
        scratch_, printed_);
    if (!probe.exited || probe.code != 0)
        GTEST_SKIP() << "no full file system can be made here (unshare and mount): " << probe.err;
    const fs::path photos = fs::path(KESTROVA_INSTALL_DIR) / "Examples" / "Photos";
    const fs::path start = scratch_ / "start.ini";
    // A roll-paper layout whose length is open: its print checks the free space first.
    WriteTextFile(start, HiddenPrintStartFile(photos.string() + "/", "RA4_Open.KVF"));
    const ChildRun run = RunWithoutDisplay("/usr/bin/unshare",
                                           {"-m", "sh", "-c", mountFull, "sh", temps.string(),
                                            Program().string(), "-f", start.string()},
                                           scratch_, printed_);
    EXPECT_TRUE(run.exited) << "signal " << run.signal;
    EXPECT_EQ(1, run.code);
    // The leading line break in the next search is what proves that the details start a new line.
    EXPECT_NE(std::string::npos, run.err.find(DiskFullText())) << run.err;
    // The folder and how much room there was, on a line of its own.
    EXPECT_NE(std::string::npos, run.err.find("\nThe folder " + temps.string())) << run.err;
    EXPECT_NE(std::string::npos, run.err.find(" MB free; the roll page needs ")) << run.err;
    EXPECT_TRUE(fs::is_empty(printed_));
}

// A photo the print without panels does not decode before it prints (its EXIF thumbnail reads;
// or, without EXIF data, its data breaks off inside while its end marker is still there) fails
// the print when it is decoded there: the output names the photo and why, holds no empty line,
// and says the start file stays.
TEST_F(ProgramWithoutDisplay, ACutPhotoFailsThePrintWithItsNameAndNoEmptyLine)
{
    const std::string missing =
        PanelsStillPlaceholders({PANEL_PRINT, PANEL_PRINTWAIT, PANEL_PRINTCOMPLETED});
    if (!missing.empty())
        GTEST_SKIP() << "the print without panels needs the real " << missing;
    for (const bool exif : {true, false}) {
        SCOPED_TRACE(exif ? "EXIF thumbnail, cut short" : "no EXIF data, broken inside");
        // Each pass has its own folder, so the second print does not pick up the photo of the
        // first.
        const fs::path photos = scratch_ / (exif ? "cut" : "broken");
        fs::create_directories(photos);
        const fs::path cut = photos / "cut.jpg";
        ASSERT_TRUE(WriteExamplePhoto(cut.string(), 2, 1600, 1200, exif));
        std::string bytes = ReadTextFile(cut);
        // The EXIF thumbnail sits near the start of a JPEG and survives the loss of the last
        // third. Without EXIF half is kept: 300,000 bytes become 200,000 or 150,000.
        bytes.resize(exif ? bytes.size() * 2 / 3 : bytes.size() / 2);
        // FF D9 is the JPEG end-of-image marker. With it the file looks complete at its end, and
        // the gap shows when the picture data is decoded.
        if (!exif)
            bytes += "\xFF\xD9";
        WriteTextFile(cut, bytes);
        const fs::path start = scratch_ / "start.ini";
        WriteTextFile(start, HiddenPrintStartFile(photos.string() + "/"));
        const ChildRun run =
            RunWithoutDisplay(Program().string(), {"-f", start.string()}, scratch_, printed_);
        EXPECT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(1, run.code) << run.err;
        EXPECT_NE(std::string::npos, run.err.find("The photo " + cut.string() + " is cut short: "))
            << run.err;
        // The raw text is searched because NonEmptyLines would hide an empty line.
        EXPECT_EQ(std::string::npos, run.err.find("\n\n")) << run.err;
        EXPECT_NE(std::string::npos,
                  run.err.find("the start file " + start.string() + " is left in place"))
            << run.err;
        EXPECT_TRUE(fs::exists(start));
        EXPECT_TRUE(fs::is_empty(printed_));
    }
}

// A printer whose own capability file is there but cannot serve prints through the fallback's
// tables, which send the print through the setup dialog: without anyone to ask (no display, or
// the offscreen platform asked for) the dialog takes the settings as they are, the print
// completes, and one line names the file and why.
TEST_F(ProgramWithoutDisplay, ABrokenCapabilityFileIsNamedAndThePrintStillCompletes)
{
    const std::string missing =
        PanelsStillPlaceholders({PANEL_PRINT, PANEL_PRINTWAIT, PANEL_PRINTCOMPLETED});
    if (!missing.empty())
        GTEST_SKIP() << "the print without panels needs the real " << missing;
    // An install folder of our own (the data of the build's, the program's own place told by
    // KESTROVA_INSTALL_DIR), whose file printer's capability file is spoilt.
    const fs::path install = scratch_ / "install";
    fs::create_directories(install);
    // Real copies are needed, since the capability file is spoilt below and the build's install
    // folder is shared with the other tests.
    for (const char* folder : {"Config", "Examples", "MANUAL", "drivers"})
        fs::copy(fs::path(KESTROVA_INSTALL_DIR) / folder, install / folder,
                 fs::copy_options::recursive);
    const fs::path capability = install / "Config" / "PrintDataBase" / "FilePrinter.cfg";
    const fs::path photos = install / "Examples" / "Photos";
    const struct {
        const char* name;
        bool fifo;
        const char* platform; // nullptr: unset
        const char* said;
    } cases[] = {{"no paper, no display", false, nullptr, "names no paper"},
                 {"no paper, offscreen asked for", false, "offscreen", "names no paper"},
                 {"a FIFO, offscreen asked for", true, "offscreen", "not a regular file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old file must go first: mkfifo fails on a path that exists. The first round removes
        // the copied original.
        fs::remove(capability);
        if (c.fifo)
            ASSERT_EQ(0, mkfifo(capability.c_str(), 0600));
        else
            WriteTextFile(capability, "[FilePrinter]\nAvailableNoMargins=TRUE\n");
        const fs::path start = scratch_ / "start.ini";
        WriteTextFile(start, HiddenPrintStartFile(photos.string() + "/"));
        // Each case prints into its own folder. The FIFO is asked about first because that case
        // has a platform set too and would otherwise share "offscreen".
        const fs::path printed = printed_ / (c.fifo ? "fifo" : c.platform ? "offscreen" : "none");
        fs::create_directories(printed);
        // The variables are listed here instead of using RunWithoutDisplay, which unsets
        // QT_QPA_PLATFORM and leaves KESTROVA_INSTALL_DIR alone; these cases have to set both.
        std::vector<EnvChange> env = {
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt},
            {"QT_QPA_PLATFORM",
             c.platform ? std::optional<std::string>(c.platform) : std::nullopt},
            {"KESTROVA_PRINTER_SOURCES", "file"},
            {"KESTROVA_PRINT_FOLDER", printed.string()},
            {"KESTROVA_DEFAULT_PRINTER", "Kestrova File Printer,VARNO FilePrinter,file:"},
            {"KESTROVA_INSTALL_DIR", install.string()}};
        const ChildRun run = RunChild(Program().string(), {"-f", start.string()},
                                      scratch_.string(), env);
        EXPECT_TRUE(run.exited) << "signal " << run.signal;
        EXPECT_EQ(0, run.code) << run.err;
        const std::vector<std::string> lines = NonEmptyLines(run.err);
        // The line is found by the full path of the capability file, and the reason must then
        // stand in that same line.
        const auto told = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(capability.string()) != std::string::npos;
        });
        ASSERT_NE(told, lines.end()) << "stderr: " << run.err << "\nstdout: " << run.out;
        EXPECT_NE(std::string::npos, told->find(c.said)) << *told;
        int files = 0;
        for (const std::string& line : NonEmptyLines(run.out))
            files += line.rfind("printed: ", 0) == 0 ? 1 : 0;
        // Two PDFs, as in the plain example print, show that the fallback lost no page.
        EXPECT_EQ(2, files) << run.out;
    }
}
