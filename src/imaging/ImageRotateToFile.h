// Print temporaries: whole picture files turned by quarter turns (in memory when they fit,
// else band by band straight into the file), nearest-neighbour reduced copies, noise-reduced
// copies, and the turning of in-memory pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/DibImage.h"
#include "imaging/ColorMatchSetup.h"
#include "imaging/MemoryPicture.h"
#include "imaging/UtilImageFile.h"
#include "platform/Types.h"

// Asked between steps of a turn; 0 cancels.
using RollContinueCallback = int (*)(intptr_t user);
// Shown the rows a pass writes, top-down and in order, as it writes them (packed R, G, B), so
// that what the rows are needed for besides the file is done without reading the file again.
using RowSink = std::function<void(const uint8_t* rows, int32_t count)>;

// Turns of a block of pixels given as top-down rows; dstSize is the destination's size.
void RotatePixels90(uint8_t* dst, const uint8_t* src, SIZE dstSize, int bytesPerPixel);
void RotatePixels180(uint8_t* dst, const uint8_t* src, SIZE dstSize, int bytesPerPixel);
void RotatePixels270(uint8_t* dst, const uint8_t* src, SIZE dstSize, int bytesPerPixel);

// The picture of an opened source turned clockwise by 90, 180 or 270 degrees into a 24-bit BMP
// (a 32-bit Targa when it has a mask); with `mirror` it is mirrored left to right before it is
// turned, and then 0 degrees is a turn too. In memory when the picture's buffers stay within
// four band budgets (0: 50 MiB each), else in bands of that budget.
// The sink sees the rows of the in-memory road only (the banded one writes them out of order).
int RollImageFile(const char* tempPath, UtilImageFile* source, const ImageInfo& info, int angle,
                  RollContinueCallback callback, intptr_t user, size_t bandBudget,
                  int colorConversion, const ColorMatchSetup* setup, const RowSink* sink = nullptr,
                  bool mirror = false);
int RollImageFileBanded(const char* tempPath, UtilImageFile* source, const ImageInfo& info,
                        int angle, RollContinueCallback callback, intptr_t user, size_t bandBudget,
                        int colorConversion, const ColorMatchSetup* setup, bool mirror = false);

// Nearest-neighbour reduction of a picture file into a 24-bit BMP of width x height, written
// row by row (mirrored left to right with `mirror`). A JPEG is decoded at the smallest DCT
// scale whose picture still covers the target.
int ResampleImageToBmp(const char* dstPath, const char* srcPath, int32_t width, int32_t height,
                       int colorConversion, const ColorMatchSetup* setup,
                       const RowSink* sink = nullptr, bool mirror = false);

// The same reduction (width x height; 0 x 0 keeps the picture's size), the mirror and the
// quarter turn (0, 90, 180 or 270 clockwise) in one pass into memory: the bytes the temporary
// files of ResampleImageToBmp and RollImageFile would hold. Pictures with a mask are refused.
int ResampleTurnToMemory(MemoryPicture* out, const char* srcPath, int32_t width, int32_t height,
                         int angle, RollContinueCallback callback, intptr_t user,
                         int colorConversion, const ColorMatchSetup* setup, bool mirror = false);

// The picture converted into a 24-bit BMP with camera noise reduction, streamed in bands.
int ConvertImageToBmp(const char* dstPath, const char* srcPath, int colorConversion,
                      const ColorMatchSetup* setup, const RowSink* sink = nullptr);
// The same noise reduction from an opened source into any writer (a picture in memory).
int ConvertImage(UtilImageFile* writer, UtilImageFile* source, int colorConversion,
                 const ColorMatchSetup* setup, const RowSink* sink = nullptr);
// Noise-reduction level by the longer side: 1 below 500, 2 below 1500, else 3.
int NoiseReductionLevel(int32_t width, int32_t height);

// A turned copy of a bottom-up picture (and its mask) by 90, 180 or 270 degrees clockwise;
// ERR_UNSUPPORTED for any other angle. The destination is freed with FreeDibImage.
int RotateImage(DibImage* dst, const DibImage& src, int angle);
