// The VST 2.x binary interface shared by the host and the plug-ins.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
// On 32-bit Windows caller and callee must agree on who clears the stack, so the convention is
// spelled out and holds even if a build uses another default.
#define VSTCALLBACK __cdecl
#else
#define VSTCALLBACK
#endif

typedef int32_t VstInt32;
// Holds either an integer or an address, which is how getTimeInfo can receive a pointer as a
// return value. It is 4 bytes wide in 32-bit builds and 8 in 64-bit ones.
typedef intptr_t VstIntPtr;

struct AEffect;

// Implemented by the host and called by the plug-in. It has the same shape as
// AEffectDispatcherProc, so the compiler will not notice if the two are mixed up.
typedef VstIntPtr(VSTCALLBACK* audioMasterCallback)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                    VstIntPtr value, void* ptr, float opt);
// What index, value, ptr and opt mean depends on the opcode.
typedef VstIntPtr(VSTCALLBACK* AEffectDispatcherProc)(AEffect* effect, VstInt32 opcode, VstInt32 index,
                                                      VstIntPtr value, void* ptr, float opt);
// Serves both process, which adds to the outputs, and processReplacing, which overwrites them.
// Swapping the two slots would still compile.
typedef void(VSTCALLBACK* AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs,
                                              VstInt32 sampleFrames);
typedef void(VSTCALLBACK* AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs,
                                                    VstInt32 sampleFrames);
typedef void(VSTCALLBACK* AEffectSetParameterProc)(AEffect* effect, VstInt32 index, float value);
typedef float(VSTCALLBACK* AEffectGetParameterProc)(AEffect* effect, VstInt32 index);

// The exported entry point: "VSTPluginMain" and, for old hosts, "main".
typedef AEffect*(VSTCALLBACK* VstPluginMainProc)(audioMasterCallback host);

// The first character lands in the top byte: 'V', 's', 't', 'P' gives 0x56737450. Going through
// uint8_t keeps a negative char from spreading its sign bits over the higher bytes.
constexpr VstInt32 VstFourCC(char a, char b, char c, char d)
{
    return (VstInt32)(((uint32_t)(uint8_t)a << 24) | ((uint32_t)(uint8_t)b << 16) | ((uint32_t)(uint8_t)c << 8) |
                      (uint32_t)(uint8_t)d);
}

// Hosts compare this with AEffect::magic to recognise a VST 2 effect.
constexpr VstInt32 kEffectMagic = VstFourCC('V', 's', 't', 'P');

// Host and plug-in are built separately and meet only through this memory layout, so field order,
// types and padding must not change. The layout checks at the end of the header pin them down.
struct AEffect {
    VstInt32 magic;
    AEffectDispatcherProc dispatcher;
    AEffectProcessProc process;
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;
    VstIntPtr resvd1;
    VstIntPtr resvd2;
    VstInt32 initialDelay;
    VstInt32 realQualities;
    VstInt32 offQualities;
    float ioRatio;
    // Belongs to the plug-in: AudioEffect keeps its own address here, and its entry functions
    // depend on it.
    void* object;
    void* user;
    VstInt32 uniqueID;
    VstInt32 version;
    AEffectProcessProc processReplacing;
    // AudioEffect sets this to null, so a host has to test it before calling.
    AEffectProcessDoubleProc processDoubleReplacing;
    // Pads the record to 192 bytes in 64-bit builds (136 + 56) and 144 in 32-bit ones (88 + 56).
    char future[56];
};

// These are combined in AEffect::flags, so each value is a single bit.
enum VstAEffectFlags {
    effFlagsHasEditor = 1,
    effFlagsHasClip = 2,
    effFlagsHasVu = 4,
    effFlagsCanMono = 8,
    effFlagsCanReplacing = 16,
    effFlagsProgramChunks = 32,
    effFlagsIsSynth = 256,
    effFlagsNoSoundInStop = 512,
    effFlagsCanDoubleReplacing = 4096,
};

