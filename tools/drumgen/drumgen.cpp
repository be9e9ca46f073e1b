// Synthesises KovaDrums' sixteen factory sounds (mono 16-bit PCM WAV, 44100 Hz) and writes its
// factory bank image ("PRESETS" 105).
//   drumgen <output folder>
// writes <folder>/drum108.wav .. drum123.wav (resource order) and <folder>/drums-presets.fxb.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Renders sixteen drum sounds into buffers of doubles and packs eight kits that refer to them by
// name into one bank file. A generator starts from silence, mixes decaying tones, noise and
// metallic layers into it, and returns the result at whatever level it reached. Finish must then
// run before WriteWav, since it sets the peak and fades the ends. The bank is written last, from
// the kKits table alone, so the names there have to be kept in step with the list in main by hand.
constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// A small deterministic noise source, so every build makes the same files.
struct Noise {
    // Must not start at zero: the shifts and xors would keep it there and next() would return -1
    // for ever.
    uint32_t s;
    explicit Noise(uint32_t seed) : s(seed) {}
    // Xorshift step, scaled to lie between -1 and 1. A state of 1 becomes 270369 and returns about
    // -0.99987.
    double next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return (double)s / 2147483648.0 - 1.0;
    }
};

// One-pole filters.
struct LowPass {
    // The share of the remaining distance to the input that y covers per sample: about 0.248 at
    // 2000 Hz. Since y carries over between calls, each signal needs its own filter.
    double a, y = 0;
    explicit LowPass(double hz) : a(1.0 - std::exp(-2.0 * kPi * hz / kRate)) {}
    double run(double x) { return y += a * (x - y); }
};
struct HighPass {
    LowPass lp;
    explicit HighPass(double hz) : lp(hz) {}
    // What the low-pass lets through is taken away, leaving the part above the corner.
    double run(double x) { return x - lp.run(x); }
};
// A resonant band-pass (state-variable filter).
struct BandPass {
    // f sets the centre, about 0.171 for 1200 Hz; a smaller q damps less and rings longer.
    double f, q, low = 0, band = 0;
    BandPass(double hz, double damping) : f(2.0 * std::sin(kPi * hz / kRate)), q(damping) {}
    double run(double x)
    {
        // Order matters: low uses the previous band, high uses the new low, and band then uses the
        // new high.
        low += f * band;
        double high = x - low - q * band;
        band += f * high;
        return band;
    }
};

using Sound = std::vector<double>;

Sound Make(double seconds)
{
    // The length is cut to whole samples; 2.0 seconds give 88200.
    return Sound((size_t)(seconds * kRate), 0.0);
}

double Env(double t, double decay)
{
    // The level falls to 0.37 after one decay and to 0.018 after four.
    return std::exp(-t / decay);
}

// A sine whose pitch falls exponentially from f0 to f1 with time constant tau.
void PitchDropTone(Sound& s, double f0, double f1, double tau, double decay, double gain)
{
    // Phase is summed sample by sample because the pitch moves; multiplying the current f by t
    // would bend the pitch wrongly.
    double phase = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        double t = i / kRate;
        // With the values of Kick the pitch starts at 160 Hz and is near 89 Hz after 35 ms. tau
        // must not be zero, or the first sample becomes 0 / 0.
        double f = f1 + (f0 - f1) * std::exp(-t / tau);
        phase += 2.0 * kPi * f / kRate;
        s[i] += gain * std::sin(phase) * Env(t, decay);
    }
}

void NoiseBurst(Sound& s, uint32_t seed, double highPassHz, double decay, double gain, double start = 0)
{
    // Noise and filter are fresh for each burst, so the same arguments add the same samples again.
    Noise n(seed);
    HighPass hp(highPassHz);
    for (size_t i = (size_t)(start * kRate); i < s.size(); ++i) {
        double t = i / kRate - start;
        s[i] += gain * hp.run(n.next()) * Env(t, decay);
    }
}

