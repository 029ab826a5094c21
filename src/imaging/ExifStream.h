// A positioned little- or big-endian reader over a stdio stream or a memory buffer for the EXIF
// and print-matching readers: the byte order lives in the object of one call, and reads past the
// end give zeros.
#pragma once

#include "common/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

class ExifStream
{
  public:
    explicit ExifStream(std::FILE* file) : file_(file)
    {
        if (file_ && std::fseek(file_, 0, SEEK_END) == 0) {
            long size = std::ftell(file_);
            size_ = size < 0 ? 0 : size;
            std::fseek(file_, 0, SEEK_SET);
        }
    }

    // The same reader over bytes already in memory (not copied; they must outlive the reader).
    ExifStream(const uint8_t* data, size_t size) : data_(data), size_(int64_t(size)) {}

    void SetLittleEndian(bool little) { little_ = little; }
    bool IsLittleEndian() const { return little_; }
    int64_t Size() const { return size_; }
    int64_t Tell() const { return pos_; }
    void Seek(int64_t pos) { pos_ = pos < 0 ? size_ : pos; }
    // True once a read asked for bytes beyond the end of the file.
    bool HitEnd() const { return hitEnd_; }

    // Reads n bytes at the current position; bytes beyond the end of the file read as zero.
    void Read(void* out, size_t n)
    {
        // Nothing to read: `out` may be the null data of an empty buffer.
        if (n == 0) {
            return;
        }
        auto* dst = static_cast<uint8_t*>(out);
        std::memset(dst, 0, n);
        if (pos_ >= size_) {
            hitEnd_ = hitEnd_ || n > 0;
            pos_ += int64_t(n);
            return;
        }
        size_t avail = size_t(size_ - pos_) < n ? size_t(size_ - pos_) : n;
        if (data_) {
            std::memcpy(dst, data_ + pos_, avail);
            hitEnd_ = hitEnd_ || avail < n;
        } else if (std::fseek(file_, long(pos_), SEEK_SET) == 0) {
            size_t got = std::fread(dst, 1, avail, file_);
            if (got < n) {
                hitEnd_ = true;
            }
        } else {
            hitEnd_ = true;
        }
        pos_ += int64_t(n);
    }
    uint8_t U8()
    {
        uint8_t b = 0;
        Read(&b, 1);
        return b;
    }
    uint16_t U16()
    {
        uint8_t b[2];
        Read(b, 2);
        return ByteReader(b, sizeof b, Order()).U16(0);
    }
    uint32_t U32()
    {
        uint8_t b[4];
        Read(b, 4);
        return ByteReader(b, sizeof b, Order()).U32(0);
    }
    uint16_t U16BigEndian()
    {
        uint8_t b[2];
        Read(b, 2);
        return ByteReader(b, sizeof b, ByteOrder::Big).U16(0);
    }
    ByteOrder Order() const { return little_ ? ByteOrder::Little : ByteOrder::Big; }

  private:
    std::FILE* file_ = nullptr;
    const uint8_t* data_ = nullptr;
    int64_t size_ = 0;
    int64_t pos_ = 0;
    bool little_ = false;
    bool hitEnd_ = false;
};
