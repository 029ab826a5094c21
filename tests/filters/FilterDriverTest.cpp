// The filter driver and the filter base: registry, result codes of every refused path, work
// slots, descriptors, callbacks and the invert filter with its histogram.
#include "FilterTestUtil.h"

#include "filters/UCF_FLIP.h"
#include "filters/UCF_ROTATE.h"
#include "filters/UCF_SGAUSS.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using filtertest::BandOf;
using filtertest::TestImage;

namespace
{

// Returns 1 for the single code passed as user data and 0 for the others, so a test can let a run
// proceed up to one chosen notification and refuse it exactly there.
int Refuse(intptr_t user, int code, UtilFilter*)
{
    return code == static_cast<int>(user) ? 1 : 0;
}

// Agrees to whatever is asked. It suits runs that need some callback to be present but must fail
// for a different reason.
int Accept(intptr_t, int, UtilFilter*)
{
    return 0;
}

// Answers AllocOutput without giving the destination any pixels.
int GivesNoPixels(intptr_t, int, UtilFilter*)
{
    return 0;
}

// The sizes used here are 1, which the filter's parameter check refuses, and 2 and 3, which it
// accepts.
UCSGaussParams Gauss(int n)
{
    UCSGaussParams p;
    p.size = n;
    return p;
}

} // namespace

// The flag words of the rows, bit for bit, whatever names the table spells them with.
TEST(FilterRegistry, FlagWordsAreFixed)
{
    // Indexed by filter id. If `UCFID_COUNT` grows without a new value here, the language fills
    // the rest with 0, so a new filter with nonzero flags fails the test until its word is added.
    const int expected[UCFID_COUNT] = {
        0x20207, 0x20207, 0x127,   0x40322, 0x40322, 0x185, 0x40322, 0x305,   0x305,  0x40022,
        0x80707, 0x90581, 0x80707, 0x80707, 0x305,   0x305, 0x10303, 0x90707, 0x10303};
    for (int id = 0; id < UCFID_COUNT; ++id) {
        EXPECT_EQ(UCFilterRegistry[id].flags, expected[id]) << id;
        EXPECT_EQ(UCGetFilterFlags(id), expected[id]) << id;
    }
}

TEST(FilterRegistry, RowsAreInIdOrderAndOutsideIdsAreRefused)
{
    // The other tests index the registry directly by id, which works only while a row's position
    // equals its id.
    for (int id = 0; id < UCFID_COUNT; ++id)
        EXPECT_EQ(UCFilterRegistry[id].id, id);
    EXPECT_STREQ(UCFilterRegistry[UCFID_ROTATE].name, "ROTATE");
    EXPECT_EQ(UCFilterRegistry[UCFID_ROTATE].flags, 0x40322);
    EXPECT_EQ(UCFilterRegistry[UCFID_FLIP].flags, 0x127);
    EXPECT_EQ(UCFilterRegistry[UCFID_SGAUSS].flags, 0x80707);
    EXPECT_STREQ(UCFilterRegistry[UCFID_DSCNR].infoName, "DSC Noize Reduction");
    // Ids run from 0 to 18, so -1 and 19 are the nearest values outside. The last one is the
    // smallest int, written as a subtraction because 2147483648 does not fit an int.
    for (int id : {-1, 19, 1000, -2147483647 - 1}) {
        EXPECT_EQ(UCCreateFilter(id), nullptr) << id;
        EXPECT_EQ(UCGetFilterFlags(id), 0) << id;
    }
    // Each built filter names itself with its registry's info name.
    TestImage img(4, 4, UCPF_Bgr8);
    // The same Gauss block is handed to all four ids, and the query must answer UC_OK for the
    // three other filters too.
    for (int id : {UCFID_INVS, UCFID_FLIP, UCFID_ROTATE, UCFID_SGAUSS}) {
        UCSGaussParams p = Gauss(2);
        UCFilterInfo info;
        int flags = 0;
        EXPECT_EQ(UtilFilter::QueryFilterInfo(id, &img.desc, sizeof(p), &p, &flags, &info), UC_OK);
        EXPECT_STREQ(info.name, UCFilterRegistry[id].infoName);
        EXPECT_EQ(flags, UCFilterRegistry[id].flags);
    }
}