// Metallic tone: six square partials at inharmonic ratios, as cymbals and hats are made.
void Metal(Sound& s, double base, double decay, double gain, double highPassHz)
{
    static const double ratios[6] = {1.0, 1.342, 1.2312, 1.6532, 1.9523, 2.1523};
    HighPass hp(highPassHz);
    // The second filter runs in series with the first and keeps its own state, which doubles the
    // steepness of the cut below highPassHz.
    HighPass hp2(highPassHz);
    for (size_t i = 0; i < s.size(); ++i) {
        double t = i / kRate;
        double v = 0;
        for (double r : ratios)
            v += std::sin(2.0 * kPi * base * r * t) >= 0 ? 1.0 : -1.0;
        // Six squares sum to between -6 and 6, so the division brings them back to -1..1 before
        // filtering.
        s[i] += gain * hp2.run(hp.run(v / 6.0)) * Env(t, decay);
    }
}

void Finish(Sound& s, double peak)
{
    // The peak is measured before the fades, so a loudest sample inside a faded stretch ends up
    // below the requested peak.
    double m = 0;
    for (double v : s)
        m = std::fmax(m, std::fabs(v));
    // A silent or empty sound gets a gain of 0 instead of a division by zero.
    double g = m > 0 ? peak / m : 0;
    // The last quarter fades out smoothly, so every sound ends in silence.
    size_t fade = s.size() / 4;
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] *= g;
        // Counts the samples still to come. With 4000 samples the fade covers 1000: the factor is
        // 0.5 at left = 500 and 0 on the last sample. A sound under four samples has fade = 0 and
        // skips the division.
        size_t left = s.size() - 1 - i;
        if (left < fade)
            s[i] *= 0.5 - 0.5 * std::cos(kPi * (double)left / (double)fade);
    }
    // Attack: no click at the very first sample.
    for (size_t i = 0; i < 16 && i < s.size(); ++i)
        s[i] *= i / 16.0;
}

Sound Kick()
{
    Sound s = Make(0.55);
    PitchDropTone(s, 160, 48, 0.035, 0.22, 1.0);
    NoiseBurst(s, 11, 2000, 0.004, 0.35);
    return s;
}

Sound Kick2()
{
    Sound s = Make(0.40);
    PitchDropTone(s, 230, 55, 0.022, 0.14, 1.0);
    // Saturation flattens the peaks of the tone (1.0 becomes about 0.976). It comes before the
    // noise, so the click is mixed in undistorted.
    for (double& v : s)
        v = std::tanh(2.2 * v);
    NoiseBurst(s, 12, 3000, 0.003, 0.3);
    return s;
}

Sound Snare(double tone, double noiseDecay, double hp, uint32_t seed, double seconds)
{
    Sound s = Make(seconds);
    // For a tone of 185 the two layers fall from 259 to 185 Hz and from 399.6 to 333 Hz, the upper
    // one quieter and shorter.
    PitchDropTone(s, tone * 1.4, tone, 0.01, 0.06, 0.8);
    PitchDropTone(s, tone * 1.8 * 1.2, tone * 1.8, 0.01, 0.04, 0.4);
    NoiseBurst(s, seed, hp, noiseDecay, 0.9);
    return s;
}

Sound Tom(double f0, double f1, double decay)
{
    // Four decays long, so 0.17 gives 0.68 seconds and the envelope is already down to about 0.018
    // at the end.
    Sound s = Make(decay * 4.0);
    PitchDropTone(s, f0, f1, 0.08, decay, 1.0);
    NoiseBurst(s, 21, 1500, 0.006, 0.15);
    return s;
}

Sound Claps()
{
    Sound s = Make(0.45);
    Noise n(31);
    BandPass bp(1200, 0.6);
    // The first three strikes die within milliseconds; the last, being past the 0.03 limit below,
    // gets the long 0.14 tail.
    const double starts[4] = {0.0, 0.011, 0.023, 0.034};
    for (size_t i = 0; i < s.size(); ++i) {
        double t = i / kRate;
        double e = 0;
        for (double st : starts)
            if (t >= st)
                e = std::fmax(e, Env(t - st, st < 0.03 ? 0.006 : 0.14));
        // The strongest strike sets the level, so overlapping ones do not add up. Noise and filter
        // run on through all strikes without restarting.
        s[i] = bp.run(n.next()) * e;
    }
    return s;
}

