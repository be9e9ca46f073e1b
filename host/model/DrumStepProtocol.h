// The host's side of the pattern protocol with KovaDrums: the strip's selected pattern mirrored
// into the plug-in's step editor, and the editor's reports taken into the strip's patterns.
#pragma once

#include <cstdint>
#include <vector>

class CInstrument;
class CNote;
class CPattern;
class CPlugin;

// The strip's instrument is a loaded drum machine (every sender checks it).
bool IsDrumStrip(const CInstrument* strip);
// The chain flags as the plug-in's used mask: bit 15 is pattern 0.
uint32_t DrumPatternsUsedMask(const CInstrument* strip);
// The pattern mode as the plug-in's group: 0 loop, 1 chain, 2 random, -1 none.
int32_t DrumGroupOf(const CInstrument* strip);

// The gate and velocity messages of the notes of a pattern, in list order (steps 0..63 only).
void SendDrumStepMessages(CPlugin* plugin, const CPattern* pattern);

// Senders, each only to a drum strip: the length of the selected pattern (the piano roll's
// length change) and the send names (a strip selected). The pattern selector sends swing, mode
// and used mask itself.
void SendDrumPatternLength(CInstrument* strip);
void SendDrumSendNames(CInstrument* strip);
// The piano roll's part after a repaint of its note editor: the clear, the notes of the shown
// pattern, then those of the editor's selection.
void SendDrumPianoRollSteps(CInstrument* strip, const CPattern* shown, const std::vector<CNote>& selection);

// The value that carries the address of a send name (line 0 or 1) to the plug-in: the text is
// copied to memory whose address a float holds exactly; 0.0 when no such memory could be had.
float DrumTextValue(int32_t line, const char* text);
// Memory at a low address for the two texts (platform; null when none could be reserved).
char* DrumTextMemory();

// A report of the strip's drum machine (audioMasterAutomate with bit 0x200000), GUI thread.
void DecodeDrumReport(CInstrument* strip, int32_t index, float value);
