// The sixteen factory sounds as drumgen makes them, measured: format, level, pitch and decay.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "plugins/readers/SampleReaders.h"
#include "tests/drums/DrumTestUtil.h"

namespace {

constexpr double kRate = 44100.0;

struct Sound {
    std::string name;
    std::vector<int16_t> s;
    double Seconds() const { return s.size() / kRate; }
    // Peak level, 0..1.
    double Peak(double from = 0, double to = 1e9) const
    {
        // Dividing by 32768 maps the lowest sample, -32768, to exactly 1.0.
        double m = 0;
        for (size_t i = At(from); i < At(to); ++i)
            m = std::fmax(m, std::fabs(s[i] / 32768.0));
        return m;
    }
    double Rms(double from, double to) const
    {
        double sum = 0;
        size_t a = At(from), b = At(to);
        for (size_t i = a; i < b; ++i)
            sum += (s[i] / 32768.0) * (s[i] / 32768.0);
        // An empty range, such as a window wholly past the end, gives 0 instead of a division by
        // zero.
        return b > a ? std::sqrt(sum / (double)(b - a)) : 0.0;
    }
    // Rising zero crossings per second between two times.
    double Crossings(double from, double to) const
    {
        int n = 0;
        // Starts one sample late because each step looks back at s[i - 1].
        for (size_t i = At(from) + 1; i < At(to); ++i)
            if (s[i - 1] < 0 && s[i] >= 0)
                ++n;
        // Divides by the time asked for, not the time clamped by At, so a window reaching past the
        // end reads low. A shorter window is also coarser: over 0.05 s one crossing counts for 20
        // Hz.
        return n / (to - from);
    }
    // Clamps to 0..size, so Peak's default end of 1e9 means the whole sound and the loops stay
    // inside the samples. For example, 0.01 s is index 441.
    size_t At(double t) const { return (size_t)std::fmin((double)s.size(), std::fmax(0.0, t * kRate)); }
};

// The checks here are EXPECTs, so a bad file is reported with its path and the remaining sounds
// are still loaded.
Sound Load(int index)
{
    Sound snd;
    snd.name = kDrumFactoryNames[index];
    std::string path =
        std::string(DRUMS_GEN_DIR) + "/drum" + std::to_string(kDrumFirstWaveResource + index) + ".wav";
    std::vector<uint8_t> b = ReadFileBytes(path);
    PcmLayout layout;
    EXPECT_TRUE(IsWaveData(b.data(), b.size())) << path;
    EXPECT_TRUE(ParseWavLayout(b.data(), b.size(), layout)) << path;
    EXPECT_EQ(layout.formatTag, 1);
    EXPECT_EQ(layout.channels, 1);
    EXPECT_EQ(layout.bitsPerSample, 16);
    // The sample rate is little-endian from byte 24: 0x44 + 0xAC * 256 = 44100. The size test
    // comes first so that a short file yields 0 and fails the check without being read past its
    // end.
    EXPECT_EQ(b.size() >= 28 ? (uint32_t)b[24] | (uint32_t)b[25] << 8 | (uint32_t)b[26] << 16 : 0u, 44100u);
    EXPECT_TRUE(ReadWavMono(b.data(), b.size(), snd.s));
    return snd;
}

// The order must follow kDrumFactoryNames and the resource numbers, because Load uses one index
// for both and the tests pick sounds by these constants.
enum {
    kKick,
    kKick2,
    kSnare1,
    kSnare2,
    kTom1,
    kTom2,
    kClaps,
    kBongo1,
    kBongo2,
    kBongo3,
    kCrash1,
    kCrash2,
    kRide,
    kHatsOpen,
    kHatsClose,
    kBlock
};

// The sounds are loaded once for the whole suite and shared, so a test that wants to alter one
// must work on a copy.
class FactorySounds : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        for (int i = 0; i < kDrumFactorySounds; ++i)
            sounds[i] = Load(i);
    }
    static Sound sounds[kDrumFactorySounds];
};
Sound FactorySounds::sounds[kDrumFactorySounds];

TEST_F(FactorySounds, LoudOneShotsThatDecayToSilence)
{
    for (const Sound& s : sounds) {
        EXPECT_GT(s.Peak(), 0.6) << s.name;
        EXPECT_LT(s.Peak(), 0.99) << s.name;
        EXPECT_GT(s.Seconds(), 0.1) << s.name;
        EXPECT_LT(s.Seconds(), 2.5) << s.name;
        // Attack at the start, the last tenth at least 30 dB below the first, silent at the end.
        double len = s.Seconds();
        EXPECT_GT(s.Peak(0, 0.05), 0.3) << s.name;
        // An amplitude ratio of 30 is 20 * log10(30), about 29.5 dB.
        EXPECT_LT(s.Rms(0.9 * len, len), s.Rms(0, 0.1 * len) / 30.0) << s.name;
        // 40 of 32768 is about -58 dB, low enough for the sound to stop without a click.
        EXPECT_LT(std::abs(s.s.back()), 40) << s.name;
    }
}

