// Photo metadata defaults, the exposure text formatters and the EXIF reader of JPEG and TIFF
// files with its maker-note hand-off to the print-matching block.
#include "imaging/PhotoMetadata.h"

#include "common/UtilFile.h"
#include "common/Strings.h"
#include "imaging/ExifStream.h"
#include "imaging/TiffDirectoryWalker.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

// Reads what a photo file says about its camera and exposure into fixed text fields, and copies
// that with the print-matching block into the metadata record. Both Exif entry points clear their
// results and share one stream reader, which settles the byte order and the base of all offsets,
// then walks the main, second and Exif directories, gathering values in one shared state. A result
// of 0 covers a full reading and one voided by an unknown entry type, 1 a malformed or cut file,
// 100 a file that cannot be opened or has no Exif where it is looked for.
constexpr double kSrgbMatrix[3][3] = {
    {0.4361, 0.3851, 0.1431}, {0.2224, 0.7169, 0.0606}, {0.0139, 0.0971, 0.7141}};

// Cuts to size - 1 bytes and adds the terminator, so a field of 8 takes 7 characters. The cut goes
// by bytes and may fall inside a multi-byte character. With a size of 0 nothing is written, as
// there is no room even for the terminator.
void CopyText(char* out, size_t size, const char* text)
{
    if (size == 0) {
        return;
    }
    size_t n = std::strlen(text);
    if (n >= size) {
        n = size - 1;
    }
    std::memcpy(out, text, n);
    out[n] = 0;
}

// Appends an unsigned decimal number.
void AppendNumber(char* out, size_t size, uint64_t value)
{
    // The largest 64-bit number has 20 digits, so the conversion cannot run out of room and the
    // terminator still fits.
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, value);
    *r.ptr = 0;
    // The end of the existing text is searched for, so out must already be terminated; the
    // formatters empty or fill it first for this reason.
    size_t len = std::strlen(out);
    if (len < size) {
        CopyText(out + len, size - len, digits);
    }
}

