// How each filter meets its parameter block: missing, short, exact and long blocks, handed
// over at construction or swapped in later with SetParams, and what the run then answers.
#include "FilterTestUtil.h"

#include "filters/UCF_BLURMASK.h"
#include "filters/UCF_CLVTypes.h"
#include "filters/UCF_DSCNR.h"
#include "filters/UCF_FLIP.h"
#include "filters/UCF_HUESAT.h"
#include "filters/UCF_MERGE.h"
#include "filters/UCF_RESIZE.h"
#include "filters/UCF_SGAUSS.h"
#include "filters/UCF_TEXTURE.h"
#include "filters/UCF_USM.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using filtertest::TestImage;

namespace
{

template <class P> std::vector<uint8_t> BytesOf(const P& p)
{
    std::vector<uint8_t> b(sizeof(P));
    std::memcpy(b.data(), &p, sizeof(P));
    return b;
}

// Four words of the sharpening pass, then the memory-colour words.
struct MemColorBlock {
    int32_t leading[4] = {};
    UCMemColorParams memColor;
};

struct FilterCase {
    const char* name;
    int id;
    std::vector<uint8_t> block; // the exact block
    bool destination;           // runs into an image of another size
    bool mask;                  // takes a grey sub-image
    int runMode;
};

// The answers of one block size: construction, then the run; SetParams on a driver built with
// the exact block, then the run. "-" where the step is not reached.
struct Answers {
    std::string built, builtRun, swapped, swappedRun;
};

std::string Code(UCResult r)
{
    return std::to_string(r);
}

Answers Meet(const FilterCase& c, const std::vector<uint8_t>& block)
{
    TestImage src(12, 10, UCPF_Bgr8);
    src.Fill(7);
    TestImage dst(9, 7, UCPF_Bgr8);
    TestImage mask(12, 10, UCPF_Gray8);
    mask.Fill(3);
    const UCImageDesc* dstDesc = c.destination ? &dst.desc : nullptr;
    const void* data = block.empty() ? nullptr : block.data();
    const int size = static_cast<int>(block.size());
    auto run = [&](UtilFilter& f) {
        if (c.mask) {
            const UCResult r = f.SetSubImage(sizeof(UCImageDesc), &mask.desc);
            if (r != UC_OK)
                return Code(r);
        }
        return Code(f.Run(nullptr, c.runMode, 0));
    };
    Answers a{"-", "-", "-", "-"};
    {
        TestImage work = src;
        UtilFilter f(&work.desc, dstDesc, c.id, size, data);
        a.built = Code(f.LastError());
        if (f.LastError() == UC_OK)
            a.builtRun = run(f);
    }
    {
        TestImage work = src;
        const std::vector<uint8_t>& exact = c.block;
        UtilFilter f(&work.desc, dstDesc, c.id, static_cast<int>(exact.size()), exact.data());
        if (f.LastError() != UC_OK) {
            a.swapped = "exact block refused " + Code(f.LastError());
            return a;
        }
        const UCResult r = f.SetParams(size, data);
        a.swapped = Code(r);
        if (r == UC_OK)
            a.swappedRun = run(f);
    }
    return a;
}

std::vector<uint8_t> Resized(std::vector<uint8_t> block, int delta)
{
    if (delta < 0)
        block.resize(block.size() + delta);
    else
        block.insert(block.end(), size_t(delta), uint8_t(0x5a));
    return block;
}

} // namespace

