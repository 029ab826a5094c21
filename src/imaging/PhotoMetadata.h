// Photo metadata handed over by every image class: exposure texts, camera model, dates and the
// camera's print-matching values, with the EXIF, APP12 text and EXIF date readers.
#pragma once

#include "imaging/ColumaxInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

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
    // The camera asks for its noise reduction at print time. No stored field carries it yet:
    // it stays 0 from every reader and is honoured for print-matching photos.
    int noiseReductionRequest = 0;
    // How the camera was held: the EXIF Orientation of the main directory (1 to 8), 0 when
    // the file gives none or another value. A JPEG gives it wherever its EXIF segment stands,
    // whatever the kind of its other metadata (status -1 too).
    int orientation = 0;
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
    uint32_t orientation = 0; // tag 274 of IFD0, 0 when absent
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t thumbnailOffset = 0;
    uint32_t thumbnailLength = 0;
};

// Reads the EXIF data of a JPEG or TIFF file: 0 read, 1 read problem, 100 not an image or no
// EXIF data. `found` tells whether a print-matching block was read into `columax`.
int ExifReadFileInfo(const char* path, ExifFileInfo* info, int* found, ColumaxInfo* columax);
// The same reader over the file's whole content already in memory (a file read once by its
// caller): the same results as ExifReadFileInfo on that file, without opening it again.
int ExifReadContentInfo(std::span<const uint8_t> content, ExifFileInfo* info, int* found,
                        ColumaxInfo* columax);

// The second EXIF reader: the same results from a TIFF structure already in memory (an APP1
// payload after "Exif\0\0", or a TIFF file's first bytes), every read bounded by `size`. Tags
// are looked up in IFD0, then the EXIF directory, then IFD1. 0 read, 1 not a TIFF structure or
// a value outside the buffer, 100 no tag found.
int ExifReadMemoryInfo(const uint8_t* data, size_t size, ExifFileInfo* info, int* found,
                       ColumaxInfo* columax);

// The maker-note parser of the memory reader: the print-matching block of a note that lies at
// `noteOffset` (`noteLength` bytes) in a TIFF structure of `size` bytes. 0 when a valid block
// was read (FinishColumaxInfo is left to the caller, as for the file reader), 2 otherwise.
int ParseColumaxNote(const uint8_t* data, size_t size, bool littleEndian, size_t noteOffset,
                     uint32_t noteLength, ColumaxInfo* info);

// The APP12 text of older JFIF cameras: SOI, APP0 "JFIF", optionally a second APP0, then the
// APP12 text, whose "Type" line names the camera through LookupCameraType; "Shutter" and
// "Flash" fill those fields as the EXIF reader does. 0 read, 1 read problem, 100 no such text.
int ExifReadApp12Info(const char* path, ExifFileInfo* info);

// The camera name of one of the maker's APP12 camera type codes, or null.
const char* LookupCameraType(long code);

// Splits APP12 text into lines ended by LF or NUL (a CR before LF dropped, at most 127 bytes
// kept) and hands each "key=value" line to `line` until "[diag info]" or "[end]".
template <class F> void ForEachApp12Line(const char* text, size_t size, F&& line);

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

template <class F> void ForEachApp12Line(const char* text, size_t size, F&& line)
{
    size_t at = 0;
    while (at < size) {
        char buffer[128];
        size_t n = 0;
        while (at < size && text[at] != '\n' && text[at] != 0) {
            if (n < sizeof buffer - 1) {
                buffer[n++] = text[at];
            }
            ++at;
        }
        ++at;
        if (n > 0 && buffer[n - 1] == '\r') {
            --n;
        }
        buffer[n] = 0;
        if (std::strcmp(buffer, "[diag info]") == 0 || std::strcmp(buffer, "[end]") == 0) {
            break;
        }
        char* eq = std::strchr(buffer, '=');
        if (!eq) {
            continue;
        }
        *eq = 0;
        line(static_cast<const char*>(buffer), static_cast<const char*>(eq + 1));
    }
}
