// Value texts of the editor controls and the geometry the controls compute.
#include "plugins/framework/editor/KovaFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Hands the formatter a zeroed buffer and returns a std::string, so the tests compare characters
// and not pointers. The text ends at the first zero; a formatter that wrote nothing would give an
// empty one.
std::string Text(KovaFormatter f, float v)
{
    char t[kKovaValueTextSize] = {};
    f(t, v);
    return t;
}

TEST(KovaFormat, Texts)
{
    // The rows also fix the laws between the ends: bipolar 0.25 is 2 * 0.25 - 1 = -0.50, percent
    // 0.999 is cut to 99 and not rounded to 100, and decay at 0.5 is the geometric middle, sqrt(10
    // * 10000) = 316ms.
    struct Case {
        KovaFormatter f;
        float v;
        const char* text;
    } cases[] = {
        {FormatDecibel, 0.869176f, "0dB"},   {FormatDecibel, 0.0f, "-39.9dB"},  {FormatDecibel, 0.5f, "-16.9dB"},
        {FormatDecibel, 1.0f, "6.0dB"},      {FormatPercent, 0.999f, "99"},     {FormatBipolar, 0.25f, "-0.50"},
        {FormatPulseWidth, 0.0f, "50%"},     {FormatPulseWidth, 1.0f, "100%"},  {FormatCoarseTune, 0.5f, "0"},
        {FormatCoarseTune, 0.0f, "-72"},     {FormatCoarseTune, 1.0f, "72"},    {FormatFineTune, 0.0f, "-100"},
        {FormatBendRange, 1.0f, "24"},       {FormatDcoMix, 0.5f, "DCO 1-2"},   {FormatDcoMix, 0.0f, "DCO 1"},
        {FormatDcoMix, 1.0f, "DCO 2"},       {FormatDcoMix, 0.75f, "0.50"},     {FormatFilterHz, 0.0f, "10Hz"},
        {FormatSeconds, 0.0f, "25.00s"},     {FormatSeconds, 1.0f, "0.05s"},    {FormatDelayMs, 0.01f, "0"},
        {FormatDelayMs, 1.0f, "2000ms"},     {FormatOutputDb, 0.8228162f, "0dB"}, {FormatOutputDb, 1.0f, "6.0dB"},
        {FormatOutputDb, 0.01f, "oo"},       {FormatEffectLevelDb, 0.5f, "0.0dB"}, {FormatPreDelayMs, 1.0f, "150ms"},
        {FormatLowCutHz, 0.0f, "10Hz"},      {FormatRoomSize, 0.0f, "1.0m2"},   {FormatTimeMs, 0.0f, "0.50ms"},
        {FormatRateHz, 1.0f, "10.00Hz"},
        // the sampler's
        {FormatLevelDb, 0.7686218f, "0dB"},  {FormatLevelDb, 1.0f, "12.0dB"},  {FormatLevelDb, 0.0f, "-39.9dB"},
        {FormatAttackMs, 0.0f, "2ms"},       {FormatAttackMs, 1.0f, "2000ms"}, {FormatDecayMs, 0.0f, "10ms"},
        {FormatDecayMs, 1.0f, "10000ms"},    {FormatDecayMs, 0.5f, "316ms"},
    };
    // A failure prints the input value but not the formatter; rows with the same input are told
    // apart by the expected text.
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.f, c.v), c.text) << c.v;
    // Values from outside stay bounded texts.
    EXPECT_LT(Text(FormatRoomSize, 1e30f).size(), kKovaValueTextSize);
    EXPECT_LT(Text(FormatFilterHz, NAN).size(), kKovaValueTextSize);
}