TEST_F(FactorySounds, KicksAndTomsDropInPitch)
{
    struct Case {
        int sound;
        double lowFrom, lowTo; // where the settled pitch is measured
        double maxLow;
    } cases[] = {
        {kKick, 0.12, 0.30, 70}, {kKick2, 0.10, 0.25, 80}, {kTom1, 0.25, 0.45, 160}, {kTom2, 0.25, 0.5, 110}};
    for (const Case& k : cases) {
        const Sound& s = sounds[k.sound];
        // The early window is only 28 ms, so one crossing there counts for about 36 Hz; the late
        // windows last 0.15 to 0.25 s and resolve 4 to 7 Hz.
        double early = s.Crossings(0.002, 0.03), late = s.Crossings(k.lowFrom, k.lowTo);
        EXPECT_GT(early, 1.3 * late) << s.name << " " << early << " " << late;
        EXPECT_LT(late, k.maxLow) << s.name;
        EXPECT_GT(late, 30) << s.name;
    }
    EXPECT_GT(sounds[kTom1].Crossings(0.25, 0.45), sounds[kTom2].Crossings(0.25, 0.45));
}

TEST_F(FactorySounds, SnaresAndClapsAreNoiseWithBody)
{
    for (int i : {kSnare1, kSnare2, kClaps}) {
        const Sound& s = sounds[i];
        // Noise: far more crossings than any drum tone.
        EXPECT_GT(s.Crossings(0.03, 0.08), 1000) << s.name;
    }
    // The snares' tone: low-pass the start and find the drum head's pitch.
    for (int i : {kSnare1, kSnare2}) {
        const Sound& s = sounds[i];
        // Filtered as a copy, since the other tests read the shared sound.
        Sound low = s;
        // One-pole low-pass at 400 Hz: a = 1 - exp(-0.057), about 0.055, so each step moves y by
        // 5.5% of its distance to the input. That takes out most of the noise crossings and leaves
        // those of the tone.
        double y = 0, a = 1.0 - std::exp(-2.0 * 3.14159265 * 400.0 / kRate);
        for (int16_t& v : low.s)
            v = (int16_t)(y += a * (v - y));
        // Over 40 ms each crossing counts for 25 Hz, so the limits below allow a range of several
        // crossings.
        double f = low.Crossings(0.01, 0.05);
        EXPECT_GT(f, 150) << s.name;
        EXPECT_LT(f, 400) << s.name;
    }
    // The clap's bursts: the level falls and rises again in its first 40 ms.
    const Sound& c = sounds[kClaps];
    // Compares 11 to 14 ms with the quieter gap at 7 to 10 ms; a plain decay would make the later
    // window the weaker one.
    EXPECT_GT(c.Rms(0.011, 0.014), 2.0 * c.Rms(0.007, 0.010));
}

TEST_F(FactorySounds, BongosBlockCymbalsAndHats)
{
    // All three use the same 50 ms window, so the strict order below needs at least one crossing,
    // 20 Hz, between neighbours.
    double b1 = sounds[kBongo1].Crossings(0.01, 0.06), b2 = sounds[kBongo2].Crossings(0.01, 0.06),
           b3 = sounds[kBongo3].Crossings(0.01, 0.06);
    EXPECT_GT(b1, b2);
    EXPECT_GT(b2, b3);
    EXPECT_GT(b3, 180);
    EXPECT_LT(b1, 600);
    double block = sounds[kBlock].Crossings(0.0, 0.03);
    // In 30 ms this takes at least 22 crossings, as 21 give just 700.
    EXPECT_GT(block, 700);
    EXPECT_LT(sounds[kBlock].Seconds(), 0.2);
    // Cymbals ring long and bright; hats are bright, the closed one short.
    for (int i : {kCrash1, kCrash2, kRide}) {
        EXPECT_GE(sounds[i].Seconds(), 1.5) << sounds[i].name;
        // Half a second in, the level must still be above a twentieth of the start, about -26 dB.
        EXPECT_GT(sounds[i].Rms(0.5, 0.6), sounds[i].Rms(0, 0.1) / 20.0) << sounds[i].name;
        EXPECT_GT(sounds[i].Crossings(0.05, 0.3), 2500) << sounds[i].name;
    }
    for (int i : {kHatsOpen, kHatsClose})
        EXPECT_GT(sounds[i].Crossings(0.0, 0.05), 4000) << sounds[i].name;
    EXPECT_LT(sounds[kHatsClose].Seconds(), 0.2);
    // The open hat is measured later than the closed one, which makes the test stricter for it. If
    // the closed hat ended before 0.1 s its Rms would be 0, and any level left in the open one
    // would pass.
    EXPECT_GT(sounds[kHatsOpen].Rms(0.15, 0.2), 10.0 * sounds[kHatsClose].Rms(0.1, 0.11));
}

} // namespace
