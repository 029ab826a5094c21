// What a CUPS queue says of itself, mapped onto the wizard's papers, paper kinds, qualities and
// borderless printing.
#pragma once

#include <string>
#include <vector>

#include "platform/CupsDestination.h"
#include "printing/PrintCapabilities.h"

// The paper type of a size a queue lists (either way round, within a millimetre; the queue's
// 4 x 6 in is the 4x6 the layouts are made for); PAPER_NONE for a size no sheet type is.
int32_t PaperTypeOfQueueSize(int32_t width, int32_t length);

// The paper kind a queue's media type becomes: one of ours where the media type is what that
// kind is (its code, title and picture), else a kind of its own named after the media type.
struct QueueKind {
    int32_t mediaKind = 0;
    std::string title;
    const void* picture = nullptr;
};
QueueKind QueueKindOf(const std::string& mediaType, int index,
                      const std::vector<MediaKeyEntry>& mediaKeys);

// Takes into the tables what the queue lists, each part where it lists any: its papers in its
// order (one row per paper type that the configuration has a title and picture for; the
// borderless and overhang layouts only on papers it has without margins), its media types as
// the paper kinds (up to nine, its default chosen), and its qualities. What it does not list
// stays as the capability file gave it. The model counts as known: the queue described it.
// 1 when the queue listed anything taken, else 0 (the tables unchanged).
int ApplyQueueCapabilities(PrinterCapabilityTables* tables, const CupsDestinationInfo& queue,
                           const std::vector<MediaKeyEntry>& mediaKeys,
                           const std::string& configFolder);
