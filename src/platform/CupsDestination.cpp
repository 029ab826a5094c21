// A CUPS queue's own description through libcups' destination API, and its IPP job.
#include "platform/CupsDestination.h"

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace
{

// Port name prefix that marks a printer entry as a CUPS queue; CupsQueueName cuts it off to get
// the queue's name.
constexpr const char* kQueuePort = "cups:";
// Hundredths of a millimetre a size may differ by and still be the paper asked for.
constexpr int32_t kSizeTolerance = 100;
constexpr int kMostResolution = 1200;
constexpr int kFallbackResolution = 360;
constexpr size_t kMostMessageBytes = 160;

// Papers that print on another where a queue lacks them, tenths of a millimetre: the layouts'
// 4 x 6 in card with its tear-off margins goes on plain 4 x 6 in paper.
struct PaperStandIn {
    int32_t width, length, onWidth, onLength;
};
// Read by ChooseCupsMediaSize after the paper's own size found no match: 113.6 x 164.4 mm then
// goes on 101.6 x 152.4 mm.
constexpr PaperStandIn kPaperStandIns[] = {{1136, 1644, 1016, 1524}};

// Fits a destination from cupsGetNamedDest, which is a list of one; the array of cupsGetDests2
// needs its own count and is freed in ListCupsQueues.
struct DestDeleter {
    void operator()(cups_dest_t* d) const { cupsFreeDests(1, d); }
};
struct InfoDeleter {
    void operator()(cups_dinfo_t* i) const { cupsFreeDestInfo(i); }
};
struct IppDeleter {
    void operator()(ipp_t* i) const { ippDelete(i); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestDeleter>;
using InfoPtr = std::unique_ptr<cups_dinfo_t, InfoDeleter>;
using IppPtr = std::unique_ptr<ipp_t, IppDeleter>;

std::string Quoted(const std::string& queue)
{
    return "\"" + queue + "\"";
}

// A plain IPP keyword: lower-case letters, digits, '-', '_' and '.', starting with a letter,
// at most 255 bytes. Anything else could change the meaning of the option text it goes into.
bool IsPlainKeyword(const char* s)
{
    if (s == nullptr || !(*s >= 'a' && *s <= 'z'))
        return false;
    size_t n = 0;
    // n counts the characters already accepted, so the 256th one, met with n at 255, is refused.
    for (const char* p = s; *p != '\0'; ++p, ++n) {
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
              c == '.') ||
            n >= 255)
            return false;
    }
    return true;
}

// Why a destination could not be had, naming the queue.
std::string MissingReason(const std::string& queue)
{
    // The error text is CUPS's record of its last call, so this has to run straight after the call
    // that failed, before another request replaces it.
    const char* message = cupsLastErrorString();
    const std::string said = message != nullptr && *message != '\0' ? message : "no answer";
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND)
        return "the printer queue " + Quoted(queue) + " is gone: " + said;
    return "the printer queue " + Quoted(queue) + " cannot be reached: " + said;
}

// An empty pointer means the lookup failed; the reason is then written to why, which may be null
// when the caller has no use for it.
DestPtr FindDest(const std::string& queue, std::string* why)
{
    DestPtr dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), nullptr));
    if (!dest && why != nullptr)
        *why = MissingReason(queue);
    return dest;
}

// The queue's own words on its state (why it is paused), asked of the scheduler.
std::string StateMessage(const cups_dest_t* dest)
{
    // The destination's options carry the queue's address for the request. Without it there is
    // nobody to ask and the message stays empty, which the refusal text copes with.
    const char* uri = cupsGetOption("printer-uri-supported", dest->num_options, dest->options);
    if (uri == nullptr)
        return std::string();
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                 "printer-state-message");
    // cupsDoRequest frees the request whether or not it succeeds, so the response alone needs an
    // owner here.
    const IppPtr response(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/"));
    if (!response)
        return std::string();
    ipp_attribute_t* a = ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_TEXT);
    const char* text = a != nullptr ? ippGetString(a, 0, nullptr) : nullptr;
    // The owner's words become a line of a message: one line, of a bounded length, cut
    // between characters.
    std::string line;
    const char* p = text;
    // Control characters, line breaks among them, become blanks. The cast matters where char is
    // signed: without it the bytes of UTF-8 characters would count as below 0x20 and be blanked
    // too.
    for (; p != nullptr && *p != '\0' && line.size() < kMostMessageBytes; ++p)
        line += static_cast<unsigned char>(*p) < 0x20 || *p == 0x7f ? ' ' : *p;
    if (p != nullptr && *p != '\0') {
        // Cut: the character the bound fell in goes whole.
        while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80)
            line.pop_back();
        // The loop above took the continuation bytes, this takes the lead byte. With 159 ASCII
        // letters and then a three-byte character, the bound leaves 159 letters and one lead byte;
        // the lead byte goes and "..." follows the letters. An ASCII ending loses nothing.
        if (!line.empty() && (static_cast<unsigned char>(line.back()) & 0x80) != 0)
            line.pop_back();
        line += "...";
    }
    return line;
}

