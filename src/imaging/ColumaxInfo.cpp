// Search, validation and parse of the print-matching block of a maker note.
#include "imaging/ColumaxInfo.h"

#include "imaging/ExifStream.h"

#include <cstring>

namespace
{

// Finds a signed block inside a maker note and reads it into a ColumaxInfo. ParseColumaxBlock sets
// the defaults, lets FindColumaxBlock try three kinds of place, checks all entries with
// ValidateBlock and only then stores values. The search yields two positions: the block's start,
// for its header and entries, and the origin, from which the larger values are addressed. The
// helpers share one stream and move its position, so each step seeks before it reads.
// FinishColumaxInfo is not called by the parse; the caller applies it afterwards.
constexpr uint16_t kBlockTag = 0x0E00;
constexpr int32_t kSrgbMatrix[9] = {4361, 3851, 1431, 2224, 7169, 606, 139, 971, 7141};
// Entries beyond this cannot belong to a real block and are not read.
constexpr uint32_t kMaxBlockEntries = 4096;

bool HasSignature(ExifStream& s, int64_t pos)
{
    if (pos < 0 || pos + 8 > s.Size()) {
        return false;
    }
    char sig[8];
    s.Seek(pos);
    s.Read(sig, 8);
    return std::memcmp(sig, "Columax\0", 8) == 0;
}

// Checks the entry at `entry` (tag already known to be the block tag) for a block.
bool TryEntry(ExifStream& s, int64_t entry, int64_t base, int64_t* blockStart, int64_t* origin)
{
    s.Seek(entry + 2);
    s.U16(); // type
    s.U32(); // count
    // The offset may count from the entry or from `base`, and the signature decides, entry first.
    // Offsets inside the block then count from the entry in the first case, but from the block's
    // own start in the second.
    uint32_t offset = s.U32();
    if (HasSignature(s, entry + int64_t(offset))) {
        *blockStart = entry + offset;
        *origin = entry;
        return true;
    }
    if (HasSignature(s, base + int64_t(offset))) {
        *blockStart = base + offset;
        *origin = base + offset;
        return true;
    }
    return false;
}

// Searches a directory of `count` 12-byte entries at `first` from its last entry backwards.
bool SearchDirectory(ExifStream& s, int64_t first, uint32_t count, int64_t base,
                     int64_t* blockStart, int64_t* origin)
{
    for (int64_t i = int64_t(count) - 1; i >= 0; --i) {
        int64_t entry = first + i * 12;
        s.Seek(entry);
        uint16_t tag = s.U16();
        if (tag < kBlockTag) {
            // Relies on tags in ascending order: seen from the end, a smaller tag means the block
            // tag cannot follow. In an unsorted directory the block could be missed.
            break;
        }
        if (tag == kBlockTag && TryEntry(s, entry, base, blockStart, origin)) {
            return true;
        }
    }
    return false;
}

bool IsFlagged(uint8_t b)
{
    return b >= 0x80 && b <= 0x85;
}

// Walks the entries once with two flags. Tags 1 to 3, 7 to 14 and 256 must not come after a tag
// above 257, and tags 258 to 263 need an earlier tag 257 with value 255. So 257 (255), 258 (0x82,
// 0, 0, 0) passes, but a tag 1 after them fails the block. Tags without a rule are accepted, and
// so is an empty block.
bool ValidateBlock(ExifStream& s, int64_t entries, uint32_t count)
{
    bool afterHighTag = false;
    bool customScene = false;
    for (uint32_t i = 0; i < count; ++i) {
        s.Seek(entries + int64_t(i) * 6);
        uint16_t tag = s.U16();
        uint8_t v[4];
        s.Read(v, 4);
        bool early = (tag >= 1 && tag <= 3) || (tag >= 7 && tag <= 14) || tag == 256;
        if (early && afterHighTag) {
            return false;
        }
        if ((tag >= 258 && tag <= 262) || tag == 272) {
            if (!IsFlagged(v[0]) || v[1] || v[2] || v[3]) {
                return false;
            }
        } else if (tag == 263) {
            if (!IsFlagged(v[0]) || !IsFlagged(v[1]) || !IsFlagged(v[2]) || v[3]) {
                return false;
            }
        }
        if (tag >= 258 && tag <= 263 && !customScene) {
            return false;
        }
        if (tag == 257 && v[0] == 255) {
            customScene = true;
        }
        if (tag > 257) {
            afterHighTag = true;
        }
    }
    return true;
}

int32_t AsSigned(uint32_t v)
{
    return static_cast<int32_t>(v);
}

} // namespace

