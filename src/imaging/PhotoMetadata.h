// Photo metadata handed over by every image class: exposure texts, camera model, dates and the
// camera's print-matching values, with the EXIF, APP12 text and EXIF date readers.
#pragma once

#include "imaging/ColumaxInfo.h"

#include <cstddef>
#include <cstdint>

struct PhotoMetadata {
    int status = -1; // -1 nothing read, 0 metadata read
    char shutterText[16] = {};
    char fNumberText[16] = {};
    char isoText[16] = {};
    int flash = -1; // -1 unknown, 0 not fired, 1 fired (APP12 text also 2, 3)
    char modelText[20] = {};
    char dateTime[20] = {};
    char dateTimeOriginal[20] = {};
    char dateTimeDigitized[20] = {};
    char diagId[32] = {};
    double exposureBias = 0.0;
    int lightSource = 0;
    int hasPrintMatching = 0;
    int gamma = 22;
    int gammaNegative = 22;
    int extendedRange = 0;
    double colourMatrix[3][3] = {};
    int printOffsets[24] = {};
    int sceneCode = 0;
    int sceneStrength = 5;
    int8_t customValues[9] = {};
};

// Everything 0, then status -1, flash -1, gammas 22, the sRGB matrix, scene strength 5.
void SetDefaultPhotoMetadata(PhotoMetadata* meta);
// The record of pictures without metadata (BMP, Targa): all zero, status -1, flash -1.
void SetEmptyPhotoMetadata(PhotoMetadata* meta);

// What the EXIF reader gathers on its way.
struct ExifFileInfo {
    int anyTag = 0;
    char shutterText[16] = {};
    char fNumberText[16] = {};
    char isoText[16] = {};
    char modelText[128] = {};
    char dateTime[20] = {};
    char dateTimeOriginal[20] = {};
    char dateTimeDigitized[20] = {};
    int flash = 0; // 0 none, 1 not fired, 2 fired
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t thumbnailOffset = 0;
    uint32_t thumbnailLength = 0;
};

// Reads the EXIF data of a JPEG or TIFF file: 0 read, 1 read problem, 100 not an image or no
// EXIF data. `found` tells whether a print-matching block was read into `columax`.
int ExifReadFileInfo(const char* path, ExifFileInfo* info, int* found, ColumaxInfo* columax);

// Copies the EXIF results into the record (result of ExifReadFileInfo given).
void ApplyExifFileInfo(PhotoMetadata* meta, int result, const ExifFileInfo& info, int found,
                       const ColumaxInfo& columax);

// "1/%ss" or "%ss" of a time in microseconds given as decimal text; empty for 0.
void FormatShutterMicroseconds(const char* value, size_t size, char* out);
// Light-source codes: 0..3 unchanged, 17..22 to 4..9, 255 to 11, others 10.
void MapLightSource(const char* value, int* code);

// Exposure-time, F-number and APEX texts of the EXIF reader (false: no usable value).
bool FormatExposureTime(uint32_t num, uint32_t den, char* out, size_t size);
bool FormatFNumber(uint32_t num, uint32_t den, char* out, size_t size);
bool FormatShutterSpeedValue(int32_t num, int32_t den, char* out, size_t size);
bool FormatApertureValue(uint32_t num, uint32_t den, char* out, size_t size);

// JPEG metadata kinds.
constexpr int JPEG_META_APP12 = 5;
constexpr int JPEG_META_EXIF = 6;
