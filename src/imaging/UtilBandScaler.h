// Scales a picture that arrives in bands of rows to a new size by nearest neighbour, bilinear
// or cubic convolution, carrying the last rows of each band into the next so that the
// interpolation across band borders sees its neighbours.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The cubic convolution kernel (a = -1) at the fractions i / 64 in rows 0 to 64, then box
// filters for reductions by 2, 3 and 4 in rows 65 to 67; weights in 1/1024, each row summing
// to 1024.
struct CubicWeightTable {
    static constexpr int kRows = 68;
    static constexpr int kBox2 = 65;
    static constexpr int kBox3 = 66;
    static constexpr int kBox4 = 67;
    int16_t w[kRows][4];
    CubicWeightTable();
};
const CubicWeightTable& GetCubicWeightTable();

// One band of rows: 8, 16 or 24 bits per pixel hold one or three 8-bit samples, 16 or 48 one
// or three 16-bit samples, and 12 or 36 one or three 12-bit samples in 16-bit containers
// (16 bits per pixel are grey 16-bit samples).
struct UtilScaleBand {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t lines = 0;
    int32_t rowBytes = 0;
    int32_t bitsPerPixel = 0;
};

struct UtilBandScalerParams {
    int32_t srcWidth = 0;
    int32_t srcHeight = 0;
    int32_t dstWidth = 0;
    int32_t dstHeight = 0;
    int32_t bitsPerPixel = 24;
};

class UtilBandScaler
{
  public:
    enum Method { Nearest = 1, Bilinear = 2, Cubic = 3, CubicBox = 4 };
    enum Result { Ok = 0, NoMemory = 1, BadDepth = 2, TooSmall = 3, BadMethod = 4 };

    UtilBandScaler();
    ~UtilBandScaler();
    UtilBandScaler(const UtilBandScaler&) = delete;
    UtilBandScaler& operator=(const UtilBandScaler&) = delete;

    // Copies the sizes, allocates the carry-over rows and makes the engines. Method 4 is the
    // cubic kernel that uses the box rows for exact reductions by 2, 3 and 4.
    int Init(const UtilBandScalerParams& params, int method);
    // Scales the next band (top to bottom). The destination band points into the scaler's own
    // buffer, valid until the next call, and holds the rows that this band completes.
    int ScaleBand(const UtilScaleBand& src, UtilScaleBand* dst);

    int SourceRowsDone() const { return m_srcDone; }
    int DestinationRowsDone() const { return m_dstDone; }

    struct Engine;

  private:
    int KernelRows() const;

    UtilBandScalerParams m_p;
    int m_method = 0;
    int m_bytesPerPixel = 0;
    int m_samples = 0;
    int m_bytesPerSample = 0;
    int m_maxValue = 0;
    int m_dstRowBytes = 0;
    bool m_first = true;
    int m_srcDone = 0;
    int m_dstDone = 0;
    std::vector<uint8_t> m_carry; // up to four rows of the previous band
    int m_carryRows = 0;
    std::vector<uint8_t> m_out;
    std::unique_ptr<Engine> m_engines[3];
};
