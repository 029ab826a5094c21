// Control pictures: BMP, JPEG and Targa files decoded into owned 24-bit pictures with an
// optional mask, the kind told by the file's first bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/DibImage.h"

constexpr int UI_PICTURE_BMP = 1;
constexpr int UI_PICTURE_JPEG = 2;
constexpr int UI_PICTURE_TARGA = 3;

struct UiPicture {
    DibImage image; // points into the vectors below
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> mask;
    int kind = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Largest picture side accepted; larger headers are refused before allocating.
constexpr int32_t UI_PICTURE_MAX_SIDE = 8192;

// Decodes a BMP or Targa picture held in memory; 0, ERR_BADFILE or ERR_UNSUPPORTED (JPEG and
// other kinds).
int UiDecodePicture(const uint8_t* data, size_t size, UiPicture* out);
// Reads and decodes a file (JPEG too); ERR_OPEN when it cannot be read.
int UiLoadPicture(const std::string& path, UiPicture* out);
// Reads a picture a definition file names: `name` ('\\' or '/' separated) is resolved inside
// `folder` and may not leave it (no absolute names, no climbing above it); ERR_OPEN when it
// would or when the file cannot be read.
int UiLoadPictureIn(const std::string& folder, const std::string& name, UiPicture* out);
