// The FFT against a plain DFT, the onset detector's values and its detections on click trains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "host/engine/OnsetDetector.h"

namespace {

// Pseudo-random source with a fixed seed, so each new instance repeats the same sequence and a
// failure can be reproduced.
struct Lcg {
    uint32_t s = 12345;
    float Next() // -1..1
    {
        s = s * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23 give 0 up to just under 2, so the result includes -1 but
        // never reaches 1.
        return (float)((double)(s >> 8) / 8388608.0 - 1.0);
    }
};

TEST(OnsetDetector, Values)
{
    // The size is in bytes: 3 * 256 + 2 * 11 - 2 = 788 floats of 4 bytes make 3152.
    EXPECT_EQ(COnsetDetector::MemoryNeeded(256, 11), 3152u);
    EXPECT_EQ(COnsetDetector::MemoryNeeded(256, 11) / 4, 3u * 256 + 2 * 11 - 2);
    EXPECT_FLOAT_EQ(WrapPhase(4.0f), (float)(4.0 - 6.2831854820251465));
    EXPECT_NEAR(WrapPhase(4.0f), -2.2832f, 1e-4);
    // The wrapped range is open at the bottom and closed at the top: -pi comes back as +pi, while
    // values already inside stay bit for bit the same.
    EXPECT_EQ(WrapPhase(-3.1415927410125732f), 3.1415927410125732f);
    EXPECT_EQ(WrapPhase(3.0f), 3.0f);
    EXPECT_EQ(WrapPhase(-3.0f), -3.0f);
    // More than one turn may have to come off: 20 needs three, leaving about 1.15.
    EXPECT_NEAR(WrapPhase(20.0f), (float)(20.0 - 3 * 6.2831854820251465), 1e-5);
    EXPECT_NEAR(WrapPhase(-20.0f), (float)(-20.0 + 3 * 6.2831854820251465), 1e-5);
    EXPECT_EQ(BitReverse(1, 8), 128u);
    // Only the given number of low bits is mirrored: 6 is 110 in three bits and becomes 011, which
    // is 3. A width of zero gives 0.
    EXPECT_EQ(BitReverse(6, 3), 3u);
    EXPECT_EQ(BitReverse(5, 0), 0u);
    EXPECT_EQ(BitReverse(0x80000000u, 32), 1u);

    Lcg rng;
    for (uint32_t n : {0u, 1u, 2u, 11u, 64u}) {
        std::vector<float> a(n);
        // Rounding leaves at most 11 distinct values from -5 to 5, so the array of 64 must hold
        // duplicates.
        for (float& v : a)
            v = std::round(rng.Next() * 5.0f);
        std::vector<float> sorted = a;
        std::sort(sorted.begin(), sorted.end());
        SortFloats(a.data(), n);
        EXPECT_EQ(a, sorted) << n;
    }
}

TEST(RealFft, MatchesAPlainDftAndRoundTrips)
{
    const double pi = 3.14159265358979323846;
    Lcg rng;
    for (uint32_t n = 4; n <= 1024; n *= 2) {
        for (bool complexInput : {false, true}) {
            std::vector<float> re(n), im(n), outRe(n), outIm(n), backRe(n), backIm(n);
            for (uint32_t i = 0; i < n; ++i) {
                re[i] = rng.Next();
                im[i] = complexInput ? rng.Next() : 0.0f;
            }
            // Real input is passed as a null imaginary part; im holds zeros then, so the reference
            // sum below serves both cases.
            RealFft(n, false, re.data(), complexInput ? im.data() : nullptr, outRe.data(), outIm.data());
            double worst = 0.0;
            for (uint32_t k = 0; k < n; ++k) {
                std::complex<double> sum = 0.0;
                for (uint32_t j = 0; j < n; ++j)
                    sum += std::complex<double>(re[j], im[j]) * std::polar(1.0, -2.0 * pi * k * j / n);
                worst = std::max(worst, std::abs(sum - std::complex<double>(outRe[k], outIm[k])));
            }
            // The allowed error grows with the size, as each bin sums n terms: about 0.002 at n =
            // 1024.
            EXPECT_LT(worst, 2e-6 * n) << n;
            // The forward result is unscaled, so getting the input back requires the inverse to
            // include the division by n.
            RealFft(n, true, outRe.data(), outIm.data(), backRe.data(), backIm.data());
            for (uint32_t i = 0; i < n; ++i) {
                ASSERT_NEAR(backRe[i], re[i], 1e-5) << n << " " << i;
                ASSERT_NEAR(backIm[i], im[i], 1e-5) << n << " " << i;
            }
        }
    }
}

TEST(RealFft, ImpulseAndSizesItDoesNotTake)
{
    float re[4] = {1, 0, 0, 0}, outRe[16], outIm[16];
    RealFft(4, false, re, nullptr, outRe, outIm);
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(outRe[k], 1.0f);
        EXPECT_FLOAT_EQ(outIm[k], 0.0f);
    }
    float in[16] = {1, 2, 3};
    // Refused sizes must leave the outputs untouched, which the filler value 7 shows. A size of 1
    // is refused although it is a power of two.
    for (uint32_t n : {0u, 1u, 12u, 6u}) {
        std::fill(outRe, outRe + 16, 7.0f);
        std::fill(outIm, outIm + 16, 7.0f);
        RealFft(n, false, in, nullptr, outRe, outIm);
        EXPECT_TRUE(std::all_of(outRe, outRe + 16, [](float v) { return v == 7.0f; })) << n;
        EXPECT_TRUE(std::all_of(outIm, outIm + 16, [](float v) { return v == 7.0f; })) << n;
    }
    std::fill(outRe, outRe + 16, 7.0f);
    // Size 8 is accepted, so only the null pointer can stop each call. A transform that ran would
    // put 1 + 2 + 3 = 6 in bin 0 instead of the filler.
    RealFft(8, false, in, nullptr, outRe, nullptr);
    RealFft(8, false, nullptr, nullptr, outRe, outIm);
    EXPECT_EQ(outRe[0], 7.0f);
}

