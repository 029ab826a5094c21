// Tests of the photo file lists: sort orders, the extension list, the size rule, EXIF dates,
// and folder scans with the source set.
#include "PhotoTestSupport.h"

#include "common/Result.h"
#include "photos/PhotoFileList.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// Checks how photo files are filtered, dated, sorted and remembered. The sorting tests use made-up
// entries that need no files, while the probe and scan tests write real pictures into a temporary
// folder. There a PhotoSourceSet scans the folder, passes over what the probe refuses and appends
// the rest to a PhotoFileList, which is sorted before its paths are compared. The set remembers
// what it exported, so within a test the order of the scans matters.
PhotoFileEntry Entry(const char* path, uint64_t date, uint64_t write = 0, uint64_t size = 0)
{
    PhotoFileEntry e;
    snprintf(e.record.path, sizeof e.record.path, "%s", path);
    e.record.sortDate = FileTime::FromValue(date);
    e.record.lastWriteTime = FileTime::FromValue(write);
    // The write time also serves as creation time, so sorting by either gives the same groups of
    // equal keys.
    e.record.creationTime = FileTime::FromValue(write);
    e.record.fileSize = FileTime::FromValue(size);
    return e;
}

std::vector<std::string> Paths(PhotoFileList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i) {
        out.emplace_back(list[i].record.path);
    }
    return out;
}

PhotoScanSettings SmallPhotos()
{
    // A minimum of 1 x 1 lets the tiny test pictures through, leaving the side ratio as the only
    // size check that can refuse them. TIFF is left out of the list on purpose, so that a scan has
    // a type to ignore.
    PhotoScanSettings s;
    s.minimumWidth = 1;
    s.minimumHeight = 1;
    s.fileExtension = "jpg;bmp;";
    return s;
}

} // namespace

// Letters are compared without case first, and bytes only break the tie: 'A' is 0x41 and 'a' is
// 0x61, so A.jpg comes before a.jpg, yet both come before B.jpg. Since no two paths are equal,
// descending order is the exact reverse.
TEST(PhotoFileList, PathOrderFoldsCaseThenBytes)
{
    PhotoFileList list;
    for (const char* p : {"/f/B.jpg", "/f/b.jpg", "/f/a.jpg", "/f/A.jpg", "/f/c.jpg"}) {
        ASSERT_EQ(list.Append(Entry(p, 0)), 0);
    }
    list.Sort(PHOTOSORT_PATH, 0);
    EXPECT_EQ(Paths(list), (std::vector<std::string>{"/f/A.jpg", "/f/a.jpg", "/f/B.jpg", "/f/b.jpg",
                                                     "/f/c.jpg"}));
    list.Sort(PHOTOSORT_PATH, 1);
    EXPECT_EQ(Paths(list), (std::vector<std::string>{"/f/c.jpg", "/f/b.jpg", "/f/B.jpg", "/f/a.jpg",
                                                     "/f/A.jpg"}));
}

TEST(PhotoFileList, ALongListIsReallocatedOnlyAFewTimes)
{
    // Each new capacity is a copy of the whole list: their number must grow with the log of
    // the length, not with the length (a start file may list tens of thousands of photos).
    PhotoFileList list;
    int capacities = 0;
    // `last` starts at 0, so the first allocation is counted as well.
    for (int i = 0, last = 0; i < 100000; ++i) {
        ASSERT_EQ(list.Append(Entry("/f/p.jpg", 1)), 0);
        if (list.Capacity() != last) {
            last = list.Capacity();
            ++capacities;
        }
        ASSERT_EQ(list.Capacity() % PhotoFileList::kGrowthStep, 0);
    }
    EXPECT_EQ(100000, list.Count());
    EXPECT_LE(capacities, 20);
}

