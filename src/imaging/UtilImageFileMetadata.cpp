// The metadata readers of UtilImageFile: the JPEG metadata kinds, the APP12 "[diag info]" text,
// the copy of EXIF results into PhotoMetadata and the EXIF date of IFD0.
#include "common/ByteOrder.h"
#include "common/Result.h"
#include "imaging/PictureGeometry.h"
#include "imaging/TiffDirectoryWalker.h"
#include "imaging/UtilImageFile.h"
#include "platform/CodePage.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

// Cuts by bytes, not characters: text of size or more bytes keeps its first size - 1, and a zero
// always ends it. The size must be at least 1, because size - 1 would wrap at 0.
void CopyBounded(char* out, size_t size, const char* text)
{
    size_t n = std::strlen(text);
    if (n >= size) {
        n = size - 1;
    }
    std::memcpy(out, text, n);
    out[n] = 0;
}

} // namespace

// Walks the segments behind the two-byte start marker, which it does not check itself. On success
// the position is that of the segment's length field, two bytes past its marker, which is where
// ParseDiagInfo starts reading. On failure kind and position stay 0.
int UtilImageFile::ClassifyJpegMetadata(int* kind, int64_t* position)
{
    *kind = 0;
    *position = 0;
    int64_t pos = 2;
    bool sawJfif = false;
    int app0Count = 0;
    // The longest run that is accepted takes three steps: a JFIF APP0, a second APP0, then APP12.
    for (int step = 0; step < 4; ++step) {
        uint8_t head[4 + 5] = {};
        size_t got = 0;
        if (ReadAt(head, pos, sizeof head, &got) != 0) {
            return ERR_READ;
        }
        if (got < 4 || head[0] != 0xFF || head[1] < 0xE0 || head[1] > 0xEF) {
            return ERR_BADFILE;
        }
        const uint8_t marker = head[1];
        const uint16_t length = ByteReader(head, sizeof head, ByteOrder::Big).U16(2);
        const char* id = reinterpret_cast<const char*>(head + 4);
        if (marker == 0xE1) {
            const bool exif =
                got >= 8 && (std::memcmp(id, "Exif", 4) == 0 || std::memcmp(id, "VRNO", 4) == 0);
            // EXIF counts only when no JFIF segment came before it. A first APP0 with another
            // identifier is passed over and does not prevent it.
            if (exif && !sawJfif) {
                *kind = JPEG_META_EXIF;
                *position = pos + 2;
                return 0;
            }
            return ERR_BADFILE;
        }
        if (marker == 0xE0) {
            const bool jfif = got >= 9 && std::memcmp(id, "JFIF\0", 5) == 0;
            ++app0Count;
            if (app0Count == 1) {
                // The first APP0 alone decides whether the file counts as JFIF; one more may
                // follow, but only behind a JFIF one.
                sawJfif = jfif;
            } else if (!sawJfif || app0Count > 2) {
                return ERR_BADFILE;
            }
            if (length < 2) {
                return ERR_BADFILE;
            }
            // The length counts its own two bytes but not the marker's two. An APP0 at 2 with
            // length 16 puts the next segment at 20.
            pos += 2 + length;
            continue;
        }
        if (marker == 0xEC && sawJfif) {
            *kind = JPEG_META_APP12;
            *position = pos + 2;
            return 0;
        }
        return ERR_BADFILE;
    }
    return ERR_BADFILE;
}

