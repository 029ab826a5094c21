// Targa files of 32-bit uncompressed true colour, the alpha channel carrying the mask: layout
// thumbnails and the print temporaries of masked pictures.
#pragma once

#include "imaging/UtilImageFile.h"

constexpr size_t kTgaHeaderSize = 18;
constexpr size_t kTgaFooterSize = 26;

struct TgaHeader {
    uint8_t idLength = 0;
    uint8_t colorMapType = 0;
    uint8_t imageType = 2;
    uint8_t colorMapSpec[5] = {};
    int16_t xOrigin = 0;
    int16_t yOrigin = 0;
    int16_t width = 0;
    int16_t height = 0;
    uint8_t pixelDepth = 32;
    uint8_t descriptor = 0;
};

void PackTgaHeader(const TgaHeader& header, uint8_t out[kTgaHeaderSize]);
void UnpackTgaHeader(const uint8_t in[kTgaHeaderSize], TgaHeader* header);
// True for the one kind read: no ID, no colour map, type 2, 32 bits, bottom-up rows.
bool IsAcceptedTgaHeader(const TgaHeader& header);

class UtilImageFileTarga : public UtilImageFile
{
  public:
    UtilImageFileTarga(const char* path, int mode);

    int GetInfo(ImageInfo* info) override;
    int BeginRead() override;
    int ReadLines(uint8_t* rgb, uint8_t* mask, int32_t first, int32_t count) override;
    int EndRead() override;
    int BeginWrite(const ImageInfo* info) override;
    int WriteLines(const uint8_t* rgb, const uint8_t* mask, int32_t first, int32_t count) override;
    int EndWrite() override;
    int GetPhotoMetadata(PhotoMetadata* meta, DibImage* image, SIZE* box) override;
    int BeginBand(DibImage* image, int32_t first, int32_t rowsPerBand) override;
    int EndBand(DibImage* image, int freeBuffers) override;
    int ReadBand(DibImage* image) override;

  private:
    int ReadHeader();

    TgaHeader header_;
    size_t rowSize_ = 0;
    ImageInfo writeInfo_;
};

// Reads a whole Targa file into a picture with its alpha as the mask.
int LoadTgaFile(const char* path, DibImage* image);
void FreeTgaFile(DibImage* image);
