// JPEG files through the system libjpeg: sequential decoding with one error-recovery point per
// object, the four-component picture whose fourth component is a mask (APP5 "VEVIDAR"), the
// EXIF test and thumbnail shortcut for small scaled reads, and the writer of thumbnails.
#pragma once

#include "imaging/UtilImageFile.h"

#include <memory>
#include <vector>

struct JpegDecodeState;
struct JpegEncodeState;

// What one decompression may take. A few kilobytes of header can claim a picture whose
// multi-scan coefficient buffer runs to gigabytes; such a file is refused as unreadable. The
// budget holds the buffer of a progressive photo of about 170 million pixels.
constexpr long kJpegMemoryBudget = 512L * 1024 * 1024;

// Colour kinds of the decoded rows: our own numbering, never stored in the library's objects.
constexpr int JPEG_KIND_GRAY = 1;
constexpr int JPEG_KIND_RGB = 2;
constexpr int JPEG_KIND_YCC = 3;
constexpr int JPEG_KIND_RGB_MASK = 6;

class UtilImageFileJpeg : public UtilImageFile
{
  public:
    UtilImageFileJpeg(const char* path, int mode);
    ~UtilImageFileJpeg() override;

    int GetInfo(ImageInfo* info) override;
    int BeginRead() override;
    int ReadLines(uint8_t* rgb, uint8_t* mask, int32_t first, int32_t count) override;
    int EndRead() override;
    int BeginWrite(const ImageInfo* info) override;
    int WriteLines(const uint8_t* rgb, const uint8_t* mask, int32_t first, int32_t count) override;
    int EndWrite() override;
    int ReadScaled(DibImage* image, int32_t* boxWidth, int32_t* boxHeight) override;
    int ScaledSize(int32_t* boxWidth, int32_t* boxHeight) override;
    int HasExif() override;
    int GetPhotoMetadata(PhotoMetadata* meta, DibImage* image, SIZE* box) override;
    int WriteExif(const ExifRecord* record) override;
    int GetDateTime(char* text, size_t size) override;
    int BeginBand(DibImage* image, int32_t first, int32_t rowsPerBand) override;
    int EndBand(DibImage* image, int freeBuffers) override;
    int ReadBand(DibImage* image) override;

    // Copies the EXIF thumbnail into a new temporary file ("Thumb" ... ".jpg").
    int ExtractExifThumbnail(char* pathOut, size_t size);
    // The EXIF thumbnail's JPEG bytes.
    int ExtractExifThumbnailBytes(std::vector<uint8_t>* out);
    // The colour kind of the rows of the current read (JPEG_KIND_...).
    int RowKind() const { return rowKind_; }

  protected:
    int PrepareScaledRead(int32_t boxW, int32_t boxH, ImageInfo* info) override;
    void FinishScaledRead() override;

  private:
    // A scaled read from the EXIF thumbnail, where the box is small enough for it; any
    // failure (no EXIF data, too large a box, no usable thumbnail) leaves the image empty.
    int ReadThumbnailScaled(DibImage* image, int32_t* boxWidth, int32_t* boxHeight);
    int ReadTiffStructure(std::unique_ptr<uint8_t[]>* data, size_t* size);

    std::unique_ptr<JpegDecodeState> decode_;
    std::unique_ptr<JpegEncodeState> encode_;
    int rowKind_ = 0;
    int32_t nextRow_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int scaleDenom_ = 1;
    bool bandDirect_ = false; // band rows decoded as B, G, R straight into the picture
};

// True when the file starts with 0xFF 0xD8 and decodes to gray, RGB or RGB plus mask.
bool IsDecodableJpeg(const char* path);
