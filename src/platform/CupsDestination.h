// What a CUPS queue says of itself (its paper sizes with and without margins, media types,
// qualities, paper sources, resolutions and whether it takes jobs), the page a chosen paper
// gives on it, and the IPP job that hands it a finished document with the chosen media,
// quality and copies. Plain structs only: the rest of the program never sees libcups.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/Printer.h"

// One paper size the queue lists, with the margins it prints with on that size.
struct CupsMediaSize {
    std::string name;  // the queue's own name of the size ("na_index-4x6_4x6in")
    int32_t width = 0; // hundredths of a millimetre, as the queue lists it
    int32_t length = 0;
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    bool Borderless() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
};

// IPP print qualities.
constexpr int CUPS_QUALITY_DRAFT = 3;
constexpr int CUPS_QUALITY_NORMAL = 4;
constexpr int CUPS_QUALITY_HIGH = 5;
// IPP printer states: a stopped queue is paused and holds its jobs.
constexpr int CUPS_STATE_IDLE = 3;
constexpr int CUPS_STATE_STOPPED = 5;

struct CupsDestinationInfo {
    std::string queue;
    int state = CUPS_STATE_IDLE;
    bool accepting = true;
    std::string stateMessage; // why the queue is paused or refuses jobs, as its owner put it
    std::vector<CupsMediaSize> sizes;
    std::vector<std::string> mediaTypes; // IPP keywords ("photographic-glossy")
    std::string defaultMediaType;
    std::vector<int> qualities; // CUPS_QUALITY_*
    int defaultQuality = 0;
    std::vector<std::string> sources;
    std::string defaultSource;
    std::vector<int> resolutions; // dots per inch, ascending
    int defaultResolution = 0;
    // True when the queue listed anything the wizard can offer from (sizes, media types or
    // qualities); a queue that says nothing is described by our capability files instead.
    bool SaysAnything() const
    {
        return !sizes.empty() || !mediaTypes.empty() || !qualities.empty();
    }
};

// One queue of the scheduler.
struct CupsQueue {
    std::string name;
    std::string makeAndModel;
    bool isDefault = false;
};
// The scheduler's queues (not their instances) in its order; none when it cannot be asked.
std::vector<CupsQueue> ListCupsQueues();
// The queue's name when the printer is a CUPS queue of the printer list, empty otherwise.
std::string CupsQueueName(const PrinterEntry& printer);
// The paper the queue prints on unless told otherwise; false when it names none.
bool CupsDefaultMediaSize(const std::string& queue, CupsMediaSize* out);

// Asks the scheduler what the queue says of itself. False, with a reason that names the queue,
// when the scheduler cannot be reached or does not know the queue. Names and keywords the
// queue gives that are not plain IPP keywords are left out: they become job attributes.
bool ReadCupsDestination(const std::string& queue, CupsDestinationInfo* out, std::string* why);
// Why a queue in this state prints nothing now (paused, or refusing jobs), naming the queue
// and giving its owner's words; empty when it prints.
std::string CupsQueueRefusal(const CupsDestinationInfo& info);

// The queue's size for a paper of `width` x `length` tenths of a millimetre (either way round,
// within a millimetre; the 4 x 6 in card with tear-off margins, 113.6 x 164.4 mm, prints on
// 4 x 6 in paper where the queue has no such card). With `borderless` only a size without
// margins will do; otherwise a size with margins is preferred and one without is taken when
// it is the only one. False when the queue has no such paper.
bool ChooseCupsMediaSize(const CupsDestinationInfo& info, int32_t width, int32_t length,
                         bool borderless, CupsMediaSize* out);

// The resolution a page is drawn at: a positive `wanted` the queue offers; else the highest
// the queue offers for high quality and its default for the others; at most 1200 dots per
// inch, and 360 when the queue names none.
int ChooseCupsResolution(const CupsDestinationInfo& info, int quality, int wanted);

// Where the device page lies on the document's page (the queue's paper), in device pixels:
// a document point is a device point times `scale` plus the offset.
struct CupsPagePlacement {
    int32_t mediaWidth = 0;
    int32_t mediaHeight = 0;
    double scale = 1.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
};

// The device page of the paper the layout is made for (`paperWidth` x `paperLength` tenths of
// a millimetre) printed on a queue's size at a resolution. On a size without margins the page
// reaches past the paper as a borderless driver's does (36 layout units at either side, 42
// above and 72 below) and the paper is cut from its middle; on a size with margins the page
// is the paper and its printable area lies inside the queue's margins. Where the queue's size
// is not quite the layout's paper (the 4 x 6 in card on 4 x 6 in paper) the page is scaled to
// cover the paper (without margins) or to fit on it (with margins), centred. Landscape turns
// the paper and the margins a quarter turn.
void CupsPageCaps(const CupsMediaSize& media, int32_t paperWidth, int32_t paperLength,
                  int resolution, bool landscape, PrinterCaps* caps, CupsPagePlacement* placement);

// What one job asks of the queue.
struct CupsJobRequest {
    std::string queue;
    std::string title;
    CupsMediaSize size;
    std::string mediaType; // empty: the queue's own choice
    int quality = 0;       // CUPS_QUALITY_*, 0: the queue's own choice
    int copies = 1;
};

// The job's attributes as options of the scheduler: media-col (size and margins, media
// type), print-quality and copies. A landscape page needs no attribute: the document's page
// is landscape and the scheduler turns it onto the paper.
std::vector<std::pair<std::string, std::string>> CupsJobOptions(const CupsJobRequest& request);

// Hands the PDF document read from `fd` (from its start) to the queue as one job. False, with
// a reason that names the queue, when the queue is gone, refuses the job or the document did
// not arrive whole; the job is then cancelled, so nothing half-sent prints.
bool SubmitCupsJob(const CupsJobRequest& request, int fd, std::string* why, int* jobId = nullptr);
