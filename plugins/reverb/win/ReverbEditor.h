// KovaReverb as the DLL builds it: the effect with its editor attached.
#pragma once

#include "plugins/framework/editor/KovaFxEditor.h"
#include "plugins/reverb/KovaReverb.h"

class KovaReverbWithEditor : public KovaFxWithEditor<KovaReverb> {
public:
    explicit KovaReverbWithEditor(audioMasterCallback host);
};
