// The print-matching block of the maker's cameras, found inside an EXIF maker note: camera
// gammas, extended range, colour matrix and correction adjustments.
#pragma once

#include <cstdint>

class ExifStream;

constexpr int COLUMAX_MATRIX_INVALID = 0;
constexpr int COLUMAX_MATRIX_DEFAULT = 1;
constexpr int COLUMAX_MATRIX_READ = 2;

struct ColumaxInfo {
    int version = 200;          // 100 or 200
    uint8_t gamma = 22;         // x 10
    uint8_t gammaNegative = 22; // x 10
    int32_t matrix[9][2] = {};  // numerator, denominator, row by row
    uint8_t extendedRange = 0;
    int matrixState = COLUMAX_MATRIX_DEFAULT;
    uint8_t offsets[24] = {}; // raw bytes; all signed except offset 15 (index 14)
    int8_t customValue1 = 0;
    int sceneStrength = 5;
    int sceneCode = 0;
    int8_t customValues[8] = {}; // custom values 2 to 9
};

// Resets to the defaults (sRGB matrix in 1/10000).
void SetDefaultColumaxInfo(ColumaxInfo* info);

// Looks for the block in the maker note. 0 with the block's start and the origin of its
// offsets, or 2 when there is none. The stream's position is left to the caller.
int FindColumaxBlock(ExifStream& stream, int64_t noteOffset, uint32_t noteLength, int64_t base,
                     int64_t* blockStart, int64_t* origin);

// Finds, validates and parses the block. 0 when a valid block was read, 2 otherwise.
int ParseColumaxBlock(ExifStream& stream, ColumaxInfo* info, int64_t noteOffset,
                      uint32_t noteLength, int64_t base);

// The rules applied after a parse: invalid matrix to sRGB, version-100 custom scene to 0,
// custom values only with the custom scene, scenes 4 and 5 set custom value 1.
void FinishColumaxInfo(ColumaxInfo* info);
