// Voice memos: the RIFF WAVE walk and its refusals, and playback against the stand-in devices.
#include "common/UtilSound.h"
#include "common/Memory.h"
#include "common/Result.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// RIFF numbers are stored low byte first, whatever the host's byte order: 8000, or 0x1F40, becomes
// 40 1F 00 00.
void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b.push_back(uint8_t(v >> (8 * i)));
    }
}

// The size field counts the body alone. A body of odd length is followed by a zero byte that the
// size leaves out, so the 3-byte LIST chunk below says 3 but takes 12 bytes, and a reader has to
// skip the extra one to find the next id.
Bytes Chunk(const char* id, const Bytes& body, bool pad = true)
{
    Bytes c(id, id + 4);
    Put32(c, uint32_t(body.size()));
    c.insert(c.end(), body.begin(), body.end());
    if (pad && body.size() % 2) {
        c.push_back(0);
    }
    return c;
}

// Builds the body of a "fmt " chunk; the defaults describe 16-bit mono at 8000 samples a second.
// Channels, block size and bits are written as a low byte and a zero, so they must stay below 256.
Bytes Fmt(uint16_t tag = 1, uint16_t channels = 1, uint32_t rate = 8000, uint16_t bits = 16,
          size_t size = 16)
{
    Bytes f;
    f.push_back(uint8_t(tag)), f.push_back(uint8_t(tag >> 8));
    f.push_back(uint8_t(channels)), f.push_back(0);
    Put32(f, rate);
    // Bytes per sample frame: 1 * 16 / 8 = 2, so the byte rate is 16000. With 4 bits and one
    // channel the integer division gives 0 for both fields.
    const uint16_t align = uint16_t(channels * bits / 8);
    Put32(f, rate * align);
    f.push_back(uint8_t(align)), f.push_back(0);
    f.push_back(uint8_t(bits)), f.push_back(0);
    // A size above 16 only adds zeros at the end, which is enough for a longer chunk with the same
    // format.
    f.resize(size, 0);
    return f;
}

// The RIFF size counts "WAVE" and the chunks, but not its own 8-byte header. The plain file below
// has 4 + 24 + 108 = 136. A sizeAdjust of -10 writes 126 without removing any bytes, so the data
// chunk then ends beyond the RIFF.
Bytes Riff(const std::vector<Bytes>& chunks, int sizeAdjust = 0)
{
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const Bytes& c : chunks) {
        body.insert(body.end(), c.begin(), c.end());
    }
    Bytes r = {'R', 'I', 'F', 'F'};
    Put32(r, uint32_t(int(body.size()) + sizeAdjust));
    r.insert(r.end(), body.begin(), body.end());
    return r;
}

// Gives each test a directory of its own and puts the device variable back afterwards. The
// variable belongs to the whole process, so a value left behind would choose the device for the
// tests that follow.
class SoundTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Process id and test name together keep test programs running at the same time out of
        // each other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("kestrova-sound-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        const char* old = std::getenv("KESTROVA_WAVE_DEVICE");
        // The text is copied because a later setenv may invalidate the pointer from getenv. The
        // flag beside it tells an unset variable from one set to an empty text.
        saved_ = old ? old : "";
        hadDevice_ = old != nullptr;
    }
    // GoogleTest calls this even after a failed ASSERT has left the body early, so the variable
    // and the directory are restored then too.
    void TearDown() override
    {
        if (hadDevice_) {
            setenv("KESTROVA_WAVE_DEVICE", saved_.c_str(), 1);
        } else {
            unsetenv("KESTROVA_WAVE_DEVICE");
        }
        std::filesystem::remove_all(dir_);
    }
    std::string Write(const std::string& name, const Bytes& b)
    {
        std::string path = (dir_ / name).string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a caller opens the path. Writing to a name again replaces the old file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
        return path;
    }
    std::filesystem::path dir_;
    std::string saved_;
    bool hadDevice_ = false;
};

} // namespace

