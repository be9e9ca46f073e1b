/*
 * The flanger plugin's entry point, built on the effect class with an editor.
 */
#include "plugins/flanger/win/FlangerEditor.h"

KOVA_PLUGIN_ENTRY(KovaFlangerWithEditor)
