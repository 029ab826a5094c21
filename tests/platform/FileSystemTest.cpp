// The file layer: error classes of failed opens, sharing locks that keep a busy file's
// bytes, files that are not files, the bounded reader of outside files, the run-time folders
// held by descriptor, attribute words and entry status, and folder listings.
#include "platform/FileSystem.h"
#include "platform/UserFolders.h"
#include "support/HostileFiles.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

std::string Slurp(const std::string& path)
{
    int fd = FsOpen(path.c_str(), kFsRead, FsCreate::OpenExisting);
    if (fd < 0)
        return "<cannot open>";
    std::string s(256, '\0');
    size_t got = 0;
    FsRead(fd, s.data(), s.size(), &got);
    FsClose(fd);
    s.resize(got);
    return s;
}

TEST(FileSystem, FailedOpensAreClassified)
{
    TempDir dir;
    std::string file = dir.Write("a.jpg", "abc");
    struct Case {
        std::string path;
        int access;
        FsCreate create;
        FsError want;
    };
    const std::vector<Case> cases = {
        {dir.File("missing.jpg"), kFsRead, FsCreate::OpenExisting, FsError::NotFound},
        {dir.File("no/such/x.jpg"), kFsRead, FsCreate::OpenExisting, FsError::FolderMissing},
        {file + "/below", kFsRead, FsCreate::OpenExisting, FsError::FolderMissing},
        {file, kFsWrite, FsCreate::CreateNew, FsError::Exists},
        {dir.Path(), kFsRead, FsCreate::OpenExisting, FsError::Permanent},
        {"", kFsRead, FsCreate::OpenExisting, FsError::NotFound},
    };
    for (const Case& c : cases) {
        FsError e = FsError::None;
        EXPECT_EQ(FsOpen(c.path.c_str(), c.access, c.create, &e), -1) << c.path;
        EXPECT_EQ(e, c.want) << c.path;
    }
    if (::geteuid() != 0) {
        ::chmod(file.c_str(), 0);
        FsError e = FsError::None;
        EXPECT_EQ(FsOpen(file.c_str(), kFsRead, FsCreate::OpenExisting, &e), -1);
        EXPECT_EQ(e, FsError::Permanent);
        ::chmod(file.c_str(), 0644);
    }
}

TEST(FileSystem, BusyFilesKeepTheirBytes)
{
    TempDir dir;
    std::string file = dir.Write("photo.jpg", "precious");

    // A reader holds the file: a writer that would empty it is refused before it empties it.
    int reader = FsOpen(file.c_str(), kFsRead, FsCreate::OpenExisting);
    ASSERT_GE(reader, 0);
    for (FsCreate c : {FsCreate::CreateAlways, FsCreate::TruncateExisting}) {
        FsError e = FsError::None;
        EXPECT_EQ(FsOpen(file.c_str(), kFsWrite, c, &e), -1);
        EXPECT_EQ(e, FsError::Busy);
    }
    // Readers share.
    int second = FsOpen(file.c_str(), kFsRead, FsCreate::OpenExisting);
    EXPECT_GE(second, 0);
    FsClose(second);
    FsClose(reader);
    EXPECT_EQ(Slurp(file), "precious");

    // A writer holds it: readers are busy; once it is gone the write is there.
    int writer = FsOpen(file.c_str(), kFsWrite, FsCreate::CreateAlways);
    ASSERT_GE(writer, 0);
    size_t put = 0;
    ASSERT_TRUE(FsWrite(writer, "new", 3, &put));
    FsError e = FsError::None;
    EXPECT_EQ(FsOpen(file.c_str(), kFsRead, FsCreate::OpenExisting, &e), -1);
    EXPECT_EQ(e, FsError::Busy);
    EXPECT_TRUE(FsClose(writer));
    EXPECT_EQ(Slurp(file), "new");
}

