// KovaFlanger as the DLL builds it: the effect with its editor attached.
#pragma once

#include "plugins/flanger/KovaFlanger.h"

class KovaEditor;

class KovaFlangerWithEditor : public KovaFlanger {
public:
    explicit KovaFlangerWithEditor(audioMasterCallback host);
    KovaEditor* Editor() const;

protected:
    void ShowParameter(VstInt32 index, float value) override;
    void ShowAllParameters() override;
};
