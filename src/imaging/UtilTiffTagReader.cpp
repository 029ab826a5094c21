// Bounded lookups of TIFF tags in a memory buffer, through the shared directory walker.
#include "imaging/UtilTiffTagReader.h"

#include "imaging/TiffDirectoryWalker.h"

// Finds TIFF tags in a buffer that the caller must keep alive, since just its pointer is stored.
// Init takes validity and byte order from the header; FindTag then searches up to three
// directories in turn, and FindNumber converts the value it finds. Results are buffer positions,
// to be read with ReadU16 or ReadU32 in the file's byte order. Parsing a directory is left to a
// TiffDirectoryWalker built for each lookup.
void UtilTiffTagReader::Init(const uint8_t* buffer, int kind, size_t size)
{
    buffer_ = buffer;
    size_ = buffer ? size : 0;
    kind_ = kind;
    ByteOrder order = ByteOrder::Little;
    uint32_t first = 0;
    // The byte order is not known yet, but just the raw bytes are passed on, so the current value
    // of little_ has no effect here.
    valid_ = ReadTiffHeader(TiffBlock(Bytes().Bytes()), &order, &first);
    if (valid_) {
        little_ = order == ByteOrder::Little;
    }
}

ByteReader UtilTiffTagReader::Bytes() const
{
    return ByteReader(buffer_, size_, little_ ? ByteOrder::Little : ByteOrder::Big);
}

uint16_t UtilTiffTagReader::ReadU16(size_t pos) const
{
    return Bytes().U16(pos);
}

uint32_t UtilTiffTagReader::ReadU32(size_t pos) const
{
    return Bytes().U32(pos);
}

int UtilTiffTagReader::FindInDirectory(size_t ifd, uint16_t tag, uint16_t* type, uint32_t* count,
                                       size_t* valuePos) const
{
    const TiffBlock block(Bytes().Bytes());
    const TiffDirectoryWalker walker(block, Bytes().Order());
    TiffIfd dir;
    if (walker.Read(ifd, &dir) != TiffIfdRead::Ok) {
        return 0;
    }
    for (const TiffIfdEntry& e : dir.entries) {
        if (e.tag != tag) {
            continue;
        }
        // A match whose value lies outside the buffer ends the search of this directory, even if a
        // duplicate follows; FindTag then goes on to the next directory.
        if (!e.valueInBlock) {
            return 0;
        }
        *type = e.type;
        *count = e.count;
        *valuePos = size_t(e.valuePosition);
        return 1;
    }
    return 0;
}

size_t UtilTiffTagReader::DirectoryOffset(int n) const
{
    if (!valid_) {
        return 0;
    }
    const TiffBlock block(Bytes().Bytes());
    // Bytes 4 to 7 of the header hold the offset of IFD0, where the chain starts. A result of 0
    // stands for a directory that does not exist.
    return size_t(TiffDirectoryWalker(block, Bytes().Order()).ChainOffset(ReadU32(4), n));
}

int UtilTiffTagReader::HasDirectory(int n) const
{
    return DirectoryOffset(n) != 0 ? 1 : 0;
}

int UtilTiffTagReader::FindTag(uint16_t* type, uint32_t* count, size_t* valuePos,
                               uint16_t tag) const
{
    if (!valid_) {
        return 0;
    }
    const TiffBlock block(Bytes().Bytes());
    TiffDirectoryWalker walker(block, Bytes().Order());
    const size_t ifd0 = DirectoryOffset(0);
    walker.Enter(ifd0);
    if (FindInDirectory(ifd0, tag, type, count, valuePos)) {
        return 1;
    }
    uint16_t t;
    uint32_t n;
    size_t pos;
    // The pointer must be one LONG (4) or IFD (13) value; otherwise the EXIF directory is passed
    // over and the search continues with IFD1.
    if (FindInDirectory(ifd0, kTiffTagExifDirectory, &t, &n, &pos) && (t == 4 || t == 13) &&
        n == 1) {
        const size_t exif = ReadU32(pos);
        if (walker.Enter(exif) && FindInDirectory(exif, tag, type, count, valuePos)) {
            return 1;
        }
    }
    const size_t ifd1 = DirectoryOffset(1);
    if (ifd1 != 0 && walker.Enter(ifd1) && FindInDirectory(ifd1, tag, type, count, valuePos)) {
        return 1;
    }
    return 0;
}

int UtilTiffTagReader::FindNumber(uint16_t tag, uint32_t* value) const
{
    uint16_t type;
    uint32_t count;
    size_t pos;
    if (!FindTag(&type, &count, &pos, tag) || count < 1) {
        return 0;
    }
    // Signed types keep their bits without sign extension: an SSHORT (8) of -1 gives 65535. When
    // the count is above 1, the first element is returned.
    if (type == 3 || type == 8) {
        *value = ReadU16(pos);
    } else if (type == 4 || type == 9 || type == 13) {
        *value = ReadU32(pos);
    } else {
        return 0;
    }
    return 1;
}