void AppendText(char* out, size_t size, const char* text)
{
    size_t len = std::strlen(out);
    if (len < size) {
        CopyText(out + len, size - len, text);
    }
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads the text value of an entry (count bytes, in the entry or at base + offset).
void ReadEntryText(ExifStream& s, int64_t base, uint32_t count, int64_t valuePos, char* out,
                   size_t size)
{
    if (size == 0) {
        return;
    }
    size_t n = count < size - 1 ? count : size - 1;
    // A value of up to four bytes sits in the entry's own value field; a longer one leaves its
    // offset there.
    if (count > 4) {
        s.Seek(valuePos);
        uint32_t offset = s.U32();
        s.Seek(base + int64_t(offset));
    } else {
        s.Seek(valuePos);
    }
    // The stream delivers zeros past the end of the file, so a text that runs off the end simply
    // stops early.
    s.Read(out, n);
    out[n] = 0;
}

struct Rational {
    uint32_t num = 0;
    uint32_t den = 0;
};

// Two 32-bit numbers never fit the four-byte value field, so the field is taken as an offset from
// the base without a look at the count.
Rational ReadRational(ExifStream& s, int64_t base, int64_t valuePos)
{
    s.Seek(valuePos);
    uint32_t offset = s.U32();
    s.Seek(base + int64_t(offset));
    Rational r;
    r.num = s.U32();
    r.den = s.U32();
    return r;
}

// A 16-bit value fills the first two bytes of the field. Read as four bytes in a big-endian file,
// an orientation of 6 would come out as 393216.
uint32_t ReadShortOrLong(ExifStream& s, uint16_t type, int64_t valuePos)
{
    s.Seek(valuePos);
    return type == 3 ? s.U16() : s.U32();
}

// Carries what one directory cannot settle alone: the Exif directory's offset found in the main
// one, and the shutter speed and aperture values, which are used only when the direct tags gave no
// text. The pointers found and columax may be null. Values are read through the one stream, so a
// reader seeks before it reads.
struct ReaderState {
    ExifStream& s;
    int64_t base;
    ExifFileInfo* info;
    int* found;
    ColumaxInfo* columax;
    // Set once a text was made, not when the tag was merely present, so a time with a zero
    // denominator leaves the way open to the shutter speed value.
    bool haveExposureTime = false;
    bool haveFNumber = false;
    uint32_t exifDirectory = 0;
    Rational shutterSpeed;
    bool haveShutterSpeed = false;
    Rational aperture;
    bool haveAperture = false;
    // A directory that runs past the end of the file: a read problem, as a value would be.
    bool cut = false;
};

// Selects which tags ReadDirectory looks for; 256 and 257, for instance, are taken from the main
// directory alone.
enum class DirKind { Ifd0, Ifd1, Exif };

// Reads one directory; false when an entry of an unknown type ends the reading.
bool ReadDirectory(ReaderState& st, const TiffDirectoryWalker& walker, uint32_t dir, DirKind kind,
                   uint32_t* next)
{
    ExifStream& s = st.s;
    *next = 0;
    TiffIfd ifd;
    const TiffIfdRead read = walker.Read(dir, &ifd);
    // A directory that cannot be read still returns true: the values from earlier directories
    // stay, and the cut mark turns the final result into 1.
    if (read != TiffIfdRead::Ok) {
        // Offset 0 names no directory at all; any other failure is a file cut short.
        st.cut = st.cut || dir != 0;
        return true;
    }
    for (const TiffIfdEntry& e : ifd.entries) {
        const uint16_t tag = e.tag;
        const uint16_t type = e.type;
        const uint32_t n = e.count;
        // The value field comes after the tag (2 bytes), the type (2) and the count (4), and the
        // entry's position counts from the base.
        const int64_t valuePos = st.base + int64_t(e.position) + 8;
        // Tested before the tag is looked at, so an unknown type ends the reading even in an entry
        // whose tag is not used here.
        if (!e.KnownType()) {
            return false;
        }
        // Set for unused tags too; ApplyExifFileInfo then copies the text fields, empty ones
        // included.
        st.info->anyTag = 1;
        if (kind == DirKind::Ifd0) {
            switch (tag) {
            case 272:
                ReadEntryText(s, st.base, n, valuePos, st.info->modelText,
                              sizeof st.info->modelText);
                break;
            case 274:
                st.info->orientation = ReadShortOrLong(s, type, valuePos);
                break;
            case 306:
                ReadEntryText(s, st.base, n, valuePos, st.info->dateTime, sizeof st.info->dateTime);
                break;
            case 34665:
                st.exifDirectory = ReadShortOrLong(s, type, valuePos);
                break;
            case 256:
                st.info->width = ReadShortOrLong(s, type, valuePos);
                break;
            case 257:
                st.info->height = ReadShortOrLong(s, type, valuePos);
                break;
            default:
                break;
            }
        } else if (kind == DirKind::Ifd1) {
            if (tag == 513) {
                st.info->thumbnailOffset = ReadShortOrLong(s, type, valuePos);
            } else if (tag == 514) {
                st.info->thumbnailLength = ReadShortOrLong(s, type, valuePos);
            }
        } else {
            switch (tag) {
            case 33434: {
                Rational r = ReadRational(s, st.base, valuePos);
                if (FormatExposureTime(r.num, r.den, st.info->shutterText,
                                       sizeof st.info->shutterText)) {
                    st.haveExposureTime = true;
                }
                break;
            }
            case 33437: {
                Rational r = ReadRational(s, st.base, valuePos);
                if (FormatFNumber(r.num, r.den, st.info->fNumberText,
                                  sizeof st.info->fNumberText)) {
                    st.haveFNumber = true;
                }
                break;
            }
            case 34855: {
                uint32_t iso = ReadShortOrLong(s, type, valuePos);
                CopyText(st.info->isoText, sizeof st.info->isoText, "ISO");
                AppendNumber(st.info->isoText, sizeof st.info->isoText, iso);
                break;
            }
            case 36867:
                ReadEntryText(s, st.base, n, valuePos, st.info->dateTimeOriginal,
                              sizeof st.info->dateTimeOriginal);
                break;
            case 36868:
                ReadEntryText(s, st.base, n, valuePos, st.info->dateTimeDigitized,
                              sizeof st.info->dateTimeDigitized);
                break;
            case 37377:
                st.shutterSpeed = ReadRational(s, st.base, valuePos);
                st.haveShutterSpeed = true;
                break;
            case 37378:
                st.aperture = ReadRational(s, st.base, valuePos);
                st.haveAperture = true;
                break;
            case 37385:
                // The lowest bit decides: 25 gives 2 and 24 gives 1. ApplyExifFileInfo takes one
                // off, so the metadata record holds 1 or 0.
                st.info->flash = (ReadShortOrLong(s, type, valuePos) & 1) ? 2 : 1;
                break;
            // The Exif directory is read after the main one, so its width and height replace those
            // found there.
            case 40962:
                st.info->width = ReadShortOrLong(s, type, valuePos);
                break;
            case 40963:
                st.info->height = ReadShortOrLong(s, type, valuePos);
                break;
            case 37500:
                // The block is parsed only for a caller that passed both pointers, and only when
                // it is long enough to be stored by offset. The parser gets the block's own
                // position and the base as well.
                if (n > 4 && st.columax && st.found) {
                    s.Seek(valuePos);
                    uint32_t offset = s.U32();
                    if (ParseColumaxBlock(s, st.columax, st.base + int64_t(offset), n, st.base) ==
                        0) {
                        *st.found = 1;
                    }
                }
                break;
            default:
                break;
            }
        }
    }
    // Entries read before the break are kept; the mark only makes the reading report 1.
    if (!ifd.complete || !ifd.hasNext) {
        st.cut = true;
    }
    *next = ifd.next;
    return true;
}

} // namespace

