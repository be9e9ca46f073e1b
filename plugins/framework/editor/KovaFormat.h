// Value texts of the editor controls and the geometry the controls compute. Platform-free.
#pragma once

#include <cstddef>

// Every formatter writes at most this many bytes, the terminator included.
constexpr size_t kKovaValueTextSize = 32;

using KovaFormatter = void (*)(char* text, float value);

// ---- framework formatters
void FormatBipolar(char* text, float value);   // "%.2f" of 2x - 1
void FormatDecibel(char* text, float value);   // "0dB" at 0.869176, else "%.1fdB"
void FormatPercent(char* text, float value);   // "%i" of 100x
void FormatValue(char* text, float value);     // "%.2f" of x

// ---- effect formatters
void FormatEffectLevelDb(char* text, float value);
void FormatPreDelayMs(char* text, float value);
void FormatRoomSize(char* text, float value);
void FormatLowCutHz(char* text, float value);
void FormatTimeMs(char* text, float value);
void FormatRateHz(char* text, float value);

// ---- synthesizer formatters
void FormatPulseWidth(char* text, float value);
void FormatCoarseTune(char* text, float value);
void FormatFineTune(char* text, float value);
void FormatBendRange(char* text, float value);
void FormatDcoMix(char* text, float value);
void FormatFilterHz(char* text, float value);
void FormatSeconds(char* text, float value);
void FormatDelayMs(char* text, float value);
void FormatOutputDb(char* text, float value);

// ---- sampler formatters (its tunes are the synthesizer's FormatCoarseTune and FormatFineTune)
void FormatAttackMs(char* text, float value);  // "%ims" of 2 x 1000^x
void FormatDecayMs(char* text, float value);   // "%ims" of 10 x 1000^x
void FormatLevelDb(char* text, float value);   // "0dB" at 0.7686218, else "%.1fdB"

// ---- geometry
constexpr double kKovaPi = 3.14159265358979323846;

// The knob's pointer angle (radians, screen axes, y down) for value between minimum and maximum.
double KnobPointerAngle(float value, float minimum, float maximum, float deadAngle);
// The knob's drag angle for a value (the bipolar gap added above the centre).
double KnobDragAngle(float value, float minimum, float maximum, bool bipolar, float centre);
// The value a drag angle gives (the bipolar gap held at the centre).
float KnobValueFromAngle(double angle, float minimum, float maximum, bool bipolar, float centre);

// The meter's fill, 0..1, for a peak level: 1.0 full, 0.25 half, about -60 dB empty.
float VuPosition(float level);

// The selector position clicked at y pixels below the control's top, and its value.
int SelectorBandFromY(int y, int height, int positions);
float SelectorValueFromBand(int band, int positions);
// The band drawn lit for a value.
int SelectorBandFromValue(float value, int positions);

// The corner points P0..P6 of an envelope graph whose rectangle is {0, 0, width, height}.
struct EnvelopeGeometry {
    int x[7];
    int y[7];
};
EnvelopeGeometry ComputeEnvelope(int width, int height, float attack, float decay, float sustain, float release);
constexpr int kEnvelopeLeftMargin = 10;
constexpr int kEnvelopeBottomMargin = 10;
constexpr int kEnvelopeHandleRadius = 5;
constexpr float kEnvelopeHoldWidth = 0.5f;
inline float EnvelopeWidthUnit(int width)
{
    return (float)(width - 25) / 3.5f;
}
inline float EnvelopeHeightUnit(int height)
{
    return -(float)(height - 20);
}
