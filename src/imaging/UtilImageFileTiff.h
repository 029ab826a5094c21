// TIFF files through libtiff: uncompressed gray and RGB in 8 or 16 bits and YCbCr through the
// library's RGBA interface, uncompressed 24-bit writing, and the EXIF test of camera files.
#pragma once

#include "imaging/UtilImageFile.h"

#include <vector>

class UtilImageFileTiff : public UtilImageFile
{
  public:
    UtilImageFileTiff(const char* path, int mode);
    ~UtilImageFileTiff() override;

    int GetInfo(ImageInfo* info) override;
    int BeginRead() override;
    int ReadLines(uint8_t* rgb, uint8_t* mask, int32_t first, int32_t count) override;
    int EndRead() override;
    int BeginWrite(const ImageInfo* info) override;
    int WriteLines(const uint8_t* rgb, const uint8_t* mask, int32_t first, int32_t count) override;
    int EndWrite() override;
    int HasExif() override;
    int GetPhotoMetadata(PhotoMetadata* meta, DibImage* image, SIZE* box) override;
    int GetDateTime(char* text, size_t size) override;
    int BeginBand(DibImage* image, int32_t first, int32_t rowsPerBand) override;
    int EndBand(DibImage* image, int freeBuffers) override;
    int ReadBand(DibImage* image) override;

  private:
    enum class Decoder { None, Gray8, Gray16, Rgb24, Rgb48, Rgba32, YCbCr, Failing };

    int OpenForReading();
    void CloseHandle();
    int CheckFields(ImageInfo* info, Decoder* decoder);
    int DecodeYccRow(uint8_t* rgb, int32_t row);
    // Scans the first 64 KB: EXIF directory found, and IFD1 or a maker note present.
    int ScanExif(bool* exifDirectory, bool* hasExif);

    void* tiff_ = nullptr; // TIFF*
    bool open_ = false;
    ImageInfo info_;
    Decoder decoder_ = Decoder::None;
    uint32_t rowsPerStrip_ = 1;
    std::vector<uint8_t> scanline_;
    std::vector<uint32_t> raster_; // the last YCbCr strip rendered
    int64_t rasterStrip_ = -1;
};
