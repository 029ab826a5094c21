// Fuzz target of the TIFF directory walker: the input is a TIFF structure, walked from memory and
// through reads at positions; both must agree, stay inside the block and end on any chain.
#include "imaging/TiffDirectoryWalker.h"
#include "imaging/UtilTiffTagReader.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input, so that the address sanitizer sees any step past its end.
    const std::vector<uint8_t> bytes(data, data + size);
    const TiffBlock memory(std::span<const uint8_t>(bytes.data(), bytes.size()));
    const TiffBlock reads(
        [&bytes](uint64_t pos, void* out, size_t n, size_t* got) {
            Check(pos <= bytes.size() && n <= bytes.size() - pos);
            std::memcpy(out, bytes.data() + pos, n);
            *got = n;
            return true;
        },
        bytes.size());
    ByteOrder order = ByteOrder::Little;
    uint32_t first = 0;
    if (!ReadTiffHeader(memory, &order, &first)) {
        // Not a header: walk it anyway in both orders from offset 8, as a reader given a wrong
        // start would.
        first = 8;
        order = size > 0 && (data[0] & 1) ? ByteOrder::Big : ByteOrder::Little;
    }
    TiffDirectoryWalker a(memory, order);
    const TiffDirectoryWalker b(reads, order);
    // Every directory of the chain and every sub-directory an entry points at, each once.
    std::vector<uint64_t> pending = {first};
    for (size_t step = 0; step < pending.size() && step < 64; ++step) {
        const uint64_t offset = pending[step];
        if (!a.Enter(offset)) {
            continue;
        }
        TiffIfd x, y;
        const TiffIfdRead rx = a.Read(offset, &x);
        Check(rx == b.Read(offset, &y));
        if (rx != TiffIfdRead::Ok) {
            continue;
        }
        Check(x.entries.size() == y.entries.size() && x.complete == y.complete &&
              x.hasNext == y.hasNext && x.next == y.next);
        Check(x.entries.size() <= x.statedCount);
        for (size_t i = 0; i < x.entries.size(); ++i) {
            const TiffIfdEntry& e = x.entries[i];
            Check(e.position + 12 <= size);
            Check(e.valuePosition == y.entries[i].valuePosition);
            Check(e.valueInBlock == y.entries[i].valueInBlock);
            if (e.valueInBlock && e.valueBytes > 0) {
                // The value's last byte lies inside.
                volatile uint8_t last = bytes[size_t(e.valuePosition + e.valueBytes - 1)];
                (void)last;
            }
            if (e.tag == kTiffTagExifDirectory || e.type == 13) {
                pending.push_back(ByteReader(e.valueField, 4, order).U32(0));
            }
        }
        if (x.hasNext && x.next != 0) {
            pending.push_back(x.next);
        }
    }
    for (int n = 0; n < 4; ++n) {
        const uint64_t at = a.ChainOffset(first, n);
        Check(at == 0 || at + 2 <= size);
    }
    // The tag reader over the same bytes.
    UtilTiffTagReader tags;
    tags.Init(bytes.data(), 0, bytes.size());
    uint16_t type;
    uint32_t count;
    size_t pos;
    for (uint16_t tag : {uint16_t(272), uint16_t(306), uint16_t(37500), uint16_t(514)}) {
        if (tags.FindTag(&type, &count, &pos, tag)) {
            Check(pos <= size);
        }
    }
    tags.HasDirectory(2);
    return 0;
}
