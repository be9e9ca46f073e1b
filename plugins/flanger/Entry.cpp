#include "plugins/flanger/KovaFlanger.h"

KOVA_PLUGIN_ENTRY(KovaFlanger)