TEST(PhotoFileList, EqualKeysKeepFileOrderInBothDirections)
{
    // Many equal keys: a comparison that never answers "equal" breaks std::sort; ours is a
    // strict ordering and the stable sort keeps the appended order among equals.
    PhotoFileList list;
    // Dates take three values, write times two and the size just one, so each sort has large
    // groups of equal keys. The zero-padded names make path order the same as append order.
    for (int i = 0; i < 200; ++i) {
        char p[32];
        snprintf(p, sizeof p, "/f/%03d.jpg", i);
        ASSERT_EQ(list.Append(Entry(p, uint64_t(i % 3), uint64_t(i % 2), 5)), 0);
    }
    EXPECT_EQ(list.Capacity() % PhotoFileList::kGrowthStep, 0);
    for (int kind : {PHOTOSORT_DATE, PHOTOSORT_LASTWRITE, PHOTOSORT_SIZE, PHOTOSORT_CREATION}) {
        for (int desc : {0, 1}) {
            // Going back to path order first gives every pass the same starting point; the stable
            // sort then has to keep it within each group.
            list.Sort(PHOTOSORT_PATH, 0);
            list.Sort(kind, desc);
            for (int i = 1; i < list.Count(); ++i) {
                // The comparison takes the direction into account itself, so neighbours must give
                // 0 or less in descending order too. Equal neighbours still have rising paths, as
                // ties are not reversed.
                const int c = ComparePhotoFiles(list[i - 1], list[i]);
                ASSERT_LE(c, 0) << kind << desc;
                if (c == 0) {
                    ASSERT_LT(std::string(list[i - 1].record.path), list[i].record.path);
                }
            }
        }
    }
    PhotoFileEntry a = Entry("/x", 1), b = Entry("/x", 1);
    b.sortKind = 99;
    EXPECT_EQ(ComparePhotoFiles(a, b), 0);
}

TEST(PhotoFileList, SortSettingsAndDirection)
{
    EXPECT_EQ(SortKindOfSetting(0), PHOTOSORT_DATE);
    EXPECT_EQ(SortKindOfSetting(1), PHOTOSORT_LASTWRITE);
    EXPECT_EQ(SortKindOfSetting(2), PHOTOSORT_PATH);
    // Settings beyond the known ones fall back to sorting by path.
    EXPECT_EQ(SortKindOfSetting(7), PHOTOSORT_PATH);
    PhotoScanSettings s;
    // The setting reads the other way round from the result: 0 means descending, but only for
    // kinds 0 to 2, and kind 3 stays ascending. With 1 every kind is ascending.
    for (int kind = 0; kind <= 3; ++kind) {
        s.sortKind = kind;
        s.sortOrder = 0;
        EXPECT_EQ(GetSortDescending(s), kind <= 2 ? 1 : 0);
        s.sortOrder = 1;
        EXPECT_EQ(GetSortDescending(s), 0);
    }
}

TEST(PhotoFileList, ExtensionItemsNeedTheirSemicolon)
{
    struct Case {
        const char* name;
        const char* list;
        int expected;
    };
    // Only the part after the last dot counts, without regard to case, and it must match a whole
    // item: "jp" and "jpeg" don't match "jpg". The name "a." has an empty extension, which the
    // empty item in ";" matches.
    const Case cases[] = {
        {"a.jpg", "jpg;bmp", 1},  {"a.bmp", "jpg;bmp", 0}, {"a.bmp", "jpg;bmp;", 1},
        {"A.JPG", "jpg;", 1},     {"a.jpeg", "jpg;", 0},   {"noext", "jpg;", 0},
        {"a.tar.JpG", "jpg;", 1}, {"a.", ";", 1},          {"a.jp", "jpg;", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSupportedExtension(c.name, c.list), c.expected) << c.name << " " << c.list;
    }
}

