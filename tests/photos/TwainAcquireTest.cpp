// Acquisitions through our source manager with its file source: the bitmap files, the strip
// shapes that must give the same file, refusals, the free-space edge, the ways an acquisition
// ends without images, the call sequence and the source data that must fail an image safely.
#include "TwainTestSupport.h"

#include "imaging/UtilImageFileBmp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// The file source's test picture (see its manifest reader): sample c of (x, y) is
// (x * 7 + y * 3 + c * 50) & 255; black-and-white pixels are white where x / 3 + y / 2 is odd.
uint8_t Sample(int x, int y, int c)
{
    // The mask wraps the sum at 256: (10, 5) gives 85, 135 and 185 for samples 0, 1 and 2, while
    // (40, 0) gives 280, stored as 24.
    return static_cast<uint8_t>((x * 7 + y * 3 + c * 50) & 255);
}

// Expected blue, green, red of (x, y) for a kind of the manifest.
void Expected(const std::string& type, int x, int y, uint8_t bgr[3])
{
    if (type == "rgb") {
        // Bitmap pixels are stored blue first, so sample 2 goes to index 0 and sample 0, red, to
        // index 2.
        bgr[0] = Sample(x, y, 2);
        bgr[1] = Sample(x, y, 1);
        bgr[2] = Sample(x, y, 0);
    } else if (type == "gray") {
        // The files have 24 bits per pixel for every kind, so a grey value is repeated in all
        // three channels.
        bgr[0] = bgr[1] = bgr[2] = Sample(x, y, 0);
    } else {
        // Any type other than "rgb" and "gray" ends here. (0, 0) is black, (3, 0) gives 1 and is
        // white, (3, 2) gives 1 + 1 = 2 and is black again.
        bgr[0] = bgr[1] = bgr[2] = ((x / 3 + y / 2) & 1) ? 255 : 0;
    }
}

// The closing line break lets sections be joined directly: the next header then starts on a line
// of its own even though the keys passed in do not end with one.
std::string ImageSection(const std::string& keys)
{
    return "[image]\n" + keys + "\n";
}

// Compares every pixel of a TEMP file with the test picture; the first difference.
std::string ComparePixels(const std::string& file, const std::string& type, int width, int height)
{
    // 54 is the 14-byte file header plus the 40-byte info header. The size is settled before any
    // pixel is read, so the lookups below work on a buffer of the expected length.
    if (file.size() != 54 + BmpRowBytes(width) * height)
        return "size " + std::to_string(file.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t want[3];
            Expected(type, x, y, want);
            const uint8_t* got = BmpPixel(file, width, height, x, y);
            if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2])
                return "pixel " + std::to_string(x) + "," + std::to_string(y);
        }
    // An empty result means equal. Callers compare it with "", so a failure prints the size or
    // position instead of the file's bytes.
    return "";
}

// Fixture for tests that make one acquisition. Tests that loop over cases create a panel of their
// own inside the loop, because message lists, counters and TEMP numbers must start afresh for each
// case.
class TwainAcquireTest : public ::testing::Test
{
  protected:
    FakeTwainPanel p;
    std::string Temp(int n) const { return TwainTempPath(p.temps.Path(), n); }
    void Acquire() { AcquireFromTwain(p, p.panel); }
    // The acquisition ended with the busy message closed and the window free again.
    void ExpectEnded()
    {
        EXPECT_EQ(p.busyClosed, 1);
        EXPECT_EQ(p.closeBlockedAtClose, 0);
        EXPECT_EQ(p.closeBlocked.load(), 0);
        // Asserted rather than expected, because front() on an empty list is undefined.
        ASSERT_FALSE(p.messages.empty());
        // Only the first entry is checked here, since refused images add their own messages behind
        // 14.
        EXPECT_EQ(p.messages.front(), 14);
    }
};