void ReadState(const cups_dest_t* dest, CupsDestinationInfo* out)
{
    const char* state = cupsGetOption("printer-state", dest->num_options, dest->options);
    const char* accepting =
        cupsGetOption("printer-is-accepting-jobs", dest->num_options, dest->options);
    // A destination that does not report its state counts as idle, and the next line takes a
    // missing accepting flag as yes, so silence does not block printing.
    out->state = state != nullptr ? std::atoi(state) : CUPS_STATE_IDLE;
    out->accepting = accepting == nullptr || std::strcmp(accepting, "false") != 0;
    // The message costs a further request to the scheduler, so it is fetched just for the two
    // conditions that RefusalOf turns into a refusal.
    if (out->state == CUPS_STATE_STOPPED || !out->accepting)
        out->stateMessage = StateMessage(dest);
}

// An empty result means the queue may be used. A queue that is both paused and closed to jobs is
// reported as not accepting, since that test comes first.
std::string RefusalOf(const CupsDestinationInfo& info)
{
    const std::string said = info.stateMessage.empty() ? "" : ": " + info.stateMessage;
    if (!info.accepting)
        return "the printer queue " + Quoted(info.queue) + " does not accept jobs" + said;
    if (info.state == CUPS_STATE_STOPPED)
        return "the printer queue " + Quoted(info.queue) + " is paused" + said;
    return std::string();
}

// Appends to the sizes already in out, so ReadCupsDestination can call it once per flag set.
// Entries the library cannot deliver or that have no positive width and length are skipped.
void AddSizes(cups_dest_t* dest, cups_dinfo_t* dinfo, unsigned flags, CupsDestinationInfo* out)
{
    const int count = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, dinfo, flags);
    for (int i = 0; i < count; ++i) {
        cups_size_t s{};
        if (cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, dinfo, i, flags, &s) == 0 ||
            s.width <= 0 || s.length <= 0)
            continue;
        CupsMediaSize m;
        // A size with an unusable name is kept with an empty one: the matching and the job's
        // media-col work from dimensions and margins, not from the name.
        m.name = IsPlainKeyword(s.media) ? s.media : "";
        m.width = s.width;
        m.length = s.length;
        m.left = std::max(s.left, 0);
        m.right = std::max(s.right, 0);
        m.top = std::max(s.top, 0);
        m.bottom = std::max(s.bottom, 0);
        // Two entries are the same when size and four margins agree, whatever their names, and the
        // first one's name stays. The same paper with other margins remains a separate entry,
        // which keeps the borderless variant beside the normal one.
        const bool known = std::any_of(out->sizes.begin(), out->sizes.end(), [&](const auto& o) {
            return o.width == m.width && o.length == m.length && o.left == m.left &&
                   o.right == m.right && o.top == m.top && o.bottom == m.bottom;
        });
        if (!known)
            out->sizes.push_back(m);
    }
}

// Keeps the queue's order and drops repeats and values that are not plain keywords. A null
// attribute, meaning the queue does not report it, gives an empty list.
std::vector<std::string> Keywords(ipp_attribute_t* a)
{
    std::vector<std::string> out;
    for (int i = 0; a != nullptr && i < ippGetCount(a); ++i) {
        const char* k = ippGetString(a, i, nullptr);
        if (IsPlainKeyword(k) && std::find(out.begin(), out.end(), std::string(k)) == out.end())
            out.push_back(k);
    }
    return out;
}

int DotsPerInch(ipp_attribute_t* a, int i)
{
    ipp_res_t units = IPP_RES_PER_INCH;
    int y = 0;
    const int x = ippGetResolution(a, i, &y, &units);
    // Just the horizontal figure is used. Dots per centimetre are multiplied by 2.54 and rounded:
    // 118 gives (118 x 254 + 50) / 100 = 300.
    return units == IPP_RES_PER_CM ? (x * 254 + 50) / 100 : x;
}

} // namespace

