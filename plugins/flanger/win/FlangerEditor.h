// KovaFlanger as the DLL builds it: the effect with its editor attached.
#pragma once

#include "plugins/framework/editor/KovaFxEditor.h"
#include "plugins/flanger/KovaFlanger.h"

class KovaFlangerWithEditor : public KovaFxWithEditor<KovaFlanger> {
public:
    explicit KovaFlangerWithEditor(audioMasterCallback host);
};
