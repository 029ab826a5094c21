// The printer-choice dialog over Qt widgets, its logic kept apart so it runs headless.
#include "printing/SelectPrinterDlg.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Result.h"

// Lists the installed printers, lets the user pick one and keeps a copy of the pick in result_.
// DoModal fills records_ through OnInitDialog, builds the list from them and sends the OK button
// through OnOK, which lets the dialog close only on a valid row. SetCurrentPrinter has to come
// before that to affect the starting row. The records own their printer data until ReleaseRecords
// frees it, so the result gets a clone of its own.
SelectPrinterDlg::SelectPrinterDlg(void* parent, Texts texts)
    : parent_(parent), texts_(std::move(texts))
{
}

SelectPrinterDlg::~SelectPrinterDlg()
{
    ReleaseRecords();
}

void SelectPrinterDlg::ReleaseRecords()
{
    for (PrintSettings& r : records_)
        FreePrintSettings(&r);
    records_.clear();
}

void SelectPrinterDlg::SetCurrentPrinter(const char* device, const char* port)
{
    currentDevice_ = device != nullptr ? device : "";
    currentPort_ = port != nullptr ? port : "";
}

void SelectPrinterDlg::Message(const char* text)
{
    if (messageBox) {
        messageBox(text);
        return;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
        QMessageBox::warning(nullptr, QString(), QString::fromUtf8(text));
}

int SelectPrinterDlg::OnInitDialog()
{
    ReleaseRecords();
    // The list is asked for twice: without a buffer for the count, then with records_ sized to it.
    int count = 0;
    // No printer at all is an empty list, not a failure: OK then says nothing is chosen.
    if (GetPrinterList(nullptr, &count, 3) != 0 || count <= 0)
        return 0;
    try {
        records_.resize(static_cast<size_t>(count));
    } catch (const std::bad_alloc&) {
        Message("No More Memory.");
        records_.clear();
        return -1;
    }
    if (GetPrinterList(records_.data(), &count, 3) != 0) {
        ReleaseRecords();
        return 0;
    }
    for (size_t i = 0; i < records_.size(); ++i) {
        // Device and port must both match; without a match the list starts on its first row.
        if (!currentDevice_.empty() && currentDevice_ == records_[i].deviceName &&
            currentPort_ == records_[i].portName)
            return static_cast<int>(i);
    }
    return 0;
}

int SelectPrinterDlg::OnOK(int selection)
{
    if (selection < 0 || selection >= Count()) {
        Message("Not select printer.");
        return 0;
    }
    const PrintSettings& chosen = records_[static_cast<size_t>(selection)];
    // Cloning comes before the old result is freed, so running out of memory leaves an earlier
    // choice intact.
    PrinterInfo* info = ClonePrinterInfo(chosen.printerInfo, false);
    if (info == nullptr) {
        Message("No More Memory.");
        return 0;
    }
    FreePrintSettings(&result_);
    result_ = chosen;
    // The assignment above copied the record's own pointer; replacing it keeps ReleaseRecords from
    // freeing what the result uses.
    result_.printerInfo = info;
    return 1;
}

int SelectPrinterDlg::DoModal()
{
    if (modalAnswer)
        return modalAnswer(*this);
    // Widgets need a full QApplication; a plain core application is answered as cancelled.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return IDCANCEL_ANSWER;
    // On the offscreen platform of headless runs nobody can answer: a modal dialog there
    // would wait for ever, so the dialog answers as cancelled and the printer stays.
    const QString platform = QGuiApplication::platformName();
    if (platform.compare(QStringLiteral("offscreen"), Qt::CaseInsensitive) == 0 ||
        platform.compare(QStringLiteral("minimal"), Qt::CaseInsensitive) == 0)
        return IDCANCEL_ANSWER;
    const int row = OnInitDialog();
    if (row < 0)
        return IDCANCEL_ANSWER;
    QDialog dialog(static_cast<QWidget*>(parent_));
    dialog.setWindowTitle(QString::fromUtf8(texts_.caption.c_str()));
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(QString::fromUtf8(texts_.message.c_str()), &dialog);
    auto* list = new QListWidget(&dialog);
    for (const PrintSettings& r : records_)
        list->addItem(QString::fromUtf8(r.deviceName));
    // An empty list gets no current row, so currentRow() gives -1 and OnOK refuses it.
    if (Count() > 0)
        list->setCurrentRow(row);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok =
        buttons->addButton(QString::fromUtf8(texts_.ok.c_str()), QDialogButtonBox::AcceptRole);
    QPushButton* cancel =
        buttons->addButton(QString::fromUtf8(texts_.cancel.c_str()), QDialogButtonBox::RejectRole);
    layout->addWidget(label);
    layout->addWidget(list);
    layout->addWidget(buttons);
    // Only this handler accepts the dialog, so a refused selection leaves it open for another try.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        if (OnOK(list->currentRow()) == 1)
            dialog.accept();
    });
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    return dialog.exec() == QDialog::Accepted ? IDOK_ANSWER : IDCANCEL_ANSWER;
}
