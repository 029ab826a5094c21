// Start-up and shutdown in their fixed order; the single-instance guard is the platform's
// per-user lock, released by the system when the process ends however it ends.
#include "app/CorvaneApp.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/AppSettings.h"
#include "app/CommandLine.h"
#include "app/DpofStart.h"
#include "common/UtilFile.h"
#include "photos/UtilTWAIN.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Printer.h"
#include "platform/UserFolders.h"
#include "printing/DriverSettings.h"

namespace fs = std::filesystem;

namespace
{
// The start cannot go on: the user is told why (a message box, or stderr without a display).
void ReportStartFailure(const std::string& problem)
{
    const std::string text = "VARNO Kestrova cannot start: " + problem + ".";
    ShowMessageBox(text.c_str(), "VARNO Kestrova", MessageBoxIcon::Stop);
}
// The end of a print without panels for whoever started it: the files written on stdout; 0
// only when the print completed. Its start file goes only then; else the line says it stays.
int ReportHiddenPrint(CCorvaneDlg& window, const std::string& startPath, StartFileResult* start)
{
    for (const std::string& file : window.Context().PrintedFiles())
        std::printf("printed: %s\n", file.c_str());
    std::fflush(stdout);
    if (window.CompletedReached()) {
        RemoveStartFileOnceRun(startPath, start);
        return 0;
    }
    std::fprintf(stderr,
                 "VARNO Kestrova: the print did not complete; the start file %s is left "
                 "in place.\n",
                 startPath.c_str());
    return 1;
}
} // namespace

int FolderExists(const char* path)
{
    std::error_code ec;
    return path && *path && fs::is_directory(fs::path(path), ec) ? 1 : 0;
}

int CreateWorkFolders(std::string* problem)
{
    return EnsureWorkFolder(GetThumbnailTempsFolder(), problem) &&
                   EnsureWorkFolder(GetTempsFolder(), problem)
               ? 1
               : 0;
}

void DeleteTempRgbFiles()
{
    char folder[512] = {};
    GetSpecialFolder(folder, sizeof(folder), 4);
    FsRemoveFilesIn(folder, [](const char* name) {
        const size_t n = std::strlen(name);
        return n >= 4 && name[n - 4] == '.' && (name[n - 3] | 0x20) == 'r' &&
               (name[n - 2] | 0x20) == 'g' && (name[n - 1] | 0x20) == 'b';
    });
}

CCorvaneApp::CCorvaneApp() = default;

CCorvaneApp::~CCorvaneApp()
{
    mainWindow.reset();
    FreeAppStateData(GetAppState());
    instanceSemaphore.reset();
}

int CCorvaneApp::CheckSingleInstance()
{
    auto guard = std::make_unique<SingleInstance>("VARNO Kestrova3.0");
    switch (guard->Lock()) {
    case SingleInstance::Outcome::Acquired:
        instanceSemaphore = std::move(guard);
        return 0;
    case SingleInstance::Outcome::HeldElsewhere:
        return 1;
    case SingleInstance::Outcome::Failed:
        break;
    }
    lockProblem_ = guard->Problem();
    return -1;
}

int CCorvaneApp::LoadSettings()
{
    return LoadAppSettings(&settingsProblem_);
}

int CCorvaneApp::LoadStartFile(const char* path)
{
    startFilePath_ = path ? path : "";
    startFile_ = ::LoadStartFile(GetAppState(), path);
    // A file too large to read is the one refusal the user is told of at once: the wizard
    // starts as without it, and nobody could guess why. Without a display InitInstance says it.
    if (startFile_.outcome == StartFileOutcome::TooLarge && !unattended_) {
        const std::string text = "The start file " + startFilePath_ +
                                 " was not read: " + startFile_.failedStep +
                                 ". It is left in place.";
        ShowMessageBox(text.c_str(), "VARNO Kestrova", MessageBoxIcon::Exclamation);
    }
    return 1;
}

int CCorvaneApp::ProcessCommandLine(const std::vector<std::string>& arguments)
{
    // Help, the version and a command line that cannot be used were answered before the
    // start (main); here they change nothing.
    const CommandLine line = ParseCommandLine(arguments);
    if (line.ask != CommandLine::Ask::Run)
        return 1;
    if (!line.startFile.empty())
        return LoadStartFile(line.startFile.c_str());
    // An order that cannot drive the wizard is released by the loader itself.
    if (!line.printOrder.empty())
        LoadDpofStart(GetAppState(), line.printOrder.c_str());
    else if (!line.photos.empty())
        UseCommandLinePhotos(GetAppState(), line.photos);
    return 1;
}

