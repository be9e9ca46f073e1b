// Helpers of the effect tests: a host callback, stereo rendering, noise, the identity checks
// and the side-by-side run against a reference model.
#pragma once

#include "plugins/fxframe/KovaFxEffect.h"
#include "sdk/vst/vst2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

inline VstIntPtr VSTCALLBACK FxTestHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

// Selects the effects' SSE2 kernels or, where the processor has AVX, their AVX copies while it
// lives; then the default again.
struct UseKernels {
    explicit UseKernels(bool avx) { KovaFx::SetAvxKernels(avx); }
    ~UseKernels() { KovaFx::SetAvxKernels(true); }
    static const char* Name() { return KovaFx::AvxKernels() ? "avx" : "sse2"; }
};

struct Stereo {
    std::vector<float> l, r;
    explicit Stereo(size_t n = 0) : l(n, 0.0f), r(n, 0.0f) {}
    size_t size() const { return l.size(); }
};

// Runs processReplacing over the whole input in blocks of block frames.
template <class Effect>
Stereo RenderBlocks(Effect& e, const Stereo& in, int block = 256)
{
    Stereo out(in.size());
    for (size_t at = 0; at < in.size(); at += (size_t)block) {
        int n = (int)std::min<size_t>((size_t)block, in.size() - at);
        float* ins[2] = {const_cast<float*>(in.l.data() + at), const_cast<float*>(in.r.data() + at)};
        float* outs[2] = {out.l.data() + at, out.r.data() + at};
        e.processReplacing(ins, outs, n);
    }
    return out;
}

// Runs processReplacing in blocks whose lengths cycle through a table from one frame up.
template <class Effect>
Stereo RenderMixedBlocks(Effect& e, const Stereo& in)
{
    const int lengths[] = {1, 3, 16, 37, 256, 2, 5, 64, 4};
    Stereo out(in.size());
    for (size_t at = 0, i = 0; at < in.size(); ++i) {
        const int n = (int)std::min<size_t>((size_t)lengths[i % 9], in.size() - at);
        float* ins[2] = {const_cast<float*>(in.l.data() + at), const_cast<float*>(in.r.data() + at)};
        float* outs[2] = {out.l.data() + at, out.r.data() + at};
        e.processReplacing(ins, outs, n);
        at += (size_t)n;
    }
    return out;
}

inline bool SameBits(const Stereo& a, const Stereo& b)
{
    return a.size() == b.size() && std::memcmp(a.l.data(), b.l.data(), a.size() * sizeof(float)) == 0 &&
           std::memcmp(a.r.data(), b.r.data(), a.size() * sizeof(float)) == 0;
}

// The largest difference between what an effect renders of input after it was switched off
// and on following a history of silence, and following a longer history of noise: 0 when
// nothing of what played before lasts. setup(effect) sets the effect up before each history.
template <class Effect, class Setup>
float ResumeDifference(Setup setup, const Stereo& input);

inline Stereo Impulse(size_t n, float amplitude = 1.0f)
{
    Stereo s(n);
    s.l[0] = amplitude;
    s.r[0] = -0.5f * amplitude;
    return s;
}

// Deterministic white noise in -0.5..0.5, different on each channel.
inline Stereo Noise(size_t n, uint32_t seed = 12345)
{
    Stereo s(n);
    uint32_t x = seed;
    auto next = [&x]() {
        x = x * 1664525u + 1013904223u;
        return (float)(x >> 8) / 16777216.0f - 0.5f;
    };
    for (size_t i = 0; i < n; ++i) {
        s.l[i] = next();
        s.r[i] = next();
    }
    return s;
}

inline float MaxDiff(const Stereo& a, const Stereo& b)
{
    float m = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
        m = std::max({m, std::fabs(a.l[i] - b.l[i]), std::fabs(a.r[i] - b.r[i])});
    return m;
}

template <class Effect>
std::string Display(Effect& e, int index)
{
    char text[256];
    e.getParameterDisplay(index, text);
    return text;
}

