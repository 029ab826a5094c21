// ALSA wave output with a writer thread per playback, and the test stand-in devices.
#include "platform/WaveOut.h"

#include <cstdlib>
#include <cstring>

#if defined(KESTROVA_HAVE_ALSA)
#include <alsa/asoundlib.h>
#endif

namespace
{

enum class DeviceKind { Alsa, None, Fake };

// The environment is read on each call, so a change applies from the next Open. Any value other
// than "none" and "fake" counts as unset: ALSA when built in, else no device.
DeviceKind ChosenDevice()
{
    const char* v = std::getenv("KESTROVA_WAVE_DEVICE");
    if (v && std::strcmp(v, "none") == 0) {
        return DeviceKind::None;
    }
    if (v && std::strcmp(v, "fake") == 0) {
        return DeviceKind::Fake;
    }
#if defined(KESTROVA_HAVE_ALSA)
    return DeviceKind::Alsa;
#else
    return DeviceKind::None;
#endif
}

// Shared by all WaveOut objects of the process, hence atomic.
std::atomic<int> g_opens{0};
std::atomic<int> g_closes{0};

#if defined(KESTROVA_HAVE_ALSA)
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Replaces the library's error printing for the whole process; the static initialiser makes this
// happen once, even with several threads calling.
void SilenceAlsa()
{
    static bool done = [] {
        snd_lib_error_set_handler(SilentAlsaError);
        return true;
    }();
    (void)done;
}

// Maps the WAVE format tag and sample width to ALSA's format; *out is set only when true is
// returned. 24-bit samples are the packed three-byte kind, matching the block size FormatIsSane
// demands.
bool AlsaFormat(const PcmFormat& f, snd_pcm_format_t* out)
{
    if (f.formatTag == 1) {
        switch (f.bitsPerSample) {
        case 8:
            *out = SND_PCM_FORMAT_U8;
            return true;
        case 16:
            *out = SND_PCM_FORMAT_S16_LE;
            return true;
        case 24:
            *out = SND_PCM_FORMAT_S24_3LE;
            return true;
        case 32:
            *out = SND_PCM_FORMAT_S32_LE;
            return true;
        default:
            return false;
        }
    }
    if (f.formatTag == 3 && f.bitsPerSample == 32) {
        *out = SND_PCM_FORMAT_FLOAT_LE;
        return true;
    }
    if (f.formatTag == 6 && f.bitsPerSample == 8) {
        *out = SND_PCM_FORMAT_A_LAW;
        return true;
    }
    if (f.formatTag == 7 && f.bitsPerSample == 8) {
        *out = SND_PCM_FORMAT_MU_LAW;
        return true;
    }
    return false;
}
#endif

// The block size must equal channels times whole bytes per sample: 16-bit stereo gives 2 * ((16 +
// 7) / 8) = 4. This also keeps blockAlign above zero, which Start and Run need for their
// divisions.
bool FormatIsSane(const PcmFormat& f)
{
    return f.channels >= 1 && f.channels <= 8 && f.samplesPerSecond >= 1000 &&
           f.samplesPerSecond <= 384000 && f.bitsPerSample != 0 &&
           f.blockAlign == f.channels * ((f.bitsPerSample + 7) / 8);
}

} // namespace

WaveOut::WaveOut() = default;

WaveOut::~WaveOut()
{
    Close();
}

int WaveOut::OpenCount()
{
    return g_opens.load();
}
int WaveOut::CloseCount()
{
    return g_closes.load();
}

bool WaveOut::HasOutputDevice()
{
    switch (ChosenDevice()) {
    case DeviceKind::None:
        return false;
    case DeviceKind::Fake:
        return true;
    case DeviceKind::Alsa:
        break;
    }
#if defined(KESTROVA_HAVE_ALSA)
    SilenceAlsa();
    snd_pcm_t* pcm = nullptr;
    // Non-blocking, so the probe does not wait for a device in use; it then reports false. The
    // probe is not counted as an open.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
        return false;
    }
    snd_pcm_close(pcm);
    return true;
#else
    return false;
#endif
}

