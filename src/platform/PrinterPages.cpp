// The pixel helpers of the page recording and the band joiner.
#include "platform/PrinterPages.h"

#include <bit>
#include <sys/mman.h>

namespace printerinternal
{

bool SameRegion(const DrawRegion& a, const DrawRegion& b)
{
    if (a.rects.size() != b.rects.size())
        return false;
    for (size_t i = 0; i < a.rects.size(); ++i) {
        const RECT &p = a.rects[i], &q = b.rects[i];
        if (p.left != q.left || p.top != q.top || p.right != q.right || p.bottom != q.bottom)
            return false;
    }
    return true;
}

// A row of `width` B, G, R pixels as B, G, R, 255: the four bytes a pixel of an opaque image.
void RowToFourBytes(uint8_t* to, const uint8_t* in, int32_t width)
{
    // Whole words where four source bytes can be read; the row's last pixel by bytes.
    static_assert(std::endian::native == std::endian::little);
    int32_t x = 0;
    for (; x + 1 < width; ++x, in += 3, to += 4) {
        uint32_t v;
        std::memcpy(&v, in, 4);
        v = (v & 0x00FFFFFFu) | 0xFF000000u;
        std::memcpy(to, &v, 4);
    }
    for (; x < width; ++x, in += 3, to += 4) {
        to[0] = in[0];
        to[1] = in[1];
        to[2] = in[2];
        to[3] = 0xFF;
    }
}

// A picture of B, G, R rows (each padded to whole words) as the four bytes a pixel the PDF
// engine takes as it is; a null image when there is no memory for it.
QImage FourBytesAPixel(const QImage& bgr)
{
    // A large one is mapped for itself, as the joined pictures are: made and let go on the
    // threads that complete documents, blocks this large would otherwise build up in the
    // allocator's pools of each of those threads.
    constexpr size_t kLarge = size_t(2) << 20;
    const size_t length = static_cast<size_t>(bgr.width()) * 4 * static_cast<size_t>(bgr.height());
    QImage out;
    if (length < kLarge) {
        out = QImage(bgr.width(), bgr.height(), QImage::Format_RGB32);
    } else if (void* data = mmap(nullptr, length, PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
               data != MAP_FAILED) {
        madvise(data, length, MADV_HUGEPAGE);
        auto* mapping = new std::pair<void*, size_t>(data, length);
        out = QImage(
            static_cast<uchar*>(data), bgr.width(), bgr.height(),
            static_cast<qsizetype>(bgr.width()) * 4, QImage::Format_RGB32,
            [](void* info) {
                auto* m = static_cast<std::pair<void*, size_t>*>(info);
                munmap(m->first, m->second);
                delete m;
            },
            mapping);
    }
    if (out.isNull())
        return out;
    for (int y = 0; y < bgr.height(); ++y)
        RowToFourBytes(reinterpret_cast<uint8_t*>(out.scanLine(y)), bgr.constScanLine(y),
                       bgr.width());
    return out;
}

} // namespace printerinternal
