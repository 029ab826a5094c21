// A print job's settings with their printer record in one flat buffer, and back: the settings,
// the printer record without its pointer, then the printer's DEVMODE bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "printing/PrintSettings.h"

// 0, or ERR_NOMEMORY.
int FlattenPrintSettings(const PrintSettings& settings, std::vector<uint8_t>* out);
// Rebuilds the settings with a printer record and DEVMODE of their own (release them with
// FreePrintSettings). ERR_BADFILE for a buffer that is not such a block, ERR_NOMEMORY; `out` is
// left as it was on failure.
int ReadFlatPrintSettings(const uint8_t* data, size_t size, PrintSettings* out);