// One row per refused path: the set-up builds a driver and runs one operation.
TEST(FilterDriver, EveryRefusedPathAnswersItsCode)
{
    TestImage src(6, 5, UCPF_Bgr8);
    src.Fill(1);
    TestImage dst(6, 5, UCPF_Bgr8);
    TestImage turned(5, 6, UCPF_Bgr8);
    TestImage wide(6, 5, UCPF_Rgb16);
    // Two lines only, fewer than the bands of 4 that the "too small" cases ask for.
    TestImage small(6, 2, UCPF_Bgr8);
    UCSGaussParams g = Gauss(3);
    UCRotateParams rot;
    UCFlipParams flip;

    // The operation is stored as a function and runs only when the loop calls it, so `what` can
    // name the case that failed.
    struct Case {
        const char* what;
        std::function<UCResult()> run;
        UCResult expected;
    };
    // For errors that the constructor itself detects. No pass is run; the code is read back
    // through `LastError`.
    auto construct = [](const UCImageDesc* s, const UCImageDesc* d, int id, int size,
                        const void* p) {
        UtilFilter f(s, d, id, size, p);
        return f.LastError();
    };
    // Separates a failed construction from a failed run. A construction error is moved up by
    // 100000, so it cannot pass for the code expected from `Run`, and -1 reports a `Run` result
    // that differs from `LastError`.
    auto run = [](const UCImageDesc* s, const UCImageDesc* d, int id, int size, const void* p,
                  UtilFilterCallback cb, int mode, int band, intptr_t user = 0) {
        UtilFilter f(s, d, id, size, p);
        if (f.LastError() != UC_OK)
            return f.LastError() + 100000; // construction must not fail here
        f.SetUserData(user);
        const UCResult r = f.Run(cb, mode, band);
        return r == f.LastError() ? r : -1; // the last error tells the same
    };
    // Unlike `run`, this does not look at the construction error first, so a case may only use
    // arguments the constructor accepts if it means to test the callback run.
    auto withCallback = [](const UCImageDesc* s, const UCImageDesc* d, int id, int size,
                           const void* p, UtilFilterCallback cb, int mode, int band,
                           intptr_t user = 0) {
        UtilFilter f(s, d, id, size, p);
        f.SetUserData(user);
        return f.RunWithCallback(cb, mode, band);
    };
    UCImageDesc* S = &src.desc;
    UCImageDesc* D = &dst.desc;
    UCImageDesc bad = src.desc;
    // A row of six Bgr8 pixels takes 6 * 3 = 18 bytes.
    bad.bytesPerRow = 5; // shorter than a row of pixels
    UCImageDesc noLines = src.desc;
    noLines.lines = 0;
    UCImageDesc oddFormat = src.desc;
    // `UCGetFormatInfo` refuses this code as well, as a later test checks.
    oddFormat.format = 3;

    const std::vector<Case> cases = {
        {"id -1", [&] { return construct(S, nullptr, -1, 0, nullptr); }, UC_ERR_NOFILTER},
        {"id 19", [&] { return construct(S, nullptr, 19, 0, nullptr); }, UC_ERR_NOFILTER},
        {"null source", [&] { return construct(nullptr, nullptr, 0, 0, nullptr); }, UC_ERR_BADARG},
        {"row stride too short", [&] { return construct(&bad, nullptr, 0, 0, nullptr); },
         UC_ERR_BADARG},
        {"source of no lines", [&] { return construct(&noLines, nullptr, 0, 0, nullptr); },
         UC_ERR_BADARG},
        {"parameter check of the filter",
         [&] {
             // The block is complete and correctly sized; only its value is refused, and already
             // during construction.
             UCSGaussParams one = Gauss(1);
             return construct(S, nullptr, UCFID_SGAUSS, sizeof(one), &one);
         },
         UC_ERR_BADARG},
        {"mode 1 without analysis",
         [&] { return run(S, nullptr, UCFID_INVS, 0, nullptr, nullptr, 1, 0); }, UC_ERR_NOANALYSIS},
        {"mode 0", [&] { return run(S, nullptr, UCFID_INVS, 0, nullptr, nullptr, 0, 0); },
         UC_ERR_BADARG},
        {"mode 4", [&] { return run(S, nullptr, UCFID_INVS, 0, nullptr, nullptr, 4, 0); },
         UC_ERR_BADARG},
        {"mode 15", [&] { return run(S, nullptr, UCFID_INVS, 0, nullptr, nullptr, 15, 0); },
         UC_ERR_BADARG},
        {"bands for a whole-image filter",
         [&] { return run(S, D, UCFID_FLIP, sizeof(flip), &flip, nullptr, 2, 5); }, UC_ERR_NOBANDS},
        {"no destination for a turn",
         [&] { return run(S, nullptr, UCFID_ROTATE, sizeof(rot), &rot, nullptr, 2, 0); },
         UC_ERR_NODEST},
        {"16-bit source for an 8-bit filter",
         [&] { return run(&wide.desc, nullptr, UCFID_SGAUSS, sizeof(g), &g, nullptr, 2, 0); },
         UC_ERR_FORMAT},
        {"format code outside the table",
         [&] { return construct(&oddFormat, nullptr, UCFID_INVS, 0, nullptr); },
         UC_ERR_UNSUPPORTED},
        {"band output without callback",
         [&] { return run(S, D, UCFID_SGAUSS, sizeof(g), &g, nullptr, 0x12, 4); }, UC_ERR_BADARG},
        {"band output without band lines",
         [&] { return run(S, D, UCFID_SGAUSS, sizeof(g), &g, Accept, 0x12, 0); }, UC_ERR_BADARG},
        {"band output into a band too small",
         [&] { return run(S, &small.desc, UCFID_SGAUSS, sizeof(g), &g, Accept, 0x12, 4); },
         UC_ERR_DSTBANDSMALL},
        {"band output: AllocOutput refused",
         [&] {
             // `UFN_AllocOutput` goes in as user data, so `Refuse` rejects only that request. The
             // null destination is what makes the driver ask for one.
             return run(S, nullptr, UCFID_SGAUSS, sizeof(g), &g, Refuse, 0x12, 4, UFN_AllocOutput);
         },
         UC_ERR_CALLBACK},
        {"band output: AllocOutput gave no pixels",
         [&] { return run(S, nullptr, UCFID_SGAUSS, sizeof(g), &g, GivesNoPixels, 0x12, 4); },
         UC_ERR_NODEST},
        {"FilterBegin refused",
         [&] { return run(S, D, UCFID_SGAUSS, sizeof(g), &g, Refuse, 2, 0, UFN_FilterBegin); },
         UC_ERR_CALLBACK},
        {"band-output FilterBegin refused",
         [&] { return run(S, D, UCFID_SGAUSS, sizeof(g), &g, Refuse, 0x12, 2, UFN_FilterBegin); },
         UC_ERR_CALLBACK},
        {"progress answer cancels",
         [&] { return run(S, D, UCFID_SGAUSS, sizeof(g), &g, Refuse, 2, 0, UFN_Progress); },
         UC_ERR_PROGRESSCANCEL},
        {"formats differ for a flip",
         [&] {
             // The picture lives inside the lambda, so it exists until the run has returned. It
             // has the same size as the source and differs only in channel order, which leaves the
             // format as the sole reason to refuse.
             TestImage rgb(6, 5, UCPF_Rgb8);
             return run(S, &rgb.desc, UCFID_FLIP, sizeof(flip), &flip, nullptr, 2, 0);
         },
         UC_ERR_FORMATMISMATCH},
        {"formats differ for the invert filter",
         [&] {
             TestImage rgb(6, 5, UCPF_Rgb8);
             return run(S, &rgb.desc, UCFID_INVS, 0, nullptr, nullptr, 2, 0);
         },
         UC_ERR_FORMATMISMATCH},
        {"turn without parameters",
         [&] { return run(S, &turned.desc, UCFID_ROTATE, 0, nullptr, nullptr, 2, 0); },
         UC_ERR_NOPARAMS},
        {"callback run of a whole-image filter",
         [&] { return withCallback(S, D, UCFID_FLIP, sizeof(flip), &flip, Accept, 2, 2); },
         UC_ERR_NOBANDS},
        {"callback run without callback",
         [&] { return withCallback(S, D, UCFID_SGAUSS, sizeof(g), &g, nullptr, 2, 2); },
         UC_ERR_BADARG},
        {"callback run of no band lines",
         [&] { return withCallback(S, D, UCFID_SGAUSS, sizeof(g), &g, Accept, 2, 0); },
         UC_ERR_BADARG},
        {"callback run, mode 1 without analysis",
         [&] { return withCallback(S, D, UCFID_SGAUSS, sizeof(g), &g, Accept, 1, 2); },
         UC_ERR_NOANALYSIS},
        {"callback run, mode 6",
         [&] { return withCallback(S, D, UCFID_SGAUSS, sizeof(g), &g, Accept, 6, 2); },
         UC_ERR_BADARG},
        {"callback run, 16-bit source",
         [&] {
             return withCallback(&wide.desc, nullptr, UCFID_SGAUSS, sizeof(g), &g, Accept, 2, 2);
         },
         UC_ERR_FORMAT},
        {"callback run into a band too small",
         [&] { return withCallback(S, &small.desc, UCFID_SGAUSS, sizeof(g), &g, Accept, 2, 4); },
         UC_ERR_DSTBANDSMALL},
        {"callback run, AllocOutput refused",
         [&] {
             // The callback run reports a refused allocation with the same code as a band-output
             // run does.
             return withCallback(S, nullptr, UCFID_SGAUSS, sizeof(g), &g, Refuse, 2, 2,
                                 UFN_AllocOutput);
         },
         UC_ERR_CALLBACK},
        {"caller-driven analysis without analysis",
         [&] {
             // `BeginAnalysis` has to check the filter's abilities itself, since a caller driving
             // the passes by hand never goes through `Run`.
             UtilFilter f(S, nullptr, UCFID_SGAUSS, sizeof(g), &g);
             return f.BeginAnalysis(nullptr);
         },
         UC_ERR_NOANALYSIS},
        {"caller-driven filter of a whole-image filter",
         [&] {
             // Band-by-band driving needs a filter that works on bands. Flip does not, so the
             // refusal comes at the start and not at the first band.
             UtilFilter f(S, D, UCFID_FLIP, sizeof(flip), &flip);
             return f.BeginFilter(nullptr, nullptr);
         },
         UC_ERR_NOBANDS},
        {"caller-driven filter of a refused format",
         [&] {
             // The constructor accepts the 16-bit source; the format is checked only when a pass
             // begins.
             UtilFilter f(&wide.desc, nullptr, UCFID_SGAUSS, sizeof(g), &g);
             return f.BeginFilter(nullptr, nullptr);
         },
         UC_ERR_FORMAT},
        {"band before BeginFilter",
         [&] {
             // Without `BeginFilter` the driver has no lines left to hand out, so even a correct
             // band covering all five lines is refused.
             UtilFilter f(S, nullptr, UCFID_SGAUSS, sizeof(g), &g);
             UCImageDesc b = BandOf(src, 0, 5);
             return f.FilterBand(&b, &b, nullptr);
         },
         UC_ERR_NOLINES},
        {"first band without its overlap",
         [&] {
             // Twenty lines are tall enough that a band of 8 is not the whole image. The first
             // band must then bring extra source lines below its output, and equal counts of 8 and
             // 8 are refused.
             TestImage tall(6, 20, UCPF_Bgr8);
             TestImage out(6, 20, UCPF_Bgr8);
             UtilFilter f(&tall.desc, nullptr, UCFID_SGAUSS, sizeof(g), &g);
             f.BeginFilter(nullptr, nullptr);
             UCImageDesc sb = BandOf(tall, 0, 8);
             UCImageDesc db = BandOf(out, 0, 8);
             return f.FilterBand(&sb, &db, nullptr);
         },
         UC_ERR_BADFIRSTBAND},
        {"later band bringing more lines than it yields",
         [&] {
             TestImage tall(6, 20, UCPF_Bgr8);
             TestImage out(6, 20, UCPF_Bgr8);
             UtilFilter f(&tall.desc, nullptr, UCFID_SGAUSS, sizeof(g), &g);
             f.BeginFilter(nullptr, nullptr);
             // A valid first band: 6 source lines for 4 output lines, two of them read ahead for
             // the Gauss of size 3.
             UCImageDesc sb = BandOf(tall, 0, 6);
             UCImageDesc db = BandOf(out, 0, 4);
             f.FilterBand(&sb, &db, nullptr);
             // The read-ahead was delivered with the first band, so a later band brings no more
             // lines than it yields. Five for four breaks that rule.
             sb = BandOf(tall, 6, 5);
             db = BandOf(out, 4, 4);
             return f.FilterBand(&sb, &db, nullptr);
         },
         UC_ERR_BADARG},
        {"band without pixels",
         [&] {
             UtilFilter f(S, nullptr, UCFID_SGAUSS, sizeof(g), &g);
             f.BeginFilter(nullptr, nullptr);
             UCImageDesc b = BandOf(src, 0, 5);
             // Only the source side lacks pixels; the output descriptor stays valid, so the code
             // can come from nothing else.
             UCImageDesc none = b;
             none.pixels = nullptr;
             return f.FilterBand(&none, &b, nullptr);
         },
         UC_ERR_NOPIXELS},
        {"band of no lines",
         [&] {
             UtilFilter f(S, nullptr, UCFID_SGAUSS, sizeof(g), &g);
             f.BeginFilter(nullptr, nullptr);
             UCImageDesc b = BandOf(src, 0, 5);
             UCImageDesc empty = b;
             // Here the output side is the faulty one, with a source band that is complete.
             empty.lines = 0;
             return f.FilterBand(&b, &empty, nullptr);
         },
         UC_ERR_BADARG},
        {"band larger than the lines left",
         [&] {
             UtilFilter f(S, nullptr, UCFID_SGAUSS, sizeof(g), &g);
             f.BeginFilter(nullptr, nullptr);
             UCImageDesc b = BandOf(src, 0, 5);
             // The image has 5 lines, so this claims one that is neither left to filter nor
             // present in the buffer. The refusal has to come before any row is read.
             b.lines = 6;
             return f.FilterBand(&b, &b, nullptr);
         },
         UC_ERR_NOLINES},
        {"band rows shorter than the image's",
         [&] {
             UtilFilter f(S, nullptr, UCFID_SGAUSS, sizeof(g), &g);
             f.BeginFilter(nullptr, nullptr);
             UCImageDesc b = BandOf(src, 0, 5);
             UCImageDesc narrow = b;
             // Three bytes hold one Bgr8 pixel, but the image is six pixels wide and needs 18.
             narrow.bytesPerRow = 3;
             return f.FilterBand(&narrow, &b, nullptr);
         },
         UC_ERR_BADARG},
        {"result of a filter without one",
         [&] {
             UtilFilter f(S, nullptr, UCFID_INVS, 0, nullptr);
             UCDataRef ref;
             // A nonzero size is planted so that clearing it is visible. The refused call must
             // still reset the reference to no data and size 0; otherwise the case yields -1.
             ref.size = 7;
             const UCResult r = f.GetResult(&ref);
             return ref.size == 0 && ref.data == nullptr ? r : -1;
         },
         UC_ERR_UNSUPPORTED},
        {"result handed back without a block",
         [&] {
             UtilFilter f(S, nullptr, UCFID_INVS, 0, nullptr);
             return f.SetResult(nullptr);
         },
         UC_ERR_BADARG},
        {"sub-image for a filter that takes none",
         [&] {
             UtilFilter f(S, nullptr, UCFID_INVS, 0, nullptr);
             // The descriptor itself is valid, so the refusal is due to the filter and not to the
             // argument.
             return f.SetSubImage(sizeof(UCImageDesc), &src.desc);
         },
         UC_ERR_UNSUPPORTED},
        {"passes of a driver whose source was cleared",
         [&] {
             UtilFilter f(S, nullptr, UCFID_SGAUSS, sizeof(g), &g);
             // Construction succeeded with a valid source, so each entry point below has to check
             // the descriptor again and cannot rely on the constructor's check.
             f.SetSrcDesc(nullptr);
             // A braced list is evaluated from left to right, so the ten calls run in the order
             // written on the same driver.
             const UCResult codes[] = {f.Run(nullptr, 2, 0),
                                       f.Run(nullptr, 2, 3),
                                       f.RunWithCallback(Accept, 2, 3),
                                       f.BeginFilter(nullptr, nullptr),
                                       f.FilterWhole(),
                                       f.FilterInBands(),
                                       f.FilterToOutputBands(),
                                       f.RunAnalysisPass(),
                                       f.AnalyseWithCallback(),
                                       f.FilterWithCallback()};
             // Returns the first differing code instead of a plain failure, so the test output
             // shows what the wrong call answered.
             for (UCResult r : codes)
                 if (r != UC_ERR_BADARG)
                     return r;
             return UC_ERR_BADARG;
         },
         UC_ERR_BADARG},
        {"run of a driver whose parameter check failed",
         [&] {
             UCSGaussParams one = Gauss(1);
             // The failed check must stick: both ways of starting a pass answer with the
             // construction's error, and a difference between them turns into -1.
             UtilFilter f(S, D, UCFID_SGAUSS, sizeof(one), &one);
             const UCResult a = f.Run(nullptr, 2, 0);
             const UCResult b = f.BeginFilter(nullptr, nullptr);
             return a == b ? a : -1;
         },
         UC_ERR_BADARG},
        {"run of a driver whose construction failed",
         [&] {
             // The driver has no filter to work with here, so `Run` must answer with the stored
             // error before using one.
             UtilFilter f(S, nullptr, 99, 0, nullptr);
             return f.Run(nullptr, 2, 0);
         },
         UC_ERR_NOFILTER},
        {"caller-driven run of a driver whose construction failed",
         [&] {
             UtilFilter f(S, nullptr, -5, 0, nullptr);
             return f.BeginFilter(nullptr, nullptr);
         },
         UC_ERR_NOFILTER},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.run(), c.expected) << c.what;
}