std::string CupsQueueRefusal(const CupsDestinationInfo& info)
{
    return RefusalOf(info);
}

std::vector<CupsQueue> ListCupsQueues()
{
    std::vector<CupsQueue> out;
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
        const cups_dest_t& d = dests[i];
        // An instance is a saved set of options for a queue that is listed by itself as well, so
        // skipping instances leaves one entry per queue.
        if (d.instance != nullptr || d.name == nullptr)
            continue;
        const char* model = cupsGetOption("printer-make-and-model", d.num_options, d.options);
        out.push_back({d.name, model != nullptr ? model : "", d.is_default != 0});
    }
    cupsFreeDests(count, dests);
    return out;
}

// The size is in hundredths of a millimetre. On false, out is left as it was, whether the queue,
// its description or a usable default was lacking.
bool CupsDefaultMediaSize(const std::string& queue, CupsMediaSize* out)
{
    DestPtr dest = FindDest(queue, nullptr);
    if (!dest)
        return false;
    const InfoPtr dinfo(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    cups_size_t s{};
    if (!dinfo ||
        cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest.get(), dinfo.get(),
                                CUPS_MEDIA_FLAGS_DEFAULT, &s) == 0 ||
        s.width <= 0 || s.length <= 0)
        return false;
    *out = CupsMediaSize{IsPlainKeyword(s.media) ? s.media : "",
                         s.width,
                         s.length,
                         std::max(s.left, 0),
                         std::max(s.right, 0),
                         std::max(s.top, 0),
                         std::max(s.bottom, 0)};
    return true;
}

// A port "cups:Office" gives "Office". An empty string means the printer is not a CUPS queue: it
// prints to a file or its port does not start with the prefix.
std::string CupsQueueName(const PrinterEntry& printer)
{
    if (IsFilePrinter(printer) || printer.portName.rfind(kQueuePort, 0) != 0)
        return std::string();
    return printer.portName.substr(std::strlen(kQueuePort));
}

// False means the queue itself could not be found, with the reason in why; out then holds just the
// queue's name. A paused or closed queue still returns true, and its refusal has to be asked for
// with CupsQueueRefusal.
bool ReadCupsDestination(const std::string& queue, CupsDestinationInfo* out, std::string* why)
{
    *out = CupsDestinationInfo{};
    out->queue = queue;
    DestPtr dest = FindDest(queue, why);
    if (!dest)
        return false;
    // Read before the description is requested, so the state is known even for a queue that
    // describes nothing else.
    ReadState(dest.get(), out);
    const InfoPtr dinfo(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    // A queue that gives no description still prints: it says nothing, that is all.
    if (!dinfo)
        return true;
    // The order counts, because ChooseCupsMediaSize takes the first fitting entry of its kind:
    // sizes from the default set come ahead of those the borderless set adds.
    AddSizes(dest.get(), dinfo.get(), CUPS_MEDIA_FLAGS_DEFAULT, out);
    AddSizes(dest.get(), dinfo.get(), CUPS_MEDIA_FLAGS_BORDERLESS, out);
    // The attributes returned by these two helpers belong to dinfo. They must not be deleted here,
    // and what is needed from them is copied into out before dinfo goes.
    const auto supported = [&](const char* name) {
        return cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest.get(), dinfo.get(), name);
    };
    const auto byDefault = [&](const char* name) {
        return cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest.get(), dinfo.get(), name);
    };
    out->mediaTypes = Keywords(supported("media-type"));
    out->sources = Keywords(supported("media-source"));
    const std::vector<std::string> mediaDefault = Keywords(byDefault("media-type"));
    out->defaultMediaType = mediaDefault.empty() ? "" : mediaDefault.front();
    const std::vector<std::string> sourceDefault = Keywords(byDefault("media-source"));
    out->defaultSource = sourceDefault.empty() ? "" : sourceDefault.front();
    if (ipp_attribute_t* q = supported("print-quality")) {
        for (int i = 0; i < ippGetCount(q); ++i) {
            const int v = ippGetInteger(q, i);
            // Values outside draft to high are dropped, the same range CupsJobOptions is willing
            // to send.
            if (v >= CUPS_QUALITY_DRAFT && v <= CUPS_QUALITY_HIGH &&
                std::find(out->qualities.begin(), out->qualities.end(), v) == out->qualities.end())
                out->qualities.push_back(v);
        }
        std::sort(out->qualities.begin(), out->qualities.end());
    }
    if (ipp_attribute_t* q = byDefault("print-quality"))
        out->defaultQuality = ippGetInteger(q, 0);
    if (ipp_attribute_t* r = supported("printer-resolution")) {
        for (int i = 0; i < ippGetCount(r); ++i) {
            const int dpi = DotsPerInch(r, i);
            if (dpi > 0 && std::find(out->resolutions.begin(), out->resolutions.end(), dpi) ==
                               out->resolutions.end())
                out->resolutions.push_back(dpi);
        }
        // The ascending order is a precondition of ChooseCupsResolution, which takes the last
        // entry as the highest and searches upwards for the best one within its bound.
        std::sort(out->resolutions.begin(), out->resolutions.end());
    }
    if (ipp_attribute_t* r = byDefault("printer-resolution"))
        out->defaultResolution = DotsPerInch(r, 0);
    return true;
}

