// Records of the automatic photo correction: plan, tuning, statistics, correction values,
// the working curves and the correction block exchanged with the client.
#pragma once

#include <cstddef>
#include <cstdint>

// Sixteen words that say which corrections run and how strongly; 255 in a level word keeps
// the values of the block as they are.
struct UCCorrectionPlan {
    int32_t w[16];
};

// Thirty-one constants of the correction formulas.
struct UCCorrectionTuning {
    int32_t w[31];
};

// Statistics of the analysis (56 words, meaning by index).
struct UCCorrectionStats {
    int32_t w[56];
};

// Indexes of the statistics words.
enum UCStatsIndex : int {
    UCST_BLACK = 0,     // 0..3 black points luma, R, G, B (word 0 then their minimum)
    UCST_WHITE = 4,     // 4..7 white points (word 4 then their maximum)
    UCST_MEAN = 8,      // 8..11 means
    UCST_CONTRAST = 12, // luma standard deviation
    UCST_NEUTRAL = 13,  // 13..16 neutral class: mean level, R, G, B
    UCST_SUBJECT = 17,
    UCST_ZONES = 18, // 18..30 the thirteen zone means
    UCST_GREEN = 31, // 31..34 luma, R, G, B
    UCST_SKY = 35,
    UCST_SKIN = 39,
    UCST_RED = 43,
    UCST_SATURATION = 47,
    UCST_EDGESTEP = 48,
    UCST_EDGEPERCENT = 49,
    UCST_SCORE = 50, // 50..55 the quality score words
};

// The correction values as they travel to and from the block (30 words).
struct UCCorrectionValues {
    int32_t w[30];
};

// The filter's working record of values and curves.
struct UCCorrectionCurves {
    int32_t black;
    int32_t white;
    int32_t gain;
    int32_t offset;
    int32_t contrast;
    int32_t brightness;
    int32_t balance[3]; // red, green, blue
    int32_t toneMaster;
    int32_t tone[3];
    int32_t green[4]; // master, red, green, blue
    int32_t sky[4];
    int32_t skin[4];
    // Spline knots of the negative mode: four curves (master, R, G, B) of up to five knots.
    int32_t preX[4][5];
    int32_t preY[4][5];
    int32_t preCount;
    int32_t postX[4][5];
    int32_t postY[4][5];
    int32_t postCount;
    int32_t saturation[4]; // master, red, green, blue
    int32_t sharpAmount;
    int32_t sharpThreshold;
    int32_t reserved;
    // Six sets of four curves (master, red, green, blue): tone, green, sky, skin, warm tone,
    // highlights.
    uint8_t sets[6][4][256];
};

// Memory-colour parameters (ten words).
struct UCMemColorParams {
    int32_t hueShift = 0;
    int32_t saturationChange = 0;
    int32_t valueChange = 0;
    int32_t hueStart = 0;
    int32_t hueEnd = 0;
    int32_t satMin = 0;
    int32_t satMax = 0;
    int32_t valMin = 0;
    int32_t valMax = 0;
    int32_t reserved = 0;
};

// The result record of the analysis, exchanged whole with the client.
struct UCCorrectionBlock {
    int32_t histogram[4][256]; // luma, red, green, blue of all valid samples
    int32_t sampleCount;
    int32_t userCurves; // 1: set 0 of `curves` replaces the computed tone curves
    uint8_t curves[6][4][256];
    int32_t editFlag; // 0: plan words 1 and 4 to 8 become 255 (keep the values below)
    int32_t plan[16];
    int32_t blackLevel;
    int32_t whiteCut; // 255 - white level
    int32_t contrast;
    int32_t brightness;
    int32_t balance[4]; // master repeats the brightness
    int32_t tone[4];    // master reserved
    int32_t saturation[4];
    int32_t green[4];
    int32_t sky[4];
    int32_t skin[4];
    int32_t sharpAmount;
    int32_t sharpThreshold;
    int32_t sharpRadius; // 0 to 30
    int32_t kernelSelect;
    int32_t reserved1[15];
    int32_t writeBack; // non-zero: the output histograms are stored too
    int32_t inHistogram[4][128];
    int32_t outHistogram[4][128];
    int32_t histogramPeak;
    int32_t stats[56];
    int32_t tuning[31];
    int32_t memColorFlag;
    UCMemColorParams memColor;
    int32_t refuse; // 1 when the analysis found too little data
    uint8_t reserved2[256];
    uint8_t preCurves[3][256]; // red, green, blue of the negative mode
};

static_assert(sizeof(UCCorrectionBlock) == 16028, "the correction block has a fixed size");
static_assert(offsetof(UCCorrectionBlock, preCurves) == 16028 - 768, "no padding in the block");

constexpr int UC_CORRECTION_BLOCK_SIZE = static_cast<int>(sizeof(UCCorrectionBlock));
