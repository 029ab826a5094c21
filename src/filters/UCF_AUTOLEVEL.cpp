// Automatic levels: the analysis turns the base class's histograms into levels held in work
// slot 4; the filter pass builds the tables in slot 0 and maps every colour sample.
#include "filters/UCF_AUTOLEVEL.h"

#include "filters/FilterFactories.h"
#include "filters/UCFilterCommon.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{

// Stretches the samples of a picture so that a black level maps to zero and a white level to full
// scale. Initialize brings the clip shares into range, EndAnalysis turns the finished histograms
// into level pairs, BeginFilter turns the pairs into lookup tables and ProcessRows applies them.
// The pairs live in the result slot, and m_resultHeld tells whether that slot holds a complete
// set. SetResult can supply the pairs in place of an analysis, so one of the two must have
// succeeded before BeginFilter.
double CleanPercent(double p)
{
    // A NaN or a share outside 0..100 would make the clip counts meaningless.
    if (!(p >= 0.0))
        return 0.0;
    return p > 100.0 ? 100.0 : p;
}

bool Sixteen(int format)
{
    return (format & UCPF_MASK_16) != 0;
}

bool Grey(int format)
{
    return format == UCPF_Gray8 || format == UCPF_Gray16;
}

// The product runs in 64 bits because 65535 * 65535 does not fit in 32. With lo 50, hi 200 and max
// 255, level 125 gives 75 * 255 / 150 = 127. If lo lies above hi, the table becomes a step: zero
// below lo, max from lo on.
template <class Entry> void BuildTable(Entry* table, int max, int32_t lo, int32_t hi)
{
    for (int64_t i = 0; i <= max; ++i) {
        int64_t v;
        if (i < lo)
            v = 0;
        else if (i > hi)
            v = max;
        else if (hi == lo)
            v = max; // only reachable for that one level; never divide by zero
        else
            v = (i - lo) * max / (hi - lo);
        table[i] = static_cast<Entry>(v);
    }
}

} // namespace

UCF_AUTOLEVEL::UCF_AUTOLEVEL(UtilFilter* driver) : UCFilter(driver) {}

UCF_AUTOLEVEL::UCF_AUTOLEVEL() = default;

UCResult UCF_AUTOLEVEL::GetInfo(const UCImageDesc* src, int, const void*, UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    UCStartInfo(info, "Auto White Level FILTER", 3, 3, UCPF_MASK_ALL);
    const int format = src ? src->format : 0;
    // Bytes for the histograms: 65536 levels use 64-bit counts and 256 levels 32-bit ones, so
    // three wide channels need 3 * 65536 * 8 = 1572864. A null source gets the figure for 8-bit
    // colour.
    info->memory[0] = format == UCPF_Rgb16    ? 1572864
                      : format == UCPF_Gray8  ? 1024
                      : format == UCPF_Gray16 ? 512 * 1024
                                              : 3072;
    return UC_OK;
}

UCResult UCF_AUTOLEVEL::Initialize()
{
    UCResult r = UCFilter::Initialize();
    if (r != UC_OK)
        return r;
    if (const UCResult taken = TakeParams(&m_p); taken != UC_OK)
        return taken;
    m_p.lowClipPercent = CleanPercent(m_p.lowClipPercent);
    m_p.highClipPercent = CleanPercent(m_p.highClipPercent);
    return UC_OK;
}

template <class Count>
void UCF_AUTOLEVEL::FindLevels(const Count* hist, int levels, uint64_t pixels, double lowPercent,
                               double highPercent, int32_t* black, int32_t* white)
{
    const int max = levels - 1;
    const uint64_t lowClip = static_cast<uint64_t>(static_cast<double>(pixels) * lowPercent * 0.01);
    const uint64_t highClip =
        static_cast<uint64_t>(static_cast<double>(pixels) * highPercent * 0.01);
    int lo = max;
    uint64_t sum = 0;
    for (int i = 0; i < max; ++i) {
        sum += hist[i];
        // The comparison is strict, so up to lowClip pixels may lie below the black point. With
        // 1000 pixels and 1 percent the limit is 10; counts of 6 and 5 at levels 0 and 1 add up to
        // 11 at level 1, which becomes black.
        if (sum > lowClip) {
            lo = i;
            break;
        }
    }
    int hi = 0;
    sum = 0;
    for (int i = max; i > 0; --i) {
        sum += hist[i];
        if (sum > highClip) {
            hi = i;
            break;
        }
    }
    // Both searches ended on one level, so they are repeated without clipping. If only one level
    // is filled, the full range is taken, which makes BuildTable write an identity table.
    if (lo == hi) {
        lo = max;
        for (int i = 0; i <= max; ++i)
            if (hist[i]) {
                lo = i;
                break;
            }
        hi = 0;
        for (int i = max; i >= 0; --i)
            if (hist[i]) {
                hi = i;
                break;
            }
        if (lo == hi) {
            lo = 0;
            hi = max;
        }
    }
    *black = lo;
    *white = hi;
}

