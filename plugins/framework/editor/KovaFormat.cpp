/*
 * Turns control values into short display texts and converts between values, angles, pixels and
 * points for knobs, meters, selectors and envelope graphs. Nothing here keeps state: results
 * depend on the arguments alone, and text goes into the caller's buffer, which must hold
 * kKovaValueTextSize bytes. The text ranges below assume values from 0 to 1, which the formatters
 * do not enforce. The knob and selector functions come in pairs that must stay inverse to each
 * other, so change both sides together.
 */
#include "plugins/framework/editor/KovaFormat.h"

#include "common/BoundedText.h"

#include <algorithm>
#include <cmath>

namespace {
// Converting a NaN or an out-of-range double to int is undefined in C++, so NaN becomes 0 and the
// rest, infinities included, is limited to a range that fits a 32-bit int.
int Trunc(double v)
{
    if (!(v == v))
        return 0;
    v = std::clamp(v, -2.0e9, 2.0e9);
    return (int)v;
}
int Floor(double v)
{
    return Trunc(std::floor(v));
}
} // namespace

void FormatBipolar(char* text, float value)
{
    FormatText(text, kKovaValueTextSize, "%.2f", 2.0 * value - 1.0);
}

void FormatDecibel(char* text, float value)
{
    // Matches this one float exactly; neighbouring values take the formula, which is also close to
    // 0 here and runs from about -39.9 dB at 0 to 6.0 dB at 1.
    if (value == 0.869176f) {
        CopyText(text, kKovaValueTextSize, "0dB");
        return;
    }
    FormatText(text, kKovaValueTextSize, "%.1fdB", (value * 2.301029920578003 - 2.0) * 19.931568145751953);
}

void FormatPercent(char* text, float value)
{
    FormatText(text, kKovaValueTextSize, "%i", Trunc(value * 100.0));
}

void FormatValue(char* text, float value)
{
    FormatText(text, kKovaValueTextSize, "%.2f", (double)value);
}

void FormatEffectLevelDb(char* text, float value)
{
    FormatText(text, kKovaValueTextSize, "%.1fdB", 30.0 * value - 15.0);
}

void FormatPreDelayMs(char* text, float value)
{
    FormatText(text, kKovaValueTextSize, "%ims", Trunc(150.0 * value));
}

void FormatRoomSize(char* text, float value)
{
    FormatText(text, kKovaValueTextSize, "%.1fm2", std::pow(500.0, (double)value));
}

void FormatLowCutHz(char* text, float value)
{
    // Exponential scale: 10 Hz at 0, 20000 Hz at 1, so equal knob steps multiply the frequency by
    // equal factors.
    FormatText(text, kKovaValueTextSize, "%iHz", Trunc(10.0 * std::pow(2000.0, (double)value)));
}

void FormatTimeMs(char* text, float value)
{
    FormatText(text, kKovaValueTextSize, "%.2fms", 0.5 * std::pow(40.0, (double)value));
}

void FormatRateHz(char* text, float value)
{
    FormatText(text, kKovaValueTextSize, "%.2fHz", 0.05 * std::pow(200.0, (double)value));
}

void FormatPulseWidth(char* text, float value)
{
    FormatText(text, kKovaValueTextSize, "%i%s", 50 + Floor(50.0 * value), "%");
}

void FormatCoarseTune(char* text, float value)
{
    // The floor is taken before the offset, so the steps are equally wide on both sides of zero:
    // 0.25 gives 36 - 72 = -36, 0.5 gives 0.
    FormatText(text, kKovaValueTextSize, "%i", Floor(144.0 * value) - 72);
}

void FormatFineTune(char* text, float value)
{
    FormatText(text, kKovaValueTextSize, "%i", Floor(200.0 * value) - 100);
}

void FormatBendRange(char* text, float value)
{
    FormatText(text, kKovaValueTextSize, "%i", Floor(48.0 * value) - 24);
}

void FormatDcoMix(char* text, float value)
{
    if (value == 0.5f)
        CopyText(text, kKovaValueTextSize, "DCO 1-2");
    else if (value == 0.0f)
        CopyText(text, kKovaValueTextSize, "DCO 1");
    else if (value == 1.0f)
        CopyText(text, kKovaValueTextSize, "DCO 2");
    else
        FormatText(text, kKovaValueTextSize, "%.2f", 2.0 * value - 1.0);
}

void FormatFilterHz(char* text, float value)
{
    FormatText(text, kKovaValueTextSize, "%iHz", Trunc(10.0 * std::pow(1600.0, (double)value)));
}

void FormatSeconds(char* text, float value)
{
    // Falls as the value rises: 25 s at 0, 0.05 s at 1.
    FormatText(text, kKovaValueTextSize, "%.2fs", 25.0 / std::pow(500.0, (double)value));
}

void FormatDelayMs(char* text, float value)
{
    if (value <= 0.01f)
        CopyText(text, kKovaValueTextSize, "0");
    else
        FormatText(text, kKovaValueTextSize, "%ims", Trunc(10.0 * std::pow(200.0, (double)value)));
}

void FormatOutputDb(char* text, float value)
{
    if (value == 0.8228162f)
        CopyText(text, kKovaValueTextSize, "0dB");
    else if (value > 0.5f)
        FormatText(text, kKovaValueTextSize, "%.1fdB", 33.863136 * value - 27.863136);
    else if (value > 0.01f)
        FormatText(text, kKovaValueTextSize, "%.1fdB", 45.863136 * value - 33.863136);
    else
        CopyText(text, kKovaValueTextSize, "oo");
}