TEST_F(TwainAcquireTest, ThreeImagesBecomeExactBitmapsAndReachTheLoader)
{
    // The three widths all need row padding: 401 pixels take 1203 bytes and are stored as 1204,
    // 350 take 1050 stored as 1052, and 333 take 999 stored as 1000. A writer that forgot the
    // padding would fail on every image.
    TwainRun run(p,
                 ImageSection("type=rgb\nwidth=401\nheight=333\nresolution=300\nunits=inches") +
                     ImageSection("type=gray\nwidth=350\nheight=340\nresolution=118\nunits=cm") +
                     ImageSection("type=bw\nwidth=333\nheight=322\nresolution=200\nunits=pixels"),
                 "File Test Source");
    Acquire();
    ExpectEnded();
    // The exact list shows that no image was refused; all sides here are longer than 320.
    EXPECT_EQ(p.messages, std::vector<int>({14}));
    ASSERT_EQ(p.loaded.size(), 3u);
    EXPECT_EQ(p.imageCount, 3);
    EXPECT_EQ(p.panel.twainAccepted, 3);

    struct Want {
        const char* type;
        int width, height;
        // Pixels per metre: 300 per inch is 300 / 0.0254 = 11811 after dropping the fraction, and
        // 118 per centimetre is 11800. Units of pixels give no physical size, so the field is 0.
        uint32_t perMetre;
    } wants[] = {{"rgb", 401, 333, 11811}, {"gray", 350, 340, 11800}, {"bw", 333, 322, 0}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(wants[i].type);
        const std::string file = ReadFileBytes(Temp(i + 1));
        // The header fields below are read at fixed offsets, so a shorter file has to stop the
        // test here.
        ASSERT_GE(file.size(), 54u);
        const uint32_t pixels = static_cast<uint32_t>(BmpRowBytes(wants[i].width) * wants[i].height);
        // The letters "BM" read as a little-endian 16-bit number.
        EXPECT_EQ(U16At(file, 0), 0x4D42);
        EXPECT_EQ(U32At(file, 2), 54 + pixels);
        EXPECT_EQ(U32At(file, 6), 0u);
        // The pixels follow the headers at once; there is no palette, not even for the grey and
        // black-and-white images.
        EXPECT_EQ(U32At(file, 10), 54u);
        EXPECT_EQ(U32At(file, 14), 40u);
        EXPECT_EQ(U32At(file, 18), static_cast<uint32_t>(wants[i].width));
        // A positive height means that the rows are stored bottom-up.
        EXPECT_EQ(U32At(file, 22), static_cast<uint32_t>(wants[i].height));
        EXPECT_EQ(U16At(file, 26), 1);
        // The same depth for all three kinds, which is why Expected fills three channels each
        // time.
        EXPECT_EQ(U16At(file, 28), 24);
        EXPECT_EQ(U32At(file, 30), 0u);
        EXPECT_EQ(U32At(file, 34), pixels);
        EXPECT_EQ(U32At(file, 38), wants[i].perMetre);
        EXPECT_EQ(U32At(file, 42), wants[i].perMetre);
        EXPECT_EQ(U32At(file, 46), 0u);
        EXPECT_EQ(U32At(file, 50), 0u);
        EXPECT_EQ(ComparePixels(file, wants[i].type, wants[i].width, wants[i].height), "");
        // The loader's record: the file in acquisition order with its size, and our own
        // bitmap reader opens it.
        EXPECT_EQ(std::string(p.loaded[i].path), Temp(i + 1));
        EXPECT_EQ(p.loaded[i].fileSize.Value(), file.size());
        EXPECT_NE(p.loaded[i].lastWriteTime.Value(), 0u);
        DibImage image;
        EXPECT_EQ(LoadBmpFile(Temp(i + 1).c_str(), &image), 0);
        FreeDibImage(&image);
    }
}

TEST_F(TwainAcquireTest, SixteenBitSamplesGiveTheirHighByte)
{
    // Both comparisons use the same 8-bit formula as the other tests, so cutting the samples down
    // to 8 bits has to give exactly those values. Colour and grey are both covered.
    TwainRun run(p, ImageSection("type=rgb\ndepth=16\nwidth=330\nheight=325") +
                        ImageSection("type=gray\ndepth=16\nwidth=325\nheight=330"),
                 "File Test Source");
    Acquire();
    EXPECT_EQ(ComparePixels(ReadFileBytes(Temp(1)), "rgb", 330, 325), "");
    EXPECT_EQ(ComparePixels(ReadFileBytes(Temp(2)), "gray", 325, 330), "");
}

