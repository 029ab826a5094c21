// Colour matching of photo rows: gamma tables shared per gamma pair, matrix set-up and the
// RGB and YCbCr row converters.
#include "imaging/ColorMatchSetup.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace
{

// Turns rows of 8-bit camera RGB or YCbCr into 8-bit working RGB: each channel is made linear
// through a table, multiplied by a 3x3 fixed-point matrix and given the output gamma by a second
// table. BuildColorTables has to run first for a converting mode, because it fills setup->matrix,
// which starts as zeros and would make the rows black. The row converters then only read the setup
// and fetch the shared tables by gamma pair. One 8-bit step is 128 units on the way in, so 255 is
// 32640; full scale on the way out is 65280.
constexpr int kTableSize = 65536;
constexpr int32_t kLinearMax = 65280;

// Camera RGB to XYZ (D50) of the known colour spaces, in 1/10000, for modes 1 to 4.
constexpr int32_t kKnownMatrices[4][3][3] = {
    {{4361, 3851, 1431}, {2224, 7169, 606}, {139, 971, 7141}},
    {{6098, 2053, 1492}, {3111, 6257, 632}, {194, 609, 7448}},
    {{4756, 3398, 1490}, {2552, 6726, 723}, {185, 1133, 6933}},
    {{6344, 1853, 1446}, {3110, 5916, 974}, {-12, 556, 7707}},
};

constexpr int32_t kSrgbPrepared[3][3] = {{11719, 4665, 1}, {-1, 16385, 0}, {-1, 673, 15712}};

constexpr int64_t kXyzToWorking[3][3] = {
    {32157, -10007, -5594}, {-16036, 31393, 549}, {469, -2306, 22105}};

// The tables of one gamma pair. Entries are kept truncated to integers, which is how every
// converter uses them; the + 0.5 of the build rounds.
struct InputTables {
    std::vector<int32_t> positive;
    std::vector<int32_t> negative;
};

// Index and value both take 32640 as 1.0, so the table reaches about 2.0 for extended-range input.
// With gamma 2.2, index 16320 (0.5) gives 7104.
std::vector<int32_t> BuildInputTable(double gamma)
{
    std::vector<int32_t> table(kTableSize);
    for (int i = 0; i < kTableSize; ++i) {
        table[i] = static_cast<int32_t>(std::pow(i / 32640.0, gamma) * 32640.0 + 0.5);
    }
    return table;
}

struct OutputTable {
    std::vector<uint8_t> entries;
    OutputTable() : entries(kTableSize)
    {
        for (int s = 0; s < kTableSize; ++s) {
            // The last indices above 65280 would reach 256, which wraps to 0 in a byte, hence the
            // cap.
            double v = std::pow(s / 65280.0, 1.0 / 1.8) * 255.0 + 0.5;
            entries[s] = static_cast<uint8_t>(v > 255.0 ? 255 : static_cast<int>(v));
        }
    }
};

const OutputTable& GetOutputTable()
{
    static const OutputTable table;
    return table;
}

// Tables are immutable once built and kept per gamma pair, so that readers on different
// threads and setups with different gammas never rebuild under each other.
std::shared_ptr<const InputTables> GetInputTables(double gamma, double gammaNegative)
{
    static std::mutex lock;
    static std::map<std::pair<double, double>, std::shared_ptr<const InputTables>> cache;
    // Held through the build, so a second thread asking for the same pair waits and then finds it.
    std::lock_guard<std::mutex> guard(lock);
    auto key = std::make_pair(gamma, gammaNegative);
    auto it = cache.find(key);
    if (it != cache.end()) {
        return it->second;
    }
    // A ninth pair empties the whole cache; running conversions keep their tables through their
    // own shared_ptr.
    if (cache.size() >= 8) {
        cache.clear();
    }
    auto tables = std::make_shared<InputTables>();
    tables->positive = BuildInputTable(gamma);
    tables->negative = gammaNegative == gamma ? tables->positive : BuildInputTable(gammaNegative);
    cache.emplace(key, tables);
    return tables;
}

inline int32_t ClampLinear(int64_t v)
{
    return v < 0 ? 0 : (v > kLinearMax ? kLinearMax : static_cast<int32_t>(v));
}

// Moves `out` on by 3 or 4 bytes, so a 0RGB row needs 4 * count bytes. The row converters ignore
// the result and check the layout before their loops.
inline bool WritePixel(int layout, uint8_t*& out, uint8_t r, uint8_t g, uint8_t b)
{
    switch (layout) {
    case COLOR_LAYOUT_RGB:
        out[0] = r, out[1] = g, out[2] = b;
        out += 3;
        return true;
    case COLOR_LAYOUT_BGR:
        out[0] = b, out[1] = g, out[2] = r;
        out += 3;
        return true;
    case COLOR_LAYOUT_0RGB:
        out[0] = 0, out[1] = r, out[2] = g, out[3] = b;
        out += 4;
        return true;
    default:
        return false;
    }
}

// Inputs take 32640 as 1.0, the matrix 16384 and the output table 65280, so the shift is 13 and
// not 14: 32640 * 16384 >> 13 is 65280.
inline void ApplyMatrix(const int32_t m[3][3], const uint8_t* outTable, int64_t l1, int64_t l2,
                        int64_t l3, uint8_t rgb[3])
{
    for (int k = 0; k < 3; ++k) {
        // Rounds with half the unit of the shift, so that black stays black; 64 bits keep
        // extended-range values of high gammas from wrapping.
        int64_t v = (m[k][0] * l1 + m[k][1] * l2 + m[k][2] * l3 + 4096) >> 13;
        rgb[k] = outTable[ClampLinear(v)];
    }
}

inline bool IsValidLayout(int layout)
{
    return layout == COLOR_LAYOUT_RGB || layout == COLOR_LAYOUT_BGR || layout == COLOR_LAYOUT_0RGB;
}

} // namespace

