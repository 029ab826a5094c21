// PrinterChange.h - the printer dialog of the paper and layout panels and what a new printer
// brings with it: its record, its driver-settings library and its capability tables.
#pragma once

#include <functional>

class SelectPrinterDlg;
struct PanelContext;

// Shows the printer dialog on the current printer. On OK the chosen printer becomes current:
// the print settings are replaced, its settings library is loaded, and then its capability
// tables are read (they come from that library, so the order matters). Returns true when the
// printer changed, with the wait cursor up for the caller to take down; false when the dialog was cancelled, and nothing changed then.
bool ChooseAnotherPrinter(PanelContext& ctx);

// Tests answer the dialog through this instead of a window nobody can click.
void SetPrinterDialogHook(std::function<int(SelectPrinterDlg&)> hook);