Sound Bongo(double f, double decay)
{
    Sound s = Make(decay * 5.0);
    // At f = 420 the body falls from 525 to 420 Hz; the overtone below falls from 1134 to 924 Hz
    // and dies in under a third of the time.
    PitchDropTone(s, f * 1.25, f, 0.012, decay, 1.0);
    PitchDropTone(s, f * 2.7, f * 2.2, 0.01, decay * 0.3, 0.2);
    return s;
}

Sound Cymbal(double base, double decay, double seconds, uint32_t seed, double noiseGain)
{
    Sound s = Make(seconds);
    Metal(s, base, decay, 1.0, 3000);
    // The noise decays faster than the metal, leaving the partials to ring at the end.
    NoiseBurst(s, seed, 5000, decay * 0.8, noiseGain);
    return s;
}

Sound Ride()
{
    Sound s = Make(1.8);
    Metal(s, 520, 0.9, 0.7, 2500);
    // Equal start and end pitches keep the tone steady, so tau has no influence here beyond having
    // to be nonzero.
    PitchDropTone(s, 2600, 2600, 1, 0.5, 0.25); // the bell
    NoiseBurst(s, 41, 6000, 0.6, 0.25);
    return s;
}

Sound Hats(double decay, double seconds)
{
    Sound s = Make(seconds);
    // Open and closed hats share the partials, filters and noise seed, and differ only in decay
    // and length.
    Metal(s, 800, decay, 1.0, 7000);
    NoiseBurst(s, 51, 8000, decay, 0.5);
    return s;
}

Sound Block()
{
    Sound s = Make(0.15);
    PitchDropTone(s, 880, 800, 0.005, 0.035, 1.0);
    PitchDropTone(s, 2180, 2150, 0.005, 0.018, 0.35);
    return s;
}

// Little- and big-endian fields at fixed offsets of a file image.
void PutLe16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    // Low byte first. The Put functions write in place, so the caller must have sized the buffer
    // to hold the whole field.
    b[at] = (uint8_t)v;
    b[at + 1] = (uint8_t)(v >> 8);
}
void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = (uint8_t)(v >> (8 * i));
}
void PutBe32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    // High byte first: 8 is stored as 00 00 00 08.
    for (int i = 0; i < 4; ++i)
        b[at + i] = (uint8_t)(v >> (24 - 8 * i));
}
void PutFloat(std::vector<uint8_t>& b, size_t at, float f)
{
    uint32_t u;
    // Copies the bit pattern, not the value: 1.0f is stored as 00 00 80 3f.
    std::memcpy(&u, &f, 4);
    PutLe32(b, at, u);
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& b)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // The close comes first in the condition so that it runs even after a short write; its result
    // counts because buffered data may fail only then.
    return std::fclose(f) == 0 && ok;
}

