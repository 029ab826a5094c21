// Files, paths, unique temporary names, the folder walk and drives.
#include "common/Drives.h"
#include "common/FolderWalk.h"
#include "common/Memory.h"
#include "common/Paths.h"
#include "common/Result.h"
#include "common/UtilFile.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace
{

// These tests drive the file, path and drive helpers against real folders built with TempDir, then
// compare return codes, bytes and names with what the system itself reports. The folder walks
// share one pattern: the walker calls Collect for a file it accepts, Collect appends to the Found
// passed as user data, and the names are sorted before comparison because directory order is not
// fixed. The pause hook, the temporary folder setting and the made-up file system test are global,
// so a test that sets one must put it back or later tests see it.
TEST(Paths, JoinAndParent)
{
    char out[64];
    JoinPath(out, sizeof out, "/a", "b.jpg");
    EXPECT_STREQ(out, "/a/b.jpg");
    // A base that already ends in a separator gets no second one, so the root does not turn into
    // "//b".
    JoinPath(out, sizeof out, "/", "b");
    EXPECT_STREQ(out, "/b");
    JoinPath(out, sizeof out, "C:\\", "a.jpg", '\\');
    EXPECT_STREQ(out, "C:\\a.jpg");
    // A trailing separator is ignored before the last part is taken off, so "/a/b/" and "/a/b"
    // have the same parent.
    GetParentFolder(out, sizeof out, "/a/b/");
    EXPECT_STREQ(out, "/a/");
    GetParentFolder(out, sizeof out, "/a/b");
    EXPECT_STREQ(out, "/a/");
    // With no separator there is no parent to cut back to, and the name comes back as it was
    // instead of empty.
    GetParentFolder(out, sizeof out, "name");
    EXPECT_STREQ(out, "name");
    // A result longer than the field is an error, never an overflow.
    EXPECT_EQ(JoinPath(out, 8, "/folder", "file.jpg"), ERR_CREATE);
    // The full path needs 16 characters and a terminator, but the field holds 8 bytes. It is left
    // empty, so a caller that ignores the error does not go on with a cut path.
    EXPECT_STREQ(out, "");
}

TEST(Paths, RelativeResolution)
{
    char out[64];
    // The two ".." parts climb from /x/y/ to the root before img/p.jpg is added.
    ResolveRelativePathSep(out, sizeof out, "/x/y/", "../../img/p.jpg", '/');
    EXPECT_STREQ(out, "/img/p.jpg");
    // The separator argument describes the relative input; the result is written with '/'
    // whichever one came in.
    ResolveRelativePathSep(out, sizeof out, "/x/y/", "sub\\p.jpg", '\\');
    EXPECT_STREQ(out, "/x/y/sub/p.jpg");
    {
        // A Shift-JIS trail byte 0x5C is not a separator.
        ScopedCodePage cp(CodePage::Cp932);
        // 0x95 0x5C is one character here, so of the two 0x5C bytes in a row just the second
        // splits the path and becomes '/'.
        ResolveRelativePathSep(out, sizeof out, "/x/", "\x95\x5C\\a", '\\');
        EXPECT_STREQ(out, "/x/\x95\x5C/a");
    }
}

TEST(Paths, ConfinedResolutionStaysInsideItsRoot)
{
    char out[128];
    // Leaving the base folder is allowed, leaving the root is not. From /card/MISC/, "../DCIM"
    // lands in /card/DCIM and passes, while "a/../../../x" goes down one level and up three,
    // ending at /x. Absolute and drive-letter paths are refused outright, and the last row shows
    // that a harmless relative name does not help when the base itself is outside the root.
    struct Case {
        const char* base;
        const char* rel;
        char sep;
        const char* want; // null: refused
    } cases[] = {
        {"/card/MISC/", "../DCIM/100/a.jpg", '/', "/card/DCIM/100/a.jpg"},
        {"/card/MISC/", "../../etc/passwd", '/', nullptr},
        {"/card/MISC/", "/etc/passwd", '/', nullptr},
        {"/card/MISC/", "C:\\x.jpg", '\\', nullptr},
        {"/card/MISC/", "a/../../../x", '/', nullptr},
        {"/card/", "DCIM\\b.jpg", '\\', "/card/DCIM/b.jpg"},
        {"/elsewhere/", "a.jpg", '/', nullptr},
    };
    for (const auto& c : cases) {
        int r = ResolveConfinedPath(out, sizeof out, "/card", c.base, c.rel, c.sep);
        if (c.want) {
            EXPECT_EQ(r, 0) << c.rel;
            EXPECT_STREQ(out, c.want);
        } else {
            EXPECT_EQ(r, ERR_OPEN) << c.rel;
        }
    }
}

TEST(Files, WholeAndPositionedReadsAndWrites)
{
    TempDir dir;
    std::string p = dir.File("f.bin");
    uint32_t put = 0;
    // The arguments after the data are offset, size, a count of bytes written and the mode; mode 2
    // makes the file here, since it does not exist yet.
    ASSERT_EQ(WriteFileAt(p.c_str(), "hello", 0, 5, &put, 2), 0);
    // Mode 3 writes past the end and keeps the bytes before it.
    ASSERT_EQ(WriteFileAt(p.c_str(), "XY", 8, 2, &put, 3), 0);
    uint8_t* buf = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(ReadWholeFile(p.c_str(), &buf, &size), 0);
    ASSERT_EQ(size, 10u);
    // "hello" fills bytes 0 to 4 and "XY" bytes 8 and 9, so the gap at 5 to 7 reads as zeros and
    // the size is 10.
    EXPECT_EQ(std::memcmp(buf, "hello\0\0\0XY", 10), 0);
    // The buffer holds one zero byte beyond the reported size, so text read this way is
    // terminated. The size does not count it.
    EXPECT_EQ(buf[10], 0);
    FreeMemory(buf);
    char part[3] = {};
    size_t got = 0;
    // Offset comes before length: two bytes from offset 1 of "hello" are "el".
    EXPECT_EQ(ReadFileAt(p.c_str(), part, 1, 2, &got), 0);
    EXPECT_EQ(std::string(part, got), "el");
    uint32_t qs = 0;
    EXPECT_EQ(QueryFileSize(p.c_str(), &qs), 0);
    EXPECT_EQ(qs, 10u);
    EXPECT_EQ(ReadWholeFile(dir.File("missing").c_str(), &buf, &size), ERR_OPEN);
    // A failed read sets the pointer to null. Without that, buf would still hold the address freed
    // above.
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(RemoveFile(p.c_str()), 0);
    EXPECT_EQ(RemoveFile(p.c_str()), ERR_DELETE);
    // A folder is never deleted as a file.
    EXPECT_EQ(RemoveFile(dir.Path().c_str()), ERR_DELETE);
}

std::atomic<int> g_pauses{0};
void CountPause(int)
{
    ++g_pauses;
}

TEST(Files, RetryRulesForBusyAndMissingFiles)
{
    TempDir dir;
    g_pauses = 0;
    SetRetryPauseHook(CountPause);
    // Missing files and folders fail at once, without a pause.
    UtilFile missing(dir.File("nope.jpg").c_str());
    EXPECT_EQ(missing.Open(false, OPEN_EXISTING), ERR_OPEN);
    UtilFile noFolder(dir.File("no/such/file").c_str());
    EXPECT_EQ(noFolder.Open(false, OPEN_EXISTING), ERR_OPEN);
    EXPECT_EQ(g_pauses.load(), 0);

    // A file held by our own writer is busy: ten tries, nine pauses between them.
    std::string p = dir.Write("busy.jpg", "x");
    UtilFile writer(p.c_str());
    // Opening for writing is what makes the file busy for the reader below, even within one
    // process.
    ASSERT_EQ(writer.Open(true, OPEN_EXISTING), 0);
    UtilFile reader(p.c_str());
    EXPECT_EQ(reader.Open(false, OPEN_EXISTING), ERR_OPEN);
    // The count is exact because the missing-file cases above added nothing to it.
    EXPECT_EQ(g_pauses.load(), 9);
    writer.Close();
    // A UtilFile whose open failed can be opened again once the file is free.
    EXPECT_EQ(reader.Open(false, OPEN_EXISTING), 0);
    char c = 0;
    size_t got = 0;
    EXPECT_EQ(reader.Read(&c, 1, &got), 0);
    EXPECT_EQ(c, 'x');

    // Permission errors are permanent.
    if (::geteuid() != 0) {
        // Root can read a file whatever its mode bits say, so this part runs for ordinary users
        // alone.
        std::string locked = dir.Write("locked.jpg", "x");
        ::chmod(locked.c_str(), 0);
        // The nine pauses of the busy file must be cleared, or the zero expected below would fail.
        g_pauses = 0;
        UtilFile f(locked.c_str());
        EXPECT_EQ(f.Open(false, OPEN_EXISTING), ERR_OPEN);
        EXPECT_EQ(g_pauses.load(), 0);
    }
    SetRetryPauseHook(nullptr);
}

TEST(Files, UniqueTemporaryNames)
{
    TempDir dir;
    SetTempFolder(dir.Path().c_str(), 4);
    char p1[512], p2[512];
    // A name is the prefix, a six-digit number and the extension. The first call takes 000000 and
    // the second, finding it used, takes 000001.
    ASSERT_EQ(CreateUniqueTempFile(p1, sizeof p1, "Thumb", "jpg"), 0);
    ASSERT_EQ(CreateUniqueTempFile(p2, sizeof p2, "Thumb", "jpg"), 0);
    EXPECT_EQ(std::string(p1), dir.File("Thumb000000.jpg"));
    EXPECT_EQ(std::string(p2), dir.File("Thumb000001.jpg"));
    struct stat st {
    };
    // The call creates the file, empty, and does not just propose a name; that is what keeps the
    // next call from picking the same one.
    ASSERT_EQ(::stat(p1, &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // Null prefix and extension leave the bare number, without a dot. It starts from 000000 again,
    // so the number belongs to the name and is not one running counter.
    ASSERT_EQ(CreateUniqueTempFile(p1, sizeof p1, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(p1), dir.File("000000"));

    // A missing folder stops at the first try instead of a million.
    std::string gone = dir.File("gone/");
    SetTempFolder(gone.c_str(), 4);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(CreateUniqueTempFile(p1, sizeof p1, "Thumb", "jpg"), ERR_CREATE);
    // The time limit catches a loop that tries further numbers in a folder where none can succeed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));

    EXPECT_EQ(SetTempFolder("/x/", 3), 0);
    char special[512] = "unchanged";
    // An unknown folder number leaves the caller's buffer untouched, so the buffer must be filled
    // beforehand.
    GetSpecialFolder(special, sizeof special, 7);
    EXPECT_STREQ(special, "unchanged");
    // Number 4 still gives the folder set above: setting number 3 did not replace it, and the
    // folder need not exist to be returned.
    GetSpecialFolder(special, sizeof special, 4);
    EXPECT_EQ(std::string(special), gone);
    // Later tests would otherwise try to create files in the folder that is gone.
    SetTempFolder("", 4);
}

TEST(Files, PerUserTempsIsMadeWhenMissingAndNeverUsedThroughALink)
{
    TempDir dir;
    // The cache folder is moved into the test's own folder, so the user's real one is neither used
    // nor deleted.
    ScopedEnv cache("XDG_CACHE_HOME", dir.File("cache").c_str());
    SetTempFolder("", 4); // the per-user Temps
    const std::string temps = dir.File("cache/kestrova/Temps");
    char path[512];
    // Missing at first, then taken away between two uses (a cache cleaner).
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // In the first round there is nothing to remove. In the second this deletes what the first
        // made, so the code may not remember that the folder once existed.
        std::filesystem::remove_all(dir.File("cache"));
        ASSERT_EQ(CreateUniqueTempFile(path, sizeof path, "resize", "rgb"), 0);
        EXPECT_EQ(std::string(path), temps + "/resize000000.rgb");
        struct stat st {
        };
        ASSERT_EQ(::stat(temps.c_str(), &st), 0);
        // Both levels the code makes are open to their owner alone, whatever else the cache folder
        // allows.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(::stat(dir.File("cache/kestrova").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // A link in its place is refused, and nothing is made where it points.
    std::filesystem::remove_all(temps);
    std::filesystem::create_directories(dir.File("elsewhere"));
    // The link points to a folder that exists, so following it would succeed and leave a file
    // there. The emptiness check below would show that.
    std::filesystem::create_directory_symlink(dir.File("elsewhere"), temps);
    EXPECT_EQ(CreateUniqueTempFile(path, sizeof path, "resize", "rgb"), ERR_CREATE);
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("elsewhere")));
}

// What a walk reported, in call order: names holds the last path part and records the whole record
// at the same index.
struct Found {
    std::vector<std::string> names;
    std::vector<PhotoFileRecord> records;
};

// The user pointer must be a Found. The record is copied, so the checks can read it after the walk
// has ended.
void Collect(const PhotoFileRecord& r, void* user)
{
    auto* f = static_cast<Found*>(user);
    f->names.push_back(std::filesystem::path(r.path).filename().string());
    f->records.push_back(r);
}

TEST(FolderWalk, FiltersByExtensionSkipsHiddenAndFolders)
{
    TempDir dir;
    for (const char* n :
         {"A.JPG", "b.jpg", "c.jpeg", "d", ".hidden.jpg", "sub/c.jpg", "x.jpg/inner.bmp"})
        dir.Write(n, "data");
    // This link leads back to the top folder. A walk that followed it would report the same photos
    // again, or never end.
    std::filesystem::create_directory_symlink(dir.Path(), dir.File("sub/loop"));

    Found found;
    // Case is ignored, so A.JPG matches, while c.jpeg does not match "jpg". The folder x.jpg is
    // entered but not reported, and its inner.bmp is filtered out.
    EXPECT_EQ(WalkFolderByList(dir.Path().c_str(), "jpg;", Collect, &found, true), 0);
    std::sort(found.names.begin(), found.names.end());
    EXPECT_EQ(found.names, (std::vector<std::string>{"A.JPG", "b.jpg", "c.jpg"}));

    // Without recursion a folder named like a photo is still never reported.
    Found flat;
    EXPECT_EQ(WalkFolderByList(dir.Path().c_str(), "jpg;", Collect, &flat, false), 0);
    std::sort(flat.names.begin(), flat.names.end());
    EXPECT_EQ(flat.names, (std::vector<std::string>{"A.JPG", "b.jpg"}));

    // With a table count of 0 every file is reported, and never "." or "..".
    Found all;
    // Hidden files stay out even when no extension filter applies.
    EXPECT_EQ(WalkFolder(dir.Path().c_str(), nullptr, 0, Collect, &all, false), 0);
    std::sort(all.names.begin(), all.names.end());
    EXPECT_EQ(all.names, (std::vector<std::string>{"A.JPG", "b.jpg", "c.jpeg", "d"}));

    // Sizes and times are the file's own.
    struct stat st {
    };
    ASSERT_EQ(::stat(dir.File("b.jpg").c_str(), &st), 0);
    for (const auto& r : found.records) {
        if (std::string(r.path) == dir.File("b.jpg")) {
            EXPECT_EQ(r.fileSize.Value(), 4u);
            EXPECT_EQ(r.lastWriteTime.Value(),
                      UnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec));
        }
    }

    Found none;
    // A top folder that cannot be opened is an error, unlike a folder that merely holds no match,
    // which gives 0.
    EXPECT_EQ(WalkFolderByList(dir.File("missing").c_str(), "jpg", Collect, &none, true), ERR_OPEN);
}

void CollectTooLong(const std::string& folder, const char* name, void* user)
{
    static_cast<Found*>(user)->names.push_back("too long: " + folder + " " + name);
}

// A file whose full path the record cannot hold is never handed over cut, but it is told
// with its folder and name; a shorter one beside it is reported as usual.
TEST(FolderWalk, PathsTooLongForARecordAreToldNotReported)
{
    TempDir dir;
    std::string deep = dir.Path();
    // The length is built from parts of 60 characters because file systems limit a single name,
    // commonly to 255 bytes.
    while (deep.size() + 61 < sizeof(PhotoFileRecord::path) - 12)
        deep += std::string(60, 'd') + "/";
    // The last part brings the folder to exactly 12 bytes less than the record's path field.
    // "a.jpg" then fits with its terminator, while the 64-character name goes over.
    deep += std::string(sizeof(PhotoFileRecord::path) - 12 - deep.size() - 1, 'e') + "/";
    const std::string longName = std::string(60, 'n') + ".jpg";
    // Write takes a name relative to the temporary folder, so that prefix is cut off first.
    dir.Write(deep.substr(dir.Path().size()) + longName, "x");
    dir.Write(deep.substr(dir.Path().size()) + "a.jpg", "x");
    dir.Write(deep.substr(dir.Path().size()) + std::string(60, 'n') + ".txt", "x");
    ASSERT_GE((deep + longName).size(), sizeof(PhotoFileRecord::path));
    ASSERT_LT((deep + "a.jpg").size(), sizeof(PhotoFileRecord::path));

    Found found;
    EXPECT_EQ(WalkFolderByList(dir.Path().c_str(), "jpg;", Collect, &found, true, CollectTooLong),
              0);
    std::sort(found.names.begin(), found.names.end());
    // The callback gets the folder without its trailing separator.
    const std::string folder = deep.substr(0, deep.size() - 1);
    EXPECT_EQ(found.names,
              (std::vector<std::string>{"a.jpg", "too long: " + folder + " " + longName}))
        << "a file the table does not match is not told";
    // Without the callback the walk is as before.
    Found quiet;
    EXPECT_EQ(WalkFolderByList(dir.Path().c_str(), "jpg;", Collect, &quiet, true), 0);
    EXPECT_EQ(quiet.names, (std::vector<std::string>{"a.jpg"}));
}

std::vector<std::string> g_testedFolders;

// The whole path is searched, so "kernel2" matches as well, and a temporary root containing
// "kernel" would stop the walk at the top.
bool KernelFolder(const char* folder)
{
    g_testedFolders.push_back(folder);
    return std::string(folder).find("kernel") != std::string::npos;
}

// A folder the test of made-up file systems picks is never entered, at the top or below;
// every folder entered is put to the test.
TEST(FolderWalk, FoldersOfMadeUpFileSystemsAreNotEntered)
{
    TempDir dir;
    dir.Write("a.jpg", "x");
    dir.Write("kernel/k.jpg", "x");
    dir.Write("photos/b.jpg", "x");
    dir.Write("photos/kernel2/c.jpg", "x");
    g_testedFolders.clear();
    SetPseudoFolderTest(KernelFolder);
    Found found;
    EXPECT_EQ(WalkFolderByList(dir.Path().c_str(), "jpg;", Collect, &found, true), 0);
    Found top;
    // A refused top folder is no error: the walk returns 0 and reports nothing.
    EXPECT_EQ(WalkFolderByList(dir.File("kernel").c_str(), "jpg;", Collect, &top, true), 0);
    SetPseudoFolderTest(nullptr);
    std::sort(found.names.begin(), found.names.end());
    EXPECT_EQ(found.names, (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_TRUE(top.names.empty());
    std::sort(g_testedFolders.begin(), g_testedFolders.end());
    // The kernel folder is listed twice, once met below the top in the first walk and once as the
    // top of the second. A refused folder is tested but nothing beneath it is.
    EXPECT_EQ(g_testedFolders,
              (std::vector<std::string>{dir.Path(), dir.File("kernel"), dir.File("kernel"),
                                        dir.File("photos"), dir.File("photos/kernel2")}));
}

// The real file systems: /proc walked on its own, or through a link in a photo folder, gives
// no entry of it.
TEST(FolderWalk, ProcIsNeverWalked)
{
    if (!FsIsPseudoFileSystem("/proc"))
        GTEST_SKIP() << "no proc file system mounted at /proc";
    // The root is the counterexample: a test that answered yes to everything would pass the checks
    // below without proving anything.
    EXPECT_FALSE(FsIsPseudoFileSystem("/"));
    Found proc;
    EXPECT_EQ(WalkFolder("/proc", nullptr, 0, Collect, &proc, true), 0);
    // The message is evaluated only when the check fails, so names[0] is not read from an empty
    // list.
    EXPECT_TRUE(proc.names.empty()) << proc.names.size() << " entries, the first " << proc.names[0];
    TempDir dir;
    dir.Write("a.jpg", "x");
    std::filesystem::create_directory_symlink("/proc", dir.File("proc"));
    // The second link enters below the mount point, so comparing a path with "/proc" would not be
    // enough to stop it.
    std::filesystem::create_directory_symlink("/proc/self", dir.File("self"));
    Found found;
    EXPECT_EQ(WalkFolder(dir.Path().c_str(), nullptr, 0, Collect, &found, true), 0);
    EXPECT_EQ(found.names, (std::vector<std::string>{"a.jpg"}));
}

TEST(FolderWalk, ExtensionTableFromAList)
{
    WalkExtension table[kMaxWalkExtensions];
    // The closing separator does not add a fifth, empty entry.
    EXPECT_EQ(ParseExtensionList("jpg;bmp;tif;png;", table, kMaxWalkExtensions), 4);
    EXPECT_STREQ(table[3], "png");
    // An empty piece between separators is an empty slot; too-long pieces are left out.
    EXPECT_EQ(ParseExtensionList("jpg;;jpeg2;bmp", table, kMaxWalkExtensions), 3);
    // The empty piece takes slot 1, but "jpeg2" takes none, so "bmp" follows directly in slot 2.
    EXPECT_STREQ(table[1], "");
    EXPECT_STREQ(table[2], "bmp");
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += "e" + std::to_string(i) + ";";
    // Forty pieces are cut off at the table's capacity, so a long list cannot write past the
    // array.
    EXPECT_EQ(ParseExtensionList(many.c_str(), table, kMaxWalkExtensions), kMaxWalkExtensions);
    // A count of 0 means no filter, so the table's contents do not matter.
    EXPECT_EQ(MatchExtension("photo.JpG", table, 0), 1);
    WalkExtension jpg[1] = {"jpg"};
    EXPECT_EQ(MatchExtension("photo.JpG", jpg, 1), 1);
    EXPECT_EQ(MatchExtension("photo", jpg, 1), 0);
    // Only the part after the last separator is searched for an extension; the dot in the folder
    // name does not count.
    EXPECT_EQ(MatchExtension("dir.jpg/photo", jpg, 1), 0);
}

TEST(Drives, KindsAndSpace)
{
    EXPECT_EQ(GetDriveKind("/nonexistent/path/here"), DRIVEKIND_UNKNOWN);
    if (std::filesystem::exists("/dev/shm")) {
        // On Linux this is normally a tmpfs, which lives in memory.
        EXPECT_EQ(GetDriveKind("/dev/shm"), DRIVEKIND_RAMDISK);
    }
    TempDir dir;
    uint64_t total = 0, avail = 0;
    ASSERT_EQ(GetDiskSpace(dir.Path().c_str(), &total, &avail), 0);
    struct statvfs vs {
    };
    ASSERT_EQ(::statvfs(dir.Path().c_str(), &vs), 0);
    // statvfs counts blocks in units of f_frsize; multiplying by f_bsize can give a wrong total.
    EXPECT_EQ(total, static_cast<uint64_t>(vs.f_blocks) * vs.f_frsize);
    uint64_t ref = static_cast<uint64_t>(vs.f_bavail) * vs.f_frsize;
    // Other programs may change the free space between the two queries, so 64 MiB of drift is
    // allowed. The smaller value is taken from the larger because an unsigned difference would
    // wrap.
    EXPECT_LT(avail > ref ? avail - ref : ref - avail, 64u * 1024 * 1024);
    // A path not made yet is measured on its nearest existing parent.
    EXPECT_EQ(GetDiskSpace(dir.File("not/yet").c_str(), &total, &avail), 0);
}

} // namespace
