// Memory cards in the real main window, headless: our photo-device library from the install
// folder over test folders that stand for mounted cards, the card button clicked, the drive
// choice answered through its hook, and the loader's real thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "PanelTestSupport.h"
#include "app/AppState.h"
#include "app/panels/PanelSelectPhoto.h"
#include "photos/PhotoDevices.h"
#include "photos/PhotoTestSupport.h"
#include "platform/WindowMessages.h"
#include "support/TempDir.h"
#include "ui/DriveSelectDlg.h"
#include "ui/PreviewDialogs.h"
#include "ui/UiIds.h"
#include "ui/UtilUI.h"

namespace fs = std::filesystem;

namespace
{

// Camera photos of 640 x 480 with their EXIF thumbnails, in the camera's folder of the card.
void WriteCameraPhotos(const std::string& card, int count, int seed = 0)
{
    fs::create_directories(card + "/DCIM/100TEST");
    for (int i = 0; i < count; ++i) {
        PhotoSpec spec;
        spec.kind = PhotoKind::JpegExif;
        spec.width = 640;
        spec.height = 480;
        spec.seed = seed + i;
        spec.exifDate = "2004:05:06 07:08:09";
        const std::string name = card + "/DCIM/100TEST/IMG_" + std::to_string(1000 + i) + ".JPG";
        ASSERT_TRUE(WritePhoto(name, spec)) << name;
    }
}

// What the drive choice showed the last time it opened.
struct DriveChoiceSeen {
    int opened = 0;
    std::vector<std::string> entries;
    int selection = -2;
    bool okEnabled = false;
    std::string caption;
};

class MemoryCardFlow : public MainWindowTest
{
  protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(fs::exists(folders_->Install() / "drivers" / "vrcmlib.so"))
            << "the photo-device library is built into the install folder's drivers/";
        // A choice nobody expected to open is cancelled, never left waiting for a user.
        AnswerDriveChoice(-1);
    }
    void TearDown() override
    {
        SetDriveSelectAnswer(nullptr);
        SetGetFolderDialogAnswer(nullptr);
        cards_.reset();
        MainWindowTest::TearDown();
    }
    // The folders that stand for the mounted cards from now on.
    void Cards(std::initializer_list<std::string> folders)
    {
        std::string list;
        for (const std::string& f : folders)
            list += (list.empty() ? "" : ":") + f;
        cards_.reset();
        cards_ = std::make_unique<ScopedEnv>("KESTROVA_PHOTO_DEVICES", list.c_str());
    }
    void Start()
    {
        Create(RUNMODE_DIDOVORED);
        // The opening ends as it does for the user, so the window has its full size.
        Post(WM_PANEL_NEXT, PANEL_OPENING);
        ASSERT_EQ(PANEL_SELECTPHOTO, Current());
    }
    PanelSelectPhoto* Select() { return dynamic_cast<PanelSelectPhoto*>(dlg_->GetPanel(PANEL_SELECTPHOTO)); }
    // Clicks a control of the panel shown now, as the mouse does.
    void Click(int control)
    {
        ASSERT_NE(0, dlg_->GetPanel(Current())->ClickControl(control)) << control;
        Drain();
    }
    // The message shown now (0 for none).
    int Message()
    {
        return Current() == PANEL_MESSAGEBOX ? dlg_->GetPanel(PANEL_MESSAGEBOX)->GetPanelNumber() : 0;
    }
    void Answer()
    {
        ASSERT_NE(0, Message());
        Click(UI_MSG_BUTTON1);
    }
    int CardButton()
    {
        int state = 0;
        dlg_->GetUi()->GetControlState(&state, Select()->GetPanelNumber(), UI_SELECT_MEMORY_CARD);
        return state;
    }
    void Shot(const char* name) { EXPECT_TRUE(SaveScreenshot(dlg_->Host(), name)) << name; }
    // The user's answer to the drive choice: the entry at pick, or Cancel for -1.
    void AnswerDriveChoice(int pick)
    {
        SetDriveSelectAnswer([this, pick](DriveSelectDlg& d) {
            ++seen_.opened;
            if (!d.OnInitDialog())
                return DRIVESELECT_CANCEL;
            seen_.entries = d.Entries();
            seen_.selection = d.InitialSelection();
            seen_.okEnabled = d.OkEnabled();
            seen_.caption = d.Block()->caption;
            return pick < 0 || !d.OkEnabled() ? DRIVESELECT_CANCEL : d.OnOK(pick);
        });
    }
    void AnswerFolderDialog(const std::string& folder)
    {
        SetGetFolderDialogAnswer([folder](GetFolderDialog& d) {
            d.OnSelectionChanged(folder);
            d.OnSubfolderBoxClicked(true);
            return kDialogConfirmed;
        });
    }
    // Every photo of the list comes from below folder.
    bool AllFrom(const std::string& folder)
    {
        for (int i = 0; i < S().photos.Count(); ++i)
            if (std::string(S().photos[i].path).rfind(folder + "/", 0) != 0)
                return false;
        return true;
    }

