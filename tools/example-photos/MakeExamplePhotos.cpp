// Writes the example photos into the folder given: photo1.jpg to photo8.jpg.
#include <cstdio>
#include <filesystem>
#include <string>

#include "ExamplePhotos.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    std::error_code ec;
    // Passing ec keeps a failure from throwing; a folder that could not be made then shows up as a
    // failed write of photo1.jpg.
    std::filesystem::create_directories(argv[1], ec);
    for (int n = 1; n <= kExamplePhotoCount; ++n) {
        const std::string path = std::string(argv[1]) + "/" + ExamplePhotoName(n);
        // The first failure ends the run, leaving the photos already written.
        if (!WriteExamplePhoto(path, n)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
