// The piano-roll window's arithmetic: zoom steps and their limits, the splitter's limits, the
// places of its controls, and the texts of its MIDI menu.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CInstrument;

// Pixels per step 3..96, pixels per key 3..12; stored values are kept within them when read.
int32_t ClampTimeZoom(int32_t pps);
int32_t ClampKeyZoom(int32_t ppk);
// Doubled (direction >= 0) or halved, then kept within the limits.
int32_t ZoomStep(int32_t value, int32_t direction, bool keys);
// The splitter's y kept between 150 and height + originY - 100.
int32_t ClampSplitY(int32_t y, int32_t height, int32_t originY);

struct PianoRollRect {
    int32_t x = 0, y = 0, w = 0, h = 0;
};
struct PianoRollPlaces {
    PianoRollRect info, splitter, timeBar, timeZoom, notes, events, keyBar, keyZoom;
    int32_t timeRange = 0, timeVisible = 0;
    int32_t keyRange = 128, keyVisible = 0, keyPosition = 0;
};
// Places for a client area of cw x ch, the splitter at splitY, the strip's step limit and the
// two zooms.
PianoRollPlaces LayoutPianoRoll(int32_t cw, int32_t ch, int32_t splitY, int32_t stepLimit, int32_t pps, int32_t ppk);

// (command id, text) of the window's MIDI menu for the strip's MIDI input settings.
std::vector<std::pair<int32_t, std::string>> PianoRollMidiMenuTexts(const CInstrument& strip);
