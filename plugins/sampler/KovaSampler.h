// KovaSampler's effect: the framework's KovaEffect with the sampler engine behind it.
#pragma once

#include <memory>

#include "plugins/framework/KovaEffect.h"
#include "plugins/sampler/SamplerEngine.h"

// KovaSampler's identity values.
KovaIdentity KovaSamplerIdentity();

class KovaSamplerEffect : public KovaEffect {
  public:
    // platform: files, messages and the MP3 progress window (null: the plain defaults).
    KovaSamplerEffect(audioMasterCallback host, sampler::SamplerHost* platform = nullptr);
    ~KovaSamplerEffect() override;

    sampler::SamplerEngine& Engine() { return *engine; }

    void setSampleRate(float rate) override;
    void setBlockSize(VstInt32 size) override;
    void suspend() override;
    void resume() override;
    void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames) override;
    void setParameter(VstInt32 index, float value) override;
    float getParameter(VstInt32 index) override;
    void getParameterName(VstInt32 index, char* text) override;
    void getParameterDisplay(VstInt32 index, char* text) override;
    VstInt32 getProgram() override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text) override;
    VstInt32 getChunk(void** data, bool isPreset) override;
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;

  protected:
    char* ProgramNameField(VstInt32 index) override;
    void ApplyProgram(VstInt32 index) override;
    void ExecuteMidiEvent(const unsigned char midiData[4]) override;

  private:
    // Tells the engine what the host says of the calling thread.
    void TellThread();
    std::unique_ptr<sampler::SamplerEngine> engine;
};
