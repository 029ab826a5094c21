// The example photos: numbered pictures of one distinct colour each, written with the
// program's own JPEG writer, with an EXIF block (shooting date, thumbnail).
#pragma once

#include <cstdint>
#include <string>

constexpr int kExamplePhotoCount = 8;

struct ExampleColour {
    uint8_t r, g, b;
};

// The colour of photo `number` (1 to kExamplePhotoCount).
ExampleColour ExamplePhotoColour(int number);

// Writes photo `number`: its colour with the number drawn in the upper left corner (the
// middle stays plain) and, with `exif`, the shooting date 2026:06:<number> 10:00:00 and a
// small thumbnail. False when a writer failed.
bool WriteExamplePhoto(const std::string& path, int number, int width = 1600, int height = 1200,
                       bool exif = true);

// The file name of photo `number` ("photo1.jpg" ...).
std::string ExamplePhotoName(int number);
