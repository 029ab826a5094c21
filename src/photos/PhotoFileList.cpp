// Photo file lists, the photo probe, the sort comparison and the photo source set.
#include "photos/PhotoFileList.h"

#include "common/FolderWalk.h"
#include "common/Result.h"
#include "common/Strings.h"
#include "imaging/UtilImageFile.h"
#include "platform/UserFolders.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace
{

// Scans folders for photo files, judges each one and keeps the accepted records in sortable lists.
// A folder walk hands every file to a callback, which filters by extension, steps over files
// already added, and probes the rest by opening them as images; accepted records go into a map
// keyed by path, refused ones are only counted. ExportNew moves that map into a list and empties
// it, so one scan is handed over once. Sorting is separate: the list stamps its entries with a
// kind and direction, which the comparison then reads.
int Order(uint64_t a, uint64_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

int ComparePaths(const char* a, const char* b)
{
    // ASCII case folded first, so "a.jpg" comes before "B.jpg"; names equal but for case
    // then go by their bytes (upper case first).
    for (size_t i = 0;; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        const unsigned char la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
        const unsigned char lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
        // A name that ends first meets its 0 byte here, which is below every other byte, so "a"
        // sorts before "a.jpg".
        if (la != lb) {
            return la < lb ? -1 : 1;
        }
        // The folded bytes are equal at this point, so both names end together and neither is read
        // past its end.
        if (ca == 0) {
            break;
        }
    }
    const int c = std::strcmp(a, b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Days from 1 January 1970 in the Gregorian calendar, negative before it. For 1970-01-01 the
// shifted year is 1969, giving era 4, year of era 369, day of year 306 and day of era 135080; 4 *
// 146097 + 135080 - 719468 is 0.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // The year is taken to begin in March, so the leap day comes last and one formula gives the
    // start of every month.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + int64_t(doe) - 719468;
}

bool IsLeap(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::string WithoutTrailingSeparator(const char* folder)
{
    std::string f = folder ? folder : "";
    // One character is always kept, so the root "/" is not reduced to an empty name.
    while (f.size() > 1 && f.back() == kPathSep) {
        f.pop_back();
    }
    return f;
}

} // namespace

int ComparePhotoFiles(const PhotoFileEntry& a, const PhotoFileEntry& b)
{
    int r;
    // Only b's kind and direction are read, so all entries of one sort must carry the same values,
    // or the order would contradict itself.
    switch (b.sortKind) {
    case PHOTOSORT_PATH:
        r = ComparePaths(a.record.path, b.record.path);
        break;
    case PHOTOSORT_CREATION:
        r = Order(a.record.creationTime.Value(), b.record.creationTime.Value());
        break;
    case PHOTOSORT_DATE:
        r = Order(a.record.sortDate.Value(), b.record.sortDate.Value());
        break;
    case PHOTOSORT_LASTWRITE:
        r = Order(a.record.lastWriteTime.Value(), b.record.lastWriteTime.Value());
        break;
    case PHOTOSORT_SIZE:
        r = Order(a.record.fileSize.Value(), b.record.fileSize.Value());
        break;
    default:
        return 0;
    }
    // The result is negated rather than the sorted list reversed, so entries with equal keys keep
    // their order in a descending sort too.
    return b.descending ? -r : r;
}

int PhotoFileList::Append(const PhotoFileEntry& entry)
{
    try {
        // From an empty list the room asked for goes 32, 64, 128 and so on.
        if (entries_.size() == entries_.capacity()) {
            // Grown by the step at first, then by as much as it holds: a fixed step would copy
            // the whole list every few entries, and a start file or a folder of tens of
            // thousands of photos would take time by the square of its length.
            entries_.reserve(entries_.capacity() +
                             std::max<size_t>(kGrowthStep, entries_.capacity()));
        }
        entries_.push_back(entry);
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    return 0;
}

int PhotoFileList::Append(const PhotoFileRecord& record)
{
    PhotoFileEntry e;
    e.record = record;
    return Append(e);
}

PhotoFileEntry* PhotoFileList::Sort(int kind, int descending)
{
    // Every entry is stamped before sorting starts, because the comparison has no other source for
    // the kind and direction.
    for (PhotoFileEntry& e : entries_) {
        e.sortKind = kind;
        e.descending = descending;
    }
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const PhotoFileEntry& a, const PhotoFileEntry& b) {
                         return ComparePhotoFiles(a, b) < 0;
                     });
    return Entries();
}

int SortKindOfSetting(int thumbnailSortKind)
{
    switch (thumbnailSortKind) {
    case 0:
        return PHOTOSORT_DATE;
    case 1:
        return PHOTOSORT_LASTWRITE;
    default:
        return PHOTOSORT_PATH;
    }
}

int GetSortDescending(const PhotoScanSettings& settings)
{
    // Any other kind is compared by path and stays ascending, whatever the order setting says.
    if (settings.sortKind >= 0 && settings.sortKind <= 2) {
        return settings.sortOrder == 1 ? 0 : 1;
    }
    return 0;
}

int IsSupportedExtension(const char* name, const char* list)
{
    if (!name || !list) {
        return 0;
    }
    const char* dot = FindLastChar(name, '.');
    if (!dot) {
        return 0;
    }
    const char* ext = dot + 1;
    const char* p = list;
    while (const char* end = std::strchr(p, ';')) {
        const size_t len = size_t(end - p);
        // Lengths must match as well, so with the default list "a.JPG" is supported, while
        // "a.tiff" is not matched by the item "tif".
        if (std::strlen(ext) == len && CompareNoCaseN(ext, p, len) == 0) {
            return 1;
        }
        p = end + 1;
    }
    return 0;
}

PhotoRefusal SizeRuleRefusal(int width, int height, int minimumWidth, int minimumHeight)
{
    // Widened to 64 bits so that 80 times a side cannot overflow.
    const int64_t w = width, h = height;
    if (w < minimumWidth || h < minimumHeight) {
        return PhotoRefusal::TooSmall;
    }
    // With a height of 400 the limit is 32000: a width of 31999 passes and 32000 is too narrow.
    // Where the minimums let a side of 0 through, it is refused here.
    return w < 80 * h && h < 80 * w ? PhotoRefusal::None : PhotoRefusal::TooNarrow;
}

bool PassesSizeRule(int width, int height, int minimumWidth, int minimumHeight)
{
    return SizeRuleRefusal(width, height, minimumWidth, minimumHeight) == PhotoRefusal::None;
}

int ExifDateToFileTime(const char* text, FileTime* out)
{
    if (!text) {
        return 0;
    }
    int64_t f[6] = {};
    int field = 0;
    for (const char* p = text; field < 6; ++p) {
        if (*p == '.' || *p == ':' || *p == ' ' || *p == 0) {
            // Each separator closes a field, so fields the text does not reach stay 0:
            // "2024:05:17" is taken as midnight of that day, while a missing month or day fails
            // the range test below.
            ++field;
            if (*p == 0) {
                break;
            }
            continue;
        }
        if (*p >= '0' && *p <= '9') {
            // The cap keeps a long run of digits from overflowing and still lies above every limit
            // tested below, so such a field is refused.
            f[field] = std::min<int64_t>(f[field] * 10 + (*p - '0'), 100000);
        }
    }
    const int64_t year = f[0], month = f[1], day = f[2];
    if (year < 1601 || year > 30827 || month < 1 || month > 12 || day < 1 || f[3] > 23 ||
        f[4] > 59 || f[5] > 59) {
        return 0;
    }
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February gets 29 days in 2000 and 2024 but 28 in 1900, so 1900:02:29 would not pass as a
    // date even without the year limit.
    const int monthDays = kDays[month - 1] + (month == 2 && IsLeap(int(year)) ? 1 : 0);
    if (day > monthDays) {
        return 0;
    }
    const int64_t days = DaysFromCivil(year, unsigned(month), unsigned(day));
    const int64_t seconds = days * 86400 + f[3] * 3600 + f[4] * 60 + f[5];
    *out = FileTime::FromValue(UnixToFileTime(seconds, 0));
    return 1;
}

int ProbePhotoFile(PhotoFileRecord* record, const char* path, const PhotoFileRecord& found,
                   const PhotoScanSettings& settings, PhotoProbeOutcome* outcome)
{
    PhotoProbeOutcome local;
    PhotoProbeOutcome& out = outcome ? *outcome : local;
    // The default refusal is NotAPhoto, so both early returns below report it without setting it.
    out = PhotoProbeOutcome{};
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path, IMAGE_MODE_READ));
    if (!file) {
        return 0;
    }
    ImageInfo info;
    if (file->GetInfo(&info) != 0) {
        return 0;
    }
    out.width = info.width;
    out.height = info.height;
    out.refusal =
        SizeRuleRefusal(info.width, info.height, settings.minimumWidth, settings.minimumHeight);
    // The record has not been touched yet, so a refused file leaves the caller's record as it was;
    // the outcome still carries the picture's size.
    if (out.refusal != PhotoRefusal::None) {
        return 0;
    }
    *record = PhotoFileRecord{};
    record->creationTime = found.creationTime;
    // The last write time stands in first. It remains the sort date for types outside the range
    // below and for photos whose date is missing or invalid.
    record->sortDate = found.lastWriteTime;
    record->lastWriteTime = found.lastWriteTime;
    record->fileSize = found.fileSize;
    CopyString(record->path, sizeof record->path, path);
    const int type = SniffImageFormat(path);
    if (type >= IMAGE_TYPE_JPEG && type <= IMAGE_TYPE_TIFF_EXIF) {
        char date[32] = {};
        FileTime t;
        // The shooting date is local camera time, compared as it stands with UTC file times.
        if (file->GetDateTime(date, sizeof date) == 0 && date[0] && ExifDateToFileTime(date, &t)) {
            record->sortDate = t;
        }
    }
    return 1;
}

