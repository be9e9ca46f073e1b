#include "host/engine/Mixer.h"

#include <cmath>

#include "host/engine/Audio.h"

void CEqBand::ClearState()
{
    for (int c = 0; c < 2; ++c) {
        inputHistory[c][0] = inputHistory[c][1] = 0.0f;
        outputHistory[c][0] = outputHistory[c][1] = 0.0f;
        fade[c] = 0.0f;
    }
    fadeTarget = 0.0f;
}

void CEqBand::TakeCoefficients(const CEqBand& from)
{
    a0 = from.a0;
    a1 = from.a1;
    a2 = from.a2;
    b0 = from.b0;
    b1 = from.b1;
    b2 = from.b2;
}

void CalcEqCoefficients(const CAudio* audio, CEqBand* band, int32_t type, float gain, float frequency, float q)
{
    if (!band)
        return;
    float rate = (audio && audio->sampleRate > 0) ? (float)audio->sampleRate : 44100.0f;
    float A = std::pow(10.0f, gain / 40.0f);
    float w = frequency * 6.2831855f / rate;
    float cs = std::cos(w);
    float sn = std::sin(w);
    float Q = 0.2f * std::pow(type == kEqPeaking ? 25.0f : 7.0f, q);
    float alpha = sn / (2.0f * Q);
    float rootA = std::sqrt(A);
    float b0, b1, b2, a0, a1, a2;
    switch (type) {
    case kEqLowShelf:
        b0 = A * ((A + 1) - (A - 1) * cs + 2 * rootA * alpha);
        b1 = 2 * A * ((A - 1) - (A + 1) * cs);
        b2 = A * ((A + 1) - (A - 1) * cs - 2 * rootA * alpha);
        a0 = (A + 1) + (A - 1) * cs + 2 * rootA * alpha;
        a1 = -2 * ((A - 1) + (A + 1) * cs);
        a2 = (A + 1) + (A - 1) * cs - 2 * rootA * alpha;
        break;
    case kEqPeaking:
        b0 = 1 + alpha * A;
        b1 = -2 * cs;
        b2 = 1 - alpha * A;
        a0 = 1 + alpha / A;
        a1 = -2 * cs;
        a2 = 1 - alpha / A;
        break;
    case kEqHighShelf:
        b0 = A * ((A + 1) + (A - 1) * cs + 2 * rootA * alpha);
        b1 = -2 * A * ((A - 1) + (A + 1) * cs);
        b2 = A * ((A + 1) + (A - 1) * cs - 2 * rootA * alpha);
        a0 = (A + 1) - (A - 1) * cs + 2 * rootA * alpha;
        a1 = 2 * ((A - 1) - (A + 1) * cs);
        a2 = (A + 1) - (A - 1) * cs - 2 * rootA * alpha;
        break;
    case kEqBandPass:
        b0 = sn / 2;
        b1 = 0;
        b2 = -sn / 2;
        a0 = 1 + alpha;
        a1 = -2 * cs;
        a2 = 1 - alpha;
        break;
    case kEqLowPass:
        b0 = (1 - cs) / 2;
        b1 = 1 - cs;
        b2 = (1 - cs) / 2;
        a0 = 1 + alpha;
        a1 = -2 * cs;
        a2 = 1 - alpha;
        break;
    default:
        b0 = a0 = 1.0f;
        b1 = b2 = a1 = a2 = 0.0f;
        break;
    }
    float nb0 = b0 / a0, nb1 = b1 / a0, nb2 = b2 / a0, na1 = a1 / a0, na2 = a2 / a0;
    // A value from outside that is not finite (or a degenerate band) must not poison the
    // filter's history for good: such a band passes its input.
    if (!std::isfinite(a0) || a0 == 0.0f || !std::isfinite(nb0) || !std::isfinite(nb1) || !std::isfinite(nb2) ||
        !std::isfinite(na1) || !std::isfinite(na2)) {
        band->a0 = band->b0 = 1.0f;
        band->a1 = band->a2 = band->b1 = band->b2 = 0.0f;
        return;
    }
    band->a0 = a0;
    band->b0 = nb0;
    band->b1 = nb1;
    band->b2 = nb2;
    band->a1 = na1;
    band->a2 = na2;
}

void ProcessEqBand(CEqBand* band, float** in, float** out, int32_t frames)
{
    if (!band || !in || !out)
        return;
    const float b0 = band->b0, b1 = band->b1, b2 = band->b2, a1 = band->a1, a2 = band->a2;
    const float target = band->fadeTarget;
    for (int c = 0; c < 2; ++c) {
        const float* src = in[c];
        float* dst = out[c];
        float fade = band->fade[c];
        float x1 = band->inputHistory[c][0], x2 = band->inputHistory[c][1];
        float y1 = band->outputHistory[c][0], y2 = band->outputHistory[c][1];
        for (int32_t i = 0; i < frames; ++i) {
            fade += (target - fade) * 0.01f;
            float x = src[i];
            if (x == 0.0f)
                x = 1e-5f;
            float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            dst[i] = y * fade + (1.0f - fade) * x;
        }
        band->fade[c] = fade;
        band->inputHistory[c][0] = x1;
        band->inputHistory[c][1] = x2;
        band->outputHistory[c][0] = y1;
        band->outputHistory[c][1] = y2;
    }
}

void PanGains(float target, float pan, float& left, float& right)
{
    left = right = target;
    if (pan > 0.0f)
        left = pan < 0.5f ? target * (1.0f - 1.5f * pan) : target * (0.5f - pan / 2.0f);
    else
        right = pan > -0.5f ? target * (1.0f + 1.5f * pan) : target * (0.5f + pan / 2.0f);
}

int16_t RecorderSample(float x)
{
    if (!(x >= -1.0f)) // also NaN
        x = x != x ? 0.0f : -1.0f;
    if (x > 1.0f)
        x = 1.0f;
    double v = std::trunc((double)x * 32767.505859375 - 0.5);
    if (v > 32767.0)
        v = 32767.0;
    if (v < -32768.0)
        v = -32768.0;
    return (int16_t)v;
}
