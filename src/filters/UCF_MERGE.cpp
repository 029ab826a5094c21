// Merge through a mask: each image line blends with the mask line of the same index in the
// whole image, so band runs and whole runs give the same bytes.
#include "filters/UCF_MERGE.h"

#include "filters/FilterFactories.h"
#include "filters/UCFilterCommon.h"

#include <cstring>
#include <new>

UCResult UCTakeGraySubImage(const UCDataRef* ref, UCImageDesc* out)
{
    if (!ref || ref->size != static_cast<int>(sizeof(UCImageDesc)) || !ref->data)
        return UC_ERR_BADARG;
    std::memcpy(out, ref->data, sizeof(UCImageDesc));
    if (out->format != UCPF_Gray8)
        return UC_ERR_UNSUPPORTED;
    return UC_OK;
}

UCF_MERGE::UCF_MERGE(UtilFilter* driver) : UCFilter(driver) {}

UCF_MERGE::UCF_MERGE() = default;

UCF_MERGE::~UCF_MERGE() = default;

UCResult UCF_MERGE::GetInfo(const UCImageDesc*, int, const void*, UCFilterInfo* info)
{
    if (!info)
        return UC_ERR_BADARG;
    UCStartInfo(info, "Merge FILTER", 1, 1, UCPF_MASK_COLOR8);
    info->memory[0] = 65536;
    return UC_OK;
}

UCResult UCF_MERGE::SetSubImage(UCDataRef* ref)
{
    const UCResult r = UCTakeGraySubImage(ref, &m_mask);
    m_subImageSet = r == UC_OK;
    return r;
}

UCResult UCF_MERGE::BeginFilter()
{
    if (!m_subImageSet)
        return UC_ERR_NOSUBIMAGE;
    UCMergeParams p;
    if (const UCResult taken = TakeParams(&p); taken != UC_OK)
        return taken;
    // One mask byte is read per image pixel and one mask line per image line.
    if (!m_mask.pixels || m_mask.width < m_srcCopy.width || m_mask.lines < m_srcCopy.lines)
        return UC_ERR_BADARG;
    m_merge.reset(new (std::nothrow) UCFilterMerge(p.mode, p.amount, p.colour));
    if (!m_merge || !m_merge->Table()) {
        m_merge.reset();
        return UC_ERR_ALLOC;
    }
    return UC_OK;
}

UCResult UCF_MERGE::EndFilter()
{
    m_merge.reset();
    return UC_OK;
}

UCResult UCF_MERGE::ProcessRows(UCFilterJob* job)
{
    if (!m_merge)
        return UC_ERR_NOSTATE;
    // Both rows are stepped with the source's pixel size.
    int lines = 0, width = 0;
    const UCResult extent = UCJobExtent(*job, &lines, &width);
    if (extent != UC_OK)
        return extent;
    const UCPixelLayout& s = job->src;
    const UCPixelLayout& d = job->dst;
    const int first = m_src ? m_src->bandFirstLine : 0;
    for (int y = 0; y < lines; ++y) {
        const int line = first + y;
        if (line < 0 || line >= m_mask.lines)
            return UC_ERR_BADARG;
        const uint8_t* mask = m_mask.pixels + static_cast<ptrdiff_t>(line) * m_mask.bytesPerRow;
        m_merge->MergeLine(s.pixels + static_cast<ptrdiff_t>(y) * s.rowStride, s.offR, s.offG,
                           s.offB, s.channels, mask,
                           d.pixels + static_cast<ptrdiff_t>(y) * d.rowStride, d.offR, d.offG,
                           d.offB, s.channels, width);
    }
    return UC_OK;
}

UCFilter* CreateFilter_UCF_MERGE(UtilFilter* driver)
{
    return new (std::nothrow) UCF_MERGE(driver);
}
