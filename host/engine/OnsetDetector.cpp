/*
 * Finds sudden starts in a mono sound by comparing each spectrum with the one before it.
 * DetectOnsetBlocks cuts the sound into blocks, transforms each with RealFft, packs a band of bins
 * into a frame and passes it to COnsetDetector::Process. There LoadFrame, Whiten, ComputeOdf and
 * Detect run in that order, each using what the earlier steps left in the shared work buffer.
 * Peaks, the previous frame and the detection history carry over between calls, so frames must
 * arrive in time order, after Init.
 */
#include "host/engine/OnsetDetector.h"

#include <cmath>
#include <cstring>

namespace {
const float kPi = 3.1415927410125732f;
const double kTwoPi = 6.2831854820251465;
} // namespace

// The sum of the five areas that Init lays out, in floats, times 4. For n = 256 and span = 11: 256
// + 129 + 11 + 11 + 3 * 127 = 788 floats, or 3152 bytes. A change to the layout in Init must be
// matched here.
uint32_t COnsetDetector::MemoryNeeded(uint32_t n, uint32_t span)
{
    return (n + 2 * (span + (n & ~1u) - 2) + 2) * 4;
}

void COnsetDetector::Init(void* buffer, uint32_t n, uint32_t span, float rate)
{
    workBuffer = static_cast<float*>(buffer);
    std::memset(buffer, 0, MemoryNeeded(n, span));
    sampleRate = rate;
    binCount = n >= 2 ? n / 2 - 1 : 0;
    currentFrame = workBuffer;
    peakProfile = workBuffer + n;
    odfHistory = peakProfile + binCount + 2;
    sortBuffer = odfHistory + span;
    previousFrame = sortBuffer + span;
    // SetRelax divides by sampleRate, so the rate must be stored before this call.
    SetRelax(1.0f, n / 2);
    whitenFloor = 0.1f;
    binThreshold = 0.01f;
    odfScale = (float)(231.70474243164062 / std::pow((double)n, 1.5));
    threshold = 0.5f;
    odfValue = 0.0f;
    previousOdfValue = 0.0f;
    onset = 0;
    minGap = 0;
    gapLeft = 0;
    medianSpan = span;
    fftSize = n;
    medianOdd = span % 2;
}

// The factor is 10^(-hop / (time * sampleRate)): an old peak falls to a tenth in `time` seconds.
// With time = 1, hop = 128 and 44100 Hz it is about 0.9933. A time of 0 would divide by zero, so
// it gets the factor 0, which makes the peaks follow the magnitudes at once.
void COnsetDetector::SetRelax(float time, uint32_t hop)
{
    relaxTime = time;
    if (time == 0.0f)
        relaxFactor = 0.0f;
    else
        relaxFactor = (float)std::exp((double)hop * -2.30258509 / ((double)time * (double)sampleRate));
}

int COnsetDetector::Process(const float* frame)
{
    LoadFrame(frame);
    Whiten();
    ComputeOdf();
    Detect();
    return onset ? 1 : 0;
}

void COnsetDetector::LoadFrame(const float* frame)
{
    currentFrame[0] = frame[0];
    currentFrame[1] = frame[fftSize / 2];
    for (uint32_t k = 1; k <= binCount; ++k) {
        double re = frame[k], im = frame[fftSize - k];
        // The signs matter: atan2 of +0 and -0 is pi, not 0, so a negative zero has to take the
        // long way.
        if (re == 0.0 && im == 0.0 && !std::signbit(re) && !std::signbit(im)) {
            // What hypot and atan2 give for +0 and +0, without calling them for the empty bins.
            currentFrame[2 * k] = 0.0f;
            currentFrame[2 * k + 1] = 0.0f;
            continue;
        }
        currentFrame[2 * k] = (float)std::hypot(re, im);
        currentFrame[2 * k + 1] = (float)std::atan2(im, re);
    }
}

void COnsetDetector::Whiten()
{
    // A peak rises at once and decays slowly: with an old peak of 1.0, a value of 0.2 and a factor
    // of 0.9 the new peak is 0.2 + 0.8 * 0.9 = 0.92.
    auto follow = [this](uint32_t index, float value) {
        float v = std::fabs(value);
        if (v < peakProfile[index])
            v = v + (peakProfile[index] - v) * relaxFactor;
        peakProfile[index] = v;
    };
    // The floor prevents a division by zero and keeps faint bins from being raised to full scale:
    // with a floor of 0.1, a magnitude of 0.05 becomes 0.5, not 1.
    auto divisor = [this](uint32_t index) {
        return peakProfile[index] > whitenFloor ? peakProfile[index] : whitenFloor;
    };
    // All peaks are updated before any division, so a divisor is at least as large as the value it
    // divides. Nyquist sits at index 1 of the frame but in the last slot of the profile.
    follow(0, currentFrame[0]);
    follow(binCount + 1, currentFrame[1]);
    for (uint32_t k = 0; k < binCount; ++k)
        follow(k + 1, currentFrame[2 + 2 * k]);
    currentFrame[0] /= divisor(0);
    currentFrame[1] /= divisor(binCount + 1);
    for (uint32_t k = 0; k < binCount; ++k)
        currentFrame[2 + 2 * k] /= divisor(k + 1);
}

