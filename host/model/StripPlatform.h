// What the strip's callbacks need of the window system (win/StripWin.cpp; elsewhere nothing
// happens and nothing is chosen).
#pragma once

#include <string>
#include <vector>

class CInstrument;
class CPlugin;

// The editor frame shows the program name (item 1051), is shown and comes to the top in place.
void ShowEditorFrame(CPlugin* plugin);
// The editor frame repaints its client area.
void InvalidateEditorFrame(CPlugin* plugin);
// An open editor frame's title becomes name and the plug-in's program name.
void SetEditorFrameTitle(CPlugin* plugin, const char* name);
// The Instruments folder as a popup at the cursor over the strip's window: false when nothing
// was chosen, else path holds the file.
bool ChooseInstrumentFromFolder(CInstrument* strip, std::string& path);
// The loop creator's dialog for the strip, starting on loop value `loop` (0 all patterns, n
// pattern n), and the loops it renders.
void RunStripLoopCreator(CInstrument* strip, int loop);
// The strip menu at the cursor over the strip's window; the chosen command (0 none). The file
// lists are filled in the order of their items' ids.
int TrackStripMenu(CInstrument* strip, std::vector<std::string>& instrumentFiles,
                   std::vector<std::string>& patternFiles);