TEST(PhotoFileList, SizeRuleRefusesEightyToOne)
{
    struct Case {
        int w, h, minW, minH;
        PhotoRefusal why;
    } cases[] = {
        {400, 5, 1, 1, PhotoRefusal::TooNarrow},
        {400, 6, 1, 1, PhotoRefusal::None},
        {5, 400, 1, 1, PhotoRefusal::TooNarrow},
        {320, 400, 321, 321, PhotoRefusal::TooSmall},
        {321, 321, 321, 321, PhotoRefusal::None},
        {400, 320, 321, 321, PhotoRefusal::TooSmall},
        // Too small wins over too narrow.
        {30000, 200, 321, 321, PhotoRefusal::TooSmall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        EXPECT_EQ(SizeRuleRefusal(c.w, c.h, c.minW, c.minH), c.why);
        EXPECT_EQ(PassesSizeRule(c.w, c.h, c.minW, c.minH), c.why == PhotoRefusal::None);
    }
}

TEST(PhotoFileList, ProbeTellsWhyAFileIsRefused)
{
    TestFolder dir;
    PhotoScanSettings s = SmallPhotos();
    // The pictures sit right at the limits: 50 x 40 just passes, 39 is one row short, and 4000 /
    // 50 is exactly 80.
    s.minimumWidth = 50;
    s.minimumHeight = 40;
    ASSERT_TRUE(WritePhoto(dir.Path("ok.jpg"), {PhotoKind::Jpeg, 50, 40}));
    ASSERT_TRUE(WritePhoto(dir.Path("small.jpg"), {PhotoKind::Jpeg, 60, 39}));
    ASSERT_TRUE(WritePhoto(dir.Path("narrow.bmp"), {PhotoKind::Bmp, 4000, 50}));
    WriteText(dir.Path("broken.jpg"), "not a picture");
    struct Case {
        const char* name;
        PhotoRefusal why;
        int width, height;
    } cases[] = {{"ok.jpg", PhotoRefusal::None, 50, 40},
                 {"small.jpg", PhotoRefusal::TooSmall, 60, 39},
                 {"narrow.bmp", PhotoRefusal::TooNarrow, 4000, 50},
                 {"broken.jpg", PhotoRefusal::NotAPhoto, 0, 0},
                 {"missing.jpg", PhotoRefusal::NotAPhoto, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoFileRecord found, record;
        std::snprintf(found.path, sizeof found.path, "%s", dir.Path(c.name).c_str());
        PhotoProbeOutcome outcome;
        EXPECT_EQ(ProbePhotoFile(&record, found.path, found, s, &outcome),
                  c.why == PhotoRefusal::None ? 1 : 0);
        EXPECT_EQ(outcome.refusal, c.why);
        // The measured size is reported for refused pictures too; it stays 0 x 0 only when the
        // file couldn't be read as a photo.
        EXPECT_EQ(outcome.width, c.width);
        EXPECT_EQ(outcome.height, c.height);
    }
    // A scan counts what it passed over, again on every rescan, and forgets it on a clear.
    PhotoSourceSet set;
    PhotoFileList list;
    ASSERT_EQ(set.ExportNew(dir.Dir().c_str(), false, &list, true, s), 1);
    EXPECT_EQ(list.Count(), 1);
    // The first pass sees the counts of the export, the second those of the rescan made by
    // IsAlreadyAdded at the end of the first. Equal numbers show that each scan starts counting
    // from zero.
    for (int pass = 0; pass < 2; ++pass) {
        const PhotoSourceSet::PassedOver& passed = set.LastScanPassedOver();
        EXPECT_EQ(passed.tooSmall, 1);
        EXPECT_EQ(passed.tooNarrow, 1);
        EXPECT_EQ(passed.notAPhoto, 1);
        EXPECT_EQ(passed.Total(), 3);
        // Refused files don't count as new, so the folder is fully known although only one of its
        // four files was added.
        EXPECT_EQ(set.IsAlreadyAdded(dir.Dir().c_str(), false, s), 1);
    }
    set.Clear();
    EXPECT_EQ(set.LastScanPassedOver().Total(), 0);
}

TEST(PhotoFileList, ExifDatesConvertOnlyWhenValid)
{
    FileTime t;
    ASSERT_EQ(ExifDateToFileTime("2004:07:15 10:20:30", &t), 1);
    // 2004-07-15 10:20:30 is 1089886830 seconds after 1970.
    EXPECT_EQ(t.Value(), UnixToFileTime(1089886830, 0));
    // Dots are accepted as separators, and 29 February is valid in the leap year 2004 but not in
    // 2003 below. The year 1600 fails because FILETIME starts in 1601.
    ASSERT_EQ(ExifDateToFileTime("2004.02.29 00:00:00", &t), 1);
    for (const char* bad : {"0000:00:00 00:00:00", "2003:02:29 00:00:00", "2004:13:01 00:00:00",
                            "2004:01:01 24:00:00", "", "1600:01:01 00:00:00"}) {
        EXPECT_EQ(ExifDateToFileTime(bad, &t), 0) << bad;
    }
}

TEST(PhotoFileList, ScanProbesAndRemembersAddedFiles)
{
    TestFolder dir;
    const PhotoScanSettings s = SmallPhotos();
    // Two names that differ only in case are two photos, so this test needs a case-sensitive file
    // system.
    ASSERT_TRUE(WritePhoto(dir.Path("A.JPG"), {PhotoKind::Jpeg, 40, 30}));
    ASSERT_TRUE(WritePhoto(dir.Path("a.jpg"), {PhotoKind::Jpeg, 40, 30, 1}));
    ASSERT_TRUE(WritePhoto(dir.Path("wide.bmp"), {PhotoKind::Bmp, 400, 5}));
    ASSERT_TRUE(WritePhoto(dir.Path("ok.bmp"), {PhotoKind::Bmp, 400, 6}));
    // Of the two hidden files only the one made read-only below is expected in the list; the
    // writable one is passed over.
    ASSERT_TRUE(WritePhoto(dir.Path(".hidden.jpg"), {PhotoKind::Jpeg, 40, 30}));
    ASSERT_TRUE(WritePhoto(dir.Path(".hiddenro.jpg"), {PhotoKind::Jpeg, 40, 30}));
    ::chmod(dir.Path(".hiddenro.jpg").c_str(), 0444);
    WriteText(dir.Path("broken.jpg"), "not a picture");
    ASSERT_TRUE(WritePhoto(dir.Path("skip.tif"), {PhotoKind::Tiff, 40, 30}));
    const std::string sub = dir.MakeSub("sub");
    ASSERT_TRUE(WritePhoto(sub + "/deep.jpg", {PhotoKind::Jpeg, 40, 30}));
    // A folder whose name starts with two dots isn't entered, so its photo must not appear.
    const std::string dots = dir.MakeSub("..dots");
    ASSERT_TRUE(WritePhoto(dots + "/never.jpg", {PhotoKind::Jpeg, 40, 30}));
    // A link back to the folder itself must not be walked into.
    ASSERT_EQ(::symlink(dir.Dir().c_str(), (sub + "/loop").c_str()), 0);

    PhotoSourceSet set;
    EXPECT_EQ(set.IsAlreadyAdded(dir.Dir().c_str(), true, s), 0);
    PhotoFileList list;
    ASSERT_EQ(set.ExportNew(dir.Dir().c_str(), true, &list, true, s), 1);
    // A directory is read in no fixed order, so the list is sorted before it is compared.
    list.Sort(PHOTOSORT_PATH, 0);
    const std::string d = dir.Dir();
    EXPECT_EQ(Paths(list),
              (std::vector<std::string>{d + "/.hiddenro.jpg", d + "/A.JPG", d + "/a.jpg",
                                        d + "/ok.bmp", d + "/sub/deep.jpg"}));
    // Same folder again: everything is known.
    EXPECT_EQ(set.IsAlreadyAdded((d + "/").c_str(), true, s), 1);
    PhotoFileList again;
    EXPECT_EQ(set.ExportNew(d.c_str(), true, &again, true, s), 0);
    EXPECT_EQ(again.Count(), 0);

    // Two new files: only they come.
    ASSERT_TRUE(WritePhoto(dir.Path("new1.jpg"), {PhotoKind::Jpeg, 40, 30}));
    ASSERT_TRUE(WritePhoto(sub + "/new2.bmp", {PhotoKind::Bmp, 40, 30}));
    PhotoFileList more;
    ASSERT_EQ(set.ExportNew(d.c_str(), true, &more, true, s), 1);
    more.Sort(PHOTOSORT_PATH, 0);
    EXPECT_EQ(Paths(more), (std::vector<std::string>{d + "/new1.jpg", d + "/sub/new2.bmp"}));

    // Without sub-folders the deeper files are not met.
    PhotoSourceSet flat;
    PhotoFileList top;
    ASSERT_EQ(flat.ExportNew(d.c_str(), false, &top, false, s), 1);
    // The four top-level photos from before and new1.jpg. This set is new, so what the other one
    // remembers has no effect.
    EXPECT_EQ(top.Count(), 5);
    // The fourth argument was false, which exports the files without remembering them.
    EXPECT_EQ(flat.AddedCount(), 0u);

    EXPECT_EQ(set.Rescan((d + "/missing").c_str(), false, s), 0);
    set.Clear();
    EXPECT_EQ(set.AddedCount(), 0u);
}

TEST(PhotoFileList, ProbeTakesTheExifDateAsSortDate)
{
    TestFolder dir;
    const std::string p = dir.Path("e.jpg");
    ASSERT_TRUE(WritePhoto(p, {PhotoKind::JpegExif, 40, 30, 0, "2001:02:03 04:05:06"}));
    // The file's own time is in 2020 and the EXIF date in 2001, so the test can tell which one
    // became the sort date. The write time must still come through unchanged.
    SetModificationTime(p, 1600000000);
    PhotoFileRecord found;
    found.lastWriteTime = FileTime::FromValue(UnixToFileTime(1600000000, 0));
    PhotoFileRecord rec;
    ASSERT_EQ(ProbePhotoFile(&rec, p.c_str(), found, SmallPhotos()), 1);
    FileTime expected;
    ASSERT_EQ(ExifDateToFileTime("2001:02:03 04:05:06", &expected), 1);
    EXPECT_EQ(rec.sortDate.Value(), expected.Value());
    EXPECT_EQ(rec.lastWriteTime.Value(), found.lastWriteTime.Value());
    PhotoScanSettings big = SmallPhotos();
    // One pixel more than the picture's width of 40, so the same file is now refused.
    big.minimumWidth = 41;
    EXPECT_EQ(ProbePhotoFile(&rec, p.c_str(), found, big), 0);
}