void COnsetDetector::ComputeOdf()
{
    if (medianSpan > 1)
        std::memmove(odfHistory + 1, odfHistory, (medianSpan - 1) * sizeof(float));
    double total = 0.0;
    for (uint32_t k = 0; k < binCount; ++k) {
        float m = std::fabs(currentFrame[2 + 2 * k]);
        float phase = currentFrame[3 + 2 * k];
        const float* prev = previousFrame + 3 * k;
        if (m > binThreshold) {
            // The previous phase plus its last advance predicts the current phase; c is 1 when the
            // prediction holds and -1 when it is half a turn off.
            float c = (float)std::cos((double)WrapPhase(prev[1] + prev[2] - phase));
            // The law of cosines without its factor 2 on the product: the threshold is set for this.
            float squared = prev[0] * prev[0] + m * m - prev[0] * m * c;
            total += (float)std::sqrt((double)squared);
        }
    }
    // Bins under the threshold are stored too, so that the next frame compares with what was
    // really there. The advance needs the old phase, hence d is taken before prev[1] is
    // overwritten.
    for (uint32_t k = 0; k < binCount; ++k) {
        float* prev = previousFrame + 3 * k;
        float phase = currentFrame[3 + 2 * k];
        prev[0] = std::fabs(currentFrame[2 + 2 * k]);
        float d = phase - prev[1];
        prev[1] = phase;
        prev[2] = WrapPhase(d);
    }
    odfHistory[0] = (float)total * odfScale;
}

void COnsetDetector::Detect()
{
    previousOdfValue = odfValue;
    // Sorting works on a copy because odfHistory must stay in time order for the shift in
    // ComputeOdf. With a span of 11 the zeros from Init hold the median at 0 for the first five
    // frames.
    std::memcpy(sortBuffer, odfHistory, medianSpan * sizeof(float));
    SortFloats(sortBuffer, medianSpan);
    float median;
    if (medianOdd)
        median = sortBuffer[(medianSpan - 1) / 2];
    else
        median = (sortBuffer[medianSpan / 2 - 1] + sortBuffer[medianSpan / 2]) * 0.5f;
    odfValue = odfHistory[0] - median;
    // odfValue has already been updated here, so a rise that starts within the gap and stays above
    // the threshold is not reported when the gap ends.
    if (gapLeft > 0) {
        --gapLeft;
        onset = 0;
        return;
    }
    // Only the upward crossing counts: with a threshold of 0.5, going from 0.4 to 0.7 is an onset,
    // and 0.7 to 0.9 after it is not.
    onset = odfValue > threshold && previousOdfValue <= threshold ? 1 : 0;
    if (onset)
        gapLeft = minGap;
}

float WrapPhase(float p)
{
    if (-kPi < p && p < kPi)
        return p;
    // Counts the whole turns to add. For p = 4, x is about -1.137, its floor is -2, so one turn is
    // taken off and the result is about -2.283.
    float x = (float)(((double)-kPi - (double)p) * 0.15915493667125702);
    return (float)((double)p + (std::floor((double)x) + 1.0) * kTwoPi);
}

void SortFloats(float* a, uint32_t n)
{
    for (uint32_t end = n; end > 1; --end) {
        uint32_t largest = 0;
        for (uint32_t i = 1; i < end; ++i)
            if (a[i] > a[largest])
                largest = i;
        float t = a[largest];
        a[largest] = a[end - 1];
        a[end - 1] = t;
    }
}

uint32_t BitReverse(uint32_t index, uint32_t bits)
{
    if (bits == 0)
        return 0;
    // Swaps single bits, pairs, nibbles, bytes and halves to reverse all 32 bits, then shifts the
    // wanted ones down. Index 3 with 4 bits (0011) gives 12 (1100).
    uint32_t r = index;
    r = ((r >> 1) & 0x55555555u) | ((r & 0x55555555u) << 1);
    r = ((r >> 2) & 0x33333333u) | ((r & 0x33333333u) << 2);
    r = ((r >> 4) & 0x0F0F0F0Fu) | ((r & 0x0F0F0F0Fu) << 4);
    r = ((r >> 8) & 0x00FF00FFu) | ((r & 0x00FF00FFu) << 8);
    r = (r >> 16) | (r << 16);
    return bits >= 32 ? r : r >> (32 - bits);
}