// The block of every filter is read in one place; its size rules and answers stay as they were.
// A block swapped in later that is shorter than the record the pass reads is refused (2006 or
// 2108) instead of being read past its end; the blur mask's short block is such a one.
TEST(FilterParams, EachFilterAnswersMissingShortExactAndLongBlocks)
{
    const std::string ok = Code(UC_OK);
    const std::string bad = Code(UC_ERR_BADARG);
    const std::string none = Code(UC_ERR_NOPARAMS);
    struct Row {
        FilterCase filter;
        Answers missing, shorter, exact, longer;
    };
    const std::vector<Row> rows = {
        {{"USM", UCFID_USM, BytesOf(UCUsmParams{2, 60, 1, 0}), false, false, UCRUN_FILTER},
         {bad, "-", ok, none},
         {bad, "-", ok, none},
         {ok, ok, ok, ok},
         {bad, "-", ok, ok}},
        {{"MERGE", UCFID_MERGE, BytesOf(UCMergeParams{0, 70, {}}), false, true, UCRUN_FILTER},
         {ok, none, ok, none},
         {ok, bad, ok, bad},
         {ok, ok, ok, ok},
         {ok, ok, ok, ok}},
        {{"HUESAT", UCFID_HUESAT, BytesOf(UCHueSatParams{10, 20, 30, 0}), false, false,
          UCRUN_FILTER},
         {none, "-", none, "-"},
         {bad, "-", bad, "-"},
         {ok, ok, ok, ok},
         {ok, ok, ok, ok}},
        {{"NEWMEMC", UCFID_NEWMEMC,
          BytesOf(MemColorBlock{{}, {20, 0, 0, 0, 360, 0, 100, 0, 100, 0}}), false, false,
          UCRUN_FILTER},
         {bad, "-", ok, none},
         {bad, "-", ok, none},
         {ok, ok, ok, ok},
         {ok, ok, ok, ok}},
        {{"RESIZE", UCFID_RESIZE, BytesOf(UCResizeParams{1, 0}), true, false, UCRUN_FILTER},
         {bad, "-", ok, none},
         {bad, "-", ok, bad},
         {ok, ok, ok, ok},
         {bad, "-", ok, ok}},
        {{"CLV", UCFID_CLV, std::vector<uint8_t>(56, 0), false, false, UCRUN_BOTH},
         {bad, "-", none, "-"},
         {bad, "-", ok, bad},
         {ok, ok, ok, ok},
         {bad, "-", ok, ok}},
        {{"BLURMASK", UCFID_BLURMASK, BytesOf(UCBlurMaskParams{2, 0, 0, 100}), false, false,
          UCRUN_FILTER},
         {bad, "-", ok, none},
         {bad, "-", ok, bad},
         {ok, ok, ok, ok},
         {bad, "-", ok, ok}},
        {{"SGAUSS", UCFID_SGAUSS, BytesOf(UCSGaussParams{2, 0}), false, false, UCRUN_FILTER},
         {bad, "-", ok, none},
         {bad, "-", ok, none},
         {ok, ok, ok, ok},
         {bad, "-", ok, none}},
        {{"DSCNR", UCFID_DSCNR, BytesOf(UCDscnrParams{1, 0}), false, false, UCRUN_FILTER},
         {bad, "-", ok, bad},
         {bad, "-", ok, bad},
         {ok, ok, ok, ok},
         {bad, "-", ok, bad}},
        {{"TEXTURE", UCFID_TEXTURE, BytesOf(UCTextureParams{20, 127, 0}), false, true,
          UCRUN_FILTER},
         {ok, none, ok, none},
         {ok, bad, ok, bad},
         {ok, ok, ok, ok},
         {ok, ok, ok, ok}},
        // The flip's block is one word: its short block is no block at all.
        {{"FLIP", UCFID_FLIP, BytesOf(UCFlipParams{1}), false, false, UCRUN_FILTER},
         {ok, none, ok, none},
         {ok, none, ok, none},
         {ok, ok, ok, ok},
         {ok, ok, ok, ok}},
    };
    auto show = [](const Answers& a) {
        return a.built + " " + a.builtRun + " / " + a.swapped + " " + a.swappedRun;
    };
    for (const Row& row : rows) {
        const std::vector<uint8_t>& exact = row.filter.block;
        const struct {
            const char* what;
            std::vector<uint8_t> block;
            const Answers& expected;
        } sizes[] = {
            {"missing", {}, row.missing},
            {"short", Resized(exact, -4), row.shorter},
            {"exact", exact, row.exact},
            {"long", Resized(exact, 8), row.longer},
        };
        for (const auto& s : sizes) {
            const Answers got = Meet(row.filter, s.block);
            EXPECT_EQ(show(got), show(s.expected)) << row.filter.name << ", " << s.what << " block";
        }
    }
}
