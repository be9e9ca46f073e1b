// The pattern detector's signal processing: a radix-2 FFT and a complex-domain onset detector
// (adaptive whitening, a detection function over magnitude and phase, a threshold on that
// function minus its running median). The detector keeps all its state in one buffer that the
// caller owns, and allocates nothing.
//
// Several values are rounded to 32-bit floats on purpose where the computation is otherwise done
// in double: the detections depend on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class COnsetDetector {
  public:
    // Bytes of work buffer for an FFT size and a median span.
    static uint32_t MemoryNeeded(uint32_t fftSize, uint32_t medianSpan);

    // The buffer must hold MemoryNeeded(fftSize, medianSpan) bytes, aligned for floats, and
    // outlive the detector. fftSize is an even number of at least 4, medianSpan at least 1.
    void Init(void* buffer, uint32_t fftSize, uint32_t medianSpan, float sampleRate);
    void SetRelax(float time, uint32_t hop);

    // One frame of fftSize values in half-complex order (r0, r1, .., r(N/2), i(N/2-1), .., i1).
    // Returns 1 when the frame is an onset.
    int Process(const float* frame);

    void LoadFrame(const float* frame);
    void Whiten();
    void ComputeOdf();
    void Detect();

    float* workBuffer;
    float* peakProfile;   // binCount + 2: DC, the bins, Nyquist
    float* odfHistory;    // medianSpan, newest first
    float* sortBuffer;    // medianSpan
    float* previousFrame; // per bin: magnitude, phase, phase advance
    // The polar frame at the start of the buffer: DC value, Nyquist value, then magnitude and
    // phase of each bin between.
    float* currentFrame;
    float sampleRate;
    float relaxTime;
    float relaxFactor;
    float whitenFloor;
    float binThreshold;
    float odfScale;
    float odfValue;
    float previousOdfValue;
    float threshold;
    uint32_t onset;
    uint32_t medianOdd;
    uint32_t medianSpan;
    uint32_t minGap;
    uint32_t gapLeft;
    uint32_t fftSize;
    uint32_t binCount;
};

// The phase brought into (-pi, pi).
float WrapPhase(float p);
// Ascending, in place.
void SortFloats(float* a, uint32_t n);
// The index with its low `bits` bits in reverse order.
uint32_t BitReverse(uint32_t index, uint32_t bits);

// Radix-2 transform of n points: forward X[k] = sum x[j] e^(-2 pi i k j / n), the inverse divided
// by n. im may be null (zeros). Nothing happens when n is below 2 or no power of two, or re,
// outRe or outIm is null. The outputs must not overlap the inputs.
void RealFft(uint32_t n, bool inverse, const float* re, const float* im, float* outRe, float* outIm);

// The pattern detector's analysis of a mono sound: consecutive blocks of 256 samples without
// overlap or window, each transformed and its bins 40 to 79 (the others zero) fed to a detector
// with a median span of 11. Returns the indices of the blocks that are onsets.
constexpr uint32_t kDetectorBlock = 256;
constexpr uint32_t kDetectorMedianSpan = 11;
std::vector<uint32_t> DetectOnsetBlocks(const float* mono, size_t count, float sampleRate);
