// Drive kinds and free disk space of the volume that holds a path.
#pragma once

#include <cstdint>

constexpr int DRIVEKIND_UNKNOWN = 0;
constexpr int DRIVEKIND_REMOVABLE = 2; // removable media and optical discs
constexpr int DRIVEKIND_FIXED = 3;
constexpr int DRIVEKIND_REMOTE = 4;
constexpr int DRIVEKIND_RAMDISK = 5;

int GetDriveKind(const char* path);
// Total size and the bytes available to this user on the volume of path (or its nearest
// existing parent). 0 or ERR_DISKQUERY.
int GetDiskSpace(const char* path, uint64_t* total, uint64_t* available);
// The same figures split into high and low 32-bit words; "free" is the bytes available to
// this user, not the volume's total free bytes, so quotas and reserved blocks count.
int GetDiskSpace(const char* path, uint32_t* totalHigh, uint32_t* totalLow, uint32_t* freeHigh,
                 uint32_t* freeLow);
