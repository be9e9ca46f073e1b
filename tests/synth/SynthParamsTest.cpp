/*
 * Follows parameter values from the 0..1 range through their stored form to the display text and
 * back, and checks how programs keep them. Most values are stored as given, but LFO routings
 * become whole numbers and mono mode becomes 0 or 1. The name and text tests call the free
 * functions directly; the others go through an engine in a Rig, where setParameter changes both
 * the live value and the current program.
 */
#include "SynthTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace synth;
using namespace synthtest;

namespace {

// The formatter expects the stored form, so a routing of 1/3 must become 1 before it is formatted.
// Returning a std::string copies the local buffer and lets the caller compare contents instead of
// pointers.
std::string Text(int kind, float v)
{
    char t[64];
    FormatParameterDisplay(kind, StoredForm(kind, v), t, sizeof(t));
    return t;
}

} // namespace

TEST(SynthParams, NamesAndCount)
{
    // Fixed names at scattered indices reveal an inserted or removed parameter, which would shift
    // the ones after it. Outside the range the result must be an empty string; EXPECT_STREQ would
    // not accept a null pointer for it.
    EXPECT_STREQ(ParameterName(0), "DCO1 Wave");
    EXPECT_STREQ(ParameterName(13), "DCO2 Wave");
    EXPECT_STREQ(ParameterName(36), "FILTER Pente");
    EXPECT_STREQ(ParameterName(40), "FILTER LfoFrequency");
    EXPECT_STREQ(ParameterName(63), "OUTPUT Level");
    EXPECT_STREQ(ParameterName(67), "MONO Mode");
    EXPECT_STREQ(ParameterName(68), "");
    EXPECT_STREQ(ParameterName(-1), "");
    // The round trip also proves the names distinct, since two parameters sharing a name could not
    // both find their own index.
    for (int k = 0; k < kNumKinds; ++k)
        EXPECT_EQ(KindOfName(ParameterName(k)), k);
}

TEST(SynthParams, ValueTexts)
{
    struct Case {
        int kind;
        // Given in the 0..1 range, before conversion. Coarse tuning, for example, fits 144 * value
        // - 72, so 0.5 shows 0 and the ends show -72 and 72.
        float value;
        const char* text;
    } cases[] = {
        {kDco1Wave, 0.0f, "Sin"},           {kDco1Wave, 0.25f, "Saw"},         {kDco1Wave, 0.5f, "Pulse"},
        {kDco1Wave, 0.75f, "Triangle"},     {kDco1Wave, 1.0f, "Noise"},        {kDco2Wave, 0.75f, "Ring"},
        {kDco2Wave, 1.0f, "FM"},            {kDco1Pulse, 0.0f, "50%"},         {kDco1Pulse, 1.0f, "100%"},
        {kDco1Coarse, 0.5f, "0"},           {kDco1Coarse, 0.0f, "-72"},        {kDco1Coarse, 1.0f, "72"},
        {kDco2Fine, 0.0f, "-100"},          {kDco2Fine, 1.0f, "100"},          {kDco1PitchBend, 1.0f, "24"},
        {kDco1Sync, 1.0f, "on"},            {kDco1Sync, 0.99f, "off"},         {kDco1Glissando, 0.5f, "0.50"},
        {kDco1EnvFreq, 0.0f, "-1.00"},      {kDcoMix, 1.0f, "1.00"},           {kDcoEnvAttack, 0.0f, "2ms"},
        {kDcoEnvAttack, 1.0f, "2000ms"},    {kDcoEnvDecay, 0.0f, "10ms"},      {kOutEnvRelease, 1.0f, "10000ms"},
        {kFilterType, 0.0f, "Low Pass"},    {kFilterType, 0.5f, "Band Pass"},  {kFilterType, 1.0f, "High Pass"},
        {kFilterPente, 0.0f, "24dB"},       {kFilterPente, 1.0f, "48dB"},      {kFilterFrequency, 0.0f, "10Hz"},
        {kFilterFrequency, 1.0f, "16000Hz"}, {kLfo1Wave, 0.75f, "Saw Up"},     {kLfo2Wave, 0.75f, "Square"},
        {kLfo2Wave, 1.0f, "S/H"},           {kLfo1Delay, 0.01f, "0"},          {kLfo1Delay, 1.0f, "2000ms"},
        {kLfo1Rate, 0.0f, "25.00s"},        {kLfo2Rate, 1.0f, "0.05s"},        {kOutLevel, 1.0f, "6.0dB"},
        {kOutLevel, 0.01f, "oo"},           {kOutLevel, 0.8228162f, "0dB"},    {kOutBalance, 0.5f, "0.00"},
        {kDco1LfoPulse, 0.0f, "off"},       {kDco1LfoPulse, 1.0f / 3, "LFO1"}, {kFilterLfoQ, 2.0f / 3, "LFO2"},
        {kMonoMode, 1.0f, "on"},            {kMonoMode, 0.0f, "off"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.kind, c.value), c.text) << ParameterName(c.kind) << " at " << c.value;
}