TEST_F(TwainAcquireTest, EveryStripShapeGivesTheSameFile)
{
    // A grey image of 108,900 bytes fits one 128 KB strip.
    const std::string base = "type=gray\nwidth=330\nheight=330\n";
    // At 330 bytes a row, 4096 bytes hold at most 12 whole rows, so the image needs 28 strips.
    // With 336 bytes a row the last 6 bytes of each are filler that must not reach the file.
    const char* shapes[] = {
        "preferred=131072",                   // one strip
        "preferred=4096",                     // many strips of whole rows
        "preferred=4096\nlast=empty",         // then an empty last block
        "preferred=131072\nlast=empty",       // one strip, then an empty block
        "preferred=4096\nbytesperrow=336",    // rows padded by the source
    };
    std::string first;
    for (const char* shape : shapes) {
        SCOPED_TRACE(shape);
        FakeTwainPanel q;
        TwainRun run(q, ImageSection(base + shape), "File Test Source");
        AcquireFromTwain(q, q.panel);
        const std::string file = ReadFileBytes(TwainTempPath(q.temps.Path(), 1));
        EXPECT_EQ(ComparePixels(file, "gray", 330, 330), "");
        if (first.empty())
            first = file;
        // The first shape's file is the reference for the others. Comparing inside EXPECT_TRUE
        // keeps a failure from printing two files of 327,414 bytes.
        EXPECT_TRUE(file == first);
        EXPECT_EQ(q.loaded.size(), 1u);
    }
}