UCResult UCF_AUTOLEVEL::EndAnalysis()
{
    const void* hist = m_driver->GetWork(UC_SLOT_ANALYSIS);
    if (!hist)
        return UC_ERR_NOSTATE;
    // The held flag drops with the old block and rises only after the new levels are filled in, so
    // a failed allocation leaves no result to filter with.
    m_driver->FreeWork(UC_SLOT_RESULT);
    m_resultHeld = false;
    UCLevelsResult* res =
        static_cast<UCLevelsResult*>(m_driver->AllocWork(UC_SLOT_RESULT, sizeof(UCLevelsResult)));
    if (!res)
        return UC_ERR_NOMEMORY;
    *res = UCLevelsResult{};
    const uint64_t n = static_cast<uint64_t>(m_srcCopy.width > 0 ? m_srcCopy.width : 0) *
                       static_cast<uint64_t>(m_srcCopy.lines > 0 ? m_srcCopy.lines : 0);
    const double lp = m_p.lowClipPercent, hp = m_p.highClipPercent;
    int32_t* v = res->levels;
    switch (m_histKind) {
    case UC_HIST_COLOR8:
        // Colour pairs go to entries 0 to 5 and the grey pair to 6 and 7; entries not written stay
        // zero.
        for (int c = 0; c < 3; ++c)
            FindLevels(static_cast<const uint32_t*>(hist) + 256 * c, 256, n, lp, hp, &v[2 * c],
                       &v[2 * c + 1]);
        break;
    case UC_HIST_RGB16:
        for (int c = 0; c < 3; ++c)
            FindLevels(static_cast<const uint64_t*>(hist) + 65536 * c, 65536, n, lp, hp, &v[2 * c],
                       &v[2 * c + 1]);
        break;
    case UC_HIST_GRAY8:
        FindLevels(static_cast<const uint32_t*>(hist), 256, n, lp, hp, &v[6], &v[7]);
        break;
    default:
        FindLevels(static_cast<const uint64_t*>(hist), 65536, n, lp, hp, &v[6], &v[7]);
        break;
    }
    m_resultHeld = true;
    return UC_OK;
}

UCResult UCF_AUTOLEVEL::SetResult(UCDataRef* ref)
{
    if (!ref || ref->size != static_cast<int>(sizeof(UCLevelsResult)) || !ref->data)
        return UC_ERR_BADARG;
    // The levels are copied out first because ref->data may be the block lent by GetResult, which
    // FreeWork below releases.
    UCLevelsResult in;
    std::memcpy(&in, ref->data, sizeof(in));
    // Equal black and white points would divide by zero in the table.
    const int first = Grey(m_format) ? 3 : 0;
    // Only the pairs this format uses are tested, since the others are zero in a result from
    // EndAnalysis and would count as equal.
    const int last = Grey(m_format) ? 3 : 2;
    for (int c = first; c <= last; ++c)
        if (in.levels[2 * c] == in.levels[2 * c + 1])
            return UC_ERR_BADARG;
    m_driver->FreeWork(UC_SLOT_RESULT);
    m_resultHeld = false;
    void* block = m_driver->AllocWork(UC_SLOT_RESULT, sizeof(UCLevelsResult));
    if (!block)
        return UC_ERR_NOMEMORY;
    std::memcpy(block, &in, sizeof(in));
    m_resultHeld = true;
    return UC_OK;
}

// Lends the block itself, so the pointer lasts until the slot is freed or refilled. Without a
// result the reference is left as it came and the call still returns UC_OK.
UCResult UCF_AUTOLEVEL::GetResult(UCDataRef* ref)
{
    if (!ref)
        return UC_ERR_BADARG;
    void* block = m_driver->GetWork(UC_SLOT_RESULT);
    if (m_resultHeld && block) {
        ref->size = static_cast<int>(sizeof(UCLevelsResult));
        ref->data = block;
    }
    return UC_OK;
}

UCResult UCF_AUTOLEVEL::BeginFilter()
{
    const UCLevelsResult* res =
        static_cast<const UCLevelsResult*>(m_driver->GetWork(UC_SLOT_RESULT));
    if (!m_resultHeld || !res)
        return UC_ERR_NORESULT;
    const bool wide = Sixteen(m_format);
    const bool grey = Grey(m_format);
    const size_t entries = wide ? 65536 : 256;
    const size_t tables = grey ? 1 : 3;
    // The tables lie one after another in channel order; 16-bit colour takes 65536 * 3 * 2 =
    // 393216 bytes.
    m_tables = m_driver->AllocWork(UC_SLOT_TABLES, entries * tables * (wide ? 2 : 1));
    if (!m_tables)
        return UC_ERR_NOMEMORY;
    for (size_t t = 0; t < tables; ++t) {
        const int pair = grey ? 3 : static_cast<int>(t);
        const int32_t lo = res->levels[2 * pair], hi = res->levels[2 * pair + 1];
        if (wide)
            BuildTable(static_cast<uint16_t*>(m_tables) + t * entries, 65535, lo, hi);
        else
            BuildTable(static_cast<uint8_t*>(m_tables) + t * entries, 255, lo, hi);
    }
    return UC_OK;
}

UCResult UCF_AUTOLEVEL::EndFilter()
{
    m_driver->FreeWork(UC_SLOT_TABLES);
    // ProcessRows tests this pointer, so rows sent after the pass are refused.
    m_tables = nullptr;
    return UC_OK;
}

UCResult UCF_AUTOLEVEL::ProcessRows(UCFilterJob* job)
{
    if (!m_tables)
        return UC_ERR_NOSTATE;
    // One table per channel, of the sample size.
    return UCMapRowsThroughTables(*this, *job, m_tables,
                                  job->src.bytesPerSample == 2 ? 65536 : 256);
}

UCFilter* CreateFilter_UCF_AUTOLEVEL(UtilFilter* driver)
{
    return new (std::nothrow) UCF_AUTOLEVEL(driver);
}
