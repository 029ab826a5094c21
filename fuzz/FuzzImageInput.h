// Shared by the image fuzz targets: writes the input to a private temporary file and runs
// every read path of the image classes over it.
#pragma once

#include "common/DibImage.h"
#include "common/UtilFile.h"
#include "imaging/UtilImageFile.h"

#include "FuzzScratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

class FuzzInputFile
{
  public:
    FuzzInputFile(const uint8_t* data, size_t size, const char* extension)
    {
        static const std::string& folder = []() -> const std::string& {
            const std::string& f = FuzzScratchFolder("image");
            SetTempFolder(f.c_str(), 4);
            return f;
        }();
        path_ = folder + "input." + extension;
        std::FILE* f = std::fopen(path_.c_str(), "wb");
        if (f) {
            std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
    }
    ~FuzzInputFile() { std::remove(path_.c_str()); }
    const char* Path() const { return path_.c_str(); }

  private:
    std::string path_;
};

// Every read path: info, rows with a mask, a scaled read, a band, metadata and the date.
inline void RunImageReadPaths(UtilImageFile* file)
{
    ImageInfo info;
    if (file->GetInfo(&info) != 0) {
        PhotoMetadata meta;
        file->GetPhotoMetadata(&meta, nullptr, nullptr);
        return;
    }
    if (info.width <= 2048 && info.height <= 2048) {
        std::vector<uint8_t> rgb(size_t(info.width) * 3), mask(size_t(info.width));
        if (file->BeginRead() == 0) {
            for (int32_t y = 0; y < info.height && y < 64; ++y) {
                if (file->ReadLines(rgb.data(), mask.data(), y, 1) != 0) {
                    break;
                }
            }
            file->EndRead();
        }
        DibImage band{};
        if (file->BeginBand(&band, 0, 16) == 0) {
            file->ReadBand(&band);
            file->EndBand(&band, 1);
        }
    }
    DibImage dib{};
    SIZE box{40, 30};
    PhotoMetadata meta;
    if (file->GetPhotoMetadata(&meta, &dib, &box) == 0) {
        FreeDibImage(&dib);
    }
    char date[20];
    file->GetDateTime(date, sizeof date);
    file->HasExif();
}
