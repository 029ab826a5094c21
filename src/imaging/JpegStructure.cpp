// The end-of-data check of JPEG streams (see JpegStructure.h).
#include "imaging/JpegStructure.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/Result.h"
#include "imaging/UtilImageFile.h"

namespace
{
constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kTem = 0x01;

// Markers that stand alone, without a length: start and end of image, the restart markers and
// the arithmetic coder's temporary marker.
bool StandsAlone(uint8_t code)
{
    return code == kSoi || code == kEoi || code == kTem || (code >= 0xD0 && code <= 0xD7);
}
} // namespace

void JpegEndScanner::Feed(const uint8_t* bytes, size_t size)
{
    size_t i = 0;
    while (i < size) {
        switch (state_) {
        case State::Ended:
        case State::Refused:
            return;
        case State::Start: {
            const uint8_t want = startSeen_ == 0 ? 0xFF : kSoi;
            if (bytes[i++] != want) {
                state_ = State::Refused;
                return;
            }
            if (++startSeen_ == 2)
                state_ = State::Between;
            break;
        }
        case State::Between:
            // Bytes before a marker are passed over, as the decoder passes over them.
            if (bytes[i++] == 0xFF)
                state_ = State::Marker;
            break;
        case State::Marker: {
            const uint8_t code = bytes[i++];
            if (code == 0xFF)
                break; // fill bytes before the marker code
            if (code == 0x00) {
                state_ = State::Between;
                break;
            }
            if (code == kEoi) {
                state_ = State::Ended;
                return;
            }
            if (StandsAlone(code)) {
                state_ = State::Between;
                break;
            }
            marker_ = code;
            lengthBytes_ = 0;
            length_ = 0;
            state_ = State::Length;
            break;
        }
        case State::Length:
            length_ = (length_ << 8) | bytes[i++];
            if (++lengthBytes_ == 2) {
                // The length counts its own two bytes.
                skip_ = length_ >= 2 ? length_ - 2 : 0;
                state_ = skip_ > 0 ? State::Skip : (marker_ == kSos ? State::Data : State::Between);
            }
            break;
        case State::Skip: {
            const size_t take = size_t(std::min<uint64_t>(skip_, size - i));
            i += take;
            skip_ -= take;
            if (skip_ == 0)
                state_ = marker_ == kSos ? State::Data : State::Between;
            break;
        }
        case State::Data: {
            // Compressed data runs until a 0xFF that is neither stuffed nor a restart marker.
            const void* ff = std::memchr(bytes + i, 0xFF, size - i);
            if (ff == nullptr)
                return;
            i = size_t(static_cast<const uint8_t*>(ff) - bytes) + 1;
            state_ = State::DataFF;
            break;
        }
        case State::DataFF: {
            const uint8_t code = bytes[i++];
            if (code == 0xFF)
                break;
            if (code == 0x00 || (code >= 0xD0 && code <= 0xD7)) {
                state_ = State::Data;
                break;
            }
            // The scan ends at this marker: the next segment (another scan, tables, the end).
            state_ = State::Marker;
            --i;
            break;
        }
        }
    }
}

int JpegDataReachesEnd(UtilImageFile* file)
{
    JpegEndScanner scanner;
    std::vector<uint8_t> chunk(size_t(256) << 10);
    for (int64_t at = 0;;) {
        size_t got = 0;
        if (file->ReadAt(chunk.data(), at, chunk.size(), &got) != 0)
            return ERR_READ;
        if (got == 0)
            break;
        scanner.Feed(chunk.data(), got);
        if (scanner.ReachedEnd() || scanner.Refused())
            break;
        at += int64_t(got);
    }
    return scanner.ReachedEnd() ? 1 : 0;
}
