// Bounded reading of TIFF directories from a block in memory or from a file.
#include "imaging/TiffDirectoryWalker.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace
{

// Decodes TIFF directories from a TiffBlock, whose Read cuts each request to the block's size.
// ReadTiffHeader supplies the byte order a TiffDirectoryWalker is built with and the offset of the
// first directory. Read then decodes one directory at a given offset, while ChainOffset only hops
// over directories to find the n-th. Read does not consult the list that Enter keeps, so a caller
// following pointers must call Enter itself.
constexpr uint64_t kEntrySize = 12;

} // namespace

size_t TiffTypeSize(uint16_t type)
{
    switch (type) {
    case 1: // BYTE
    case 2: // ASCII
    case 6: // SBYTE
    case 7: // UNDEFINED
        return 1;
    case 3: // SHORT
    case 8: // SSHORT
        return 2;
    case 4:  // LONG
    case 9:  // SLONG
    case 11: // FLOAT
        return 4;
    case 5:  // RATIONAL
    case 10: // SRATIONAL
    case 12: // DOUBLE
        return 8;
    default:
        return 0;
    }
}

// A span with a null pointer becomes an empty one, so size_ is 0 and Read returns before its
// memcpy.
TiffBlock::TiffBlock(std::span<const uint8_t> bytes)
    : bytes_(bytes.data() ? bytes : std::span<const uint8_t>()), size_(bytes_.size())
{
}

// The test reads the member read_, already filled because it is declared before size_, not the
// moved-from parameter. An empty function gives size 0, so it is never called.
TiffBlock::TiffBlock(ReadFn read, uint64_t size) : read_(std::move(read)), size_(read_ ? size : 0)
{
}

bool TiffBlock::Read(uint64_t pos, void* out, size_t n, size_t* got) const
{
    *got = 0;
    // Starting past the end is no error: the result is true with `got` at 0, so callers must
    // compare `got` with what they need.
    if (pos >= size_ || n == 0) {
        return true;
    }
    const size_t inside = size_t(std::min<uint64_t>(n, size_ - pos));
    if (!read_) {
        std::memcpy(out, bytes_.data() + pos, inside);
        *got = inside;
        return true;
    }
    size_t read = 0;
    if (!read_(pos, out, inside, &read)) {
        return false;
    }
    *got = std::min(read, inside);
    return true;
}

TiffIfdRead TiffDirectoryWalker::Read(uint64_t offset, TiffIfd* ifd) const
{
    *ifd = TiffIfd{};
    ifd->position = offset;
    uint8_t countBytes[2];
    size_t got = 0;
    if (offset == 0) {
        return TiffIfdRead::Outside;
    }
    if (!block_.Read(offset, countBytes, sizeof countBytes, &got)) {
        return TiffIfdRead::ReadError;
    }
    if (got != sizeof countBytes) {
        return TiffIfdRead::Outside;
    }
    ifd->statedCount = ByteReader(countBytes, sizeof countBytes, order_).U16(0);
    // Only what lies inside is read: at most 65535 entries, never more than the block holds.
    const uint64_t stated = ifd->statedCount * kEntrySize;
    // The two count bytes were read in full, so offset + 2 cannot exceed the size and the
    // subtraction cannot wrap. With offset 8, size 40 and a count of 3, 36 bytes are stated but 30
    // remain, giving two whole entries and complete false.
    std::vector<uint8_t> table(size_t(std::min(stated, block_.Size() - (offset + 2))));
    if (!block_.Read(offset + 2, table.data(), table.size(), &got)) {
        return TiffIfdRead::ReadError;
    }
    const ByteReader r(table.data(), got, order_);
    const size_t whole = got / kEntrySize;
    ifd->entries.resize(whole);
    for (size_t i = 0; i < whole; ++i) {
        TiffIfdEntry& e = ifd->entries[i];
        const size_t at = i * kEntrySize;
        e.tag = r.U16(at);
        e.type = r.U16(at + 2);
        e.count = r.U32(at + 4);
        e.position = offset + 2 + at;
        std::memcpy(e.valueField, table.data() + at + 8, sizeof e.valueField);
        // In 64 bits a count near 2^32 times eight cannot wrap.
        e.valueBytes = uint64_t(std::max<size_t>(TiffTypeSize(e.type), 1)) * e.count;
        // Two SHORTs take 4 bytes and sit in the entry itself; three take 6, so the field is read
        // as an offset.
        if (e.valueBytes <= sizeof e.valueField) {
            e.valuePosition = e.position + 8;
            e.valueInBlock = true;
        } else {
            e.valuePosition = r.U32(at + 8);
            e.valueInBlock = block_.Has(e.valuePosition, e.valueBytes);
        }
    }
    ifd->complete = whole == ifd->statedCount;
    if (ifd->complete) {
        uint8_t nextBytes[4];
        // The next offset follows the stated entries, so its place is known only when the table is
        // complete.
        if (!block_.Read(offset + 2 + stated, nextBytes, sizeof nextBytes, &got)) {
            return TiffIfdRead::ReadError;
        }
        ifd->hasNext = got == sizeof nextBytes;
        ifd->next = ByteReader(nextBytes, got, order_).U32(0);
    }
    return TiffIfdRead::Ok;
}

bool TiffDirectoryWalker::Enter(uint64_t offset)
{
    if (std::find(entered_.begin(), entered_.end(), offset) != entered_.end()) {
        return false;
    }
    entered_.push_back(offset);
    return true;
}

// A failed read returns 0 just like the end of the chain. With n at 0 the loop is skipped and only
// the final check applies.
uint64_t TiffDirectoryWalker::ChainOffset(uint64_t first, int n) const
{
    std::vector<uint64_t> seen;
    uint64_t ifd = first;
    for (int i = 0; i < n && ifd != 0; ++i) {
        uint8_t countBytes[2];
        size_t got = 0;
        if (!block_.Read(ifd, countBytes, sizeof countBytes, &got) || got != sizeof countBytes) {
            return 0;
        }
        const uint64_t count = ByteReader(countBytes, sizeof countBytes, order_).U16(0);
        uint8_t nextBytes[4];
        if (!block_.Read(ifd + 2 + count * kEntrySize, nextBytes, sizeof nextBytes, &got) ||
            got != sizeof nextBytes) {
            return 0;
        }
        // Recorded before the check below, so a directory naming itself is caught too. In a chain
        // 8, 100, 8, n = 1 gives 100 and n = 2 gives 0.
        seen.push_back(ifd);
        const uint64_t following = ByteReader(nextBytes, sizeof nextBytes, order_).U32(0);
        if (std::find(seen.begin(), seen.end(), following) != seen.end()) {
            return 0;
        }
        ifd = following;
    }
    return block_.Has(ifd, 2) ? ifd : 0;
}

bool ReadTiffHeader(const TiffBlock& block, ByteOrder* order, uint32_t* first)
{
    uint8_t head[8];
    size_t got = 0;
    // Both outputs stay untouched when the header is refused.
    if (!block.Read(0, head, sizeof head, &got) || got != sizeof head) {
        return false;
    }
    if (head[0] == 'I' && head[1] == 'I' && head[2] == 0x2A && head[3] == 0) {
        *order = ByteOrder::Little;
    } else if (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 0x2A) {
        *order = ByteOrder::Big;
    } else {
        return false;
    }
    *first = ByteReader(head, sizeof head, *order).U32(4);
    return true;
}
