// The one walker of TIFF directories that every TIFF and EXIF reader goes through: entry counts,
// the sizes of the TIFF types, value positions checked against the block, and directory chains
// and pointers that lead back to a directory already walked refused.
#pragma once

#include "common/ByteOrder.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// The tag of IFD0 whose value is the offset of the EXIF directory.
constexpr uint16_t kTiffTagExifDirectory = 34665;

// Bytes of one value of the TIFF types 1 to 12; 0 for any other type.
size_t TiffTypeSize(uint16_t type);

// The bytes of a TIFF structure from its header on: a block in memory, or a block read at
// positions (a file). Its size bounds every offset; nothing outside it is ever read.
class TiffBlock
{
  public:
    // Copies up to `n` bytes at `pos` and says how many it got; false on a read error.
    using ReadFn = std::function<bool(uint64_t pos, void* out, size_t n, size_t* got)>;

    explicit TiffBlock(std::span<const uint8_t> bytes);
    TiffBlock(ReadFn read, uint64_t size);

    uint64_t Size() const { return size_; }
    bool Has(uint64_t pos, uint64_t n) const { return pos <= size_ && n <= size_ - pos; }
    // Reads the part of [pos, pos + n) that lies inside; `got` tells how much that was.
    bool Read(uint64_t pos, void* out, size_t n, size_t* got) const;

  private:
    std::span<const uint8_t> bytes_;
    ReadFn read_;
    uint64_t size_ = 0;
};

struct TiffIfdEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint64_t position = 0; // of the entry's first byte in the block
    // The value's bytes: count times the type's size, a type beyond 1..12 measured in bytes so
    // that its value can still be placed and bounded.
    uint64_t valueBytes = 0;
    // Where the value starts: the entry's last four bytes when it fits there, else the offset
    // those bytes hold.
    uint64_t valuePosition = 0;
    bool valueInBlock = false;  // every byte of the value lies inside the block
    uint8_t valueField[4] = {}; // the entry's last four bytes as stored
    bool KnownType() const { return TiffTypeSize(type) != 0; }
};

struct TiffIfd {
    uint64_t position = 0;
    uint16_t statedCount = 0;          // the count the directory gives
    std::vector<TiffIfdEntry> entries; // those of them that lie wholly inside the block
    bool complete = false;             // every stated entry lies inside
    bool hasNext = false;              // the next-directory offset lies inside
    uint32_t next = 0;                 // that offset, 0 without one
};

enum class TiffIfdRead {
    Ok,
    Outside,   // offset 0 (no directory) or a count that does not lie inside the block
    ReadError, // the block's reads failed
};

class TiffDirectoryWalker
{
  public:
    TiffDirectoryWalker(const TiffBlock& block, ByteOrder order) : block_(block), order_(order) {}

    const TiffBlock& Block() const { return block_; }
    ByteOrder Order() const { return order_; }

    TiffIfdRead Read(uint64_t offset, TiffIfd* ifd) const;

    // Marks a directory as walked: false when it was walked before, so that a chain or a
    // pointer that leads back to it is not followed.
    bool Enter(uint64_t offset);

    // The offset of the n-th directory of the chain that starts at `first` (0 is `first`),
    // or 0 when the chain ends, leaves the block or comes back to a directory of its own.
    uint64_t ChainOffset(uint64_t first, int n) const;

  private:
    const TiffBlock& block_;
    ByteOrder order_;
    std::vector<uint64_t> entered_;
};

// The header of a TIFF structure: "II" 42 little-endian or "MM" 42 big-endian, and the offset
// of IFD0. False for any other start or a block shorter than the header.
bool ReadTiffHeader(const TiffBlock& block, ByteOrder* order, uint32_t* first);