bool ChooseCupsMediaSize(const CupsDestinationInfo& info, int32_t width, int32_t length,
                         bool borderless, CupsMediaSize* out)
{
    const auto choose = [&](int32_t w, int32_t l) {
        const auto near = [](int32_t a, int32_t b) { return std::abs(a - b) <= kSizeTolerance; };
        const auto fits = [&](const CupsMediaSize& s) {
            // Both orientations count, and each side may be off by 1 mm: a request for 10160 x
            // 15240 accepts 10200 x 15200 as well as 15200 x 10200.
            return (near(s.width, w) && near(s.length, l)) ||
                   (near(s.width, l) && near(s.length, w));
        };
        const CupsMediaSize* withMargins = nullptr;
        const CupsMediaSize* without = nullptr;
        for (const CupsMediaSize& s : info.sizes) {
            if (!fits(s))
                continue;
            if (s.Borderless()) {
                if (without == nullptr)
                    without = &s;
            } else if (withMargins == nullptr) {
                withMargins = &s;
            }
        }
        // A borderless request takes nothing but a borderless size. A normal request prefers a
        // size with margins and falls back to a borderless one if the queue has no other for that
        // paper.
        const CupsMediaSize* chosen = borderless ? without : (withMargins ? withMargins : without);
        if (chosen != nullptr)
            *out = *chosen;
        return chosen != nullptr;
    };
    if (choose(width * 10, length * 10))
        return true;
    for (const PaperStandIn& p : kPaperStandIns) {
        // Here the tolerance of 10 is in tenths, again 1 mm. Orientation is not turned: 1136 x
        // 1644 matches the entry, 1644 x 1136 does not.
        const bool asked = std::abs(width - p.width) <= 10 && std::abs(length - p.length) <= 10;
        if (asked && choose(p.onWidth * 10, p.onLength * 10))
            return true;
    }
    return false;
}

int ChooseCupsResolution(const CupsDestinationInfo& info, int quality, int wanted)
{
    const std::vector<int>& r = info.resolutions;
    if (r.empty())
        return kFallbackResolution;
    // A resolution asked for by the caller wins over quality and default, provided the queue
    // offers it; one above 1200 is still lowered to 1200.
    if (wanted > 0 && std::find(r.begin(), r.end(), wanted) != r.end())
        return std::min(wanted, kMostResolution);
    // High quality takes the highest resolution offered. Other qualities take the queue's default
    // if it is among those offered, else the highest too.
    int chosen = r.back();
    if (quality != CUPS_QUALITY_HIGH && info.defaultResolution > 0 &&
        std::find(r.begin(), r.end(), info.defaultResolution) != r.end())
        chosen = info.defaultResolution;
    if (chosen > kMostResolution) {
        // The highest the queue offers up to the bound, else the bound itself.
        chosen = kMostResolution;
        // Each later match replaces the earlier one, so the largest within the bound remains: 360,
        // 720 and 1440 give 720, while a queue with 2400 alone keeps 1200.
        for (int v : r)
            if (v <= kMostResolution)
                chosen = v;
    }
    return chosen;
}

