// KovaReverb as the DLL builds it: the effect with its editor attached.
#pragma once

#include "plugins/reverb/KovaReverb.h"

class KovaEditor;

class KovaReverbWithEditor : public KovaReverb {
public:
    explicit KovaReverbWithEditor(audioMasterCallback host);
    KovaEditor* Editor() const;

protected:
    void ShowParameter(VstInt32 index, float value) override;
    void ShowAllParameters() override;
};
