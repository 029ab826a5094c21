// The bounded, pausing lookup of a printer by device name.
#include "printing/PrinterLookup.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/Result.h"

// Polls the printer list until an entry's device name equals the given one exactly, then copies
// that entry out and returns at once. Pauses fall only between tries, so 31 tries wait at most 30
// times, and `out` stays untouched on failure.
int LookUpPrinterWaiting(const char* deviceName, PrinterEntry* out,
                         const PrinterLookupPolicy& policy)
{
    if (deviceName == nullptr || deviceName[0] == '\0' || out == nullptr)
        return ERR_PRINTER;
    const int tries = policy.tries < 1 ? 1 : policy.tries;
    for (int i = 0; i < tries; ++i) {
        if (i > 0) {
            if (policy.pause)
                policy.pause();
            else
                std::this_thread::sleep_for(std::chrono::seconds(1));
        }
        std::vector<PrinterEntry> printers;
        // A failed enumeration uses up a try, just like a list without the printer.
        if (!EnumeratePrinters(&printers))
            continue;
        for (const PrinterEntry& p : printers) {
            if (p.deviceName == deviceName) {
                *out = p;
                return 0;
            }
        }
    }
    return ERR_PRINTER;
}
