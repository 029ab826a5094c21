// Start-up and shutdown in their fixed order; the single-instance guard is the platform's
// per-user lock, released by the system when the process ends however it ends.
#include "app/CorvaneApp.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/AppSettings.h"
#include "common/UtilFile.h"
#include "photos/UtilTWAIN.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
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
    return LoadAppSettings();
}

int CCorvaneApp::ProcessCommandLine(const char* commandLine)
{
    (void)commandLine;
    return 1;
}

bool CCorvaneApp::InitInstance(const char* commandLine)
{
    // Another copy running ends this one silently; a lock that cannot be made is a failure.
    const int instance = CheckSingleInstance();
    if (instance == 1)
        return false;
    if (instance != 0) {
        startFailed_ = true;
        ReportStartFailure(lockProblem_);
        return false;
    }
    AppState& s = GetAppState();
    LoadDriverSettingsLibrary(); // without it the start goes on; its operations then fail
    if (!LoadSettings()) {
        startFailed_ = true;
        ShowMessageBox(s.errorStrings[ERRSTR_EXECUTE], "VARNO Kestrova", MessageBoxIcon::Stop);
        return false;
    }
    settingsLoaded_ = true;
    if (!ProcessCommandLine(commandLine))
        return false;
    // Goes through the folder only when it is our own real folder, never through a link.
    DeleteTempRgbFiles();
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
    return true;
}

int CCorvaneApp::ExitInstance()
{
    if (exited_)
        return startFailed_ ? 1 : 0;
    exited_ = true;
    // A copy that stopped before its settings were loaded must leave the stored ones alone.
    if (settingsLoaded_)
        SaveUserConfigsToRegistry();
    FreeDriverSettingsLibrary();
    // A start that failed is no success for whoever started the program.
    return startFailed_ ? 1 : 0;
}
