// The effect class every Kova plug-in builds on: identity answers, program names, the MIDI
// hand-off from processEvents to the per-frame render loop, and the factory bank loader.
//
// A plug-in derives from KovaEffect, passes its KovaIdentity, provides the name field of each of
// its programs (ProgramNameField), applies programs (ApplyProgram), executes MIDI
// (ExecuteMidiEvent) and calls DrainMidiFrame() once per frame inside processReplacing.
#pragma once

#include "sdk/vst/AudioEffectX.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// The fixed answers of one plug-in.
struct KovaIdentity {
    VstInt32 numPrograms = 0;
    VstInt32 numParams = 0;
    VstInt32 numInputs = 0;
    VstInt32 numOutputs = 0;
    VstInt32 uniqueID = 0;
    VstInt32 version = 1;
    VstInt32 flags = 0;              // effFlags*, set on the AEffect when there is a host callback
    const char* effectName = "";     // getEffectName
    const char* vendor = "";         // getVendorString
    const char* product = "";        // getProductString, also the label of every output
    VstInt32 vendorVersion = 0;      // getVendorVersion (0: the base class's answer)
    bool instrument = false;         // getPlugCategory answers kPlugCategSynth
};

// One queued MIDI event, laid out like VstMidiEvent; only deltaFrames and midiData are used.
struct MidiRingEntry {
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 noteLength;
    VstInt32 noteOffset;
    unsigned char midiData[4];
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};
static_assert(sizeof(MidiRingEntry) == sizeof(VstMidiEvent));

// An event that left the ring and waits for its frame.
struct PendingEvent {
    VstInt32 deltaFrames;
    unsigned char midiData[4];
};

// Reverses the byte order of a 32-bit value (big-endian header fields).
constexpr uint32_t ByteSwap32(uint32_t v)
{
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

class KovaEffect : public AudioEffectX {
public:
    static constexpr int kMidiRingSize = 256;      // 255 usable
    static constexpr int kPendingCapacity = 1024;  // beyond this an event is dropped
    static constexpr size_t kBaseFolderSize = 256;
    static constexpr size_t kProgramNameSize = 24;
    static constexpr size_t kParamTextSize = 24;   // bound of every parameter name and display text
    static constexpr int kFactoryHeaderSize = 160;

    // Constructs the base with the identity's counts; the AEffect's inputs, outputs, unique ID,
    // version and flags are set only when host is not null.
    KovaEffect(audioMasterCallback host, const KovaIdentity& identity);
    ~KovaEffect() override;

    const KovaIdentity& identity() const { return id; }

    // ---- fixed answers
    VstInt32 canDo(char* text) override;
    VstPlugCategory getPlugCategory() override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override;
    bool getOutputProperties(VstInt32 index, VstPinProperties* properties) override;

    // ---- programs
    // An index outside 0..numPrograms-1 is ignored; otherwise ApplyProgram makes it current.
    // The audio thread sets programs too (MIDI): each plug-in keeps its current program where
    // both threads may reach it, and getProgram tells it.
    void setProgram(VstInt32 program) override;
    VstInt32 getProgram() override = 0;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;

    // ---- MIDI hand-off
    VstInt32 processEvents(VstEvents* events) override;

    // One frame of the drain: at most one event leaves the ring, then every pending event
    // counts down and those due are executed in order.
    inline void DrainMidiFrame()
    {
        int r = ringRead.load(std::memory_order_relaxed);
        if (r != ringWrite.load(std::memory_order_acquire))
            MoveRingToPending(r);
        if (pendingCount > 0)
            RunPending();
    }
    // The drain of up to maxFrames frames in which no event leaves the ring or runs: counts the
    // pending events down by that many frames at once. Returns how many (0: the next frame needs
    // DrainMidiFrame).
    int SkipQuietMidiFrames(int maxFrames);
    int QueuedMidiEvents() const;   // in the ring
    int PendingMidiEvents() const { return pendingCount; }

    // ---- factory bank: finds resource "PRESETS" resourceId and applies it with LoadFactoryBankImage.
    bool LoadFactoryBank(int resourceId);
    // Checks an opaque-chunk bank image ("CcnK" either byte order, "FBCh", format version and
    // ID equal to the plug-in's, chunk size within the image) and hands the chunk to setChunk
    // as a bank. Returns true when setChunk took it.
    bool LoadFactoryBankImage(const void* data, size_t size);

    // ---- shared base folder ("Software\KOVA\Settings"/"CurrentDir", trailing separator removed)
    void ReadBaseFolder();
    const char* GetBaseFolder() const { return baseFolder; }

protected:
    // The 24-byte name field of program index, or null outside the range.
    virtual char* ProgramNameField(VstInt32 index) = 0;
    // Makes program index (in range) current and applies it.
    virtual void ApplyProgram(VstInt32 index) = 0;
    // Executes one MIDI message on the audio thread.
    virtual void ExecuteMidiEvent(const unsigned char midiData[4]) { (void)midiData; }

    // The buffer getChunk hands out: owned by the effect, valid until the next call.
    void* ChunkBuffer(size_t size);

    KovaIdentity id;
    char baseFolder[kBaseFolderSize] = {};

private:
    void MoveRingToPending(int r);
    void RunPending();

    MidiRingEntry ring[kMidiRingSize] = {};
    std::atomic<int> ringWrite {0};
    std::atomic<int> ringRead {0};
    PendingEvent pending[kPendingCapacity] = {};
    int pendingCount = 0;
    std::vector<unsigned char> chunk;
};

// Defines the exported entry point of a plug-in whose effect class is Type (constructor
// taking the host callback). Use once per DLL.
#define KOVA_PLUGIN_ENTRY(Type)                                                                  \
    static AudioEffect* KovaCreateEffect_(audioMasterCallback host) { return new Type(host); }   \
    extern "C" AEffect* VSTCALLBACK VSTPluginMain(audioMasterCallback host)                       \
    {                                                                                             \
        return KovaPluginMain(host, KovaCreateEffect_);                                           \
    }

// The body of VSTPluginMain: asks the host's version (0: too old, returns null), creates the
// effect and returns its AEffect.
AEffect* KovaPluginMain(audioMasterCallback host, AudioEffect* (*create)(audioMasterCallback));