bool WaveOut::Open(const PcmFormat& format)
{
    // The previous device is closed first, so it is gone even when the new format is refused.
    Close();
    if (!FormatIsSane(format)) {
        return false;
    }
    DeviceKind kind = ChosenDevice();
    if (kind == DeviceKind::None) {
        return false;
    }
    if (kind == DeviceKind::Fake) {
        if (format.formatTag != 1 || (format.bitsPerSample != 8 && format.bitsPerSample != 16)) {
            return false;
        }
        fakeOpen_ = true;
        format_ = format;
        ++g_opens;
        return true;
    }
#if defined(KESTROVA_HAVE_ALSA)
    SilenceAlsa();
    snd_pcm_format_t alsaFormat;
    if (!AlsaFormat(format, &alsaFormat)) {
        return false;
    }
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0) {
        return false;
    }
    // The last two arguments allow software resampling and ask for a latency of 200000
    // microseconds (0.2 s).
    if (snd_pcm_set_params(pcm, alsaFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels,
                           format.samplesPerSecond, 1, 200000) < 0) {
        snd_pcm_close(pcm);
        return false;
    }
    handle_ = pcm;
    format_ = format;
    ++g_opens;
    return true;
#else
    return false;
#endif
}

bool WaveOut::Start(const uint8_t* data, size_t length)
{
    if (!IsOpen()) {
        return false;
    }
    // Joins the previous writer before position_ and length_ are reset, so an old playback can't
    // overwrite the new values.
    Stop();
    position_ = 0;
    // Whole sample frames only.
    length -= length % format_.blockAlign;
    length_ = length;
    if (fakeOpen_) {
        position_ = length;
        return true;
    }
    // Stop left this set, so it must be cleared before the thread starts or Run would end at once.
    stop_ = false;
    try {
        thread_ = std::thread(&WaveOut::Run, this, data, length);
    } catch (...) {
        return false;
    }
    return true;
}

// Runs on the writer thread and reads the caller's buffer directly, without a copy.
void WaveOut::Run(const uint8_t* data, size_t length)
{
#if defined(KESTROVA_HAVE_ALSA)
    auto* pcm = static_cast<snd_pcm_t*>(handle_);
    const size_t frameBytes = format_.blockAlign;
    size_t done = 0;
    while (!stop_ && done < length) {
        // Writing at most 4096 frames at a time lets stop_ be checked and position_ updated
        // between pieces.
        size_t frames = (length - done) / frameBytes;
        if (frames > 4096) {
            frames = 4096;
        }
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, data + done, frames);
        if (written < 0) {
            // Recovers from errors such as an underrun and then retries from the same offset.
            // After a Stop the error is expected and ends the loop.
            if (stop_ || snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) {
                break;
            }
            continue;
        }
        // A write may take fewer frames than offered, so the offset advances by what was accepted.
        done += size_t(written) * frameBytes;
        position_ = done;
    }
    // Lets the buffered sound play out, so position_ can reach the full length before the sound
    // ends.
    if (!stop_) {
        snd_pcm_drain(pcm);
    }
#else
    (void)data;
    (void)length;
#endif
}

void WaveOut::Stop()
{
    // Set before the drop, so a write that the drop breaks off is seen as a stop and not
    // recovered. The device is prepared again only after the join, ready for the next Start.
    stop_ = true;
#if defined(KESTROVA_HAVE_ALSA)
    if (handle_) {
        snd_pcm_drop(static_cast<snd_pcm_t*>(handle_));
    }
#endif
    if (thread_.joinable()) {
        thread_.join();
    }
#if defined(KESTROVA_HAVE_ALSA)
    if (handle_) {
        snd_pcm_prepare(static_cast<snd_pcm_t*>(handle_));
    }
#endif
}

void WaveOut::Close()
{
    // Makes repeated calls and the destructor harmless and counts one close per successful open.
    if (!IsOpen()) {
        return;
    }
    // The writer thread uses handle_, so it must have ended before the handle is closed.
    Stop();
#if defined(KESTROVA_HAVE_ALSA)
    if (handle_) {
        snd_pcm_close(static_cast<snd_pcm_t*>(handle_));
    }
#endif
    handle_ = nullptr;
    fakeOpen_ = false;
    ++g_closes;
}
