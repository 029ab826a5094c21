// Print-time correction: clamping, band sizes, the printer-dependent merge, and the analysis
// and row correction of a picture file as it is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ImagingTestSupport.h"
#include "common/Result.h"
#include "imaging/PrintCorrection.h"
#include "imaging/UtilImageFileBmp.h"

namespace
{
PhotoCorrection Auto(int brightness, int enhance)
{
    // Fields not set here keep the defaults of PhotoCorrection, so tests differ only in the two
    // values they pass.
    PhotoCorrection c;
    c.kind = CORRECTION_AUTO;
    c.brightness = brightness;
    c.enhance = enhance;
    return c;
}

std::string WriteBmp(const TempFolder& dir, const Bytes& rgb, int w, int h)
{
    // The name is fixed, so a second call with the same folder writes to the same path. A caller
    // that loops must have closed its earlier reader first.
    const std::string path = dir.Path("c.bmp");
    UtilImageFileBmp writer(path.c_str(), IMAGE_MODE_WRITE);
    ImageInfo info;
    info.width = w;
    info.height = h;
    // A function that returns a value cannot use the ASSERT macros, so a failed write is recorded
    // here and the caller still goes on with the path.
    EXPECT_EQ(writer.BeginWrite(&info), 0);
    EXPECT_EQ(writer.WriteLines(rgb.data(), nullptr, 0, h), 0);
    EXPECT_EQ(writer.EndWrite(), 0);
    return path;
}
} // namespace

TEST(PrintCorrection, ClampAndBandLines)
{
    // The return value is the number before clamping, and the clamped one is stored through the
    // pointer: 300 in 0 to 255 stores 255 and returns 300. The last row has its limits reversed
    // (low 10, high 0); there the value 5 stays untouched and 0 comes back instead of the old
    // value.
    struct Case {
        int value, low, high, result, old;
    } cases[] = {{110, -128, 127, 110, 110},
                 {300, 0, 255, 255, 300},
                 {-200, -128, 127, -128, -200},
                 {5, 10, 0, 5, 0}};
    for (const Case& c : cases) {
        int v = c.value;
        EXPECT_EQ(ClampCorrectionValue(&v, c.low, c.high), c.old);
        EXPECT_EQ(v, c.result);
    }
    // Both results fit a fixed budget of 640000 divided by the argument: 640000 / 4000 = 160, and
    // an argument of 1 gives the whole budget.
    EXPECT_EQ(CorrectionBandLines(4000), 160);
    EXPECT_EQ(CorrectionBandLines(1), 640000);
}

TEST(PrintCorrection, MergeFollowsPrinterClassModeAndFlags)
{
    PhotoCorrection full;
    full.kind = CORRECTION_SCENE;
    full.option = 1;
    full.enhance = 1;
    full.brightness = 2;
    full.sceneMode = 2;
    // Each record lists the printer class, who corrects (1 the program, 2 the driver), the
    // document flag and whether correction is allowed. Class 2 drops the correction even when
    // allowed, and class 0 drops it only for a document. The flag is expected to be 0 after the
    // merge in every row, so the merge uses it up.
    struct Case {
        const char* what;
        PrintCorrectionRecord record;
        bool none;
        int kind;
        int docFlagAfter;
    } cases[] = {
        {"class 0", {0, 0, 0, 0}, false, 0, 0},
        {"class 2", {2, 1, 0, 1}, true, 0, 0},
        {"class 1 not allowed", {1, 1, 0, 0}, true, 0, 0},
        {"class 1 allowed", {1, 1, 0, 1}, false, 1, 0},
        {"document, driver corrects, allowed", {1, 2, 1, 1}, false, 1, 0},
        {"document, driver corrects, not allowed", {1, 2, 1, 0}, true, 0, 0},
        {"document, program corrects", {1, 1, 1, 1}, false, 1, 0},
        {"document, class 0", {0, 1, 1, 1}, true, 0, 0},
    };
    for (const Case& c : cases) {
        // The merge changes both arguments in place, so each row starts from fresh copies;
        // otherwise one case would leak into the next.
        PhotoCorrection p = full;
        PrintCorrectionRecord r = c.record;
        MergeCorrectSettings(&p, &r);
        EXPECT_EQ(IsCorrectionNone(p), c.none) << c.what;
        // Rows that expect no correction carry 0 as a filler for the kind, so it is compared only
        // for the others.
        if (!c.none) {
            EXPECT_EQ(p.kind, c.kind) << c.what;
        }
        EXPECT_EQ(r.documentCorrection, c.docFlagAfter) << c.what;
    }
    // Class 0 keeps the other settings.
    PhotoCorrection p = full;
    // Kind and scene mode are cleared while brightness stays at 2. That is why the class 0 row in
    // the table does not count as uncorrected although its kind is 0.
    PrintCorrectionRecord r{0, 0, 0, 0};
    MergeCorrectSettings(&p, &r);
    EXPECT_EQ(p.brightness, 2);
    EXPECT_EQ(p.sceneMode, 0);
}

