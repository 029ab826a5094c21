// TIFF files through libtiff: uncompressed gray and RGB in 8 or 16 bits and YCbCr through the
// library's RGBA interface, uncompressed 24-bit writing, and the EXIF test of camera files.
#pragma once

#include "imaging/UtilImageFile.h"

#include <memory>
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

    // 1 when the library can open the file for reading, 0 otherwise; an open read is left as
    // it is.
    int TestOpen();
    // During a read: moves to the file's next directory and checks its fields again, so the
    // following ReadLines read that picture. ERR_OPEN when not reading, ERR_BADFILE when there
    // is no further directory or it is not a picture this reader decodes.
    int ReadNextDirectory();
    // The EXIF thumbnail as a picture: the second directory when it is one this reader
    // decodes, else a JPEG thumbnail held inside the maker note. ERR_BADFILE when there is
    // neither.
    int ReadExifThumbnail(DibImage* image);

  private:
    int ReadSecondDirectory(DibImage* image);
    int ReadMakerNoteJpeg(DibImage* image);
    enum class Decoder { None, Gray8, Gray16, Rgb24, Rgb48, Rgba32, YCbCr, Failing };

    int OpenForReading();
    void CloseHandle();
    int CheckFields(ImageInfo* info, Decoder* decoder);
    int DecodeYccRow(uint8_t* rgb, int32_t row);
    // The first 64 KB of the file (fewer when it is shorter): 0, ERR_NOMEMORY or ERR_READ.
    int ReadScanBytes(std::unique_ptr<uint8_t[]>* buffer, size_t* got);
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