// Puts in the sRGB matrix, the same one ApplyExifFileInfo falls back to when a print-matching
// matrix cannot be used.
void SetDefaultPhotoMetadata(PhotoMetadata* meta)
{
    *meta = PhotoMetadata{};
    std::memcpy(meta->colourMatrix, kSrgbMatrix, sizeof kSrgbMatrix);
}

// Unlike the default record, this one keeps the colour matrix of the plain initialiser and has
// gamma and scene strength at 0.
void SetEmptyPhotoMetadata(PhotoMetadata* meta)
{
    *meta = PhotoMetadata{};
    meta->gamma = 0;
    meta->gammaNegative = 0;
    meta->sceneStrength = 0;
}

// Whole-number division drops the remainder: 10/1250 gives 1/125s, 3/10 gives 1/3s and 25/10 gives
// 2s. On false the output is left untouched, so the caller's field keeps what it had.
bool FormatExposureTime(uint32_t num, uint32_t den, char* out, size_t size)
{
    // A zero denominator carries no time: the tag counts as absent.
    if (den == 0) {
        return false;
    }
    // The last branch only appends, so it needs an empty text to start from.
    out[0] = 0;
    if (num == 0) {
        CopyText(out, size, "0");
    } else if (num < den) {
        CopyText(out, size, "1/");
        AppendNumber(out, size, den / num);
    } else {
        AppendNumber(out, size, num / den);
    }
    AppendText(out, size, "s");
    return true;
}

// 28/10 gives F2.8 and 8/1 gives F8.0. The quotient of two 32-bit numbers has at most ten digits
// before the point, so the buffer holds it with its terminator.
bool FormatFNumber(uint32_t num, uint32_t den, char* out, size_t size)
{
    if (den == 0) {
        return false;
    }
    double value = double(num) / double(den);
    char digits[32];
    // Fixed notation with one decimal in the "C" way whatever the user's locale.
    auto r = std::to_chars(digits, digits + sizeof digits - 1, value, std::chars_format::fixed, 1);
    if (r.ec != std::errc()) {
        return false;
    }
    *r.ptr = 0;
    CopyText(out, size, "F");
    AppendText(out, size, digits);
    return true;
}

// The value is a power of two, positive for times below a second: 7/1 gives 1/128s and -2/1 gives
// 4s.
bool FormatShutterSpeedValue(int32_t num, int32_t den, char* out, size_t size)
{
    if (den == 0) {
        return false;
    }
    double tv = double(num) / double(den);
    double magnitude = std::fabs(tv);
    // Beyond 2^30 no camera exposes; the cap keeps the power inside an integer.
    if (magnitude > 30.0) {
        magnitude = 30.0;
    }
    uint64_t t = static_cast<uint64_t>(std::pow(2.0, magnitude));
    out[0] = 0;
    // Small values round down to 1, and the fraction is then left off: 1/2 gives 2^0.5 = 1.41, cut
    // to 1, so the text is 1s and not 1/1s.
    if (tv > 0 && t >= 2) {
        CopyText(out, size, "1/");
    }
    AppendNumber(out, size, t);
    AppendText(out, size, "s");
    return true;
}