int ContinueAlways(void*)
{
    return 1;
}

// ---- PhotoSourceSet -------------------------------------------------------------------------

std::string PhotoSourceSet::Key(const char* path)
{
    return std::string(path ? path : "");
}

namespace
{

// What the walk's callbacks need, passed through their untyped user pointer. It borrows the set's
// members, so it must not outlive the walk.
struct ScanContext {
    size_t folderLength; // the scanned folder's length, without a trailing separator
    PhotoSourceSet* set;
    const PhotoScanSettings* settings;
    std::map<std::string, PhotoFileRecord>* scanned;
    const std::map<std::string, PhotoFileRecord>* added;
    bool* foundAdded;
    PhotoSourceSet::PassedOver* passedOver;
};

void OnFile(const PhotoFileRecord& found, void* user)
{
    auto* ctx = static_cast<ScanContext*>(user);
    // Folders whose names begin with ".." are never scanned.
    for (const char* p = found.path + ctx->folderLength; (p = std::strchr(p, kPathSep));) {
        ++p;
        // A separator must follow, so the test is for folders only: "/p/..x/a.jpg" is dropped
        // under "/p", but a file named "..a.jpg" goes on.
        if (p[0] == '.' && p[1] == '.' && std::strchr(p, kPathSep)) {
            return;
        }
    }
    const char* slash = FindLastChar(found.path, kPathSep);
    const char* name = slash ? slash + 1 : found.path;
    if (!IsSupportedExtension(name, ctx->settings->fileExtension.c_str())) {
        return;
    }
    std::string key(found.path);
    // Tested before the probe, so a known file is neither opened again nor counted as passed over.
    if (ctx->added->count(key)) {
        *ctx->foundAdded = true;
        return;
    }
    PhotoFileRecord record;
    PhotoProbeOutcome outcome;
    if (ProbePhotoFile(&record, found.path, found, *ctx->settings, &outcome)) {
        ctx->scanned->emplace(std::move(key), record);
    } else {
        ctx->passedOver->Count(outcome.refusal);
    }
}

void OnTooLong(const std::string& folder, const char* name, void* user)
{
    auto* ctx = static_cast<ScanContext*>(user);
    if (!IsSupportedExtension(name, ctx->settings->fileExtension.c_str()))
        return;
    // The count is 0 before the increment only for the first such file, so later ones leave the
    // folder name alone.
    if (ctx->passedOver->pathTooLong++ == 0)
        ctx->passedOver->pathTooLongFolder = folder;
}

} // namespace

