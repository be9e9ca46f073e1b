// New strips: from an instrument plug-in (chosen in a menu or a file dialog, or from the scanned
// list) or from an instrument file, whose plug-in is loaded first and whose block is then read.
#pragma once

#include <string>
#include <vector>

class CInstrument;

// Copies of the scanned plug-in names (file names without ".dll"), in scan order.
std::vector<std::string> GetPluginInstrumentList();
std::vector<std::string> GetPluginEffectList();

// Creates a strip, appends it to the console under the render hold-off and loads the plug-in
// (a path the user chose). dllName, when given, chooses the picture. The strip stays, empty, when
// the plug-in does not load; null when the console already holds 100 strips.
CInstrument* AddInstrumentFromPlugin(const char* path, const char* dllName);

// Loads an instrument file into a new strip that joins the running song. Its plug-in path goes
// through the document rules (PluginTrust.h); nothing is added when the file cannot be read,
// names no plug-in, or its plug-in is refused or does not load as an instrument (the user told
// why). Returns the strip.
CInstrument* AddInstrumentFromFile(const char* path);