// The F-number is 2 to the power of half the value, kept in tenths so that one decimal can be cut
// without rounding: 3/1 gives 2.828, 28 tenths and F2.8, while 4/1 gives 40 tenths and F4.
bool FormatApertureValue(uint32_t num, uint32_t den, char* out, size_t size)
{
    if (den == 0) {
        return false;
    }
    double av = double(num) / double(den);
    // Without the cap a large value would pass what a 64-bit integer holds, and the conversion
    // below would be undefined; at 40 it comes to 10485760.
    if (av > 40.0) {
        av = 40.0;
    }
    uint64_t v = static_cast<uint64_t>(10.0 * std::pow(2.0, av / 2.0));
    CopyText(out, size, "F");
    AppendNumber(out, size, v / 10);
    if (v % 10 != 0) {
        AppendText(out, size, ".");
        AppendNumber(out, size, v % 10);
    }
    return true;
}

// Turns a decimal count of microseconds into the exposure text: 8000 gives 1/125s and 2000000
// gives 2s. The output is emptied first, so zero, a text without leading digits or a number that
// is too long leaves it empty.
void FormatShutterMicroseconds(const char* value, size_t size, char* out)
{
    if (size == 0) {
        return;
    }
    out[0] = 0;
    // Leading digits only; a value of more than nine digits is cut to nine and the divisor
    // follows, stopping at 1 so that no text can make it zero.
    char digits[16];
    size_t n = 0;
    size_t total = 0;
    while (value[total] >= '0' && value[total] <= '9') {
        if (n < 9) {
            digits[n++] = value[total];
        }
        ++total;
    }
    digits[n] = 0;
    uint64_t divisor = 1000000;
    // Each digit cut from the value takes a zero off the divisor, which keeps the quotient in
    // seconds: 12345678901 is cut to 123456789, the divisor falls to 10000 and the result is
    // 12345s.
    for (size_t cut = total - n; cut > 0 && divisor > 1; --cut) {
        divisor /= 10;
    }
    if (total - n > 6) {
        // Sixteen digits or more would leave no divisor at all: no usable time.
        return;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        v = v * 10 + uint64_t(digits[i] - '0');
    }
    if (v == 0) {
        return;
    }
    char text[32] = {};
    if (v < divisor) {
        CopyText(text, sizeof text, "1/");
        AppendNumber(text, sizeof text, divisor / v);
    } else {
        AppendNumber(text, sizeof text, v / divisor);
    }
    AppendText(text, sizeof text, "s");
    CopyText(out, size, text);
}

// Packs the scattered codes into 0 to 11: 0 to 3 stay, 17 to 22 become 4 to 9 (21 gives 8), 255
// becomes 11 and the rest, negative numbers included, 10. A text without digits counts as 0.
void MapLightSource(const char* value, int* code)
{
    // Leading white space, optional sign, leading digits.
    while (*value == ' ' || *value == '\t') {
        ++value;
    }
    bool negative = *value == '-';
    if (*value == '+' || *value == '-') {
        ++value;
    }
    long n = 0;
    // The limit stops after at most six significant digits, so the number cannot overflow; one cut
    // short is at least 100000 and still ends up as 10.
    while (*value >= '0' && *value <= '9' && n < 100000) {
        n = n * 10 + (*value++ - '0');
    }
    if (negative) {
        n = -n;
    }
    if (n >= 0 && n <= 3) {
        *code = int(n);
    } else if (n >= 17 && n <= 22) {
        *code = int(n - 13);
    } else if (n == 255) {
        *code = 11;
    } else {
        *code = 10;
    }
}

namespace
{

// An entry of an unknown type voids the whole reading, the print-matching block included.
void ClearResults(ExifFileInfo* info, int* found, ColumaxInfo* columax)
{
    *info = ExifFileInfo{};
    // Both pointers are optional. The entry points also call this before they read, so an early
    // return leaves defaults and not the values of an earlier photo.
    if (found) {
        *found = 0;
    }
    if (columax) {
        SetDefaultColumaxInfo(columax);
    }
}

} // namespace

