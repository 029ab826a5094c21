// Drive kinds and free disk space, from the platform file layer.
#include "common/Drives.h"

#include "common/Result.h"
#include "platform/FileSystem.h"

int GetDriveKind(const char* path)
{
    // The platform's value passes through by number, so callers can compare it with the DRIVEKIND_
    // constants only while both number the kinds alike.
    return static_cast<int>(FsDriveKind(path));
}

int GetDiskSpace(const char* path, uint64_t* total, uint64_t* available)
{
    return FsDiskSpace(path, total, available) ? 0 : ERR_DISKQUERY;
}

// A null output is skipped, and none is written when the query fails. A total of 5368709120 bytes
// gives high 1 and low 1073741824.
int GetDiskSpace(const char* path, uint32_t* totalHigh, uint32_t* totalLow, uint32_t* freeHigh,
                 uint32_t* freeLow)
{
    uint64_t total = 0, available = 0;
    if (!FsDiskSpace(path, &total, &available))
        return ERR_DISKQUERY;
    if (totalHigh)
        *totalHigh = static_cast<uint32_t>(total >> 32);
    if (totalLow)
        *totalLow = static_cast<uint32_t>(total);
    if (freeHigh)
        *freeHigh = static_cast<uint32_t>(available >> 32);
    if (freeLow)
        *freeLow = static_cast<uint32_t>(available);
    return 0;
}