double KnobPointerAngle(float value, float minimum, float maximum, float deadAngle)
{
    double range = (double)maximum - minimum;
    double frac = range != 0.0 ? (value - minimum) / range : 0.0;
    // With a dead angle of pi/4 the pointer sweeps from -225 to 45 degrees, and the middle value
    // gives -90, straight up because y points down.
    return frac * 2.0 * (kKovaPi - deadAngle) - (1.5 * kKovaPi - deadAngle);
}

namespace {
double BipolarGap(bool bipolar)
{
    // Half of the gap, about 10 degrees; the callers take it twice out of the full turn.
    return bipolar ? 0.17453294 : 0.0;
}
} // namespace

double KnobDragAngle(float value, float minimum, float maximum, bool bipolar, float centre)
{
    double s = BipolarGap(bipolar);
    double range = (double)maximum - minimum;
    if (range == 0.0)
        return 0.0;
    double span = 2.0 * kKovaPi - 2.0 * s;
    double angle = span * (value - minimum) / range;
    // Strictly greater, so the centre value itself stays at the lower edge of the gap. Bipolar
    // over 0..1 with centre 0.5: 0.5 gives 170 degrees, 0.75 gives 255 + 20 = 275.
    if (angle > span * (centre - minimum) / range)
        angle += 2.0 * s;
    return angle;
}

float KnobValueFromAngle(double angle, float minimum, float maximum, bool bipolar, float centre)
{
    double s = BipolarGap(bipolar);
    double range = (double)maximum - minimum;
    double span = 2.0 * kKovaPi - 2.0 * s;
    if (bipolar && range != 0.0) {
        double c = span * (centre - minimum) / range;
        if (angle > c)
            angle = std::max(angle - 2.0 * s, c);
    }
    return (float)(minimum + angle / span * range);
}

float VuPosition(float level)
{
    // Written as a negated comparison so that NaN is caught along with zero and negative levels,
    // before the logarithm.
    if (!(level > 0.0f))
        return 0.0f;
    double l = std::log10((double)level) * 3.321928;
    // l is the level in octaves (log2). The top two octaves fill the upper half and the next eight
    // the lower half: level 0.5 gives 0.75, and 1/1024 reaches 0.
    double v = l >= -2.0 ? 1.0 + l / 4.0 : 0.5 + (l + 2.0) / 16.0;
    return (float)std::clamp(v, 0.0, 1.0);
}

int SelectorBandFromY(int y, int height, int positions)
{
    if (positions < 1)
        return 0;
    int band = height / positions;
    int k = band > 0 ? y / band : 0;
    if (y < 0)
        k = 0;
    // The integer band height can leave spare pixels at the bottom, which go to the last position:
    // height 100 with 3 positions has bands of 33, so y = 99 gives 3 and is limited to 2.
    return std::clamp(k, 0, positions - 1);
}

float SelectorValueFromBand(int band, int positions)
{
    if (positions < 2)
        return 0.0f;
    return (float)band / (float)(positions - 1);
}

int SelectorBandFromValue(float value, int positions)
{
    if (positions < 1 || !(value > 0.0f))
        return 0;
    // Multiplies by positions, not positions - 1, so each band gets an equal share of the range.
    // Values from SelectorValueFromBand still return to their band: of 4 positions, band 2 is
    // 0.667, times 4 is 2.67, so 2; band 3 is 1.0 and needs the clamp.
    int k = Trunc((double)value * positions);
    return std::clamp(k, 0, positions - 1);
}

EnvelopeGeometry ComputeEnvelope(int width, int height, float attack, float decay, float sustain, float release)
{
    float w = EnvelopeWidthUnit(width);
    float h = EnvelopeHeightUnit(height);
    float y0 = (float)(height - kEnvelopeBottomMargin);
    // h is negative because screen y grows downwards, so adding it moves up to the peak.
    float y1 = y0 + h;
    float px[7], py[7];
    px[0] = 0;
    py[0] = y0;
    px[1] = (float)kEnvelopeLeftMargin;
    py[1] = y0;
    px[2] = px[1] + attack * w;
    py[2] = y1;
    px[3] = px[2] + decay * w;
    py[3] = y0 + sustain * h;
    px[4] = px[3] + kEnvelopeHoldWidth * w + kEnvelopeHandleRadius;
    py[4] = py[3];
    // With all stages at 1 the release point ends at width - 10: for width 375 the unit is 100 and
    // the points fall at 10, 110, 210, 265 and 365. Stages above 1 would run past that, as nothing
    // is limited here.
    px[5] = px[4] + release * w;
    py[5] = y0;
    px[6] = (float)width;
    py[6] = y0;
    EnvelopeGeometry g{};
    for (int i = 0; i < 7; ++i) {
        g.x[i] = Trunc(px[i]);
        g.y[i] = Trunc(py[i]);
    }
    return g;
}

void FormatAttackMs(char* text, float value)
{
    FormatText(text, kKovaValueTextSize, "%ims", Trunc(2.0 * std::pow(1000.0, (double)value)));
}

void FormatDecayMs(char* text, float value)
{
    FormatText(text, kKovaValueTextSize, "%ims", Trunc(10.0 * std::pow(1000.0, (double)value)));
}

void FormatLevelDb(char* text, float value)
{
    if (value == 0.7686218f) {
        CopyText(text, kKovaValueTextSize, "0dB");
        return;
    }
    FormatText(text, kKovaValueTextSize, "%.1fdB", 51.863136 * value - 39.863136);
}
