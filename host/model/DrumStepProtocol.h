// The host's side of the pattern protocol with KovaDrums: the strip's selected pattern mirrored
// into the plug-in's step editor, and the editor's reports taken into the strip's patterns.
#pragma once

#include <cstdint>

class CInstrument;
class CPattern;
class CPlugin;

// The strip's instrument is a loaded drum machine (every sender checks it).
bool IsDrumStrip(const CInstrument* strip);

// The gate and velocity messages of the notes of a pattern, in list order (steps 0..63 only).
void SendDrumStepMessages(CPlugin* plugin, const CPattern* pattern);

// The send names to a drum strip (a strip selected, and SendPatternToDrums). The pattern selector
// sends swing, mode and used mask itself, the piano roll its length and its notes.
void SendDrumSendNames(CInstrument* strip);

// The value that carries the address of a send name (line 0 or 1) to the plug-in: the text is
// copied to memory whose address a float holds exactly; 0.0 when no such memory could be had.
float DrumTextValue(int32_t line, const char* text);
// Memory at a low address for the two texts (platform; null when none could be reserved).
char* DrumTextMemory();

// A report of the strip's drum machine (audioMasterAutomate with bit 0x200000), GUI thread.
void DecodeDrumReport(CInstrument* strip, int32_t index, float value);