// Compares a run in one piece with one in bands of 9 into a full-size destination. Thirty lines do
// not divide by 9, so a shorter band is covered too, and any error in the overlap between bands
// would show as differing rows.
TEST(FilterDriver, BandRunOutsideBandOutputFiltersTheImage)
{
    TestImage src(10, 30, UCPF_Bgr8);
    src.Fill(2);
    TestImage whole(10, 30, UCPF_Bgr8);
    TestImage banded(10, 30, UCPF_Bgr8);
    UCSGaussParams g = Gauss(3);
    UtilFilter a(&src.desc, &whole.desc, UCFID_SGAUSS, sizeof(g), &g);
    ASSERT_EQ(a.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
    UtilFilter b(&src.desc, &banded.desc, UCFID_SGAUSS, sizeof(g), &g);
    ASSERT_EQ(b.Run(nullptr, UCRUN_FILTER, 9), UC_OK);
    EXPECT_EQ(banded.Packed(), whole.Packed());
    // Equal results would also come from two runs that merely copied the source; this rules that
    // out.
    EXPECT_NE(whole.Packed(), src.Packed()); // something did happen
}

TEST(FilterDriver, LastErrorIsClearedByEachRun)
{
    TestImage src(4, 4, UCPF_Bgr8);
    UtilFilter f(&src.desc, nullptr, UCFID_INVS, 0, nullptr);
    // The refused run comes first on purpose: the same driver must stay usable, and the success
    // after it must replace the old code.
    EXPECT_EQ(f.Run(nullptr, UCRUN_ANALYSE, 0), UC_ERR_NOANALYSIS);
    EXPECT_EQ(f.LastError(), UC_ERR_NOANALYSIS);
    EXPECT_EQ(f.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
    EXPECT_EQ(f.LastError(), UC_OK);
}

TEST(FilterDriver, CallbacksArriveInOrderAndEndsFollowRefusals)
{
    TestImage src(5, 9, UCPF_Rgb8);
    TestImage dst(5, 9, UCPF_Rgb8);
    UCSGaussParams g = Gauss(2);
    // Declared outside the blocks below because the drivers hold its address as user data; it has
    // to outlive them. `refuse` names the code to reject.
    struct Log {
        std::vector<int> codes;
        int refuse = 0;
    } log;
    // The lambda captures nothing and finds its log through the user value, so it can serve as a
    // plain callback.
    auto record = [](intptr_t user, int code, UtilFilter*) {
        Log& l = *reinterpret_cast<Log*>(user);
        l.codes.push_back(code);
        return code == l.refuse ? 1 : 0;
    };
    {
        UtilFilter f(&src.desc, &dst.desc, UCFID_SGAUSS, sizeof(g), &g);
        f.SetUserData(reinterpret_cast<intptr_t>(&log));
        ASSERT_EQ(f.Run(record, UCRUN_FILTER, 0), UC_OK);
        // Begin and end alone would make two codes, so at least one more notification must arrive
        // between them.
        ASSERT_GE(log.codes.size(), 3u);
        EXPECT_EQ(log.codes.front(), UFN_FilterBegin);
        EXPECT_EQ(log.codes.back(), UFN_FilterEnd);
        EXPECT_EQ(f.GetProgress(), 100); // the last row reports 100
    }
    // The next block counts codes, so those of the previous run must go first.
    log.codes.clear();
    {
        // Progress of a band run counts the rows of every band against the whole image.
        UtilFilter f(&src.desc, &dst.desc, UCFID_SGAUSS, sizeof(g), &g);
        f.SetUserData(reinterpret_cast<intptr_t>(&log));
        ASSERT_EQ(f.Run(record, UCRUN_FILTER | UCRUN_BANDOUTPUT, 4), UC_OK);
        EXPECT_EQ(f.GetProgress(), 100);
        int ready = 0;
        // Nine lines in bands of 4 need three deliveries, the last with a single line.
        for (int code : log.codes)
            ready += code == UFN_OutputReady;
        EXPECT_EQ(ready, 3); // 4 + 4 + 1 lines
    }
    log.codes.clear();
    log.refuse = UFN_FilterBegin;
    {
        UtilFilter f(&src.desc, &dst.desc, UCFID_SGAUSS, sizeof(g), &g);
        f.SetUserData(reinterpret_cast<intptr_t>(&log));
        EXPECT_EQ(f.Run(record, UCRUN_FILTER | UCRUN_BANDOUTPUT, 3), UC_ERR_CALLBACK);
        // Exactly these two codes: a refused begin is still followed by its end, and no output is
        // requested or delivered in between. Callers may therefore pair set-up and clean-up on
        // them.
        EXPECT_EQ(log.codes, (std::vector<int>{UFN_FilterBegin, UFN_FilterEnd}));
        // The pass memory was given back at the end command.
        for (int slot = 0; slot < UC_WORK_SLOTS; ++slot)
            EXPECT_EQ(f.GetWork(slot), nullptr) << slot;
    }
}

TEST(FilterDriver, WorkSlotsHoldWhatWasStoredLast)
{
    TestImage src(4, 4, UCPF_Bgr8);
    UtilFilter f(&src.desc, nullptr, UCFID_INVS, 0, nullptr);
    void* blocks[UC_WORK_SLOTS];
    // The slots are filled completely before any is read back, so a store that spills into a
    // neighbouring slot would be noticed in the next loop.
    for (int slot = 0; slot < UC_WORK_SLOTS; ++slot) {
        f.AllocWork(slot, 16);
        blocks[slot] = f.AllocWork(slot, 32 + slot); // replaces the first block
        ASSERT_NE(blocks[slot], nullptr);
    }
    for (int slot = 0; slot < UC_WORK_SLOTS; ++slot)
        EXPECT_EQ(f.GetWork(slot), blocks[slot]);
    // Indexes outside the range give null, and freeing one does nothing, so callers need no range
    // check of their own.
    for (int slot : {-1, 7, 100}) {
        EXPECT_EQ(f.AllocWork(slot, 8), nullptr);
        EXPECT_EQ(f.GetWork(slot), nullptr);
        f.FreeWork(slot); // harmless
    }
    f.FreeWork(3);
    EXPECT_EQ(f.GetWork(3), nullptr);
    // Whether null may be stored depends on the slot: slot 1 refuses it, while slot 4 takes it.
    EXPECT_EQ(f.SetWork(1, nullptr), UC_ERR_BADARG);
    EXPECT_EQ(f.SetWork(4, nullptr), UC_OK);
    // Outside band-output mode a whole-image filter takes its output as one band.
    uint8_t* pixels = nullptr;
    // The function returns a line count rather than a result code, and 65535 stands for no band
    // limit.
    EXPECT_EQ(f.GetOutputBand(&pixels), 65535);
    // A band request is cut to the picture's own height, here from 100 lines to 4.
    EXPECT_EQ(f.ClampBandLines(100), 4);
    // What is left is freed with the driver (the leak checker watches).
}

TEST(FilterDriver, MakeImageDescCopiesAndAllocates)
{
    // Two bytes of padding give a stride of 10 * 3 + 2 = 32.
    TestImage src(10, 6, UCPF_Bgr8, 2);
    UCImageDesc out;
    EXPECT_EQ(UtilFilter::MakeImageDesc(nullptr, &out, 6, 0), UC_ERR_BADARG);
    EXPECT_EQ(UtilFilter::MakeImageDesc(&src.desc, nullptr, 6, 0), UC_ERR_BADARG);
    // The third argument becomes `totalLines` and may not be below the 6 lines the source
    // descriptor already has. The last argument asks for pixel memory.
    EXPECT_EQ(UtilFilter::MakeImageDesc(&src.desc, &out, 5, 0), UC_ERR_BADARG);
    EXPECT_EQ(UtilFilter::MakeImageDesc(&src.desc, &out, 0, 0), UC_ERR_BADARG);
    ASSERT_EQ(UtilFilter::MakeImageDesc(&src.desc, &out, 20, 1), UC_OK);
    EXPECT_EQ(out.totalLines, 20);
    EXPECT_EQ(out.reserved, -1);
    EXPECT_EQ(out.width, 10);
    ASSERT_NE(out.pixels, nullptr);
    // Touches byte 191, the last of 6 rows of 32 bytes, so a memory checker reports a buffer that
    // left out the padding.
    out.pixels[32 * 6 - 1] = 1; // the whole buffer is there
    // The pointer is cleared as well as freed, so the descriptor can be filled again below.
    UtilFilter::FreeImageDesc(&out);
    EXPECT_EQ(out.pixels, nullptr);
    UCImageDesc noRows = src.desc;
    noRows.bytesPerRow = 0;
    // A stride of 0 leaves nothing to allocate. The call still succeeds, so a caller must look at
    // `pixels` and not only at the result.
    ASSERT_EQ(UtilFilter::MakeImageDesc(&noRows, &out, 6, 1), UC_OK);
    EXPECT_EQ(out.pixels, nullptr);
}

TEST(FilterBase, CommandNumbersAndDriverlessFilters)
{
    TestImage src(4, 4, UCPF_Bgr8);
    UtilFilter f(&src.desc, nullptr, UCFID_INVS, 0, nullptr);
    // The numbers just below and just above the commands, and a negative one; each must be refused
    // and not dispatched.
    for (int command : {0, 16, -1})
        EXPECT_EQ(f.Filter()->Command(command, nullptr), UC_ERR_BADCOMMAND) << command;
    UCFilter* lone = UCCreateFilter(UCFID_INVS);
    ASSERT_NE(lone, nullptr);
    // Includes 0 and 16, which a filter with a driver answers with UC_ERR_BADCOMMAND. The missing
    // driver is thus noticed before the number is looked at.
    for (int command = 0; command <= 16; ++command)
        EXPECT_EQ(lone->Command(command, nullptr), UC_ERR_NODRIVER) << command;
    EXPECT_EQ(lone->Initialize(), UC_ERR_NOSTATE);
    // A filter made by `UCCreateFilter` without a driver belongs to the caller.
    delete lone;
}

TEST(FilterBase, PixelLayoutsOfEveryFormat)
{
    // The r, g, b and a offsets count samples from the start of a pixel. Grey uses 0 for its three
    // colours, and -1 marks a format without alpha.
    struct Row {
        int format, channels, bps, r, g, b, a;
    };
    const Row rows[] = {
        {UCPF_Gray8, 1, 1, 0, 0, 0, -1}, {UCPF_Rgb8, 3, 1, 0, 1, 2, -1},
        {UCPF_Bgr8, 3, 1, 2, 1, 0, -1},  {UCPF_Bgra8, 4, 1, 2, 1, 0, 3},
        {UCPF_Argb8, 4, 1, 1, 2, 3, 0},  {UCPF_Gray16, 1, 2, 0, 0, 0, -1},
        {UCPF_Rgb16, 3, 2, 0, 1, 2, -1},
    };
    for (const Row& row : rows) {
        // The padding byte makes the row stride differ from width times pixel size, so a layout
        // that computed it instead of taking it from the descriptor would fail.
        TestImage img(3, 2, row.format, 1);
        UCPixelLayout l;
        ASSERT_EQ(UCGetPixelLayout(&img.desc, &l), UC_OK);
        EXPECT_EQ(l.channels, row.channels);
        EXPECT_EQ(l.bytesPerSample, row.bps);
        // The pixel stride is in bytes, unlike the offsets: Rgb16 gives 3 * 2 = 6.
        EXPECT_EQ(l.pixelStride, row.channels * row.bps);
        EXPECT_EQ(l.offR, row.r);
        EXPECT_EQ(l.offG, row.g);
        EXPECT_EQ(l.offB, row.b);
        EXPECT_EQ(l.offA, row.a);
        EXPECT_EQ(l.rowStride, img.desc.bytesPerRow);
        // The sample pointers follow storage order, not red, green, blue. For Rgb16 they lie 0, 2
        // and 4 bytes into the picture and the fourth is null.
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(l.sample[c], c < row.channels ? img.bytes.data() + c * row.bps : nullptr);
    }
    UCPixelLayout l;
    EXPECT_EQ(UCGetPixelLayout(nullptr, &l), UC_ERR_NULLDESC);
    UCImageDesc odd;
    odd.format = 128;
    EXPECT_EQ(UCGetPixelLayout(&odd, &l), UC_ERR_UNSUPPORTED);
    // Both start at 9 so that the zeros below prove the refused call wrote them.
    int channels = 9;
    int bps = 9;
    EXPECT_EQ(UCGetFormatInfo(3, &channels, &bps), UC_ERR_UNSUPPORTED);
    EXPECT_EQ(channels, 0);
    EXPECT_EQ(bps, 0);
}

TEST(FilterBase, InvertComplementsEverySampleIncludingAlpha)
{
    TestImage bgra(3, 2, UCPF_Bgra8);
    bgra.Fill(5);
    // The run below works in place, so the original must be kept. Copying a `TestImage` points the
    // new descriptor at its own bytes, which keeps this copy out of the filter's reach.
    const TestImage before = bgra;
    UtilFilter f(&bgra.desc, nullptr, UCFID_INVS, 0, nullptr);
    ASSERT_EQ(f.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
    for (size_t i = 0; i < bgra.bytes.size(); ++i)
        EXPECT_EQ(bgra.bytes[i], static_cast<uint8_t>(255 - before.bytes[i]));

    TestImage gray(1, 1, UCPF_Gray16);
    const uint16_t v = 0x1234;
    // The sample is copied in and out bytewise because the picture is a byte vector; both
    // directions use the machine's own byte order, so the comparison is not affected by it.
    std::memcpy(gray.bytes.data(), &v, 2);
    TestImage out(1, 1, UCPF_Gray16);
    UtilFilter g(&gray.desc, &out.desc, UCFID_INVS, 0, nullptr);
    ASSERT_EQ(g.Run(nullptr, UCRUN_FILTER, 0), UC_OK);
    uint16_t w = 0;
    std::memcpy(&w, out.bytes.data(), 2);
    // The complement is taken over the whole 16 bits: 0xFFFF - 0x1234 = 0xEDCB.
    EXPECT_EQ(w, 0xEDCB);
    std::memcpy(&w, gray.bytes.data(), 2);
    EXPECT_EQ(w, 0x1234); // the source is untouched

    // A different destination format is refused and leaves the destination as it was.
    TestImage rgb(3, 2, UCPF_Rgb8);
    // A known value throughout, so a single byte written before the refusal would be found.
    rgb.FillWith(7);
    UtilFilter h(&before.desc, &rgb.desc, UCFID_INVS, 0, nullptr);
    EXPECT_EQ(h.Run(nullptr, UCRUN_FILTER, 0), UC_ERR_FORMATMISMATCH);
    for (uint8_t b : rgb.bytes)
        EXPECT_EQ(b, 7);
}

TEST(FilterBase, HistogramCountsRedGreenBlueWhateverTheStorageOrder)
{
    TestImage img(2, 2, UCPF_Bgr8);
    // Two Bgr8 pixels per row without padding make the rows contiguous, so pixel `i` starts at
    // byte `i * 3` across both lines. Blue and green are constant and red runs from 30 to 33,
    // which gives the three tables clearly different contents.
    for (int i = 0; i < 4; ++i) {
        img.bytes[i * 3 + 0] = 10;                           // B
        img.bytes[i * 3 + 1] = 20;                           // G
        img.bytes[i * 3 + 2] = static_cast<uint8_t>(30 + i); // R
    }
    UtilFilter f(&img.desc, nullptr, UCFID_INVS, 0, nullptr);
    // `Run` refuses an analysis for the invert filter, so the commands go straight to the filter
    // to reach the shared histogram code. Their order matters: begin provides the counters, the
    // band fills them, free releases them.
    UCFilter* filter = f.Filter();
    ASSERT_EQ(filter->Command(UCCMD_BeginAnalysis, nullptr), UC_OK);
    EXPECT_EQ(filter->HistogramKind(), UC_HIST_COLOR8);
    ASSERT_EQ(filter->Command(UCCMD_AnalyseBand, nullptr), UC_OK);
    // The block belongs to the driver's work slot, so `h` may be read only until the free command
    // below.
    const uint32_t* h = static_cast<const uint32_t*>(f.GetWork(UC_SLOT_ANALYSIS));
    ASSERT_NE(h, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(h[30 + i], 1u); // R table from the third byte of each pixel
    // Three tables of 256 counters lie one after another, red, green, blue. The four pixels share
    // green 20 and blue 10, so entries 276 and 522 both hold 4.
    EXPECT_EQ(h[256 + 20], 4u);
    EXPECT_EQ(h[512 + 10], 4u);
    EXPECT_EQ(filter->Command(UCCMD_FreeAnalysis, nullptr), UC_OK);
    EXPECT_EQ(f.GetWork(UC_SLOT_ANALYSIS), nullptr);
    // With the counters released there is nothing to count into, so another band must be refused
    // until the analysis is begun again.
    EXPECT_EQ(filter->Command(UCCMD_AnalyseBand, nullptr), UC_ERR_ALLOC);
}