// Earlier results and the remembered folder are left as they are, so files found here are handed
// over together with those of the last Rescan, when ExportNew is called for that Rescan's folder
// and flag.
int PhotoSourceSet::ScanFolder(const char* folder, bool recursive,
                               const PhotoScanSettings& settings)
{
    // One spelling of the folder, so that "/p/" and "/p" give the same keys.
    const std::string f = WithoutTrailingSeparator(folder);
    ScanContext ctx{f.size(), this, &settings, &scanned_, &added_, &foundAdded_, &passedOver_};
    return WalkFolder(f.c_str(), nullptr, 0, OnFile, &ctx, recursive, OnTooLong) == 0 ? 1 : 0;
}

int PhotoSourceSet::Rescan(const char* folder, bool recursive, const PhotoScanSettings& settings)
{
    scanned_.clear();
    scanFolder_ = WithoutTrailingSeparator(folder);
    scanRecursive_ = recursive;
    foundAdded_ = false;
    passedOver_ = PassedOver{};
    return ScanFolder(folder, recursive, settings);
}

int PhotoSourceSet::IsAlreadyAdded(const char* folder, bool recursive,
                                   const PhotoScanSettings& settings)
{
    Rescan(folder, recursive, settings);
    // A folder holding only refused files gives 0, since no added file was met. The scan is kept,
    // so an ExportNew of the same folder and flag needs no second walk.
    return !added_.empty() && scanned_.empty() && foundAdded_ ? 1 : 0;
}

