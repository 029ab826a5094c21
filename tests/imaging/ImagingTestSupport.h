// Helpers of the image-file tests: a private temporary folder, byte files, gradients and
// JPEG, BMP and Targa fixtures encoded in code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// A fresh folder, removed with its content at the end; also the program's temporary folder.
class TempFolder
{
  public:
    TempFolder();
    ~TempFolder();
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    const std::string& Dir() const { return dir_; }
    std::vector<std::string> List() const;

  private:
    std::string dir_;
};

void WriteBytes(const std::string& path, const Bytes& bytes);
Bytes ReadBytes(const std::string& path);

// Top-down packed RGB with a pattern that differs in every row and column.
Bytes MakeGradient(int width, int height, int seed = 0);

// A baseline JPEG of packed RGB rows (JFIF APP0 unless jfif is false).
Bytes EncodeJpeg(const Bytes& rgb, int width, int height, int quality, bool jfif = true);
// A small progressive JPEG whose frame header claims another size (its scans stay 16 x 16).
Bytes EncodeClaimingProgressiveJpeg(int claimedWidth, int claimedHeight);
// The same with 1 (gray) or 3 components, baseline or progressive.
Bytes EncodeClaimingJpeg(int claimedWidth, int claimedHeight, int components, bool progressive);
// A gray JPEG.
Bytes EncodeGrayJpeg(const Bytes& gray, int width, int height, int quality);
// Gray (1 component) or colour (3) samples with restart markers every `restartMcus` MCUs, or
// every `restartRows` MCU rows where that is not 0.
Bytes EncodeRestartJpeg(const Bytes& samples, int width, int height, int components, int quality,
                        int restartMcus, int restartRows);
// A four-component JPEG storing Y, Cb, Cr and 255 - mask, with the APP5 signature when asked
// (`app5Length` bytes of data, beginning "VEVIDAR").
Bytes EncodeMaskedJpeg(const Bytes& rgb, const Bytes& mask, int width, int height, int quality,
                       int app5Length);
// An RGB-stored JPEG (no colour transform).
Bytes EncodeRgbStoredJpeg(const Bytes& rgb, int width, int height, int quality);
// SOI + segment + the rest of `jpeg` after its SOI (and, with dropApp0, after its APP0).
Bytes InsertAfterSoi(const Bytes& jpeg, const Bytes& segment, bool dropApp0);
// A marker segment: 0xFF, marker, big-endian length, data.
Bytes Segment(uint8_t marker, const Bytes& data);

// Decodes a JPEG with the library alone into packed RGB.
Bytes DecodeJpeg(const Bytes& jpeg, int* width, int* height);

// A BMP file of the given depth from top-down packed RGB (indexed depths use the palette and
// index rows given top-down, one index per pixel).
Bytes MakeBmp24(const Bytes& rgb, int width, int height, uint32_t pixelOffset = 54);
Bytes MakeBmpIndexed(const std::vector<uint8_t>& indices, int width, int height, int bits,
                     const std::vector<uint32_t>& paletteBgr, uint32_t declaredColours);
// A Targa file of top-down RGB rows and mask.
Bytes MakeTga(const Bytes& rgb, const Bytes& mask, int width, int height);

// A hand-built TIFF structure: directories of entries in the order given (the builder does not
// sort, so tests can build odd files). Values are numbers converted to the chosen byte order;
// values longer than four bytes go to a data area after the directories.
struct TiffEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    std::vector<uint32_t> numbers; // SHORT/LONG values, or RATIONAL as num, den pairs
    std::string text;              // ASCII (NUL added) or UNDEFINED bytes when numbers is empty
    int pointsTo = -1;             // LONG offset of another directory (index), or -2: `extra`
};
struct TiffDirectory {
    std::vector<TiffEntry> entries;
};
// Directory 0 is IFD0; `chain` lists the directories linked by next-offsets after IFD0.
// `extra` bytes are appended after everything (offset handed back in extraOffset).
Bytes BuildTiff(bool little, const std::vector<TiffDirectory>& dirs, const std::vector<int>& chain,
                const Bytes& extra = {}, uint32_t* extraOffset = nullptr);