// What the dispatcher tells of an effect: ID, counts, stereo, flags, vendor version, names.
inline void ExpectIdentity(AEffect* a, VstInt32 uniqueID, VstInt32 programs, VstInt32 params,
                           VstIntPtr vendorVersion, const char* effectName, const char* product)
{
    EXPECT_EQ(a->uniqueID, uniqueID);
    EXPECT_EQ(a->numPrograms, programs);
    EXPECT_EQ(a->numParams, params);
    EXPECT_EQ(a->numInputs, 2);
    EXPECT_EQ(a->numOutputs, 2);
    EXPECT_EQ(a->flags, effFlagsCanReplacing | effFlagsProgramChunks);
    EXPECT_EQ(a->dispatcher(a, effGetVendorVersion, 0, 0, nullptr, 0), vendorVersion);
    char text[256];
    a->dispatcher(a, effGetEffectName, 0, 0, text, 0);
    EXPECT_STREQ(text, effectName);
    a->dispatcher(a, effGetProductString, 0, 0, text, 0);
    EXPECT_STREQ(text, product);
}

// The reference models' wet and dry gains of the Mix parameter h.
inline void ModelMixGains(float h, float& wet, float& dry)
{
    if (h > 0.5f) {
        wet = 1.0f;
        dry = h < 0.75f ? 2.5f - 3.0f * h : 1.0f - h;
    } else {
        dry = 1.0f;
        wet = h > 0.25f ? 3.0f * h - 0.5f : h;
    }
}

// A parameter change to make before the block that starts at frame at.
struct ParamChange {
    size_t at;
    int index;
    float value;
};

// Runs in through the effect (into got) and its reference model (into want) side by side in
// blocks of 256 frames, making each change on both first.
template <class Effect, class Model>
void RenderWithModel(Effect& e, Model& model, const Stereo& in, std::initializer_list<ParamChange> changes,
                     Stereo& got, Stereo& want)
{
    const size_t frames = in.size();
    got = Stereo(frames);
    want = Stereo(frames);
    const size_t block = 256;
    for (size_t at = 0; at < frames; at += block) {
        for (const ParamChange& c : changes) {
            if (c.at == at) {
                e.setParameter(c.index, c.value);
                model.Set(c.index, c.value);
            }
        }
        int n = (int)std::min(block, frames - at);
        float* ins[2] = {const_cast<float*>(in.l.data() + at), const_cast<float*>(in.r.data() + at)};
        float* outs[2] = {got.l.data() + at, got.r.data() + at};
        e.processReplacing(ins, outs, n);
        model.Block(in.l.data() + at, in.r.data() + at, want.l.data() + at, want.r.data() + at, n);
    }
}

// Renders in through the effect and the model in blocks of every length, down to single frames.
template <class Effect, class Model>
void RenderOddBlocks(Effect& e, Model& model, const Stereo& in, Stereo& got, Stereo& want)
{
    got = Stereo(in.size());
    want = Stereo(in.size());
    const int lengths[] = {1, 2, 3, 5, 16, 17, 31, 64, 1, 1, 4, 7, 200, 1000};
    size_t at = 0;
    for (int i = 0; at < in.size(); ++i) {
        const int n = (int)std::min<size_t>((size_t)lengths[i % 14], in.size() - at);
        float* ins[2] = {const_cast<float*>(in.l.data() + at), const_cast<float*>(in.r.data() + at)};
        float* outs[2] = {got.l.data() + at, got.r.data() + at};
        e.processReplacing(ins, outs, n);
        model.Block(in.l.data() + at, in.r.data() + at, want.l.data() + at, want.r.data() + at, n);
        at += (size_t)n;
    }
}

template <class Effect, class Setup>
float ResumeDifference(Setup setup, const Stereo& input)
{
    auto after = [&](const Stereo& history) {
        Effect e(FxTestHost);
        e.setSampleRate(44100.0f);
        setup(e);
        RenderBlocks(e, history);
        e.suspend();
        e.resume();
        return RenderBlocks(e, input);
    };
    Stereo quiet = after(Stereo(32768)), busy = after(Noise(32768 + 4096));
    float largest = 0.0f;
    for (size_t i = 0; i < quiet.size(); ++i)
        largest = std::max({largest, std::fabs(quiet.l[i] - busy.l[i]), std::fabs(quiet.r[i] - busy.r[i])});
    return largest;
}
