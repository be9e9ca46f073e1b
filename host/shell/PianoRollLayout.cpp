/*
 * Works out where the piano roll's controls go and what its MIDI menu says, from plain numbers and
 * a strip's settings. No state is kept, so equal input gives equal output. ZoomStep and
 * LayoutPianoRoll both pass their zooms through the clamps, but the layout takes splitY as given,
 * so it has to go through ClampSplitY beforehand.
 */
#include "host/shell/PianoRollLayout.h"

#include <algorithm>
#include <cstdio>

#include "host/engine/TextUtil.h"
#include "host/model/Instrument.h"

int32_t ClampTimeZoom(int32_t pps)
{
    return std::clamp(pps, 3, 96);
}

int32_t ClampKeyZoom(int32_t ppk)
{
    return std::clamp(ppk, 3, 12);
}

int32_t ZoomStep(int32_t value, int32_t direction, bool keys)
{
    // Doubling from 3 runs 6, 12, 24, 48, 96; halving a key zoom of 3 gives 1, which the clamp
    // lifts back to 3.
    int32_t v = direction >= 0 ? value * 2 : value / 2;
    return keys ? ClampKeyZoom(v) : ClampTimeZoom(v);
}

int32_t ClampSplitY(int32_t y, int32_t height, int32_t originY)
{
    if (y < 150)
        y = 150;
    // In a low window 150 still wins: with height 200 and originY 0 the lower limit would be 100,
    // and max brings it back to 150.
    if (y > height + originY - 100)
        y = std::max(150, height + originY - 100);
    return y;
}

PianoRollPlaces LayoutPianoRoll(int32_t cw, int32_t ch, int32_t splitY, int32_t stepLimit, int32_t pps, int32_t ppk)
{
    // Both zooms are divisors below, so clamping them also rules out a division by zero.
    pps = ClampTimeZoom(pps);
    ppk = ClampKeyZoom(ppk);
    PianoRollPlaces p;
    p.info = {5, ch - 37, cw - 10, 32};
    p.splitter = {0, splitY, cw - 10, 5};
    p.timeBar = {5, ch - 60, cw - 52, 18};
    p.timeRange = stepLimit + 8;
    p.timeVisible = std::max(cw - 52, 0) / pps;
    p.timeZoom = {p.timeBar.x + p.timeBar.w + 2, p.timeBar.y, 40, 18};
    p.notes = {10, 50, cw - 40, splitY - 55};
    int32_t ey = splitY + 5 + 2;
    // With ch 600 and splitY 400, timeBar.y is 540 and ey is 407: the height is 128 and ends 5
    // pixels above the time bar.
    p.events = {5, ey, cw - 10, p.timeBar.y - ey - 5};
    p.keyBar = {p.notes.x + p.notes.w + 5, p.notes.y + 28, 18, p.notes.h - 70};
    p.keyVisible = std::max(p.notes.h - 30, 0) / ppk;
    // Takes half the keys that fit from 92: a notes height of 345 at 6 pixels per key holds 57, so
    // 92 - 28 = 64.
    p.keyPosition = std::max(0, 92 - (p.notes.h / ppk) / 2);
    p.keyZoom = {p.keyBar.x, p.keyBar.y + p.keyBar.h + 2, 18, 40};
    return p;
}

std::vector<std::pair<int32_t, std::string>> PianoRollMidiMenuTexts(const CInstrument& s)
{
    std::vector<std::pair<int32_t, std::string>> out;
    char text[128];
    if (s.midiInChannel == 0)
        out.emplace_back(33055, "Midi Channel: OFF");
    else if (s.midiInChannel == 1)
        out.emplace_back(33055, "Midi Channel: OMNI");
    else {
        // Values 0 and 1 are taken by OFF and OMNI, so a stored 2 is shown as channel 1.
        std::snprintf(text, sizeof text, "Midi Channel: %i", s.midiInChannel - 1);
        out.emplace_back(33055, text);
    }
    char note[16];
    FormatNoteName(s.midiKeyFrom, note);
    std::snprintf(text, sizeof text, "Lower Limit: %s  (Click the note on the keyboard)", note);
    out.emplace_back(32980, text);
    FormatNoteName(s.midiKeyTo, note);
    std::snprintf(text, sizeof text, "Superior Limit: %s  (Click the note on the keyboard)", note);
    out.emplace_back(32981, text);
    std::snprintf(text, sizeof text, "Key Transpose: %i", s.midiTranspose);
    out.emplace_back(32983, text);
    auto onOff = [&out](int32_t id, const char* name, int32_t v) {
        // Exactly 1 reads as ON; other nonzero values read as OFF.
        out.emplace_back(id, std::string(name) + (v == 1 ? ": ON" : ": OFF"));
    };
    onOff(32987, "Midi PitchBend", s.midiPitchBend);
    onOff(32989, "Midi ModulationWheel", s.midiModWheel);
    onOff(32988, "Midi Aftertouch", s.midiAfterTouch);
    onOff(32991, "Midi ProgramChange", s.midiProgramChange);
    return out;
}
