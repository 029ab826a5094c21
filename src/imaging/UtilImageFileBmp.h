// Windows bitmap files: reading 1, 4, 8 and 24-bit uncompressed files, writing 24-bit print
// temporaries, the whole-file loader and the header helpers shared with other writers.
#pragma once

#include "imaging/UtilImageFile.h"

#include <vector>

constexpr size_t kBmpFileHeaderSize = 14;
constexpr size_t kBmpInfoHeaderSize = 40;
constexpr size_t kBmpHeadersSize = kBmpFileHeaderSize + kBmpInfoHeaderSize;

struct BmpFileHeader {
    uint16_t type = 0x4D42; // "BM"
    uint32_t size = 0;
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;
    uint32_t offBits = 54;
};

void ClearBmpFileHeader(BmpFileHeader* header);
void PackBmpFileHeader(const BmpFileHeader& header, uint8_t out[kBmpFileHeaderSize]);
void PackBmpInfoHeader(const BITMAPINFOHEADER& header, uint8_t out[kBmpInfoHeaderSize]);
void UnpackBmpFileHeader(const uint8_t in[kBmpFileHeaderSize], BmpFileHeader* header);
// Reads the info header's fields; biSize tells which header it was (12 for a core header).
void UnpackBmpInfoHeader(const uint8_t* in, size_t size, BITMAPINFOHEADER* header);

class UtilImageFileBmp : public UtilImageFile
{
  public:
    UtilImageFileBmp(const char* path, int mode);
    ~UtilImageFileBmp() override;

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

    virtual int ReadIndexedImage();
    virtual int ReadHeaders();
    virtual void ExpandIndexedRow(uint8_t* rgb, const uint8_t* row);
    virtual void Expand8BitRow(uint8_t* rgb, const uint8_t* row);
    virtual void Expand4BitRow(uint8_t* rgb, const uint8_t* row);
    virtual void Expand1BitRow(uint8_t* rgb, const uint8_t* row);

  private:
    size_t FileRowSize() const;
    const uint8_t* IndexedRow(int32_t row) const; // row from the top

    BmpFileHeader fileHeader_;
    BITMAPINFOHEADER infoHeader_;
    size_t rowSize_ = 0; // output row size of 24-bit rows
    int bytesPerPixel_ = 3;
    uint8_t palette_[256][4] = {};
    uint32_t paletteCount_ = 0;
    std::vector<uint8_t> indexedPixels_;
    uint32_t pixelOffset_ = 54;
    uint64_t fileSize_ = 0;
    ImageInfo writeInfo_;
};

// Reads a whole BMP file into a picture; 24-bit files are used in place.
int LoadBmpFile(const char* path, DibImage* image);
void FreeBmpFile(DibImage* image);
