// Print temporaries: turned, reduced and noise-reduced copies of picture files, and turned
// copies of in-memory pictures.
#include "imaging/ImageRotateToFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "common/ByteOrder.h"
#include "common/Memory.h"
#include "common/Result.h"
#include "common/UtilFile.h"
#include "filters/UCF_DSCNR.h"
#include "filters/UtilFilter.h"
#include "imaging/PictureGeometry.h"
#include "imaging/UtilImageFileBmp.h"
#include "imaging/UtilImageFileTarga.h"

namespace
{
constexpr size_t kDefaultBandBudget = 52428800;

int AlwaysContinue(intptr_t)
{
    return 1;
}

// A buffer that may fail to allocate without throwing.
struct Buffer {
    std::unique_ptr<uint8_t[]> data;
    bool Allocate(size_t n)
    {
        data.reset(new (std::nothrow) uint8_t[n == 0 ? 1 : n]);
        return data != nullptr;
    }
    uint8_t* get() const { return data.get(); }
};

// Product of picture sides and bytes, or 0 when it overflows or the sides are out of bounds.
size_t Bytes(int64_t w, int64_t h, int64_t b)
{
    if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide)
        return 0;
    return static_cast<size_t>(w) * static_cast<size_t>(h) * static_cast<size_t>(b);
}

// Headers of the banded output: 54 bytes of BMP, or 18 bytes of Targa for a masked picture.
size_t WriteHeader(std::FILE* f, int32_t w, int32_t h, bool mask)
{
    uint8_t header[54] = {};
    ByteWriter le(header, sizeof header, ByteOrder::Little);
    size_t size;
    if (mask) {
        header[2] = 2;
        le.U16(12, static_cast<uint16_t>(w));
        le.U16(14, static_cast<uint16_t>(h));
        header[16] = 32;
        size = 18;
    } else {
        const uint32_t row = static_cast<uint32_t>(GetDibStride(size_t(w) * 24));
        header[0] = 'B';
        header[1] = 'M';
        le.U32(2, 54 + row * static_cast<uint32_t>(h));
        le.U32(10, 54);
        le.U32(14, 40);
        le.U32(18, static_cast<uint32_t>(w));
        le.U32(22, static_cast<uint32_t>(h));
        le.U16(26, 1);
        le.U16(28, 24);
        le.U32(34, row * static_cast<uint32_t>(h));
        size = 54;
    }
    return std::fwrite(header, 1, size, f) == size ? size : 0;
}
} // namespace

void RotatePixels90(uint8_t* dst, const uint8_t* src, SIZE d, int b)
{
    const size_t W = static_cast<size_t>(d.cx), H = static_cast<size_t>(d.cy);
    // The source is H wide and W high.
    for (size_t i = 0; i < H; ++i)
        for (size_t j = 0; j < W; ++j)
            std::memcpy(dst + (i * W + j) * b, src + ((W - 1 - j) * H + i) * b, size_t(b));
}

void RotatePixels180(uint8_t* dst, const uint8_t* src, SIZE d, int b)
{
    const size_t W = static_cast<size_t>(d.cx), H = static_cast<size_t>(d.cy);
    for (size_t i = 0; i < H; ++i)
        for (size_t j = 0; j < W; ++j)
            std::memcpy(dst + (i * W + j) * b, src + ((H - 1 - i) * W + (W - 1 - j)) * b,
                        size_t(b));
}

void RotatePixels270(uint8_t* dst, const uint8_t* src, SIZE d, int b)
{
    const size_t W = static_cast<size_t>(d.cx), H = static_cast<size_t>(d.cy);
    for (size_t i = 0; i < H; ++i)
        for (size_t j = 0; j < W; ++j)
            std::memcpy(dst + (i * W + j) * b, src + (j * H + (H - 1 - i)) * b, size_t(b));
}

