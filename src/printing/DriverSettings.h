// The calls into the printer-driver settings library: loading it for the printer in use, and
// reading and writing the driver's private settings and ranges through short-lived handles.
#pragma once

#include <cstddef>
#include <cstdint>

#include "printing/PrintSettings.h"

// Loads the library serving `printer` (the default printer when null). 1 loaded, 0 not (none
// for that printer, already loaded, or the file missing).
int LoadDriverSettingsLibrary(const PrinterInfo* printer = nullptr);
int FreeDriverSettingsLibrary();
// The library's path: only ever the install folder's drivers/ folder, and only for printers
// whose driver is the maker's. 1 found, 0 not.
int GetDriverSettingsLibraryPath(const char* driverName, char* out, size_t outSize);
int IsDriverSettingsAvailable(const PrinterInfo* info);
int ReadDriverSettings(PrintSettings* settings, const PrinterInfo* info);
int WriteDriverSettings(PrintSettings* settings, PrinterInfo* info, int markUnsupported,
                        int writePrintMode);
int ApplyDriverMediaSettings(const PrintSettings* settings, const PrinterInfo* info);
int GetDriverMediaFlags(const PrintSettings* settings, const PrinterInfo* info, int* noMargins,
                        int* fullPrint);
int QueryDriverRollFlag(const PrintSettings* settings, const PrinterInfo* info, int* rollFlag);
int GetDriverRangeValue(int32_t* length, const PrinterInfo* info);
int GetDriverInkInfo(uint8_t* buffer, int size, const PrinterInfo* info);
int GetDriverMediaList(uint16_t* buffer, int capacity, const PrinterInfo* info);
int GetDriverPaperCodes(int32_t* list, int capacity, const PrinterInfo* info, int paperSource);
int GetDriverWorkFolder(char* folder, size_t folderSize, const PrinterInfo* info);
