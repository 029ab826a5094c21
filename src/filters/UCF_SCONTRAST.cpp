// S-curve contrast: a five-knot spline drawn into a table, a gamma from the brightness, and a
// per-sample table look-up.
#include "filters/UCF_SCONTRAST.h"

#include "filters/FilterFactories.h"
#include "filters/UCFilterCommon.h"
#include "filters/UCSpline.h"

#include <cmath>
#include <cstring>
#include <new>

// Maps the image's samples through one look-up table that is built before the first row.
// BeginFilter reads the parameters, takes the table from the driver's UC_SLOT_TABLES slot and has
// BuildTable fill it. ProcessRows reads m_table and refuses to run while it is null, so it belongs
// between BeginFilter and EndFilter, which gives the block back.
UCF_SCONTRAST::UCF_SCONTRAST(UtilFilter* driver) : UCFilter(driver) {}

UCF_SCONTRAST::UCF_SCONTRAST() = default;

UCResult UCF_SCONTRAST::GetInfo(const UCImageDesc* src, int, const void*, UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    UCStartInfo(info, "S-Courve Contrast FILTER", 3, 3, UCPF_MASK_ALL);
    // One byte for each of 256 levels, or two for each of 65536; BeginFilter allocates the same
    // sizes.
    info->memory[0] = src && (src->format & UCPF_MASK_16) ? 131072 : 256;
    return UC_OK;
}

bool UCF_SCONTRAST::BuildTable(int brightness, int contrast, bool sixteen, uint8_t* table8,
                               uint16_t* table16)
{
    const int s = sixteen ? 256 : 1;
    contrast = contrast < -100 ? -100 : contrast > 100 ? 100 : contrast;
    // Below about -142 the gamma base would be zero or negative.
    brightness = brightness < -100 ? -100 : brightness > 100 ? 100 : brightness;
    // The shift k moves the two inner knots apart or together while both ends and the middle stay
    // fixed. In 8 bits, contrast 50 gives k = 16 and the knots (64, 48) and (160, 176), a steeper
    // middle; contrast -50 gives (32, 48) and (194, 178), a flatter one.
    const int k = static_cast<int>(contrast * 0.32 * s);
    const int d = contrast >= 0 ? 64 * s : 32 * s;
    const int e = contrast >= 0 ? 160 * s : 194 * s;
    const int xs[5] = {0, d, 128 * s, e, 256 * s};
    const int ys[5] = {0, d - k, 128 * s, e + k, 256 * s};
    const UCSpline spline(xs, ys, 5);
    if (!spline.Valid())
        return false;
    if (sixteen)
        spline.FillTable16(table16);
    else
        spline.FillTable8(table8);
    // Brightness 50 gives g = 2, so the exponent is 1/2 and a spline level of 64 becomes 128.
    // Brightness -100 gives g = 0.3, still above zero, which 1 / g needs.
    const double g =
        brightness >= 0 ? (100 + 2 * brightness) * 0.01 : (100 + 0.7 * brightness) * 0.01;
    const int max = sixteen ? 65535 : 255;
    const double unit = sixteen ? 0.000015259021896696422 : 0.00392156862745098;
    for (int i = 0; i <= max; ++i) {
        const int t = sixteen ? table16[i] : table8[i];
        const int v = static_cast<int>(std::pow(t * unit, 1 / g) * max + 0.5);
        if (sixteen)
            table16[i] = static_cast<uint16_t>(v > max ? max : v);
        else
            table8[i] = static_cast<uint8_t>(v > max ? max : v);
    }
    return true;
}

UCResult UCF_SCONTRAST::BeginFilter()
{
    UCSContrastParams p;
    if (const UCResult taken = TakeParams(&p); taken != UC_OK)
        return taken;
    const bool sixteen = m_bytesPerSample == 2;
    m_table = m_driver->AllocWork(UC_SLOT_TABLES, sixteen ? 131072 : 256);
    if (!m_table)
        return UC_ERR_NOMEMORY;
    // Both pointers name the same block; the flag decides which one is written.
    if (!BuildTable(p.brightness, p.contrast, sixteen, static_cast<uint8_t*>(m_table),
                    static_cast<uint16_t*>(m_table)))
        return UC_ERR_NOMEMORY;
    return UC_OK;
}

UCResult UCF_SCONTRAST::EndFilter()
{
    m_driver->FreeWork(UC_SLOT_TABLES);
    m_table = nullptr;
    return UC_OK;
}

UCResult UCF_SCONTRAST::ProcessRows(UCFilterJob* job)
{
    if (!m_table)
        return UC_ERR_NOSTATE;
    return UCMapRowsThroughTables(*this, *job, m_table, 0);
}

UCFilter* CreateFilter_UCF_SCONTRAST(UtilFilter* driver)
{
    return new (std::nothrow) UCF_SCONTRAST(driver);
}