int RollImageFile(const char* tempPath, UtilImageFile* source, const ImageInfo& info, int angle,
                  RollContinueCallback callback, intptr_t user, size_t bandBudget,
                  int colorConversion, const ColorMatchSetup* setup, const RowSink* sink,
                  bool mirror)
{
    if (angle != 90 && angle != 180 && angle != 270 && !(angle == 0 && mirror))
        return ERR_UNSUPPORTED;
    if (callback == nullptr)
        callback = AlwaysContinue;
    const int32_t w = info.width, h = info.height;
    const bool hasMask = info.hasMask != 0;
    const size_t pixels = Bytes(w, h, 3);
    if (pixels == 0)
        return ERR_BADFILE;
    const size_t masks = hasMask ? Bytes(w, h, 1) : 0;
    const size_t budget = bandBudget == 0 ? kDefaultBandBudget : bandBudget;
    Buffer srcPix, srcMask, dstPix, dstMask;
    // Large pictures go the banded road, so a print never holds two whole copies of them.
    if (2 * (pixels + masks) > 4 * budget || !srcPix.Allocate(pixels) ||
        (hasMask && !srcMask.Allocate(masks)) || !dstPix.Allocate(pixels) ||
        (hasMask && !dstMask.Allocate(masks))) {
        srcPix.data.reset();
        srcMask.data.reset();
        dstPix.data.reset();
        dstMask.data.reset();
        return RollImageFileBanded(tempPath, source, info, angle, callback, user, bandBudget,
                                   colorConversion, setup, mirror);
    }
    if (colorConversion)
        source->SetColorCorrection(setup, 1);
    if (source->BeginRead() != 0)
        return ERR_BADFILE;
    if (source->ReadLines(srcPix.get(), hasMask ? srcMask.get() : nullptr, 0, h) != 0) {
        source->EndRead();
        return ERR_BADFILE;
    }
    source->EndRead();
    if (!callback(user))
        return ERR_ABORTED;
    const PictureGeometry geometry{mirror, angle};
    const SIZE out = geometry.Across() ? SIZE{h, w} : SIZE{w, h};
    ArrangePixels(dstPix.get(), srcPix.get(), w, h, 3, geometry);
    if (hasMask)
        ArrangePixels(dstMask.get(), srcMask.get(), w, h, 1, geometry);
    srcPix.data.reset();
    srcMask.data.reset();
    if (!callback(user))
        return ERR_ABORTED;
    std::unique_ptr<UtilImageFile> writer;
    if (hasMask)
        writer.reset(new (std::nothrow) UtilImageFileTarga(tempPath, IMAGE_MODE_WRITE));
    else
        writer.reset(new (std::nothrow) UtilImageFileBmp(tempPath, IMAGE_MODE_WRITE));
    if (!writer)
        return ERR_WRITE;
    ImageInfo outInfo = info;
    outInfo.width = out.cx;
    outInfo.height = out.cy;
    outInfo.hasMask = hasMask ? 1 : 0;
    int rc = writer->BeginWrite(&outInfo);
    // Rows in chunks keep the writes few without a second whole copy.
    const int32_t chunk =
        std::max<int32_t>(1, static_cast<int32_t>(1048576 / (size_t(out.cx) * 3)));
    for (int32_t y = 0; rc == 0 && y < out.cy; y += chunk) {
        const int32_t n = std::min(chunk, out.cy - y);
        rc = writer->WriteLines(dstPix.get() + size_t(y) * out.cx * 3,
                                hasMask ? dstMask.get() + size_t(y) * out.cx : nullptr, y, n);
        if (rc == 0 && sink != nullptr && *sink)
            (*sink)(dstPix.get() + size_t(y) * out.cx * 3, n);
    }
    if (rc == 0)
        rc = writer->EndWrite();
    return rc;
}

