// The blend engine: for one of twelve modes and an amount, the 8-bit result of every pair of
// base and blend sample, so that blending is one table look-up per sample.
#pragma once

#include <cstdint>

class UCFilterMerge
{
  public:
    static constexpr int kSolidColour = 11; // the mode that paints a colour through a mask

    // Mode clamped to 0..11, amount to 0..100; colour is red, green, blue (zero when null).
    // When memory is short Table() is null.
    UCFilterMerge(int mode, int amount, const uint8_t* colour);
    virtual ~UCFilterMerge();
    UCFilterMerge(const UCFilterMerge&) = delete;
    UCFilterMerge& operator=(const UCFilterMerge&) = delete;

    const uint8_t* Table() const { return m_table; }
    int Mode() const { return m_mode; }
    int Amount() const { return m_amount; }
    // table[base][blend]; not meaningful in the solid-colour mode.
    uint8_t At(int base, int blend) const { return m_table[base * 256 + blend]; }

    // Destination colour samples from the source row's and the blend bytes (one per pixel);
    // in the solid-colour mode the colour is laid on with the mask byte's alpha.
    void MergeLine(const uint8_t* src, int srcR, int srcG, int srcB, int srcStep,
                   const uint8_t* blend, uint8_t* dst, int dstR, int dstG, int dstB, int dstStep,
                   int pixels) const;
    // Three samples in place with three blend values.
    void MergePixel(uint8_t* samples, const uint8_t* blend) const;
    // Destination colour samples merged with a tile row that repeats every tileWidth pixels;
    // both rows have the same pixel step and colour offsets. The mask is not applied here.
    void MergeLineTiled(const uint8_t* tile, uint8_t* dst, const uint8_t* mask, int tileWidth,
                        int pixels, int pixelStep, int off0, int off1, int off2) const;

    // The soft-light curve: 255 x W(i / 255) rounded, with W of the W3C compositing rules,
    // except that entry 254 is 255.
    static int SoftLight(int i);

  private:
    uint8_t* m_table = nullptr; // 65536 bytes
    int16_t* m_alpha = nullptr; // 256 entries
    int m_mode = 0;
    int m_amount = 0;
    uint8_t m_colour[3] = {};
};
