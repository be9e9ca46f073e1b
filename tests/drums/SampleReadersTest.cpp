// The WAV, AIFF and MP3 readers on files made by sox and lame, and on hand-made bad files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "plugins/readers/SampleReaders.h"
#include "tests/drums/DrumTestUtil.h"
#include "tests/drums/WavBytes.h"

namespace {

std::vector<uint8_t> Fixture(const char* name)
{
    std::vector<uint8_t> b = ReadFileBytes(std::string(DRUMS_FIXTURE_DIR) + "/" + name);
    EXPECT_FALSE(b.empty()) << name;
    return b;
}

// Frequency by rising zero crossings over the samples [from, to).
double Frequency(const std::vector<int16_t>& s, size_t from, size_t to, double rate = 44100.0)
{
    int crossings = 0;
    size_t first = 0, last = 0;
    for (size_t i = from + 1; i < to && i < s.size(); ++i) {
        if (s[i - 1] < 0 && s[i] >= 0) {
            if (crossings == 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (double)(last - first) : 0.0;
}

int Peak(const std::vector<int16_t>& s)
{
    int m = 0;
    for (int16_t v : s)
        m = std::max(m, std::abs((int)v));
    return m;
}

TEST(SampleReaders, FixturesLoadToTheirLengths)
{
    struct Case {
        const char* file;
        bool aiff;
    } cases[] = {{"w8c1.wav", false},  {"w8c2.wav", false},  {"w16c1.wav", false},    {"w16c2.wav", false},
                 {"w24c1.wav", false}, {"w24c2.wav", false}, {"a8c2.aiff", true},     {"a16c1.aiff", true},
                 {"a16c2.aiff", true}, {"a24c2.aiff", true}, {"a16c1comt.aiff", true}};
    for (const Case& k : cases) {
        std::vector<uint8_t> b = Fixture(k.file);
        std::vector<int16_t> s;
        bool ok = k.aiff ? ReadAiffMono(b.data(), b.size(), s) : ReadWavMono(b.data(), b.size(), s);
        ASSERT_TRUE(ok) << k.file;
        EXPECT_EQ(s.size(), 4410u) << k.file;
        // Half scale, 440 Hz, whatever the depth.
        EXPECT_NEAR(Peak(s), 16384, 400) << k.file;
        EXPECT_NEAR(Frequency(s, 0, s.size()), 440.0, 5.0) << k.file;
    }
}

TEST(SampleReaders, StereoMixAndHandMadeWavs)
{
    EXPECT_EQ(MixToMono(16384, 16384), 16383);
    EXPECT_EQ(MixToMono(32767, 32767), 32766);
    EXPECT_EQ(MixToMono(-32768, -32768), -32767);
    EXPECT_EQ(MixToMono(-1, 0), 0);

    std::vector<int16_t> s;
    std::vector<uint8_t> stereo = MakeWav({16384, 16384, 100, -100}, 2);
    ASSERT_TRUE(ReadWavMono(stereo.data(), stereo.size(), s));
    EXPECT_EQ(s, (std::vector<int16_t>{16383, 0}));

    // The format chunk must come first.
    std::vector<uint8_t> moved = stereo;
    std::memcpy(&moved[12], "LIST", 4);
    EXPECT_FALSE(ReadWavMono(moved.data(), moved.size(), s));
    // Not PCM.
    std::vector<uint8_t> adpcm = stereo;
    adpcm[20] = 2;
    EXPECT_FALSE(ReadWavMono(adpcm.data(), adpcm.size(), s));
    // No data chunk: an empty sample.
    std::vector<uint8_t> nodata(stereo.begin(), stereo.begin() + 36);
    EXPECT_TRUE(ReadWavMono(nodata.data(), nodata.size(), s));
    EXPECT_TRUE(s.empty());
    // A data size beyond the file is cut to the bytes there.
    std::vector<uint8_t> longer = MakeWav({1, 2, 3, 4, 5}, 1);
    longer[40] = 0xFF, longer[41] = 0xFF, longer[42] = 0xFF, longer[43] = 0xFF;
    ASSERT_TRUE(ReadWavMono(longer.data(), longer.size(), s));
    EXPECT_EQ(s, (std::vector<int16_t>{1, 2, 3, 4, 5}));
    // Shorter than the header fields, and nothing at all.
    for (size_t n : {0u, 12u, 23u})
        EXPECT_FALSE(ReadWavMono(stereo.data(), n, s)) << n;
    EXPECT_FALSE(ReadWavMono(nullptr, 100, s));
}

// A file, whether the reader takes it, and the samples it reads (none when refused).
struct FileCase {
    const char* name;
    std::vector<uint8_t> file;
    bool ok;
    std::vector<int16_t> samples;
};

void ExpectReads(bool (*read)(const uint8_t*, size_t, std::vector<int16_t>&),
                 const std::vector<FileCase>& cases)
{
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> s = {7};
        EXPECT_EQ(read(c.file.data(), c.file.size(), s), c.ok);
        EXPECT_EQ(s, c.samples);
    }
}

// WAV files whose chunks the reader must walk by their sizes and pad bytes: the sound is the
// samples of the data chunk, whatever comes before it; a list that breaks off before the data,
// or a format chunk too short for its fields, is refused.
TEST(SampleReaders, WavChunkListsAreWalked)
{
    using namespace wavbytes;
    const std::vector<int16_t> sound = {1000, -2000, 3000, -4000, 5000};
    const std::vector<uint8_t> fmt = Chunk("fmt ", FmtBody(1, 1, 16)),
                               data = Chunk("data", Pcm16Bytes(sound));
    std::vector<uint8_t> info = Text("INFO");
    for (const std::vector<uint8_t>& c : {Chunk("ICMT", Text("metadata")), Chunk("ISFT", Text("odd"))})
        info.insert(info.end(), c.begin(), c.end());
    const std::vector<uint8_t> inner = {'d', 'a', 't', 'a', 4, 0, 0, 0, 0x11, 0x11, 0x22, 0x22};
    std::vector<uint8_t> broken = Form("WAVE", {fmt, Chunk("LIST", info), data});
    broken[40] = 0xF0, broken[41] = 0xFF, broken[42] = 0xFF, broken[43] = 0x7F; // LIST past the end
    std::vector<uint8_t> shortFmt = FmtBody(1, 1, 16);
    shortFmt.resize(14);
    ExpectReads(
        ReadWavMono,
        {
            {"LIST/INFO holding \"metadata\" before the data", Form("WAVE", {fmt, Chunk("LIST", info), data}),
             true, sound},
            {"\"data\" at an even offset inside another chunk",
             Form("WAVE", {fmt, Chunk("JUNK", inner), data}), true, sound},
            {"an odd chunk and its pad byte", Form("WAVE", {fmt, Chunk("note", Text("odd")), data}), true,
             sound},
            {"an odd chunk without its pad byte",
             Form("WAVE", {fmt, Chunk("note", Text("odd"), false, false), data}), true, sound},
            {"a chunk before the format chunk",
             Form("WAVE", {Chunk("JUNK", std::vector<uint8_t>(28)), fmt, data}), true, sound},
            {"an odd data chunk", Form("WAVE", {fmt, Chunk("data", {0x10, 0x27, 0x99})}), true, {10000}},
            {"a chunk running past the end before the data", broken, false, {}},
            {"a format chunk of 14 bytes", Form("WAVE", {Chunk("fmt ", shortFmt), data}), false, {}},
            {"no data chunk after a padded chunk", Form("WAVE", {fmt, Chunk("note", Text("odd"))}), true, {}},
        });
}

std::vector<uint8_t> Aiff(uint32_t ssndOffset, int comms, uint32_t ssndSize)
{
    std::vector<uint8_t> b;
    auto be32 = [&b](uint32_t v) {
        for (int i = 3; i >= 0; --i)
            b.push_back((uint8_t)(v >> (8 * i)));
    };
    auto tag = [&b](const char* t) {
        for (int i = 0; i < 4; ++i)
            b.push_back((uint8_t)t[i]);
    };
    tag("FORM");
    be32(100);
    tag("AIFF");
    for (int i = 0; i < comms; ++i) {
        tag("COMM");
        be32(18);
        b.insert(b.end(), {0, 1, 0, 0, 0, 3, 0, 16, 0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});
    }
    tag("SSND");
    be32(ssndSize);
    be32(ssndOffset);
    be32(0);
    b.insert(b.end(), {0x12, 0x34, 0xFF, 0xFE, 0x00, 0x01});
    return b;
}

TEST(SampleReaders, HandMadeAiffs)
{
    std::vector<int16_t> s;
    std::vector<uint8_t> good = Aiff(0, 1, 14);
    ASSERT_TRUE(ReadAiffMono(good.data(), good.size(), s));
    EXPECT_EQ(s, (std::vector<int16_t>{0x1234, -2, 1}));
    std::vector<uint8_t> two = Aiff(0, 2, 14);
    EXPECT_TRUE(ReadAiffMono(two.data(), two.size(), s));
    // Offset field not 0; no COMM; sizes beyond the file are cut; truncated chunk headers.
    std::vector<uint8_t> offset = Aiff(4, 1, 14);
    EXPECT_FALSE(ReadAiffMono(offset.data(), offset.size(), s));
    std::vector<uint8_t> nocomm = Aiff(0, 0, 14);
    EXPECT_FALSE(ReadAiffMono(nocomm.data(), nocomm.size(), s));
    std::vector<uint8_t> huge = Aiff(0, 1, 0xFFFFFFF0u);
    ASSERT_TRUE(ReadAiffMono(huge.data(), huge.size(), s));
    EXPECT_EQ(s.size(), 3u);
    for (size_t n : {8u, 20u, 40u, 50u})
        EXPECT_FALSE(ReadAiffMono(good.data(), n, s)) << n;
    std::vector<uint8_t> negative = good;
    negative[4] = 0x80;
    EXPECT_FALSE(ReadAiffMono(negative.data(), negative.size(), s));
    // More than two channels would be read as noise.
    std::vector<uint8_t> three = good;
    three[21] = 3;
    EXPECT_FALSE(ReadAiffMono(three.data(), three.size(), s));
}

// AIFF chunks in any order: comments, names and annotations (odd ones padded), the sound data
// before the common chunk; the sound is read by the common chunk wherever it stands.
TEST(SampleReaders, AiffChunksComeInAnyOrder)
{
    using namespace wavbytes;
    const std::vector<int16_t> sound = {0x1234, -2, 1, -300};
    auto comm = [](uint16_t channels) { return Chunk("COMM", CommBody(channels, 4 / channels), true); };
    const std::vector<uint8_t> ssnd = Chunk("SSND", SsndBody(sound), true);
    std::vector<uint8_t> comt = {0, 1, 0xE7, 0x4A, 0x92, 0x17, 0, 0, 0, 16};
    const std::vector<uint8_t> soxText = Text("Processed by SoX");
    comt.insert(comt.end(), soxText.begin(), soxText.end());
    const std::vector<uint8_t> name = Chunk("NAME", Text("kick"), true),
                               anno = Chunk("ANNO", Text("odd"), true);
    std::vector<uint8_t> broken = Form("AIFF", {anno, comm(1), ssnd});
    broken[16] = 0x7F; // ANNO runs past the end
    ExpectReads(ReadAiffMono,
                {
                    {"a comment before the common chunk",
                     Form("AIFF", {Chunk("COMT", comt, true), comm(1), ssnd}), true, sound},
                    {"name, annotation and sound before the common chunk",
                     Form("AIFF", {name, anno, ssnd, comm(1)}), true, sound},
                    {"stereo told after the sound",
                     Form("AIFF", {ssnd, anno, comm(2)}),
                     true,
                     {MixToMono(0x1234, -2), MixToMono(1, -300)}},
                    {"an odd annotation without its pad byte",
                     Form("AIFF", {Chunk("ANNO", Text("odd"), true, false), comm(1), ssnd}), true, sound},
                    {"a chunk running past the end before the common chunk", broken, false, {}},
                    {"no sound chunk", Form("AIFF", {name, comm(1), anno}), false, {}},
                });
}

class CountingProgress : public Mp3Progress {
  public:
    std::vector<int> shown;
    void Show(int dots) override { shown.push_back(dots); }
};

TEST(SampleReaders, Mp3LengthIsTheFirstFrameEstimate)
{
    struct Case {
        const char* file;
        double bitrate, rate, freq;
    } cases[] = {{"m128.mp3", 128000, 44100, 440}, {"m32mono.mp3", 32000, 22050, 440}};
    for (const Case& k : cases) {
        std::vector<uint8_t> b = Fixture(k.file);
        CountingProgress progress;
        std::vector<int16_t> stereo;
        ASSERT_TRUE(DecodeMp3Stereo(b.data(), b.size(), stereo, &progress));
        // The estimate, or the decoded frames where they are a little more (whole output blocks).
        size_t frames = (size_t)((double)b.size() / k.bitrate * 8.0 * k.rate);
        EXPECT_GE(stereo.size(), 2 * frames) << k.file;
        EXPECT_LE(stereo.size(), 2 * (frames + 2304)) << k.file;
        // Left and right carry the same sine (a mono file is written twice).
        std::vector<int16_t> left(stereo.size() / 2);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = stereo[2 * i];
        EXPECT_NEAR(Frequency(left, left.size() / 4, left.size() / 2, k.rate), k.freq, 5.0) << k.file;
        EXPECT_NEAR(Peak(left), 16384, 1500) << k.file;
        // Dots rise, at most 49, each shown once.
        ASSERT_FALSE(progress.shown.empty());
        EXPECT_LE(progress.shown.back(), 49);
        for (size_t i = 1; i < progress.shown.size(); ++i)
            EXPECT_GT(progress.shown[i], progress.shown[i - 1]);

        std::vector<int16_t> mono;
        ASSERT_TRUE(LoadMp3Mono(b.data(), b.size(), mono, nullptr));
        EXPECT_EQ(mono.size(), stereo.size() / 2);
    }
    // Nothing decodable: refused, like a WAV or AIFF the readers cannot read.
    std::vector<int16_t> s;
    std::vector<uint8_t> junk(5000, 0x55);
    EXPECT_FALSE(DecodeMp3Stereo(junk.data(), junk.size(), s, nullptr));
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(LoadMp3Mono(junk.data(), junk.size(), s, nullptr));
    EXPECT_FALSE(DecodeMp3Stereo(nullptr, 0, s, nullptr));
}

TEST(SampleReaders, Mp3LongerThanItsFirstFrameSaysGrows)
{
    // 0.1 s at 320 kbit/s, then 1 s at 128 kbit/s: the first frame's estimate is far too short.
    std::vector<uint8_t> b = Fixture("mixed.mp3");
    std::vector<int16_t> s;
    ASSERT_TRUE(DecodeMp3Stereo(b.data(), b.size(), s, nullptr));
    size_t estimate = (size_t)((double)b.size() / 320000.0 * 8.0 * 44100.0);
    EXPECT_LT(estimate, 30000u);
    EXPECT_GT(s.size() / 2, 44100u + 4410u);
    EXPECT_EQ(s.size() % 2, 0u);

    // Fewer frames than estimated: the estimate holds and the rest stays silent.
    std::vector<uint8_t> padded = Fixture("m128.mp3");
    padded.resize(padded.size() + 16000, 0);
    ASSERT_TRUE(DecodeMp3Stereo(padded.data(), padded.size(), s, nullptr));
    size_t frames = (size_t)((double)padded.size() / 128000.0 * 8.0 * 44100.0);
    ASSERT_EQ(s.size(), 2 * frames);
    EXPECT_EQ(s[s.size() - 1], 0);
    EXPECT_EQ(s[s.size() - 20000], 0);
}

TEST(SampleReaders, ProgressTextAndReaderChoice)
{
    char text[300];
    FormatMp3Progress("C:\\a.mp3", 3, text, sizeof text);
    EXPECT_STREQ(text, "LOADING:\r\nC:\\a.mp3\r\n...");
    FormatMp3Progress("x", 80, text, sizeof text);
    EXPECT_EQ(std::string(text), "LOADING:\r\nx\r\n" + std::string(49, '.'));
    FormatMp3Progress(std::string(400, 'p').c_str(), 10, text, 40);
    EXPECT_EQ(std::strlen(text), 39u);

    struct Case {
        const char* path;
        SampleKind kind;
    } cases[] = {{"a.mp3", SampleKind::Mp3},         {"C:\\B.MP3", SampleKind::Mp3},
                 {"x.aif", SampleKind::Aiff},        {"x.AIFF", SampleKind::Aiff},
                 {"x.Wav", SampleKind::Wav},         {".mp3", SampleKind::Unknown},
                 {"x.wav.bak", SampleKind::Unknown}, {"", SampleKind::Unknown}};
    for (const Case& k : cases)
        EXPECT_EQ(SampleKindOfPath(k.path), k.kind) << k.path;
}

} // namespace
