// Fuzz target of the bounded byte-order reader and writer: positions taken from the input, near
// the end and near the top of size_t, in both orders; a read or write either lies wholly inside
// and gives the plain byte-by-byte answer, or fails and touches nothing.
#include "common/ByteOrder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

void Check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

uint32_t Plain(const uint8_t* p, size_t n, ByteOrder order)
{
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        v |= uint32_t(p[i]) << (8 * (order == ByteOrder::Little ? i : n - 1 - i));
    }
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const ByteOrder order = data[0] & 1 ? ByteOrder::Big : ByteOrder::Little;
    // The second byte says how much of the rest is the span; the bytes after it steer.
    const size_t spanSize = data[1] % (size - 1);
    // A copy of exactly the span's bytes, so that the address sanitizer sees any step outside.
    std::vector<uint8_t> span(data + 2, data + 2 + spanSize);
    const uint8_t* steer = data + 2 + spanSize;
    const size_t steerSize = size - 2 - spanSize;
    const ByteReader r(span.data(), span.size(), order);
    for (size_t i = 0; i + 1 < steerSize; i += 2) {
        const size_t width = size_t(1) << (steer[i] % 3);
        // Positions around the end of the span, or counted down from the top of size_t.
        const size_t pos = steer[i] & 0x80 ? SIZE_MAX - steer[i + 1] % 8
                                           : size_t(steer[i + 1]) % (span.size() + 8);
        const bool inside = pos <= span.size() && width <= span.size() - pos;
        Check(r.Has(pos, width) == inside);
        uint32_t got = 0;
        bool ok = false;
        if (width == 1) {
            uint8_t v;
            ok = r.Read8(pos, &v);
            got = v;
        } else if (width == 2) {
            uint16_t v;
            ok = r.Read16(pos, &v);
            got = v;
        } else {
            ok = r.Read32(pos, &got);
        }
        Check(ok == inside);
        Check(got == (inside ? Plain(span.data() + pos, width, order) : 0));

        std::vector<uint8_t> copy = span;
        ByteWriter w(copy.data(), copy.size(), order);
        const uint32_t value = Plain(steer + i, 2, order) * 0x10001u;
        const bool wrote = width == 1   ? w.U8(pos, uint8_t(value))
                           : width == 2 ? w.U16(pos, uint16_t(value))
                                        : w.U32(pos, value);
        Check(wrote == inside);
        if (!inside) {
            Check(copy == span);
            continue;
        }
        const uint32_t mask = width == 4 ? 0xFFFFFFFFu : (1u << (8 * width)) - 1;
        Check(Plain(copy.data() + pos, width, order) == (value & mask));
        Check(std::memcmp(copy.data(), span.data(), pos) == 0);
        Check(std::memcmp(copy.data() + pos + width, span.data() + pos + width,
                          span.size() - pos - width) == 0);
    }
    return 0;
}