TEST_F(SoundTest, WaveFileWalk)
{
    const Bytes samples(100, 0x40);
    const Bytes odd = {1, 2, 3};
    // The results separate two kinds of refusal: ERR_OPEN when the file can't be opened or does
    // not start as RIFF WAVE, ERR_WAVEFORMAT when it does but its chunks don't give one 16-byte
    // fmt and one data chunk inside the RIFF.
    struct Case {
        const char* name;
        Bytes file;
        int result;
    } cases[] = {
        {"plain", Riff({Chunk("fmt ", Fmt()), Chunk("data", samples)}), 0},
        {"odd chunk with pad byte first",
         Riff({Chunk("LIST", odd), Chunk("fmt ", Fmt()), Chunk("data", samples)}), 0},
        {"second fmt ends the walk",
         Riff({Chunk("fmt ", Fmt()), Chunk("data", samples), Chunk("fmt ", Fmt(1, 2))}), 0},
        {"fmt of 18 bytes", Riff({Chunk("fmt ", Fmt(1, 1, 8000, 16, 18)), Chunk("data", samples)}),
         ERR_WAVEFORMAT},
        {"no data", Riff({Chunk("fmt ", Fmt())}), ERR_WAVEFORMAT},
        {"no fmt", Riff({Chunk("data", samples)}), ERR_WAVEFORMAT},
        {"two data", Riff({Chunk("fmt ", Fmt()), Chunk("data", samples), Chunk("data", samples)}),
         ERR_WAVEFORMAT},
        {"chunk beyond the riff", Riff({Chunk("fmt ", Fmt()), Chunk("data", samples)}, -10),
         ERR_WAVEFORMAT},
        {"nothing inside", Riff({}), ERR_WAVEFORMAT},
        {"not riff", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, ERR_OPEN},
        {"not wave", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, ERR_OPEN},
        {"empty", Bytes{}, ERR_OPEN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("m.wav", c.file);
        WaveHeader header;
        PcmFormat format;
        EXPECT_EQ(LoadWaveFile(&header, &format, path.c_str(), 0), c.result);
        if (c.result == 0) {
            // This has to stop the test on a wrong length, since the next line reads that many
            // bytes from the buffer.
            ASSERT_EQ(header.length, samples.size());
            EXPECT_EQ(Bytes(header.data, header.data + header.length), samples);
            // In the second-fmt case the later chunk says two channels, so 1 also shows that the
            // first format is kept.
            EXPECT_EQ(format.channels, 1);
            EXPECT_EQ(format.bitsPerSample, 16);
            // The loaded samples belong to the caller, who gives them back with FreeMemory. After
            // a refusal the pointer is null and there is nothing to free.
            FreeMemory(header.data);
        } else {
            EXPECT_EQ(header.data, nullptr);
        }
    }
    WaveHeader header;
    PcmFormat format;
    EXPECT_EQ(LoadWaveFile(&header, &format, (dir_ / "missing.wav").c_str(), 0), ERR_OPEN);
}

TEST_F(SoundTest, ForgedDataLengthAllocatesNothing)
{
    // A data chunk that claims 2 GB inside a RIFF that claims as much, in a tiny file.
    Bytes file = Riff({Chunk("fmt ", Fmt())});
    // Only the chunk's id and length are added, with no samples behind them.
    Bytes data = {'d', 'a', 't', 'a'};
    Put32(data, 0x7FFFFF00u);
    file.insert(file.end(), data.begin(), data.end());
    // Bytes 4 to 7 are the RIFF size, now 0x7FFFFFFF. The data chunk therefore fits inside the
    // RIFF by its own numbers, and only the real length of the file can show that the samples are
    // absent.
    file[4] = 0xFF, file[5] = 0xFF, file[6] = 0xFF, file[7] = 0x7F;
    const std::string path = Write("f.wav", file);
    WaveHeader header;
    PcmFormat format;
    EXPECT_EQ(LoadWaveFile(&header, &format, path.c_str(), 0), ERR_WAVEFORMAT);
    EXPECT_EQ(LoadWaveFile(&header, &format, path.c_str(), 1), 0); // the length alone is known
    EXPECT_EQ(header.length, 0x7FFFFF00u);
    EXPECT_EQ(header.data, nullptr);
}

TEST_F(SoundTest, NoDeviceMeansNoMemo)
{
    setenv("KESTROVA_WAVE_DEVICE", "none", 1);
    // The file itself is well formed, so the refusals below can only come from the device.
    const std::string path = Write("m.wav", Riff({Chunk("fmt ", Fmt()), Chunk("data", Bytes(64))}));
    EXPECT_EQ(CanPlayWaveFile(path.c_str()), ERR_WAVEDEVICE);
    UtilSound sound;
    EXPECT_EQ(sound.Play(path.c_str()), ERR_WAVEDEVICE);
    EXPECT_EQ(sound.State(), 0);
}

TEST_F(SoundTest, PlayStopsWhatPlaysAndRefusesUnplayableFormats)
{
    setenv("KESTROVA_WAVE_DEVICE", "fake", 1);
    const std::string path = Write("m.wav", Riff({Chunk("fmt ", Fmt()), Chunk("data", Bytes(64))}));
    EXPECT_EQ(CanPlayWaveFile(path.c_str()), 0);
    EXPECT_EQ(CanPlayWaveFile(nullptr), ERR_OPEN);
    // The counters are static and go on across tests, so only differences from here mean anything.
    const int opens = WaveOut::OpenCount(), closes = WaveOut::CloseCount();
    UtilSound sound;
    ASSERT_EQ(sound.Play(path.c_str()), 0);
    EXPECT_EQ(sound.State(), 1);
    ASSERT_EQ(sound.Play(path.c_str()), 0);
    // The first playback was closed before the second opened.
    EXPECT_EQ(WaveOut::OpenCount() - opens, 2);
    // Two opens and one close: the second playback is still open at this point.
    EXPECT_EQ(WaveOut::CloseCount() - closes, 1);
    // Asking is what notices the end: State() was 1 until now, and after this call it is 0 and the
    // device has been closed.
    EXPECT_FALSE(sound.IsPlaying()); // the stand-in device takes everything at once
    EXPECT_EQ(sound.State(), 0);
    EXPECT_EQ(WaveOut::CloseCount() - closes, 2);
    // With nothing open, Stop() must not close a second time.
    sound.Stop();
    EXPECT_EQ(WaveOut::CloseCount() - closes, 2);
    // The chunks of this file are in order, but its format, tag 0x55 with 4 bits, is refused with
    // the device error. The file after it has no data chunk and gets the file error instead.
    const std::string odd =
        Write("o.wav", Riff({Chunk("fmt ", Fmt(0x55, 1, 8000, 4)), Chunk("data", Bytes(64))}));
    EXPECT_EQ(sound.Play(odd.c_str()), ERR_WAVEDEVICE);
    EXPECT_EQ(sound.State(), 0);
    const std::string bad = Write("b.wav", Riff({Chunk("fmt ", Fmt())}));
    EXPECT_EQ(sound.Play(bad.c_str()), ERR_WAVEFORMAT);
}

TEST_F(SoundTest, SystemDeviceAnswersEitherWay)
{
    // On the real device layer: with no sound card the memo is refused, with one it is playable;
    // either way the question is answered at once.
    unsetenv("KESTROVA_WAVE_DEVICE");
    const std::string path = Write("m.wav", Riff({Chunk("fmt ", Fmt()), Chunk("data", Bytes(64))}));
    const int r = CanPlayWaveFile(path.c_str());
    EXPECT_EQ(r, WaveOut::HasOutputDevice() ? 0 : ERR_WAVEDEVICE);
}
