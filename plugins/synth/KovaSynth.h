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

    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;

    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

    synth::SynthEngine& Engine() { return engine; }

    // Engine updates the editor asks for on the GUI thread: done by the audio thread at the
    // start of the next block, never while a block renders.
    enum EngineUpdate : uint32_t {
        kUpdateDco1Pitch = 1,
        kUpdateDco2Pitch = 2,
        kUpdateResetVoices = 4,
        kUpdateDcoEnvelope = 8,
        kUpdateFilterEnvelope = 16,
        kUpdateOutputEnvelope = 32,
    };
    void RequestEngineUpdate(uint32_t updates) { engineUpdates.fetch_or(updates, std::memory_order_release); }

protected:
    char* ProgramNameField(VstInt32 index) override;
    void ApplyProgram(VstInt32 index) override;
    void ExecuteMidiEvent(const unsigned char midiData[4]) override;

private:
    // Renders the frames before frame `upTo` of the current block that are not rendered yet.
    void RenderUpTo(VstInt32 upTo);
    void RunEngineUpdates();

    synth::SynthEngine engine;
    float* blockLeft = nullptr;
    float* blockRight = nullptr;
    VstInt32 rendered = 0;
    VstInt32 frame = 0;
    std::atomic<uint32_t> engineUpdates{0};
};