bool CCorvaneApp::InitInstance(const std::vector<std::string>& arguments)
{
    // Another copy running ends this one silently, but with an exit code of its own so that
    // whoever started it can tell; a lock that cannot be made is a failure.
    const int instance = CheckSingleInstance();
    if (instance == 1) {
        // No message box interrupts the copy that runs; whoever started this one without a
        // display learns in one line why nothing happened.
        if (unattended_)
            std::fprintf(stderr, "VARNO Kestrova: another copy is running for this user; this "
                                 "one ends without doing anything.\n");
        exitCode_ = kExitAnotherCopyRuns;
        return false;
    }
    if (instance != 0) {
        startFailed_ = true;
        ReportStartFailure(lockProblem_);
        return false;
    }
    AppState& s = GetAppState();
    LoadDriverSettingsLibrary(); // without it the start goes on; its operations then fail
    if (!LoadSettings()) {
        startFailed_ = true;
        // The configured text, then what failed and why on a line of its own.
        const std::string text = std::string(s.errorStrings[ERRSTR_EXECUTE]) +
                                 (settingsProblem_.empty() ? "" : "\n" + settingsProblem_ + ".");
        ShowMessageBox(text.c_str(), "VARNO Kestrova", MessageBoxIcon::Stop);
        return false;
    }
    settingsLoaded_ = true;
    if (!ProcessCommandLine(arguments))
        return false;
    if (unattended_ && startFile_.outcome == StartFileOutcome::Used) {
        // Whoever started the program learns why a listed photo is missing from the print
        // (a start file that failed names them in its one line).
        for (const std::string& refused : startFile_.refusedPhotos)
            std::fprintf(stderr, "VARNO Kestrova: %s.\n", refused.c_str());
        if (startFile_.droppedPhotos > 0)
            std::fprintf(stderr,
                         "VARNO Kestrova: %d of the listed photos are left out: at most %d are "
                         "printed at once.\n",
                         startFile_.droppedPhotos, kMaxPhotos);
    }
    if (unattended_ && s.RunMode() != RUNMODE_HIDDEN) {
        // Nobody can use the wizard: the settings stay as they were.
        saveSettings_ = false;
        // The start file's job did not run: it stays for a run that can do it.
        if (startFile_.outcome == StartFileOutcome::Failed && startFile_.askedForHiddenPrint) {
            std::fprintf(stderr,
                         "VARNO Kestrova: the start file %s cannot be used: %s; it is left in "
                         "place.\n",
                         startFilePath_.c_str(), startFile_.failedStep.c_str());
            exitCode_ = 1;
        } else {
            // Whoever started the program learns first what became of its start file.
            if (startFile_.outcome != StartFileOutcome::Used && !startFilePath_.empty())
                std::fprintf(stderr, "VARNO Kestrova: %s.\n",
                             DescribeStartFile(startFilePath_, startFile_).c_str());
            const std::string kept = startFile_.outcome == StartFileOutcome::Used
                                         ? "; the start file " + startFilePath_ +
                                               " needs the wizard and is left in place"
                                         : std::string();
            std::fprintf(stderr,
                         "VARNO Kestrova: no display; without one only a start file (-f) that "
                         "prints without panels can be run%s.\n",
                         kept.c_str());
            exitCode_ = 2;
        }
        return false;
    }
    // Goes through the folder only when it is our own real folder, never through a link.
    DeleteTempRgbFiles();
    // The partial PDF files a killed print left: no job of ours writes one now (this copy holds
    // the single-instance lock and has not printed yet).
    RemoveStaleFilePrinterParts();
    std::string problem;
    if (!CreateWorkFolders(&problem)) {
        startFailed_ = true;
        ReportStartFailure(problem);
        return false;
    }
    DeleteTwainLeftovers(s.tempFolder);
    mainWindow = std::make_unique<CCorvaneDlg>();
    if (!mainWindow->Create(s.RunMode())) {
        startFailed_ = true;
        return false;
    }
    // The wizard now runs on the start file's instructions: its job has begun. A print without
    // panels keeps its file until the print completed.
    if (s.RunMode() != RUNMODE_HIDDEN)
        RemoveStartFileOnceRun(startFilePath_, &startFile_);
    return true;
}

int CCorvaneApp::ExitInstance()
{
    if (exited_)
        return exitCode_;
    exited_ = true;
    // A copy that stopped before its settings were loaded must leave the stored ones alone.
    if (settingsLoaded_ && saveSettings_)
        SaveUserConfigsToRegistry();
    FreeDriverSettingsLibrary();
    // A start that failed is no success for whoever started the program; a start file it was
    // given is still there for another try.
    if (startFailed_) {
        exitCode_ = 1;
        if (unattended_ && !startFilePath_.empty() && !startFile_.deleted &&
            startFile_.outcome != StartFileOutcome::Missing)
            std::fprintf(stderr, "VARNO Kestrova: the start file %s is left in place.\n",
                         startFilePath_.c_str());
    } else if (mainWindow && GetAppState().RunMode() == RUNMODE_HIDDEN) {
        exitCode_ = ReportHiddenPrint(*mainWindow, startFilePath_, &startFile_);
    }
    return exitCode_;
}
