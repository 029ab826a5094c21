// Wave output: plays one caller-owned PCM buffer in the background through ALSA, with a
// stand-in device chosen by KESTROVA_WAVE_DEVICE ("none" or "fake") for tests.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

struct PcmFormat {
    uint16_t formatTag = 1; // 1 PCM
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t averageBytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

class WaveOut
{
  public:
    WaveOut();
    ~WaveOut();
    WaveOut(const WaveOut&) = delete;
    WaveOut& operator=(const WaveOut&) = delete;

    // True when the system has a wave output device.
    static bool HasOutputDevice();

    // Opens the device for the format; false when there is none or it cannot play the format.
    bool Open(const PcmFormat& format);
    // Starts playing the buffer (which must stay alive until Stop or Close) and returns at once.
    bool Start(const uint8_t* data, size_t length);
    // Stops at once; harmless when nothing plays.
    void Stop();
    void Close();
    bool IsOpen() const { return handle_ != nullptr || fakeOpen_; }
    // Bytes handed to the device so far.
    size_t PositionBytes() const { return position_.load(); }
    // Bytes of the current playback (whole sample frames).
    size_t PlayLength() const { return length_; }

    // How many times a device was opened and closed (the stand-in device counts too).
    static int OpenCount();
    static int CloseCount();

  private:
    void Run(const uint8_t* data, size_t length);

    void* handle_ = nullptr; // snd_pcm_t*
    bool fakeOpen_ = false;
    PcmFormat format_{};
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<size_t> position_{0};
    size_t length_ = 0;
};
