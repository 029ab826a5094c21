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
};

// Top-down RGB rows with a pattern of the seed.
std::vector<uint8_t> MakePattern(int width, int height, int seed);
// Writes the photo; false when a writer failed.
bool WritePhoto(const std::string& path, const PhotoSpec& spec);
void WriteText(const std::string& path, const std::string& bytes);
// Sets the file's modification time (seconds since 1970).
void SetModificationTime(const std::string& path, int64_t seconds);