void SetDefaultColumaxInfo(ColumaxInfo* info)
{
    *info = ColumaxInfo{};
    // The plain reset leaves 0/0 in each matrix cell, so real fractions have to be filled in.
    for (int i = 0; i < 9; ++i) {
        info->matrix[i][0] = kSrgbMatrix[i];
        info->matrix[i][1] = 10000;
    }
}

int FindColumaxBlock(ExifStream& s, int64_t noteOffset, uint32_t noteLength, int64_t base,
                     int64_t* blockStart, int64_t* origin)
{
    // 1. A named maker note: a short NUL-terminated name, two bytes, then the entry count.
    char name[20];
    s.Seek(noteOffset);
    s.Read(name, sizeof name);
    // A three-letter name puts the count at byte 6 and the entries at byte 8. A plain directory
    // can look like a name too: a little-endian count of 30 is 1E 00, one character and a NUL.
    // That is why a failed search here goes on to the plain form.
    size_t nameLength = 0;
    while (nameLength < sizeof name && name[nameLength] != 0) {
        ++nameLength;
    }
    if (nameLength > 0 && nameLength < sizeof name) {
        int64_t countPos = noteOffset + int64_t(nameLength) + 1 + 2;
        s.Seek(countPos);
        uint32_t count = s.U16();
        uint64_t needed = uint64_t(nameLength) + 1 + 2 + 2 + uint64_t(count) * 12;
        if (count > 0 && needed <= noteLength &&
            SearchDirectory(s, countPos + 2, count, base, blockStart, origin)) {
            return 0;
        }
    }
    // 2. A plain directory.
    s.Seek(noteOffset);
    uint32_t count = s.U16();
    if (count > 0 && 2 + uint64_t(count) * 12 <= noteLength &&
        SearchDirectory(s, noteOffset + 2, count, base, blockStart, origin)) {
        return 0;
    }
    // 3. The fixed places some cameras use.
    const int64_t fixed[3] = {base + 768, base + 1024, noteOffset + 55160};
    // These places are tried whatever the note's length is; the tag and the signature still have
    // to match.
    for (int64_t entry : fixed) {
        if (entry + 12 > s.Size()) {
            continue;
        }
        s.Seek(entry);
        if (s.U16() == kBlockTag && TryEntry(s, entry, base, blockStart, origin)) {
            return 0;
        }
    }
    return 2;
}