    DriveChoiceSeen seen_;
    std::unique_ptr<ScopedEnv> cards_;
};

TEST_F(MemoryCardFlow, OneCardLoadsAtOnceAndComesInOnlyOnce)
{
    TestFolder card;
    WriteCameraPhotos(card.Dir(), 4);
    // A JPEG cut short after its header: it passes the scan and fails the load.
    PhotoSpec whole;
    whole.width = 640;
    whole.height = 480;
    const std::string cut = card.Path("DCIM/100TEST/IMG_CUT.JPG");
    ASSERT_TRUE(WritePhoto(cut, whole));
    fs::resize_file(cut, 700);
    Cards({card.Dir()});
    Start();
    EXPECT_EQ(UI_NORMAL, CardButton()) << "a card is there: the button is offered";
    Shot("select-photo-card-button");

    Click(UI_SELECT_MEMORY_CARD);
    ASSERT_TRUE(WaitFor([&] { return Message() != 0; })) << "the load ends";
    EXPECT_EQ(0, seen_.opened) << "one card needs no choice";
    EXPECT_EQ(MSG_FILES_SKIPPED, Message()) << "the cut-short photo was skipped";
    Answer();
    EXPECT_EQ(PANEL_EDITPHOTO, Current()) << "then the wizard moves on";
    ASSERT_EQ(4, S().photos.Count());
    EXPECT_TRUE(AllFrom(card.Dir()));
    for (int i = 0; i < 4; ++i) {
        // A card is removable: its camera photos are cached from their EXIF thumbnails.
        const PhotoEntry& p = S().photos[i];
        EXPECT_NE('\0', p.cachePath[0]) << p.path;
        EXPECT_TRUE(fs::exists(p.cachePath)) << p.path;
    }

    // The skipped file would be tried again, so it goes first. Then neither the card button
    // nor the card's folder through the folder dialog brings anything new.
    fs::remove(cut);
    GoTo(PANEL_SELECTPHOTO);
    Click(UI_SELECT_MEMORY_CARD);
    EXPECT_EQ(MSG_NOTHING_NEW, Message());
    Answer();
    AnswerFolderDialog(card.Dir());
    Click(UI_SELECT_ADD_FOLDER);
    EXPECT_EQ(MSG_NOTHING_NEW, Message()) << "the dialog's folder is the card's own key";
    Answer();
    EXPECT_EQ(4, S().photos.Count());

    // The same camera photos on a fixed drive are not cached: the card made the difference.
    TestFolder fixed;
    WriteCameraPhotos(fixed.Dir(), 1, 50);
    AnswerFolderDialog(fixed.Dir());
    Click(UI_SELECT_ADD_FOLDER);
    ASSERT_TRUE(WaitFor([&] { return Current() == PANEL_EDITPHOTO; }));
    ASSERT_EQ(5, S().photos.Count());
    EXPECT_EQ('\0', S().photos[4].cachePath[0]);
}

