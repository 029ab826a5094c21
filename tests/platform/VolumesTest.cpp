// Tests of the removable-volume list: the mount-table parser, which volumes count as cards,
// the test folders, and the drive kinds that follow from the same list.
#include <gtest/gtest.h>

#include <string>

#include "platform/FileSystem.h"
#include "platform/VolumeFixture.h"
#include "platform/Volumes.h"

namespace
{

// Each row is parsed as a table of its own, so a row that breaks a rule must give an empty list,
// not an entry with gaps.
TEST(Volumes, MountTableLinesAreReadOrSkippedWhole)
{
    struct Case {
        const char* line;
        bool kept;
        const char* mountPoint;
        const char* fsType;
    };
    // The kept rows have one, none and three optional fields before the "-", so the type has to be
    // found from that mark and not by a fixed position. Escapes are octal: \040 is 32, a space,
    // and \134 is 92, a backslash, which turns MY\040CARD\134x into "MY CARD\x". The second row
    // also shows that the options after the source may be absent.
    const Case cases[] = {
        {"36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue", true,
         "/mnt2", "ext3"},
        {"36 35 8:17 / /media/u/MY\\040CARD\\134x rw - vfat /dev/sdb1", true, "/media/u/MY CARD\\x",
         "vfat"},
        {"36 35 0:22 / /run rw shared:1 shared:2 propagate_from:3 - tmpfs tmpfs rw", true, "/run",
         "tmpfs"},
        {"36 35 8:1 / /a rw ext4 /dev/sda1 rw", false, "", ""},        // no "-"
        {"36 35 8:1 / /a rw -", false, "", ""},                        // nothing after it
        {"36 35 8x1 / /a rw - ext4 /dev/sda1 rw", false, "", ""},      // bad device number
        {"36 35 8:1 / /a\\041 rw - ext4 /dev/sda1 rw", false, "", ""}, // a stray backslash
        {"36 35 8:1 / relative rw - ext4 /dev/sda1 rw", false, "", ""},
        {"36 35 8:1 / /a\tb rw - ext4 /dev/sda1 rw", false, "", ""}, // a raw tab
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(c.line) + "\n";
        const auto mounts = ParseMountInfo(text.data(), text.size());
        ASSERT_EQ(mounts.size(), c.kept ? 1u : 0u) << c.line;
        if (c.kept) {
            EXPECT_EQ(mounts[0].mountPoint, c.mountPoint);
            EXPECT_EQ(mounts[0].fsType, c.fsType);
            // Escaping the parsed mount point must give back the field as the line has it; the
            // spaces on both sides make the match cover the whole field.
            const std::string written = " " + EscapeMountInfoField(mounts[0].mountPoint) + " ";
            EXPECT_NE(std::string(c.line).find(written), std::string::npos) << c.line;
        }
    }
    const std::string two = "1 0 8:1 / / rw - ext4 a rw\n2 1 8:2 / /x rw - ext4 b rw";
    const auto mounts = ParseMountInfo(two.data(), two.size());
    ASSERT_EQ(mounts.size(), 2u) << "the last line needs no new line";
    EXPECT_EQ(mounts[1].major, 8u);
    EXPECT_EQ(mounts[1].minor, 2u);
    // Both "/" and "/x" hold /x/y, and the deeper mount wins. /xy merely begins with the same
    // letters as /x, so it belongs to "/".
    EXPECT_EQ(MountHolding(mounts, "/x/y")->source, "b");
    EXPECT_EQ(MountHolding(mounts, "/xy")->source, "a") << "a mount point ends at a '/'";
}

TEST(Volumes, TheStickTheCardAndTheSlotAreTheRemovableVolumes)
{
    VolumeFixture fx;
    // The constructor fills fx and ends with Apply, so the list can be read from here on. The
    // seams stay set as long as fx lives.
    const CardMachine m(fx);
    const auto volumes = ListRemovableVolumes();
    // The fixed disk sda, the tmpfs, the network share and the idle loop0 must stay out.
    ASSERT_EQ(volumes.size(), 3u);
    // In order of mount point, the slot without one last.
    EXPECT_EQ(volumes[0].mountPoint, m.card);
    // The label is the last part of the mount point. The card comes before the stick because "SD"
    // sorts before "ST".
    EXPECT_EQ(volumes[0].label, "SD CARD");
    EXPECT_EQ(volumes[0].device, "mmcblk0") << "an SD disk counts whatever its flag says";
    EXPECT_TRUE(volumes[0].hasMedium);
    EXPECT_EQ(volumes[1].mountPoint, m.stick);
    // The fixture writes the removable flag in the folder of sdb only, so for sdb1 it must be
    // looked up on the disk.
    EXPECT_EQ(volumes[1].device, "sdb") << "a partition has its disk's flag";
    EXPECT_EQ(volumes[2].mountPoint, "");
    // This disk has the removable flag, a size of 0 and no line in the mount table, which makes it
    // a slot without a medium.
    EXPECT_EQ(volumes[2].device, "sdc");
    EXPECT_FALSE(volumes[2].hasMedium);

    // The drive kinds come from the same list.
    const std::string photo = fx.Folder("media/u/STICK/DCIM");
    struct Case {
        std::string path;
        DriveKind want;
    };
    // A path takes the kind of the mount that holds it: photo lies below the stick, and m.fixed
    // has no mount of its own and falls to "/" on sda1. The last path does not exist and stays
    // Unknown, although "/" would hold it by name.
    const Case kinds[] = {
        {photo, DriveKind::Removable}, {m.card, DriveKind::Removable},
        {m.ram, DriveKind::RamDisk},   {m.net, DriveKind::Remote},
        {m.fixed, DriveKind::Fixed},   {fx.Root() + "/media/u/none", DriveKind::Unknown},
    };
    for (const Case& c : kinds)
        EXPECT_EQ(FsDriveKind(c.path.c_str()), c.want) << c.path;
}

TEST(Volumes, RootHomeAndInstallVolumesAreNeverCards)
{
    VolumeFixture fx;
    // Every disk is removable: a system started from a stick.
    fx.Disk("sdb", 1, 60000);
    // Root, home and install folder each get a partition of sdb, while the real card is on sdd.
    // Going by the flag alone would list all five mounts.
    fx.Device(8, 17, "sdb", "sdb1");
    fx.Device(8, 18, "sdb", "sdb2");
    fx.Device(8, 19, "sdb", "sdb3");
    fx.Disk("sdd", 1, 60000);
    fx.Device(8, 49, "sdd", "sdd1");
    const std::string home = fx.Folder("home");
    const std::string opt = fx.Folder("opt");
    const std::string bind = fx.Folder("media/bind");
    const std::string card = fx.Folder("media/card");
    fx.Mount(8, 17, "/", "ext4", "/dev/sdb1");
    fx.Mount(8, 18, home, "ext4", "/dev/sdb2");
    fx.Mount(8, 19, opt, "ext4", "/dev/sdb3");
    // The device number 8:17 is that of "/", with /srv as the mounted part, so this mount can be
    // told from a card by its device but not by its path.
    fx.Mount(8, 17, bind, "ext4", "/dev/sdb1", "/srv");
    fx.Mount(8, 49, card, "vfat", "/dev/sdd1");
    fx.Apply();
    // Both variables name folders below the mount points that the test does not create, so the
    // volumes must be found through the mount that holds each path.
    ScopedEnv homeEnv("HOME", (home + "/u").c_str());
    ScopedEnv install("KESTROVA_INSTALL_DIR", (opt + "/kestrova").c_str());
    const auto volumes = ListRemovableVolumes();
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].mountPoint, card);
    EXPECT_EQ(FsDriveKind(home.c_str()), DriveKind::Fixed);
    EXPECT_EQ(FsDriveKind(bind.c_str()), DriveKind::Fixed) << "the root device, mounted again";
}

