// The zoomed preview of a large picture: only the part in view is decoded, at the reduced scale
// the whole read would take, then turned and drawn exactly as the whole read's pixels would be.
#include <cstdlib>

#include "common/DrawHelpers.h"
#include "common/Result.h"
#include "imaging/ImageRotateToFile.h"
#include "imaging/ScaledRegionRead.h"
#include "layout/UtilObjectImage.h"

namespace
{

// The rectangle of the unturned picture (w0 x h0) that a turn by `turn` carries onto `s`.
RECT UnturnedRect(const RECT& s, int turn, int32_t w0, int32_t h0)
{
    switch (turn) {
    case 90:
        return RECT{s.top, h0 - s.right, s.bottom, h0 - s.left};
    case 180:
        return RECT{w0 - s.right, h0 - s.bottom, w0 - s.left, h0 - s.top};
    case 270:
        return RECT{w0 - s.bottom, s.left, w0 - s.top, s.right};
    default:
        return s;
    }
}

} // namespace

int UtilObjectImage::DrawVisiblePart(const PreviewTarget& t, const RECT& fitted,
                                     const RECT& visible, SIZE box)
{
    const int32_t fw = fitted.right - fitted.left, fh = fitted.bottom - fitted.top;
    const PictureGeometry geometry = DrawnGeometry();
    const bool across = geometry.Across();
    // The stored picture's size in the box as the whole read fits it, unturned and turned.
    const SIZE stored = StoredSize();
    int32_t w0 = box.cx, h0 = box.cy;
    if (int64_t(w0) * stored.cy < int64_t(stored.cx) * h0)
        h0 = static_cast<int32_t>(int64_t(w0) * stored.cy / stored.cx);
    else
        w0 = static_cast<int32_t>(int64_t(stored.cx) * h0 / stored.cy);
    w0 = w0 < 1 ? 1 : w0;
    h0 = h0 < 1 ? 1 : h0;
    const int32_t pw = across ? h0 : w0, ph = across ? w0 : h0;
    // The source rectangle of the turned picture that the whole road would scale onto the view.
    const RECT src{static_cast<int32_t>(int64_t(visible.left - fitted.left) * pw / fw),
                   static_cast<int32_t>(int64_t(visible.top - fitted.top) * ph / fh),
                   static_cast<int32_t>(int64_t(visible.right - fitted.left) * pw / fw),
                   static_cast<int32_t>(int64_t(visible.bottom - fitted.top) * ph / fh)};
    if (src.right <= src.left || src.bottom <= src.top)
        return 0;
    // Back through the turn to the mirrored picture, and through the mirror to the stored one.
    RECT part = UnturnedRect(src, geometry.turn, w0, h0);
    if (geometry.mirror)
        part = RECT{w0 - part.right, part.top, w0 - part.left, part.bottom};
    int32_t bw = box.cx, bh = box.cy;
    DibImage read;
    int rc = ReadScaledRegion(path_, &bw, &bh, part, &read);
    if (rc != 0)
        return rc;
    if (bw != w0 || bh != h0) {
        // The file disagrees with what was measured when the frame was made: read it whole.
        FreeDibImage(&read);
        return ERR_UNSUPPORTED;
    }
    DibImage turned;
    const DibImage* picture = &read;
    if (!geometry.Plain()) {
        if ((rc = MakePictureInGeometry(&turned, read, geometry)) != 0) {
            FreeDibImage(&read);
            return rc;
        }
        picture = &turned;
    }
    const RECT whole{0, 0, src.right - src.left, src.bottom - src.top};
    rc = DrawDibScaledMasked(t.surface, visible, *picture, whole);
    FreeDibImage(&turned);
    FreeDibImage(&read);
    return rc;
}