TEST_F(MemoryCardFlow, TwoCardsAreChosenFromTheDriveChoice)
{
    TestFolder root;
    const std::string one = root.Path("CARD-ONE"), two = root.Path("CARD-TWO");
    WriteCameraPhotos(one, 2);
    WriteCameraPhotos(two, 3, 10);
    Cards({two, one}); // the letters follow the mount points, not the list
    Start();
    EXPECT_EQ(UI_NORMAL, CardButton());

    // Cancel adds nothing.
    Click(UI_SELECT_MEMORY_CARD);
    EXPECT_EQ(1, seen_.opened);
    EXPECT_EQ(seen_.entries,
              (std::vector<std::string>{"E:  CARD-ONE (" + one + ")", "F:  CARD-TWO (" + two + ")"}));
    EXPECT_EQ(0, seen_.selection) << "E: is chosen when the choice opens";
    EXPECT_TRUE(seen_.okEnabled);
    EXPECT_EQ(std::string(S().strings[STR_SELECTDRIVECAPTION]), seen_.caption);
    EXPECT_EQ(0, Message());
    EXPECT_FALSE(Select()->IsLoading());
    EXPECT_EQ(0, S().photos.Count());

    // The second card, picked, loads; OK as the choice opens then takes the first.
    AnswerDriveChoice(1);
    Click(UI_SELECT_MEMORY_CARD);
    ASSERT_TRUE(WaitFor([&] { return Current() == PANEL_EDITPHOTO; }));
    EXPECT_EQ(3, S().photos.Count());
    EXPECT_TRUE(AllFrom(two));
    GoTo(PANEL_SELECTPHOTO);
    AnswerDriveChoice(seen_.selection);
    Click(UI_SELECT_MEMORY_CARD);
    ASSERT_TRUE(WaitFor([&] { return Current() == PANEL_EDITPHOTO; }));
    EXPECT_EQ(5, S().photos.Count());
    EXPECT_EQ(3, seen_.opened);
}

TEST_F(MemoryCardFlow, ACardThatCannotBeAddedSaysWhy)
{
    TestFolder root;
    const std::string noPhotos = root.Path("NOTES"), tooSmall = root.Path("TINY");
    fs::create_directories(noPhotos + "/DCIM");
    WriteText(noPhotos + "/DCIM/readme.txt", "no photos here");
    fs::create_directories(tooSmall + "/DCIM");
    PhotoSpec small;
    small.width = small.height = 100;
    ASSERT_TRUE(WritePhoto(tooSmall + "/DCIM/IMG_0001.JPG", small));
    const struct {
        std::string card;
        int message;
        const char* shot;
    } cases[] = {
        {root.Path("EMPTY-SLOT"), kMessageNoMedium, "message-46-no-card"}, // nothing mounted
        {noPhotos, MSG_NO_PHOTO, "message-47-no-photos"},
        // Photo files, none large enough: they are told as passed over, not as missing.
        {tooSmall, MSG_FILES_PASSED_OVER, "message-68-too-small"},
    };
    Cards({cases[0].card});
    Start();
    EXPECT_EQ(UI_NORMAL, CardButton()) << "an empty slot is a device too";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        Cards({c.card});
        Click(UI_SELECT_MEMORY_CARD);
        EXPECT_EQ(c.message, Message());
        if (c.shot != nullptr)
            Shot(c.shot);
        Answer();
        EXPECT_EQ(PANEL_SELECTPHOTO, Current());
        EXPECT_FALSE(Select()->IsLoading());
        EXPECT_EQ(0, S().photos.Count());
    }
}

TEST_F(MemoryCardFlow, WithoutTheLibraryTheButtonIsHidden)
{
    TestFolder card;
    WriteCameraPhotos(card.Dir(), 1);
    Cards({card.Dir()});
    // An install folder whose drivers/ holds no photo-device library.
    const fs::path drivers = folders_->Install() / "drivers";
    fs::remove(drivers);
    fs::create_directory(drivers);
    Start();
    EXPECT_EQ(UI_INVISIBLE, CardButton());
    // A card add that still arrives does nothing.
    Select()->AddFromMemoryCard();
    Drain();
    EXPECT_EQ(0, Message());
    EXPECT_EQ(0, seen_.opened);
    EXPECT_EQ(0, S().photos.Count());
}

TEST_F(MemoryCardFlow, ACardTakenOutAfterTheShowingGivesAnEmptyChoice)
{
    TestFolder card;
    WriteCameraPhotos(card.Dir(), 1);
    Cards({card.Dir()});
    Start();
    ASSERT_EQ(UI_NORMAL, CardButton());
    Cards({});
    AnswerDriveChoice(0);
    Click(UI_SELECT_MEMORY_CARD);
    EXPECT_EQ(1, seen_.opened);
    EXPECT_TRUE(seen_.entries.empty());
    EXPECT_EQ(-1, seen_.selection);
    EXPECT_FALSE(seen_.okEnabled) << "there is nothing to confirm";
    EXPECT_EQ(0, Message());
    EXPECT_EQ(0, S().photos.Count());
    // The next showing no longer offers the button.
    GoTo(PANEL_SELECTPHOTO);
    EXPECT_EQ(UI_INVISIBLE, CardButton());
}

} // namespace
