// A picture held whole in memory as packed top-down R, G, B rows, read and written through the
// image-file contract, so the print road can keep a reduced and turned picture in memory where
// it would otherwise write and read back a temporary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "imaging/UtilImageFile.h"

class MemoryPicture : public UtilImageFile
{
  public:
    MemoryPicture();

    // Room for a width x height picture, its old content dropped; ERR_NOMEMORY when it cannot
    // be had, ERR_BADFILE for sides out of bounds.
    int Allocate(int32_t width, int32_t height);
    uint8_t* Row(int32_t y) { return pixels_.get() + size_t(y) * size_t(width_) * 3; }
    // Rows first .. first + count - 1 as ReadLines would deliver them, without copying; null
    // when they are out of range or a colour conversion would change them on reading.
    const uint8_t* PlainRows(int32_t first, int32_t count) const
    {
        if (!pixels_ || colorCorrection_ || first < 0 || count <= 0 || first > height_ - count)
            return nullptr;
        return pixels_.get() + size_t(first) * size_t(width_) * 3;
    }
    // The picture's memory, for a reader that keeps the rows beyond the picture's own life
    // (a page that keeps its pictures until its document is written) instead of copying them.
    std::shared_ptr<const void> SharedPixels() const { return pixels_; }
    // How many hold the picture's memory: the picture itself and every reader given it.
    long Owners() const { return pixels_.use_count(); }
    // Hands the memory of the rows above `row` back to the system, in whole huge pages, for a
    // reader that reads the rows once in order and holds none of them: a long page then holds
    // only what of its picture is still to print. Those rows read as zeros afterwards.
    void ReleaseRowsAbove(int32_t row);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Bytes a picture of these sides holds, 0 when the sides are out of bounds.
    static size_t BytesFor(int32_t width, int32_t height);

    int GetInfo(ImageInfo* info) override;
    int BeginRead() override;
    int ReadLines(uint8_t* rgb, uint8_t* mask, int32_t first, int32_t count) override;
    int EndRead() override;
    int BeginWrite(const ImageInfo* info) override;
    int WriteLines(const uint8_t* rgb, const uint8_t* mask, int32_t first, int32_t count) override;
    int EndWrite() override;

  private:
    std::shared_ptr<uint8_t> pixels_;
    int32_t width_ = 0, height_ = 0;
    size_t released_ = 0; // bytes from the start already handed back
};
