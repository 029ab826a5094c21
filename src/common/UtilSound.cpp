// RIFF WAVE reading with every chunk checked against the RIFF size and the real file size
// before anything is allocated, and background playback of the memo.
#include "common/UtilSound.h"

#include "common/ByteOrder.h"
#include "common/Memory.h"
#include "common/Result.h"
#include "common/UtilFile.h"

#include <cstring>

// Loads a wave file by walking its chunks and plays it from one memory buffer. LoadWaveFile fills
// a WaveHeader, whose buffer passes to the caller; CanPlayWaveFile makes the same full load as a
// trial and frees it, while UtilSound keeps it in header_ for as long as the device is open. Play,
// Stop and IsPlaying share state_, and Stop does its work only while state_ is 1. The end of the
// sound is noticed only when IsPlaying is called, so a caller has to poll it to have the device
// closed early.
int LoadWaveFile(WaveHeader* header, PcmFormat* format, const char* path, int lengthOnly)
{
    *header = WaveHeader{};
    if (!path) {
        return ERR_OPEN;
    }
    uint32_t fileSize = 0;
    if (QueryFileSize(path, &fileSize) != 0) {
        return ERR_OPEN;
    }
    uint8_t riff[12];
    size_t got = 0;
    if (ReadFileAt(path, riff, 0, sizeof riff, &got) != 0 || got != sizeof riff ||
        std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return ERR_OPEN;
    }
    // The size field leaves out the first 8 bytes. With a field of 1036, riffEnd is 1044: "fmt "
    // at 12 ends at 36, and "data" at 36 has its body at 44 and may hold 1000 bytes. The sums are
    // 64-bit so that a huge size cannot wrap round.
    const uint64_t riffEnd = 8 + uint64_t(ByteReader(riff, sizeof riff, ByteOrder::Little).U32(4));
    uint64_t pos = 12;
    if (pos + 8 > riffEnd) {
        return ERR_WAVEFORMAT;
    }
    bool haveFormat = false, haveData = false;
    uint8_t* data = nullptr;
    uint32_t dataLength = 0;
    int result = 0;
    while (pos + 8 <= riffEnd) {
        uint8_t chunk[8];
        if (ReadFileAt(path, chunk, uint32_t(pos), sizeof chunk, &got) != 0 ||
            got != sizeof chunk) {
            // Result stays 0 here: a file cut off after both chunks still loads, and the check
            // after the loop refuses one that lacks either.
            break; // no further sub-chunk
        }
        const uint32_t size = ByteReader(chunk, sizeof chunk, ByteOrder::Little).U32(4);
        const uint64_t body = pos + 8;
        if (body + size > riffEnd) {
            result = ERR_WAVEFORMAT;
            break;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (haveFormat) {
                // A second "fmt " ends the walk without an error, so the file loads only if "data"
                // came before it.
                break;
            }
            if (size != 16) {
                result = ERR_WAVEFORMAT;
                break;
            }
            uint8_t f[16];
            if (ReadFileAt(path, f, uint32_t(body), sizeof f, &got) != 0 || got != sizeof f) {
                result = ERR_WAVEFORMAT;
                break;
            }
            const ByteReader le(f, sizeof f, ByteOrder::Little);
            format->formatTag = le.U16(0);
            format->channels = le.U16(2);
            format->samplesPerSecond = le.U32(4);
            format->averageBytesPerSecond = le.U32(8);
            format->blockAlign = le.U16(12);
            format->bitsPerSample = le.U16(14);
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (haveData) {
                result = ERR_WAVEFORMAT;
                break;
            }
            haveData = true;
            dataLength = size;
            if (lengthOnly) {
                // Leaves before the file size check and with data null. The "fmt " chunk must
                // already have been met, or the check below fails the call.
                break;
            }
            // A forged length must not allocate more than the file holds.
            if (body + size > fileSize) {
                result = ERR_WAVEFORMAT;
                break;
            }
            // An empty "data" chunk still gets a one-byte buffer, so null here can only mean that
            // memory ran out.
            data = static_cast<uint8_t*>(AllocMemory(size ? size : 1));
            if (!data) {
                result = ERR_WAVEFORMAT;
                break;
            }
            if (size && (ReadFileAt(path, data, uint32_t(body), size, &got) != 0 || got != size)) {
                result = ERR_WAVEFORMAT;
                break;
            }
        }
        // Chunks of odd size are followed by a pad byte.
        pos = body + size + (size & 1);
    }
    if (result == 0 && (!haveFormat || !haveData)) {
        result = ERR_WAVEFORMAT;
    }
    if (result != 0) {
        FreeMemory(data);
        return result;
    }
    header->data = data;
    header->length = dataLength;
    return 0;
}

int CanPlayWaveFile(const char* path)
{
    if (!WaveOut::HasOutputDevice()) {
        return ERR_WAVEDEVICE;
    }
    // No file is nothing to play.
    if (!path) {
        return ERR_OPEN;
    }
    WaveHeader header;
    PcmFormat format;
    int r = LoadWaveFile(&header, &format, path, 0);
    FreeMemory(header.data);
    return r;
}

UtilSound::UtilSound() = default;

UtilSound::~UtilSound()
{
    Stop();
}

int UtilSound::Play(const char* path)
{
    // Must come before the load, which overwrites header_ and would lose the buffer of the sound
    // still playing.
    Stop();
    PcmFormat format;
    int r = LoadWaveFile(&header_, &format, path, 0);
    if (r != 0) {
        return r;
    }
    handle_ = std::make_unique<WaveOut>();
    if (!handle_->Open(format)) {
        // state_ is still 0, so Stop would return at once; the handle and the buffer are released
        // by hand.
        handle_.reset();
        FreeMemory(header_.data);
        header_ = WaveHeader{};
        return ERR_WAVEDEVICE;
    }
    // Set before Start so that Stop does the whole clean-up if Start fails.
    state_ = 1;
    if (!handle_->Start(header_.data, header_.length)) {
        Stop();
        return ERR_WAVEDEVICE;
    }
    return 0;
}

void UtilSound::Stop()
{
    if (state_ != 1) {
        return;
    }
    state_ = 0;
    if (handle_) {
        // The device is stopped and closed before the buffer whose pointer Start received is
        // freed.
        handle_->Stop();
        handle_->Close();
        handle_.reset();
    }
    FreeMemory(header_.data);
    header_ = WaveHeader{};
}

bool UtilSound::IsPlaying()
{
    if (state_ != 1 || !handle_) {
        return false;
    }
    if (handle_->PositionBytes() < handle_->PlayLength()) {
        return true;
    }
    Stop();
    return false;
}
