// Camera print orders: reads a card's order file into its header values and print jobs, with
// every image path kept on the card that holds the order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/FileSystem.h"

struct DpofHeader {
    char revision[10];
    char creatorName[129];
    char creatorVersion[7];
    char dateTime[21];
    char userName1[129];
    char userName2[129];
    char userName3[129];
    char address1[5];
    char address2[17];
    char address3[33];
    char address4[33];
    char address5[129];
    char phone1[17];
    char phone2[17];
    char phone3[19];
};

struct DpofImage {
    int32_t format;
    char path[512];
};

// Print types, print sizes and fall-back rules of a job.
constexpr int16_t DPOF_TYPE_OTHER = 0; // MUL or SIZ
constexpr int16_t DPOF_TYPE_STD = 1;
constexpr int16_t DPOF_TYPE_IDX = 2;
constexpr int16_t DPOF_FAL_ABO = 1;
constexpr int16_t DPOF_FAL_DFL = 2;
// Copies a job may ask for; the order's quantity is kept inside this range.
constexpr int16_t kDpofMinQuantity = 1;
constexpr int16_t kDpofMaxQuantity = 99;
// Orders larger than this are refused unread.
constexpr uint64_t kDpofMaxOrderBytes = FsInputCap(FsInputKind::Order);

struct DpofJob {
    int16_t pid;
    int16_t type;
    int16_t quantity;
    int16_t printSize;
    int16_t fallback;
    int32_t sizeGiven;
    int32_t size;
    int32_t imageCount;
    DpofImage* images;
    int32_t trimmed;
    int32_t trimX;
    int32_t trimY;
    int32_t trimWidth;
    int32_t trimHeight;
    int32_t rotated;
    int32_t rotation;
};

struct DpofResult {
    DpofHeader header;
    int32_t jobCount;
    DpofJob* jobs;
};

// The order reader. The jobs and their image arrays belong to the reader: a caller may lower
// a job's imageCount or the jobCount, and Destroy (also run by the destructor) still frees
// everything that Parse made.
class UtilDPOF final
{
  public:
    // path: the order file. The path is made absolute and normalised; the card root is the
    // parent of the order's folder when that folder is "MISC" (any case), else the folder.
    explicit UtilDPOF(const char* orderPath);
    ~UtilDPOF();
    UtilDPOF(const UtilDPOF&) = delete;
    UtilDPOF& operator=(const UtilDPOF&) = delete;

    // 1 when every line was accepted; 0 when the file cannot be read (missing, not a regular
    // file, over kDpofMaxOrderBytes), memory runs out or a line is rejected. Whenever the
    // file was read, *out gets the result (on a rejected line, what was read before it).
    virtual int Parse(DpofResult** out);
    // Frees every job's images and the jobs; safe to call again.
    void Destroy();

    const char* OrderPath() const { return orderPath_; }
    const char* OrderFolder() const { return orderFolder_; }
    const char* CardRoot() const { return cardRoot_; }
    DpofResult* Result() { return &result_; }
    // The line the last Parse stopped on (1 for the first line), 0 when none was rejected.
    int RejectedLine() const { return rejectedLine_; }

  private:
    int SectionStep(const char* name);
    int KeyStep(const char* group, const char* key, const char* value);
    int HeaderKey(const char* group, const char* key, const char* value);
    int JobKey(DpofJob& job, const char* group, const char* key, const char* value);
    int AddImage(DpofJob& job, const char* value);

    DpofResult result_{};
    char orderPath_[512] = {};
    char orderFolder_[512] = {};
    char cardRoot_[512] = {};
    std::string realRoot_;
    int section_ = 0; // 0 none, 1 HDR, 2 JOB
    bool headerSeen_ = false;
    bool inRegion_ = false;
    int32_t jobCapacity_ = 0;
    int32_t jobsMade_ = 0;
    int32_t imageCapacity_ = 0;
    int32_t currentFormat_ = 0;
    int rejectedLine_ = 0;
};

// What "-dpof" names: a card's folder (its MISC/AUTPRINT.MRK, both names matched without
// case) or the order file itself. 1 with the order's path in out, 0 when a folder holds none.
int FindDpofOrderFile(const char* pathOrFolder, char* out, size_t outSize);
// 1 when the card's folder holds an order file from which two bytes can be read.
int HasDpofOrder(const char* cardFolder);

// 1 when path, after every link is resolved, lies inside realRoot (an already resolved
// folder); a path that does not exist yet is judged by the part of it that does.
int DpofPathStaysInside(const std::string& realRoot, const char* path);
// The resolved form of a folder, empty when it cannot be resolved.
std::string DpofRealFolder(const char* folder);
// Opens a file of the order for reading without ever waiting: anything but a regular file
// (a FIFO, a device, a folder) is refused before it is opened, and the opened file must lie
// inside realRoot (when not empty). The descriptor and the file's size, or -1.
int OpenDpofFile(const char* path, const std::string& realRoot, uint64_t* size);
// 1 when an image of the order can be read: a regular file inside realRoot that opens and
// whose first bytes read. Only the header is read, so an image of any size costs the same.
int CanReadDpofImage(const char* path, const std::string& realRoot);
// Test hook: told the resolved path of every file OpenDpofFile opened (null: none).
using DpofOpenHook = std::function<void(const std::string& realPath)>;
void SetDpofOpenHook(DpofOpenHook hook);
