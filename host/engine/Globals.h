// The host's global objects and their accessors. The shell sets them at start; getters and
// setters are plain reads and writes.
#pragma once

#include <cstdint>

class CAudio;
class CPlugin;
class CInstrument;
class CControl;
class CWinControlMain;
class CWinControlPianoRoll;
class CWinControlParamEvent;
class CWinControlArpeggiator;
class CWinControlBall;
class CWinControlTutorial;

CWinControlMain* GetWinControlMain();
void SetWinControlMain(CWinControlMain* main);

// The tool windows; any of them may be null (there is no parameter-event window).
CWinControlPianoRoll* GetWinControlPianoRoll();
CWinControlParamEvent* GetWinControlParamEvent();
CWinControlArpeggiator* GetWinControlArpeggiator();
CWinControlBall* GetWinControlBall();
CWinControlTutorial* GetWinControlTutorial();
void SetToolWindows(CWinControlPianoRoll* pianoRoll, CWinControlParamEvent* paramEvent,
                    CWinControlArpeggiator* arpeggiator, CWinControlBall* ball, CWinControlTutorial* tutorial);

int32_t GetSavedMouseSpeed();
void SetSavedMouseSpeed(int32_t speed);

// Folders, each ending with a backslash.
char* GetAppDir();
char* GetInstrumentsDir();
char* GetPluginInstrumentsDir();
char* GetPluginEffectsDir();
char* GetPatternsDir();
char* GetProgramsDir();

void SetPendingEditorPlugin(CPlugin* plugin);
CPlugin* GetPendingEditorPlugin();
void SetCurrentInstrumentOverride(CInstrument* strip);
CInstrument* GetCurrentInstrumentOverride();
void SetValueEntryTarget(CControl* control, int32_t x, int32_t y);
CControl* GetValueEntryTarget(int32_t* x, int32_t* y);
void SetContextMenuControl(CControl* control);
CControl* GetContextMenuControl();