TEST_F(TwainAcquireTest, RefusedSizesAskTheirMessageAndStoreNothing)
{
    // The cases sit on both sides of each limit. A side of 320 is too small and 321 is enough. A
    // long side of 80 times the short one is refused, 321 * 80 = 25680, and one pixel less is
    // accepted.
    struct Case {
        int width, height;
        int message; // 0: accepted; a lone refused image has nothing else to ask about
    } cases[] = {{321, 320, kMessageOnlyScanTooSmall},
                 {321, 25680, kMessageOnlyScanTooElongated},
                 {321, 25679, 0},
                 {321, 321, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        FakeTwainPanel q;
        TwainRun run(q,
                     ImageSection("type=gray\nwidth=" + std::to_string(c.width) +
                                  "\nheight=" + std::to_string(c.height)),
                     "File Test Source");
        AcquireFromTwain(q, q.panel);
        if (c.message != 0) {
            EXPECT_EQ(q.messages, std::vector<int>({14, c.message}));
            EXPECT_FALSE(FileExists(TwainTempPath(q.temps.Path(), 1)));
            // With its only image refused, the acquisition must not start the loader at all.
            EXPECT_EQ(q.loaderStarts, 0);
        } else {
            EXPECT_EQ(q.messages, std::vector<int>({14}));
            EXPECT_EQ(q.loaded.size(), 1u);
        }
    }
}

TEST_F(TwainAcquireTest, AnsweringTheRefusalAddsOrDeletesTheOtherImages)
{
    // One image too small, one too elongated (330 * 80 = 26400) and one good. The good one comes
    // last, which shows that refused images use up no file number.
    const std::string manifest = ImageSection("type=gray\nwidth=321\nheight=320") +
                                 ImageSection("type=gray\nwidth=330\nheight=26400") +
                                 ImageSection("type=gray\nwidth=330\nheight=330");
    for (int button : {1, 2}) {
        SCOPED_TRACE(button);
        FakeTwainPanel q;
        TwainRun run(q, manifest, "File Test Source");
        AcquireFromTwain(q, q.panel);
        // Too small is asked first; the accepted image took the first number.
        EXPECT_EQ(q.messages, std::vector<int>({14, 58}));
        const std::string kept = TwainTempPath(q.temps.Path(), 1);
        EXPECT_TRUE(FileExists(kept));
        EXPECT_FALSE(FileExists(TwainTempPath(q.temps.Path(), 2)));
        // The answer decides about the accepted image, which until now lies on disk without having
        // been loaded.
        AnswerTwainMessage(q, q.panel, button);
        if (button == 1) {
            // The second refusal is asked next, and its button 1 adds the image.
            EXPECT_EQ(q.messages, std::vector<int>({14, 58, 59}));
            AnswerTwainMessage(q, q.panel, 1);
            ASSERT_EQ(q.loaded.size(), 1u);
            EXPECT_EQ(std::string(q.loaded[0].path), kept);
            EXPECT_EQ(q.imageCount, 1);
        } else {
            // Button 2 gives up the whole acquisition: the accepted file is deleted, nothing is
            // loaded and the count stays at 0.
            EXPECT_FALSE(FileExists(kept));
            EXPECT_EQ(q.loaderStarts, 0);
            EXPECT_EQ(q.imageCount, 0);
        }
    }
}

TEST_F(TwainAcquireTest, FreeSpaceOfExactlyTheFileTransfersAndOneByteLessResets)
{
    // A row of 330 pixels takes 990 bytes, padded to 992, so the file needs 54 + 992 * 330 =
    // 327,414 bytes. The second round offers 327,413.
    const uint64_t need = 54 + BmpRowBytes(330) * 330;
    for (uint64_t free : {need, need - 1}) {
        SCOPED_TRACE(free);
        FakeTwainPanel q;
        q.freeKnown = true;
        q.freeBytes = free;
        TwainRun run(q, ImageSection("type=gray\nwidth=330\nheight=330"), "File Test Source");
        AcquireFromTwain(q, q.panel);
        const auto trace = run.Trace();
        // The trace gives each call with its return code. The reset must appear when space is
        // short, as it drops the pending image, and must be absent when the file just fits.
        const bool reset = std::find(trace.begin(), trace.end(), "RESET 0") != trace.end();
        if (free == need) {
            EXPECT_TRUE(FileExists(TwainTempPath(q.temps.Path(), 1)));
            EXPECT_TRUE(q.notices.empty());
            EXPECT_FALSE(reset);
        } else {
            EXPECT_FALSE(FileExists(TwainTempPath(q.temps.Path(), 1)));
            EXPECT_EQ(q.notices, std::vector<std::string>({"disk full"}));
            EXPECT_TRUE(reset);
            EXPECT_EQ(q.loaderStarts, 0);
        }
        // The busy message has to be closed exactly once on both paths, also when nothing was
        // transferred.
        EXPECT_EQ(q.busyClosed, 1);
    }
}

TEST_F(TwainAcquireTest, AcquisitionsThatEndWithoutImages)
{
    // The image in the manifest is a good one in every case, so a missing file can only come from
    // the way the acquisition ended.
    struct Case {
        const char* name;
        bool noManager;
        const char* source;
        const char* sourceKeys;
        const char* notice; // null: silent
    } cases[] = {
        {"no manager", true, "File Test Source", "", nullptr},
        {"cancelled selection", false, "cancel", "", nullptr},
        {"WIA source", false, "WIA Test Camera", "wia=1\n", "transfer mode refused"},
        {"memory transfer refused", false, "File Test Source", "xfermech=refuse\n",
         "transfer mode refused"},
        {"transfer count failed without a condition", false, "File Test Source",
         "xfercount=failure\nstatus=0\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTwainPanel q;
        TempDir empty;
        // An empty drivers folder leaves no manager library to load.
        if (c.noManager)
            q.driversFolder = empty.Path();
        TwainRun run(q, std::string("[source]\n") + c.sourceKeys +
                            ImageSection("type=gray\nwidth=330\nheight=330"),
                     c.source);
        AcquireFromTwain(q, q.panel);
        EXPECT_EQ(q.messages, std::vector<int>({14}));
        EXPECT_EQ(q.busyClosed, 1);
        EXPECT_EQ(q.closeBlocked.load(), 0);
        EXPECT_FALSE(FileExists(TwainTempPath(q.temps.Path(), 1)));
        EXPECT_EQ(q.loaderStarts, 0);
        if (c.notice) {
            EXPECT_EQ(q.notices, std::vector<std::string>({c.notice}));
        } else {
            EXPECT_TRUE(q.notices.empty());
        }
        // The source's dialog is never shown.
        for (const std::string& line : run.Trace()) {
            // Giving up early must still close things in their proper order; a call out of
            // sequence would show up as SEQERROR in the trace.
            EXPECT_EQ(line.find("SEQERROR"), std::string::npos) << line;
            EXPECT_EQ(line.find("ENABLEDS"), std::string::npos) << line;
        }
    }
}

// The calls of a clean run, repeated strips folded into one.
std::vector<std::string> Folded(const std::vector<std::string>& trace)
{
    std::vector<std::string> out;
    // A line is dropped only if it equals the one before and starts with "IMAGEMEMXFER 0". The
    // results 0, 0, 0, 6 become 0, 6, while any other call made twice in a row stays visible and
    // fails the comparison.
    for (const std::string& line : trace)
        if (out.empty() || out.back() != line || line.rfind("IMAGEMEMXFER 0", 0) != 0)
            out.push_back(line);
    return out;
}

TEST_F(TwainAcquireTest, CleanRunMakesTheExpectedCallsInOrder)
{
    // Both images are larger than their preferred strip size, so each has at least one strip
    // answered with 0 before the last. An image sent in a single strip would have no "IMAGEMEMXFER
    // 0" line.
    TwainRun run(p, ImageSection("type=gray\nwidth=330\nheight=330\npreferred=4096") +
                        ImageSection("type=rgb\nwidth=330\nheight=330\npreferred=65536"),
                 "File Test Source");
    Acquire();
    // The result 6 is TWRC_XFERDONE, which marks the image's last strip. ENDXFER must follow it
    // before the next image can be asked for.
    const std::vector<std::string> perImage = {"IMAGEINFO 0",  "IMAGELAYOUT 0",  "SETUPMEMXFER 0",
                                               "GETCURRENT UNITS 0", "SETUPMEMXFER 0",
                                               "IMAGEMEMXFER 0", "IMAGEMEMXFER 6", "ENDXFER 0"};
    // The source is enabled once for the whole batch, so the per-image calls repeat between a
    // single ENABLEDS and a single DISABLEDS.
    std::vector<std::string> want = {"OPENDSM 0",       "USERSELECT 0", "OPENDS 0",
                                     "SET XFERCOUNT 0", "SET XFERMECH 0", "ENABLEDS 0"};
    want.insert(want.end(), perImage.begin(), perImage.end());
    want.insert(want.end(), perImage.begin(), perImage.end());
    want.insert(want.end(), {"DISABLEDS 0", "CLOSEDS 0", "CLOSEDSM 0"});
    EXPECT_EQ(Folded(run.Trace()), want);
    EXPECT_EQ(p.loaded.size(), 2u);
}

TEST_F(TwainAcquireTest, AfterCheckStatusTheMemoryMechanismIsStillSet)
{
    TwainRun run(p, "[source]\nxfercount=checkstatus\n" +
                        ImageSection("type=gray\nwidth=330\nheight=330"),
                 "File Test Source");
    Acquire();
    const auto trace = run.Trace();
    // Indexes up to 5 are read next; a shorter trace has to stop the test.
    ASSERT_GE(trace.size(), 6u);
    // Entries 0 to 2 are the opening calls. The result 2 is TWRC_CHECKSTATUS: the source did not
    // take the value as asked, so the count is read back before the transfer mechanism is set.
    EXPECT_EQ(trace[3], "SET XFERCOUNT 2");
    EXPECT_EQ(trace[4], "GET XFERCOUNT 0");
    EXPECT_EQ(trace[5], "SET XFERMECH 0");
    EXPECT_EQ(p.loaded.size(), 1u);
}

TEST_F(TwainAcquireTest, ImagesThatFailLeaveNoFileAndTheNextTakesTheirNumber)
{
    // Each first image fails on its way; the good second one must become TEMP0001.
    const char* failures[] = {
        "cancel_at=3",      // the source cancels at strip 3
        "fail_at=2",        // the source fails at strip 2
        "bytesperrow=0",    // no row size
        "rows=400",         // more rows than the image's height
        "bytesperrow=200",  // rows shorter than the width needs
        "type=palette",     // a palette image, with its notice
        "depth=4",          // a depth the files cannot take
    };
    for (const char* failure : failures) {
        SCOPED_TRACE(failure);
        FakeTwainPanel q;
        // The failing key is added at the end of the first section, behind the good values. The
        // small strip size makes the first image arrive in many strips, so cancel_at=3 and
        // fail_at=2 strike in the middle of the transfer.
        TwainRun run(q,
                     ImageSection(std::string("type=gray\nwidth=330\nheight=330\npreferred=4096\n") +
                                  failure) +
                         ImageSection("type=rgb\nwidth=340\nheight=330\npreferred=4096"),
                     "File Test Source");
        AcquireFromTwain(q, q.panel);
        // Finding the colour picture under number 1 proves two things: the failed image's number
        // was given back, and the batch went on after the failure.
        EXPECT_EQ(ComparePixels(ReadFileBytes(TwainTempPath(q.temps.Path(), 1)), "rgb", 340, 330),
                  "");
        EXPECT_FALSE(FileExists(TwainTempPath(q.temps.Path(), 2)));
        ASSERT_EQ(q.loaded.size(), 1u);
        EXPECT_EQ(q.busyClosed, 1);
        if (std::string(failure) == "type=palette") {
            EXPECT_EQ(q.notices, std::vector<std::string>({"palette refused"}));
        }
    }
}

TEST_F(TwainAcquireTest, MissingLayoutStillTransfers)
{
    TwainRun run(p, ImageSection("type=gray\nwidth=330\nheight=330\nlayout=fail"),
                 "File Test Source");
    Acquire();
    // The layout is optional: the pixels must come out complete without it.
    EXPECT_EQ(ComparePixels(ReadFileBytes(Temp(1)), "gray", 330, 330), "");
    EXPECT_EQ(p.loaded.size(), 1u);
}

TEST_F(TwainAcquireTest, FailedImageInfoOrSetupEndsTheBatchWithoutHanging)
{
    for (const char* failure : {"info=fail", "setup=fail"}) {
        SCOPED_TRACE(failure);
        FakeTwainPanel q;
        // Both images in one batch: a loop that retried the failing image would never end.
        TwainRun run(q,
                     ImageSection("type=gray\nwidth=330\nheight=330") +
                         ImageSection(std::string("type=gray\nwidth=330\nheight=330\n") + failure),
                     "File Test Source");
        AcquireFromTwain(q, q.panel);
        const auto trace = run.Trace();
        // The reset discards what is still pending, which is what gets the program out of the
        // transfer loop.
        EXPECT_NE(std::find(trace.begin(), trace.end(), "RESET 0"), trace.end());
        // The closing calls must still run to the end after the failure.
        EXPECT_EQ(trace.back(), "CLOSEDSM 0");
        for (const std::string& line : trace)
            EXPECT_EQ(line.find("SEQERROR"), std::string::npos) << line;
        // The image transferred before the failure is kept and loaded.
        EXPECT_EQ(q.loaded.size(), 1u);
        EXPECT_EQ(q.busyClosed, 1);
    }
}

TEST_F(TwainAcquireTest, ListThatCannotGrowStartsNothingButCountsTheFiles)
{
    p.listGrows = false;
    TwainRun run(p, ImageSection("type=gray\nwidth=330\nheight=330"), "File Test Source");
    Acquire();
    // The loader was called once but took no file, as the list refused to grow.
    EXPECT_EQ(p.loaderStarts, 1);
    EXPECT_TRUE(p.loaded.empty());
    // Counted, so the exit deletes the file.
    EXPECT_EQ(p.imageCount, 1);
}

TEST_F(TwainAcquireTest, InsideTheLoopQuitEndAndASecondPressAreRefused)
{
    constexpr uint32_t kPressAgain = 0x7F5;
    int inner = 0;
    // The handler starts a second acquisition from within the first one's message loop, as a
    // second press of the button would.
    p.window.onMessage = [&](uint32_t message, uintptr_t, intptr_t) {
        if (message == kPressAgain) {
            ++inner;
            AcquireFromTwain(p, p.panel);
        }
    };
    TwainRun run(p, ImageSection("type=gray\nwidth=330\nheight=330"), "File Test Source");
    // Queued before the source's first message, so they arrive inside the loop.
    p.host.Post(WM_PANEL_QUIT, 0, 0);
    p.host.Post(WM_PANEL_END, 0, 0);
    p.host.Post(kPressAgain, 0, 0);
    Acquire();
    // Shows that the nested press really took place; without this the checks below would also pass
    // if the message had never arrived.
    EXPECT_EQ(inner, 1);
    // The refused press adds no second 14 to the list.
    EXPECT_EQ(p.messages, std::vector<int>({14}));
    // The quit and end messages must not reach the window while the acquisition is running.
    EXPECT_EQ(std::count(p.window.handled.begin(), p.window.handled.end(), WM_PANEL_QUIT), 0);
    EXPECT_EQ(std::count(p.window.handled.begin(), p.window.handled.end(), WM_PANEL_END), 0);
    EXPECT_EQ(p.busyClosed, 1);
    EXPECT_EQ(p.loaded.size(), 1u);
}

TEST_F(TwainAcquireTest, ManagerAnswersOneToCallsOutOfState)
{
    void* lib = dlopen((std::string(KESTROVA_INSTALL_DIR) + "/drivers/twain32.so").c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr);
    auto entry = reinterpret_cast<DSMENTRYPROC>(dlsym(lib, "DSM_Entry"));
    ASSERT_NE(entry, nullptr);
    {
        // This block ends the run and destroys the UtilTWAIN object before dlclose, since both may
        // still need the library and entry points into it.
        TwainRun run(p, ImageSection("type=gray\nwidth=330\nheight=330"), "File Test Source");
        UtilTWAIN twain(&p.host, entry);
        TW_IMAGEINFO info;
        TW_IMAGELAYOUT layout;
        // The program's own rules, before the manager is asked.
        EXPECT_EQ(twain.GetImageInfo(&info), 1);
        EXPECT_EQ(twain.GetImageLayout(&layout), 1);
        EXPECT_EQ(twain.CloseSourceManager(), 1);
        EXPECT_EQ(twain.OpenSource(), 1);
        EXPECT_EQ(twain.EnableSource(), 1);
        EXPECT_EQ(twain.SetCapabilityOneValue(CAP_XFERCOUNT, TWTY_INT16, 1), 1);
        // The manager's own: a triplet out of its sequence answers 1 with TWCC_SEQERROR.
        TW_IDENTITY app = twain.appIdentity;
        TW_USERINTERFACE ui{1, 0, nullptr};
        TW_PENDINGXFERS pending{};
        TwainParent parent{&p.host, nullptr};
        // Closing before opening fails, the first open succeeds and a second open fails. From here
        // on each call is tried too early before it is made in its proper state.
        EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent), 1);
        EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent), 0);
        EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent), 1);
        TW_IDENTITY source{};
        EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &source), 0);
        // The source is selected but not yet open, so it cannot be enabled.
        EXPECT_EQ(entry(&app, &source, DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, &ui), 1);
        EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), 0);
        // The source is open but not enabled, so there is no image to describe and no transfer to
        // end.
        EXPECT_EQ(entry(&app, &source, DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), 1);
        EXPECT_EQ(entry(&app, &source, DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending), 1);
        TW_STATUS status{};
        // The return code 1 only says that a call failed; the reason is fetched with a separate
        // status call.
        EXPECT_EQ(entry(&app, &source, DG_CONTROL, DAT_STATUS, MSG_GET, &status), 0);
        EXPECT_EQ(status.ConditionCode, TWCC_SEQERROR);
        // The manager refuses to close while a source is open. Once the source is closed, the same
        // call succeeds.
        EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent), 1);
        EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &source), 0);
        EXPECT_EQ(entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent), 0);
    }
    dlclose(lib);
}