int RollImageFileBanded(const char* tempPath, UtilImageFile* source, const ImageInfo& info,
                        int angle, RollContinueCallback callback, intptr_t user, size_t bandBudget,
                        int colorConversion, const ColorMatchSetup* setup, bool mirror)
{
    if (callback == nullptr)
        callback = AlwaysContinue;
    const int32_t w = info.width, h = info.height;
    if (Bytes(w, h, 1) == 0)
        return ERR_BADFILE;
    size_t basis;
    if (angle == 90 || angle == 270)
        basis = 3 * size_t(std::max(w, h));
    else if (angle == 180 || (angle == 0 && mirror))
        basis = 3 * size_t(w);
    else
        return ERR_UNSUPPORTED;
    const bool hasMask = info.hasMask != 0;
    const size_t budget = bandBudget == 0 ? kDefaultBandBudget : bandBudget;
    int32_t n = static_cast<int32_t>(std::max<size_t>(1, budget / (3 * basis)));
    n = std::min(n, h);
    const bool across = angle == 90 || angle == 270;
    const int32_t ow = across ? h : w, oh = across ? w : h;
    const int pixelSize = hasMask ? 4 : 3;
    Buffer srcPix, srcMask, outBand;
    for (; n >= 1; --n) {
        if (srcPix.Allocate(size_t(n) * w * 3) && (!hasMask || srcMask.Allocate(size_t(n) * w)) &&
            outBand.Allocate(size_t(n) * w * pixelSize))
            break;
    }
    if (n < 1)
        return ERR_NOMEMORY;
    std::FILE* f = OpenStdioFile(tempPath, "wb");
    if (f == nullptr)
        return ERR_WRITE;
    const size_t headerSize = WriteHeader(f, ow, oh, hasMask);
    if (headerSize == 0) {
        CloseStdioFile(f);
        return ERR_WRITE;
    }
    const size_t rowSize = hasMask ? size_t(4) * ow : GetDibStride(size_t(ow) * 24);
    // Size the file whole first so that rows can be written at their places in any order.
    int rc = 0;
    {
        std::vector<uint8_t> zero(rowSize, 0);
        for (int32_t y = 0; y < oh && rc == 0; ++y)
            if (std::fwrite(zero.data(), 1, rowSize, f) != rowSize)
                rc = ERR_WRITE;
    }
    if (rc == 0 && colorConversion)
        source->SetColorCorrection(setup, 1);
    if (rc == 0 && source->BeginRead() != 0)
        rc = ERR_READ;
    const bool reading = rc == 0;
    for (int32_t first = 0; rc == 0 && first < h; first += n) {
        if (!callback(user)) {
            rc = ERR_ABORTED;
            break;
        }
        const int32_t rows = std::min(n, h - first);
        if (source->ReadLines(srcPix.get(), hasMask ? srcMask.get() : nullptr, first, rows) != 0) {
            rc = ERR_READ;
            break;
        }
        if (mirror) {
            MirrorPixelRows(srcPix.get(), w, rows, size_t(w) * 3, 3);
            if (hasMask)
                MirrorPixelRows(srcMask.get(), w, rows, size_t(w), 1);
        }
        // Output rectangle of this band and its turned pixels (B, G, R and the mask byte).
        int32_t bx, by, bw, bh;
        if (angle == 90) {
            bx = h - first - rows, by = 0, bw = rows, bh = w;
        } else if (angle == 270) {
            bx = first, by = 0, bw = rows, bh = w;
        } else if (angle == 180) {
            bx = 0, by = h - first - rows, bw = w, bh = rows;
        } else {
            bx = 0, by = first, bw = w, bh = rows;
        }
        for (int32_t i = 0; i < bh; ++i) {
            uint8_t* out = outBand.get() + size_t(i) * bw * pixelSize;
            for (int32_t j = 0; j < bw; ++j) {
                int32_t sr, sc; // band row and column
                if (angle == 90)
                    sr = rows - 1 - j, sc = i;
                else if (angle == 270)
                    sr = j, sc = w - 1 - i;
                else if (angle == 180)
                    sr = rows - 1 - i, sc = w - 1 - j;
                else
                    sr = i, sc = j;
                const uint8_t* p = srcPix.get() + (size_t(sr) * w + sc) * 3;
                out[j * pixelSize] = p[2];
                out[j * pixelSize + 1] = p[1];
                out[j * pixelSize + 2] = p[0];
                if (hasMask)
                    out[j * pixelSize + 3] = srcMask.get()[size_t(sr) * w + sc];
            }
            const int32_t y = by + i;
            const long offset = static_cast<long>(headerSize + size_t(oh - 1 - y) * rowSize +
                                                  size_t(bx) * pixelSize);
            if (std::fseek(f, offset, SEEK_SET) != 0 ||
                std::fwrite(out, 1, size_t(bw) * pixelSize, f) != size_t(bw) * pixelSize) {
                rc = ERR_WRITE;
                break;
            }
        }
    }
    if (CloseStdioFile(f) != 0 && rc == 0)
        rc = ERR_WRITE;
    if (reading)
        source->EndRead();
    return rc;
}