// Takes the position of the segment's length field. Each known key overwrites its field, so a
// repeated key normally leaves its last value; fields whose keys do not occur keep what they held,
// and an empty segment changes nothing.
int UtilImageFile::ParseDiagInfo(PhotoMetadata* meta, int64_t position)
{
    uint8_t lengthBytes[2];
    size_t got = 0;
    if (ReadAt(lengthBytes, position, 2, &got) != 0 || got != 2) {
        return ERR_READ;
    }
    const size_t length = ByteReader(lengthBytes, sizeof lengthBytes, ByteOrder::Big).U16(0);
    if (length <= 2) {
        return 0;
    }
    std::vector<char> text(length - 2);
    if (ReadAt(text.data(), position + 2, text.size(), &got) != 0) {
        return ERR_READ;
    }
    text.resize(got); // the file may end before the segment does
    ForEachApp12Line(text.data(), text.size(), [&](const char* key, const char* value) {
        if (std::strcmp(key, "Shutter") == 0) {
            FormatShutterMicroseconds(value, sizeof meta->shutterText, meta->shutterText);
        } else if (std::strcmp(key, "Flash") == 0) {
            long f = std::strtol(value, nullptr, 10);
            // Bit 0 tells whether there is a flash value at all, bits 1 and 2 refine it: 5 gives
            // 2, 7 gives 3, 1 and 3 give 1, and even numbers give 0. Text without digits reads as
            // 0.
            if ((f & 1) == 0) {
                meta->flash = 0;
            } else if ((f & 6) == 4) {
                meta->flash = 2;
            } else if ((f & 6) == 6) {
                meta->flash = 3;
            } else {
                meta->flash = 1;
            }
        } else if (std::strcmp(key, "FNumber") == 0) {
            // Only the exact text "0" is taken as no value and leaves the field alone; "0.0" would
            // be copied.
            if (std::strcmp(value, "0") != 0) {
                CopyBounded(meta->fNumberText, sizeof meta->fNumberText, value);
            }
        } else if (std::strcmp(key, "ID") == 0) {
            CopyBounded(meta->diagId, sizeof meta->diagId, value);
        } else if (std::strcmp(key, "ExpBias") == 0) {
            // Decimal text in the "C" way whatever the user's locale.
            double sign = 1.0, v = 0.0, scale = 0.1;
            // Parsing stops at the first character that does not fit. "-0.7" gives sign -1 and 0 +
            // 7 * 0.1, so -0.7; "1/3" gives 1, and text without digits gives 0.
            const char* p = value;
            while (*p == ' ') {
                ++p;
            }
            if (*p == '-' || *p == '+') {
                sign = *p == '-' ? -1.0 : 1.0;
                ++p;
            }
            while (*p >= '0' && *p <= '9') {
                v = v * 10 + (*p++ - '0');
            }
            if (*p == '.') {
                ++p;
                while (*p >= '0' && *p <= '9') {
                    v += (*p++ - '0') * scale;
                    scale /= 10;
                }
            }
            meta->exposureBias = sign * v;
        } else if (std::strcmp(key, "LightS") == 0) {
            MapLightSource(value, &meta->lightSource);
        }
    });
    return 0;
}

int UtilImageFile::ReadExifMetadata(PhotoMetadata* meta)
{
    ExifFileInfo info;
    ColumaxInfo columax;
    int found = 0;
    // A file read once is not opened again for its metadata.
    const std::vector<uint8_t>* held = HeldBytes();
    const int r = held ? ExifReadContentInfo(*held, &info, &found, &columax)
                       : ExifReadFileInfo(Path(), &info, &found, &columax);
    // Both 0 and 1 are usable results; the value is passed on so that ApplyExifFileInfo can tell
    // them apart. After any other result meta is left as it was.
    if (r != 0 && r != 1) {
        return ERR_READ;
    }
    ApplyExifFileInfo(meta, r, info, found, columax);
    return 0;
}

// The header position is a file offset, and the offsets inside the structure count from it.
// Without a tag 306 the result is 0 with empty text, so callers must look at the text as well.
int UtilImageFile::GetExifDateTime(char* text, size_t size, int64_t tiffHeader)
{
    if (size == 0) {
        return 0;
    }
    // Emptied before the first read, so that every failure below leaves a valid empty string.
    text[0] = 0;
    uint8_t head[8];
    size_t got = 0;
    if (ReadAt(head, tiffHeader, 8, &got) != 0 || got != 8) {
        return ERR_READ;
    }
    ByteOrder order;
    if (head[0] == 'I' && head[1] == 'I') {
        order = ByteOrder::Little;
    } else if (head[0] == 'M' && head[1] == 'M') {
        order = ByteOrder::Big;
    } else {
        return ERR_BADFILE;
    }
    // The structure's end is where the file's reads end.
    const TiffBlock block(
        [this, tiffHeader](uint64_t pos, void* out, size_t n, size_t* read) {
            // Turns a position within the structure into a file offset; the limit given below is
            // the largest for which this sum still fits int64_t.
            return ReadAt(out, tiffHeader + int64_t(pos), n, read) == 0;
        },
        uint64_t(std::numeric_limits<int64_t>::max() - tiffHeader));
    const TiffDirectoryWalker walker(block, order);
    const uint32_t first = ByteReader(head, sizeof head, order).U32(4);
    TiffIfd ifd;
    const TiffIfdRead read = walker.Read(first, &ifd);
    // A first directory offset of 0 means the header names no directory, which is a malformed
    // file; other failures count as read errors.
    if (read == TiffIfdRead::Outside && first == 0) {
        return ERR_BADFILE;
    }
    if (read != TiffIfdRead::Ok || !ifd.complete) {
        return ERR_READ;
    }
    for (const TiffIfdEntry& e : ifd.entries) {
        // An unknown type fails the call only in entries up to the date, since the loop returns at
        // tag 306.
        if (!e.KnownType()) {
            return ERR_BADFILE;
        }
        if (e.tag != 306) {
            continue;
        }
        // A few bytes beyond the limit show whether the last character would be cut.
        std::vector<char> full(size + 4, 0);
        // The last byte stays free for the terminator. With size 20 the buffer has 24 bytes and at
        // most 23 are fetched.
        size_t want = e.count < full.size() - 1 ? e.count : full.size() - 1;
        if (e.valueBytes <= sizeof e.valueField) {
            std::memcpy(full.data(), e.valueField, want);
        } else if (!block.Read(e.valuePosition, full.data(), want, &got)) {
            return ERR_READ;
        } else {
            want = got;
        }
        full[want] = 0;
        // At most size - 1 bytes are kept, leaving room for the zero: with size 20, a 19-character
        // date and its terminator fit exactly.
        const size_t keep = WholeCharPrefix(full.data(), size - 1);
        std::memcpy(text, full.data(), keep);
        text[keep] = 0;
        return 0;
    }
    return 0;
}