namespace
{

// The reader of both entries: the stream gives the same bytes, zeros past the end and end
// marks whether it reads the file or the file's content already in memory.
int ReadExifStream(ExifStream& s, ExifFileInfo* info, int* found, ColumaxInfo* columax)
{
    uint8_t head[4];
    s.Read(head, 4);
    int64_t base = 0;
    // A file that starts with the byte-order mark is a TIFF structure from its first byte, so its
    // offsets count from the start of the file.
    if ((head[0] == 'I' && head[1] == 'I') || (head[0] == 'M' && head[1] == 'M')) {
        bool little = head[0] == 'I';
        const uint16_t asLittle = ByteReader(head, sizeof head, ByteOrder::Little).U16(2);
        const uint16_t asBig = ByteReader(head, sizeof head, ByteOrder::Big).U16(2);
        // A file marked II whose number is stored as 00 2A reads as 10752 in little order and 42
        // in big order, so the order is switched to big.
        if ((little ? asLittle : asBig) != 42) {
            // A mark that names the other order than the number is stored in still reads.
            if ((little ? asBig : asLittle) != 42) {
                return 1;
            }
            little = !little;
        }
        s.SetLittleEndian(little);
        base = 0;
    } else if (head[0] == 0xFF && head[1] == 0xD8) {
        s.SetLittleEndian(false);
        s.Seek(2);
        uint8_t marker[2];
        s.Read(marker, 2);
        if (marker[0] != 0xFF) {
            return 1;
        }
        if (marker[1] == 0xE0) {
            int64_t segment = s.Tell();
            uint16_t length = s.U16BigEndian();
            char id[5];
            s.Read(id, 5);
            // A JFIF segment at the front ends the search here with 100; ExifReadApp12Info is the
            // reader that expects such a start.
            if (std::memcmp(id, "JFIF\0", 5) == 0) {
                return 100;
            }
            // The remembered position is that of the length field, and the length counts itself,
            // so the sum lands on the next marker.
            s.Seek(segment + length);
            s.Read(marker, 2);
            if (marker[0] != 0xFF || marker[1] != 0xE1) {
                return 1;
            }
        } else if (marker[1] >= 0xE2 && marker[1] <= 0xEF) {
            return 100;
        } else if (marker[1] != 0xE1) {
            return 1;
        }
        s.U16BigEndian(); // APP1 length
        char id[6];
        s.Read(id, 6);
        // Four letters are compared but six bytes were read, so that the base lands behind the two
        // that follow the letters, at the byte-order mark. All offsets in the structure count from
        // there.
        if (std::memcmp(id, "Exif", 4) != 0) {
            return 100;
        }
        base = s.Tell();
        uint8_t order[2];
        s.Read(order, 2);
        s.SetLittleEndian(order[0] == 'I' && order[1] == 'I');
    } else {
        return 1;
    }
    // Zeros read past the end could pass for header fields, so a file that ends inside the header
    // is refused before a directory is sought.
    if (s.HitEnd()) {
        return 1;
    }
    ReaderState st{s, base, info, found, columax, false, false, 0, {}, false, {}, false, false};
    // The structure runs from its header to the end of the file; the walker reads nothing
    // beyond, while the values are still read through the stream with its zeros past the end.
    const TiffBlock block(
        [&s, base](uint64_t pos, void* out, size_t n, size_t* got) {
            s.Seek(base + int64_t(pos));
            s.Read(out, n);
            *got = n;
            return true;
        },
        uint64_t(s.Size() > base ? s.Size() - base : 0));
    TiffDirectoryWalker walker(block, s.Order());
    // The byte-order mark and the number 42 take the first four bytes; the offset of the first
    // directory comes next.
    s.Seek(base + 4);
    const uint32_t ifd0 = s.U32();
    uint32_t next = 0;
    walker.Enter(ifd0);
    if (!ReadDirectory(st, walker, ifd0, DirKind::Ifd0, &next)) {
        ClearResults(info, found, columax);
        return 0;
    }
    // A directory that the walker declines to enter is passed over without marking the reading as
    // cut.
    if (next != 0 && walker.Enter(next)) {
        uint32_t ignored = 0;
        if (!ReadDirectory(st, walker, next, DirKind::Ifd1, &ignored)) {
            ClearResults(info, found, columax);
            return 0;
        }
    }
    // The offset was only noted while the main directory was read. Following it there would have
    // moved to another directory in the middle of the entries.
    if (st.exifDirectory != 0 && walker.Enter(st.exifDirectory)) {
        uint32_t ignored = 0;
        if (!ReadDirectory(st, walker, st.exifDirectory, DirKind::Exif, &ignored)) {
            ClearResults(info, found, columax);
            return 0;
        }
    }
    // Decided after all directories, because the entries may come in either order. The casts
    // matter: shutter speed is signed, and -2 for a four-second exposure would otherwise read as
    // 4294967294.
    if (!st.haveExposureTime && st.haveShutterSpeed) {
        FormatShutterSpeedValue(int32_t(st.shutterSpeed.num), int32_t(st.shutterSpeed.den),
                                info->shutterText, sizeof info->shutterText);
    }
    if (!st.haveFNumber && st.haveAperture) {
        FormatApertureValue(st.aperture.num, st.aperture.den, info->fNumberText,
                            sizeof info->fNumberText);
    }
    // A result of 1 does not clear what was gathered: ApplyExifFileInfo still takes the texts and
    // refuses only the print-matching block.
    return s.HitEnd() || st.cut ? 1 : 0;
}

} // namespace

