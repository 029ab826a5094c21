// The application object: single-instance guard, settings, work folders, the clean-up of print
// temporaries, the main window, and the user settings written at the end of a good start.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/CorvaneDlg.h"
#include "app/StartFile.h"
#include "platform/SingleInstance.h"

// The exit code of a copy that ended because another copy of this user's runs.
constexpr int kExitAnotherCopyRuns = 3;

class CCorvaneApp
{
  public:
    CCorvaneApp();
    ~CCorvaneApp();
    CCorvaneApp(const CCorvaneApp&) = delete;
    CCorvaneApp& operator=(const CCorvaneApp&) = delete;

    // The start-up sequence; false ends the program before the event loop runs. The
    // arguments are the program's own, without its name.
    bool InitInstance(const std::vector<std::string>& arguments = {});
    // Writes the user settings (only after a start that got past the settings and was not
    // refused for want of a display) and unloads the driver settings library. The exit code:
    // 1 after a failed start (its reason was shown), 2 when no one can use the wizard, 3 when
    // another copy runs (nothing is shown), for a print without panels 0 only when the print
    // completed (1 otherwise), else 0. A print without panels first names each file it wrote
    // on stdout.
    int ExitInstance();

    // No one can answer the program (no display was found): the wizard is refused and a
    // start file that should print without panels reports what went wrong.
    void SetUnattended(bool unattended) { unattended_ = unattended; }

    // 1 when another copy runs; 0 when this one may, holding the guard from then on; -1 when
    // the lock itself cannot be made (InitInstance reports why).
    int CheckSingleInstance();
    int LoadSettings();
    int ProcessCommandLine(const std::vector<std::string>& arguments);
    // The start file "-f" named and what became of it.
    int LoadStartFile(const char* path);
    const StartFileResult& StartFile() const { return startFile_; }

    CCorvaneDlg* GetMainWindow() const { return mainWindow.get(); }
    bool SettingsLoaded() const { return settingsLoaded_; }

  private:
    std::unique_ptr<CCorvaneDlg> mainWindow;
    std::unique_ptr<SingleInstance> instanceSemaphore; // held while this copy runs
    bool settingsLoaded_ = false;
    bool exited_ = false;
    bool startFailed_ = false;
    bool unattended_ = false;
    bool saveSettings_ = true;
    int exitCode_ = 0;
    StartFileResult startFile_;
    std::string startFilePath_;   // as "-f" named it; empty without "-f"
    std::string settingsProblem_; // why the settings could not be loaded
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
