// Playback of a photo's voice memo: one PCM WAV file read whole and played in the background
// through the platform's wave output.
#pragma once

#include "platform/WaveOut.h"

#include <cstdint>
#include <memory>

// The loaded sound data: the buffer belongs to its holder (memory wrappers).
struct WaveHeader {
    uint8_t* data = nullptr;
    uint32_t length = 0;
};

// Reads a RIFF WAVE file: the 16-byte "fmt " chunk into `format` and the "data" chunk into
// `header` (only its length with `lengthOnly`). 0, ERR_OPEN or ERR_WAVEFORMAT; on failure
// nothing is left allocated.
int LoadWaveFile(WaveHeader* header, PcmFormat* format, const char* path, int lengthOnly);

// 0 when the memo can be played: ERR_WAVEDEVICE without a wave output device, else the
// result of reading the file.
int CanPlayWaveFile(const char* path);

class UtilSound
{
  public:
    UtilSound();
    ~UtilSound();
    UtilSound(const UtilSound&) = delete;
    UtilSound& operator=(const UtilSound&) = delete;

    // Stops what plays, reads the file and starts it; returns at once.
    int Play(const char* path);
    void Stop();
    // True while the device has not yet taken all the data; at the end the object stops.
    bool IsPlaying();
    int State() const { return state_; }

  private:
    int state_ = 0; // 0 idle, 1 device open
    std::unique_ptr<WaveOut> handle_;
    WaveHeader header_;
};
