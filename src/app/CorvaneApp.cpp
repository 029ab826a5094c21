// Start-up and shutdown in their fixed order; the single-instance guard is the platform's
// per-user lock, released by the system when the process ends however it ends.
#include "app/CorvaneApp.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/AppSettings.h"
#include "common/UtilFile.h"
#include "platform/MessageBox.h"
#include "platform/UserFolders.h"
#include "printing/DriverSettings.h"

namespace fs = std::filesystem;

std::string GetInstanceLockPath()
{
    return GetUserCacheFolder() + "VARNO Kestrova3.0.lock";
}

int FolderExists(const char* path)
{
    std::error_code ec;
    return path && *path && fs::is_directory(fs::path(path), ec) ? 1 : 0;
}

int CreateWorkFolders()
{
    const std::string folders[2] = {GetThumbnailTempsFolder(), GetTempsFolder()};
    for (const std::string& f : folders) {
        std::string path = f;
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        if (FolderExists(path.c_str()))
            continue;
        std::error_code ec;
        fs::create_directories(fs::path(path).parent_path(), ec);
        if (mkdir(path.c_str(), 0700) != 0 && !FolderExists(path.c_str()))
            return 0;
    }
    return 1;
}

void DeleteTempRgbFiles()
{
    char folder[512] = {};
    GetSpecialFolder(folder, sizeof(folder), 4);
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec)
        return;
    for (const fs::directory_entry& entry : it) {
        std::error_code e2;
        if (entry.is_directory(e2))
            continue;
        const std::string name = entry.path().filename().string();
        if (name.size() < 4)
            continue;
        std::string ext = name.substr(name.size() - 4);
        for (char& c : ext)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (ext == ".rgb")
            fs::remove(entry.path(), e2);
    }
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
    if (!guard->Acquire())
        return 1;
    instanceSemaphore = std::move(guard);
    return 0;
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
    if (CheckSingleInstance())
        return false;
    AppState& s = GetAppState();
    LoadDriverSettingsLibrary(); // without it the start goes on; its operations then fail
    if (!LoadSettings()) {
        ShowMessageBox(s.errorStrings[ERRSTR_EXECUTE], "VARNO Kestrova", MessageBoxIcon::Stop);
        return false;
    }
    settingsLoaded_ = true;
    if (!ProcessCommandLine(commandLine))
        return false;
    DeleteTempRgbFiles();
    if (!CreateWorkFolders())
        return false;
    mainWindow = std::make_unique<CCorvaneDlg>();
    if (!mainWindow->Create(s.RunMode()))
        return false;
    return true;
}

int CCorvaneApp::ExitInstance()
{
    if (exited_)
        return 0;
    exited_ = true;
    // A copy that stopped before its settings were loaded must leave the stored ones alone.
    if (settingsLoaded_)
        SaveUserConfigsToRegistry();
    FreeDriverSettingsLibrary();
    return 0;
}
