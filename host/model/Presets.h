// The song's presets as the main window keeps them: slot n of every strip forms preset n. The
// main window owns one CPresetState and reaches it through the host shell; the selection, the
// preset menu's commands and the trigger note's text are handled here.
#pragma once

#include <cstdint>
#include <vector>

class CControl;
class CInstrument;

struct CPresetState {
    int32_t count = 0;
    // The preset selector's bound value (the preset chosen) and the preset the strips mirror.
    float selected = -1.0f;
    float previous = -1.0f;
    // 0 OFF, 1 OMNI, 2..17 channels 1..16.
    int32_t midiChannel = 0;
    int32_t triggerNote = 60;
    // 1: a program change selects the preset of its number; 0: notes from the trigger note.
    int32_t byProgramChange = 1;
    // The preset selector (its maxValue follows count), or null.
    CControl* selector = nullptr;
};

// The selector's choice: a click on the preset already shown re-starts every strip's selected
// pattern; another preset is stored into the previous one and recalled on every strip.
void OnPresetSelect(CPresetState& state, const std::vector<CInstrument*>& strips);
// The preset menu's commands: 1 add, 2 remove `preset`, 3 paste to `preset`, 4 MIDI channel
// (channelChoice: the chosen menu item 1..18, 0 dismissed), 5 trigger by program change,
// 6 trigger by note (noteText: the text entered, null when cancelled).
void OnPresetMenu(CPresetState& state, const std::vector<CInstrument*>& strips, int32_t command,
                  int32_t preset, int32_t channelChoice = 0, const char* noteText = nullptr);
// A note name ("C4", "a#2", "C-1") as the trigger-note dialog reads it; false (note unchanged)
// for anything else or a key outside 0..127.
bool ParseTriggerNote(const char* text, int32_t& note);