TEST(PrintCorrection, UncorrectedPhotosPassRowsThrough)
{
    TempFolder dir;
    const int w = 64, h = 48;
    const Bytes rgb = MakeGradient(w, h);
    const std::string path = WriteBmp(dir, rgb, w, h);
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
    UtilImageCorrect corrector;
    // Starting at -1 proves that the analysis itself stores the 0, even when there is nothing to
    // correct.
    int lookahead = -1;
    ASSERT_EQ(corrector.Analyze(file.get(), PhotoCorrection{}, PrintCorrectionRecord{}, 0, nullptr,
                                nullptr, &lookahead),
              0);
    EXPECT_EQ(lookahead, 0);
    EXPECT_FALSE(corrector.HasFilter());
    Bytes out(rgb.size());
    // Without a filter the rows must be copied to the output, not merely accepted, because the
    // caller prints from the destination buffer. The whole picture goes through in one call, as no
    // rows are held back.
    ASSERT_EQ(corrector.ApplyLines(out.data(), rgb.data(), h, h), 0);
    EXPECT_EQ(out, rgb);
}

TEST(PrintCorrection, CorrectedPhotoIsAnalysedAndFilteredInBands)
{
    TempFolder dir;
    // The two widths lie on either side of the 240 pixel limit, so both the full and the plain
    // plan run. File and corrector live inside the loop and are closed before the next picture is
    // written to the same path.
    for (int w : {300, 200}) {
        const int h = 260;
        // A picture with enough levels for the analysis, darker than it should be.
        Bytes rgb(size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The channels stay below 160, 160 and 80, which leaves room to brighten without
                // everything ending at 255.
                uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
                p[0] = static_cast<uint8_t>((x * 160) / w);
                p[1] = static_cast<uint8_t>((y * 160) / h);
                p[2] = static_cast<uint8_t>(((x + y) * 80) / (w + h));
            }
        const std::string path = WriteBmp(dir, rgb, w, h);
        std::unique_ptr<UtilImageFile> file(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
        UtilImageCorrect corrector;
        int lookahead = -1;
        PrintCorrectionRecord record{1, 1, 1, 1};
        ASSERT_EQ(
            corrector.Analyze(file.get(), Auto(2, 1), record, 0, nullptr, nullptr, &lookahead), 0);
        ASSERT_GE(lookahead, 0);
        EXPECT_TRUE(corrector.HasFilter()) << w;
        // Every row comes out once, in bands of ten after the first with its lookahead.
        ASSERT_EQ(file->BeginRead(), 0);
        // The source buffer must hold the first and largest read, 10 rows plus the lookahead. The
        // last write also returns the rows held back, so it can exceed ten, and the destination is
        // sized with room for that.
        Bytes src(size_t(w) * 3 * (10 + lookahead)), dst(size_t(w) * 3 * (10 + 2 * lookahead));
        int read = 0, written = 0;
        int64_t sumIn = 0, sumOut = 0;
        while (written < h) {
            // The first read brings the extra rows, and from then on reading stays ahead of
            // writing by the lookahead. With a lookahead of 3, the first call reads 13 and writes
            // 10, and after 25 calls 253 rows are read and 250 written. The last call reads the
            // remaining 7 and writes 10.
            const int want = read == 0 ? 10 + lookahead : 10;
            const int toRead = std::min(want, h - read);
            const bool last = read + toRead >= h;
            const int toWrite = last ? h - written : 10;
            ASSERT_EQ(file->ReadLines(src.data(), nullptr, read, toRead), 0);
            ASSERT_EQ(corrector.ApplyLines(dst.data(), src.data(), toWrite, toRead), 0);
            for (size_t i = 0; i < size_t(toRead) * w * 3; ++i)
                sumIn += src[i];
            for (size_t i = 0; i < size_t(toWrite) * w * 3; ++i)
                sumOut += dst[i];
            read += toRead;
            written += toWrite;
        }
        file->EndRead();
        EXPECT_EQ(written, h);
        // Asked two steps brighter, the dark picture comes out brighter; pictures of 240
        // pixels or less on a side get the plain automatic plan whatever their settings.
        if (w > 240) {
            EXPECT_GT(sumOut, sumIn) << w;
        }
        // Ending twice must be harmless, since the second call finds nothing left to release.
        corrector.End();
        corrector.End();
    }
}

namespace
{
// Every row of a picture through the corrector, in the print road's steps of ten.
Bytes CorrectAll(UtilImageCorrect* corrector, const Bytes& rgb, int w, int h, int lookahead)
{
    // Both correctors in a comparison go through this same banding, so a difference in their
    // output comes from the analysis and not from how the rows were cut.
    const size_t row = size_t(w) * 3;
    Bytes all, dst(row * size_t(10 + 2 * lookahead));
    int read = 0, written = 0;
    while (written < h) {
        const int toRead = std::min(read == 0 ? 10 + lookahead : 10, h - read);
        // The final call asks for everything still owed, including the rows held back as
        // lookahead; without that the bottom of the picture would be missing.
        const int toWrite = read + toRead >= h ? h - written : 10;
        corrector->ApplyLines(dst.data(), rgb.data() + size_t(read) * row, toWrite, toRead);
        // Only the rows asked for are kept, as the buffer is larger than a band and may hold older
        // bytes behind them.
        all.insert(all.end(), dst.begin(), dst.begin() + std::ptrdiff_t(toWrite * row));
        read += toRead;
        written += toWrite;
    }
    return all;
}
} // namespace

TEST(PrintCorrection, RowsShownByTheirPassAnalyseLikeAReadingOfTheFile)
{
    TempFolder dir;
    // Tall enough for several analysis bands (the last one short) and sampled every other row;
    // even rows dark and odd rows bright, so which rows a band samples shows in the result.
    const int w = 1200, h = 1900;
    Bytes rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            // The highest value is 120 + 119 = 239, so no channel wraps around and the dark and
            // bright rows stay clearly apart.
            const int base = y % 2 == 0 ? 10 : 120;
            p[0] = static_cast<uint8_t>(base + x * 120 / w);
            p[1] = static_cast<uint8_t>(base + y * 100 / h);
            p[2] = static_cast<uint8_t>(base + (x + y) % 90);
        }
    const std::string path = WriteBmp(dir, rgb, w, h);
    const PrintCorrectionRecord record{1, 1, 1, 1};
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
    // This corrector reads the file itself and gives the reference that the row-fed ones must
    // match byte for byte.
    UtilImageCorrect reread;
    int expectedLookahead = -1;
    ASSERT_EQ(
        reread.Analyze(file.get(), Auto(1, 1), record, 0, nullptr, nullptr, &expectedLookahead), 0);
    ASSERT_TRUE(reread.HasFilter());
    const Bytes expected = CorrectAll(&reread, rgb, w, h, expectedLookahead);
    // Guards the comparison below: if the reference left the picture unchanged, correctors that
    // did nothing at all would match it too.
    ASSERT_NE(expected, rgb);
    // Rows one at a time, in uneven pieces across the bands, and all at once.
    for (int piece : {1, 37, 400, h}) {
        UtilImageCorrect shown;
        ASSERT_TRUE(shown.BeginRows(w, h, Auto(1, 1))) << piece;
        for (int y = 0; y < h; y += piece)
            shown.AddRows(rgb.data() + size_t(y) * w * 3, std::min(piece, h - y));
        int lookahead = -1;
        // The same settings are given to the start and the finish of the row pass, and the
        // lookahead is known only from here on.
        ASSERT_TRUE(shown.FinishRows(Auto(1, 1), record, nullptr, &lookahead)) << piece;
        EXPECT_EQ(lookahead, expectedLookahead) << piece;
        EXPECT_EQ(CorrectAll(&shown, rgb, w, h, lookahead), expected) << piece;
    }
    // Rows short or over the picture's are not its analysis; nothing to analyse begins nothing.
    for (int count : {h - 1, h + 1}) {
        UtilImageCorrect shown;
        ASSERT_TRUE(shown.BeginRows(w, h, Auto(1, 1)));
        // The call is capped at h rows because the buffer holds no more. The surplus row for h + 1
        // is then sent separately by repeating the first one, as only the count matters.
        shown.AddRows(rgb.data(), std::min(count, h));
        if (count > h)
            shown.AddRows(rgb.data(), 1);
        int lookahead = -1;
        // A failed finish must still store a lookahead of 0 and leave no filter, so that the
        // caller can go on and print the picture uncorrected.
        EXPECT_FALSE(shown.FinishRows(Auto(1, 1), record, nullptr, &lookahead)) << count;
        EXPECT_EQ(lookahead, 0);
        EXPECT_FALSE(shown.HasFilter());
    }
    UtilImageCorrect none;
    EXPECT_FALSE(none.BeginRows(w, h, PhotoCorrection{}));
}

