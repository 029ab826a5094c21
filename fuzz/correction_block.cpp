// Fuzz target of the correction block a client hands back: any bytes taken as the block are
// recomputed and applied to a small photo, in one pass and in bands, without a fault.
#include "filters/UCF_CLV.h"
#include "filters/UtilFilter.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr int kWidth = 23, kLines = 17;
    UCCorrectionBlock block;
    std::memset(static_cast<void*>(&block), 0, sizeof(block));
    std::memcpy(static_cast<void*>(&block), data, size < sizeof(block) ? size : sizeof(block));
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kLines * 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint8_t>(
            i * 7 + (size > sizeof(block) ? data[sizeof(block) + i % (size - sizeof(block))] : 0));
    UCImageDesc desc;
    desc.right = desc.width = kWidth;
    desc.bottom = desc.lines = desc.totalLines = kLines;
    desc.bytesPerRow = kWidth * 3;
    desc.pixels = pixels.data();
    desc.kind = 1;
    desc.format = UCPF_Bgr8;
    UCCorrectionParams params = {};
    for (int bandLines : {0, 5}) {
        UtilFilter f(&desc, nullptr, UCFID_CLV, sizeof(params), &params);
        if (f.LastError() != UC_OK)
            return 0;
        UCCorrectionBlock copy = block;
        if (auto* clv = dynamic_cast<UCF_CLV*>(f.Filter()))
            clv->Recompute(&copy);
        UCDataRef ref{static_cast<int32_t>(sizeof(block)), &block};
        if (f.SetResult(&ref) == UC_OK)
            f.Run(nullptr, UCRUN_FILTER, bandLines);
    }
    return 0;
}