TEST(KovaKnob, AngleLaw)
{
    // A quarter of pi stays free on each side, so the pointer sweeps 2 pi - pi / 2 = 1.5 pi, with
    // 0.5 halfway at -0.5 pi.
    const float dead = 0.7853982f;
    EXPECT_NEAR(KnobPointerAngle(0.0f, 0, 1, dead), -1.25 * kKovaPi, 1e-6);
    EXPECT_NEAR(KnobPointerAngle(0.5f, 0, 1, dead), -0.5 * kKovaPi, 1e-6);
    EXPECT_NEAR(KnobPointerAngle(1.0f, 0, 1, dead), 0.25 * kKovaPi, 1e-6);
    // Vertical drag: 2 pi of drag angle is 2 pi / 0.05 = about 126 pixels from minimum to maximum.
    EXPECT_NEAR(KnobValueFromAngle(126 * 0.05, 0, 1, false, 0), 1.0f, 0.005);
    // A bipolar knob with centre 0.5 holds the centre for 20 degrees of drag angle.
    const double s = 0.17453294;
    // The hold is taken out of the full turn and the rest split evenly: it starts at (6.283 -
    // 0.349) / 2 = 2.967 and ends at 3.316.
    const double c = (2 * kKovaPi - 2 * s) * 0.5;
    for (double a = c; a <= c + 2 * s; a += s / 4)
        EXPECT_FLOAT_EQ(KnobValueFromAngle(a, 0, 1, true, 0.5f), 0.5f) << a;
    EXPECT_GT(KnobValueFromAngle(c + 2 * s + 0.1, 0, 1, true, 0.5f), 0.5f);
    EXPECT_LT(KnobValueFromAngle(c - 0.1, 0, 1, true, 0.5f), 0.5f);
    // Round trip through the drag angle.
    for (float v : {0.0f, 0.2f, 0.5f, 0.8f, 1.0f})
        EXPECT_NEAR(KnobValueFromAngle(KnobDragAngle(v, 0, 1, true, 0.5f), 0, 1, true, 0.5f), v, 1e-5);
}

TEST(KovaVu, FillLaw)
{
    EXPECT_FLOAT_EQ(VuPosition(1.0f), 1.0f);
    EXPECT_NEAR(VuPosition(0.25f), 0.5f, 1e-5);
    EXPECT_FLOAT_EQ(VuPosition(0.0f), 0.0f);
    EXPECT_NEAR(VuPosition(0.001f), 0.0f, 0.02); // about -60 dB
    EXPECT_FLOAT_EQ(VuPosition(4.0f), 1.0f);
    // NaN compares false with everything, so a clamp alone need not catch it; it has to read as an
    // empty meter.
    EXPECT_FLOAT_EQ(VuPosition(NAN), 0.0f);
}

TEST(KovaSelector, Bands)
{
    // Lowest band gives 1.0, top band 0.0.
    for (int n : {2, 3, 5}) {
        const int height = 16 * n;
        EXPECT_FLOAT_EQ(SelectorValueFromBand(SelectorBandFromY(height - 1, height, n), n), 1.0f) << n;
        EXPECT_FLOAT_EQ(SelectorValueFromBand(SelectorBandFromY(0, height, n), n), 0.0f) << n;
        // Band to value and back must return the same band: with n = 5, band 2 is 2 / 4 = 0.5 and
        // comes back as 2.
        for (int k = 0; k < n; ++k)
            EXPECT_EQ(SelectorBandFromValue(SelectorValueFromBand(k, n), n), k) << n;
    }
    EXPECT_EQ(SelectorBandFromY(500, 80, 5), 4);
    EXPECT_EQ(SelectorBandFromY(-3, 80, 5), 0);
    // With one band n - 1 is 0, so the value cannot come from a division by it.
    EXPECT_FLOAT_EQ(SelectorValueFromBand(0, 1), 0.0f);
}

TEST(KovaEnvelope, Geometry)
{
    EXPECT_NEAR(EnvelopeWidthUnit(189), 46.857, 1e-3);
    // Negative because y grows downward: from the base line, 63 - 53 = 10 is the top line.
    EXPECT_FLOAT_EQ(EnvelopeHeightUnit(73), -53.0f);
    EnvelopeGeometry g = ComputeEnvelope(189, 73, 0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(g.x[1], 10);
    EXPECT_EQ(g.y[0], 63);
    EXPECT_EQ(g.y[2], 10); // top line
    EXPECT_EQ(g.y[3], 63); // sustain 0 on the base line
    g = ComputeEnvelope(189, 73, 1.0f, 1.0f, 1.0f, 1.0f);
    // 10 + 46.857 = 56.857 is cut to pixel 56, not rounded to 57.
    EXPECT_EQ(g.x[2], 10 + 46);
    EXPECT_EQ(g.y[3], 10);
    EXPECT_EQ(g.x[6], 189);
}

} // namespace