// The program loads and unloads the manager at every acquisition. A thread-local block in it
// is made on first use, and the leak checker's guess at such a block's bounds misfires for
// some heap addresses: the crash at exit came and went with the memory layout.
TEST(TwainManagerLibrary, KeepsNoThreadLocalData)
{
    const std::string path = std::string(KESTROVA_INSTALL_DIR) + "/drivers/twain32.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW);
    ASSERT_NE(lib, nullptr) << dlerror();
    // Carries the results out of the callback, which has no captures and gets only an untyped
    // pointer.
    struct Look {
        std::string path;
        int found = 0;
        int tls = 0;
    } look{path};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* l = static_cast<Look*>(data);
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            // Matches the end of the path, 10 characters, because the loader reports the library
            // with its folder. The length test comes first so that the subtraction cannot wrap on
            // short or empty names.
            if (name.size() < 10 || name.compare(name.size() - 10, 10, "twain32.so") != 0)
                return 0;
            ++l->found;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                l->tls += info->dlpi_phdr[i].p_type == PT_TLS;
            // Returning 0 makes dl_iterate_phdr go on to the next loaded object.
            return 0;
        },
        &look);
    dlclose(lib);
    // Without this check, a library that was never found would also show 0 thread-local segments
    // and pass.
    EXPECT_EQ(look.found, 1);
    EXPECT_EQ(look.tls, 0);
}

