// Hue, saturation and lightness: integer hue sectors rebuild each pixel between its least and
// greatest sample, then table look-ups move it by saturation and lightness.
#include "filters/UCF_HUESAT.h"

#include "filters/FilterFactories.h"
#include "filters/UCFilterCommon.h"

#include <cstring>
#include <new>

namespace
{

// 1/75 folds two divisors into one: saturation in percent works on three channels (300), and the
// saturation tables hold four times the sample, so 4/300 = 1/75.
constexpr double kOneSeventyFifth = 0.013333333333333334;

int Clamp(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Goes through memcpy for 16-bit samples because a byte pointer into a row need not be aligned for
// uint16_t.
template <class Sample> inline int Get(const uint8_t* p)
{
    if constexpr (sizeof(Sample) == 1) {
        return *p;
    } else {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
}

// The cast keeps only the low bits, so v must already lie within the sample's range.
template <class Sample> inline void Put(uint8_t* p, int v)
{
    if constexpr (sizeof(Sample) == 1) {
        *p = static_cast<uint8_t>(v);
    } else {
        const uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(p, &w, 2);
    }
}

} // namespace

UCF_HUESAT::UCF_HUESAT(UtilFilter* driver) : UCFilter(driver) {}

UCF_HUESAT::UCF_HUESAT() = default;

UCResult UCF_HUESAT::GetInfo(const UCImageDesc* src, int, const void*, UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    // A null src passes, and the answer is then the one for 8-bit images.
    if (src && (src->format & UCPF_MASK_COLOR8_RGB16) == 0)
        return UC_ERR_UNSUPPORTED;
    UCStartInfo(info, "HueSaturation FILTER", 1, 3, UCPF_MASK_COLOR8_RGB16);
    // Sizes of the three tables, with the last one taken as 2n entries: 256 + 512 + 1024 = 1792
    // for 8 bits, 131072 + 262144 + 524288 = 917504 for Rgb16.
    info->memory[0] = src && src->format == UCPF_Rgb16 ? 917504 : 1792;
    return UC_OK;
}

UCResult UCF_HUESAT::Initialize()
{
    UCResult r = UCFilter::Initialize();
    if (r != UC_OK)
        return r;
    if (const UCResult taken = TakeParams(&m_p); taken != UC_OK)
        return taken;
    if ((m_format & UCPF_MASK_COLOR8_RGB16) == 0)
        return UC_ERR_UNSUPPORTED;
    // Out-of-range values would leave the hue sectors or overflow the tables.
    m_p.lightness = Clamp(m_p.lightness, -100, 100);
    // Within this range a pixel's hue plus the shift stays between -240 and 479, so Adjust needs
    // only one turn of 360 to bring it back.
    m_p.hue = Clamp(m_p.hue, -180, 180);
    // At -100 each channel becomes the mean of the three; anything lower would push colours past
    // grey to their opposites.
    m_p.saturation = Clamp(m_p.saturation, -100, kMaxSaturation);
    return UC_OK;
}

// Builds the tables FilterBand needs, from the values Initialize clamped. Entry widths depend on
// m_format: 8-bit images use 16-bit saturation entries, Rgb16 uses 32-bit ones.
UCResult UCF_HUESAT::BeginFilter()
{
    // Colorize takes an absolute hue, so -180 to 180 becomes 0 to 360, and a parameter of 0 means
    // 180, cyan.
    m_colorHue = m_p.hue + 180;
    if (m_colorHue < 0)
        m_colorHue += 360;
    else if (m_colorHue > 360)
        m_colorHue -= 360;
    const bool wide = m_format == UCPF_Rgb16;
    const int max = wide ? 65535 : 255;
    const size_t n = static_cast<size_t>(max) + 1;
    const size_t aBytes = n * (wide ? 2 : 1);
    const size_t tbBytes = n * (wide ? 4 : 2);
    // Indexed by the sum of two samples, which runs from 0 to 2 * max: 511 entries for 8 bits.
    const size_t tcBytes = (2 * n - 1) * (wide ? 4 : 2);
    uint8_t* block =
        static_cast<uint8_t*>(m_driver->AllocWork(UC_SLOT_TABLES, aBytes + tbBytes + tcBytes + 8));
    if (!block)
        return UC_ERR_NOMEMORY;
    m_a = block;
    m_tb = block + aBytes;
    m_tc = block + aBytes + tbBytes;
    const int l = m_p.lightness, s = m_p.saturation;
    for (int i = 0; i <= max; ++i) {
        // Positive lightness moves a sample towards max, negative scales it towards 0. For 8 bits,
        // 100 becomes 177 at +50 and 50 at -50.
        const int a = l > 0 ? static_cast<int>(l * 0.01 * (max - i) + i)
                            : static_cast<int>((l + 100) * 0.01 * i);
        // Together tb[v] + tc[sum of the other two] is four times v + s/100 * (v - mean), so a
        // saturation of 0 leaves about 4v and the mean of the channels is kept.
        const int tb = static_cast<int>((2 * s + 300) * static_cast<double>(i) * kOneSeventyFifth);
        if (wide) {
            static_cast<uint16_t*>(m_a)[i] = static_cast<uint16_t>(a);
            static_cast<int32_t*>(m_tb)[i] = tb;
        } else {
            static_cast<uint8_t*>(m_a)[i] = static_cast<uint8_t>(a);
            static_cast<int16_t*>(m_tb)[i] = static_cast<int16_t>(tb);
        }
    }
    for (int i = 0; i <= 2 * max; ++i) {
        const int tc = static_cast<int>(-s * static_cast<double>(i) * kOneSeventyFifth);
        if (wide)
            static_cast<int32_t*>(m_tc)[i] = tc;
        else
            static_cast<int16_t*>(m_tc)[i] = static_cast<int16_t>(tc);
    }
    return UC_OK;
}

UCResult UCF_HUESAT::EndFilter()
{
    m_driver->FreeWork(UC_SLOT_TABLES);
    // Cleared so that a later FilterBand stops with UC_ERR_NOSTATE instead of reading released
    // tables.
    m_a = m_tb = m_tc = nullptr;
    return UC_OK;
}

UCResult UCF_HUESAT::FilterBand()
{
    m_src = m_driver->GetWorkingSrc();
    m_dst = m_driver->GetWorkingDst();
    if (!m_a)
        return UC_ERR_NOSTATE;
    UCResult r = SetupJob(m_src, m_dst);
    if (r != UC_OK)
        return r;
    const int hue = m_p.colorize ? m_colorHue : m_p.hue;
    // The tables were laid out by m_format, and their void pointers carry no type, so the job's
    // source format must agree with it here.
    return m_job.src.format == UCPF_Rgb16 ? AdjustBand16(&m_job, hue, m_p.colorize)
                                          : AdjustBand8(&m_job, hue, m_p.colorize);
}

UCResult UCF_HUESAT::AdjustBand8(UCFilterJob* job, int hue, int colorize)
{
    return Adjust(job, hue, colorize, static_cast<const uint8_t*>(m_a),
                  static_cast<const int16_t*>(m_tb), static_cast<const int16_t*>(m_tc), 255);
}

UCResult UCF_HUESAT::AdjustBand16(UCFilterJob* job, int hue, int colorize)
{
    return Adjust(job, hue, colorize, static_cast<const uint16_t*>(m_a),
                  static_cast<const int32_t*>(m_tb), static_cast<const int32_t*>(m_tc), 65535);
}

// For each pixel, finds the hue, rebuilds the three samples from it, then applies saturation and
// lightness. Every sample is read before one is written, so source and destination may be the same
// rows.
template <class Sample, class TB, class TC>
UCResult UCF_HUESAT::Adjust(UCFilterJob* job, int hue, int colorize, const Sample* a, const TB* tb,
                            const TC* tc, int max)
{
    int lines = 0, width = 0;
    const UCResult extent = UCJobExtent(*job, &lines, &width);
    if (extent != UC_OK)
        return extent;
    const UCPixelLayout& s = job->src;
    const UCPixelLayout& d = job->dst;
    const int bps = s.bytesPerSample;
    // First value whose quarter exceeds max: 1024 for 8 bits, since 1023 / 4 is still 255.
    const int64_t limit = 4 * (static_cast<int64_t>(max) + 1);
    for (int y = 0; y < lines; ++y) {
        const uint8_t* p = s.pixels + static_cast<ptrdiff_t>(y) * s.rowStride;
        uint8_t* q = d.pixels + static_cast<ptrdiff_t>(y) * d.rowStride;
        for (int x = 0; x < width; ++x, p += s.pixelStride, q += d.pixelStride) {
            int v[3] = {Get<Sample>(p + s.offR * bps), Get<Sample>(p + s.offG * bps),
                        Get<Sample>(p + s.offB * bps)};
            const int mn = v[0] < v[1] ? (v[0] < v[2] ? v[0] : v[2]) : (v[1] < v[2] ? v[1] : v[2]);
            const int mx = v[0] > v[1] ? (v[0] > v[2] ? v[0] : v[2]) : (v[1] > v[2] ? v[1] : v[2]);
            // Grey pixels have no hue, and c would be a zero divisor. They skip colorize and
            // saturation too, and only lightness changes them.
            if (mn != mx) {
                const int c = mx - mn;
                int h;
                if (colorize) {
                    h = hue;
                } else {
                    // Hue in whole degrees, measured from the greatest sample. On a tie the
                    // earlier channel wins: (200, 200, 50) gives 60. Because the degree is
                    // truncated, the middle sample can shift slightly even with no hue change:
                    // (200, 101, 50) gives 20 and is rebuilt with 100.
                    if (v[0] == mx)
                        h = 60 * (v[1] - v[2]) / c;
                    else if (v[1] == mx)
                        h = 60 * (v[2] - v[0]) / c + 120;
                    else
                        h = 60 * (v[0] - v[1]) / c + 240;
                    h += hue;
                    if (h < 0)
                        h += 360;
                    else if (h > 360)
                        h -= 360;
                }
                const int sector = h / 60;
                const int64_t cc = c;
                int share;
                // The middle sample's height above mn rises from 0 to c across even sectors and
                // falls back across odd ones. Shifting (200, 100, 50) by 60 gives h = 80 and a
                // share of 40 * 150 / 60 = 100.
                switch (sector) {
                case 0:
                    share = static_cast<int>(h * cc / 60);
                    break;
                case 1:
                    share = static_cast<int>((120 - h) * cc / 60);
                    break;
                case 2:
                    share = static_cast<int>((h - 120) * cc / 60);
                    break;
                case 3:
                    share = static_cast<int>((240 - h) * cc / 60);
                    break;
                case 4:
                    share = static_cast<int>((h - 240) * cc / 60);
                    break;
                default:
                    share = static_cast<int>((360 - h) * cc / 60);
                    break;
                }
                const int m = mn + share;
                // Only the order of mx, m and mn depends on the sector, so the pixel keeps its
                // least and greatest sample. The example above becomes (150, 200, 50).
                switch (sector) {
                case 0:
                    v[0] = mx, v[1] = m, v[2] = mn;
                    break;
                case 1:
                    v[0] = m, v[1] = mx, v[2] = mn;
                    break;
                case 2:
                    v[0] = mn, v[1] = mx, v[2] = m;
                    break;
                case 3:
                    v[0] = mn, v[1] = m, v[2] = mx;
                    break;
                case 4:
                    v[0] = m, v[1] = mn, v[2] = mx;
                    break;
                default:
                    v[0] = mx, v[1] = mn, v[2] = m;
                    break;
                }
                int out[3];
                for (int k = 0; k < 3; ++k) {
                    // With saturation 100, (200, 100, 50) gives sums of 1333 - 200, 666 - 333 and
                    // 333 - 400, hence 255, 83 and 0 after clamping.
                    const int64_t qv =
                        static_cast<int64_t>(tb[v[k]]) + tc[v[(k + 1) % 3] + v[(k + 2) % 3]];
                    out[k] = qv < 0 ? 0 : qv >= limit ? max : static_cast<int>(qv / 4);
                }
                v[0] = out[0], v[1] = out[1], v[2] = out[2];
            }
            // Comes last, because the table index must already be clamped to 0 to max.
            if (m_p.lightness != 0)
                for (int& e : v)
                    e = a[e];
            Put<Sample>(q + d.offR * bps, v[0]);
            Put<Sample>(q + d.offG * bps, v[1]);
            Put<Sample>(q + d.offB * bps, v[2]);
        }
        // Reports 0 to 99; the 64-bit product keeps tall images from overflowing. Cancelling
        // leaves the rows up to this one already changed.
        if (ReportProgress(static_cast<int>(static_cast<int64_t>(y) * 100 / lines)) != 0)
            return UC_ERR_PROGRESSCANCEL;
    }
    return UC_OK;
}

UCFilter* CreateFilter_UCF_HUESAT(UtilFilter* driver)
{
    return new (std::nothrow) UCF_HUESAT(driver);
}
