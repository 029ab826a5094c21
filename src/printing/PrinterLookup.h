// Finding a printer by its device name when the print server may still be starting: the lookup
// is tried again after a pause, a bounded number of times, as the printer open of the maker's
// driver did while its spooler came up.
#pragma once

#include <functional>

#include "platform/Printer.h"

struct PrinterLookupPolicy {
    int tries = 31;                   // lookups in all
    std::function<void()> pause;      // between two lookups; empty: one second
};

// 0 with the printer's entry, or ERR_PRINTER when no lookup found it.
int LookUpPrinterWaiting(const char* deviceName, PrinterEntry* out,
                         const PrinterLookupPolicy& policy = PrinterLookupPolicy{});