int PhotoSourceSet::ExportNew(const char* folder, bool recursive, PhotoFileList* list, bool mark,
                              const PhotoScanSettings& settings)
{
    // The settings are not compared: a kept scan reflects those it was made with, and a change of
    // them takes effect with the next Rescan.
    if (scanFolder_.empty() || scanFolder_ != WithoutTrailingSeparator(folder) ||
        scanRecursive_ != recursive) {
        Rescan(folder, recursive, settings);
    }
    const bool any = !scanned_.empty();
    for (const auto& [key, record] : scanned_) {
        // A record the list could not take is not marked either, so a later scan finds it as new
        // again.
        if (list->Append(record) != 0) {
            continue;
        }
        if (mark) {
            added_.emplace(key, record);
        }
    }
    // Forgetting both the result and the folder makes the next call scan afresh; otherwise it
    // would take the emptied result for a current one.
    scanned_.clear();
    scanFolder_.clear();
    return any ? 1 : 0;
}

void PhotoSourceSet::PassedOver::Count(PhotoRefusal why)
{
    switch (why) {
    case PhotoRefusal::NotAPhoto:
        ++notAPhoto;
        break;
    case PhotoRefusal::TooSmall:
        ++tooSmall;
        break;
    case PhotoRefusal::TooNarrow:
        ++tooNarrow;
        break;
    case PhotoRefusal::None:
        break;
    }
}

void PhotoSourceSet::MarkAdded(const PhotoFileRecord& record)
{
    added_.emplace(Key(record.path), record);
}

bool PhotoSourceSet::IsAdded(const char* path) const
{
    return added_.count(Key(path)) != 0;
}

void PhotoSourceSet::RemoveAdded(const char* path)
{
    // The next scan that meets this file treats it as new again.
    added_.erase(Key(path));
}

void PhotoSourceSet::Clear()
{
    added_.clear();
    scanned_.clear();
    scanFolder_.clear();
    passedOver_ = PassedOver{};
}
