// KovaSynthI's 68 parameters: kinds, names, program defaults, stored forms and value texts.
#pragma once

#include <cstddef>

namespace synth {

enum Kind {
    kDco1Wave = 0,
    kDco1Pulse,
    kDco1LfoPulse,
    kDco1Coarse,
    kDco1LfoFrequency,
    kDco1Fine,
    kDco1PitchBend,
    kDco1Sync,
    kDco1Glissando,
    kDco1Keyboard,
    kDco1OverDrive,
    kDco1OutputEnv,
    kDco1EnvFreq,
    kDco2Wave, // 13
    kDco2Pulse,
    kDco2LfoPulse,
    kDco2Coarse,
    kDco2LfoFrequency,
    kDco2Fine,
    kDco2PitchBend,
    kDco2Sync,
    kDco2Glissando,
    kDco2Keyboard,
    kDco2OverDrive,
    kDco2OutputEnv,
    kDco2EnvFreq,
    kDcoSynchro, // 26
    kDcoMix,
    kDcoEnvAttack,
    kDcoEnvDecay,
    kDcoEnvSustain,
    kDcoEnvRelease,
    kFilterDco1, // 32
    kFilterDco2,
    kFilterKeyboard,
    kFilterType,
    kFilterPente,
    kFilterFrequency,
    kFilterQ,
    kFilterEnvelop,
    kFilterLfoFrequency,
    kFilterLfoQ,
    kFilterEnvAttack, // 42
    kFilterEnvDecay,
    kFilterEnvSustain,
    kFilterEnvRelease,
    kLfo1Wave, // 46
    kLfo1Delay,
    kLfo1Rate,
    kLfo1Depth,
    kLfo1Sync,
    kLfo1ModWheel,
    kLfo2Wave, // 52
    kLfo2Delay,
    kLfo2Rate,
    kLfo2Depth,
    kLfo2Sync,
    kLfo2ModWheel,
    kOutEnvAttack, // 58
    kOutEnvDecay,
    kOutEnvSustain,
    kOutEnvRelease,
    kOutVelocity,
    kOutLevel,
    kOutBalance,
    kOutLfoLevel,
    kOutLfoBalance,
    kMonoMode, // 67
};

constexpr int kNumKinds = 68;   // host parameters
constexpr int kNumValues = 67;  // kinds 0..66 kept as floats in programs; MONO apart
constexpr int kNumPrograms = 128;
constexpr int kProgramNameSize = 24;

// How a kind is shown and stored.
enum ControlKind { kKnob, kSwitch, kSelector, kMenu, kGraph };

// The routing kinds hold a routing number 0..3 (0 off, 1 LFO1, 2 LFO2, 3 read as LFO2).
bool IsRoutingKind(int kind);
ControlKind ControlOf(int kind);
// Number of positions of a selector (5, 3 or 2), else 0.
int SelectorPositions(int kind);

// "DCO1 Wave" ... "MONO Mode"; "" outside 0..67.
const char* ParameterName(int kind);
// Kind of a name (exact match), or -1.
int KindOfName(const char* name);

// The value a new program holds for kind 0..66.
float ProgramDefault(int kind);

// The stored form of a host value: routing kinds trunc(3.2 v) within 0..3, MONO 0 or 1,
// others the value within 0..1. A value that is not a number gives the program default.
float StoredForm(int kind, float value);
// The stored form of a value read from a bank record (routing numbers as they are, within 0..3).
float SanitizeStored(int kind, float stored);

// The routing number of a stored routing value, 0..3.
inline int RoutingNumber(float stored)
{
    if (!(stored >= 1.0f))
        return 0;
    if (stored >= 3.0f)
        return 3;
    return (int)stored;
}

// The value text of a live (stored) value, as the host shows it. text holds cap bytes.
void FormatParameterDisplay(int kind, float stored, char* text, size_t cap);
// The level text: "0dB" at unity, dB above 0.01, "oo" below.
void FormatOutputDb(float x, char* text, size_t cap);

} // namespace synth
