// Shared private pieces of the printer sources: the state that the test hooks and the file
// printer keep, the environment the printer list reads, the paper tables, each printer kind's
// geometry and the jobs each kind makes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <QRect>

#include "platform/Printer.h"

namespace printerinternal
{

extern std::mutex g_mutex;
extern std::atomic<int> g_failPageStarts;

std::string EnvText(const char* name);

struct PaperCodeSize {
    int code;
    int32_t width; // tenths of a millimetre
    int32_t length;
};
// The paper codes every printer knows, with their sizes.
std::span<const PaperCodeSize> PaperCodeSizes();

// Page size in tenths of a millimetre, portrait, from the record.
void PaperTenths(const PrinterDevMode& dm, int32_t* w, int32_t* l);
int32_t TenthsToPixels(int32_t tenths, int dpi);

// Geometry of the file printers.
void FileCaps(const PrinterDevMode& dm, PrinterCaps* caps);
// Where the paper lies on a file printer's device page (its pixels): the page reaches past the
// paper's edges on the overhang and borderless sources and on roll paper, the PDF's page is
// the paper alone.
QRect FileSheet(const PrinterDevMode& dm, const PrinterCaps& caps);

// Geometry of a CUPS queue's page for a record: its own paper and resolution.
void CupsCaps(const std::string& queue, const PrinterDevMode& devMode, PrinterCaps* caps);

std::unique_ptr<PrinterJob> CreateFilePrinterJob(const PrinterDevMode& devMode);
std::unique_ptr<PrinterJob> CreateCupsPrinterJob(const std::string& queue,
                                                 const PrinterDevMode& devMode);

} // namespace printerinternal