// The order is top, left, bottom, right, unlike the Windows RECT, which starts with left. Width is
// right minus left.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

enum VstEventTypes {
    kVstMidiType = 1,
    kVstSysExType = 6,
};

// Common head of the event types: read type first, then cast to the matching struct, such as
// VstMidiEvent for kVstMidiType.
struct VstEvent {
    VstInt32 type;
    VstInt32 byteSize;
    // Position of the event in samples from the start of the block it belongs to.
    VstInt32 deltaFrames;
    VstInt32 flags;
    char data[16];
};

enum VstMidiEventFlags {
    kVstMidiEventIsRealtime = 1,
};

struct VstMidiEvent {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    // Raw MIDI bytes, status first. Where char is signed, a note-on status of 0x90 reads as -112,
    // so convert to unsigned before comparing.
    char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

// A variable-length record: sizeof covers two pointers only, so longer lists need more storage
// than a plain VstEvents.
struct VstEvents {
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2]; // really numEvents entries
};

// A VstEvents header followed by room for N event pointers.
template <int N>
struct VstEventsBlock {
    // The fields repeat those of VstEvents in the same order, which the cast in get() relies on.
    // The user sets numEvents, and it must not exceed N.
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[N];
    VstEvents* get() { return reinterpret_cast<VstEvents*>(this); }
};

// Apart from samplePos and sampleRate, the timing fields count only when their bit in flags is
// set. Eight doubles and six 32-bit values make 64 + 24 = 88 bytes without padding.
struct VstTimeInfo {
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;
};

// Bits below 256 report transport and automation state; those from 256 up say which fields of
// VstTimeInfo are filled in. The same bits form the filter passed to getTimeInfo.
enum VstTimeInfoFlags {
    kVstTransportChanged = 1,
    kVstTransportPlaying = 2,
    kVstTransportCycleActive = 4,
    kVstTransportRecording = 8,
    kVstAutomationWriting = 64,
    kVstAutomationReading = 128,
    kVstNanosValid = 256,
    kVstPpqPosValid = 512,
    kVstTempoValid = 1024,
    kVstBarsValid = 2048,
    kVstCyclePosValid = 4096,
    kVstTimeSigValid = 8192,
    kVstSmpteValid = 16384,
    kVstClockValid = 32768,
};

enum VstStringSizes {
    kVstMaxProgNameLen = 24,
    kVstMaxParamStrLen = 8,
    kVstMaxVendorStrLen = 64,
    kVstMaxProductStrLen = 64,
    kVstMaxEffectNameLen = 32,
    // What hosts hand to every string opcode.
    kVstHostStringBuffer = 256,
};

// Output and input pin descriptions (effGetOutputProperties, effGetInputProperties).
enum VstPinPropertiesFlags {
    kVstPinIsActive = 1,
    kVstPinIsStereo = 2,
    kVstPinUseSpeaker = 4,
};

enum VstPinStringSizes {
    kVstMaxLabelLen = 64,
    kVstMaxShortLabelLen = 8,
};