// A device that never ends and a FIFO nobody writes to are refused at the open, at once: no
// read of endless bytes, no wait for a writer. The bounded reader says why in words, and
// refuses a regular file over its kind's cap before it reads a byte of it.
TEST(FileSystem, FilesThatAreNotRegularFilesAreRefusedAtOnce)
{
    for (const HostileFile kind : AllHostileFiles()) {
        SCOPED_TRACE(HostileFileName(kind));
        TempDir dir;
        const std::string path = dir.File("photo.jpg");
        ASSERT_TRUE(PlantHostileFile(path, kind));
        const auto start = std::chrono::steady_clock::now();
        FsError e = FsError::None;
        EXPECT_LT(FsOpen(path.c_str(), kFsRead, FsCreate::OpenExisting, &e), 0);
        EXPECT_EQ(e, FsError::Permanent);
        EXPECT_LT(FsOpenUnlocked(path.c_str(), kFsRead, FsCreate::OpenExisting, &e), 0);
        for (const FsInputKind input : {FsInputKind::Settings, FsInputKind::Definition,
                                        FsInputKind::StartFile, FsInputKind::Layout}) {
            std::string bytes = "old";
            std::string why;
            EXPECT_EQ(FsReadInputFile(path.c_str(), input, &bytes, &why),
                      FsInputResult::NotRegular);
            EXPECT_EQ(why, "not a regular file");
            EXPECT_TRUE(bytes.empty());
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    TempDir dir;
    std::string why;
    std::string bytes;
    EXPECT_EQ(FsReadInputFile(dir.File("none").c_str(), FsInputKind::Settings, &bytes, &why),
              FsInputResult::Missing);
    EXPECT_EQ(FsReadInputFile(dir.Path().c_str(), FsInputKind::Settings, &bytes, &why),
              FsInputResult::NotRegular);
    EXPECT_EQ(why, "a folder, not a file");
    // A sparse file one byte over the cap: refused by its size, never read.
    const std::string big = dir.Write("big.ini", "");
    ASSERT_EQ(::truncate(big.c_str(), off_t(FsInputCap(FsInputKind::Settings) + 1)), 0);
    EXPECT_EQ(FsReadInputFile(big.c_str(), FsInputKind::Settings, &bytes, &why),
              FsInputResult::TooLarge);
    EXPECT_EQ(why, "larger than 1 MB");
    EXPECT_EQ(FsInputRefusal(big.c_str(), FsInputKind::Settings, why),
              "the settings file " + big + " is not read: larger than 1 MB");
    // At the cap it is read whole, and who it was is known.
    ASSERT_EQ(::truncate(big.c_str(), off_t(FsInputCap(FsInputKind::Settings))), 0);
    FsFileIdentity id;
    EXPECT_EQ(FsReadInputFile(big.c_str(), FsInputKind::Settings, &bytes, &why, &id),
              FsInputResult::Read);
    EXPECT_EQ(bytes.size(), FsInputCap(FsInputKind::Settings));
    EXPECT_TRUE(id.known);
    // Deleted only while the name still holds that file.
    const std::string other = dir.Write("other.ini", "x");
    ASSERT_EQ(::rename(other.c_str(), big.c_str()), 0);
    EXPECT_FALSE(FsRemoveFileIfSame(big.c_str(), id));
    EXPECT_EQ(::access(big.c_str(), F_OK), 0);
    EXPECT_EQ(FsReadInputFile(big.c_str(), FsInputKind::Settings, &bytes, &why, &id),
              FsInputResult::Read);
    EXPECT_TRUE(FsRemoveFileIfSame(big.c_str(), id));
    EXPECT_NE(::access(big.c_str(), F_OK), 0);
}

// Temps is swapped for a link to a folder of the user's between the making of a temporary and
// each way the program deletes, renames or writes it: the operation acts in the folder the
// program holds (moved aside now), and the folder the link leads to keeps every byte.
TEST(FileSystem, ARunFolderSwappedForALinkLeadsNothingOutOfIt)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& made, const std::string& temps)> act;
        bool madeStays; // the temporary in the held folder after the act
    } cases[] = {
        {"removing the file",
         [](const std::string& made, const std::string&) {
             EXPECT_TRUE(FsRemoveFile(made.c_str()));
         },
         false},
        {"clearing the folder",
         [](const std::string&, const std::string& temps) {
             EXPECT_EQ(FsRemoveFilesIn(temps.c_str(), [](const char*) { return true; }), 1);
         },
         false},
        {"renaming the file",
         [](const std::string& made, const std::string& temps) {
             EXPECT_TRUE(FsRename(made.c_str(), (temps + "renamed.rgb").c_str()));
         },
         false},
        {"writing the file again",
         [](const std::string& made, const std::string&) {
             const int fd = FsOpen(made.c_str(), kFsWrite, FsCreate::CreateAlways);
             ASSERT_GE(fd, 0);
             size_t put = 0;
             EXPECT_TRUE(FsWrite(fd, "new", 3, &put));
             FsClose(fd);
         },
         true},
        {"making a new file",
         [](const std::string&, const std::string& temps) {
             FsError e = FsError::None;
             EXPECT_LT(
                 FsOpen((temps + "resize000001.rgb").c_str(), kFsWrite, FsCreate::CreateNew, &e), 0)
                 << "never made through the link";
             std::string problem;
             EXPECT_FALSE(FsHoldRunFolder(temps, &problem));
             EXPECT_NE(problem.find("is a symbolic link"), std::string::npos) << problem;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ScopedEnv cache("XDG_CACHE_HOME", dir.File("cache").c_str());
        const std::string temps = GetTempsFolder();
        ASSERT_TRUE(FsIsRunFolder(temps));
        ASSERT_TRUE(EnsureWorkFolder(temps));
        const std::string made = temps + "resize000000.rgb";
        const int fd = FsOpen(made.c_str(), kFsWrite, FsCreate::CreateNew);
        ASSERT_GE(fd, 0);
        FsClose(fd);
        // The user's photos, with a file of the temporary's very name.
        dir.Write("photos/resize000000.rgb", "the user's own bytes");
        dir.Write("photos/renamed.rgb", "kept too");
        dir.Write("photos/album/a.jpg", "a photo");
        const std::string before = FolderDigest(dir.File("photos"));
        const std::string held = dir.File("cache/kestrova/Temps.moved");
        ASSERT_EQ(::rename(dir.File("cache/kestrova/Temps").c_str(), held.c_str()), 0);
        ASSERT_EQ(::symlink(dir.File("photos").c_str(), dir.File("cache/kestrova/Temps").c_str()),
                  0);
        c.act(made, temps);
        EXPECT_EQ(FolderDigest(dir.File("photos")), before);
        EXPECT_EQ(::access((held + "/resize000000.rgb").c_str(), F_OK) == 0, c.madeStays);
    }
}

// A file the program made is opened again only as that very file: a link swapped in at its
// name, another file put there or the file gone fails the open, and nothing is written, emptied
// or made through the name.
TEST(FileSystem, AFileOfOurOwnIsOpenedAgainOnlyAsItself)
{
    enum Swap { Link, OtherFile, Gone };
    struct Opener {
        const char* what;
        int access;
        FsCreate create;
        bool locked;
    } openers[] = {
        {"read", kFsRead, FsCreate::OpenExisting, true},
        {"write, emptied", kFsWrite, FsCreate::CreateAlways, true},
        {"write, made when missing", kFsWrite, FsCreate::OpenAlways, true},
        {"read and write without the lock", kFsRead | kFsWrite, FsCreate::OpenExisting, false},
    };
    for (const Swap swap : {Link, OtherFile, Gone}) {
        for (const Opener& o : openers) {
            SCOPED_TRACE(std::string(o.what) + (swap == Link        ? ", a link in its place"
                                                : swap == OtherFile ? ", another file in its place"
                                                                    : ", the file gone"));
            TempDir dir;
            const std::string victim = dir.Write("outside/victim.txt", "the user's own bytes");
            const std::string made = dir.File("resize000000.rgb");
            FsError e = FsError::None;
            const int fd = FsOpen(made.c_str(), kFsWrite, FsCreate::CreateNew, &e);
            ASSERT_GE(fd, 0);
            FsClose(fd);
            EXPECT_TRUE(FsIsOwnFile(made.c_str()));
            ASSERT_EQ(::unlink(made.c_str()), 0);
            if (swap == Link)
                ASSERT_EQ(::symlink(victim.c_str(), made.c_str()), 0);
            else if (swap == OtherFile)
                ASSERT_EQ(::link(victim.c_str(), made.c_str()), 0);
            const int again = o.locked ? FsOpen(made.c_str(), o.access, o.create, &e)
                                       : FsOpenUnlocked(made.c_str(), o.access, o.create, &e);
            EXPECT_LT(again, 0);
            if (again >= 0)
                FsClose(again);
            EXPECT_EQ(e, swap == Gone ? FsError::NotFound : FsError::Replaced);
            EXPECT_EQ(Slurp(victim), "the user's own bytes");
            EXPECT_EQ(::access(made.c_str(), F_OK) == 0, swap != Gone) << "made anew";
        }
    }
    // The name is the program's no longer once it removed the file: what stands there later
    // opens as any file does.
    TempDir dir;
    const std::string made = dir.File("temp000000.jpg");
    const int fd = FsOpen(made.c_str(), kFsWrite, FsCreate::CreateNew);
    ASSERT_GE(fd, 0);
    FsClose(fd);
    const int same = FsOpen(made.c_str(), kFsRead, FsCreate::OpenExisting);
    EXPECT_GE(same, 0) << "the file itself opens";
    FsClose(same);
    EXPECT_TRUE(FsRemoveFile(made.c_str()));
    EXPECT_FALSE(FsIsOwnFile(made.c_str()));
    dir.Write("temp000000.jpg", "a later file");
    EXPECT_EQ(Slurp(made), "a later file");
}

TEST(FileSystem, AttributeWordsAndEntryStatus)
{
    TempDir dir;
    dir.Write("plain.jpg", "x");
    dir.Write(".dot.jpg", "x");
    std::string ro = dir.Write("ro.jpg", "x");
    ::chmod(ro.c_str(), 0444);
    std::filesystem::create_directory(dir.File("sub"));
    std::filesystem::create_directory(dir.File(".cfg"));
    std::filesystem::create_directory_symlink(dir.File("sub"), dir.File("link"));
    std::filesystem::create_symlink(dir.File("plain.jpg"), dir.File("alias.jpg"));
    struct Case {
        const char* name;
        uint32_t attributes;
        bool folder;
        bool file;
    };
    const Case cases[] = {
        {"plain.jpg", kAttrNormal, false, true},
        {".dot.jpg", kAttrHidden, false, true},
        {"ro.jpg", kAttrReadOnly, false, true},
        {"sub", kAttrFolder, true, false},
        {".cfg", kAttrFolder | kAttrHidden, true, false},
        {"link", kAttrNormal, false, false}, // a folder link is not walked into
        {"alias.jpg", kAttrNormal, false, true},
    };
    for (const Case& c : cases) {
        FsEntryInfo info;
        ASSERT_TRUE(FsStat(dir.File(c.name).c_str(), &info)) << c.name;
        EXPECT_EQ(info.attributes, c.attributes) << c.name;
        EXPECT_EQ(info.isFolder, c.folder) << c.name;
        EXPECT_EQ(info.isFile, c.file) << c.name;
    }
    FsEntryInfo info;
    EXPECT_FALSE(FsStat(dir.File("none").c_str(), &info));
    EXPECT_EQ(info.attributes, kAttrInvalid);
    EXPECT_EQ(FsAttributes(dir.File("none").c_str()), kAttrInvalid);
    EXPECT_EQ(FsAttributes(dir.File("sub").c_str()), kAttrFolder);

    // Sizes and times come from the file's status.
    ASSERT_TRUE(FsStat(dir.File("plain.jpg").c_str(), &info));
    struct stat st {
    };
    ASSERT_EQ(::stat(dir.File("plain.jpg").c_str(), &st), 0);
    EXPECT_EQ(info.size, 1u);
    EXPECT_EQ(info.lastWriteTime, FsUnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
    EXPECT_NE(info.creationTime, 0u);
    EXPECT_EQ(FsUnixToFileTime(0, 0), 116444736000000000ull);
}

TEST(FileSystem, FolderListingAndFileOperations)
{
    TempDir dir;
    dir.Write("a", "1");
    dir.Write("b", "2");
    FsFolderReader reader;
    ASSERT_TRUE(reader.Open(dir.Path().c_str()));
    std::vector<std::string> names;
    std::string n;
    while (reader.Next(&n))
        names.push_back(n);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "a", "b"}));
    EXPECT_FALSE(FsFolderReader().Open(dir.File("none").c_str()));

    EXPECT_TRUE(FsMakeFolder(dir.File("made").c_str(), 0700));
    EXPECT_TRUE(FsIsFolder(dir.File("made").c_str()));
    EXPECT_FALSE(FsRemoveFile(dir.File("made").c_str())) << "folders are never deleted";
    EXPECT_TRUE(FsRename(dir.File("a").c_str(), dir.File("c").c_str()));
    EXPECT_TRUE(FsIsFile(dir.File("c").c_str()));
    EXPECT_TRUE(FsRemoveFile(dir.File("c").c_str()));
    EXPECT_FALSE(FsIsFile(dir.File("c").c_str()));
    EXPECT_EQ(FsCurrentFolder().back(), '/');
}

TEST(FileSystem, DriveKinds)
{
    struct Case {
        const char* fstype;
        bool removable;
        DriveKind want;
    };
    const Case cases[] = {
        {"ext4", false, DriveKind::Fixed},     {"vfat", true, DriveKind::Removable},
        {"exfat", true, DriveKind::Removable}, {"iso9660", false, DriveKind::Removable},
        {"udf", false, DriveKind::Removable},  {"nfs4", false, DriveKind::Remote},
        {"cifs", false, DriveKind::Remote},    {"fuse.sshfs", false, DriveKind::Remote},
        {"tmpfs", false, DriveKind::RamDisk},  {"ramfs", false, DriveKind::RamDisk},
        {"overlay", false, DriveKind::Fixed},  {"", false, DriveKind::Fixed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FsDriveKindOf(c.fstype, c.removable), c.want) << c.fstype;
    EXPECT_EQ(FsDriveKind("/no/such/path"), DriveKind::Unknown);
    EXPECT_EQ(FsDriveKind(""), DriveKind::Unknown);
    EXPECT_NE(FsDriveKind(KESTROVA_SOURCE_DIR), DriveKind::Unknown);
}

} // namespace
