// Fuzz target of the mount-table parser and the volume list made from it: any bytes parse, and
// every mount point listed, as a mount or as a card, is one the input itself names.
#include "platform/Volumes.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{

// A sysfs with a removable stick (8:1 is its partition), an SD card that calls itself fixed
// (179:0), a fixed disk (8:16) and an empty reader slot.
std::string FakeSysfs()
{
    namespace fs = std::filesystem;
    static const std::string root =
        "/tmp/kestrova-fuzz-mountinfo-" + std::to_string(::getpid()) + "/sys";
    static bool made = false;
    if (made)
        return root;
    made = true;
    auto disk = [](const std::string& name, int removable, int size) {
        fs::create_directories(root + "/block/" + name);
        std::ofstream(root + "/block/" + name + "/removable") << removable << "\n";
        std::ofstream(root + "/block/" + name + "/size") << size << "\n";
    };
    disk("sdb", 1, 1000);
    disk("mmcblk0", 0, 1000);
    disk("sdb0", 0, 1000);
    disk("sdc", 1, 0);
    fs::create_directories(root + "/block/sdb/sdb1");
    std::ofstream(root + "/block/sdb/sdb1/partition") << "1\n";
    fs::create_directories(root + "/dev/block");
    std::error_code ec;
    fs::create_symlink("../../block/sdb/sdb1", root + "/dev/block/8:1", ec);
    fs::create_symlink("../../block/mmcblk0", root + "/dev/block/179:0", ec);
    fs::create_symlink("../../block/sdb0", root + "/dev/block/8:16", ec);
    std::atexit([] {
        std::error_code e;
        fs::remove_all(fs::path(root).parent_path(), e);
    });
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    VolumeSources sources;
    sources.mounts = ParseMountInfo(input.data(), input.size());
    for (const MountEntry& m : sources.mounts) {
        if (input.find(EscapeMountInfoField(m.mountPoint)) == std::string::npos)
            std::abort();
    }
    sources.sysfs = FakeSysfs();
    for (const RemovableVolume& v : RemovableVolumesOf(sources, true)) {
        if (v.mountPoint.empty()) {
            if (v.hasMedium)
                std::abort(); // only the empty slot has no mount point
            continue;
        }
        bool named = false;
        for (const MountEntry& m : sources.mounts) {
            std::string mp = m.mountPoint;
            while (mp.size() > 1 && mp.back() == '/')
                mp.pop_back();
            named = named || mp == v.mountPoint;
        }
        if (!named)
            std::abort();
    }
    return 0;
}
