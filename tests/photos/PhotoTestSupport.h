// Helpers of the photo tests: a private folder and photo files of every kind written with the
// program's own image writers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TestFolder
{
  public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    std::string MakeSub(const std::string& name) const;

  private:
    std::string dir_;
};

// JpegExif carries a 160 x 120 EXIF thumbnail; JpegExifPlain has EXIF data without one, as
// phones and editing tools write it.
enum class PhotoKind { Jpeg, JpegExif, JpegExifPlain, Bmp, Targa, Tiff };

struct PhotoSpec {
    PhotoKind kind = PhotoKind::Jpeg;
    int width = 200;
    int height = 150;
    int seed = 0;
    const char* exifDate = nullptr; // "YYYY:MM:DD hh:mm:ss" (JpegExif)
    const char* model = nullptr;
    int flash = -1;
    int orientation = 0;        // the EXIF Orientation (JpegExif); 0: no tag
    bool printMatching = false; // a print-matching block in the maker note (JpegExif)
    // Top-down RGB of width x height in place of the seed's pattern; the EXIF thumbnail is
    // then the same picture reduced.
    const std::vector<uint8_t>* pixels = nullptr;
};

// Top-down RGB rows with a pattern of the seed.
std::vector<uint8_t> MakePattern(int width, int height, int seed);
// Writes the photo; false when a writer failed.
bool WritePhoto(const std::string& path, const PhotoSpec& spec);

// A marker segment: 0xFF, marker, big-endian length, data.
std::vector<uint8_t> JpegSegment(uint8_t marker, const std::vector<uint8_t>& data);
// The EXIF APP1 segment of a JpegExif PhotoSpec (model, dates, flash, orientation, print-matching
// note; no thumbnail).
std::vector<uint8_t> ExifSegment(const PhotoSpec& spec);
// A JFIF APP0 segment.
std::vector<uint8_t> JfifSegment();
// A baseline JPEG of the PhotoSpec's size and pattern whose SOI is followed by exactly these
// segments (its own JFIF APP0 left out); false when a writer failed.
bool WriteJpegWithSegments(const std::string& path, const PhotoSpec& spec,
                           const std::vector<std::vector<uint8_t>>& segments);

void WriteText(const std::string& path, const std::string& bytes);
// Sets the file's modification time (seconds since 1970).
void SetModificationTime(const std::string& path, int64_t seconds);
