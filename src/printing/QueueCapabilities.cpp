// A CUPS queue's own description taken into the capability tables.
#include "printing/QueueCapabilities.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/Strings.h"

namespace
{

// Sheet sizes of the paper types, hundredths of a millimetre, portrait. The 4x6 layouts are
// made for the 4 x 6 in card with its tear-off margins; a queue lists plain 4 x 6 in paper,
// which the card's prints are fitted onto. Rolls have no size a queue would list.
struct TypeSize {
    int32_t type, width, length;
};
constexpr TypeSize kTypeSizes[] = {
    {PAPER_HAGAKI, 10000, 14800}, {PAPER_A6, 10500, 14800},        {PAPER_4x6, 10160, 15240},
    {PAPER_4x6, 11360, 16440},    {PAPER_A4, 21000, 29700},        {PAPER_A3, 29700, 42000},
    {PAPER_A3N, 32900, 48300},    {PAPER_Panoramic, 21000, 59400}, {PAPER_Letter, 21590, 27940},
    {PAPER_5x8, 12700, 20320},    {PAPER_5x7, 12700, 17780},       {PAPER_100x150, 10000, 15000},
    {PAPER_3_5x5, 8890, 12700},   {PAPER_8x10, 20320, 25400},      {PAPER_11x14, 27940, 35560},
    {PAPER_11x17, 27940, 43180},
};
constexpr int32_t kSizeTolerance = 100;

// The media types that are what one of our paper kinds is.
struct KindName {
    const char* mediaType;
    const char* mediaKey;
};
constexpr KindName kKindNames[] = {
    {"stationery", "PlainPaper"},
    {"photographic-glossy", "PhotoPaper"},
    {"photographic-matte", "MattePaper"},
    {"photographic-film", "PhotoQualityGlossyFilm"},
};
// Codes of the kinds named after a queue's media type: above every code of our media keys.
constexpr int32_t kQueueKindCodes = 2000;

const MediaKeyEntry* FindMediaKey(const std::vector<MediaKeyEntry>& keys, const char* name)
{
    for (const MediaKeyEntry& k : keys)
        if (k.name == name)
            return &k;
    return nullptr;
}

// "photographic-high-gloss" as "Photographic high gloss".
std::string TitleOfMediaType(const std::string& mediaType)
{
    std::string title = mediaType;
    std::replace(title.begin(), title.end(), '-', ' ');
    std::replace(title.begin(), title.end(), '_', ' ');
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z')
        title[0] = static_cast<char>(title[0] - 'a' + 'A');
    return title;
}

} // namespace

int32_t PaperTypeOfQueueSize(int32_t width, int32_t length)
{
    const int32_t w = std::min(width, length), l = std::max(width, length);
    for (const TypeSize& t : kTypeSizes)
        if (std::abs(t.width - w) <= kSizeTolerance && std::abs(t.length - l) <= kSizeTolerance)
            return t.type;
    return PAPER_NONE;
}

QueueKind QueueKindOf(const std::string& mediaType, int index,
                      const std::vector<MediaKeyEntry>& mediaKeys)
{
    QueueKind kind;
    for (const KindName& k : kKindNames) {
        if (mediaType != k.mediaType)
            continue;
        if (const MediaKeyEntry* key = FindMediaKey(mediaKeys, k.mediaKey)) {
            kind.mediaKind = key->mediaKind;
            kind.title = key->title;
            kind.picture = key->picture;
            return kind;
        }
    }
    kind.mediaKind = kQueueKindCodes + index;
    kind.title = TitleOfMediaType(mediaType);
    // The picture of the family the media type belongs to.
    const char* family = mediaType.rfind("photographic", 0) == 0 ? "PhotoPaper"
                         : mediaType.rfind("stationery", 0) == 0 ? "PlainPaper"
                                                                 : nullptr;
    if (const MediaKeyEntry* key = family ? FindMediaKey(mediaKeys, family) : nullptr)
        kind.picture = key->picture;
    return kind;
}

