// Plug-in side of the VST 2.x interface: the effect base class and the editor hook.
// The AEffect record handed to the host dispatches into the virtuals below.
#pragma once

#include "sdk/vst/vst2.h"

#include <vector>

class AudioEffect;

// The editor of an effect. Subclasses register themselves with AudioEffect::setEditor;
// the effect deletes its editor when it is destroyed.
class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect = nullptr) : effect(effect) {}
    virtual ~AEffEditor() = default;

    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    virtual bool getRect(ERect** rect)
    {
        if (rect)
            *rect = nullptr;
        return false;
    }
    virtual bool open(void* parentWindow)
    {
        systemWindow = parentWindow;
        return true;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() {}

    AudioEffect* getEffect() { return effect; }

protected:
    AudioEffect* effect = nullptr;
    void* systemWindow = nullptr;
};

class AudioEffect {
public:
    // Fills the AEffect; the current program is 0 and the sample rate 44100.
    AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    virtual ~AudioEffect();

    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // Host opcodes land here and go to the virtuals below.
    virtual VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    AEffect* getAeffect() { return &cEffect; }
    audioMasterCallback getAudioMaster() const { return audioMaster; }

    // ---- state
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(VstInt32 size) { blockSize = size; }
    float getSampleRate() const { return sampleRate; }
    VstInt32 getBlockSize() const { return blockSize; }

    // ---- audio. process accumulates into the outputs; by default it runs
    // processReplacing into scratch buffers and adds them.
    virtual void processReplacing(float** inputs, float** outputs, VstInt32 sampleFrames);
    virtual void process(float** inputs, float** outputs, VstInt32 sampleFrames);

    // ---- parameters
    virtual void setParameter(VstInt32 index, float value);
    virtual float getParameter(VstInt32 index);
    // setParameter, then tells the host (audioMasterAutomate).
    virtual void setParameterAutomated(VstInt32 index, float value);
    virtual void getParameterLabel(VstInt32 index, char* label);
    virtual void getParameterDisplay(VstInt32 index, char* text);
    virtual void getParameterName(VstInt32 index, char* text);

    // ---- programs
    virtual VstInt32 getProgram() { return curProgram; }
    virtual void setProgram(VstInt32 program);
    virtual void setProgramName(char* name);
    virtual void getProgramName(char* name);
    // isPreset: one program (true) or the whole bank (false). Returns the byte size.
    virtual VstInt32 getChunk(void** data, bool isPreset = false);
    virtual VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset = false);

    // ---- editor
    void setEditor(AEffEditor* newEditor);
    AEffEditor* getEditor() { return editor; }

    // ---- AEffect set-up
    void setUniqueID(VstInt32 id) { cEffect.uniqueID = id; }
    void setNumInputs(VstInt32 inputs);
    void setNumOutputs(VstInt32 outputs);
    void setInitialDelay(VstInt32 delay) { cEffect.initialDelay = delay; }
    void setVersion(VstInt32 version) { cEffect.version = version; }
    void canProcessReplacing(bool state = true);
    void programsAreChunks(bool state = true);
    void hasVu(bool state = true);
    void hasClip(bool state = true);
    void canMono(bool state = true);
    void noTail(bool state = true);

    // ---- calls to the host; each answers 0 when there is no host callback.
    virtual VstInt32 getMasterVersion();
    virtual VstInt32 getCurrentUniqueId();
    virtual void masterIdle();
    virtual void beginEdit(VstInt32 index);
    virtual void endEdit(VstInt32 index);

protected:
    VstIntPtr callHost(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr,
                       float opt = 0.0f);

    float sampleRate = 44100.0f;
    VstInt32 blockSize = 1024;
    VstInt32 numPrograms = 0;
    VstInt32 numParams = 0;
    VstInt32 curProgram = 0;
    audioMasterCallback audioMaster = nullptr;
    AEffEditor* editor = nullptr;
    AEffect cEffect {};

private:
    void sizeScratch();

    // Scratch for the accumulating process: fixed slices, allocated off the audio thread.
    static constexpr VstInt32 kScratchFrames = 256;
    std::vector<float> scratch;
    std::vector<float*> scratchOut;
    std::vector<float*> sliceIn;
};