namespace
{
// The source of a nearest-neighbour reduction: opened, converted when asked, decoded at the
// smallest JPEG scale that still covers the target, and picked row by row in order.
class RowPicker
{
  public:
    // Opens the picture for a reduction to *tw x *th; 0 x 0 keeps its size (and sets it).
    // With `mirror` the columns are picked from the right, so the rows come mirrored.
    int Open(const char* srcPath, int32_t* tw, int32_t* th, int colorConversion,
             const ColorMatchSetup* setup, bool refuseMask, bool mirror)
    {
        mirror_ = mirror;
        src_.reset(OpenImageFile(srcPath, IMAGE_MODE_READ));
        if (!src_)
            return ERR_BADFILE;
        int rc = src_->GetInfo(&info_);
        if (rc != 0)
            return rc;
        if (refuseMask && info_.hasMask)
            return ERR_UNSUPPORTED;
        const bool reduce = *tw > 0 || *th > 0;
        if (Bytes(info_.width, info_.height, 3) == 0 || (reduce && Bytes(*tw, *th, 3) == 0))
            return ERR_BADFILE;
        if (colorConversion)
            src_->SetColorCorrection(setup, 1);
        // Rows come at the reduced size; the pick works on those.
        if (reduce && (rc = src_->ReduceToCover(*tw, *th, &info_)) != 0)
            return rc;
        if (!reduce) {
            *tw = info_.width;
            *th = info_.height;
        }
        tw_ = *tw;
        th_ = *th;
        try {
            row_.resize(size_t(info_.width) * 3);
            columns_.resize(size_t(tw_));
        } catch (const std::bad_alloc&) {
            return ERR_NOMEMORY;
        }
        for (int32_t j = 0; j < tw_; ++j) {
            const int32_t c = static_cast<int32_t>(int64_t(j) * info_.width / tw_);
            columns_[size_t(j)] = mirror ? info_.width - 1 - c : c;
        }
        if ((rc = src_->BeginRead()) != 0)
            return rc;
        reading_ = true;
        return 0;
    }
    // Row i of the reduction (asked in increasing order) as tw packed pixels into `out`.
    int Pick(int32_t i, uint8_t* out)
    {
        const int32_t want = static_cast<int32_t>(int64_t(i) * info_.height / th_);
        // The rows between picked rows are passed over.
        while (have_ < want) {
            const int rc = src_->ReadLines(row_.data(), nullptr, have_ + 1, 1);
            ++have_;
            if (rc != 0)
                return rc;
        }
        PickColumns(row_.data(), out);
        return 0;
    }
    // True when every output row takes a source row of its own (no enlarging), so that
    // DecodeFor may decode each one straight into the caller's memory.
    bool DistinctRows() const { return th_ <= info_.height; }
    // True when the columns are taken as they are.
    bool AllColumns() const { return tw_ == info_.width && !mirror_; }
    int32_t SourceWidth() const { return info_.width; }
    // The source row of output row i (asked in increasing order, DistinctRows only) decoded into
    // `into`, the rows between passed over; not to be mixed with Pick.
    int DecodeFor(int32_t i, uint8_t* into)
    {
        const int32_t want = static_cast<int32_t>(int64_t(i) * info_.height / th_);
        while (have_ < want - 1) {
            const int rc = src_->ReadLines(row_.data(), nullptr, have_ + 1, 1);
            ++have_;
            if (rc != 0)
                return rc;
        }
        have_ = want;
        return src_->ReadLines(into, nullptr, want, 1);
    }
    // The picked columns of a source row into tw packed pixels.
    void PickColumns(const uint8_t* row, uint8_t* out) const
    {
        const int32_t* c = columns_.data();
        for (int32_t j = 0; j < tw_; ++j) {
            const uint8_t* p = row + size_t(c[j]) * 3;
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            out += 3;
        }
    }
    const int32_t* Columns() const { return columns_.data(); }
    ~RowPicker()
    {
        if (reading_)
            src_->EndRead();
    }

  private:
    std::unique_ptr<UtilImageFile> src_;
    ImageInfo info_;
    std::vector<uint8_t> row_;
    std::vector<int32_t> columns_;
    int32_t tw_ = 0, th_ = 0, have_ = -1;
    bool reading_ = false;
    bool mirror_ = false;
};
} // namespace

