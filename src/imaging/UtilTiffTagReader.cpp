// Bounded lookups of TIFF tags in a memory buffer.
#include "imaging/UtilTiffTagReader.h"

void UtilTiffTagReader::Init(const uint8_t* buffer, int kind, size_t size)
{
    buffer_ = buffer;
    size_ = buffer ? size : 0;
    kind_ = kind;
    valid_ = false;
    if (size_ < 8) {
        return;
    }
    if (buffer[0] == 'I' && buffer[1] == 'I' && buffer[2] == 0x2A && buffer[3] == 0) {
        little_ = true;
        valid_ = true;
    } else if (buffer[0] == 'M' && buffer[1] == 'M' && buffer[2] == 0 && buffer[3] == 0x2A) {
        little_ = false;
        valid_ = true;
    }
}

uint16_t UtilTiffTagReader::ReadU16(size_t pos) const
{
    if (pos > size_ || size_ - pos < 2) {
        return 0;
    }
    const uint8_t* p = buffer_ + pos;
    return little_ ? uint16_t(p[0] | (p[1] << 8)) : uint16_t((p[0] << 8) | p[1]);
}

uint32_t UtilTiffTagReader::ReadU32(size_t pos) const
{
    if (pos > size_ || size_ - pos < 4) {
        return 0;
    }
    const uint8_t* p = buffer_ + pos;
    return little_
               ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
               : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

size_t UtilTiffTagReader::TypeSize(uint16_t type)
{
    switch (type) {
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
        return 1;
    }
}

int UtilTiffTagReader::FindInDirectory(size_t ifd, uint16_t tag, uint16_t* type, uint32_t* count,
                                       size_t* valuePos) const
{
    if (ifd == 0 || ifd > size_ || size_ - ifd < 2) {
        return 0;
    }
    size_t entries = ReadU16(ifd);
    size_t first = ifd + 2;
    if ((size_ - first) / 12 < entries) {
        entries = (size_ - first) / 12;
    }
    for (size_t i = 0; i < entries; ++i) {
        size_t entry = first + i * 12;
        if (ReadU16(entry) != tag) {
            continue;
        }
        uint16_t t = ReadU16(entry + 2);
        uint32_t n = ReadU32(entry + 4);
        // In 64 bits: a count near 2^32 times a type size cannot wrap.
        uint64_t bytes = uint64_t(TypeSize(t)) * n;
        size_t pos;
        if (bytes <= 4) {
            pos = entry + 8;
        } else {
            uint32_t offset = ReadU32(entry + 8);
            if (offset > size_ || bytes > size_ - offset) {
                return 0;
            }
            pos = offset;
        }
        *type = t;
        *count = n;
        *valuePos = pos;
        return 1;
    }
    return 0;
}

size_t UtilTiffTagReader::DirectoryOffset(int n) const
{
    if (!valid_) {
        return 0;
    }
    size_t ifd = ReadU32(4);
    // A chain that loops or runs off the buffer ends the walk.
    for (int i = 0; i < n && ifd != 0; ++i) {
        if (ifd > size_ || size_ - ifd < 2) {
            return 0;
        }
        size_t entries = ReadU16(ifd);
        size_t next = ifd + 2 + entries * 12;
        if (next > size_ || size_ - next < 4) {
            return 0;
        }
        size_t following = ReadU32(next);
        if (following == ifd) {
            return 0;
        }
        ifd = following;
    }
    if (ifd > size_ || size_ - ifd < 2) {
        return 0;
    }
    return ifd;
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
    size_t ifd0 = DirectoryOffset(0);
    if (FindInDirectory(ifd0, tag, type, count, valuePos)) {
        return 1;
    }
    uint16_t t;
    uint32_t n;
    size_t pos;
    if (FindInDirectory(ifd0, 34665, &t, &n, &pos) && (t == 4 || t == 13) && n == 1) {
        size_t exif = ReadU32(pos);
        if (exif != ifd0 && FindInDirectory(exif, tag, type, count, valuePos)) {
            return 1;
        }
    }
    size_t ifd1 = DirectoryOffset(1);
    if (ifd1 != 0 && FindInDirectory(ifd1, tag, type, count, valuePos)) {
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
    if (type == 3 || type == 8) {
        *value = ReadU16(pos);
    } else if (type == 4 || type == 9 || type == 13) {
        *value = ReadU32(pos);
    } else {
        return 0;
    }
    return 1;
}
