/*
 * Adapts the synth engine to the VST framework. Parameter values and programs are stored in the
 * engine at once and marked in atomic flags; the render code takes those flags at block start and
 * only then updates voices and derived values. processReplacing walks the block frame by frame but
 * renders late, when a control tick, a MIDI event or the end of the block needs the frames before
 * it. The members frame, rendered, blockLeft and blockRight carry that position over to
 * ExecuteMidiEvent.
 */
#include "plugins/synth/KovaSynth.h"

#include "common/BoundedText.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

KovaIdentity KovaSynth::Identity()
{
    KovaIdentity id;
    id.numPrograms = synth::kNumPrograms;
    id.numParams = synth::kNumKinds;
    id.numInputs = 0;
    id.numOutputs = 2;
    id.uniqueID = VstFourCC('4', '5', '1', 't');
    id.version = 1;
    // The editor sets effFlagsHasEditor when it is attached.
    id.flags = effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks;
    id.effectName = "KOVA synth I (1.32)";
    id.vendor = "KOVA";
    id.product = "KOVA synth I";
    id.vendorVersion = 1;
    id.instrument = true;
    return id;
}

KovaSynth::KovaSynth(audioMasterCallback host) : KovaEffect(host, Identity())
{
    ReadBaseFolder();
    using namespace std::chrono;
    // The engine's default random source is std::rand, so this seed makes its noise and random LFO
    // values differ from run to run.
    std::srand((unsigned)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    LoadFactoryBank(kFactoryBankId);
    setProgram(0);
    // No host has the effect yet: nothing renders, the voices are set up now.
    ApplyStoredParameters();
}

void KovaSynth::setSampleRate(float rate)
{
    KovaEffect::setSampleRate(rate);
    engine.setSampleRate(rate);
}

void KovaSynth::setBlockSize(VstInt32 size)
{
    KovaEffect::setBlockSize(size);
    engine.setBlockSize(size);
}

void KovaSynth::resume()
{
    engine.Restart();
    KovaEffect::resume();
}

void KovaSynth::processReplacing(float**, float** outputs, VstInt32 sampleFrames)
{
    if (!outputs || !outputs[0] || !outputs[1] || sampleFrames <= 0)
        return;
    ApplyStoredParameters();
    blockLeft = outputs[0];
    blockRight = outputs[1];
    rendered = 0;
    for (frame = 0; frame < sampleFrames; ++frame) {
        // Frames before a tick must sound with the old control values, so they are rendered before
        // BeginFrame recomputes them.
        if (engine.TickDue())
            RenderUpTo(frame);
        engine.BeginFrame();
        DrainMidiFrame(); // an event renders what lies before it first (ExecuteMidiEvent)
    }
    RenderUpTo(sampleFrames);
    // With no block open RenderUpTo does nothing, should an event be executed then.
    blockLeft = blockRight = nullptr;
}

void KovaSynth::ApplyStoredParameters()
{
    // Acquire: the values stored before the flag or a bit was set are seen here.
    if (pendingProgram.load(std::memory_order_relaxed) && pendingProgram.exchange(false, std::memory_order_acquire))
        engine.ApplyProgram();
    for (int w = 0; w < kPendingWords; ++w) {
        if (pendingKinds[w].load(std::memory_order_relaxed) == 0)
            continue;
        // Taking the whole word clears it in one step; a bit set afterwards waits for the next
        // call. Kind 37 is bit 5 of word 1, and w * 32 + b gives 37 back.
        uint32_t bits = pendingKinds[w].exchange(0, std::memory_order_acquire);
        for (int b = 0; b < 32; ++b)
            if (bits & (1u << b))
                engine.ApplyParameter(w * 32 + b);
    }
}

void KovaSynth::RenderUpTo(VstInt32 upTo)
{
    if (blockLeft && upTo > rendered) {
        engine.RenderSpan(blockLeft + rendered, blockRight + rendered, upTo - rendered);
        rendered = upTo;
    }
}

void KovaSynth::setParameter(VstInt32 index, float value)
{
    if (index < 0 || index >= synth::kNumKinds)
        return;
    engine.StoreParameter(index, value);
    pendingKinds[index / 32].fetch_or(1u << (index % 32), std::memory_order_release);
}

float KovaSynth::getParameter(VstInt32 index)
{
    return engine.getParameter(index);
}

void KovaSynth::getParameterName(VstInt32 index, char* text)
{
    engine.getParameterName(index, text, kParamTextSize);
}

void KovaSynth::getParameterDisplay(VstInt32 index, char* text)
{
    engine.getParameterDisplay(index, text, kParamTextSize);
}

VstInt32 KovaSynth::getChunk(void** data, bool isPreset)
{
    return engine.getChunk(data, isPreset);
}

VstInt32 KovaSynth::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    if (!isPreset)
        return engine.setChunk(data, byteSize, isPreset);
    // A preset is written through setParameter one float at a time, so each kind gets its pending
    // bit; the exact size check keeps the reads inside the data.
    if (!data || byteSize != synth::kPresetChunkSize)
        return 0;
    for (int k = 0; k < synth::kNumKinds; ++k) {
        float v;
        std::memcpy(&v, static_cast<const unsigned char*>(data) + 4 * k, 4);
        KovaSynth::setParameter(k, v);
    }
    return 1;
}

char* KovaSynth::ProgramNameField(VstInt32 index)
{
    return engine.ProgramNameField(index);
}

void KovaSynth::ApplyProgram(VstInt32 index)
{
    // An index outside the bank stores nothing and raises no flag.
    if (engine.StoreProgram(index))
        pendingProgram.store(true, std::memory_order_release);
}

void KovaSynth::ExecuteMidiEvent(const unsigned char midiData[4])
{
    RenderUpTo(frame);
    // A program change goes through the framework so the host's program number follows; the
    // render loop's own sounds from this frame on.
    if ((midiData[0] & 0xF0) == 0xC0) {
        setProgram(midiData[1] & 0x7F);
        ApplyStoredParameters();
    } else
        engine.HandleMidi(midiData[0], midiData[1], midiData[2]);
}
