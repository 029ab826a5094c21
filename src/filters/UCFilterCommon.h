// Checks and row loops that several per-pixel filters share.
#pragma once

#include "filters/UCFilter.h"

#include <cstddef>

// The lines and pixels a job's rows may touch: a destination band may hold fewer of either
// than the source, and nothing is written past it. 2113 when the formats differ (the rows are
// stepped with the source's pixel size), 2106 without pixels.
UCResult UCJobExtent(const UCFilterJob& job, int* lines, int* width);

// Maps the R, G, B (or grey) samples of every row through lookup tables of the sample size,
// channelEntries apart (0: one table for all channels), reporting progress after each row;
// 2107 when the progress answer cancels.
UCResult UCMapRowsThroughTables(UCFilter& filter, const UCFilterJob& job, const void* tables,
                                size_t channelEntries);

// Starts a filter's description: cleared, with its name, class words, accepted formats and
// overlap.
void UCStartInfo(UCFilterInfo* info, const char* name, int classWord1, int classWord2, int formats,
                 int overlap = 0);