namespace
{

// The queue's papers as rows, in its order; false when it lists none the wizard has.
bool TakePapers(PrinterCapabilityTables* t, const CupsDestinationInfo& q,
                const std::string& configFolder)
{
    std::vector<int32_t> types;
    std::vector<bool> borderless;
    for (const CupsMediaSize& s : q.sizes) {
        const int32_t type = PaperTypeOfQueueSize(s.width, s.length);
        if (type == PAPER_NONE)
            continue;
        const auto it = std::find(types.begin(), types.end(), type);
        if (it == types.end()) {
            types.push_back(type);
            borderless.push_back(s.Borderless());
        } else if (s.Borderless()) {
            borderless[static_cast<size_t>(it - types.begin())] = true;
        }
    }
    std::vector<std::string> names;
    for (int32_t type : types)
        names.push_back(PaperTypeName(type));
    const auto rows = std::make_unique<PrinterCapabilityTables>();
    const int count = ReadPaperSizeRows(configFolder, names, rows.get(), true);
    if (count == 0)
        return false;
    ReleasePrinterCapabilities(t);
    for (int k = 0; k < kPaperSizeRows; ++k) {
        t->paperSizes[k] = PaperSizeEntry{};
        if (k >= count)
            continue;
        PaperSizeEntry& row = t->paperSizes[k];
        row = rows->paperSizes[k];
        rows->paperSizes[k].thumbnail = DibImage{}; // the table takes the picture
        const size_t at = static_cast<size_t>(std::find(types.begin(), types.end(), row.paperType) -
                                              types.begin());
        row.marginKinds = MarginKindBit(0) | MarginKindBit(1);
        if (at < borderless.size() && borderless[at])
            row.marginKinds |= MarginKindBit(2) | MarginKindBit(3);
    }
    t->paperSizeCount = count;
    t->paperSizeIndex = 0;
    bool anyBorderless = false;
    for (int k = 0; k < count; ++k)
        anyBorderless = anyBorderless || PaperTakesMarginKind(t->paperSizes[k], 3);
    t->words.noMarginsAvailable = anyBorderless ? 1 : 0;
    t->words.fullPrintAvailable = 1;
    return true;
}

// The queue's media types as the paper kinds, its default chosen (else the first).
bool TakeKinds(PrinterCapabilityTables* t, const CupsDestinationInfo& q,
               const std::vector<MediaKeyEntry>& mediaKeys)
{
    std::vector<std::string> types;
    for (const std::string& m : q.mediaTypes)
        if (m != "auto" && types.size() < static_cast<size_t>(kPaperKindRows))
            types.push_back(m);
    if (types.empty())
        return false;
    for (auto& row : t->paperKinds)
        row = PaperKindEntry{};
    int chosen = 0;
    for (size_t i = 0; i < types.size(); ++i) {
        QueueKind kind = QueueKindOf(types[i], static_cast<int>(i), mediaKeys);
        // Two media types that are one of our kinds keep apart by the second's own code.
        for (size_t j = 0; j < i; ++j)
            if (t->paperKinds[j].mediaKind == kind.mediaKind)
                kind.mediaKind = kQueueKindCodes + static_cast<int32_t>(i);
        PaperKindEntry& row = t->paperKinds[i];
        row.mediaKind = kind.mediaKind;
        CopyString(row.title, sizeof(row.title), kind.title.c_str());
        row.picture = kind.picture;
        CopyString(row.mediaName, sizeof(row.mediaName), types[i].c_str());
        row.state = 1;
        if (types[i] == q.defaultMediaType)
            chosen = static_cast<int>(i);
    }
    t->paperKinds[chosen].state = 4;
    return true;
}

bool TakeQualities(PrinterCapabilityTables* t, const CupsDestinationInfo& q)
{
    if (q.qualities.empty())
        return false;
    const auto has = [&](int v) {
        return std::find(q.qualities.begin(), q.qualities.end(), v) != q.qualities.end();
    };
    t->options = PrintOptionsOffering(has(CUPS_QUALITY_DRAFT), has(CUPS_QUALITY_NORMAL),
                                      has(CUPS_QUALITY_HIGH));
    return true;
}

} // namespace

int ApplyQueueCapabilities(PrinterCapabilityTables* t, const CupsDestinationInfo& q,
                           const std::vector<MediaKeyEntry>& mediaKeys,
                           const std::string& configFolder)
{
    const bool papers = TakePapers(t, q, configFolder);
    const bool kinds = TakeKinds(t, q, mediaKeys);
    const bool qualities = TakeQualities(t, q);
    if (!papers && !kinds && !qualities)
        return 0;
    t->fromQueue = true;
    t->words.modelKnown = 1;
    t->words.printerClass = 1;
    return 1;
}