// A detector over a caller's buffer with guard values behind the part it may use.
struct Detector {
    explicit Detector(float rate = 44100.0f)
        : words(COnsetDetector::MemoryNeeded(256, 11) / 4), buffer(words + 64, 1234.5f)
    {
        d.Init(buffer.data(), 256, 11, rate);
    }
    bool GuardsIntact() const
    {
        return std::all_of(buffer.begin() + words, buffer.end(), [](float v) { return v == 1234.5f; });
    }
    // Must stay declared before buffer: members are initialised in declaration order, and the
    // buffer's size is computed from this count.
    size_t words;
    std::vector<float> buffer;
    COnsetDetector d;
};

// The half-complex frame of one block as the pattern detector feeds it: bins 40 to 79 only.
std::vector<float> DetectorFrame(const float* block)
{
    float re[256], im[256];
    RealFft(256, false, block, nullptr, re, im);
    std::vector<float> frame(256, 0.0f);
    for (int k = 40; k < 80; ++k) {
        frame[k] = re[k];
        // The imaginary part is mirrored from the end: bin 40 fills slots 40 and 216, bin 79 slots
        // 79 and 177.
        frame[256 - k] = im[k];
    }
    return frame;
}

TEST(OnsetDetector, InitLaysTheStateOutInTheCallersBuffer)
{
    Detector t;
    COnsetDetector& d = t.d;
    // Half of 256 less one: the bins strictly between DC and Nyquist.
    EXPECT_EQ(d.binCount, 127u);
    EXPECT_EQ((void*)d.currentFrame, (void*)t.buffer.data());
    EXPECT_EQ(d.peakProfile, t.buffer.data() + 256);
    EXPECT_EQ(d.odfHistory, d.peakProfile + 129);
    EXPECT_EQ(d.sortBuffer, d.odfHistory + 11);
    EXPECT_EQ(d.previousFrame, d.sortBuffer + 11);
    // The parts follow each other without gaps: 256 + 129 + 11 + 11 + 3 * 127 = 788 floats,
    // exactly the requested memory.
    EXPECT_EQ(d.previousFrame + 3 * 127, t.buffer.data() + t.words);
    // The buffer was filled with the guard value beforehand, so zeros here prove that Init clears
    // its whole part.
    EXPECT_TRUE(std::all_of(t.buffer.begin(), t.buffer.begin() + t.words, [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(t.GuardsIntact());
    // The constant is ln 0.1, so the factor, about 0.9933, falls to a tenth when applied for one
    // second in steps of 128 samples.
    EXPECT_EQ(d.relaxFactor, (float)std::exp(128 * -2.30258509 / 44100.0));
    EXPECT_FLOAT_EQ(d.odfScale, 231.70474243164062f / 4096.0f);
    EXPECT_EQ(d.medianOdd, 1u);
    EXPECT_EQ(d.threshold, 0.5f);
    d.SetRelax(0.0f, 128);
    EXPECT_EQ(d.relaxFactor, 0.0f);
}

TEST(OnsetDetector, ASteadyFrameStillMeasuresItsMagnitude)
{
    // An impulse: every bin 40..79 at magnitude 1 after whitening, phase 0. The first frame
    // measures 40 (the magnitudes), and so does the same frame again, since the product term of
    // the detection function has no factor 2: sqrt(1 + 1 - 1) per bin.
    Detector t;
    float block[256] = {0.8f};
    std::vector<float> frame = DetectorFrame(block);
    // 40 bins times the scale of about 0.0566 give 2.26, well over the threshold of 0.5.
    const float expected = 40.0f * (231.70474243164062f / 4096.0f);
    EXPECT_EQ(t.d.Process(frame.data()), 1);
    EXPECT_NEAR(t.d.odfHistory[0], expected, 1e-4);
    EXPECT_NEAR(t.d.odfValue, expected, 1e-4); // the median of a history of zeros is 0
    EXPECT_EQ(t.d.Process(frame.data()), 0);   // still above the threshold: no new crossing
    // Two of the eleven history entries are now nonzero, so their median is still 0 and nothing is
    // subtracted.
    EXPECT_NEAR(t.d.odfHistory[0], expected, 1e-4);
    EXPECT_NEAR(t.d.odfHistory[1], expected, 1e-4);
    EXPECT_TRUE(t.GuardsIntact());
}

TEST(OnsetDetector, ClickTrainGivesOnsetsExactlyAtTheClicks)
{
    const float rate = 44100.0f;
    std::vector<float> sound((size_t)(4 * rate));
    Lcg rng;
    for (float& v : sound)
        v = 0.0005f * rng.Next(); // a noise floor at -66 dB
    // Clicks anywhere in their block, some of two samples, some quieter; all far enough apart.
    struct Click {
        size_t at;
        float level;
        int width;
    } clicks[] = {{3000, 0.8f, 1},   {14000, 0.5f, 2}, {25100, 0.3f, 1}, {36095, 0.9f, 1},
                  {47104, 0.8f, 1},  {60000, 0.4f, 1}, {80000, 0.8f, 2}, {110000, 0.8f, 1},
                  {150000, 0.6f, 1}, {170000, 0.9f, 1}};
    std::vector<uint32_t> expected;
    for (const Click& c : clicks) {
        for (int i = 0; i < c.width; ++i)
            sound[c.at + i] += c.level;
        // The expected onset is the block holding the click. The clicks at 36095 and 47104 test
        // the borders: the last sample of block 140 and the first of block 184.
        expected.push_back((uint32_t)(c.at / 256));
    }
    EXPECT_EQ(DetectOnsetBlocks(sound.data(), sound.size(), rate), expected);

    // The same through the detector itself, frame by frame, inside its buffer.
    Detector t(rate);
    std::vector<uint32_t> found;
    // Only whole blocks are fed. The 16 samples left after block 688 hold no click, so the result
    // can still equal that of DetectOnsetBlocks.
    for (size_t b = 0; (b + 1) * 256 <= sound.size(); ++b)
        if (t.d.Process(DetectorFrame(sound.data() + b * 256).data()))
            found.push_back((uint32_t)b);
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(t.GuardsIntact());
}

TEST(OnsetDetector, ABurstOverTwoBlocksIsOneOnsetAndSilenceNone)
{
    std::vector<float> sound(256 * 40, 0.0f);
    EXPECT_TRUE(DetectOnsetBlocks(sound.data(), sound.size(), 44100.0f).empty());
    Lcg rng;
    // The noise fills blocks 20 and 21, yet only the rise into block 20 may be reported.
    for (size_t i = 256 * 20; i < 256 * 22; ++i)
        sound[i] = 0.05f * rng.Next();
    EXPECT_EQ(DetectOnsetBlocks(sound.data(), sound.size(), 44100.0f), std::vector<uint32_t>{20});
    // A click in a last, partial block counts too.
    sound.push_back(0.0f);
    // This is sample 10241, the second one of block 40, which has just two samples.
    sound.push_back(0.9f);
    EXPECT_EQ(DetectOnsetBlocks(sound.data(), sound.size(), 44100.0f), (std::vector<uint32_t>{20, 40}));
    EXPECT_TRUE(DetectOnsetBlocks(nullptr, 100, 44100.0f).empty());
    // The same sound gave two onsets above, so the empty result comes from the zero rate alone.
    EXPECT_TRUE(DetectOnsetBlocks(sound.data(), sound.size(), 0.0f).empty());
}

} // namespace