int ParseColumaxBlock(ExifStream& s, ColumaxInfo* info, int64_t noteOffset, uint32_t noteLength,
                      int64_t base)
{
    SetDefaultColumaxInfo(info);
    int64_t block = 0, origin = 0;
    if (FindColumaxBlock(s, noteOffset, noteLength, base, &block, &origin) != 0) {
        return 2;
    }
    s.Seek(block + 8);
    char version[4];
    s.Read(version, 4);
    // Any text other than 0100 counts as version 200. The version stays in `info` even when a
    // later check returns 2, so a caller wanting pure defaults must reset again.
    info->version = std::memcmp(version, "0100", 4) == 0 ? 100 : 200;
    s.U16(); // reserved
    uint32_t count = s.U16();
    if (count > kMaxBlockEntries) {
        return 2;
    }
    const int64_t entries = block + 16;
    if (!ValidateBlock(s, entries, count)) {
        return 2;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const int64_t entry = entries + int64_t(i) * 6;
        s.Seek(entry);
        uint16_t tag = s.U16();
        uint8_t v[4];
        s.Read(v, 4);
        // The same four value bytes are read as bytes, as one word and as two halves, since the
        // tag decides which form applies and the byte order affects the last two.
        s.Seek(entry + 2);
        uint32_t word = s.U32();
        s.Seek(entry + 2);
        uint16_t half1 = s.U16();
        uint16_t half2 = s.U16();
        switch (tag) {
        case 1:
            // Tenths, so 0.6 to 4.2 is accepted; a value outside leaves the gamma as it was.
            if (half1 >= 6 && half1 <= 42) {
                info->gamma = uint8_t(half1);
            }
            if (half2 >= 6 && half2 <= 42) {
                info->gammaNegative = uint8_t(half2);
            }
            // Set without reading a matrix, so this state alone does not prove that the block held
            // one.
            info->matrixState = COLUMAX_MATRIX_READ;
            break;
        case 2:
            if (v[0] == 1) {
                info->extendedRange = 1;
            }
            info->matrixState = COLUMAX_MATRIX_READ;
            break;
        case 3: {
            if (word == 0) {
                info->matrixState = COLUMAX_MATRIX_INVALID;
                break;
            }
            info->matrixState = COLUMAX_MATRIX_READ;
            s.Seek(origin + int64_t(word));
            for (int k = 0; k < 9; ++k) {
                int32_t num = AsSigned(s.U32());
                int32_t den = AsSigned(s.U32());
                info->matrix[k][0] = num;
                info->matrix[k][1] = den;
                // A zero denominator has no value at all; test the range without dividing.
                if (den == 0) {
                    // The loop goes on after a bad cell, so the matrix may hold unusable fractions
                    // until FinishColumaxInfo replaces it.
                    info->matrixState = COLUMAX_MATRIX_INVALID;
                    continue;
                }
                // Dividing as doubles avoids the integer overflow of the lowest 32-bit value
                // divided by -1.
                double value = double(num) / double(den);
                bool inRange = info->version == 100 ? (value >= 0.0 && value < 2.0)
                                                    : (value >= -2.0 && value <= 2.0);
                if (!inRange) {
                    info->matrixState = COLUMAX_MATRIX_INVALID;
                }
            }
            break;
        }
        case 7:
        case 8:
        case 9:
        case 10:
            info->offsets[tag - 7] = v[0];
            break;
        case 11: {
            s.Seek(origin + int64_t(word));
            for (int r = 0; r < 6; ++r) {
                uint8_t rec[4];
                s.Read(rec, 4);
                // Records 1, 3, 5 give offsets 5, 7, 9; records 2, 4, 6 give 6, 8, 10.
                int offset = (r % 2 == 0) ? 5 + r : 6 + (r - 1);
                // Only the first byte of each four-byte record counts; the six records fill
                // indices 4 to 9.
                info->offsets[offset - 1] = rec[0];
            }
            break;
        }
        case 12:
            info->offsets[10] = v[0];
            info->offsets[11] = v[1];
            info->offsets[12] = v[2];
            break;
        case 13:
            info->offsets[13] = v[0];
            info->offsets[14] = v[1];
            break;
        case 14: {
            s.Seek(origin + int64_t(word));
            for (int g = 0; g < 3; ++g) {
                uint8_t group[4];
                s.Read(group, 4);
                for (int k = 0; k < 3; ++k) {
                    // Three bytes of each group of four are kept. The last, g = 2 and k = 2, lands
                    // at index 23, the end of the array.
                    info->offsets[15 + g * 3 + k] = group[k];
                }
            }
            break;
        }
        case 256:
            info->sceneStrength = v[0];
            break;
        case 257:
            info->sceneCode = v[0];
            break;
        case 258:
        case 259:
        case 260:
        case 261:
        case 262:
            // ValidateBlock has limited the byte to 0x80 to 0x85, so the low four bits give 0 to
            // 5.
            info->customValues[tag - 258] = int8_t(v[0] & 0x0F);
            break;
        case 263:
            for (int k = 0; k < 3; ++k) {
                info->customValues[5 + k] = int8_t(v[k] == 0x80 ? 0 : 2);
            }
            break;
        case 272:
            if (info->version == 200) {
                info->customValue1 = int8_t(v[0] == 0x80 ? 0 : 2);
            }
            break;
        default:
            break;
        }
    }
    return 0;
}

void FinishColumaxInfo(ColumaxInfo* info)
{
    if (info->matrixState == COLUMAX_MATRIX_INVALID) {
        for (int i = 0; i < 9; ++i) {
            info->matrix[i][0] = kSrgbMatrix[i];
            info->matrix[i][1] = 10000;
        }
    }
    // Must come before the next test: once a version-100 custom scene is 0, its custom values are
    // cleared as well.
    if (info->version == 100 && info->sceneCode == 255) {
        info->sceneCode = 0;
    }
    if (info->sceneCode != 255) {
        std::memset(info->customValues, 0, sizeof info->customValues);
    }
    // Overrides whatever tag 272 gave; the clearing above does not touch customValue1.
    if (info->sceneCode == 4 || info->sceneCode == 5) {
        info->customValue1 = 2;
    }
}
