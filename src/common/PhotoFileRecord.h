// One image file found on disk, as the folder walk hands it to its callback and the photo
// file lists keep it. Times are Windows FILETIME values (100 ns since 1601, UTC) held as
// high word then low word, like the size.
#pragma once

#include <cstdint>

struct FileTime {
    uint32_t high = 0;
    uint32_t low = 0;
    uint64_t Value() const { return (static_cast<uint64_t>(high) << 32) | low; }
    static FileTime FromValue(uint64_t v)
    {
        return FileTime{static_cast<uint32_t>(v >> 32), static_cast<uint32_t>(v)};
    }
};

struct PhotoFileRecord {
    FileTime creationTime;
    FileTime sortDate; // the walk stores the last-access time; the probe the sort date
    FileTime lastWriteTime;
    FileTime fileSize;
    char path[512] = "";
};

// Seconds and nanoseconds since 1970 to a FILETIME value.
inline uint64_t UnixToFileTime(int64_t seconds, int64_t nanoseconds)
{
    return static_cast<uint64_t>((seconds + 11644473600LL) * 10000000LL + nanoseconds / 100);
}
