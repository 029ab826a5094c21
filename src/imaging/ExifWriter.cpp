// EXIF segment building: directories laid out first, values longer than four bytes and the
// thumbnail placed after them.
#include "imaging/ExifWriter.h"

#include "common/ByteOrder.h"
#include "common/Result.h"

#include <algorithm>
#include <cstring>

namespace
{

// Builds a JPEG APP1 segment holding a TIFF structure from the fields an ExifRecord has set.
// Entries are collected per directory and sorted, and the directory sizes then fix where each
// directory and the data area begin. A placing pass moves long values into the data area and
// leaves their offsets behind, and only after it is the thumbnail's position known. The last pass
// writes the directories, filling in the two offsets marked by `special`. The order matters:
// adding an entry after the sizes are taken would shift everything behind it.
struct Entry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint8_t> value; // already in the file's byte order
    int special = 0;            // 1 the EXIF directory offset, 2 the thumbnail offset
};

// Entry values, each already in the file's byte order.
class Bytes
{
  public:
    explicit Bytes(bool little) : order_(little ? ByteOrder::Little : ByteOrder::Big) {}
    ByteOrder Order() const { return order_; }
    std::vector<uint8_t> U16(uint16_t v) const
    {
        std::vector<uint8_t> b(2);
        ByteWriter(b, order_).U16(0, v);
        return b;
    }
    std::vector<uint8_t> U32(uint32_t v) const
    {
        std::vector<uint8_t> b(4);
        ByteWriter(b, order_).U32(0, v);
        return b;
    }
    std::vector<uint8_t> Rational(uint32_t n, uint32_t d) const
    {
        std::vector<uint8_t> b(8);
        ByteWriter w(b, order_);
        w.U32(0, n);
        w.U32(4, d);
        return b;
    }

  private:
    ByteOrder order_;
};

// The count includes the closing NUL, so three characters still fit in the entry itself, while
// four make five bytes and go to the data area.
Entry Text(uint16_t tag, const char* text)
{
    std::vector<uint8_t> v(text, text + std::strlen(text) + 1);
    return Entry{tag, 2, uint32_t(v.size()), v};
}

// Two bytes of entry count, 12 per entry and four for the link to the next directory: three
// entries take 42 bytes. The result is even for any number of entries.
size_t DirectorySize(const std::vector<Entry>& d)
{
    return 2 + 12 * d.size() + 4;
}

} // namespace

