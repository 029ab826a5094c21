// Retry, write and ini behaviours that guard against lost bytes and mismatched lookups.
#include "common/Drives.h"
#include "common/Memory.h"
#include "common/Result.h"
#include "common/UtilFile.h"
#include "common/UtilIniFile.h"
#include "platform/CodePage.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/statvfs.h>

namespace
{

// The reader's pause hook lets the writer go on the third pause: the fourth try succeeds.
UtilFile* g_writer = nullptr;
int g_pauseCount = 0;
void ReleaseOnThirdPause(int)
{
    if (++g_pauseCount == 3 && g_writer)
        g_writer->Close();
}

TEST(FileRetry, BusyFileOpensOnceItsWriterIsGone)
{
    TempDir dir;
    std::string p = dir.Write("busy.jpg", "data");
    UtilFile writer(p.c_str());
    ASSERT_EQ(writer.Open(true, OPEN_EXISTING), 0);
    g_writer = &writer;
    g_pauseCount = 0;
    SetRetryPauseHook(ReleaseOnThirdPause);
    UtilFile reader(p.c_str());
    EXPECT_EQ(reader.Open(false, OPEN_EXISTING), 0);
    EXPECT_EQ(g_pauseCount, 3);
    SetRetryPauseHook(nullptr);
    g_writer = nullptr;
}

TEST(FileRetry, AWriteThatFindsTheFileBusyLeavesItWhole)
{
    TempDir dir;
    std::string p = dir.Write("photo.jpg", "0123456789");
    UtilFile reader(p.c_str());
    ASSERT_EQ(reader.Open(false, OPEN_EXISTING), 0);
    uint32_t put = 0;
    EXPECT_EQ(WriteFileAt(p.c_str(), "x", 0, 1, &put, 2), ERR_OPEN);
    UtilFile w(p.c_str());
    EXPECT_EQ(w.Open(true, CREATE_ALWAYS), ERR_OPEN);
    reader.Close();
    uint8_t* buf = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(ReadWholeFile(p.c_str(), &buf, &size), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), size), "0123456789");
    FreeMemory(buf);
}

TEST(Drives, SpaceInWords)
{
    TempDir dir;
    uint32_t th = 0, tl = 0, fh = 0, fl = 0;
    ASSERT_EQ(GetDiskSpace(dir.Path().c_str(), &th, &tl, &fh, &fl), 0);
    uint64_t total = 0, avail = 0;
    ASSERT_EQ(GetDiskSpace(dir.Path().c_str(), &total, &avail), 0);
    EXPECT_EQ((static_cast<uint64_t>(th) << 32) | tl, total);
    EXPECT_EQ(GetDiskSpace("", &th, &tl, &fh, &fl), ERR_DISKQUERY);
}

TEST(IniFileCp932, LookupsNeverFoldATrailByte)
{
    ScopedCodePage sjis(CodePage::Cp932);
    TempDir dir;
    // 0x83 0x61 and 0x83 0x41 are two different characters whose trail bytes are 'a' and 'A';
    // a section name may hold 0x83 0x5D, whose trail byte is ']'.
    std::string text = "[\x83\x5Dsec]\n"
                       "\x83\x61=lower\n"
                       "key=plain\n";
    UtilIniFile ini(UtilIniFile::FullPath{}, dir.Write("sjis.ini", text).c_str());
    char out[32];
    EXPECT_EQ(ini.GetString("\x83\x5DSEC", "\x83\x61", "no", out, sizeof out), 1);
    EXPECT_STREQ(out, "lower");
    EXPECT_EQ(ini.GetString("\x83\x5Dsec", "\x83\x41", "no", out, sizeof out), 0);
    EXPECT_STREQ(out, "no");
    EXPECT_EQ(ini.GetString("\x83\x5Dsec", "KEY", "no", out, sizeof out), 1);
    EXPECT_EQ(ini.CountKeys("\x83\x5DSec"), 2);
}

} // namespace

#include "common/Rect.h"
#include <climits>

namespace
{
TEST(RectsFar, TurnedBoxesAtFarEdgesSaturate)
{
    // Signed overflow here would be undefined behaviour; the edges clamp instead.
    const RECT box{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    for (int a : {90, 180, 270}) {
        RECT b{};
        POINT o{};
        int angle = a;
        RotateTextBox(&b, &o, box, &angle);
        EXPECT_EQ(angle, 360 - a);
        EXPECT_LE(b.left, b.right) << a;
        EXPECT_LE(b.top, b.bottom) << a;
    }
}
} // namespace
