/*
 * Describes the synth's parameters by kind number: names, type of control, default, the form a
 * value is stored in and the text shown for it. Two paths lead to a stored value: StoredForm
 * converts a 0..1 control position, while SanitizeStored repairs a number that is already in
 * stored form. They differ for the routing kinds, which are stored as small whole numbers instead
 * of fractions. FormatParameterDisplay expects the stored form, so a raw control position of a
 * routing kind has to go through StoredForm first. Nothing here keeps state between calls.
 */
#include "plugins/synth/SynthParams.h"

#include "common/BoundedText.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace synth {

namespace {

// Indexed by kind, so the order is fixed: ProgramDefault's bare numbers are positions in this
// table. The spelling matters too, since KindOfName compares against these exact strings.
const char* const kNames[kNumKinds] = {
    "DCO1 Wave",        "DCO1 Pulse",        "DCO1 LfoPulse",    "DCO1 Coarse",       "DCO1 LfoFrequency",
    "DCO1 Fine",        "DCO1 PitchBend",    "DCO1 Sync",        "DCO1 Glissando",    "DCO1 Keyboard",
    "DCO1 OverDrive",   "DCO1 OutputEnv",    "DCO1 EnvFreq",     "DCO2 Wave",         "DCO2 Pulse",
    "DCO2 LfoPulse",    "DCO2 Coarse",       "DCO2 LfoFrequency", "DCO2 Fine",        "DCO2 PitchBend",
    "DCO2 Sync",        "DCO2 Glissando",    "DCO2 Keyboard",    "DCO2 OverDrive",    "DCO2 OutputEnv",
    "DCO2 EnvFreq",     "DCO Synchro",       "DCO Mix",          "DCO EnvAttack",     "DCO EnvDecay",
    "DCO EnvSustain",   "DCO EnvRelease",    "FILTER Dco1",      "FILTER Dco2",       "FILTER Keyboard",
    "FILTER Type",      "FILTER Pente",      "FILTER Frequency", "FILTER Q",          "FILTER Envelop",
    "FILTER LfoFrequency", "FILTER LfoQ",    "FILTER EnvAttack", "FILTER EnvDecay",   "FILTER EnvSustain",
    "FILTER EnvRelease", "LFO1 Wave",        "LFO1 Delay",       "LFO1 Rate",         "LFO1 Depth",
    "LFO1 Sync",        "LFO1 ModWheel",     "LFO2 Wave",        "LFO2 Delay",        "LFO2 Rate",
    "LFO2 Depth",       "LFO2 Sync",         "LFO2 ModWheel",    "OUTPUT EnvAttack",  "OUTPUT EnvDecay",
    "OUTPUT EnvSustain", "OUTPUT EnvRelease", "OUTPUT Velocity", "OUTPUT Level",      "OUTPUT Balance",
    "OUTPUT LfoLevel",  "OUTPUT LfoBalance", "MONO Mode",
};

bool InList(int kind, std::initializer_list<int> kinds)
{
    for (int k : kinds)
        if (k == kind)
            return true;
    return false;
}

// floor() and trunc() into an int without overflow for any finite or infinite value.
int FloorInt(double v)
{
    // Written as a negated test so that NaN, for which every comparison is false, also leaves here
    // and never reaches the cast. The limits leave room for callers to add offsets such as -100
    // without overflowing int.
    if (!(v > -1e9))
        return -1000000000;
    if (v > 1e9)
        return 1000000000;
    return (int)std::floor(v);
}

// Only exactly 1.0 reads "on"; 0.99 reads "off".
void Switch(float x, char* text, size_t cap) { CopyText(text, cap, x == 1.0f ? "on" : "off"); }
void Fixed2(double v, char* text, size_t cap) { FormatText(text, cap, "%.2f", v); }
void Ms(double ms, char* text, size_t cap) { FormatText(text, cap, "%ims", FloorInt(ms)); }

} // namespace

bool IsRoutingKind(int kind)
{
    return InList(kind, {kDco1LfoPulse, kDco1LfoFrequency, kDco2LfoPulse, kDco2LfoFrequency, kFilterLfoFrequency,
                         kFilterLfoQ, kOutLfoLevel, kOutLfoBalance});
}