void CupsPageCaps(const CupsMediaSize& media, int32_t paperWidth, int32_t paperLength,
                  int resolution, bool landscape, PrinterCaps* caps, CupsPagePlacement* placement)
{
    // Hundredths of a millimetre to dots, 2540 to the inch, rounded to the nearest: 10160 at 360
    // dpi gives 1440.
    const auto hundredths = [&](int64_t v) {
        return static_cast<int32_t>((v * resolution + 1270) / 2540);
    };
    // Layout units are 1/360 inch, so 36 of them are 36 dots at 360 dpi and 72 at 720.
    const auto units = [&](int64_t layoutUnits) {
        return static_cast<int32_t>(layoutUnits * resolution / 360);
    };
    int32_t mw = media.width, ml = media.length, pw = paperWidth * 10, pl = paperLength * 10;
    int32_t left = media.left, right = media.right, top = media.top, bottom = media.bottom;
    // Both papers stand the way the page does.
    if ((mw > ml) != landscape)
        std::swap(mw, ml);
    if ((pw > pl) != landscape)
        std::swap(pw, pl);
    // The margins turn with the page: the top edge becomes the left one, right becomes top, bottom
    // becomes right and left becomes bottom. Margins of 300 left, 400 right, 500 top and 1200
    // bottom become 500, 1200, 400 and 300. The old left value is saved because the first
    // assignment overwrites it.
    if (landscape) {
        const int32_t oldLeft = left;
        left = top;
        top = right;
        right = bottom;
        bottom = oldLeft;
    }
    *caps = PrinterCaps{};
    caps->resolutionX = caps->resolutionY = resolution;
    const int32_t paperW = hundredths(pw), paperH = hundredths(pl);
    *placement = CupsPagePlacement{};
    placement->mediaWidth = hundredths(mw);
    placement->mediaHeight = hundredths(ml);
    int32_t paperX = 0, paperY = 0;
    // A borderless page is larger than its paper so that the picture runs over the edges: 36 units
    // on either side, 42 above and 114 - 42 = 72 below. At 360 dpi, 1440 x 2160 paper gives a page
    // of 1512 x 2274, printable throughout, with the paper's corner at 36, 42.
    if (media.Borderless()) {
        paperX = units(36);
        paperY = units(42);
        caps->physicalWidth = paperW + units(72);
        caps->physicalHeight = paperH + units(114);
        caps->horzRes = caps->physicalWidth;
        caps->vertRes = caps->physicalHeight;
    } else {
        caps->physicalWidth = paperW;
        caps->physicalHeight = paperH;
        caps->physicalOffsetX = hundredths(left);
        caps->physicalOffsetY = hundredths(top);
        // The printable area is the requested paper less the media's margins. At least one dot is
        // kept, so margins wider than the paper cannot yield a zero or negative size.
        caps->horzRes = std::max(paperW - caps->physicalOffsetX - hundredths(right), 1);
        caps->vertRes = std::max(paperH - caps->physicalOffsetY - hundredths(bottom), 1);
    }
    if (paperW > 0 && paperH > 0 &&
        (placement->mediaWidth != paperW || placement->mediaHeight != paperH)) {
        const double sx = static_cast<double>(placement->mediaWidth) / paperW;
        const double sy = static_cast<double>(placement->mediaHeight) / paperH;
        // With margins the smaller factor keeps the whole paper on the media; borderless takes the
        // larger one so that no edge stays white. For 1610 x 2330 dots on 1440 x 2160 the factors
        // are about 0.894 and 0.927.
        placement->scale = media.Borderless() ? std::max(sx, sy) : std::min(sx, sy);
    }
    // The paper's middle on the media's middle.
    placement->offsetX = placement->mediaWidth / 2.0 - placement->scale * (paperX + paperW / 2.0);
    // Continuing that example with margins, the width fills the media and offsetX is 0, while
    // offsetY is 1080 - 0.894 x 1165, about 38 dots above and below. A borderless page on its own
    // paper at 360 dpi and scale 1 gets -36 and -42, which puts the overhang outside the sheet.
    placement->offsetY = placement->mediaHeight / 2.0 - placement->scale * (paperY + paperH / 2.0);
}

