// The removable volumes that may hold a camera's or card reader's photos: the mount table joined
// with the block devices' removable flags, plus the empty reader slots. One list serves the
// photo-device library and the drive kinds, so both agree on what a card is.
//
// Where the facts come from (each can be moved for tests):
//   KESTROVA_MOUNTINFO      the mount table (default /proc/self/mountinfo)
//   KESTROVA_SYSFS          the sysfs root (default /sys)
//   KESTROVA_PHOTO_DEVICES  ':'-separated folders that stand for mounted cards; when set, they
//                           are the whole list and the mount table is not asked. A listed
//                           folder that does not exist is an empty slot.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One line of the mount table.
struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;       // the folder of the file system that is mounted ("/" for all of it)
    std::string mountPoint; // with the table's octal escapes decoded
    std::string fsType;
    std::string source;
};

// The lines of mountinfo text that have every field; any other line is skipped, and so is a
// line whose text fields hold a raw tab or a backslash that is not one of the table's four
// escapes (\040 blank, \011 tab, \012 new line, \134 backslash).
std::vector<MountEntry> ParseMountInfo(const char* text, size_t size);
// A text field as the table writes it: the four escapes put back.
std::string EscapeMountInfoField(const std::string& field);

struct RemovableVolume {
    std::string mountPoint; // where the medium is, without a trailing '/'; empty for a slot
                            // that only the block devices know
    std::string label;      // the mount folder's name: desktop mounters name it after the label
    std::string device;     // the disk's name in sysfs ("sdb", "mmcblk0"); empty for a test folder
    unsigned major = 0;     // the mounted block device (0 for a test folder or a slot)
    unsigned minor = 0;
    bool hasMedium = true; // false: an empty slot
};

// Facts a list is made from; ReadVolumeSources gathers them from the seams or the system.
struct VolumeSources {
    bool testFolders = false;            // KESTROVA_PHOTO_DEVICES was set
    std::vector<std::string> folders;    // its folders
    std::vector<MountEntry> mounts;      // the mount table
    std::string sysfs;                   // the sysfs root, no trailing '/'
    std::vector<std::string> neverCards; // paths whose volumes are never cards (home, install)
};
VolumeSources ReadVolumeSources();

// The volumes in order of mount point, the slots without a mount point last (by device name).
// Never a card: the root file system and any volume holding one of neverCards. emptySlots
// adds the removable disks without a medium.
std::vector<RemovableVolume> RemovableVolumesOf(const VolumeSources& sources, bool emptySlots);
std::vector<RemovableVolume> ListRemovableVolumes();

// The mount whose mount point is the longest one that contains path (a canonical path);
// among equal mount points the later line wins, as it is stacked over the earlier ones.
const MountEntry* MountHolding(const std::vector<MountEntry>& mounts, const std::string& path);
// True when path, or the folder it names, lies on one of the volumes.
bool IsOnVolume(const std::vector<RemovableVolume>& volumes, const std::string& path);
// The path with symbolic links resolved when it exists, else as given; no trailing '/'.
std::string CanonicalPath(const std::string& path);