int ResolveColorMode(const ColorMatchSetup* setup)
{
    if (setup->mode != COLOR_MODE_PRINTMATCHING) {
        return setup->mode;
    }
    // Compared as integers in 1/10000, so tiny floating-point differences do not matter: 0.4361
    // becomes 43615 / 10, cut to 4361.
    int32_t rounded[3][3];
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            rounded[r][c] =
                static_cast<int32_t>((setup->sourceMatrix[r][c] * 100000.0 + 5.0) / 10.0);
        }
    }
    for (int k = 0; k < 4; ++k) {
        bool same = true;
        for (int r = 0; r < 3 && same; ++r) {
            for (int c = 0; c < 3 && same; ++c) {
                same = rounded[r][c] == kKnownMatrices[k][r][c];
            }
        }
        if (same) {
            return k + 1;
        }
    }
    return COLOR_MODE_PRINTMATCHING;
}

int BuildColorTables(ColorMatchSetup* setup)
{
    // Tests the mode as set, not as resolved: print-matching data recognised as sRGB gets the
    // prepared matrix but keeps its own negative gamma.
    if (setup->mode == COLOR_MODE_SRGB) {
        setup->gammaNegative = 2.2;
    }
    // Only recorded in the setup; OutputTable has its own 1.8, so the two must change together.
    setup->outputGamma = 1.8;
    int mode = ResolveColorMode(setup);
    if (mode == COLOR_MODE_SRGB) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                setup->matrix[r][c] = kSrgbPrepared[r][c];
            }
        }
    } else if (mode == 2 || mode == 3 || mode == 4 || mode == COLOR_MODE_PRINTMATCHING) {
        // Modes 2 to 4 also compute from sourceMatrix, so the caller must fill it to suit the
        // mode; kKnownMatrices only serves recognition.
        int64_t s[3][3];
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                s[r][c] = static_cast<int64_t>(setup->sourceMatrix[r][c] * 16384.0);
            }
        }
        constexpr int64_t kOne = int64_t(1) << 28;
        for (int r = 0; r < 3; ++r) {
            int64_t p[3];
            int64_t sum = 0;
            for (int c = 0; c < 3; ++c) {
                p[c] = kXyzToWorking[r][0] * s[0][c] + kXyzToWorking[r][1] * s[1][c] +
                       kXyzToWorking[r][2] * s[2][c];
                sum += p[c];
            }
            // Spreads what the row lacks of 1.0 evenly over its three entries. Without this, equal
            // R, G and B would come out unequal and greys would take a tint.
            int64_t correction = std::llround(static_cast<double>(kOne - sum) / 3.0);
            for (int c = 0; c < 3; ++c) {
                setup->matrix[r][c] = static_cast<int32_t>((p[c] + correction + 8192) >> 14);
            }
        }
    } else {
        return 1;
    }
    GetOutputTable();
    GetInputTables(setup->gamma, setup->gammaNegative);
    return 0;
}

