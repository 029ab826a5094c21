// The second EXIF reader: the EXIF results of a TIFF structure held in memory, looked up through
// the bounded tag reader, with a maker-note parser over the same bytes.
#include "imaging/PhotoMetadata.h"

#include "imaging/ExifStream.h"
#include "imaging/UtilTiffTagReader.h"

#include <charconv>
#include <cstring>

namespace
{

// Copies a text value of `count` bytes (NUL-terminated within `size`).
void CopyValueText(const uint8_t* data, size_t pos, uint32_t count,
                   char* out, size_t size)
{
    // One byte is kept for the terminator, so `size` must be at least 1; longer text is cut.
    size_t n = count < size - 1 ? count : size - 1;
    size_t k = 0;
    while (k < n && data[pos + k] != 0) {
        ++k;
    }
    std::memcpy(out, data + pos, k);
    out[k] = 0;
}

// Accepts unsigned (5) and signed (10) rationals and returns the raw 32 bits, so a caller
// expecting a sign has to cast. On failure the outputs stay untouched.
bool FindRational(const UtilTiffTagReader& r, uint16_t tag, uint32_t* num, uint32_t* den)
{
    uint16_t type;
    uint32_t count;
    size_t pos;
    if (!r.FindTag(&type, &count, &pos, tag) || (type != 5 && type != 10) || count < 1) {
        return false;
    }
    *num = r.ReadU32(pos);
    *den = r.ReadU32(pos + 4);
    return true;
}

bool FindText(const UtilTiffTagReader& r, const uint8_t* data, uint16_t tag, char* out,
              size_t size)
{
    uint16_t type;
    uint32_t count;
    size_t pos;
    // The type is not checked. A value that starts with NUL still counts as found and gives an
    // empty string.
    if (!r.FindTag(&type, &count, &pos, tag) || count == 0) {
        return false;
    }
    CopyValueText(data, pos, count, out, size);
    return true;
}

} // namespace

int ParseColumaxNote(const uint8_t* data, size_t size, bool littleEndian, size_t noteOffset,
                     uint32_t noteLength, ColumaxInfo* info)
{
    SetDefaultColumaxInfo(info);
    // Testing the offset first keeps size - noteOffset from wrapping. Very short notes are refused
    // here because the fixed places in FindColumaxBlock would be tried regardless of length.
    if (!data || noteOffset > size || noteLength > size - noteOffset || noteLength <= 4) {
        return 2;
    }
    // The block rules are the file reader's; only the bytes come from memory. Offsets inside
    // the note count from the TIFF header at the buffer's start.
    ExifStream s(data, size);
    s.SetLittleEndian(littleEndian);
    if (ParseColumaxBlock(s, info, int64_t(noteOffset), noteLength, 0) != 0) {
        // A failed parse may already have stored the block's version, so the defaults are set
        // again.
        SetDefaultColumaxInfo(info);
        return 2;
    }
    return 0;
}

int ExifReadMemoryInfo(const uint8_t* data, size_t size, ExifFileInfo* info, int* found,
                       ColumaxInfo* columax)
{
    *info = ExifFileInfo{};
    if (found) {
        *found = 0;
    }
    if (columax) {
        SetDefaultColumaxInfo(columax);
    }
    if (!data || size < 8) {
        return 1;
    }
    UtilTiffTagReader r;
    r.Init(data, 0, size);
    if (!r.IsValid()) {
        return 1;
    }
    bool any = false;
    // The |= form runs each lookup even after a hit; || would skip the remaining fields.
    any |= FindText(r, data, 272, info->modelText, sizeof info->modelText);
    any |= FindText(r, data, 306, info->dateTime, sizeof info->dateTime);
    any |= FindText(r, data, 36867, info->dateTimeOriginal, sizeof info->dateTimeOriginal);
    any |= FindText(r, data, 36868, info->dateTimeDigitized, sizeof info->dateTimeDigitized);
    uint32_t num = 0, den = 0, v = 0;
    if (FindRational(r, 33434, &num, &den)) {
        any = true;
        FormatExposureTime(num, den, info->shutterText, sizeof info->shutterText);
    }
    // The APEX value is only a fallback, used when the exposure time is missing or left no text.
    if (!info->shutterText[0] && FindRational(r, 37377, &num, &den)) {
        any = true;
        // Shutter speed is signed: exposures longer than one second have negative values.
        FormatShutterSpeedValue(int32_t(num), int32_t(den), info->shutterText,
                                sizeof info->shutterText);
    }
    if (FindRational(r, 33437, &num, &den)) {
        any = true;
        FormatFNumber(num, den, info->fNumberText, sizeof info->fNumberText);
    }
    if (!info->fNumberText[0] && FindRational(r, 37378, &num, &den)) {
        any = true;
        FormatApertureValue(num, den, info->fNumberText, sizeof info->fNumberText);
    }
    if (r.FindNumber(34855, &v)) {
        any = true;
        // "ISO" and the ten digits of the largest 32-bit number take 13 characters, so the
        // terminator fits. The copy below reads sizeof isoText - 1 bytes from here, so isoText
        // must not exceed 17 bytes.
        char digits[16] = "ISO";
        auto end = std::to_chars(digits + 3, digits + sizeof digits - 1, v);
        *end.ptr = 0;
        std::memcpy(info->isoText, digits, sizeof info->isoText - 1);
    }
    if (r.FindNumber(37385, &v)) {
        any = true;
        // Bit 0 tells whether the flash fired: 25 gives 2, 16 gives 1. Without the tag the default
        // stays.
        info->flash = (v & 1) ? 2 : 1;
    }
    // Orientation, sizes and thumbnail fields do not set `any`, so data with only these returns
    // 100 although the fields are filled.
    if (r.FindNumber(274, &v)) {
        info->orientation = v;
    }
    if (r.FindNumber(256, &v)) {
        info->width = v;
    }
    if (r.FindNumber(257, &v)) {
        info->height = v;
    }
    // Read after tags 256 and 257 so that the EXIF pixel dimensions win where both exist.
    if (r.FindNumber(40962, &v)) {
        info->width = v;
    }
    if (r.FindNumber(40963, &v)) {
        info->height = v;
    }
    if (r.FindNumber(513, &v)) {
        info->thumbnailOffset = v;
    }
    if (r.FindNumber(514, &v)) {
        info->thumbnailLength = v;
    }
    uint16_t type;
    uint32_t count;
    size_t pos;
    if (r.FindTag(&type, &count, &pos, 37500)) {
        // The note's presence counts even if no block is found in it; the parse runs only when
        // both `columax` and `found` are given.
        any = true;
        if (columax && found &&
            ParseColumaxNote(data, size, r.IsLittleEndian(), pos, count, columax) == 0) {
            *found = 1;
        }
    }
    info->anyTag = any ? 1 : 0;
    return any ? 0 : 100;
}
