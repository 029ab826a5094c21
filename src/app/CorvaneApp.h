// The application object: single-instance guard, settings, work folders, the clean-up of print
// temporaries, the main window, and the user settings written at the end of a good start.
#pragma once

#include <memory>
#include <string>

#include "app/CorvaneDlg.h"
#include "platform/SingleInstance.h"

class CCorvaneApp
{
  public:
    CCorvaneApp();
    ~CCorvaneApp();
    CCorvaneApp(const CCorvaneApp&) = delete;
    CCorvaneApp& operator=(const CCorvaneApp&) = delete;

    // The start-up sequence; false ends the program before the event loop runs. The command
    // line is the program's arguments joined with single blanks.
    bool InitInstance(const char* commandLine = "");
    // Writes the user settings (only after a start that got past the settings) and unloads
    // the driver settings library; the exit code: 1 after a failed start (its reason was
    // shown), else 0 (also when another copy runs).
    int ExitInstance();

    // 1 when another copy runs; 0 when this one may, holding the guard from then on; -1 when
    // the lock itself cannot be made (InitInstance reports why).
    int CheckSingleInstance();
    int LoadSettings();
    int ProcessCommandLine(const char* commandLine);

    CCorvaneDlg* GetMainWindow() const { return mainWindow.get(); }
    bool SettingsLoaded() const { return settingsLoaded_; }

  private:
    std::unique_ptr<CCorvaneDlg> mainWindow;
    std::unique_ptr<SingleInstance> instanceSemaphore; // held while this copy runs
    bool settingsLoaded_ = false;
    bool exited_ = false;
    bool startFailed_ = false;
    std::string lockProblem_;
};

// 1 when the folder exists.
int FolderExists(const char* path);
// 1 when "ThumbnailTemps" and "Temps" exist or were made (mode 0700), 0 otherwise, also
// when one of them or the cache root is a link, not a folder or another user's (the reason
// in *problem).
int CreateWorkFolders(std::string* problem = nullptr);
// Deletes every file ending in ".rgb" (any case) in the temporary folder; folders stay, and
// a temporary folder that is a link loses nothing.
void DeleteTempRgbFiles();