TEST(PrintCorrection, RefusedBandPrintsTheRightRowsUncorrected)
{
    TempFolder dir;
    const int w = 300, h = 260;
    Bytes rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = static_cast<uint8_t>(x * 255 / w);
            // The row number itself is stored in this channel, so near the top a band that is off
            // by even one row fails the comparison.
            p[1] = static_cast<uint8_t>(y);
            p[2] = static_cast<uint8_t>(x + y);
        }
    const std::string path = WriteBmp(dir, rgb, w, h);
    std::unique_ptr<UtilImageFile> file(OpenImageFile(path.c_str(), IMAGE_MODE_READ));
    UtilImageCorrect corrector;
    int o = 0;
    ASSERT_EQ(corrector.Analyze(file.get(), Auto(1, 0), PrintCorrectionRecord{1, 1, 1, 1}, 0,
                                nullptr, nullptr, &o),
              0);
    ASSERT_TRUE(corrector.HasFilter());
    const size_t row = size_t(w) * 3;
    Bytes dst(row * size_t(10 + 2 * o + 20));
    // Ten rows come out and the o lookahead rows stay inside the corrector, which is why the next
    // source pointer starts at row 10 + o while the next output row is 10.
    ASSERT_EQ(corrector.ApplyLines(dst.data(), rgb.data(), 10, 10 + o), 0);
    // A band that brings more rows than it yields is refused by the filter pass.
    const uint8_t* next = rgb.data() + size_t(10 + o) * row;
    // The call still returns 0: the refusal only switches the filter off. Rows 10 to 13 must come
    // out as they were in the source, so they cannot simply be copied from the pointer passed in,
    // which starts o rows later.
    ASSERT_EQ(corrector.ApplyLines(dst.data(), next, 4, 11), 0);
    EXPECT_FALSE(corrector.HasFilter());
    EXPECT_TRUE(std::equal(dst.begin(), dst.begin() + 4 * row, rgb.begin() + 10 * row));
    // The stream goes on from the row after those.
    ASSERT_EQ(corrector.ApplyLines(dst.data(), next + 11 * row, 3, 0), 0);
    EXPECT_TRUE(std::equal(dst.begin(), dst.begin() + 3 * row, rgb.begin() + 14 * row));
}

