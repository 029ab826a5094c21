// Photo file lists: the records of the files to load with their sort keys, the probe that
// accepts a photo file, the extension and date helpers, and the source set that remembers
// which files were added so that adding a folder again brings only its new photos.
#pragma once

#include "common/PhotoFileRecord.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

// The settings the scan and the sort read (the user's settings and the configuration).
struct PhotoScanSettings {
    std::string fileExtension = "jpg;bmp;tif;png;";
    int minimumWidth = 321;  // MinimumThumbnailSizeX
    int minimumHeight = 321; // MinimumThumbnailSizeY
    int sortKind = 0;        // ThumbnailSortKind: 0 shooting date, 1 last write, 2 path
    int sortOrder = 0;       // ThumbnailSortOrder: 1 ascending, else descending
};

// Comparison kinds.
constexpr int PHOTOSORT_PATH = 0;
constexpr int PHOTOSORT_CREATION = 1;
constexpr int PHOTOSORT_DATE = 2;
constexpr int PHOTOSORT_LASTWRITE = 3;
constexpr int PHOTOSORT_SIZE = 4;

struct PhotoFileEntry {
    PhotoFileRecord record;
    int sortKind = 0;
    int descending = 0;
};

// -1, 0 or 1 by the kind and direction stored in b. Equal keys (and any unknown kind)
// compare as 0, so the comparison is a strict ordering.
int ComparePhotoFiles(const PhotoFileEntry& a, const PhotoFileEntry& b);

class PhotoFileList
{
  public:
    static constexpr int kGrowthStep = 32;

    // 0, or ERR_NOMEMORY with the list unchanged.
    int Append(const PhotoFileEntry& entry);
    int Append(const PhotoFileRecord& record);
    // Stores kind and direction into every entry and sorts them; entries with equal keys keep
    // the order in which they were appended. Returns the entry array.
    PhotoFileEntry* Sort(int kind, int descending);
    int Count() const { return int(entries_.size()); }
    int Capacity() const { return int(entries_.capacity()); }
    PhotoFileEntry* Entries() { return entries_.empty() ? nullptr : entries_.data(); }
    const PhotoFileEntry& operator[](int i) const { return entries_[size_t(i)]; }

  private:
    std::vector<PhotoFileEntry> entries_;
};

// The comparison kind of ThumbnailSortKind: 0 by shooting date, 1 by last write, 2 by path;
// any other value by path.
int SortKindOfSetting(int thumbnailSortKind);
// 1 for a descending sort: for ThumbnailSortKind 0 to 2 unless ThumbnailSortOrder is 1.
int GetSortDescending(const PhotoScanSettings& settings);

// 1 when the text after the last '.' equals, without ASCII case, an item of the list that is
// ended by ';' (an item without its ';' is never compared).
int IsSupportedExtension(const char* name, const char* fileExtensionList);
// Why a file is not taken as a photo.
enum class PhotoRefusal {
    None,      // taken
    NotAPhoto, // it does not open, or its size cannot be read, as a picture
    TooSmall,  // a side below the minimum size
    TooNarrow, // one side 80 times the other or more
};
// The width and height test of every photo source: both sides at least the minimums and
// neither 80 times the other or more. A picture that fails both counts as too small.
PhotoRefusal SizeRuleRefusal(int width, int height, int minimumWidth, int minimumHeight);
bool PassesSizeRule(int width, int height, int minimumWidth, int minimumHeight);
// Year, month, day, hour, minute and second split at '.', ':' and blanks. 0 when the text
// does not give a valid date and time (so "0000:00:00 00:00:00" sorts by its file date).
int ExifDateToFileTime(const char* text, FileTime* out);
// What the probe found: why the file was refused, and the picture's size when it was read.
struct PhotoProbeOutcome {
    PhotoRefusal refusal = PhotoRefusal::NotAPhoto;
    int width = 0;
    int height = 0;
};
// 1 and the record filled (times and size from `found`, the walk's record of the file, the
// sort date from the EXIF date when there is one) when the file opens as an image that passes
// the size rule; else 0. `outcome`, when given, tells why.
int ProbePhotoFile(PhotoFileRecord* record, const char* path, const PhotoFileRecord& found,
                   const PhotoScanSettings& settings, PhotoProbeOutcome* outcome = nullptr);
// The continue callback that always goes on.
int ContinueAlways(void* user);

// Remembers the files loaded into the photo list and the result of the last scan. Paths are
// the keys as they stand: on Linux two names that differ only in case are two photos. Not
// locked: while a loader run marks its files here, the panel leaves the set alone.
class PhotoSourceSet
{
  public:
    // Empties the last scan, remembers folder and flag and scans. 0 when the folder cannot be
    // listed, else 1.
    int Rescan(const char* folder, bool recursive, const PhotoScanSettings& settings);
    // Adds to the last scan. 0 when the folder cannot be listed, else 1.
    int ScanFolder(const char* folder, bool recursive, const PhotoScanSettings& settings);
    // Rescans; 1 when files were added before, the scan found nothing new and met one of them.
    int IsAlreadyAdded(const char* folder, bool recursive, const PhotoScanSettings& settings);
    // Appends the new files of the folder (the last scan when it was of the same folder and
    // flag) to `list` in key order; with `mark` they are also entered as added. 0 when there
    // was nothing to hand over, else 1.
    int ExportNew(const char* folder, bool recursive, PhotoFileList* list, bool mark,
                  const PhotoScanSettings& settings);
    // The files of the last scan that were not taken, by reason: they are never in the scan's
    // result, so they are counted here (again by every rescan).
    struct PassedOver {
        int notAPhoto = 0;
        int tooSmall = 0;
        int tooNarrow = 0;
        // Photos a full list could not take (the loader counts them).
        int listFull = 0;
        // Photo files whose full paths are longer than a record holds, and the folder of the
        // first of them.
        int pathTooLong = 0;
        std::string pathTooLongFolder;
        int Total() const { return notAPhoto + tooSmall + tooNarrow + listFull + pathTooLong; }
        void Count(PhotoRefusal why);
        void Add(const PassedOver& other)
        {
            notAPhoto += other.notAPhoto;
            tooSmall += other.tooSmall;
            tooNarrow += other.tooNarrow;
            listFull += other.listFull;
            pathTooLong += other.pathTooLong;
            if (pathTooLongFolder.empty())
                pathTooLongFolder = other.pathTooLongFolder;
        }
    };
    const PassedOver& LastScanPassedOver() const { return passedOver_; }
    // Enters a loaded file (an existing key keeps its record).
    void MarkAdded(const PhotoFileRecord& record);
    bool IsAdded(const char* path) const;
    void RemoveAdded(const char* path);
    void Clear();

    size_t AddedCount() const { return added_.size(); }
    size_t ScannedCount() const { return scanned_.size(); }
    bool FoundAdded() const { return foundAdded_; }

  private:
    static std::string Key(const char* path);

    std::map<std::string, PhotoFileRecord> added_;
    std::map<std::string, PhotoFileRecord> scanned_;
    std::string scanFolder_;
    bool scanRecursive_ = false;
    bool foundAdded_ = false;
    PassedOver passedOver_;
};