int ResampleImageToBmp(const char* dstPath, const char* srcPath, int32_t tw, int32_t th,
                       int colorConversion, const ColorMatchSetup* setup, const RowSink* sink,
                       bool mirror)
{
    if (Bytes(tw, th, 3) == 0)
        return ERR_BADFILE;
    RowPicker picker;
    int rc = picker.Open(srcPath, &tw, &th, colorConversion, setup, false, mirror);
    if (rc != 0)
        return rc;
    UtilImageFileBmp writer(dstPath, IMAGE_MODE_WRITE);
    ImageInfo out;
    out.width = tw;
    out.height = th;
    if ((rc = writer.BeginWrite(&out)) != 0)
        return rc;
    std::vector<uint8_t> outRow;
    try {
        outRow.resize(size_t(tw) * 3);
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    const bool show = sink != nullptr && *sink;
    for (int32_t i = 0; i < th && rc == 0; ++i)
        if ((rc = picker.Pick(i, outRow.data())) == 0 &&
            (rc = writer.WriteLines(outRow.data(), nullptr, i, 1)) == 0 && show)
            (*sink)(outRow.data(), 1);
    if (rc == 0)
        rc = writer.EndWrite();
    return rc;
}

int ResampleTurnToMemory(MemoryPicture* out, const char* srcPath, int32_t tw, int32_t th, int angle,
                         RollContinueCallback callback, intptr_t user, int colorConversion,
                         const ColorMatchSetup* setup, bool mirror)
{
    if (angle != 0 && angle != 90 && angle != 180 && angle != 270)
        return ERR_UNSUPPORTED;
    if (callback == nullptr)
        callback = AlwaysContinue;
    RowPicker picker;
    int rc = picker.Open(srcPath, &tw, &th, colorConversion, setup, true, mirror);
    if (rc != 0)
        return rc;
    const bool across = angle == 90 || angle == 270;
    if ((rc = out->Allocate(across ? th : tw, across ? tw : th)) != 0)
        return rc;
    // Quarter turns gather a block of source rows and write it out as short runs along the
    // turned rows, so the writes do not jump a whole row for every pixel.
    constexpr int32_t kBlockRows = 32;
    const bool direct = picker.DistinctRows();
    const size_t sourceRow = size_t(picker.SourceWidth()) * 3;
    std::vector<uint8_t> block;
    try {
        block.resize(std::max(sourceRow, size_t(tw) * 3) * (across ? kBlockRows : 1));
    } catch (const std::bad_alloc&) {
        return ERR_NOMEMORY;
    }
    const int32_t* columns = picker.Columns();
    for (int32_t i0 = 0; i0 < th && rc == 0;) {
        if ((i0 & 255) == 0 && !callback(user))
            return ERR_ABORTED;
        const int32_t n = across ? std::min(kBlockRows, th - i0) : 1;
        // Row m of the block: the source row of picked row i0 + m when the source rows are
        // decoded in place, else the picked row itself.
        size_t blockRow = size_t(tw) * 3;
        if (direct && angle == 0) {
            // Straight into the picture when no column is dropped.
            uint8_t* o = out->Row(i0);
            if (picker.AllColumns()) {
                rc = picker.DecodeFor(i0, o);
            } else if ((rc = picker.DecodeFor(i0, block.data())) == 0) {
                picker.PickColumns(block.data(), o);
            }
            ++i0;
            continue;
        }
        if (direct) {
            blockRow = sourceRow;
            for (int32_t m = 0; m < n && rc == 0; ++m)
                rc = picker.DecodeFor(i0 + m, block.data() + size_t(m) * sourceRow);
        } else {
            for (int32_t m = 0; m < n && rc == 0; ++m)
                rc = picker.Pick(i0 + m,
                                 angle == 0 ? out->Row(i0) : block.data() + size_t(m) * blockRow);
        }
        if (rc != 0)
            break;
        // Byte offset in a block row of the pixel that lands in column j of picked row i.
        const auto at = [&](int32_t j) { return direct ? size_t(columns[j]) * 3 : size_t(j) * 3; };
        // Row i of the reduced picture lands where the quarter turn puts it.
        if (angle == 180) {
            uint8_t* o = out->Row(th - 1 - i0);
            for (int32_t j = 0; j < tw; ++j) {
                const uint8_t* p = block.data() + at(j);
                uint8_t* q = o + size_t(tw - 1 - j) * 3;
                q[0] = p[0];
                q[1] = p[1];
                q[2] = p[2];
            }
        } else if (angle == 90) {
            // Row i goes to column th - 1 - i of every turned row.
            for (int32_t j = 0; j < tw; ++j) {
                uint8_t* o = out->Row(j) + size_t(th - i0 - n) * 3;
                const uint8_t* p = block.data() + at(j) + size_t(n - 1) * blockRow;
                for (int32_t m = 0; m < n; ++m, o += 3, p -= blockRow) {
                    o[0] = p[0];
                    o[1] = p[1];
                    o[2] = p[2];
                }
            }
        } else if (angle == 270) {
            // Row i goes to column i of the turned rows, from the bottom up.
            for (int32_t j = 0; j < tw; ++j) {
                uint8_t* o = out->Row(tw - 1 - j) + size_t(i0) * 3;
                const uint8_t* p = block.data() + at(j);
                for (int32_t m = 0; m < n; ++m, o += 3, p += blockRow) {
                    o[0] = p[0];
                    o[1] = p[1];
                    o[2] = p[2];
                }
            }
        }
        i0 += n;
    }
    return rc;
}

int NoiseReductionLevel(int32_t width, int32_t height)
{
    const int32_t s = std::max(width, height);
    return s < 500 ? 1 : s < 1500 ? 2 : 3;
}

int ConvertImageToBmp(const char* dstPath, const char* srcPath, int colorConversion,
                      const ColorMatchSetup* setup, const RowSink* sink)
{
    std::unique_ptr<UtilImageFile> src(OpenImageFile(srcPath, IMAGE_MODE_READ));
    if (!src)
        return ERR_BADFILE;
    UtilImageFileBmp writer(dstPath, IMAGE_MODE_WRITE);
    return ConvertImage(&writer, src.get(), colorConversion, setup, sink);
}

int ConvertImage(UtilImageFile* writer, UtilImageFile* src, int colorConversion,
                 const ColorMatchSetup* setup, const RowSink* sink)
{
    if (colorConversion)
        src->SetColorCorrection(setup, 1);
    // The sides first: a JPEG reader answers them with a decoder of its own, which would end
    // a read already begun.
    ImageInfo info;
    int rc = src->GetInfo(&info);
    if (rc != 0)
        return rc;
    if ((rc = src->BeginRead()) != 0)
        return rc;
    const int32_t w = info.width, h = info.height;
    if (Bytes(w, h, 3) == 0) {
        src->EndRead();
        return ERR_BADFILE;
    }
    ImageInfo outInfo = info;
    outInfo.hasMask = 0;
    if ((rc = writer->BeginWrite(&outInfo)) != 0) {
        src->EndRead();
        return rc;
    }
    const int32_t c = std::clamp<int32_t>(static_cast<int32_t>(2097152 / (3 * size_t(w))), 1, h);
    UCImageDesc desc;
    desc.right = w;
    desc.bottom = h;
    desc.width = w;
    desc.lines = h;
    desc.bytesPerRow = w * 3;
    desc.kind = 1;
    desc.format = UCPF_Rgb8;
    desc.totalLines = h;
    const UCDscnrParams params{NoiseReductionLevel(w, h), 0};
    UtilFilter filter(&desc, nullptr, UCFID_DSCNR, sizeof(params), &params);
    if (filter.LastError() != UC_OK) {
        src->EndRead();
        return ERR_NOMEMORY;
    }
    int overlap = 0, remaining = 0;
    if (filter.BeginFilter(&overlap, &remaining) != UC_OK) {
        src->EndRead();
        return ERR_UNSUPPORTED;
    }
    const int32_t o = std::max(overlap, 0);
    Buffer in, out;
    if (!in.Allocate(size_t(c + o) * w * 3) || !out.Allocate(size_t(c + 2 * o) * w * 3)) {
        filter.EndFilter();
        src->EndRead();
        return ERR_NOMEMORY;
    }
    int32_t read = 0, written = 0;
    while (rc == 0 && written < h) {
        int32_t toRead, toWrite;
        const int32_t left = h - read;
        if (left <= c + (read == 0 ? o : 0)) {
            toRead = left;
            toWrite = h - written;
        } else if (read == 0) {
            toRead = c + o;
            toWrite = c;
        } else {
            toRead = c;
            toWrite = c;
        }
        if (toRead > 0 && (rc = src->ReadLines(in.get(), nullptr, read, toRead)) != 0)
            break;
        UCImageDesc sb = desc, db = desc;
        sb.pixels = in.get();
        sb.lines = sb.bottom = toRead;
        db.pixels = out.get();
        db.lines = db.bottom = toWrite;
        if (filter.FilterBand(&sb, &db, nullptr) != UC_OK) {
            rc = ERR_UNSUPPORTED;
            break;
        }
        rc = writer->WriteLines(out.get(), nullptr, written, toWrite);
        if (rc == 0 && sink != nullptr && *sink)
            (*sink)(out.get(), toWrite);
        read += toRead;
        written += toWrite;
    }
    filter.EndFilter();
    if (rc == 0)
        rc = writer->EndWrite();
    src->EndRead();
    return rc;
}

int RotateImage(DibImage* dst, const DibImage& src, int angle)
{
    *dst = DibImage{};
    if (angle != 90 && angle != 180 && angle != 270)
        return ERR_UNSUPPORTED;
    return MakePictureInGeometry(dst, src, PictureGeometry{false, angle});
}