TEST(PrintCorrection, ColourSetupFollowsThePrintMatchingData)
{
    PhotoMetadata meta;
    SetDefaultPhotoMetadata(&meta);
    ColorMatchSetup setup;
    // With the flag at 0 the setup falls back to sRGB with gamma 2.2. The channel layout comes
    // from the caller and not from the photo's data, so it is checked in both modes.
    meta.hasPrintMatching = 0;
    ColorSetupFromPhotoInfo(&setup, meta, COLOR_LAYOUT_BGR);
    EXPECT_EQ(setup.mode, COLOR_MODE_SRGB);
    EXPECT_EQ(setup.layout, COLOR_LAYOUT_BGR);
    EXPECT_DOUBLE_EQ(setup.gamma, 2.2);
    EXPECT_EQ(setup.extendedRange, 0);
    meta.hasPrintMatching = 1;
    // Gamma is stored in tenths, so 18 becomes 1.8 and 24 becomes 2.4; the comparison allows for
    // rounding in that conversion.
    meta.gamma = 18;
    meta.gammaNegative = 24;
    meta.extendedRange = 1;
    // A single entry off the diagonal shows that the matrix is taken over with rows and columns in
    // the same order, since a transposed copy would put 0.25 at [2][1].
    meta.colourMatrix[1][2] = 0.25;
    ColorSetupFromPhotoInfo(&setup, meta, COLOR_LAYOUT_RGB);
    EXPECT_EQ(setup.mode, COLOR_MODE_PRINTMATCHING);
    EXPECT_NEAR(setup.gamma, 1.8, 1e-9);
    EXPECT_NEAR(setup.gammaNegative, 2.4, 1e-9);
    EXPECT_EQ(setup.extendedRange, 1);
    EXPECT_DOUBLE_EQ(setup.sourceMatrix[1][2], 0.25);
}
