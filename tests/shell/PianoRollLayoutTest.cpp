// The piano-roll window's zooms, splitter, layout and MIDI menu texts.
#include "host/shell/PianoRollLayout.h"
#include "host/model/Instrument.h"

#include <gtest/gtest.h>

// Checks the window's arithmetic with plain numbers: zooms double or halve within limits, the
// split and the panes follow from the window size, and the menu texts follow from an instrument's
// MIDI fields.
TEST(PianoRollLayout, ZoomsAndSplit)
{
    // A step doubles or halves the zoom, then holds at the limits: time zoom runs from 3 to 96 and
    // key zoom from 3 to 12, so 24 becomes 48 for time, while 12 stays 12 for keys.
    struct Row {
        int32_t value, direction;
        bool keys;
        int32_t want;
    } rows[] = {{3, -1, false, 3}, {96, 1, false, 96}, {24, 1, false, 48}, {24, -1, false, 12},
                {12, 1, true, 12},  {3, -1, true, 3},   {6, 1, true, 12},   {12, -1, true, 6}};
    for (const Row& r : rows)
        EXPECT_EQ(ZoomStep(r.value, r.direction, r.keys), r.want) << r.value << " " << r.direction;
    // Stored values are kept usable: 0 would divide by zero in every geometry formula.
    EXPECT_EQ(ClampTimeZoom(0), 3);
    EXPECT_EQ(ClampTimeZoom(-5), 3);
    EXPECT_EQ(ClampTimeZoom(1000), 96);
    EXPECT_EQ(ClampKeyZoom(0), 3);
    EXPECT_EQ(ClampSplitY(100, 600, 0), 150);
    EXPECT_EQ(ClampSplitY(560, 600, 0), 500);
    EXPECT_EQ(ClampSplitY(300, 600, 0), 300);
}

TEST(PianoRollLayout, Places)
{
    PianoRollPlaces p = LayoutPianoRoll(900, 600, 350, 64, 24, 12);
    EXPECT_EQ(p.timeRange, 72);
    EXPECT_EQ(p.timeVisible, (900 - 52) / 24);
    EXPECT_EQ(p.notes.w, 860);
    EXPECT_EQ(p.notes.h, 295);
    // The divisions drop their remainders: 295 / 12 is 24 rows, half of that is 12, so the
    // position is 92 - 12 = 80.
    EXPECT_EQ(p.keyPosition, 92 - (295 / 12) / 2);
    EXPECT_EQ(p.keyVisible, (295 - 30) / 12);
    EXPECT_EQ(p.events.y, 357);
    EXPECT_EQ(p.timeBar.y, 540);
    // A stored zoom of 0 lays out as the smallest zoom.
    EXPECT_EQ(LayoutPianoRoll(900, 600, 350, 64, 0, 0).timeVisible, (900 - 52) / 3);
}

TEST(PianoRollLayout, MidiMenuTexts)
{
    CInstrument s;
    s.midiInChannel = 3;
    s.midiTranspose = -2;
    s.midiAfterTouch = 0;
    auto texts = PianoRollMidiMenuTexts(s);
    ASSERT_EQ(texts.size(), 8u);
    // The stored channel is one above the shown one, as 1 stands for OMNI: 3 reads as channel 2.
    EXPECT_EQ(texts[0].second, "Midi Channel: 2");
    EXPECT_EQ(texts[3].second, "Key Transpose: -2");
    EXPECT_EQ(texts[4].second, "Midi PitchBend: ON");
    EXPECT_EQ(texts[6], (std::pair<int32_t, std::string>{32988, "Midi Aftertouch: OFF"}));
    s.midiInChannel = 1;
    EXPECT_EQ(PianoRollMidiMenuTexts(s)[0].second, "Midi Channel: OMNI");
    EXPECT_NE(texts[1].second.find("(Click the note on the keyboard)"), std::string::npos);
}
