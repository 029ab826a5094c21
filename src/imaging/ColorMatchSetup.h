// Colour matching of photo rows: gamma tables, a fixed-point camera-to-working matrix and the
// YCbCr decoding of JPEG samples, applied row by row as pictures are read for printing.
#pragma once

#include <cstdint>

// Byte layouts of converted rows.
constexpr int COLOR_LAYOUT_RGB = 1;
constexpr int COLOR_LAYOUT_BGR = 2;
constexpr int COLOR_LAYOUT_0RGB = 4;

// Modes: 0 no colour conversion, 1 sRGB, 2..4 known camera spaces, 99 from print-matching data.
constexpr int COLOR_MODE_NONE = 0;
constexpr int COLOR_MODE_SRGB = 1;
constexpr int COLOR_MODE_PRINTMATCHING = 99;

struct ColorMatchSetup {
    int layout = COLOR_LAYOUT_RGB;
    int mode = COLOR_MODE_SRGB;
    double gamma = 2.2;
    double gammaNegative = 2.2;
    int32_t matrix[3][3] = {}; // camera-linear RGB to working-linear RGB, 16384 = 1.0
    double sourceMatrix[3][3] = {{0.4361, 0.3851, 0.1431},
                                 {0.2224, 0.7169, 0.0606},
                                 {0.0139, 0.0971, 0.7141}}; // camera RGB to XYZ (D50)
    int extendedRange = 0;
    double outputGamma = 1.8;
};

// Prepares the tables for the setup's gammas and its fixed-point matrix.
// Returns 0, or 1 for a mode other than 1 to 4 and 99.
int BuildColorTables(ColorMatchSetup* setup);

// Converts `count` pixels of packed R, G, B (may be in place). Returns 0, or 1 for a bad layout.
int ConvertRgbRow(const ColorMatchSetup* setup, const uint8_t* in, uint8_t* out, int count);

// The same for packed Y, Cb, Cr samples as the JPEG decoder delivers them.
int ConvertYccRow(const ColorMatchSetup* setup, const uint8_t* in, uint8_t* out, int count);

// The working mode a setup resolves to (mode 99 matched against the known matrices).
int ResolveColorMode(const ColorMatchSetup* setup);
