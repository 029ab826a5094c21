// The image-file contract shared by BMP, JPEG, TIFF and Targa files: sequential RGB rows with
// an optional mask, scaled pictures and bands as DibImage, the factory that tells a file's
// kind by its first bytes, and the whole-picture loaders.
#pragma once

#include "common/DibImage.h"
#include "imaging/ColorMatchSetup.h"
#include "imaging/PhotoMetadata.h"
#include "platform/Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class UtilFile;

// Image type codes of ImageInfo and of the factory.
constexpr int IMAGE_TYPE_NONE = -1;
constexpr int IMAGE_TYPE_BMP = 2;
constexpr int IMAGE_TYPE_JPEG = 4;
constexpr int IMAGE_TYPE_TIFF = 6;
constexpr int IMAGE_TYPE_JPEG_EXIF = 7;
constexpr int IMAGE_TYPE_TIFF_EXIF = 8;
constexpr int IMAGE_TYPE_TARGA = 12;

constexpr int IMAGE_MODE_READ = 0;
constexpr int IMAGE_MODE_WRITE = 1;

constexpr size_t kImagePathSize = 512;
// The largest side any reader accepts; larger headers are refused before allocating.
constexpr int32_t kMaxImageSide = 65535;
// What one read may allocate for the picture it makes (padded 24-bit rows and the mask), and
// what the JPEG decoder may take for its own buffers. A picture past it is refused with
// ERR_NOMEMORY before anything is allocated or decoded. It holds a 178-megapixel photo at 3
// bytes a pixel, far more than a 48-megapixel camera (144 MB) or the largest sheet printed at
// 360 pixels per inch (about 32 megapixels) needs.
constexpr size_t kImageReadBudget = size_t(512) << 20;

struct ImageInfo {
    int32_t type = IMAGE_TYPE_NONE;
    int32_t width = 0;
    int32_t height = 0;
    int32_t hasExif = 0;
    int32_t hasMask = 0;
    int32_t reserved = 0;
};

// An EXIF record for the writer: texts and values of IFD0, the EXIF directory and IFD1.
struct ExifRecord;

class UtilImageFile
{
  public:
    UtilImageFile(const char* path, int mode);
    virtual ~UtilImageFile();
    UtilImageFile(const UtilImageFile&) = delete;
    UtilImageFile& operator=(const UtilImageFile&) = delete;

    virtual int GetInfo(ImageInfo* info) = 0;
    virtual int BeginRead() = 0;
    // Rows from the top, packed R, G, B (3 x width bytes), and mask bytes when asked and present.
    virtual int ReadLines(uint8_t* rgb, uint8_t* mask, int32_t first, int32_t count) = 0;
    virtual int EndRead() = 0;
    virtual int BeginWrite(const ImageInfo* info);
    virtual int WriteLines(const uint8_t* rgb, const uint8_t* mask, int32_t first, int32_t count);
    virtual int EndWrite();
    // Reads the picture scaled by nearest neighbour into the box, keeping its shape; the box
    // receives the picture's size.
    virtual int ReadScaled(DibImage* image, int32_t* boxWidth, int32_t* boxHeight);
    // The size ReadScaled would give for the box (the box receives it), and its answer when
    // it cannot read the size, learnt without decoding the picture: from the header, or, where
    // the scaled read would take a small thumbnail the file carries, from that thumbnail.
    virtual int ScaledSize(int32_t* boxWidth, int32_t* boxHeight);
    // Whether the last ReadScaled or ScaledSize took the file's own thumbnail in place of the
    // picture (so that the picture itself was not decoded).
    bool ScaledFromThumbnail() const { return scaledFromThumbnail_; }
    virtual void FreeDib(DibImage* image);
    virtual int HasExif();
    virtual int GetPhotoMetadata(PhotoMetadata* meta, DibImage* image, SIZE* box);
    virtual int WriteExif(const ExifRecord* record);
    virtual int GetDateTime(char* text, size_t size);
    virtual int BeginBand(DibImage* image, int32_t first, int32_t rowsPerBand);
    virtual int EndBand(DibImage* image, int freeBuffers);
    virtual int ReadBand(DibImage* image);

    void GetPath(char* out) const; // out: kImagePathSize bytes
    void SetPath(const char* path);
    const char* Path() const { return path_; }
    // Raw bytes through the lazily opened file; a negative offset reads at the current position.
    int ReadAt(void* buffer, int64_t offset, size_t size, size_t* bytesRead);
    // The file's whole content, read once by the caller: every later read of this object is
    // served from it (the file is not opened again by this object's own reads).
    void HoldFileBytes(std::shared_ptr<const std::vector<uint8_t>> bytes);
    const std::vector<uint8_t>* HeldBytes() const { return held_.get(); }
    // The file's size: the held content's, else the file system's. 0 or ERR_OPEN, ERR_SEEK.
    int FileSize(uint32_t* size) const;
    void SetColorCorrection(const ColorMatchSetup* setup, int enable);
    // Lets the next BeginRead deliver a reduced picture (JPEG DCT scaling) that still covers a
    // box of boxW x boxH; info's sides become the sides the rows will then have.
    int ReduceToCover(int32_t boxW, int32_t boxH, ImageInfo* info)
    {
        return PrepareScaledRead(boxW, boxH, info);
    }
    bool ColorCorrectionEnabled() const { return colorCorrection_ != 0; }
    int Mode() const { return mode_; }

