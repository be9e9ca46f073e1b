// The exported entry point of KovaSynthI.dll.
#include "plugins/synth/KovaSynth.h"

KOVA_PLUGIN_ENTRY(KovaSynth)
