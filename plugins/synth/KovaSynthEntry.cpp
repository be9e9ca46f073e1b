// The exported entry point of KovaSynthI.dll.
#include "plugins/synth/win/SynthEditor.h"

KOVA_PLUGIN_ENTRY(KovaSynthWithEditor)
