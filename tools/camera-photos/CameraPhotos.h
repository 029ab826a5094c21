// Camera-like benchmark photos: distinct JPEG files of 12, 24 or 48 megapixels with the texture
// and sensor noise of a real photo (a 12-megapixel file is 3 to 6 MB at a camera's quality),
// an EXIF block of a camera (model, dates, exposure, size), with or without the embedded
// thumbnail, all made from a seed so that the same set comes out on every machine.
//
// From a benchmark:
//     CameraPhotoOptions o;          // 12 MP, thumbnail, seed 1, quality 92
//     o.megapixels = 24;
//     std::string error;
//     auto paths = MakeCameraPhotoSet(folder, 40, o, 6, false, &error);
// writes folder/photo0000.jpg ... photo0039.jpg on six threads. With `reuse` a folder whose
// ".camera-photos" record says the same options keeps the photos it has and gets only those it
// lacks (photo i is the same whatever the count), so a benchmark may keep its photos between
// runs of one session; without it every photo is written afresh.
//
// From a shell: build/<tree>/tools/kestrova-camera-photos --help.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CameraPhotoOptions {
    // 12 (4000 x 3000), 24 (6000 x 4000) or 48 (8000 x 6000).
    int megapixels = 12;
    // An EXIF thumbnail of 160 pixels across in IFD1, as cameras write it.
    bool thumbnail = true;
    // Photo i of a set is the same for the same seed, whatever the count or thread number.
    uint32_t seed = 1;
    // JPEG quality (cameras write 90 to 95), with 4:2:2 chroma as most cameras do.
    int quality = 92;
    // Another size than the three (both above 0), for a benchmark that needs one.
    int width = 0;
    int height = 0;
    // The EXIF orientation the camera was held at (1 to 8; 0 writes no tag): the pixels and
    // the thumbnail are stored as such a camera stores them, so the photo is the same scene
    // upright once the orientation is applied.
    int orientation = 0;
    // A JFIF APP0 before the EXIF APP1, as phones write it; big-endian EXIF.
    bool jfif = false;
    bool bigEndian = false;
};

// Width and height of a size; false for a size other than 12, 24 and 48.
bool CameraPhotoSize(int megapixels, int* width, int* height);
// The photo size the options ask for: their own width and height, else the megapixels'.
bool CameraPhotoSize(const CameraPhotoOptions& options, int* width, int* height);

// The file name of photo i of a set: "photo0000.jpg" ...
std::string CameraPhotoName(int index);

// Writes photo `index` of the set the options describe to `path` (through a ".part" file that
// is renamed when complete). False with the reason in *error.
bool WriteCameraPhoto(const std::string& path, const CameraPhotoOptions& options, int index,
                      std::string* error);

// Writes photos 0 to count - 1 into folder (made when missing) on `threads` threads and
// returns their paths in order; empty with the reason in *error when one failed.
std::vector<std::string> MakeCameraPhotoSet(const std::string& folder, int count,
                                            const CameraPhotoOptions& options, int threads,
                                            bool reuse, std::string* error);
