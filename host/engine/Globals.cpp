/*
 * Keeps one process-wide slot per shared object, through which engine and window code reach each
 * other. The slots own nothing: a setter overwrites the old pointer without deleting it, so
 * whoever destroys an object must clear or replace its slot. Access is unsynchronised, and plug-in
 * callbacks read GetAudio on several threads.
 */
#include "host/engine/Globals.h"

#include "host/engine/Audio.h"

namespace {
CAudio* gAudio = nullptr;
CWinControlMain* gMain = nullptr;
CWinControlPianoRoll* gPianoRoll = nullptr;
CWinControlParamEvent* gParamEvent = nullptr;
CWinControlArpeggiator* gArpeggiator = nullptr;
CWinControlBall* gBall = nullptr;
CWinControlTutorial* gTutorial = nullptr;
int32_t gMouseSpeed = 10;
char gAppDir[260];
char gInstrumentsDir[260];
char gPluginInstrumentsDir[260];
char gPluginEffectsDir[260];
char gPatternsDir[260];
char gProgramsDir[260];
CPlugin* gPendingEditor = nullptr;
CInstrument* gOverride = nullptr;
CControl* gValueEntry = nullptr;
int32_t gValueEntryX = 0;
int32_t gValueEntryY = 0;
CControl* gContextMenu = nullptr;
} // namespace

CAudio* GetAudio() { return gAudio; }
void SetAudio(CAudio* audio) { gAudio = audio; }

float GetPlayPositionSteps()
{
    // Without an engine the position is 0, so a plug-in's report can still be stamped.
    return gAudio ? gAudio->GetStepPhase() : 0.0f;
}

CWinControlMain* GetWinControlMain() { return gMain; }
void SetWinControlMain(CWinControlMain* main) { gMain = main; }
CWinControlPianoRoll* GetWinControlPianoRoll() { return gPianoRoll; }
CWinControlParamEvent* GetWinControlParamEvent() { return gParamEvent; }
CWinControlArpeggiator* GetWinControlArpeggiator() { return gArpeggiator; }
CWinControlBall* GetWinControlBall() { return gBall; }
CWinControlTutorial* GetWinControlTutorial() { return gTutorial; }

// Replaces all five slots together; a caller changing one window must pass the other four again.
void SetToolWindows(CWinControlPianoRoll* pianoRoll, CWinControlParamEvent* paramEvent,
                    CWinControlArpeggiator* arpeggiator, CWinControlBall* ball, CWinControlTutorial* tutorial)
{
    gPianoRoll = pianoRoll;
    gParamEvent = paramEvent;
    gArpeggiator = arpeggiator;
    gBall = ball;
    gTutorial = tutorial;
}

int32_t GetSavedMouseSpeed() { return gMouseSpeed; }
void SetSavedMouseSpeed(int32_t speed) { gMouseSpeed = speed; }

// The folder getters hand out the buffer itself and there is no setter: whoever fills one writes
// through this pointer and must keep text plus terminator within 260 bytes.
char* GetAppDir() { return gAppDir; }
char* GetInstrumentsDir() { return gInstrumentsDir; }
char* GetPluginInstrumentsDir() { return gPluginInstrumentsDir; }
char* GetPluginEffectsDir() { return gPluginEffectsDir; }
char* GetPatternsDir() { return gPatternsDir; }
char* GetProgramsDir() { return gProgramsDir; }

void SetPendingEditorPlugin(CPlugin* plugin) { gPendingEditor = plugin; }
CPlugin* GetPendingEditorPlugin() { return gPendingEditor; }
void SetCurrentInstrumentOverride(CInstrument* strip) { gOverride = strip; }
CInstrument* GetCurrentInstrumentOverride() { return gOverride; }

void SetValueEntryTarget(CControl* control, int32_t x, int32_t y)
{
    gValueEntry = control;
    gValueEntryX = x;
    gValueEntryY = y;
}

// Either pointer may be null. The position is written even when the returned control is null, so
// test the result first.
CControl* GetValueEntryTarget(int32_t* x, int32_t* y)
{
    if (x)
        *x = gValueEntryX;
    if (y)
        *y = gValueEntryY;
    return gValueEntry;
}

void SetContextMenuControl(CControl* control) { gContextMenu = control; }
CControl* GetContextMenuControl() { return gContextMenu; }
