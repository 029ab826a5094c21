// Little- and big-endian numbers read from and written into byte spans. Every access is bounded:
// one that would cross the end of its span fails and touches no byte outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

enum class ByteOrder : uint8_t { Little, Big };

class ByteReader
{
  public:
    constexpr ByteReader() = default;
    constexpr ByteReader(std::span<const uint8_t> bytes, ByteOrder order)
        : bytes_(bytes), order_(order)
    {
    }
    // A null pointer is an empty span whatever size comes with it.
    constexpr ByteReader(const uint8_t* data, size_t size, ByteOrder order)
        : bytes_(data, data ? size : 0), order_(order)
    {
    }

    constexpr size_t Size() const { return bytes_.size(); }
    constexpr ByteOrder Order() const { return order_; }
    constexpr std::span<const uint8_t> Bytes() const { return bytes_; }

    // True when `n` bytes at `pos` lie inside; written so that no pos or n can wrap around.
    constexpr bool Has(size_t pos, size_t n) const
    {
        return pos <= bytes_.size() && n <= bytes_.size() - pos;
    }

    // False, with the value 0, when the number would run past the end.
    constexpr bool Read8(size_t pos, uint8_t* value) const { return ReadN(pos, 1, value); }
    constexpr bool Read16(size_t pos, uint16_t* value) const { return ReadN(pos, 2, value); }
    constexpr bool Read32(size_t pos, uint32_t* value) const { return ReadN(pos, 4, value); }

    // The same numbers, 0 past the end: for callers that checked the size before, and for
    // formats where a missing number counts as zero.
    constexpr uint8_t U8(size_t pos) const
    {
        uint8_t v = 0;
        Read8(pos, &v);
        return v;
    }
    constexpr uint16_t U16(size_t pos) const
    {
        uint16_t v = 0;
        Read16(pos, &v);
        return v;
    }
    constexpr uint32_t U32(size_t pos) const
    {
        uint32_t v = 0;
        Read32(pos, &v);
        return v;
    }

  private:
    template <class T> constexpr bool ReadN(size_t pos, size_t n, T* value) const
    {
        if (!Has(pos, n)) {
            *value = 0;
            return false;
        }
        uint32_t v = 0;
        for (size_t i = 0; i < n; ++i) {
            const size_t at = order_ == ByteOrder::Little ? n - 1 - i : i;
            v = v << 8 | bytes_[pos + at];
        }
        *value = T(v);
        return true;
    }

    std::span<const uint8_t> bytes_;
    ByteOrder order_ = ByteOrder::Little;
};

class ByteWriter
{
  public:
    constexpr ByteWriter(std::span<uint8_t> bytes, ByteOrder order) : bytes_(bytes), order_(order)
    {
    }
    constexpr ByteWriter(uint8_t* data, size_t size, ByteOrder order)
        : bytes_(data, data ? size : 0), order_(order)
    {
    }

    // False, with nothing written, when the number would not fit before the end.
    constexpr bool U8(size_t pos, uint8_t value) { return WriteN(pos, 1, value); }
    constexpr bool U16(size_t pos, uint16_t value) { return WriteN(pos, 2, value); }
    constexpr bool U32(size_t pos, uint32_t value) { return WriteN(pos, 4, value); }

  private:
    constexpr bool WriteN(size_t pos, size_t n, uint32_t value)
    {
        if (pos > bytes_.size() || n > bytes_.size() - pos) {
            return false;
        }
        for (size_t i = 0; i < n; ++i) {
            const size_t at = order_ == ByteOrder::Little ? i : n - 1 - i;
            bytes_[pos + at] = uint8_t(value >> (8 * i));
        }
        return true;
    }

    std::span<uint8_t> bytes_;
    ByteOrder order_ = ByteOrder::Little;
};
