// The printers: CUPS queues (through libcups), the extra printers a setting names and the
// built-in file printer; their default settings, their capabilities and their jobs.
#include "platform/Printer.h"

#include "platform/CupsDestination.h"
#include "platform/PrinterInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace printerinternal
{

// Also guards the print-setup handler, which the dialog code copies out under the lock and calls
// only after releasing it, so a handler may itself take this mutex.
std::mutex g_mutex;
std::atomic<int> g_failPageStarts{0};

// An unset variable and an empty one both come back as an empty string; a caller that must tell
// them apart has to ask getenv itself.
std::string EnvText(const char* name)
{
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

} // namespace printerinternal

using namespace printerinternal;

namespace
{

// Only the exact value "file" turns the queues off; unset or anything else leaves them on.
bool CupsEnabled()
{
    return EnvText("KESTROVA_PRINTER_SOURCES") != "file";
}

// Parsed anew on each call. "P1|D1|x;P2|D2" gives one printer, device P1 with driver D1 on port x:
// the second item has a single bar and is skipped.
std::vector<PrinterEntry> ExtraPrinters()
{
    std::vector<PrinterEntry> out;
    const std::string spec = EnvText("KESTROVA_EXTRA_PRINTERS");
    size_t pos = 0;
    while (pos < spec.size()) {
        size_t end = spec.find(';', pos);
        if (end == std::string::npos)
            end = spec.size();
        const std::string item = spec.substr(pos, end - pos);
        pos = end + 1;
        const size_t a = item.find('|');
        // With no first bar, b takes over npos, so the one test below rejects items with no bar as
        // well as those with one. Further bars stay in the port.
        const size_t b = a == std::string::npos ? a : item.find('|', a + 1);
        if (b == std::string::npos)
            continue;
        // The setting puts the device first, the struct the driver, hence the swapped order.
        out.push_back({item.substr(a + 1, b - a - 1), item.substr(0, a), item.substr(b + 1)});
    }
    return out;
}

PrinterEntry FilePrinterEntry()
{
    return {kFilePrinterDriver, kFilePrinterName, kFilePrinterPort};
}

PrinterEntry EntryOfQueue(const CupsQueue& queue)
{
    return {queue.makeAndModel, queue.name, "cups:" + queue.name};
}

} // namespace

// The file printer is added unconditionally, so the list is never empty.
bool EnumeratePrinters(std::vector<PrinterEntry>* out)
{
    out->clear();
    if (CupsEnabled()) {
        for (const CupsQueue& queue : ListCupsQueues())
            out->push_back(EntryOfQueue(queue));
    }
    for (const PrinterEntry& e : ExtraPrinters())
        out->push_back(e);
    out->push_back(FilePrinterEntry());
    return true;
}

std::string GetDefaultPrinterProfileEntry()
{
    const char* env = std::getenv("KESTROVA_DEFAULT_PRINTER");
    // A variable set to an empty string still counts as set and is returned as it is.
    if (env != nullptr)
        return env;
    if (CupsEnabled()) {
        for (const CupsQueue& queue : ListCupsQueues()) {
            if (!queue.isDefault)
                continue;
            const PrinterEntry e = EntryOfQueue(queue);
            return e.deviceName + "," + e.driverName + "," + e.portName;
        }
    }
    return std::string(kFilePrinterName) + "," + kFilePrinterDriver + "," + kFilePrinterPort;
}

bool FindPrinter(const PrinterEntry& names, PrinterEntry* out)
{
    std::vector<PrinterEntry> all;
    if (!EnumeratePrinters(&all))
        return false;
    for (const PrinterEntry& e : all) {
        if (e.driverName == names.driverName && e.deviceName == names.deviceName &&
            e.portName == names.portName) {
            *out = e;
            return true;
        }
    }
    return false;
}

// The built-in printer is recognised whatever its port; an extra printer must match in all three
// names.
bool IsFilePrinter(const PrinterEntry& printer)
{
    if (printer.deviceName == kFilePrinterName && printer.driverName == kFilePrinterDriver)
        return true;
    for (const PrinterEntry& e : ExtraPrinters()) {
        if (e.deviceName == printer.deviceName && e.driverName == printer.driverName &&
            e.portName == printer.portName)
            return true;
    }
    return false;
}

bool GetPrinterDefaultDevMode(const PrinterEntry& printer, PrinterDevMode* out)
{
    PrinterEntry found;
    if (!FindPrinter(printer, &found))
        return false;
    *out = PrinterDevMode{};
    // Copying one byte less than the field holds keeps the last zero of the fresh record, so
    // longer names are cut but still terminated.
    std::strncpy(out->deviceName, printer.deviceName.c_str(), sizeof(out->deviceName) - 1);
    std::strncpy(out->driverName, found.driverName.c_str(), sizeof(out->driverName) - 1);
    CupsMediaSize size;
    // File printers, and queues that report no size, keep the fresh record's A4.
    if (!IsFilePrinter(found) && CupsDefaultMediaSize(CupsQueueName(found), &size)) {
        // Hundredths of a millimetre to the record's tenths: a paper code where one fits.
        const int32_t w = size.width / 10, l = size.length / 10;
        bool matched = false;
        for (const auto& p : PaperCodeSizes()) {
            // Both sides must be less than 1.5 mm off. A 10160 x 15240 sheet becomes 1016 x 1524,
            // which misses the postcard's 1000 x 1480 by 16 and so ends as a user size. The
            // table's papers lie far enough apart that at most one matches.
            if (std::abs(p.width - w) < 15 && std::abs(p.length - l) < 15) {
                out->paperSize = static_cast<int16_t>(p.code);
                matched = true;
            }
        }
        if (!matched) {
            // The user code has no entry in the paper table; PaperTenths takes the size from the
            // width and length, which must both be above 0.
            out->paperSize = PRINTER_PAPER_USER;
            out->paperWidth = static_cast<int16_t>(w);
            out->paperLength = static_cast<int16_t>(l);
        }
    }
    return true;
}

bool GetPrinterCaps(const PrinterEntry& printer, const PrinterDevMode& devMode, PrinterCaps* out)
{
    *out = PrinterCaps{};
    if (IsFilePrinter(printer)) {
        FileCaps(devMode, out);
        return true;
    }
    // A queue that is gone by now still gets a page: its job then says why it cannot print.
    const std::string queue = CupsQueueName(printer);
    if (queue.empty())
        return false;
    CupsCaps(queue, devMode, out);
    // The caps were zeroed at the start, so a resolution still at 0 means the queue gave no usable
    // geometry.
    return out->resolutionX > 0;
}

// Sorts printers the same way as GetPrinterCaps, file printers first, so a job and its
// capabilities come from the same kind.
std::unique_ptr<PrinterJob> PrinterJob::Create(const PrinterEntry& printer,
                                               const PrinterDevMode& devMode)
{
    if (IsFilePrinter(printer))
        return CreateFilePrinterJob(devMode);
    const std::string queue = CupsQueueName(printer);
    if (queue.empty())
        return nullptr;
    return CreateCupsPrinterJob(queue, devMode);
}

void SetPrinterFailPageStarts(int count)
{
    // Replaces whatever count was left rather than adding to it; 0 clears it.
    g_failPageStarts = count;
}