// Returns 0 whenever no orientation can be had, read failures included. Unlike
// ClassifyJpegMetadata it checks the start marker and finds EXIF behind JFIF or other segments.
int UtilImageFile::ReadJpegOrientation()
{
    uint8_t soi[2] = {};
    size_t got = 0;
    if (ReadAt(soi, 0, sizeof soi, &got) != 0 || got != sizeof soi || soi[0] != 0xFF ||
        soi[1] != 0xD8) {
        return 0;
    }
    int64_t pos = 2;
    // Cameras and editors write a handful of segments before the frame; a file whose head runs
    // on longer than this is not searched further.
    for (int step = 0; step < 64; ++step) {
        uint8_t head[4 + 6] = {};
        // Four bytes are enough to step over a short segment near the file's end; the EXIF test
        // below asks for all ten.
        if (ReadAt(head, pos, sizeof head, &got) != 0 || got < 4 || head[0] != 0xFF) {
            return 0;
        }
        const uint8_t marker = head[1];
        // The head holds application segments, comments and tables; the frame ends it.
        const bool leading = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE ||
                             marker == 0xDB || marker == 0xC4 || marker == 0xDD;
        if (!leading) {
            return 0;
        }
        const uint16_t length = ByteReader(head, sizeof head, ByteOrder::Big).U16(2);
        if (length < 2) {
            return 0;
        }
        if (marker == 0xE1 && got == sizeof head && std::memcmp(head + 4, "Exif\0\0", 6) == 0) {
            // The length covers its own two bytes and the six of the identifier, so less than 8
            // leaves no room for a TIFF structure.
            if (length < 8) {
                return 0;
            }
            // The TIFF structure lies within its segment; nothing beyond it is read.
            const int64_t tiff = pos + 10;
            const TiffBlock block(
                [this, tiff](uint64_t at, void* out, size_t n, size_t* read) {
                    return ReadAt(out, tiff + int64_t(at), n, read) == 0;
                },
                uint64_t(length - 8));
            ByteOrder order;
            uint32_t first = 0;
            TiffIfd ifd;
            // The header must be read first, as it supplies the byte order and the directory
            // offset the walker uses.
            if (!ReadTiffHeader(block, &order, &first) ||
                TiffDirectoryWalker(block, order).Read(first, &ifd) != TiffIfdRead::Ok) {
                return 0;
            }
            for (const TiffIfdEntry& e : ifd.entries) {
                // Types 3 and 4 are the 16-bit and 32-bit unsigned integers. An entry of another
                // type is skipped, and a later one with the same tag can still count.
                if (e.tag != 274 || e.count < 1 || (e.type != 3 && e.type != 4)) {
                    continue;
                }
                // Both types fit the entry's own value field; a 16-bit value fills its first two
                // bytes in either byte order.
                const ByteReader value(e.valueField, sizeof e.valueField, order);
                return ValidOrientation(int(e.type == 3 ? value.U16(0) : value.U32(0)));
            }
            return 0;
        }
        pos += 2 + int64_t(length);
    }
    return 0;
}