std::vector<std::pair<std::string, std::string>> CupsJobOptions(const CupsJobRequest& r)
{
    std::vector<std::pair<std::string, std::string>> out;
    const CupsMediaSize& s = r.size;
    // The media is described by its dimensions and margins in hundredths of a millimetre, the unit
    // CupsMediaSize already uses. Sending the margins matters, because they are what tells a
    // borderless size from the normal one of the same paper.
    std::string col = "{media-size={x-dimension=" + std::to_string(s.width) +
                      " y-dimension=" + std::to_string(s.length) + "}";
    col += " media-bottom-margin=" + std::to_string(s.bottom);
    col += " media-left-margin=" + std::to_string(s.left);
    col += " media-right-margin=" + std::to_string(s.right);
    col += " media-top-margin=" + std::to_string(s.top);
    // The type is pasted into the collection's text, where a blank, brace or equals sign would be
    // read as syntax. A value that is no plain keyword, the empty one included, is left out.
    if (IsPlainKeyword(r.mediaType.c_str()))
        col += " media-type=" + r.mediaType;
    col += "}";
    out.emplace_back("media-col", col);
    // A quality outside the known range is not sent, which leaves the choice to the queue.
    if (r.quality >= CUPS_QUALITY_DRAFT && r.quality <= CUPS_QUALITY_HIGH)
        out.emplace_back("print-quality", std::to_string(r.quality));
    out.emplace_back("copies", std::to_string(std::max(r.copies, 1)));
    return out;
}

// Sends the document behind fd as a single PDF job. On failure why holds the reason and jobId is
// untouched; on success jobId is filled if given. The descriptor is read from its start and stays
// open for the caller.
bool SubmitCupsJob(const CupsJobRequest& request, int fd, std::string* why, int* jobId)
{
    std::string reason;
    DestPtr dest = FindDest(request.queue, &reason);
    if (!dest) {
        *why = reason;
        return false;
    }
    CupsDestinationInfo state;
    state.queue = request.queue;
    // The state is asked for again here, since the queue may have been paused after an earlier
    // look. Refusing before a job exists means there is nothing to cancel.
    ReadState(dest.get(), &state);
    reason = RefusalOf(state);
    if (!reason.empty()) {
        *why = reason;
        return false;
    }
    const InfoPtr dinfo(cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest.get()));
    if (!dinfo) {
        *why = MissingReason(request.queue);
        return false;
    }
    cups_option_t* options = nullptr;
    int count = 0;
    // cupsAddOption may move the array and returns the new count, so both have to be carried from
    // one call to the next.
    for (const auto& [name, value] : CupsJobOptions(request))
        count = cupsAddOption(name.c_str(), value.c_str(), count, &options);
    int job = 0;
    const ipp_status_t created = cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest.get(), dinfo.get(), &job,
                                                   request.title.c_str(), count, options);
    // The options have served their purpose once the job is created, and freeing them here covers
    // the failure returns below as well.
    cupsFreeOptions(count, options);
    // Builds the message before cancelling, because the cancel request would replace CUPS's last
    // error. job is still 0 if creation failed, and then there is nothing to cancel.
    const auto refused = [&](const char* what) {
        const char* said = cupsLastErrorString();
        *why = "the printer queue " + Quoted(request.queue) + " " + what +
               (said != nullptr && *said != '\0' ? std::string(": ") + said : std::string());
        if (job > 0)
            cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest.get(), job);
        return false;
    };
    // Statuses up to this one are successes, including those where the queue ignored or replaced
    // an option; a job number is required besides.
    if (created > IPP_STATUS_OK_CONFLICTING || job <= 0)
        return refused("refused the job");
    // The final 1 marks this as the job's last document. HTTP_STATUS_CONTINUE means the server is
    // ready for the data that cupsWriteRequestData sends below.
    if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest.get(), dinfo.get(), job,
                              request.title.c_str(), CUPS_FORMAT_PDF, 0, nullptr,
                              1) != HTTP_STATUS_CONTINUE)
        return refused("did not take the document");
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        // Saved at once, as the CUPS calls that follow may change errno. The document already
        // started has to be finished before the connection can carry the cancel request.
        const int error = errno;
        cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest.get(), dinfo.get());
        cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest.get(), job);
        *why = std::string("the print document cannot be read back: ") + std::strerror(error);
        return false;
    }
    char buffer[65536];
    bool sent = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Zero is the end of the file and thus a complete document; a negative result is a
            // read error and makes the job fail.
            sent = n == 0;
            break;
        }
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, static_cast<size_t>(n)) !=
            HTTP_STATUS_CONTINUE) {
            sent = false;
            break;
        }
    }
    // Finishing is needed after a failed transfer too, since it ends the open request and collects
    // the server's answer. The check below then cancels the job, so a partly sent document is not
    // left in the queue as a good one.
    const ipp_status_t finished =
        cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest.get(), dinfo.get());
    if (!sent || finished > IPP_STATUS_OK_CONFLICTING)
        return refused("did not take the document whole");
    if (jobId != nullptr)
        *jobId = job;
    return true;
}