int ConvertRgbRow(const ColorMatchSetup* setup, const uint8_t* in, uint8_t* out, int count)
{
    if (!IsValidLayout(setup->layout)) {
        return 1;
    }
    if (setup->mode == COLOR_MODE_NONE) {
        for (int i = 0; i < count; ++i, in += 3) {
            // All three bytes are read before the write, since BGR in place would otherwise
            // overwrite red too early.
            uint8_t r = in[0], g = in[1], b = in[2];
            WritePixel(setup->layout, out, r, g, b);
        }
        return 0;
    }
    auto tables = GetInputTables(setup->gamma, setup->gammaNegative);
    const int32_t* lin = tables->positive.data();
    const uint8_t* outTable = GetOutputTable().entries.data();
    for (int i = 0; i < count; ++i, in += 3) {
        uint8_t rgb[3];
        ApplyMatrix(setup->matrix, outTable, lin[128 * in[0]], lin[128 * in[1]], lin[128 * in[2]],
                    rgb);
        WritePixel(setup->layout, out, rgb[0], rgb[1], rgb[2]);
    }
    return 0;
}

int ConvertYccRow(const ColorMatchSetup* setup, const uint8_t* in, uint8_t* out, int count)
{
    if (!IsValidLayout(setup->layout)) {
        return 1;
    }
    const bool convert = setup->mode != COLOR_MODE_NONE;
    const bool keepRange = convert && setup->extendedRange != 0;
    std::shared_ptr<const InputTables> tables;
    const uint8_t* outTable = nullptr;
    if (convert) {
        tables = GetInputTables(setup->gamma, setup->gammaNegative);
        outTable = GetOutputTable().entries.data();
    }
    for (int i = 0; i < count; ++i, in += 3) {
        int32_t y = in[0], cb = in[1] - 128, cr = in[2] - 128;
        // JPEG factors times 1024, such as 1436 for 1.402. With Y 100 and Cr 20 above neutral, red
        // is 131120, which rounds to 128 without conversion.
        int32_t v[3] = {1024 * y + 1436 * cr, 1024 * y - 731 * cr - 352 * cb, 1024 * y + 1815 * cb};
        if (!keepRange) {
            for (int32_t& x : v) {
                x = x < 0 ? 0 : (x > 261120 ? 261120 : x);
            }
        }
        uint8_t rgb[3];
        if (!convert) {
            for (int k = 0; k < 3; ++k) {
                int32_t b = (v[k] + 512) >> 10;
                rgb[k] = static_cast<uint8_t>(b < 0 ? 0 : (b > 255 ? 255 : b));
            }
        } else {
            int64_t lin[3];
            for (int k = 0; k < 3; ++k) {
                // Goes from 1024 units per step to the tables' 128. Samples of 8 bits stay within
                // -29040 and 61453, inside the caps at 65535.
                int32_t shifted = (v[k] + 4) >> 3;
                if (shifted >= 0) {
                    lin[k] = tables->positive[shifted > 65535 ? 65535 : shifted];
                } else {
                    int32_t idx = -shifted;
                    // The table holds magnitudes, so the value is looked up by its size with the
                    // negative gamma and then gets its sign back.
                    lin[k] = -int64_t(tables->negative[idx > 65535 ? 65535 : idx]);
                }
            }
            ApplyMatrix(setup->matrix, outTable, lin[0], lin[1], lin[2], rgb);
        }
        WritePixel(setup->layout, out, rgb[0], rgb[1], rgb[2]);
    }
    return 0;
}