int ExifReadFileInfo(const char* path, ExifFileInfo* info, int* found, ColumaxInfo* columax)
{
    ClearResults(info, found, columax);
    std::unique_ptr<std::FILE, FileCloser> file(OpenStdioFile(path, "rb"));
    if (!file) {
        return 100;
    }
    // The stream reads from the open file, so the file is declared first and closes after the
    // stream is gone.
    ExifStream s(file.get());
    return ReadExifStream(s, info, found, columax);
}

int ExifReadContentInfo(std::span<const uint8_t> content, ExifFileInfo* info, int* found,
                        ColumaxInfo* columax)
{
    ClearResults(info, found, columax);
    ExifStream s(content.data(), content.size());
    return ReadExifStream(s, info, found, columax);
}

void ApplyExifFileInfo(PhotoMetadata* meta, int result, const ExifFileInfo& info, int found,
                       const ColumaxInfo& columaxIn)
{
    // The result is not asked here, so a cut file still gives its texts. Without a single tag the
    // record keeps the values it had.
    if (info.anyTag) {
        CopyText(meta->shutterText, sizeof meta->shutterText, info.shutterText);
        CopyText(meta->fNumberText, sizeof meta->fNumberText, info.fNumberText);
        CopyText(meta->isoText, sizeof meta->isoText, info.isoText);
        // A model name longer than the field ends on a whole character, never inside one.
        CopyString(meta->modelText, sizeof meta->modelText, info.modelText);
        CopyText(meta->dateTime, sizeof meta->dateTime, info.dateTime);
        CopyText(meta->dateTimeOriginal, sizeof meta->dateTimeOriginal, info.dateTimeOriginal);
        CopyText(meta->dateTimeDigitized, sizeof meta->dateTimeDigitized, info.dateTimeDigitized);
        meta->flash = info.flash - 1;
        // Orientations run up to 8; a larger number is stored as 0.
        meta->orientation = info.orientation <= 8 ? int(info.orientation) : 0;
    }
    // The print-matching block needs a whole reading as well as the found mark; otherwise gamma,
    // offsets and colour matrix stay as they were.
    if (result != 0 || !found) {
        return;
    }
    // Finishing changes the block, so it works on a copy and the caller's stays as read.
    ColumaxInfo columax = columaxIn;
    FinishColumaxInfo(&columax);
    meta->hasPrintMatching = 1;
    meta->gamma = columax.gamma;
    meta->gammaNegative = columax.gammaNegative;
    meta->extendedRange = columax.extendedRange;
    for (int i = 0; i < 24; ++i) {
        // The offsets are signed bytes, so a stored 254 becomes -2; entry 14 alone is taken
        // without the sign.
        meta->printOffsets[i] = i == 14 ? int(columax.offsets[i]) : int(int8_t(columax.offsets[i]));
    }
    meta->sceneCode = columax.sceneCode;
    meta->sceneStrength = columax.sceneStrength;
    meta->customValues[0] = columax.customValue1;
    for (int i = 0; i < 8; ++i) {
        meta->customValues[1 + i] = columax.customValues[i];
    }
    double matrix[3][3];
    bool valid = true;
    // The nine fractions fill the matrix row by row, number 5 going to row 1, column 2. One zero
    // denominator or one value outside -2 to 2 rejects all nine, and the sRGB matrix takes their
    // place as a whole.
    for (int i = 0; i < 9 && valid; ++i) {
        int32_t den = columax.matrix[i][1];
        if (den == 0) {
            valid = false;
            break;
        }
        double v = double(columax.matrix[i][0]) / double(den);
        if (!(v >= -2.0 && v <= 2.0)) {
            valid = false;
        }
        matrix[i / 3][i % 3] = v;
    }
    if (valid) {
        std::memcpy(meta->colourMatrix, matrix, sizeof matrix);
    } else {
        std::memcpy(meta->colourMatrix, kSrgbMatrix, sizeof kSrgbMatrix);
    }
}

