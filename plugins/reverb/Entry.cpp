/*
 * Hands KovaReverbWithEditor to the macro that makes the plug-in's entry.
 */
#include "plugins/reverb/win/ReverbEditor.h"

KOVA_PLUGIN_ENTRY(KovaReverbWithEditor)