TEST(TwainFiles, LeftoversAreDeletedAndNothingElse)
{
    TempDir dir;
    for (const char* name : {"TEMP0001.twain", "TEMP0123.twain", "TEMP0001.bmp", "photo.twain",
                             "notes.txt"})
        dir.Write(name, "x");
    // A name has to both start like a scan file and end in .twain: TEMP0001.bmp fails the second
    // condition and photo.twain the first.
    DeleteTwainLeftovers(dir.Path().c_str());
    EXPECT_FALSE(FileExists(dir.File("TEMP0001.twain")));
    EXPECT_FALSE(FileExists(dir.File("TEMP0123.twain")));
    EXPECT_TRUE(FileExists(dir.File("TEMP0001.bmp")));
    EXPECT_TRUE(FileExists(dir.File("photo.twain")));
    EXPECT_TRUE(FileExists(dir.File("notes.txt")));
}

// A scanned image's file is made afresh, never through a link planted at its name, and the
// image's later strips go only into the very file its first strip made.
TEST(TwainFiles, AScanIsWrittenOnlyIntoTheFileItMade)
{
    TempDir dir;
    const std::string victim = dir.Write("outside/victim.txt", "the user's own file");
    TwainSaveTarget& target = TwainSaveTargetRecord();
    // The record is shared with the rest of the program, so its content is kept here and put back
    // at the end for later tests.
    const TwainSaveTarget saved = target;
    target = TwainSaveTarget{};
    target.folder = dir.Path();
    // Lowers the size limit so that a 4 x 4 image is accepted.
    target.minimumWidth = target.minimumHeight = 1;
    TwainStripInfo info;
    info.image.width = 4;
    info.image.height = 4;
    info.image.pixelType = TWPT_RGB;
    info.image.bitsPerPixel = 24;
    info.image.samplesPerPixel = 3;
    info.image.bitsPerSample[0] = 8;
    info.bytesPerRow = 12;
    // Two rows of 12 bytes, so this is half of the image and a second strip is still due.
    std::vector<uint8_t> strip(24, 100); // two rows a strip
    uint32_t bytes = static_cast<uint32_t>(strip.size());
    const std::string file = TwainTempPath(dir.Path(), 1);
    ASSERT_EQ(::symlink(victim.c_str(), file.c_str()), 0); // planted before the scan
    EXPECT_EQ(SaveTwainImage(strip.data(), &bytes, &info, nullptr), 0);
    EXPECT_EQ(ReadFileBytes(victim), "the user's own file");
    struct stat st {
    };
    // lstat looks at the name itself; stat would follow a link and report the victim's type.
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "a file of its own";
    // 54 + 48 = 102 bytes: the file already has its full size after the first strip, although only
    // two of the four rows have arrived.
    EXPECT_EQ(st.st_size, 54 + 4 * 12);
    // Swapped for the link between two strips: the strip is refused, the link not followed.
    ASSERT_EQ(::unlink(file.c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), file.c_str()), 0);
    // The strip must fail rather than make a new file, because a file made now would lack the
    // first two rows.
    EXPECT_NE(SaveTwainImage(strip.data(), &bytes, &info, nullptr), 0);
    EXPECT_EQ(ReadFileBytes(victim), "the user's own file");
    ::unlink(file.c_str());
    target = saved;
}