namespace
{

// The maker's older cameras name their model only by a type code in the APP12 text.
struct CameraType {
    long code;
    const char* name;
};
constexpr CameraType kCameraTypes[] = {
    {11, "VARNO DC-110"}, {12, "VARNO DC-120"}, {21, "VARNO DC-210 Zoom"},
    {22, "VARNO DC-220 Zoom"}, {31, "VARNO DC-310 Pro"},
};

} // namespace

// Returns null for a code that is not in the table; the APP12 reader then leaves the model name
// alone.
const char* LookupCameraType(long code)
{
    for (const CameraType& t : kCameraTypes) {
        if (t.code == code) {
            return t.name;
        }
    }
    return nullptr;
}

// Takes one opening only: the start marker, a JFIF APP0, at most one more APP0, then APP12.
// Another order of segments gives 100, and a file that lacks the start marker or ends inside these
// headers gives 1.
int ExifReadApp12Info(const char* path, ExifFileInfo* info)
{
    *info = ExifFileInfo{};
    std::unique_ptr<std::FILE, FileCloser> file(OpenStdioFile(path, "rb"));
    if (!file) {
        return 100;
    }
    ExifStream s(file.get());
    s.SetLittleEndian(false);
    uint8_t head[2];
    s.Read(head, 2);
    if (head[0] != 0xFF || head[1] != 0xD8) {
        return 1;
    }
    // APP0 "JFIF", optionally a second APP0, then APP12.
    int app0 = 0;
    int64_t segment = 2;
    for (;;) {
        s.Seek(segment);
        uint8_t marker[2];
        s.Read(marker, 2);
        const uint16_t length = s.U16BigEndian();
        if (s.HitEnd()) {
            return 1;
        }
        // The length counts its own two bytes. The test also guards the buffer size below, where
        // length - 2u would wrap round to a huge number.
        if (marker[0] != 0xFF || length < 2) {
            return 100;
        }
        // A third APP0 fails this test, falls through to the next one and is refused there.
        if (marker[1] == 0xE0 && app0 < 2) {
            if (app0 == 0) {
                char id[5];
                s.Read(id, 5);
                if (std::memcmp(id, "JFIF\0", 5) != 0) {
                    return 100;
                }
            }
            ++app0;
            // The two marker bytes are not part of the length: an APP0 at 2 with a length of 16
            // puts the next segment at 20.
            segment += 2 + int64_t(length);
            continue;
        }
        if (marker[1] != 0xEC || app0 == 0) {
            return 100;
        }
        break;
    }
    s.Seek(segment + 2);
    const uint16_t length = s.U16BigEndian();
    std::vector<char> text(length - 2u);
    s.Read(text.data(), text.size());
    // The file may end before the segment does: the text stops there.
    size_t usable = text.size();
    // The text starts four bytes into the segment. With the segment at 20, 500 bytes of text
    // claimed and a file of 400 bytes, 376 are usable.
    if (segment + 4 + int64_t(usable) > s.Size()) {
        usable = s.Size() > segment + 4 ? size_t(s.Size() - segment - 4) : 0;
    }
    ForEachApp12Line(text.data(), usable, [&](const char* key, const char* value) {
        if (std::strcmp(key, "Type") == 0) {
            const char* name = LookupCameraType(std::strtol(value, nullptr, 10));
            if (name) {
                CopyText(info->modelText, sizeof info->modelText, name);
                info->anyTag = 1;
            }
        } else if (std::strcmp(key, "Shutter") == 0) {
            // The mark is set even when the value gives no usable time and the text stays empty.
            FormatShutterMicroseconds(value, sizeof info->shutterText, info->shutterText);
            info->anyTag = 1;
        } else if (std::strcmp(key, "Flash") == 0) {
            info->flash = (std::strtol(value, nullptr, 10) & 1) ? 2 : 1;
            info->anyTag = 1;
        }
    });
    return 0;
}