TEST(SynthParams, RoutingStoredAsNumberAndReadBackAsThirds)
{
    Rig rig;
    rig->setParameter(kDco1LfoPulse, 1.0f);
    EXPECT_EQ(rig->Live(kDco1LfoPulse), 3.0f);
    // Thirds have no exact float form, so values read back are compared with a tolerance, while
    // the stored whole numbers are compared exactly.
    EXPECT_FLOAT_EQ(rig->getParameter(kDco1LfoPulse), 1.0f);
    char t[32];
    rig->getParameterDisplay(kDco1LfoPulse, t, sizeof(t));
    EXPECT_STREQ(t, "LFO2"); // number 3 routes as LFO2 as well
    rig->setParameter(kDco1LfoPulse, 1.0f / 3.0f);
    EXPECT_EQ(rig->Live(kDco1LfoPulse), 1.0f);
    EXPECT_FLOAT_EQ(rig->getParameter(kDco1LfoPulse), 1.0f / 3.0f);
    rig->setParameter(kOutLfoBalance, 2.0f / 3.0f);
    EXPECT_EQ(rig->Live(kOutLfoBalance), 2.0f);
    EXPECT_EQ(rig->Program(0).values[kOutLfoBalance], 2.0f);
}

TEST(SynthParams, MonoThresholdAndResetOnlyOnChange)
{
    Rig rig;
    // Counted after the rig is built, so resets during its setup do not matter. The switch turns
    // on only above 0.5, and 0.9 after 0.51 leaves it on, so no second reset may follow.
    const int resets = rig->ResetCount();
    rig->setParameter(kMonoMode, 0.5f);
    EXPECT_EQ(rig->getParameter(kMonoMode), 0.0f);
    EXPECT_EQ(rig->ResetCount(), resets);
    rig->setParameter(kMonoMode, 0.51f);
    EXPECT_EQ(rig->getParameter(kMonoMode), 1.0f);
    EXPECT_EQ(rig->ResetCount(), resets + 1);
    rig->setParameter(kMonoMode, 0.9f);
    EXPECT_EQ(rig->ResetCount(), resets + 1);
}

TEST(SynthParams, OutOfRangeAndNonFiniteValuesAreClamped)
{
    Rig rig;
    rig->setParameter(kDco1Glissando, -0.005f);
    EXPECT_EQ(rig->Live(kDco1Glissando), 0.0f);
    rig->setParameter(kFilterQ, 1e30f);
    EXPECT_EQ(rig->Live(kFilterQ), 1.0f);
    // A NaN has no nearest limit to clamp to, so it is replaced by the default; infinities go to
    // the ends of the range. For a routing the upper end is the stored number 3, not 1.
    rig->setParameter(kDco1Coarse, std::nanf(""));
    EXPECT_EQ(rig->Live(kDco1Coarse), 0.5f); // the program default
    rig->setParameter(kDco2LfoFrequency, -INFINITY);
    EXPECT_EQ(rig->Live(kDco2LfoFrequency), 0.0f);
    rig->setParameter(kDco2LfoFrequency, INFINITY);
    EXPECT_EQ(rig->Live(kDco2LfoFrequency), 3.0f);
    rig->setParameter(kMonoMode, std::nanf(""));
    EXPECT_EQ(rig->getParameter(kMonoMode), 0.0f);
    // Indices outside 0..67 do nothing.
    rig->setParameter(68, 0.3f);
    rig->setParameter(-1, 0.3f);
    EXPECT_EQ(rig->getParameter(68), 0.0f);
    // The buffer starts with text so that the test can tell an emptied string from an untouched
    // one: a bad index must still write an empty string.
    char t[16] = "x";
    rig->getParameterDisplay(68, t, sizeof(t));
    EXPECT_STREQ(t, "");
}

TEST(SynthParams, ProgramsAndNames)
{
    // The neutral sound is left out because its setParameter calls would overwrite defaults in
    // program 0.
    Rig rig(44100.0f, false);
    EXPECT_EQ(rig->Program(5).values[kFilterFrequency], 1.0f);
    EXPECT_EQ(rig->Program(5).values[kOutLevel], 0.84f);
    EXPECT_EQ(rig->Program(5).values[kDcoMix], 0.05f);
    rig->setProgram(5);
    rig->setParameter(kFilterQ, 0.7f);
    EXPECT_EQ(rig->Program(5).values[kFilterQ], 0.7f);
    EXPECT_EQ(rig->Program(0).values[kFilterQ], 0.2f);
    // Both indices lie just outside 0..127 and must leave program 5 selected.
    rig->setProgram(128);
    rig->setProgram(-1);
    EXPECT_EQ(rig->getProgram(), 5);
    rig->setProgramName("A name of thirty characters xx");
    char t[64];
    rig->getProgramName(t, sizeof(t));
    // The name is cut to 23 characters when stored; t has room for all thirty, so the reading
    // buffer is not the limit.
    EXPECT_STREQ(t, "A name of thirty charac");
    EXPECT_TRUE(rig->getProgramNameIndexed(0, t, sizeof(t)));
    EXPECT_STREQ(t, "-");
    // Unlike the parameter display, a failed name lookup must leave the caller's buffer as it was.
    std::strcpy(t, "keep");
    EXPECT_FALSE(rig->getProgramNameIndexed(128, t, sizeof(t)));
    EXPECT_STREQ(t, "keep");
    // Switching away and back shows that the live values are reloaded from the chosen program and
    // that the edit to program 5 was kept there.
    rig->setProgram(0);
    EXPECT_EQ(rig->Live(kFilterQ), 0.2f);
    rig->setProgram(5);
    EXPECT_EQ(rig->Live(kFilterQ), 0.7f);
}