TEST(TwainFiles, HeadersAndRedBlueSwap)
{
    TwainStripInfo info;
    info.image.width = 5;
    info.image.height = 3;
    // The fractions are cut off, not rounded: 3937.9 becomes 3937 below.
    info.image.xResolution = 11811.02f;
    info.image.yResolution = 3937.9f;
    uint8_t fh[14], ih[40];
    MakeBmpHeaders(info, fh, ih);
    const std::string f(reinterpret_cast<char*>(fh), 14), h(reinterpret_cast<char*>(ih), 40);
    // Five pixels take 15 bytes, padded to 16, so three rows are 48 bytes and the file 102.
    // Offsets here count from the start of each header, so 20 in the info header is byte 34 of the
    // file.
    EXPECT_EQ(U32At(f, 2), 54u + 16 * 3);
    EXPECT_EQ(U32At(h, 20), 16u * 3);
    EXPECT_EQ(U32At(h, 24), 11811u);
    EXPECT_EQ(U32At(h, 28), 3937u);
    // Only whole groups of three are swapped.
    uint8_t row[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Eight bytes hold two whole pixels; the trailing 7 and 8 stay where they are.
    SwapRedBlue(row, sizeof row);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 8), std::vector<uint8_t>({3, 2, 1, 6, 5, 4, 7, 8}));
    // 118.25 has an exact 16.16 form, as a quarter is 16384 / 65536, so the round trip loses
    // nothing.
    EXPECT_FLOAT_EQ(Fix32ToFloat(FloatToFix32(118.25f)), 118.25f);
    // The whole part sits in the high 16 bits and the fraction in the low ones: 1 and 0.5 * 65536
    // = 0x8000.
    EXPECT_EQ(UtilTWAIN::FloatToFix32Word(1.5f), 0x00018000u);
    EXPECT_EQ(UtilTWAIN::Swap16(0x1234), 0x3412u);
    EXPECT_EQ(UtilTWAIN::Swap32(0x12345678u), 0x78563412u);
}

} // namespace
