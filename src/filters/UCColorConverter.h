// Fixed-point colour-space conversion of 8-bit pixel rows between RGB and a luminance and
// chrominance encoding, by per-sample product tables.
#pragma once

#include <cstdint>

class UCColorConverter
{
  public:
    enum Kind {
        RgbToYcc = 0, // full-range luminance and chrominance (offset 128) from R, G, B
        YccToRgb = 1, // the inverse
    };

    // An unknown kind, or tables that cannot be allocated, leave the object unusable.
    explicit UCColorConverter(int kind);
    virtual ~UCColorConverter();
    UCColorConverter(const UCColorConverter&) = delete;
    UCColorConverter& operator=(const UCColorConverter&) = delete;

    bool Usable() const { return m_products != nullptr; }
    // Converts `pixels` pixels of three samples, `step` bytes apart (in may equal out).
    // 1 when the object is unusable, else 0.
    int ConvertRow(const uint8_t* in, uint8_t* out, int pixels, int step = 3) const;

  private:
    int32_t* m_products = nullptr; // three tables of 768: [input sample][value][output]
    uint8_t* m_clamp = nullptr;    // 1024 entries: index v + 384
    int32_t m_offset[3] = {};
};
