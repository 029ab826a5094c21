// The select-photo panel's memory-card button: whether it is offered, and adding a card
// through the photo-device library, with the drive choice when there is not exactly one card.
#include "app/panels/PanelSelectPhoto.h"

#include <map>
#include <string>
#include <utility>

#include "common/Strings.h"
#include "photos/PhotoDevices.h"
#include "ui/DriveSelectDlg.h"
#include "ui/UtilUI.h"

namespace
{
std::function<int(DriveSelectDlg&)>& DriveSelectAnswer()
{
    static std::function<int(DriveSelectDlg&)> answer;
    return answer;
}
} // namespace

void SetDriveSelectAnswer(std::function<int(DriveSelectDlg&)> answer)
{
    DriveSelectAnswer() = std::move(answer);
}

int PanelSelectPhoto::MemoryCardButtonState() const
{
    // Asked on every showing: cards come and go while the program runs.
    return HasPhotoDevice(ctx.app.fileExtension) == 1 ? UI_NORMAL : UI_INVISIBLE;
}

void PanelSelectPhoto::AddFromMemoryCard()
{
    LibraryPhotoDevices devices(ctx.app.fileExtension,
                                [this](const char* letters, int count, char* result, size_t size) {
                                    return ChooseCardDrive(letters, count, result, size);
                                });
    const MemoryCardStep step = PlanMemoryCardAdd(devices);
    if (step.kind == MemoryCardStep::Message)
        ShowMessage(step.message);
    else if (step.kind == MemoryCardStep::AddFolder)
        AddFolder(step.folder.c_str(), 1, 1); // files that could not be read are reported (49)
}

int PanelSelectPhoto::ChooseCardDrive(const char* letters, int count, char* result,
                                      size_t resultSize)
{
    const AppState& s = ctx.app;
    DriveChoiceBlock block;
    FillDriveChoiceBlock(&block, s.strings[STR_SELECTDRIVECAPTION],
                         s.strings[STR_SELECTDRIVEMESSAGE], s.strings[STR_SELECTDRIVEOK],
                         s.strings[STR_SELECTDRIVECANCEL], letters, count);
    // Each drive shows its label and where it is mounted, so that two cards can be told apart.
    std::map<char, std::string> details;
    DescribePhotoDevices(s.fileExtension, [&details](const PhotoDeviceDescription& d) {
        details.emplace(d.letter, DriveSelectDlg::Detail(d.label, d.mountPoint));
    });
    DriveSelectDlg dlg(&block);
    dlg.describeDrive = [&details](char letter) {
        const auto it = details.find(letter);
        return it == details.end() ? std::string() : it->second;
    };
    dlg.modalAnswer = DriveSelectAnswer();
    if (dlg.DoModal() != DRIVESELECT_OK)
        return DRIVESELECT_CANCEL;
    CopyString(result, resultSize, block.result);
    return DRIVESELECT_OK;
}