TEST(Volumes, TestFoldersStandForCardsAndAMissingOneForAnEmptySlot)
{
    TempDir dir;
    // The paths are made canonical before they enter the list, so a link in the temporary folder's
    // path cannot upset the comparisons.
    const std::string a = CanonicalPath(dir.Path()) + "/a";
    const std::string b = CanonicalPath(dir.Path()) + "/b";
    dir.Write("a/DCIM/x.jpg", "x");
    dir.Write("b/y.txt", "y");
    // The list splits into b, "a/", an empty entry, "relative" and "a-missing". The empty and the
    // relative entry are dropped, and the other three come back sorted, not in the order given.
    const std::string list = b + ":" + a + "/::relative:" + a + "-missing";
    ScopedEnv env("KESTROVA_PHOTO_DEVICES", list.c_str());
    const auto volumes = ListRemovableVolumes();
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_EQ(volumes[0].mountPoint, a) << "without the trailing '/'";
    EXPECT_EQ(volumes[0].label, "a");
    EXPECT_TRUE(volumes[0].hasMedium);
    EXPECT_EQ(volumes[1].mountPoint, a + "-missing");
    EXPECT_FALSE(volumes[1].hasMedium);
    EXPECT_EQ(volumes[2].mountPoint, b);
    EXPECT_EQ(FsDriveKind((a + "/DCIM/x.jpg").c_str()), DriveKind::Removable);
    // The parent of the test folders must not become removable through them. Its actual kind
    // depends on the machine, so only that one is ruled out.
    EXPECT_NE(FsDriveKind(dir.Path().c_str()), DriveKind::Removable);
}

} // namespace
