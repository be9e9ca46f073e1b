// Without a window system the strip has no icon, no editor frame and no popups.
#ifndef _WIN32
#include "host/model/Instrument.h"
#include "host/model/StripPlatform.h"

void CInstrument::UpdateIcon() {}
void CInstrument::ReleaseIcon() {}
void ShowEditorFrame(CPlugin*) {}
void InvalidateEditorFrame(CPlugin*) {}
void SetEditorFrameTitle(CPlugin*, const char*) {}
bool ChooseInstrumentFromFolder(CInstrument*, std::string&) { return false; }
void RunStripLoopCreator(CInstrument*, int) {}
int TrackStripMenu(CInstrument*, std::vector<std::string>&, std::vector<std::string>&) { return 0; }
#endif
