// The drive-choice dialog over Qt widgets, its logic kept apart so it runs headless.
#include "ui/DriveSelectDlg.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <cstring>

#include "common/Strings.h"
#include "platform/CodePage.h"

namespace
{

// QString::fromUtf8 takes UTF-8 bytes, so the text goes through ToUtf8 first.
QString Text(const char* text)
{
    return QString::fromUtf8(ToUtf8(text).c_str());
}

// Folds A to Z alone and compares the rest by byte value. The cast to unsigned char puts bytes
// above 127 after the ASCII ones, whether char is signed or not.
bool LessNoCase(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lx = (x >= 'A' && x <= 'Z') ? x - 'A' + 'a' : x;
        const auto ly = (y >= 'A' && y <= 'Z') ? y - 'A' + 'a' : y;
        return static_cast<unsigned char>(lx) < static_cast<unsigned char>(ly);
    });
}

} // namespace

void FillDriveChoiceBlock(DriveChoiceBlock* block, const char* caption, const char* message,
                          const char* okText, const char* cancelText, const char* letters,
                          int count)
{
    if (block == nullptr)
        return;
    // Clearing the block also empties result and terminates drives, as the loop below copies
    // letters without writing a zero.
    std::memset(block, 0, sizeof *block);
    CopyString(block->caption, sizeof block->caption, caption);
    CopyString(block->message, sizeof block->message, message);
    CopyString(block->okText, sizeof block->okText, okText);
    CopyString(block->cancelText, sizeof block->cancelText, cancelText);
    int n = 0;
    const int most = static_cast<int>(sizeof block->drives) - 1;
    // Whichever limit comes first ends the copy: "EF" with a count of 5 stores 2 letters, and 30
    // letters are cut to 27.
    while (letters != nullptr && n < count && n < most && letters[n] != '\0') {
        block->drives[n] = letters[n];
        ++n;
    }
    block->count = n;
}

DriveSelectDlg::DriveSelectDlg(DriveChoiceBlock* block, void* parent)
    : block_(block), parent_(parent)
{
}

// "CARD" and "/media/card" give "CARD (/media/card)"; without a label the result is
// "(/media/card)", and two empty texts give an empty one.
std::string DriveSelectDlg::Detail(const std::string& label, const std::string& mountPoint)
{
    std::string d = label;
    if (!mountPoint.empty())
        d += (d.empty() ? "(" : " (") + mountPoint + ")";
    return d;
}

bool DriveSelectDlg::OnInitDialog()
{
    entries_.clear();
    if (block_ == nullptr)
        return false;
    // The scan is bounded by the array, so a block filled without a terminator is not read past
    // its end. The smaller of the letters found and count is used, with a negative count taken as
    // 0.
    const size_t n = strnlen(block_->drives, sizeof block_->drives);
    const size_t count = std::min(n, static_cast<size_t>(block_->count > 0 ? block_->count : 0));
    for (size_t i = 0; i < count; ++i) {
        const char letter = block_->drives[i];
        std::string entry{letter, ':'};
        // Calling an empty std::function throws, so an unset describeDrive counts as no detail.
        const std::string detail = describeDrive ? describeDrive(letter) : std::string();
        if (!detail.empty())
            entry += "  " + detail;
        entries_.push_back(std::move(entry));
    }
    // A sorted list, as the letters may come in any order.
    std::stable_sort(entries_.begin(), entries_.end(), LessNoCase);
    return true;
}

// The selection indexes the sorted entries_, so the list on the screen has to keep their order.
int DriveSelectDlg::OnOK(int selection)
{
    if (block_ == nullptr)
        return DRIVESELECT_OK;
    // Cleared first, so that a selection out of range leaves an empty result and not an earlier
    // choice.
    std::memset(block_->result, 0, sizeof block_->result);
    if (selection >= 0 && selection < static_cast<int>(entries_.size())) {
        // The entry's drive: the text before the detail.
        const std::string& entry = entries_[static_cast<size_t>(selection)];
        // In "E:  CARD" the first space is at 2, which leaves "E:". An entry without a detail has
        // no space; find then gives npos and substr takes the whole text.
        CopyString(block_->result, sizeof block_->result, entry.substr(0, entry.find(' ')).c_str());
    }
    return DRIVESELECT_OK;
}

int DriveSelectDlg::DoModal()
{
    // The hook comes before the application check and before OnInitDialog, so a hook that needs
    // entries has to call OnInitDialog itself.
    if (modalAnswer)
        return modalAnswer(*this);
    // Widgets need a QApplication; with none, or with a plain QCoreApplication, the dialog ends as
    // cancelled.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return DRIVESELECT_CANCEL;
    if (!OnInitDialog())
        return DRIVESELECT_CANCEL;
    // The cast from void* is unchecked: the pointer given to the constructor must have been a
    // QWidget* or null.
    QDialog dialog(static_cast<QWidget*>(parent_));
    dialog.setWindowTitle(Text(block_->caption));
    auto* grid = new QGridLayout(&dialog);
    auto* label = new QLabel(Text(block_->message), &dialog);
    label->setObjectName(QString::number(IDC_DRIVE_LABEL));
    auto* list = new QComboBox(&dialog);
    list->setObjectName(QString::number(IDC_DRIVE_LIST));
    for (const std::string& e : entries_)
        list->addItem(Text(e.c_str()));
    list->setCurrentIndex(InitialSelection());
    list->setMinimumContentsLength(24);
    label->setBuddy(list);
    auto* ok = new QPushButton(Text(block_->okText), &dialog);
    ok->setObjectName(QString::number(DRIVESELECT_OK));
    ok->setDefault(true);
    ok->setEnabled(OkEnabled());
    auto* cancel = new QPushButton(Text(block_->cancelText), &dialog);
    cancel->setObjectName(QString::number(DRIVESELECT_CANCEL));
    grid->addWidget(label, 0, 0);
    grid->addWidget(list, 0, 1);
    grid->addWidget(ok, 0, 2);
    grid->addWidget(cancel, 1, 2);
    grid->setColumnStretch(1, 1);
    // The captured locals stay valid because exec below runs inside this function. Cancel, Escape
    // and the window's close button skip OnOK and leave result as it was.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        OnOK(list->currentIndex());
        dialog.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return dialog.exec() == QDialog::Accepted ? DRIVESELECT_OK : DRIVESELECT_CANCEL;
}
