// The extended plug-in base: events, names, pins, capabilities, time info.
#pragma once

#include "sdk/vst/AudioEffect.h"

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams);
    ~AudioEffectX() override = default;

    VstIntPtr dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // ---- events from the host; returns 1 when taken
    virtual VstInt32 processEvents(VstEvents* events);

    // ---- programs and parameters
    virtual bool getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text);
    virtual bool canParameterBeAutomated(VstInt32 index);
    virtual bool beginSetProgram() { return false; }
    virtual bool endSetProgram() { return false; }

    // ---- pins
    virtual bool getInputProperties(VstInt32 index, VstPinProperties* properties);
    virtual bool getOutputProperties(VstInt32 index, VstPinProperties* properties);

    // ---- identity. The category is kPlugCategSynth for an effect flagged as a synth,
    // else kPlugCategEffect.
    virtual VstPlugCategory getPlugCategory();
    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual VstInt32 getVendorVersion() { return 0; }
    // 1 yes, -1 no, 0 don't know.
    virtual VstInt32 canDo(char* text);
    virtual VstInt32 getVstVersion() { return kVstVersion; }
    virtual VstInt32 getTailSize() { return 0; }
    virtual bool setBypass(bool) { return false; }
    virtual VstIntPtr vendorSpecific(VstInt32, VstIntPtr, void*, float) { return 0; }
    virtual VstInt32 startProcess() { return 0; }
    virtual VstInt32 stopProcess() { return 0; }

    // ---- AEffect set-up
    void isSynth(bool state = true);
    void wantEvents(bool state = true);

    // ---- calls to the host
    // The host's time info, or null (the host may answer none).
    virtual VstTimeInfo* getTimeInfo(VstInt32 filter);
    // What the calling thread is to the host (VstProcessLevels; 0 when the host does not tell).
    virtual VstInt32 getCurrentProcessLevel();
    virtual bool sendVstEventsToHost(VstEvents* events);
    virtual bool ioChanged();
    virtual bool sizeWindow(VstInt32 width, VstInt32 height);
    virtual bool updateDisplay();
    virtual VstInt32 canHostDo(char* text);
};
