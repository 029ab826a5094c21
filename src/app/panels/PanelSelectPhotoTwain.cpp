// The select-photo panel's scanner button: the acquisition runs over what the panel owns (the
// main window for the source's loop, the messages, the application fields, the loader), and
// the scanned images join the list as one load run of their own.
#include "app/panels/PanelSelectPhoto.h"

#include <memory>

#include "app/CorvaneDlg.h"
#include "common/Drives.h"
#include "platform/MessageBox.h"
#include "platform/UserFolders.h"
#include "platform/WindowMessages.h"
#include "ui/UiIds.h"

namespace
{
constexpr int MSG_SCAN_TOO_SMALL = 58;
constexpr int MSG_SCAN_TOO_ELONGATED = 59;
} // namespace

class PanelSelectPhoto::TwainHost : public TwainPanelHost
{
  public:
    explicit TwainHost(PanelSelectPhoto& panel) : p_(panel) {}

    WindowHost* OwnerWindow() override
    {
        // The source's loop runs on the main window itself.
        auto* window = dynamic_cast<CCorvaneDlg*>(&p_.ctx.host);
        return window ? &window->Host() : nullptr;
    }

    TwainAppFields Fields() override
    {
        AppState& s = p_.ctx.app;
        TwainAppFields f;
        f.closeBlocked = &s.closeBlocked;
        f.imageCount = &s.twainImageCount;
        f.tooSmall = &s.twainTooSmall;
        f.tooElongated = &s.twainTooElongated;
        f.driversFolder = GetDriversFolder();
        f.tempFolder = s.tempFolder;
        f.minimumWidth = s.userConfigs.MinimumThumbnailSizeX;
        f.minimumHeight = s.userConfigs.MinimumThumbnailSizeY;
        f.diskError = s.errorStrings[ERRSTR_TWAINHDERROR];
        f.paletteError = s.errorStrings[ERRSTR_TWAINPALETTEERROR];
        f.transferModeError = s.errorStrings[ERRSTR_TWAINTRANSFERMODEERROR];
        f.programTitle = s.strings[STR_PROGRAMTITLE];
        return f;
    }

    void ShowMessage(int number) override { p_.ShowMessage(number); }

    void CloseBusyMessage() override
    {
        p_.ctx.host.Send(WM_PANEL_MESSAGEBOXCLOSED, UI_MSG_BUTTON2, 0);
    }

    void ShowNotice(const char* text, const char* caption) override
    {
        ShowMessageBox(text, caption, MessageBoxIcon::None);
    }

    bool FreeSpace(uint64_t* bytes) override
    {
        uint64_t total = 0;
        return GetDiskSpace(p_.ctx.app.tempFolder, &total, bytes) == 0;
    }

    bool StartLoader(const PhotoFileRecord* records, int count) override
    {
        auto files = std::make_unique<PhotoFileList>();
        for (int i = 0; i < count; ++i)
            if (files->Append(records[i]) != 0)
                return false;
        p_.PrepareLoad();
        return p_.StartLoad(std::move(files), 0, PHOTO_SOURCE_SCANNER);
    }

  private:
    PanelSelectPhoto& p_;
};

void PanelSelectPhoto::AcquireFromTwain()
{
    TwainHost host(*this);
    // Without the main window (a panel under a stand-in host) there is no loop to scan in.
    if (host.OwnerWindow() == nullptr)
        return;
    ::AcquireFromTwain(host, twainState);
}

bool PanelSelectPhoto::OnTwainEvent(PanelEvent& event)
{
    if (event.IsAnswerTo(MSG_SCAN_TOO_SMALL) || event.IsAnswerTo(MSG_SCAN_TOO_ELONGATED) ||
        event.IsAnswerTo(kMessageOnlyScanTooSmall) ||
        event.IsAnswerTo(kMessageOnlyScanTooElongated)) {
        TwainHost host(*this);
        AnswerTwainMessage(host, twainState, event.Control());
        return true;
    }
    // While the source's loop runs, a second source would start a run under the first one,
    // and clearing the list would pull it from under the scan.
    return ctx.app.closeBlocked.load() != 0 && event.Has(EVENT_CLICKED | EVENT_COMMAND) &&
           RefusedControlWhileScanning(event.Control());
}
