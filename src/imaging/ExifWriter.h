// Builds an EXIF APP1 segment (IFD0, the EXIF directory with an optional maker note, and IFD1
// with an optional JPEG thumbnail) in either byte order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ExifRational {
    uint32_t num = 0;
    uint32_t den = 0;
};

struct ExifRecord {
    bool littleEndian = true;
    const char* model = nullptr;
    int orientation = 0;            // EXIF Orientation 1 to 8 in IFD0; 0: no tag
    const char* dateTime = nullptr; // "YYYY:MM:DD hh:mm:ss"
    const char* dateTimeOriginal = nullptr;
    const char* dateTimeDigitized = nullptr;
    char exifVersion[4] = {'0', '2', '1', '0'};
    bool hasExposureTime = false;
    ExifRational exposureTime;
    bool hasFNumber = false;
    ExifRational fNumber;
    bool hasShutterSpeed = false;
    int32_t shutterSpeedNum = 0; // APEX Tv, signed
    int32_t shutterSpeedDen = 0;
    bool hasAperture = false;
    ExifRational aperture;
    int iso = 0;        // 0: no tag
    int flash = -1;     // -1: no tag
    uint32_t width = 0; // 0: no size tags
    uint32_t height = 0;
    const uint8_t* makerNote = nullptr;
    size_t makerNoteLength = 0;
    const uint8_t* thumbnail = nullptr; // a JPEG file's bytes
    size_t thumbnailLength = 0;
};

// Where the parts landed, as offsets from the start of the TIFF structure.
struct ExifLayout {
    uint32_t makerNoteOffset = 0;
    uint32_t thumbnailOffset = 0;
    uint32_t tiffStart = 0; // offset of the TIFF structure inside the segment (10)
};

// The whole segment: 0xFF 0xE1, length, "Exif\0\0", TIFF structure. 0, or ERR_BADFILE when it
// would exceed 65535 bytes.
int BuildExifApp1(const ExifRecord& record, std::vector<uint8_t>* segment, ExifLayout* layout);
