// Helpers of the effect tests: a host callback, stereo rendering, noise.
#pragma once

#include "sdk/vst/vst2.h"

#include <cstdint>
#include <vector>

inline VstIntPtr VSTCALLBACK FxTestHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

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