ControlKind ControlOf(int kind)
{
    if (IsRoutingKind(kind))
        return kMenu;
    if (InList(kind, {kDco1Wave, kDco2Wave, kFilterType, kFilterPente, kLfo1Wave, kLfo2Wave}))
        return kSelector;
    if (InList(kind, {kDco1Sync, kDco1Keyboard, kDco1OutputEnv, kDco2Sync, kDco2Keyboard, kDco2OutputEnv,
                      kDcoSynchro, kFilterDco1, kFilterDco2, kFilterKeyboard, kLfo1Sync, kLfo1ModWheel, kLfo2Sync,
                      kLfo2ModWheel, kMonoMode}))
        return kSwitch;
    // The range tests need each envelope's kinds to stay consecutive from attack to release.
    if ((kind >= kDcoEnvAttack && kind <= kDcoEnvRelease) || (kind >= kFilterEnvAttack && kind <= kFilterEnvRelease) ||
        (kind >= kOutEnvAttack && kind <= kOutEnvRelease))
        return kGraph;
    return kKnob;
}

// Returns 0 for every kind that ControlOf does not class as a selector. The counts match the bands
// in FormatParameterDisplay, for example five waves, each 0.2 wide.
int SelectorPositions(int kind)
{
    if (kind == kFilterType)
        return 3;
    if (kind == kFilterPente)
        return 2;
    if (InList(kind, {kDco1Wave, kDco2Wave, kLfo1Wave, kLfo2Wave}))
        return 5;
    return 0;
}

const char* ParameterName(int kind)
{
    if (kind < 0 || kind >= kNumKinds)
        return "";
    return kNames[kind];
}

// Exact, case-sensitive search; null or an unknown name gives -1, which callers must not use as an
// index.
int KindOfName(const char* name)
{
    if (!name)
        return -1;
    for (int k = 0; k < kNumKinds; ++k)
        if (std::strcmp(kNames[k], name) == 0)
            return k;
    return -1;
}

// Numbers are positions in kNames. For the two-sided kinds 0.5 is the neutral centre: kind 3,
// "DCO1 Coarse", displays 144 * 0.5 - 72 = 0. Kinds not listed start at 0.
float ProgramDefault(int kind)
{
    if (InList(kind, {3, 5, 6, 12, 16, 18, 19, 25, 39, 64}))
        return 0.5f;
    if (InList(kind, {9, 22, 34, 36, 37}))
        return 1.0f;
    if (kind == 27)
        return 0.05f;
    if (InList(kind, {29, 30, 38, 43, 44, 59, 60}))
        return 0.2f;
    if (InList(kind, {31, 45, 61}))
        return 0.3f;
    if (kind == 63)
        return 0.84f;
    return 0.0f;
}

float StoredForm(int kind, float value)
{
    if (kind == kMonoMode)
        return value > 0.5f ? 1.0f : 0.0f;
    // NaN has to be replaced before the clamps, as it would pass both comparisons and then reach
    // the int conversion below, which is undefined for it. The kind test keeps ProgramDefault to
    // kinds that have a program value.
    if (std::isnan(value))
        return kind < kNumValues ? ProgramDefault(kind) : 0.0f;
    if (value < 0.0f)
        value = 0.0f;
    if (value > 1.0f)
        value = 1.0f;
    // Splits the travel into four steps by truncation: 0.3 gives 0.96 and so 0, 0.5 gives 1.6 and
    // so 1, 0.7 gives 2, and 1.0 gives 3. The factor above 3 gives the last step some width, from
    // about 0.94 up, instead of only the end point.
    if (IsRoutingKind(kind))
        return (float)RoutingNumber((float)(int)(3.2f * value));
    return value;
}

// Applying StoredForm to a stored value would scale a routing number a second time: 1 would become
// 3. Infinities end at 0 or 1 through the clamps.
float SanitizeStored(int kind, float stored)
{
    if (kind == kMonoMode)
        return stored > 0.5f ? 1.0f : 0.0f;
    // Must come before the clamp to 1, which would turn routing numbers 2 and 3 into 1.
    if (IsRoutingKind(kind))
        return (float)RoutingNumber(stored);
    if (std::isnan(stored))
        return ProgramDefault(kind);
    if (stored < 0.0f)
        return 0.0f;
    if (stored > 1.0f)
        return 1.0f;
    return stored;
}

void FormatOutputDb(float x, char* text, size_t cap)
{
    // The upper line crosses zero at this value; the exact match prints "0dB" in place of a figure
    // with a decimal.
    if (x == 0.8228162f)
        CopyText(text, cap, "0dB");
    else if (x > 0.5f)
        FormatText(text, cap, "%.1fdB", 33.863136 * x - 27.863136);
    else if (x > 0.01f)
        FormatText(text, cap, "%.1fdB", 45.863136 * x - 33.863136);
    else
        CopyText(text, cap, "oo");
}