void RealFft(uint32_t n, bool inverse, const float* re, const float* im, float* outRe, float* outIm)
{
    if (n < 2 || (n & (n - 1)) != 0 || !re || !outRe || !outIm)
        return;
    uint32_t bits = 0;
    while ((1u << bits) < n)
        ++bits;
    // The bit-reversed order lets the stages below work in place on the outputs.
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t j = BitReverse(i, bits);
        outRe[j] = re[i];
        outIm[j] = im ? im[i] : 0.0f;
    }
    double angle = inverse ? kTwoPi : -kTwoPi;
    // The twiddle factors of a stage are the same in every block: their recurrence runs once per
    // stage, a chunk at a time, and each chunk serves all blocks.
    const uint32_t kChunk = 128;
    double twiddleCos[kChunk], twiddleSin[kChunk];
    uint32_t half = 1;
    for (uint32_t size = 2; size <= n; size <<= 1) {
        double delta = angle / (double)size;
        // The recurrence cos(a + d) = 2 cos(d) cos(a) - cos(a - d), and the same for sine, starts
        // two steps before angle 0, so the first factor comes out as 1 and 0.
        double s2 = std::sin(-2.0 * delta), s1 = std::sin(-delta);
        double c2 = std::cos(-2.0 * delta), c1 = std::cos(-delta);
        double w = 2.0 * c1;
        double p2 = c2, p1 = c1, q2 = s2, q1 = s1;
        // p1, p2, q1 and q2 live outside this loop because each chunk continues where the last one
        // stopped.
        for (uint32_t m0 = 0; m0 < half; m0 += kChunk) {
            uint32_t count = half - m0 < kChunk ? half - m0 : kChunk;
            for (uint32_t t = 0; t < count; ++t) {
                double p0 = w * p1 - p2;
                p2 = p1;
                p1 = p0;
                double q0 = w * q1 - q2;
                q2 = q1;
                q1 = q0;
                twiddleCos[t] = p0;
                twiddleSin[t] = q0;
            }
            for (uint32_t i = 0; i < n; i += size) {
                // The two halves of a block and the two output arrays never overlap.
                float* __restrict re0 = outRe + i + m0;
                float* __restrict im0 = outIm + i + m0;
                float* __restrict re1 = re0 + half;
                float* __restrict im1 = im0 + half;
                for (uint32_t t = 0; t < count; ++t) {
                    double a = twiddleCos[t] * re1[t] - twiddleSin[t] * im1[t];
                    double b = twiddleCos[t] * im1[t] + twiddleSin[t] * re1[t];
                    // The lower half is written first, as both halves need the old re0 and im0.
                    re1[t] = (float)(re0[t] - a);
                    im1[t] = (float)(im0[t] - b);
                    re0[t] = (float)(re0[t] + a);
                    im0[t] = (float)(im0[t] + b);
                }
            }
        }
        half = size;
    }
    if (inverse) {
        for (uint32_t i = 0; i < n; ++i) {
            outRe[i] /= (float)n;
            outIm[i] /= (float)n;
        }
    }
}

std::vector<uint32_t> DetectOnsetBlocks(const float* mono, size_t count, float sampleRate)
{
    std::vector<uint32_t> onsets;
    // Written as a negation so that a NaN rate is turned away as well.
    if (!mono || !(sampleRate > 0.0f))
        return onsets;
    const uint32_t n = kDetectorBlock;
    std::vector<float> work(COnsetDetector::MemoryNeeded(n, kDetectorMedianSpan) / sizeof(float));
    COnsetDetector detector;
    detector.Init(work.data(), n, kDetectorMedianSpan, sampleRate);
    float block[kDetectorBlock], re[kDetectorBlock], im[kDetectorBlock], frame[kDetectorBlock];
    for (size_t start = 0, b = 0; start < count && b <= UINT32_MAX; start += n, ++b) {
        // The last block may be short and is filled up with zeros: 600 samples give three blocks,
        // the third with 88 samples and 168 zeros.
        size_t have = count - start < n ? count - start : n;
        std::memcpy(block, mono + start, have * sizeof(float));
        std::memset(block + have, 0, (n - have) * sizeof(float));
        RealFft(n, false, block, nullptr, re, im);
        std::memset(frame, 0, sizeof frame);
        // At 44100 Hz these bins lie between about 6.9 and 13.6 kHz. The imaginary parts go to the
        // mirrored places 216 down to 177, as LoadFrame expects them.
        for (uint32_t k = 40; k < 80; ++k) {
            frame[k] = re[k];
            frame[n - k] = im[k];
        }
        if (detector.Process(frame))
            onsets.push_back((uint32_t)b);
    }
    return onsets;
}
