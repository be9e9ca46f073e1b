#include "plugins/reverb/KovaReverb.h"

KOVA_PLUGIN_ENTRY(KovaReverb)