void FormatParameterDisplay(int kind, float x, char* text, size_t cap)
{
    if (!text || cap == 0)
        return;
    // Leaves an empty string for a kind out of range.
    text[0] = 0;
    if (kind < 0 || kind >= kNumKinds)
        return;
    if (IsRoutingKind(kind)) {
        static const char* const kRouting[4] = {"off", "LFO1", "LFO2", "LFO2"};
        // RoutingNumber's result is used directly as an index, so it must stay within 0..3.
        // Numbers 2 and 3 share one label.
        CopyText(text, cap, kRouting[RoutingNumber(x)]);
        return;
    }
    const double v = x;
    switch (kind) {
    case kDco1Wave:
    case kDco2Wave: {
        const char* names1[5] = {"Sin", "Saw", "Pulse", "Triangle", "Noise"};
        const char* names2[5] = {"Sin", "Saw", "Pulse", "Ring", "FM"};
        // Upper bounds are exclusive, so 0.2 is already the second wave.
        int band = x < 0.2f ? 0 : x < 0.4f ? 1 : x < 0.6f ? 2 : x < 0.8f ? 3 : 4;
        CopyText(text, cap, kind == kDco1Wave ? names1[band] : names2[band]);
        return;
    }
    case kDco1Pulse:
    case kDco2Pulse:
        FormatText(text, cap, "%i%s", 50 + FloorInt(50.0 * v), "%");
        return;
    case kDco1Coarse:
    case kDco2Coarse:
        // Rounds down rather than to nearest: 0.5 shows 0, but 0.499 gives 71.856, then 71, and
        // shows -1. The range is -72 to 72.
        FormatText(text, cap, "%i", FloorInt(144.0f * x) - 72);
        return;
    case kDco1Fine:
    case kDco2Fine:
        FormatText(text, cap, "%i", FloorInt(200.0f * x) - 100);
        return;
    case kDco1PitchBend:
    case kDco2PitchBend:
        FormatText(text, cap, "%i", FloorInt(48.0f * x) - 24);
        return;
    case kDco1EnvFreq:
    case kDco2EnvFreq:
    case kDcoMix:
    case kFilterEnvelop:
    case kOutVelocity:
    case kOutBalance:
        Fixed2(2.0 * v - 1.0, text, cap);
        return;
    case kDcoEnvAttack:
    case kFilterEnvAttack:
    case kOutEnvAttack:
        // Exponential scale from 2 ms at 0 to 2000 ms at 1; decay and release below run from 10 ms
        // to 10000 ms, so their default of 0.2 shows "39ms".
        Ms(2.0 * std::pow(1000.0, v), text, cap);
        return;
    case kDcoEnvDecay:
    case kDcoEnvRelease:
    case kFilterEnvDecay:
    case kFilterEnvRelease:
    case kOutEnvDecay:
    case kOutEnvRelease:
        Ms(10.0 * std::pow(1000.0, v), text, cap);
        return;
    case kFilterType:
        CopyText(text, cap, x < 0.33f ? "Low Pass" : x < 0.66f ? "Band Pass" : "High Pass");
        return;
    case kFilterPente:
        CopyText(text, cap, x < 0.5f ? "24dB" : "48dB");
        return;
    case kFilterFrequency:
        FormatText(text, cap, "%iHz", FloorInt(10.0 * std::pow(1600.0, v)));
        return;
    case kLfo1Wave:
    case kLfo2Wave: {
        const char* names1[5] = {"Sin", "Triangle", "Saw Down", "Saw Up", "S/H"};
        const char* names2[5] = {"Sin", "Triangle", "Saw Down", "Square", "S/H"};
        int band = x < 0.2f ? 0 : x < 0.4f ? 1 : x < 0.6f ? 2 : x < 0.8f ? 3 : 4;
        CopyText(text, cap, kind == kLfo1Wave ? names1[band] : names2[band]);
        return;
    }
    case kLfo1Delay:
    case kLfo2Delay:
        // The scale starts at 10 ms and cannot reach zero by itself, so the bottom of the range is
        // shown as no delay.
        if (x <= 0.01f)
            CopyText(text, cap, "0");
        else
            Ms(10.0 * std::pow(200.0, v), text, cap);
        return;
    case kLfo1Rate:
    case kLfo2Rate:
        // Shows a duration in seconds that shrinks as the value rises: 25.00s at 0, about 1.12s at
        // 0.5 and 0.05s at 1.
        FormatText(text, cap, "%.2fs", 25.0 / std::pow(500.0, v));
        return;
    case kOutLevel:
        FormatOutputDb(x, text, cap);
        return;
    case kMonoMode:
        CopyText(text, cap, x == 0.0f ? "off" : "on");
        return;
    default:
        break;
    }
    // What remains is either an on/off switch or a plain 0..1 amount, such as an envelope sustain
    // or the filter Q.
    if (ControlOf(kind) == kSwitch)
        Switch(x, text, cap);
    else
        Fixed2(v, text, cap);
}

} // namespace synth
