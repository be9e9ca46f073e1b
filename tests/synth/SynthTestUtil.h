// Helpers for the synth tests: a settable clock, a fixed random source, rendering and measuring.
#pragma once

#include "plugins/synth/SynthEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace synthtest {

constexpr double kPi = 3.14159265358979323846;

struct FakeClock {
    int64_t now = 1000;
    static int64_t Read(void* c) { return static_cast<FakeClock*>(c)->now; }
};

struct FakeRandom {
    uint32_t state = 12345;
    static int Next(void* c)
    {
        auto* r = static_cast<FakeRandom*>(c);
        r->state = r->state * 1103515245u + 12345u;
        return (int)((r->state >> 16) & 0x7FFF);
    }
};

// An engine on a fake clock and random source, with a neutral test sound: DCO1 sine, no filter,
// instant attack, full sustain, unity level.
struct Rig {
    FakeClock clock;
    FakeRandom random;
    std::unique_ptr<synth::SynthEngine> engine = std::make_unique<synth::SynthEngine>();

    explicit Rig(float rate = 44100.0f, bool neutral = true)
    {
        engine->SetClock(&FakeClock::Read, &clock);
        engine->SetRandom(&FakeRandom::Next, &random);
        engine->setSampleRate(rate);
        if (neutral)
            Neutral();
    }
    synth::SynthEngine* operator->() { return engine.get(); }

    void Set(int kind, float v) { engine->setParameter(kind, v); }
    void Neutral()
    {
        using namespace synth;
        Set(kDco1Wave, 0.0f);
        Set(kDco2Wave, 0.0f);
        Set(kDcoMix, 0.0f);
        Set(kFilterDco1, 0.0f);
        Set(kFilterDco2, 0.0f);
        Set(kOutEnvAttack, 0.0f);
        Set(kOutEnvSustain, 1.0f);
        Set(kOutEnvRelease, 0.0f);
        Set(kOutLevel, 0.8228162f);
        Set(kOutVelocity, 0.0f);
        Set(kDco1EnvFreq, 0.5f);
        Set(kDco2EnvFreq, 0.5f);
    }
    void NoteOn(int note, int vel = 100) { engine->HandleMidi(0x90, (uint8_t)note, (uint8_t)vel); }
    void NoteOff(int note) { engine->HandleMidi(0x80, (uint8_t)note, 0); }
    // Renders frames of the left channel (and right into r when given).
    std::vector<float> Render(int frames, std::vector<float>* right = nullptr)
    {
        std::vector<float> l(frames), r(frames);
        engine->Process(l.data(), r.data(), frames);
        if (right)
            *right = r;
        return l;
    }
};

inline double Peak(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    double p = 0;
    for (size_t i = from; i < x.size() && i < to; ++i)
        p = std::fmax(p, std::fabs(x[i]));
    return p;
}

inline double Rms(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX)
{
    double s = 0;
    size_t n = 0;
    for (size_t i = from; i < x.size() && i < to; ++i, ++n)
        s += (double)x[i] * x[i];
    return n ? std::sqrt(s / n) : 0.0;
}

// The fundamental frequency of a periodic signal near expected: the autocorrelation peak
// over many periods, refined by a parabola. Returns 0 when no clear peak lies within half a percent.
inline double MeasureFrequency(const std::vector<float>& in, double rate, double expected, int maxPeriods = 1 << 20)
{
    std::vector<double> x(in.begin(), in.end());
    double mean = 0;
    for (double v : x)
        mean += v;
    mean /= (double)x.size();
    for (double& v : x)
        v -= mean;
    const double period = rate / expected;
    const int k = std::clamp((int)(0.4 * (double)x.size() / period), 1, maxPeriods);
    const double lag0 = k * period;
    const int lo = (int)(lag0 * 0.995), hi = (int)(lag0 * 1.005) + 1;
    const int window = (int)x.size() - hi - 1;
    if (window < (int)period * 4)
        return 0.0;
    auto corr = [&](int lag) {
        double s = 0, a = 0, b = 0;
        for (int n = 0; n < window; ++n) {
            s += x[n] * x[n + lag];
            a += x[n] * x[n];
            b += x[n + lag] * x[n + lag];
        }
        return s / std::sqrt(a * b + 1e-30);
    };
    std::vector<double> c(hi - lo + 1);
    int best = 0;
    for (int i = 0; i <= hi - lo; ++i) {
        c[i] = corr(lo + i);
        if (c[i] > c[best])
            best = i;
    }
    if (best == 0 || best == hi - lo || c[best] < 0.5)
        return 0.0;
    const double y0 = c[best - 1], y1 = c[best], y2 = c[best + 1];
    const double d = 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2);
    const double lag = lo + best + d;
    return rate * k / lag;
}

inline double Cents(double f, double ref) { return 1200.0 * std::log2(f / ref); }

} // namespace synthtest
