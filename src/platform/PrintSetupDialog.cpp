// The print-setup dialog: the printer and, unless the print's paper is fixed, its paper.
#include "platform/PrinterInternal.h"

#include "platform/DisplayChoice.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QThread>

using namespace printerinternal;

namespace
{

PrintSetupHandler g_setupHandler;

std::string SourceName(int source)
{
    switch (source) {
    case PRINTER_SOURCE_ROLL:
        return "Roll";
    case PRINTER_SOURCE_OVERHANG:
        return "Side overhang";
    case PRINTER_SOURCE_BORDERLESS:
        return "Borderless";
    default:
        return "Automatic";
    }
}

// The papers the dialog offers when the paper may be chosen.
constexpr int kChoosablePapers[] = {PRINTER_PAPER_A4, PRINTER_PAPER_A3, PRINTER_PAPER_LETTER,
                                    PRINTER_PAPER_A5, PRINTER_PAPER_A6, PRINTER_PAPER_POSTCARD};

// Our own small setup dialog: printer, paper, paper source and orientation. With the paper
// fixed, paper, source and orientation are shown greyed as the record has them.
int ShowSetupDialogOnUiThread(PrinterEntry* printer, PrinterDevMode* devMode, bool paperFixed)
{
    std::vector<PrinterEntry> printers;
    if (!EnumeratePrinters(&printers) || printers.empty())
        return -1;
    const PrintSetupView view = DescribePrintSetup(*printer, *devMode, paperFixed);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Print Setup"));
    auto* form = new QFormLayout(&dialog);
    auto* printerBox = new QComboBox(&dialog);
    for (const std::string& name : view.printers)
        printerBox->addItem(QString::fromStdString(name));
    printerBox->setCurrentIndex(view.printer);
    // The record's own paper comes first, also where it is none of the offered papers.
    auto* paperBox = new QComboBox(&dialog);
    paperBox->addItem(QString::fromStdString(view.paper), 0);
    if (!paperFixed) {
        for (int code : kChoosablePapers) {
            PrinterDevMode offered;
            offered.paperSize = static_cast<int16_t>(code);
            const std::string name = DescribePrinterPaper(offered);
            if (name != view.paper)
                paperBox->addItem(QString::fromStdString(name), code);
        }
    }
    auto* sourceBox = new QComboBox(&dialog);
    sourceBox->addItem(QString::fromStdString(view.source));
    sourceBox->setEnabled(false);
    auto* orientationBox = new QComboBox(&dialog);
    orientationBox->addItem(QStringLiteral("Portrait"));
    orientationBox->addItem(QStringLiteral("Landscape"));
    orientationBox->setCurrentIndex(devMode->orientation == 2 ? 1 : 0);
    paperBox->setEnabled(!paperFixed);
    orientationBox->setEnabled(!paperFixed);
    form->addRow(QStringLiteral("Printer"), printerBox);
    form->addRow(QStringLiteral("Paper"), paperBox);
    form->addRow(QStringLiteral("Paper source"), sourceBox);
    form->addRow(QStringLiteral("Orientation"), orientationBox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return 0;
    const PrinterEntry chosen = printers[static_cast<size_t>(printerBox->currentIndex())];
    const PrinterDevMode before = *devMode;
    if (chosen.deviceName != printer->deviceName || chosen.driverName != printer->driverName) {
        // Another printer: its own defaults, since private settings belong to one driver; the
        // print's paper and copies go with it.
        if (!GetPrinterDefaultDevMode(chosen, devMode))
            return -1;
        devMode->paperSize = before.paperSize;
        devMode->paperWidth = before.paperWidth;
        devMode->paperLength = before.paperLength;
        devMode->defaultSource = before.defaultSource;
        devMode->orientation = before.orientation;
        devMode->copies = before.copies;
    }
    *printer = chosen;
    if (!paperFixed) {
        const int code = paperBox->currentData().toInt();
        if (code != 0) {
            devMode->paperSize = static_cast<int16_t>(code);
            devMode->paperWidth = devMode->paperLength = 0;
        }
        devMode->orientation = orientationBox->currentIndex() == 1 ? 2 : 1;
    }
    return 1;
}

} // namespace

PrintSetupView DescribePrintSetup(const PrinterEntry& printer, const PrinterDevMode& devMode,
                                  bool paperFixed)
{
    PrintSetupView view;
    std::vector<PrinterEntry> printers;
    if (EnumeratePrinters(&printers)) {
        for (size_t i = 0; i < printers.size(); ++i) {
            view.printers.push_back(printers[i].deviceName);
            if (printers[i].deviceName == printer.deviceName)
                view.printer = static_cast<int>(i);
        }
    }
    view.paper = DescribePrinterPaper(devMode);
    view.source = SourceName(devMode.defaultSource);
    view.orientation = devMode.orientation == 2 ? "Landscape" : "Portrait";
    view.paperFixed = paperFixed;
    return view;
}

void SetPrintSetupHandler(PrintSetupHandler handler)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_setupHandler = std::move(handler);
}

bool CanShowPrintSetupDialog()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_setupHandler)
            return true;
    }
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    return app != nullptr && QGuiApplication::platformName() != QLatin1String("offscreen") &&
           QGuiApplication::platformName() != QLatin1String("minimal");
}

int RunPrintSetupDialog(PrinterEntry* printer, PrinterDevMode* devMode, bool paperFixed)
{
    if (printer == nullptr || devMode == nullptr)
        return -1;
    PrintSetupHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        handler = g_setupHandler;
    }
    if (handler)
        return handler(printer, devMode);
    // A run without a window anyone sees (no display found, or the offscreen platform asked
    // for) has nobody to ask: the print goes on with the settings as they are, as a cancel
    // nobody chose would end it without a word.
    if (OffscreenForWantOfDisplay())
        return 1;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr)
        return 0;
    if (QGuiApplication::platformName() == QLatin1String("offscreen") ||
        QGuiApplication::platformName() == QLatin1String("minimal"))
        return 1;
    if (QThread::currentThread() == app->thread())
        return ShowSetupDialogOnUiThread(printer, devMode, paperFixed);
    int result = -1;
    QMetaObject::invokeMethod(
        app, [&] { result = ShowSetupDialogOnUiThread(printer, devMode, paperFixed); },
        Qt::BlockingQueuedConnection);
    return result;
}