    // Metadata of JPEG files: the kind (5 APP12 text, 6 EXIF) and the position of its segment.
    int ClassifyJpegMetadata(int* kind, int64_t* position);
    int ParseDiagInfo(PhotoMetadata* meta, int64_t position);
    int ReadExifMetadata(PhotoMetadata* meta);
    // The DateTime of IFD0 of the TIFF structure at `tiffHeader`; empty text when there is none.
    int GetExifDateTime(char* text, size_t size, int64_t tiffHeader);
    // The camera's orientation of a JPEG: tag 274 of IFD0 of the first EXIF APP1 among the
    // segments before the frame, wherever it stands (after a JFIF APP0 too). 1 to 8; 0 when
    // the file gives none or a value outside them.
    int ReadJpegOrientation();

  protected:
    // Band helpers for subclasses: clamps the request and allocates the band picture
    // (ERR_NOMEMORY past the read budget).
    int PrepareBand(DibImage* image, const ImageInfo& info, int32_t first, int32_t rowsPerBand,
                    bool withMask);
    // Whether the band that PrepareBand would make of the request fits the read budget.
    static bool BandFitsReadBudget(const ImageInfo& info, int32_t first, int32_t rowsPerBand,
                                   bool withMask);
    void CloseLazyFile();
    // Lets a reader deliver a reduced picture for a scaled read into a box of boxW x boxH: it
    // may change info's width and height to the size its rows will then have.
    virtual int PrepareScaledRead(int32_t boxW, int32_t boxH, ImageInfo* info);
    virtual void FinishScaledRead();
    // The fit of a scaled read into the box (the box receives it) and the picture's
    // information, or ReadScaled's answer when there is none.
    int FitScaledRead(ImageInfo* info, int32_t* boxWidth, int32_t* boxHeight);
    // Fills the next band bottom-up BGR from ReadLines rows.
    int ReadBandByLines(DibImage* image, int32_t width, bool withMask);
    void ClearBand();

    int thumbnailMode_ = 0;
    bool scaledFromThumbnail_ = false;
    int32_t mainWidth_ = 0;
    int32_t mainHeight_ = 0;
    int colorCorrection_ = 0;
    ColorMatchSetup colorSetup_;
    int32_t bandFirst_ = 0;
    int32_t bandRows_ = 0;
    int32_t bandEnd_ = 0;
    char path_[kImagePathSize] = {};
    std::unique_ptr<UtilFile> file_;
    std::shared_ptr<const std::vector<uint8_t>> held_;
    size_t heldPosition_ = 0;
    int mode_ = IMAGE_MODE_READ;
};

// Reads the first 16 bytes and answers 2, 4, 6, 12 or -1.
int SniffImageFormat(const char* path);
// The same answer from the first bytes of a file already read.
int SniffImageBytes(const uint8_t* bytes, size_t size);
// A new object of the matching class, or null; the caller deletes it.
UtilImageFile* OpenImageFile(const char* path, int mode);
// A reader of the file opened once: its content is read whole (files up to 64 MiB) and every
// read of the reader is served from it; larger files are opened as OpenImageFile does. `type`
// receives SniffImageFormat's answer. Null for a file that cannot be read or is no picture.
UtilImageFile* OpenImageFileOnce(const char* path, int* type);

int LoadImageDib(const char* path, DibImage* image, SIZE* box);
int LoadImageRegion(const char* path, DibImage* image, const RECT* rect, int32_t scaledWidth,
                    int32_t scaledHeight);
int RgbToDib(DibImage* image, int* made, const uint8_t* rgb, const uint8_t* mask, int32_t width,
             int32_t height);
void GetDibSize(int32_t* width, int32_t* height, const DibImage* image);

// How many readers, of `wanted`, may decode side by side so that all of them at their
// largest (a file held whole, a JPEG decoder at its memory budget) stay within half the
// machine's memory; at least 1.
int ReadersWithinMemory(int wanted);

// Bytes of a padded 24-bit picture, or 0 when the size is out of bounds.
size_t DibPixelBytes(int32_t width, int32_t height);
// True when a picture of width x height, with a mask of a byte a pixel when asked, stays
// within kImageReadBudget; false for sides out of bounds too.
bool FitsImageReadBudget(int32_t width, int32_t height, bool withMask);
