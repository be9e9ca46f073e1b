// The host's WAV and MP3 readers on files made by sox and lame, checked against their sources,
// and on hand-made images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "host/engine/AudioFile.h"
#include "plugins/readers/Mp3FrameReader.h"
#include "tests/drums/FileBytes.h"
#include "tests/drums/WavBytes.h"

namespace {

std::string FixturePath(const char* name)
{
    return std::string(AUDIOFILES_FIXTURE_DIR) + "/" + name;
}

std::vector<uint8_t> Fixture(const char* name)
{
    std::vector<uint8_t> b = ReadFileBytes(FixturePath(name));
    EXPECT_FALSE(b.empty()) << name;
    return b;
}

// Frequency by rising zero crossings of one channel.
double Frequency(const std::vector<int16_t>& s, int channels, int channel, size_t from, size_t to,
                 double rate)
{
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < to && i * channels + channel < s.size(); ++i) {
        int16_t a = s[(i - 1) * channels + channel], b = s[i * channels + channel];
        if (a < 0 && b >= 0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (double)(last - first) : 0.0;
}

// The decoder's delay against the source (in frames) where the two agree best, and the ratio of
// the error's energy to the source's energy at that delay.
void Align(const AudioFileData& decoded, const AudioFileData& source, int* delay, double* errorRatio)
{
    *delay = -1;
    *errorRatio = 1e9;
    const int ch = source.stereo ? 2 : 1;
    const size_t from = 30000, count = 8192; // past the fade-in and the variable-rate file's noise
    ASSERT_GT(source.frames, from + count);
    for (int d = 0; d < 2400; ++d) {
        double err = 0.0, energy = 0.0;
        for (size_t i = from; i < from + count; ++i) {
            if (i + d >= decoded.frames)
                break;
            for (int c = 0; c < ch; ++c) {
                double s = source.samples[i * ch + c];
                double v = decoded.samples[(i + d) * 2 + c];
                err += (v - s) * (v - s);
                energy += s * s;
            }
        }
        if (energy > 0.0 && err / energy < *errorRatio) {
            *errorRatio = err / energy;
            *delay = d;
        }
    }
}

TEST(AudioFile, WaveFixturesAreTheSamplesSoxWrote)
{
    struct Case {
        const char* file;
        const char* raw;
        bool stereo;
    } cases[] = {{"w16c1.wav", "w16c1.raw", false}, {"w16c2.wav", "w16c2.raw", true}};
    for (const Case& k : cases) {
        AudioFileData d;
        ASSERT_EQ(LoadAudioFile(FixturePath(k.file).c_str(), d), 1) << k.file;
        std::vector<uint8_t> raw = Fixture(k.raw);
        EXPECT_EQ(d.stereo, k.stereo) << k.file;
        EXPECT_EQ(d.frames, 11025u) << k.file;
        ASSERT_EQ(d.samples.size() * 2, raw.size()) << k.file;
        EXPECT_EQ(std::memcmp(d.samples.data(), raw.data(), raw.size()), 0) << k.file;
    }
}

TEST(AudioFile, OnlySixteenBitPcmWithOneOrTwoChannelsIsRead)
{
    for (const char* file : {"w8c1.wav", "w24c2.wav", "wf32c1.wav", "w16c6.wav"}) {
        AudioFileData d;
        EXPECT_EQ(LoadAudioFile(FixturePath(file).c_str(), d), 0) << file;
        EXPECT_TRUE(d.samples.empty()) << file;
        EXPECT_EQ(d.frames, 0u) << file;
    }
}

TEST(AudioFile, HandMadeWaveImages)
{
    using namespace wavbytes;
    std::vector<uint8_t> bytes1000(1000, 0x11);
    std::vector<uint8_t> mono = MakeWav(1, 1, 16, bytes1000);
    std::vector<uint8_t> stereoOdd = MakeWav(1, 2, 16, std::vector<uint8_t>(1002, 0x22));
    std::vector<uint8_t> adpcm = MakeWav(2, 1, 16, bytes1000);
    // The data chunk says more than the image holds: only what is there is read.
    std::vector<uint8_t> cut = mono;
    cut.resize(44 + 300);
    // No data chunk at all.
    std::vector<uint8_t> noData = mono;
    std::memcpy(noData.data() + 36, "junk", 4);
    std::vector<uint8_t> notWave = mono;
    std::memcpy(notWave.data() + 8, "AVI ", 4);
    // Chunks before the data, walked by their sizes: a comment that holds the letters "data", and
    // a chunk with a data chunk of other samples inside it.
    const std::vector<uint8_t> fmt = Chunk("fmt ", FmtBody(1, 1, 16)), data = Chunk("data", bytes1000);
    std::vector<uint8_t> info = Text("INFO"), icmt = Chunk("ICMT", Text("metadata"));
    info.insert(info.end(), icmt.begin(), icmt.end());
    const std::vector<uint8_t> inner = {'d', 'a', 't', 'a', 4, 0, 0, 0, 0x33, 0x33, 0x33, 0x33};
    const std::vector<uint8_t> tagged = Form("WAVE", {fmt, Chunk("LIST", info), data});
    const std::vector<uint8_t> nested = Form("WAVE", {fmt, Chunk("JUNK", inner), data});
    std::vector<uint8_t> broken = tagged;
    broken[40] = 0xF0, broken[41] = 0xFF, broken[42] = 0xFF, broken[43] = 0x7F; // LIST past the end
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        int result;
        uint32_t frames;
        bool stereo;
        int16_t every; // the value of every sample read
    } cases[] = {
        {"mono, 1000 data bytes", mono, 1, 500, false, 0x1111},
        {"stereo, a half frame at the end", stereoOdd, 1, 250, true, 0x2222},
        {"not PCM", adpcm, 0, 0, false, 0},
        {"data cut short", cut, 1, 150, false, 0x1111},
        {"no data chunk", noData, 1, 0, false, 0},
        {"no WAVE tag", notWave, 0, 0, false, 0},
        {"empty", {}, 0, 0, false, 0},
        {"LIST/INFO holding \"metadata\" before the data", tagged, 1, 500, false, 0x1111},
        {"\"data\" inside another chunk", nested, 1, 500, false, 0x1111},
        {"a chunk running past the end before the data", broken, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        AudioFileData d;
        EXPECT_EQ(ParseWaveFile(c.image.data(), c.image.size(), d), c.result) << c.name;
        EXPECT_EQ(d.frames, c.frames) << c.name;
        EXPECT_EQ(d.samples.size(), c.frames * (c.stereo ? 2u : 1u)) << c.name;
        EXPECT_EQ(std::count(d.samples.begin(), d.samples.end(), c.every), (long)d.samples.size()) << c.name;
        if (c.result) {
            EXPECT_EQ(d.stereo, c.stereo) << c.name;
        }
    }
    // Every image shorter than the header is refused, read within its own bytes (the sanitizer
    // sees each prefix in a buffer of exactly its size).
    for (size_t n = 0; n < 36; ++n) {
        std::vector<uint8_t> prefix(mono.begin(), mono.begin() + n);
        AudioFileData d;
        EXPECT_EQ(ParseWaveFile(n ? prefix.data() : nullptr, n, d), 0) << n;
    }
    for (size_t n = 36; n <= 48; ++n) {
        std::vector<uint8_t> prefix(mono.begin(), mono.begin() + n);
        AudioFileData d;
        ParseWaveFile(prefix.data(), n, d);
        EXPECT_EQ(d.frames, n > 44 ? (n - 44) / 2 : 0u) << n;
    }
}

TEST(AudioFile, FilesThatCannotBeReadAndTheExtensionCase)
{
    AudioFileData d;
    EXPECT_EQ(LoadAudioFile(FixturePath("missing.wav").c_str(), d), 0);
    EXPECT_EQ(LoadAudioFile(nullptr, d), 0);
    EXPECT_EQ(LoadAudioFile(AUDIOFILES_FIXTURE_DIR, d), 0); // a folder
    // ".MP3" in capitals is taken for a WAV, which it is not.
    EXPECT_EQ(LoadAudioFile(FixturePath("capital.MP3").c_str(), d), 0);
    EXPECT_TRUE(d.samples.empty());
    EXPECT_EQ(LoadAudioFile(FixturePath("cbr.mp3").c_str(), d), 1);
    EXPECT_GT(d.frames, 0u);
}

TEST(AudioFile, Mp3DecodesToItsSourceAtEveryRateModeAndBitRate)
{
    struct Case {
        const char* mp3;
        const char* wav;
        double rate;
        double maxError; // error energy relative to the source
    } cases[] = {{"cbr.mp3", "cbr.wav", 44100, 0.01},
                 {"cbr48.mp3", "cbr48.wav", 48000, 0.01},
                 {"mono.mp3", "mono.wav", 44100, 0.01},
                 {"vbr.mp3", "vbr.wav", 44100, 0.05}};
    for (const Case& k : cases) {
        AudioFileData mp3, wav;
        ASSERT_EQ(LoadAudioFile(FixturePath(k.mp3).c_str(), mp3), 1) << k.mp3;
        ASSERT_EQ(LoadAudioFile(FixturePath(k.wav).c_str(), wav), 1) << k.wav;
        EXPECT_TRUE(mp3.stereo) << k.mp3;
        ASSERT_EQ(mp3.samples.size(), (size_t)mp3.frames * 2) << k.mp3;
        // Whole frames of 1152, covering the source plus the encoder's delay and padding.
        EXPECT_EQ(mp3.frames % 1152, 0u) << k.mp3;
        EXPECT_GE(mp3.frames, wav.frames) << k.mp3;
        EXPECT_LE(mp3.frames, wav.frames + 3 * 1152) << k.mp3;
        int delay;
        double ratio;
        Align(mp3, wav, &delay, &ratio);
        EXPECT_GT(delay, 0) << k.mp3;
        EXPECT_LT(delay, 2399) << k.mp3;
        EXPECT_LT(ratio, k.maxError) << k.mp3;
        // The channels keep their order; the last second still holds the tone (nothing was cut).
        size_t end = mp3.frames - 3 * 1152;
        size_t start = end - (size_t)k.rate;
        EXPECT_NEAR(Frequency(mp3.samples, 2, 0, start, end, k.rate), 440.0, 3.0) << k.mp3;
        double right = wav.stereo ? 660.0 : 440.0;
        EXPECT_NEAR(Frequency(mp3.samples, 2, 1, start, end, k.rate), right, 3.0) << k.mp3;
        if (!wav.stereo) {
            bool same = true;
            for (size_t i = 0; i < mp3.frames && same; ++i)
                same = mp3.samples[2 * i] == mp3.samples[2 * i + 1];
            EXPECT_TRUE(same) << k.mp3;
        }
    }
}

TEST(AudioFile, VariableBitRateIsNotCutAtTheFirstFrameEstimate)
{
    std::vector<uint8_t> b = Fixture("vbr.mp3");
    AudioFileData d;
    ASSERT_EQ(DecodeMp3File(b.data(), b.size(), d), 1);
    // The first frame's bit rate (256 kbit/s) would promise less than half the file.
    double estimate = (double)b.size() / 256000.0 * 8.0 * 44100.0;
    EXPECT_GT(d.frames, 2.5 * estimate);
    EXPECT_GE(d.frames, 4u * 44100u);
}

// The byte length of the MPEG-1 layer III frame whose header starts at p (0 when none).
size_t FrameLength(const uint8_t* p)
{
    static const int rates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int sampleRates[] = {44100, 48000, 32000, 0};
    if (p[0] != 0xFF || (p[1] & 0xFE) != 0xFA)
        return 0;
    int bitrate = rates[p[2] >> 4] * 1000, rate = sampleRates[(p[2] >> 2) & 3];
    if (!bitrate || !rate)
        return 0;
    return (size_t)(144 * bitrate / rate + ((p[2] >> 1) & 1));
}

TEST(AudioFile, IdenticalFramesGiveIdenticalSamples)
{
    // Frames made without the bit reservoir stand alone; one repeated ten times decodes to the
    // same samples from the third on (the first two fill the decoder's overlap), dither included.
    std::vector<uint8_t> b = Fixture("nores.mp3");
    size_t pos = 0;
    for (int i = 0; i < 8; ++i) {
        size_t n = FrameLength(b.data() + pos);
        ASSERT_GT(n, 0u);
        pos += n;
    }
    size_t n = FrameLength(b.data() + pos);
    ASSERT_GT(n, 0u);
    std::vector<uint8_t> repeated;
    for (int i = 0; i < 10; ++i)
        repeated.insert(repeated.end(), b.begin() + pos, b.begin() + pos + n);
    AudioFileData d;
    DecodeMp3File(repeated.data(), repeated.size(), d);
    ASSERT_EQ(d.frames, 10u * 1152u);
    const int16_t* third = d.samples.data() + 2 * 2304;
    for (int f = 3; f < 10; ++f)
        EXPECT_EQ(std::memcmp(third, d.samples.data() + 2 * 1152 * f, 1152 * 4), 0) << f;
}

TEST(AudioFile, Mp3EndingExactlyWhereTheInputBufferEndsKeepsItsLastFrame)
{
    // 128 kbit/s at 48 kHz: frames of 384 bytes, so 120 of them fill the input buffer exactly.
    std::vector<uint8_t> b = Fixture("cbr48.mp3");
    ASSERT_EQ(FrameLength(b.data()), 384u);
    ASSERT_GE(b.size(), kMp3InputSize);
    b.resize(kMp3InputSize);
    AudioFileData d;
    DecodeMp3File(b.data(), b.size(), d);
    EXPECT_EQ(d.frames, 120u * 1152u);
    // Twice the buffer: the second refill ends the file exactly too.
    b = Fixture("cbr48.mp3");
    ASSERT_GE(b.size(), 2 * kMp3InputSize - 384);
    b.resize(2 * kMp3InputSize - 384);
    DecodeMp3File(b.data(), b.size(), d);
    EXPECT_EQ(d.frames, 239u * 1152u);
}

// An ID3v2 tag of the given payload size (syncsafe size field), filled like a compressed picture.
std::vector<uint8_t> Id3Tag(uint32_t payload, uint8_t flags = 0)
{
    std::vector<uint8_t> t = {'I',
                              'D',
                              '3',
                              3,
                              0,
                              flags,
                              (uint8_t)((payload >> 21) & 0x7F),
                              (uint8_t)((payload >> 14) & 0x7F),
                              (uint8_t)((payload >> 7) & 0x7F),
                              (uint8_t)(payload & 0x7F)};
    uint32_t r = 99;
    for (uint32_t i = 0; i < payload + (flags & 0x10 ? 10u : 0u); ++i) {
        r = r * 1664525u + 1013904223u;
        t.push_back((uint8_t)(r >> 24));
    }
    return t;
}

TEST(AudioFile, Mp3BehindAPictureTagDecodesAsWithoutIt)
{
    std::vector<uint8_t> b = Fixture("cbr.mp3");
    AudioFileData plain, tagged;
    DecodeMp3File(b.data(), b.size(), plain);
    std::vector<uint8_t> image = Id3Tag(300000);
    std::vector<uint8_t> second = Id3Tag(5000, 0x10);
    image.insert(image.end(), second.begin(), second.end());
    image.insert(image.end(), b.begin(), b.end());
    EXPECT_EQ(Mp3LeadingTagsLength(image.data(), image.size()), 300010u + 5020u);
    DecodeMp3File(image.data(), image.size(), tagged);
    EXPECT_EQ(tagged.frames, plain.frames);
    EXPECT_TRUE(tagged.samples == plain.samples);
    // A real tag with a picture, which has false frame headers inside.
    AudioFileData withPicture, without;
    ASSERT_EQ(LoadAudioFile(FixturePath("tagged.mp3").c_str(), withPicture), 1);
    ASSERT_EQ(LoadAudioFile(FixturePath("plain.mp3").c_str(), without), 1);
    EXPECT_EQ(withPicture.frames, without.frames);
    EXPECT_TRUE(withPicture.samples == without.samples);

    // Tags that are not whole or not well-formed are left to the decoder.
    std::vector<uint8_t> cut = Id3Tag(1000);
    cut.resize(500);
    std::vector<uint8_t> bad = Id3Tag(1000);
    bad[7] = 0x80;
    EXPECT_EQ(Mp3LeadingTagsLength(cut.data(), cut.size()), 0u);
    EXPECT_EQ(Mp3LeadingTagsLength(bad.data(), bad.size()), 0u);
    EXPECT_EQ(Mp3LeadingTagsLength(b.data(), b.size()), 0u);
    EXPECT_EQ(Mp3LeadingTagsLength(nullptr, 100), 0u);
}

TEST(AudioFile, Mp3WithoutFramesGivesNoBlock)
{
    std::vector<uint8_t> junk(5000, 0x5A);
    AudioFileData d;
    EXPECT_EQ(DecodeMp3File(junk.data(), junk.size(), d), 1);
    EXPECT_TRUE(d.samples.empty());
    EXPECT_EQ(d.frames, 0u);
    EXPECT_TRUE(d.stereo);
    EXPECT_EQ(DecodeMp3File(nullptr, 0, d), 1);
    EXPECT_TRUE(d.samples.empty());
    // A damaged middle is skipped; what is around it still decodes.
    std::vector<uint8_t> b = Fixture("cbr.mp3");
    for (size_t i = 8000; i < 9000; ++i)
        b[i] = (uint8_t)(i * 37);
    DecodeMp3File(b.data(), b.size(), d);
    EXPECT_GT(d.frames, 60u * 1152u);
}

TEST(Mp3Reader, AsksForInputFirstAndEndsWhenTheLastInputIsUsed)
{
    std::vector<uint8_t> in(kMp3InputSize + MAD_BUFFER_GUARD), out(kMp3OutputSize);
    CMp3Reader r;
    r.Init(out.data());
    Mp3DecodeStatus st;
    EXPECT_EQ(r.DecodeFrame(in.data(), out.data(), st), CMp3Reader::kNeedInput);
    EXPECT_EQ(st.readSize, kMp3InputSize);
    EXPECT_EQ(st.bufferEnd, nullptr);
    st.readSize = 0;
    st.atEnd = 1;
    EXPECT_EQ(r.DecodeFrame(in.data(), out.data(), st), CMp3Reader::kEnd);
    EXPECT_EQ(r.frameCount, 0u);
    r.Finish();
}

} // namespace