bool WriteWav(const std::string& path, const Sound& s)
{
    // Two bytes per sample: 2.0 seconds take 176400 bytes after the 44 byte header.
    const uint32_t dataBytes = (uint32_t)(s.size() * 2);
    std::vector<uint8_t> b(44 + dataBytes, 0);
    std::memcpy(&b[0], "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file, hence 36 and not 44.
    PutLe32(b, 4, 36 + dataBytes);
    std::memcpy(&b[8], "WAVEfmt ", 8);
    PutLe32(b, 16, 16);
    PutLe16(b, 20, 1); // PCM
    PutLe16(b, 22, 1); // mono
    PutLe32(b, 24, 44100);
    // Bytes per second, 44100 times the 2 bytes per frame written next. Rate, channels and sample
    // width must change together.
    PutLe32(b, 28, 88200);
    PutLe16(b, 32, 2);
    PutLe16(b, 34, 16);
    std::memcpy(&b[36], "data", 4);
    PutLe32(b, 40, dataBytes);
    for (size_t i = 0; i < s.size(); ++i) {
        double x = std::round(s[i] * 32767.0);
        // Limited before the cast, because converting a double outside the range of int16_t is
        // undefined. Going through int16_t keeps the sign bits: -1 is stored as ff ff.
        x = std::fmax(-32768.0, std::fmin(32767.0, x));
        PutLe16(b, 44 + 2 * i, (uint16_t)(int16_t)x);
    }
    return WriteFile(path, b);
}

// ---------------------------------------------------------------- factory bank
struct Channel {
    // Written as text into the first 256 bytes of a record, so it must stay under 256 characters
    // to keep its terminating zero.
    const char* path;
    float level, pan, fx1, fx2, tune, decay;
};

struct Kit {
    // Shares the 24 bytes ahead of the channel records, so at most 23 characters leave room for a
    // zero.
    const char* name;
    Channel ch[8];
};

// Level 0.869176 is 0 dB; pan 0.5 centre; tune 0.5 as recorded.
const Kit kKits[8] = {
    {"Kit 1",
     {{"Kick", 0.87f, 0.5f, 0, 0, 0.5f, 1},
      {"Snare 1", 0.84f, 0.5f, 0.2f, 0, 0.5f, 1},
      {"Hats Close", 0.74f, 0.62f, 0, 0, 0.5f, 1},
      {"Hats Open", 0.72f, 0.62f, 0, 0, 0.5f, 1},
      {"Claps", 0.80f, 0.45f, 0.3f, 0, 0.5f, 1},
      {"Tom 1", 0.80f, 0.38f, 0.1f, 0, 0.5f, 1},
      {"Tom 2", 0.80f, 0.64f, 0.1f, 0, 0.5f, 1},
      {"Crash 1", 0.72f, 0.42f, 0, 0.2f, 0.5f, 1}}},
    {"Kit 2",
     {{"Kick2", 0.87f, 0.5f, 0, 0, 0.5f, 1},
      {"Snare 2", 0.84f, 0.5f, 0.25f, 0, 0.5f, 1},
      {"Hats Close", 0.74f, 0.4f, 0, 0, 0.52f, 1},
      {"Hats Open", 0.72f, 0.4f, 0, 0, 0.52f, 1},
      {"Ride", 0.72f, 0.6f, 0, 0, 0.5f, 1},
      {"Tom 1", 0.80f, 0.36f, 0.15f, 0, 0.48f, 1},
      {"Tom 2", 0.80f, 0.66f, 0.15f, 0, 0.48f, 1},
      {"Crash 2", 0.72f, 0.58f, 0, 0.2f, 0.5f, 1}}},
    {"Kit 3",
     {{"Kick", 0.86f, 0.5f, 0, 0, 0.47f, 1},
      {"Snare 2", 0.80f, 0.5f, 0.2f, 0, 0.5f, 1},
      {"Claps", 0.78f, 0.5f, 0.3f, 0, 0.5f, 1},
      {"Hats Close", 0.72f, 0.6f, 0, 0, 0.5f, 1},
      {"Bongo 1", 0.80f, 0.3f, 0, 0.15f, 0.5f, 1},
      {"Bongo 2", 0.80f, 0.7f, 0, 0.15f, 0.5f, 1},
      {"Bongo 3", 0.80f, 0.45f, 0, 0.15f, 0.5f, 1},
      {"Block", 0.74f, 0.65f, 0, 0.25f, 0.5f, 1}}},
    {"Kit 4",
     {{"Kick2", 0.88f, 0.5f, 0, 0, 0.45f, 1},
      {"Claps", 0.82f, 0.5f, 0.35f, 0, 0.5f, 1},
      {"Hats Close", 0.74f, 0.35f, 0, 0, 0.55f, 1},
      {"Hats Open", 0.70f, 0.65f, 0, 0, 0.55f, 1},
      {"Block", 0.74f, 0.55f, 0, 0.3f, 0.45f, 1},
      {"Bongo 1", 0.76f, 0.3f, 0, 0.2f, 0.55f, 1},
      {"Bongo 3", 0.76f, 0.7f, 0, 0.2f, 0.55f, 1},
      {"Ride", 0.70f, 0.5f, 0, 0, 0.5f, 1}}},
    {"Kit 5",
     {{"Kick", 0.87f, 0.5f, 0, 0, 0.5f, 1},
      {"Kick2", 0.82f, 0.5f, 0, 0, 0.5f, 1},
      {"Snare 1", 0.84f, 0.48f, 0.2f, 0, 0.5f, 1},
      {"Snare 2", 0.82f, 0.52f, 0.2f, 0, 0.5f, 1},
      {"Hats Close", 0.74f, 0.6f, 0, 0, 0.5f, 1},
      {"Hats Open", 0.72f, 0.6f, 0, 0, 0.5f, 1},
      {"Crash 1", 0.72f, 0.35f, 0, 0.2f, 0.5f, 1},
      {"Ride", 0.70f, 0.65f, 0, 0, 0.5f, 1}}},
    {"Kit 6",
     {{"Kick", 0.88f, 0.5f, 0, 0, 0.4f, 1},
      {"Snare 1", 0.84f, 0.5f, 0.3f, 0, 0.45f, 1},
      {"Claps", 0.80f, 0.5f, 0.3f, 0, 0.45f, 1},
      {"Hats Close", 0.74f, 0.62f, 0, 0, 0.45f, 1},
      {"Tom 1", 0.80f, 0.35f, 0.2f, 0, 0.42f, 1},
      {"Tom 2", 0.80f, 0.65f, 0.2f, 0, 0.42f, 1},
      {"Bongo 2", 0.76f, 0.5f, 0, 0.2f, 0.45f, 1},
      {"Crash 2", 0.72f, 0.5f, 0, 0.25f, 0.45f, 1}}},
    {"Kit 7",
     {{"Kick2", 0.87f, 0.5f, 0, 0, 0.55f, 1},
      {"Snare 1", 0.84f, 0.5f, 0.15f, 0, 0.55f, 1},
      {"Hats Close", 0.74f, 0.4f, 0, 0, 0.6f, 1},
      {"Ride", 0.72f, 0.6f, 0, 0, 0.55f, 1},
      {"Claps", 0.80f, 0.5f, 0.25f, 0, 0.55f, 1},
      {"Block", 0.74f, 0.3f, 0, 0.2f, 0.55f, 1},
      {"Tom 2", 0.80f, 0.7f, 0.1f, 0, 0.55f, 1},
      {"Crash 1", 0.72f, 0.5f, 0, 0.2f, 0.55f, 1}}},
    {"Kit 8",
     {{"Kick", 0.87f, 0.5f, 0, 0, 0.5f, 1},
      {"Snare 2", 0.84f, 0.5f, 0.2f, 0.1f, 0.5f, 1},
      {"Hats Close", 0.74f, 0.58f, 0, 0, 0.5f, 0},
      {"Hats Open", 0.72f, 0.58f, 0, 0, 0.5f, 1},
      {"Bongo 1", 0.78f, 0.32f, 0, 0.15f, 0.5f, 1},
      {"Bongo 2", 0.78f, 0.68f, 0, 0.15f, 0.5f, 1},
      {"Claps", 0.80f, 0.5f, 0.3f, 0.1f, 0.5f, 1},
      {"Crash 2", 0.72f, 0.5f, 0, 0.3f, 0.5f, 1}}},
};

bool WriteBank(const std::string& path)
{
    // A record is 256 bytes of name plus 14 floats, 312. A program is then 2520 bytes, the chunk
    // 20192 and the file 20352.
    const size_t kRecord = 312, kProgram = 24 + 8 * kRecord, kChunk = 32 + 8 * kProgram;
    // The zero fill also ends and pads the strings, which are copied without their terminators.
    std::vector<uint8_t> b(160 + kChunk, 0);
    std::memcpy(&b[0], "CcnK", 4);
    std::memcpy(&b[8], "FBCh", 4);
    PutBe32(b, 12, 1);
    std::memcpy(&b[16], "16cx", 4);
    PutBe32(b, 20, 1);
    PutBe32(b, 24, 8);
    // The header integers are big-endian, while the floats in the chunk go in little-endian. The
    // size covers only what follows byte 160.
    PutBe32(b, 156, (uint32_t)kChunk);
    const size_t base = 160;
    for (int c = 0; c < 8; ++c)
        PutFloat(b, base + 4 * c, 36.0f + c);
    for (int p = 0; p < 8; ++p) {
        // The 32 bytes skipped are the eight floats written above; the second program starts at
        // 160 + 32 + 2520 = 2712.
        size_t at = base + 32 + p * kProgram;
        std::memcpy(&b[at], kKits[p].name, std::strlen(kKits[p].name));
        for (int c = 0; c < 8; ++c) {
            const Channel& ch = kKits[p].ch[c];
            // The second channel of the first program lies at 192 + 24 + 312 = 528.
            size_t r = at + 24 + c * kRecord;
            std::memcpy(&b[r], ch.path, std::strlen(ch.path));
            // Level, Pan, Effect1, Effect2, Tune, LevelVelocity, TuneVelocity, Decay, Reverse,
            // Loop, WaveBegin, WaveEnd, RandomPreset, Mute
            const float v[14] = {ch.level, ch.pan, ch.fx1, ch.fx2, ch.tune, 1,  0,
                                 ch.decay, 0,      0,      0,      1,       -1, 0};
            // The position in v decides the field, and the 14 floats fill the record exactly to
            // its end. Adding a value means enlarging kRecord, or it would run into the next
            // record.
            for (int k = 0; k < 14; ++k)
                PutFloat(b, r + 256 + 4 * k, v[k]);
        }
    }
    return WriteFile(path, b);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: drumgen <output folder>\n");
        return 2;
    }
    std::string dir = argv[1];
    struct Named {
        const char* name;
        Sound sound;
        double peak;
    };
    // The position in this list fixes the file number: Kick becomes drum108 and Block drum123.
    // Inserting or moving an entry renumbers those after it.
    std::vector<Named> sounds;
    sounds.push_back({"Kick", Kick(), 0.95});
    sounds.push_back({"Kick2", Kick2(), 0.95});
    sounds.push_back({"Snare 1", Snare(185, 0.16, 1200, 61, 0.40), 0.9});
    sounds.push_back({"Snare 2", Snare(240, 0.11, 2500, 62, 0.32), 0.9});
    sounds.push_back({"Tom 1", Tom(190, 140, 0.17), 0.9});
    sounds.push_back({"Tom 2", Tom(125, 88, 0.22), 0.9});
    sounds.push_back({"Claps", Claps(), 0.9});
    sounds.push_back({"Bongo 1", Bongo(420, 0.07), 0.85});
    sounds.push_back({"Bongo 2", Bongo(320, 0.08), 0.85});
    sounds.push_back({"Bongo 3", Bongo(240, 0.1), 0.85});
    sounds.push_back({"Crash 1", Cymbal(430, 0.55, 2.0, 71, 0.6), 0.8});
    sounds.push_back({"Crash 2", Cymbal(370, 0.7, 2.2, 72, 0.8), 0.8});
    sounds.push_back({"Ride", Ride(), 0.75});
    sounds.push_back({"Hats Open", Hats(0.16, 0.6), 0.7});
    sounds.push_back({"Hats Close", Hats(0.025, 0.12), 0.7});
    sounds.push_back({"Block", Block(), 0.85});
    // Goes up with each file written. The first failure stops the run with exit code 1 and leaves
    // the earlier files in place; the folder must already exist, as opening a file does not create
    // it.
    int id = 108;
    for (Named& n : sounds) {
        Finish(n.sound, n.peak);
        if (!WriteWav(dir + "/drum" + std::to_string(id++) + ".wav", n.sound)) {
            std::fprintf(stderr, "drumgen: cannot write %s\n", n.name);
            return 1;
        }
    }
    if (!WriteBank(dir + "/drums-presets.fxb")) {
        std::fprintf(stderr, "drumgen: cannot write the bank\n");
        return 1;
    }
    return 0;
}