int BuildExifApp1(const ExifRecord& rec, std::vector<uint8_t>* segment, ExifLayout* layoutOut)
{
    Bytes b(rec.littleEndian);
    std::vector<Entry> ifd0, exif, ifd1;
    if (rec.model) {
        ifd0.push_back(Text(272, rec.model));
    }
    if (rec.orientation > 0) {
        ifd0.push_back(Entry{274, 3, 1, b.U16(uint16_t(rec.orientation))});
    }
    if (rec.dateTime) {
        ifd0.push_back(Text(306, rec.dateTime));
    }
    // The zero is a four-byte placeholder that keeps the entry inline; the real offset is filled
    // in when the directory is written. The version entry below is unconditional, so the directory
    // it points to is never empty.
    ifd0.push_back(Entry{34665, 4, 1, b.U32(0), 1});

    if (rec.hasExposureTime) {
        exif.push_back(Entry{33434, 5, 1, b.Rational(rec.exposureTime.num, rec.exposureTime.den)});
    }
    if (rec.hasFNumber) {
        exif.push_back(Entry{33437, 5, 1, b.Rational(rec.fNumber.num, rec.fNumber.den)});
    }
    if (rec.iso > 0) {
        exif.push_back(Entry{34855, 3, 1, b.U16(uint16_t(rec.iso))});
    }
    exif.push_back(Entry{36864, 7, 4, std::vector<uint8_t>(rec.exifVersion, rec.exifVersion + 4)});
    if (rec.dateTimeOriginal) {
        exif.push_back(Text(36867, rec.dateTimeOriginal));
    }
    if (rec.dateTimeDigitized) {
        exif.push_back(Text(36868, rec.dateTimeDigitized));
    }
    // Type 10 is a signed rational; the casts keep the bit pattern, so -1 is stored as 0xFFFFFFFF
    // and reads back as -1.
    if (rec.hasShutterSpeed) {
        exif.push_back(
            Entry{37377, 10, 1,
                  b.Rational(uint32_t(rec.shutterSpeedNum), uint32_t(rec.shutterSpeedDen))});
    }
    if (rec.hasAperture) {
        exif.push_back(Entry{37378, 5, 1, b.Rational(rec.aperture.num, rec.aperture.den)});
    }
    // Zero is a real flash value and gets a tag, unlike orientation and iso, where zero means
    // absent.
    if (rec.flash >= 0) {
        exif.push_back(Entry{37385, 3, 1, b.U16(uint16_t(rec.flash))});
    }
    if (rec.makerNote && rec.makerNoteLength > 0) {
        exif.push_back(
            Entry{37500, 7, uint32_t(rec.makerNoteLength),
                  std::vector<uint8_t>(rec.makerNote, rec.makerNote + rec.makerNoteLength)});
    }
    if (rec.width > 0 && rec.height > 0) {
        exif.push_back(Entry{40962, 4, 1, b.U32(rec.width)});
        exif.push_back(Entry{40963, 4, 1, b.U32(rec.height)});
    }
    const bool thumb = rec.thumbnail && rec.thumbnailLength > 0;
    if (thumb) {
        ifd1.push_back(Entry{259, 3, 1, b.U16(6)});
        ifd1.push_back(Entry{513, 4, 1, b.U32(0), 2});
        ifd1.push_back(Entry{514, 4, 1, b.U32(uint32_t(rec.thumbnailLength))});
    }
    // TIFF wants ascending tags. The pushes above already follow that order, so the sort guards
    // later additions. It must run before placing, which lays out data in directory order.
    for (auto* d : {&ifd0, &exif, &ifd1}) {
        std::stable_sort(d->begin(), d->end(),
                         [](const Entry& x, const Entry& y) { return x.tag < y.tag; });
    }

    const uint32_t ifd0At = 8;
    const uint32_t exifAt = uint32_t(ifd0At + DirectorySize(ifd0));
    const uint32_t ifd1At = uint32_t(exifAt + DirectorySize(exif));
    // With one entry in each of the first two directories and no thumbnail, these come to 8, 26,
    // 44 and 44; a thumbnail's three entries move the data to 86.
    uint32_t dataAt = uint32_t(ifd1At + (thumb ? DirectorySize(ifd1) : 0));
    // Values longer than four bytes, in directory order, each at an even offset.
    std::vector<uint8_t> data;
    ExifLayout layout;
    layout.tiffStart = 10;
    auto place = [&](std::vector<Entry>& d) {
        for (Entry& e : d) {
            if (e.value.size() > 4) {
                uint32_t at = uint32_t(dataAt + data.size());
                // A maker note of four bytes or fewer stays inside its entry, and its reported
                // offset remains 0.
                if (e.tag == 37500) {
                    layout.makerNoteOffset = at;
                }
                data.insert(data.end(), e.value.begin(), e.value.end());
                // The data area starts at an even offset, so padding odd values keeps the next
                // value, and finally the thumbnail, even too.
                if (data.size() % 2) {
                    data.push_back(0);
                }
                e.value = b.U32(at);
            } else {
                // Short values sit at the front of the field: a big-endian 6 becomes 00 06 00 00.
                // Every value is now exactly four bytes, which the copy in `write` relies on.
                e.value.resize(4, 0);
            }
        }
    };
    place(ifd0);
    place(exif);
    place(ifd1);
    const uint32_t thumbAt = uint32_t(dataAt + data.size());
    layout.thumbnailOffset = thumb ? thumbAt : 0;
    const size_t tiffSize = thumbAt + (thumb ? rec.thumbnailLength : 0);
    // The segment length counts itself, "Exif\0\0" and the TIFF structure.
    if (2 + 6 + tiffSize > 65535) {
        // Leaves before the caller's segment or layout is touched.
        return ERR_BADFILE;
    }
    std::vector<uint8_t> tiff(tiffSize, 0);
    tiff[0] = tiff[1] = rec.littleEndian ? 'I' : 'M';
    ByteWriter out(tiff, b.Order());
    out.U16(2, 42);
    out.U32(4, ifd0At);
    auto write = [&](const std::vector<Entry>& d, uint32_t at, uint32_t next) {
        out.U16(at, uint16_t(d.size()));
        for (size_t i = 0; i < d.size(); ++i) {
            const size_t p = at + 2 + 12 * i;
            out.U16(p, d[i].tag);
            out.U16(p + 2, d[i].type);
            out.U32(p + 4, d[i].count);
            if (d[i].special == 1) {
                out.U32(p + 8, exifAt);
            } else if (d[i].special == 2) {
                out.U32(p + 8, thumbAt);
            } else {
                std::memcpy(tiff.data() + p + 8, d[i].value.data(), 4);
            }
        }
        out.U32(at + 2 + 12 * d.size(), next);
    };
    // Only IFD1 is chained from IFD0; the EXIF directory is reached through tag 34665, so its own
    // link is 0.
    write(ifd0, ifd0At, thumb ? ifd1At : 0);
    write(exif, exifAt, 0);
    if (thumb) {
        write(ifd1, ifd1At, 0);
    }
    std::memcpy(tiff.data() + dataAt, data.data(), data.size());
    if (thumb) {
        std::memcpy(tiff.data() + thumbAt, rec.thumbnail, rec.thumbnailLength);
    }
    const size_t length = 2 + 6 + tiffSize;
    uint8_t marker[4] = {0xFF, 0xE1};
    // JPEG lengths are big-endian whatever order the TIFF part uses, and leave out the two marker
    // bytes: a 100-byte TIFF structure gives 108 in a 110-byte segment.
    ByteWriter(marker, sizeof marker, ByteOrder::Big).U16(2, uint16_t(length));
    segment->assign(marker, marker + sizeof marker);
    const char exifId[6] = {'E', 'x', 'i', 'f', 0, 0};
    segment->insert(segment->end(), exifId, exifId + 6);
    segment->insert(segment->end(), tiff.begin(), tiff.end());
    if (layoutOut) {
        *layoutOut = layout;
    }
    return 0;
}
