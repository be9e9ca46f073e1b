// KovaSynthI's effect: the framework effect around the synth engine.
#pragma once

#include "plugins/framework/KovaEffect.h"
#include "plugins/synth/SynthEngine.h"

class KovaSynth : public KovaEffect {
public:
    static constexpr int kFactoryBankId = 104;
    static KovaIdentity Identity();

    explicit KovaSynth(audioMasterCallback host);

    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 size) override;
    // Switched on again: the voices start as constructed.
    void resume() override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;

    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;

    VstInt32 getProgram() override { return engine.getProgram(); }
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

    synth::SynthEngine& Engine() { return engine; }

    // Parameters, programs and chunks are stored on whatever thread the host calls them: they
    // read back at once, and the audio thread brings the voices and derived values up to them
    // at its next block start.
    void setParameter(VstInt32 index, float value) override;

protected:
    char* ProgramNameField(VstInt32 index) override;
    void ApplyProgram(VstInt32 index) override;
    void ExecuteMidiEvent(const unsigned char midiData[4]) override;

private:
    // Renders the frames before frame `upTo` of the current block that are not rendered yet.
    void RenderUpTo(VstInt32 upTo);
    void ApplyStoredParameters();

    synth::SynthEngine engine;
    float* blockLeft = nullptr;
    float* blockRight = nullptr;
    VstInt32 rendered = 0;
    VstInt32 frame = 0;
    // Kinds stored and not applied yet, one bit each.
    static constexpr int kPendingWords = (synth::kNumKinds + 31) / 32;
    std::atomic<uint32_t> pendingKinds[kPendingWords] = {};
    // A program stored and not applied yet.
    std::atomic<bool> pendingProgram{false};
};
