// Reader of TIFF directories held in a memory buffer (an EXIF block or a file's first bytes):
// finds tags in IFD0, the EXIF directory and IFD1 without ever reading outside the buffer.
#pragma once

#include "common/ByteOrder.h"

#include <cstddef>
#include <cstdint>

class UtilTiffTagReader
{
  public:
    // Accepts a buffer beginning "II" 0x2A 0x00 or "MM" 0x00 0x2A; any other start makes every
    // lookup fail. `kind` is kept for callers that tell what the buffer came from.
    void Init(const uint8_t* buffer, int kind, size_t size);

    // 1 when the tag is found in IFD0, then the EXIF directory, then IFD1 (first match wins),
    // with its type, count and the buffer position of its value; 0 otherwise.
    int FindTag(uint16_t* type, uint32_t* count, size_t* valuePos, uint16_t tag) const;

    // 1 when the directory chain has an n-th directory (0 is IFD0, 1 is IFD1).
    int HasDirectory(int n) const;

    bool IsValid() const { return valid_; }
    bool IsLittleEndian() const { return little_; }
    uint16_t ReadU16(size_t pos) const;
    uint32_t ReadU32(size_t pos) const;
    // A tag's value as an unsigned number (SHORT or LONG), 0 when absent or out of bounds.
    int FindNumber(uint16_t tag, uint32_t* value) const;

  private:
    int FindInDirectory(size_t ifd, uint16_t tag, uint16_t* type, uint32_t* count,
                        size_t* valuePos) const;
    size_t DirectoryOffset(int n) const;
    ByteReader Bytes() const;

    const uint8_t* buffer_ = nullptr;
    size_t size_ = 0;
    int kind_ = 0;
    bool little_ = true;
    bool valid_ = false;
};