struct VstPinProperties {
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

// The values cross to the host as plain numbers, so inserting an entry in the middle would
// renumber those after it.
enum VstPlugCategory {
    kPlugCategUnknown = 0,
    kPlugCategEffect,
    kPlugCategSynth,
    kPlugCategAnalysis,
    kPlugCategMastering,
    kPlugCategSpacializer,
    kPlugCategRoomFx,
    kPlugSurroundFx,
    kPlugCategRestoration,
    kPlugCategOfflineProcess,
    kPlugCategShell,
    kPlugCategGenerator,
};

// Requests from host to plug-in. The numbering has gaps, hence the explicit values;
// AudioEffect::dispatcher answers 0 to an opcode it has no case for.
enum AEffectOpcodes {
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effString2Parameter = 27,
    effGetProgramNameIndexed = 29,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effSetBypass = 44,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetTailSize = 52,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effStartProcess = 71,
    effStopProcess = 72,
};

// Requests from plug-in to host, numbered separately from AEffectOpcodes: 1 is effClose one way
// and audioMasterVersion the other.
enum AudioMasterOpcodes {
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterProcessEvents = 8,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterCanDo = 37,
    audioMasterGetLanguage = 38,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
};

// Answers to audioMasterGetCurrentProcessLevel: what the calling thread is to the host.
enum VstProcessLevels {
    kVstProcessLevelUnknown = 0, // the host does not tell
    kVstProcessLevelUser = 1,    // its GUI thread
    kVstProcessLevelRealtime = 2, // its audio thread
    kVstProcessLevelPrefetch = 3, // a thread that processes ahead of the audio thread
    kVstProcessLevelOffline = 4,  // a thread that renders offline
};

// Stands for VST 2.4 and is the default answer to effGetVstVersion.
constexpr VstInt32 kVstVersion = 2400;

// Program (fxp) and bank (fxb) files: every header field is a big-endian 32-bit value.
constexpr VstInt32 cMagic = VstFourCC('C', 'c', 'n', 'K');
constexpr VstInt32 fMagic = VstFourCC('F', 'x', 'C', 'k');  // program, parameter list
constexpr VstInt32 bankMagic = VstFourCC('F', 'x', 'B', 'k'); // bank, program list
// Marks a program stored as one opaque chunk instead of a parameter list; chunkBankMagic does the
// same for a whole bank.
constexpr VstInt32 chunkPresetMagic = VstFourCC('F', 'P', 'C', 'h');
constexpr VstInt32 chunkBankMagic = VstFourCC('F', 'B', 'C', 'h');

// Layout checks, on both pointer sizes.
static_assert(sizeof(VstInt32) == 4);
// Were this to fail, addresses returned through VstIntPtr would be cut short.
static_assert(sizeof(VstIntPtr) == sizeof(void*));
static_assert(sizeof(ERect) == 8);
static_assert(sizeof(VstEvent) == 32);
// Must equal the size of VstEvent, since both describe the same 32 bytes.
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(sizeof(VstPinProperties) == 128);
static_assert(offsetof(VstPinProperties, shortLabel) == 72);
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64);
// In 64-bit builds numEvents is padded from 4 to 8 bytes, so events starts at 16; in 32-bit builds
// it starts at 8.
static_assert(offsetof(VstEvents, events) == 2 * sizeof(void*));
static_assert(offsetof(AEffect, magic) == 0);
static_assert(offsetof(AEffect, dispatcher) == sizeof(void*));
#if INTPTR_MAX == INT64_MAX
// Magic takes 8 bytes with its padding and the four function pointers 32, which gives 40.
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, numOutputs) == 52);
static_assert(offsetof(AEffect, flags) == 56);
// The flags end at 60, and 4 bytes of padding align the pointer-sized field to 64.
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, ioRatio) == 92);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, user) == 104);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(offsetof(AEffect, future) == 136);
static_assert(sizeof(AEffect) == 192);
#else
// Magic and four function pointers take 4 bytes each, which gives 20; this layout has no padding.
static_assert(offsetof(AEffect, numPrograms) == 20);
static_assert(offsetof(AEffect, flags) == 36);
static_assert(offsetof(AEffect, resvd1) == 40);
static_assert(offsetof(AEffect, initialDelay) == 48);
static_assert(offsetof(AEffect, ioRatio) == 60);
static_assert(offsetof(AEffect, object) == 64);
static_assert(offsetof(AEffect, user) == 68);
static_assert(offsetof(AEffect, uniqueID) == 72);
static_assert(offsetof(AEffect, processReplacing) == 80);
static_assert(offsetof(AEffect, processDoubleReplacing) == 84);
static_assert(offsetof(AEffect, future) == 88);
static_assert(sizeof(AEffect) == 144);
#endif
