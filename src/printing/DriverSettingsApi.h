// The C interface of the printer-driver settings library: its six entry points, the item
// numbers and the data and range blocks exchanged with it. Shared by the library and its caller.
#pragma once

#include <cstdint>

#include "platform/Printer.h"

extern "C" {

typedef void* VRDM_HANDLE;

// 0 means success everywhere, except VRDM_GetDevMode with no buffer, which returns the size.
typedef int (*VRDM_OpenFn)(const char* device, const char* port, int mode,
                           const PrinterDevMode* devMode, VRDM_HANDLE* out);
typedef int (*VRDM_CloseFn)(VRDM_HANDLE handle);
typedef int (*VRDM_GetDataFn)(VRDM_HANDLE handle, int item, void* data);
// Simple items (10, 20, 40, 201, 218) take the value itself, block items a pointer.
typedef int (*VRDM_SetDataFn)(VRDM_HANDLE handle, int item, intptr_t valueOrPointer);
typedef int (*VRDM_GetRangeFn)(VRDM_HANDLE handle, int item, void* range);
typedef int (*VRDM_GetDevModeFn)(VRDM_HANDLE handle, PrinterDevMode* buffer);

} // extern "C"

// The file name of the library in the install folder's drivers/ folder.
constexpr const char* kDriverSettingsLibraryName = "vrset32.so";

enum DriverItem : int {
    DRVITEM_COPIES = 10,
    DRVITEM_20 = 20,
    DRVITEM_PAPER = 30,
    DRVITEM_SOURCE = 40,
    DRVITEM_50 = 50,
    DRVITEM_MEDIA = 60,
    DRVITEM_QUALITY = 70,
    DRVITEM_80 = 80,
    DRVITEM_200 = 200,
    DRVITEM_PRINTMODE = 201,
    DRVITEM_ROLLLENGTH = 203,
    DRVITEM_FLAGS204 = 204,
    DRVITEM_FLAGS205 = 205,
    DRVITEM_212 = 212,
    DRVITEM_WORKFOLDER = 213,
    DRVITEM_BESTQUALITY = 214,
    DRVITEM_INK = 217,
    DRVITEM_AUTOCORRECT = 218,
};

// List range of items 40, 60 and 201: asked once with list null (count and element size come
// back), then with a list of count x element size bytes.
struct VrdmShortListRange {
    uint16_t count = 0;
    uint16_t elementSize = 0;
    uint16_t* list = nullptr;
};

// Paper-code range of item 30: four leading words, then the count and the list.
struct VrdmPaperRange {
    uint16_t words[4] = {};
    uint16_t count = 0;
    uint16_t* list = nullptr;
};

// Flag range and flag data of items 204 and 205.
struct VrdmFlagBlock {
    int32_t one = 1;
    int32_t size = 12;
    int32_t flags = 0;
};

// Roll length range of item 203 (tenths of a millimetre).
struct VrdmLengthRange {
    int32_t one = 1;
    int32_t size = 32;
    int32_t maxWidth = 0;
    int32_t unused = 0;
    int32_t minWidth = 0;
    int32_t minLength = 0;
    int32_t count = 0;
    int16_t* list = nullptr;
};

struct VrdmLengthData {
    int32_t one = 1;
    int32_t size = 20;
    int32_t width = 0;
    int32_t length = 0;
    int32_t paperCode = 256;
};

struct VrdmBestRange {
    int32_t one = 1;
    int32_t size = 28;
    int32_t two = 2;
    int32_t six = 6;
    int32_t count = 0;
    int32_t elementSize = 0;
    uint16_t* list = nullptr;
};

struct VrdmBestData {
    int32_t one = 1;
    int32_t size = 20;
    int32_t two = 2;
    int32_t mediaCode = 0;
    int32_t six = 6;
};

// Work folder of item 213: first read with no buffer, then with one of bufferSize bytes; the
// library never writes more than bufferSize bytes, terminator included.
struct VrdmWorkFolder {
    int32_t words[5] = {0, 0, 0, 5, 0};
    uint32_t bufferSize = 0;
    char* buffer = nullptr;
};

// Ink data of item 217: the ink bytes start at byte 24.
constexpr int kVrdmInkBlockSize = 44;
constexpr int kVrdmInkOffset = 24;
