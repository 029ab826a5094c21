// Tests of the drive-choice dialog: its logic headless, the texts cut to their slots, and the
// Qt widgets with a screenshot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/UtilIniFile.h"
#include "ui/DriveSelectDlg.h"

namespace fs = std::filesystem;

namespace
{

// Checks the drive-choice dialog at three levels: its logic called directly, the cutting of texts
// into the fixed slots of a DriveChoiceBlock, and the Qt dialog worked by a timer. The block
// carries both the question and the answer: it is filled with texts and drive letters, and the
// chosen drive is read back from its result. The dialog is given a pointer to the block, so each
// test keeps the block alive as long as the dialog.
DriveChoiceBlock TwoCards()
{
    DriveChoiceBlock block;
    FillDriveChoiceBlock(&block, "Choose a card", "Memory card with your photos:", "OK", "Cancel",
                         "FE", 2);
    return block;
}

// Answers for the two letters of TwoCards: 'E' is the SD card, any other letter the stick. The
// tests assign it to describeDrive before the dialog is initialised, so that the entries carry the
// details.
std::string DescribeTwoCards(char letter)
{
    return letter == 'E' ? DriveSelectDlg::Detail("SD CARD", "/media/u/SD CARD")
                         : DriveSelectDlg::Detail("STICK", "/media/u/STICK");
}

TEST(DriveSelectDlgTest, TwoCardsAreListedSortedAndTheChosenDriveComesBack)
{
    // The block names the drives as "FE", so E in first place shows the sorting, and index 0 has
    // to mean E: and not the block's first letter.
    DriveChoiceBlock block = TwoCards();
    DriveSelectDlg dlg(&block);
    dlg.describeDrive = DescribeTwoCards;
    ASSERT_TRUE(dlg.OnInitDialog());
    EXPECT_EQ(dlg.Entries(), (std::vector<std::string>{"E:  SD CARD (/media/u/SD CARD)",
                                                       "F:  STICK (/media/u/STICK)"}));
    EXPECT_EQ(dlg.InitialSelection(), 0);
    EXPECT_TRUE(dlg.OkEnabled());
    // OnOK takes an index into the sorted entries and overwrites result on each call, so the same
    // dialog can be asked twice.
    EXPECT_EQ(dlg.OnOK(0), DRIVESELECT_OK);
    EXPECT_STREQ(block.result, "E:");
    EXPECT_EQ(dlg.OnOK(1), DRIVESELECT_OK);
    EXPECT_STREQ(block.result, "F:");

    // Without details an entry is the drive alone.
    DriveSelectDlg bare(&block);
    ASSERT_TRUE(bare.OnInitDialog());
    EXPECT_EQ(bare.Entries(), (std::vector<std::string>{"E:", "F:"}));

    // No card at the time of the click: an empty list that OK cannot choose from.
    DriveChoiceBlock none;
    FillDriveChoiceBlock(&none, "c", "m", "OK", "Cancel", "", 0);
    DriveSelectDlg empty(&none);
    ASSERT_TRUE(empty.OnInitDialog());
    EXPECT_TRUE(empty.Entries().empty());
    EXPECT_FALSE(empty.OkEnabled());
    EXPECT_EQ(empty.InitialSelection(), -1);
    // -1 is the selection of an empty list. The return value is still DRIVESELECT_OK, so a caller
    // has to look at result to learn whether a drive was chosen.
    EXPECT_EQ(empty.OnOK(-1), DRIVESELECT_OK);
    EXPECT_STREQ(none.result, "") << "nothing chosen: the card add does nothing";

    // Without a block there is nothing to ask: initialising fails and DoModal answers as a cancel.
    DriveSelectDlg orphan(nullptr);
    EXPECT_FALSE(orphan.OnInitDialog());
    EXPECT_EQ(orphan.DoModal(), DRIVESELECT_CANCEL);
}

TEST(DriveSelectDlgTest, TextsAreCutToTheirSlotsOnWholeCharacters)
{
    // The caption has 70 bytes for a slot of 63. The message has 32 for a slot of 31, and a plain
    // cut there would keep the first half of the two-byte é; the whole character is dropped, which
    // leaves 30.
    const std::string longCaption(70, 'c');
    const std::string message = std::string(30, 'm') + "\xc3\xa9"; // 32 bytes, é at the end
    DriveChoiceBlock block;
    FillDriveChoiceBlock(&block, longCaption.c_str(), message.c_str(), "OK, take this card",
                         "\xe4\xb8\xad\xe6\xad\xa2\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x99\xe3\x80\x82",
                         "EFGHIJKLMNOPQRSTUVWXYZabcdefgh", 30);
    struct Case {
        const char* field;
        std::string got, want;
    };
    const Case cases[] = {
        {"caption", block.caption, std::string(63, 'c')},
        {"message", block.message, std::string(30, 'm')},
        {"ok", block.okText, "OK, take this c"},
        // Five three-byte characters fit in 15 bytes; the sixth does not.
        {"cancel", block.cancelText,
         "\xe4\xb8\xad\xe6\xad\xa2\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x99"},
        {"drives", block.drives, "EFGHIJKLMNOPQRSTUVWXYZabcde"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.field;
    // Thirty letters go in, E to Z (22) and a to h (8). The slot keeps 27, and count has to follow
    // the list that was kept, not the 30 passed in.
    EXPECT_EQ(block.count, 27);

    // The shipped texts fit as they stand.
    const std::string cfg = KESTROVA_SOURCE_DIR "/data/Config/VRKS3.CFG";
    UtilIniFile ini(UtilIniFile::FullPath{}, cfg.c_str());
    struct Slot {
        const char* key;
        size_t bytes;
    };
    // The same limits as in the cases above. The 256-byte buffer is larger than any slot, so a
    // text that is too long shows as such here.
    for (const Slot& s : {Slot{"SelectDriveCaption", 63}, Slot{"SelectDriveMessage", 31},
                          Slot{"SelectDriveOk", 15}, Slot{"SelectDriveCancel", 15}}) {
        char text[256] = {};
        ini.GetString("Strings", s.key, "", text, sizeof text);
        EXPECT_GT(std::strlen(text), 0u) << s.key;
        EXPECT_LE(std::strlen(text), s.bytes) << s.key << ": " << text;
    }
}

// The widgets as the user sees them: what the open dialog shows, then a click.
struct Seen {
    std::vector<std::string> entries;
    // Neither a row nor Qt's -1 for no selection, so -2 means the list was not read.
    int current = -2;
    bool okEnabled = false;
    bool okDefault = false;
    std::string title, label;
};

// Makes the application object on first use or takes the one that exists; null when that one is
// not a QApplication. argc and argv are static because QApplication keeps references to them for
// its whole life.
QApplication* WidgetApplication()
{
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QApplication(argc, argv);
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

// Opens the dialog; once it is up, reads it, saves a screenshot when asked and clicks button.
int RunDialog(DriveSelectDlg& dlg, const char* button, Seen* seen, const fs::path& screenshot)
{
    // DoModal blocks in the dialog's event loop, so the work is queued beforehand and runs from
    // inside that loop. It captures this function's arguments by reference and must therefore run
    // before the function returns.
    QTimer::singleShot(0, [&] {
        QDialog* open = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QDialog*>(w); d != nullptr && d->isVisible())
                open = d;
        }
        if (open == nullptr)
            return;
        auto* list = open->findChild<QComboBox*>("142");
        auto* ok = open->findChild<QPushButton*>("1");
        auto* label = open->findChild<QLabel*>("143");
        // Rejecting here ends DoModal; a plain return would leave the dialog open and the test
        // hanging.
        if (list == nullptr || ok == nullptr || label == nullptr) {
            open->reject();
            return;
        }
        for (int i = 0; i < list->count(); ++i)
            seen->entries.push_back(list->itemText(i).toStdString());
        seen->current = list->currentIndex();
        seen->okEnabled = ok->isEnabled();
        seen->okDefault = ok->isDefault();
        seen->title = open->windowTitle().toStdString();
        seen->label = label->text().toStdString();
        if (!screenshot.empty()) {
            fs::create_directories(screenshot.parent_path());
            open->grab().save(QString::fromStdString(screenshot.string()));
        }
        // A disabled button takes no click, so the dialog is rejected instead. That is how the
        // empty list ends in DRIVESELECT_CANCEL although button "1" was asked for.
        if (auto* b = open->findChild<QPushButton*>(button); b != nullptr && b->isEnabled())
            b->click();
        else
            open->reject();
    });
    return dlg.DoModal();
}

TEST(DriveSelectDlgTest, TheDialogShowsTheCardsAndHandsBackTheChoice)
{
    if (WidgetApplication() == nullptr)
        GTEST_SKIP() << "another kind of application object exists in this process";
    DriveChoiceBlock block = TwoCards();
    DriveSelectDlg dlg(&block);
    dlg.describeDrive = DescribeTwoCards;
    Seen seen;
    const fs::path shot = fs::path(KESTROVA_BINARY_DIR) / "artifacts" / "ui" / "drive_select.png";
    // Removes the picture of an earlier run, so that the exists check below speaks for this one.
    fs::remove(shot);
    EXPECT_EQ(RunDialog(dlg, "1", &seen, shot), DRIVESELECT_OK);
    EXPECT_EQ(seen.entries, (std::vector<std::string>{"E:  SD CARD (/media/u/SD CARD)",
                                                      "F:  STICK (/media/u/STICK)"}));
    EXPECT_EQ(seen.current, 0);
    EXPECT_TRUE(seen.okEnabled);
    EXPECT_TRUE(seen.okDefault);
    EXPECT_EQ(seen.title, "Choose a card");
    EXPECT_EQ(seen.label, "Memory card with your photos:");
    EXPECT_STREQ(block.result, "E:");
    EXPECT_TRUE(fs::exists(shot));

    Seen cancelled;
    // result still holds "E:" from the first run; cleared, it shows that a cancel writes nothing.
    std::memset(block.result, 0, sizeof block.result);
    EXPECT_EQ(RunDialog(dlg, "2", &cancelled, {}), DRIVESELECT_CANCEL);
    EXPECT_STREQ(block.result, "");

    DriveChoiceBlock none;
    FillDriveChoiceBlock(&none, "Choose a card", "Memory card with your photos:", "OK", "Cancel",
                         "", 0);
    DriveSelectDlg empty(&none);
    Seen nothing;
    EXPECT_EQ(RunDialog(empty, "1", &nothing, {}), DRIVESELECT_CANCEL) << "OK cannot be clicked";
    EXPECT_TRUE(nothing.entries.empty());
    EXPECT_FALSE(nothing.okEnabled);
}

} // namespace
