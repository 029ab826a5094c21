// A machine's volumes in a temporary folder: a mount table and a sysfs tree that the volume
// list reads through its seams, with real folders as mount points. Header-only, so that the
// photo-device tests build the same machine.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Volumes.h"
#include "support/TempDir.h"

class VolumeFixture
{
  public:
    VolumeFixture() : root_(CanonicalPath(dir_.Path())) {}

    // Canonical, without a trailing '/'.
    const std::string& Root() const { return root_; }

    // A whole disk in sysfs/block with its flag and size in sectors.
    void Disk(const std::string& name, int removable, long long size)
    {
        const std::string d = Sys("block/" + name);
        std::filesystem::create_directories(d);
        WriteText(d + "/removable", std::to_string(removable) + "\n");
        WriteText(d + "/size", std::to_string(size) + "\n");
    }
    // The block device number of a partition of a disk, or of the disk itself (part empty).
    void Device(unsigned major, unsigned minor, const std::string& disk,
                const std::string& part = "")
    {
        std::string target = "../../block/" + disk;
        if (!part.empty()) {
            const std::string p = Sys("block/" + disk + "/" + part);
            std::filesystem::create_directories(p);
            WriteText(p + "/partition", "1\n");
            target += "/" + part;
        }
        std::filesystem::create_directories(Sys("dev/block"));
        std::filesystem::create_symlink(
            target, Sys("dev/block/" + std::to_string(major) + ":" + std::to_string(minor)));
    }
    // A folder below the root (made when missing); returns its path.
    std::string Folder(const std::string& relative) const
    {
        const std::string p = root_ + "/" + relative;
        std::filesystem::create_directories(p);
        return p;
    }
    // A line of the mount table; the mount point as it stands (not made).
    void Mount(unsigned major, unsigned minor, const std::string& mountPoint,
               const std::string& fsType, const std::string& source, const std::string& root = "/")
    {
        table_ += std::to_string(20 + lines_) + " 1 " + std::to_string(major) + ":" +
                  std::to_string(minor) + " " + EscapeMountInfoField(root) + " " +
                  EscapeMountInfoField(mountPoint) +
                  " rw,relatime shared:" + std::to_string(lines_) + " - " + fsType + " " + source +
                  " rw\n";
        ++lines_;
    }
    // Writes the table and points the seams at the fixture for the fixture's lifetime.
    void Apply()
    {
        const std::string table = dir_.Write("mountinfo", table_);
        env_.clear();
        env_.push_back(std::make_unique<ScopedEnv>("KESTROVA_MOUNTINFO", table.c_str()));
        env_.push_back(std::make_unique<ScopedEnv>("KESTROVA_SYSFS", Sys("").c_str()));
        env_.push_back(std::make_unique<ScopedEnv>("KESTROVA_PHOTO_DEVICES", nullptr));
    }

    static void WriteText(const std::string& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

  private:
    std::string Sys(const std::string& relative) const { return root_ + "/sys/" + relative; }

    TempDir dir_;
    std::string root_;
    std::string table_;
    int lines_ = 0;
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// The machine of the card tests: a fixed root, tmpfs, a network share, a USB stick's
// partition, an SD card whose disk says it is fixed, a reader slot without a card and an
// idle loop device. The mount points are real folders.
struct CardMachine {
    std::string stick, card, ram, net, fixed;

    explicit CardMachine(VolumeFixture& fx)
    {
        fx.Disk("sda", 0, 1000000);
        fx.Device(8, 1, "sda", "sda1");
        fx.Disk("sdb", 1, 60000);
        fx.Device(8, 17, "sdb", "sdb1");
        fx.Disk("mmcblk0", 0, 30000);
        fx.Device(179, 1, "mmcblk0", "mmcblk0p1");
        fx.Disk("sdc", 1, 0);
        fx.Device(8, 32, "sdc");
        fx.Disk("loop0", 0, 0);
        fixed = fx.Folder("fixed");
        ram = fx.Folder("ram");
        net = fx.Folder("net");
        stick = fx.Folder("media/u/STICK");
        card = fx.Folder("media/u/SD CARD");
        fx.Mount(8, 1, "/", "ext4", "/dev/sda1");
        fx.Mount(0, 22, ram, "tmpfs", "tmpfs");
        fx.Mount(0, 48, net, "nfs4", "server:/export");
        fx.Mount(8, 17, stick, "vfat", "/dev/sdb1");
        fx.Mount(179, 1, card, "exfat", "/dev/mmcblk0p1");
        fx.Apply();
    }
};
