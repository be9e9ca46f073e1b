// The main window's layout over window heights, strip counts and scroll positions; time code,
// crossfade and tempo texts; the dialogs' checks; the transport's stop and start transitions.
#include "host/shell/MainLayout.h"

#include "host/engine/Audio.h"
#include "host/engine/ParamEvent.h"
#include "host/engine/Plugin.h"
#include "host/model/Instrument.h"
#include "host/model/Records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

TEST(MainLayout, RowsFirstStripAndColours)
{
    // The last three columns are results. With 20 strips in 3 rows, scroll 19 gives first 17, so
    // strips 17 to 19 fill the rows, while the position handed back stays 19. A negative scroll,
    // or one with no more strips than rows, comes back as 0.
    struct Case {
        int h, strips, scroll;
        bool down;
        int rows, first, pos;
    } cases[] = {
        {300, 0, 0, false, 0, 0, 0},    // (300-227)/117 = 0
        {600, 3, 0, false, 3, 0, 0},    // 373/117 = 3
        {600, 20, 0, false, 3, 0, 0},
        {600, 20, 19, false, 3, 17, 19}, // no empty row at the bottom
        {600, 20, 5, false, 3, 5, 5},
        {1000, 3, 2, false, 6, 0, 0},   // fewer strips than rows: back to 0
        {1000, 20, 0, true, 7, 0, 0},   // (1000-132)/117 = 7
        {120, 20, 4, false, 0, 4, 4},   // while resized below the minimum: no row, nothing shown
        {600, 0, 3, false, 3, 0, 0},
        {600, 20, -4, false, 3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "H " << c.h << " strips " << c.strips << " scroll " << c.scroll);
        MainLayoutInput in;
        in.width = 1200;
        in.height = c.h;
        in.strips = c.strips;
        in.scrollPosition = c.scroll;
        in.masterDown = c.down;
        MainLayout l = ComputeMainLayout(in);
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.first, c.first);
        EXPECT_EQ(l.scrollPosition, c.pos);
        // Holds for each case, even with no strips or a window only 120 high, so the scroll bar
        // never gets an empty total or a negative height.
        EXPECT_GE(l.scrollTotal, 1);
        EXPECT_GE(l.scrollHeight, 0);
        EXPECT_EQ(l.top, c.down ? 0 : 95);
        // Moving the master section down frees its 95 pixels at the top for strips and puts it
        // directly above the bottom 37 pixels: at height 1000 it starts at 868.
        EXPECT_EQ(l.masterY, c.down ? c.h - 37 - 95 : 0);
        // Each strip has an entry, shown or not. This is an ASSERT because the loop below indexes
        // by strip number and would run past a shorter list.
        ASSERT_EQ((int)l.strips.size(), c.strips);
        int shown = 0;
        for (int i = 0; i < c.strips; ++i) {
            const StripPlace& s = l.strips[(size_t)i];
            // The colour follows the strip's own index and not the row it lands in, so a strip
            // keeps its colour while the list scrolls.
            EXPECT_EQ(s.colour, i % 2 ? 0x303030u : 0x463c32u);
            if (s.shown) {
                EXPECT_EQ(s.y, l.top + (i - l.first) * 117);
                ++shown;
            } else {
                // Strips outside the visible rows are parked at one fixed place above the window's
                // top edge.
                EXPECT_EQ(s.y, -200);
            }
        }
        // Rows limit the strips in a low window, and strips limit the rows in a tall one: 3 strips
        // in 6 rows show 3.
        EXPECT_EQ(shown, std::min(c.rows, c.strips));
    }
}

TEST(MainLayout, MasterSectionAndPresets)
{
    MainLayoutInput in;
    in.width = 1200;
    in.height = 760;
    MainLayout l = ComputeMainLayout(in);
    EXPECT_FALSE(l.presetShown);
    EXPECT_EQ(l.masterLevelX, 965);
    EXPECT_EQ(l.vuRightX, 1065);
    EXPECT_EQ(l.scopeX, 838);
    EXPECT_EQ(l.slotX[0], 974);
    EXPECT_EQ(l.slotX[1], 1039);
    EXPECT_EQ(l.slotY, 60);
    EXPECT_EQ(l.scrollX, 1178);
    // 760 less the 37 pixels at the bottom; the moved master section below is placed from this
    // same line.
    EXPECT_EQ(l.infoY, 723);
    EXPECT_EQ(l.stripWidth, 1170);
    in.presetOn = true;
    in.masterDown = true;
    l = ComputeMainLayout(in);
    EXPECT_TRUE(l.presetShown);
    // The slots keep their offset of 60 inside the master section, so they travel with it: 628 +
    // 60 = 688.
    EXPECT_EQ(l.slotY, 723 - 95 + 60);
}

// The logo never lies under a strip: centred on the empty console, in the free space below the
// strips when it fits there with its margin, else not drawn.
TEST(MainLayout, LogoKeepsOffTheStrips)
{
    const int logoW = 330, logoH = 90;
    // What decides is the gap between the last visible row and the info line, or the master
    // section when that is down. For 780 high with 9 strips, (780 - 227) / 117 gives 4 rows, which
    // end at 95 + 4 * 117 = 563, and the info line is at 743.
    struct Case {
        int h, strips;
        bool down;
        bool shown;
    } cases[] = {
        {780, 0, false, true},
        {780, 1, false, true},
        {780, 9, false, true},  // four rows of strips end at 563, 180 pixels above the info line
        {700, 9, false, false}, // the same rows, 100 pixels left: no room
        {780, 2, true, true},   // master section down: the space between the strips and it
        {780, 5, true, false},  // five rows leave 63 pixels above the master section
        {300, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "H " << c.h << " strips " << c.strips << " down " << c.down);
        MainLayoutInput in;
        in.width = 1200;
        in.height = c.h;
        in.strips = c.strips;
        in.masterDown = c.down;
        MainLayout l = ComputeMainLayout(in);
        int x = -1, y = -1;
        // Must stop the test on a mismatch, since x and y are worth comparing only after a
        // successful placement.
        ASSERT_EQ(PlaceLogo(l, in.width, in.height, logoW, logoH, &x, &y), c.shown);
        if (!c.shown)
            continue;
        EXPECT_EQ(x, (1200 - logoW) / 2);
        if (c.strips == 0) {
            // Without strips the logo is centred on the whole window height, with the master
            // section left out of account: (780 - 90) / 2 = 345.
            EXPECT_EQ(y, (c.h - logoH) / 2);
            continue;
        }
        for (const StripPlace& s : l.strips) {
            if (s.shown) {
                // The margin has to hold against each visible strip, whether the logo lies below
                // it or above it. Parked strips are left out, as they take no space on the
                // console.
                EXPECT_TRUE(y >= s.y + kStripHeight + kLogoMargin || y + logoH + kLogoMargin <= s.y);
            }
        }
        EXPECT_LE(y + logoH + kLogoMargin, c.down ? l.masterY : l.infoY);
        // One pixel of tolerance, because an odd remainder cannot be halved: 441 spare pixels
        // split into 220 and 221.
        EXPECT_NEAR(y - l.freeTop, l.freeBottom - (y + logoH), 1); // centred in the free space
    }
    // One strip at this height has room for the logo, as the table above shows, so the two
    // refusals that follow come from the sizes passed in and not from the layout.
    MainLayout l = ComputeMainLayout(MainLayoutInput{1200, 780, 1, 0, false, false});
    int x, y;
    EXPECT_FALSE(PlaceLogo(l, 1200, 780, 0, 0, &x, &y)) << "no logo bitmap";
    EXPECT_FALSE(PlaceLogo(l, 300, 780, logoW, logoH, &x, &y)) << "narrower than the logo";
}

// The last two arguments multiply to the steps in a bar, and both parts of the text count from 1
// with the second padded to two digits. Step 17 at 4 by 4 is one full bar of 16 plus 1, hence
// "2:02".
TEST(MainTexts, TimeCodeCrossfadeTempo)
{
    EXPECT_EQ(FormatTimeCode(0, 4, 4), "1:01");
    EXPECT_EQ(FormatTimeCode(17, 4, 4), "2:02");
    EXPECT_EQ(FormatTimeCode(15, 4, 4), "1:16");
    EXPECT_EQ(FormatTimeCode(12, 3, 4), "2:01");
    EXPECT_EQ(FormatTimeCode(5, 0, 0), "6:01"); // bar and beat below 1 count as 1

    EXPECT_EQ(FormatCrossfade(0.0f), "A-100");
    EXPECT_EQ(FormatCrossfade(31.5f), "A-50");
    EXPECT_EQ(FormatCrossfade(63.0f), "A + B");
    // The middle is 63 and both sides are scaled by 63, so the far end gives 64 / 63, or 101.6
    // percent, cut to 101. The A side starts at 0 and ends at exactly 100.
    EXPECT_EQ(FormatCrossfade(127.0f), "B-101");

    // Finite values are limited to 10 to 240. The second argument is the fallback for values that
    // are not finite, so infinity gives 99 below and is not cut to 240.
    EXPECT_EQ(TempoForControl(300.0f, 120.0f), 240.0f);
    EXPECT_EQ(TempoForControl(5.0f, 120.0f), 10.0f);
    EXPECT_EQ(TempoForControl(std::nanf(""), 133.0f), 133.0f);
    EXPECT_EQ(TempoForControl(std::numeric_limits<float>::infinity(), 99.0f), 99.0f);
    // The level follows the same pattern: a negative value is raised to 0, and NaN gives the
    // fallback.
    EXPECT_EQ(MasterLevelForControl(-3.0f, 50.0f), 0.0f);
    EXPECT_EQ(MasterLevelForControl(std::nanf(""), 50.0f), 50.0f);
}

// The whole text has to be one decimal number: spaces around it are accepted, but trailing
// letters, an exponent, blank text and a number too long for an int are refused. Both limits
// belong to the range, as -127 shows.
TEST(DialogChecks, NumbersAndNames)
{
    struct Case {
        const char* text;
        int lo, hi;
        bool ok;
        int value;
    } ints[] = {
        {"2048", 16, 16384, true, 2048}, {" 16 ", 16, 16384, true, 16}, {"16385", 16, 16384, false, 0},
        {"0", 16, 16384, false, 0},      {"-5", 1, 1024, false, 0},     {"12abc", 1, 1024, false, 0},
        {"", 0, 1440, false, 0},         {"   ", 0, 1440, false, 0},    {"-127", -127, 127, true, -127},
        {"99999999999999999999", 0, 1440, false, 0}, {"1e3", 0, 1440, false, 0},
    };
    for (const Case& c : ints) {
        int v = 0;
        EXPECT_EQ(ParseIntInRange(c.text, c.lo, c.hi, &v), c.ok) << c.text;
        // After a refusal the test makes no claim about v, so the value column has no meaning in
        // those cases.
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
    char name[8];
    // Fills the buffer so that it holds no zero byte beforehand; the terminator must come from the
    // copy itself.
    std::memset(name, 'x', sizeof(name));
    CopyPresetName(name, sizeof(name), "A much longer preset name");
    // Eight bytes hold seven characters and the terminator, so the cut falls after the space.
    EXPECT_STREQ(name, "A much ");
    CopyPresetName(name, sizeof(name), "Bass");
    EXPECT_STREQ(name, "Bass");
}

TEST(DialogChecks, AudioSettingsOk)
{
    // Only two fields are set. The first case asks for no reopening, so 44100 and 2048 must match
    // what a fresh AudioSettings already holds.
    AudioSettings stored;
    stored.outputDevice = "Out A";
    stored.midiInDevice = "OFF";
    // Keeps the timebase valid and constant, so the table can vary the other four texts; the
    // timebase gets its own check at the end.
    auto texts = [](const char* out, const char* rate, const char* buf, const char* midi) {
        AudioSettingsTexts t;
        t.outputDevice = out;
        t.sampleRate = rate;
        t.bufferSize = buf;
        t.midiInDevice = midi;
        t.timebase = "96";
        return t;
    };
    struct Case {
        AudioSettingsTexts t;
        bool valid, audio, midi;
        // -1 when all texts are accepted, otherwise the number of the refused one: 1 for the
        // sample rate, 2 for the buffer size, 4 for the timebase.
        int field;
    } cases[] = {
        {texts("Out A", "44100", "2048", "OFF"), true, false, false, -1},
        {texts("Out A", "44100", "2048", "Port 1"), true, false, true, -1},
        {texts("Out A", "44100", "512", "OFF"), true, true, false, -1},
        {texts("Out B", "44100", "2048", "OFF"), true, true, false, -1},
        {texts("Out A", "48000", "2048", "OFF"), true, true, false, -1},
        {texts("Out A", "0", "2048", "OFF"), false, false, false, 1},
        {texts("Out A", "44100", "65536", "OFF"), false, false, false, 2},
        {texts("Out A", "44100", "-1", "Port 1"), false, false, false, 2},
    };
    for (const Case& c : cases) {
        // A refused text suppresses both reopen flags: the last case also changes the MIDI port,
        // yet reports no MIDI reopening. When valid, the MIDI port alone does not reopen the
        // audio, nor the reverse.
        AudioSettingsResult r = AudioSettingsOk(c.t, stored);
        SCOPED_TRACE(c.t.outputDevice + " " + c.t.sampleRate + " " + c.t.bufferSize + " " + c.t.midiInDevice);
        EXPECT_EQ(r.valid, c.valid);
        EXPECT_EQ(r.invalidField, c.field);
        EXPECT_EQ(r.reopenAudio, c.audio);
        EXPECT_EQ(r.reopenMidi, c.midi);
    }
    AudioSettingsTexts t = texts("Out A", "44100", "2048", "OFF");
    t.timebase = "0";
    EXPECT_EQ(AudioSettingsOk(t, stored).invalidField, 4);
}

TEST(DialogChecks, StepNumberAndLoop)
{
    int32_t steps[3] = {16, 4, 32};
    int32_t limit = 32;
    // With 0 as first argument the number becomes the common limit, and longer patterns are cut to
    // it: 16 and 32 become 8, while 4 is already shorter and stays.
    ASSERT_TRUE(StepNumberLoopOk(0, "8", &limit, steps, 3, 0));
    EXPECT_EQ(limit, 8);
    EXPECT_EQ(steps[0], 8);
    EXPECT_EQ(steps[1], 4);
    EXPECT_EQ(steps[2], 8);
    limit = 16;
    // With 1 as first argument the number goes to the one pattern named by the last argument, and
    // the limit is raised from 16 to 32 so that the pattern fits.
    ASSERT_TRUE(StepNumberLoopOk(1, "32", &limit, steps, 3, 1));
    EXPECT_EQ(steps[1], 32);
    EXPECT_EQ(limit, 32);
    // The longest pattern the program holds is taken; one step more is not.
    ASSERT_TRUE(StepNumberLoopOk(1, "16384", &limit, steps, 3, 2));
    EXPECT_EQ(steps[2], 16384);
    EXPECT_EQ(limit, 16384);
    // Sets known values again, so the checks after the refused texts can show that neither the
    // limit nor the pattern was touched.
    limit = 32;
    steps[2] = 8;
    for (const char* bad : {"0", "-5", "x", "16385"})
        EXPECT_FALSE(StepNumberLoopOk(0, bad, &limit, steps, 3, 0)) << bad;
    EXPECT_EQ(limit, 32);
    EXPECT_EQ(steps[0], 8);
}

namespace {
// Three strips on one engine that share a single fake effect. The third counts as not loaded,
// which lets a test see whether a transport call skips it.
struct Console {
    CAudio audio;
    AEffect effect{};
    CInstrument* strips[3];
    Console()
    {
        for (CInstrument*& s : strips) {
            s = new CInstrument;
            s->plugin->effect = &effect;
            s->plugin->loaded = 1;
            audio.instruments.push_back(s);
        }
        strips[2]->plugin->loaded = 0; // a strip whose plug-in never loaded
    }
    ~Console()
    {
        for (CInstrument* s : strips) {
            // The effect is a member of Console and not a loaded plug-in, so each strip must let
            // go of the pointer before it is deleted.
            s->plugin->effect = nullptr;
            delete s;
        }
        // The list holds bare pointers to strips just deleted. The audio member is destroyed after
        // this body and must not find them.
        audio.instruments.clear();
    }
    // Counts MIDI "all notes off" messages on the first channel: control change 0xB0, controller
    // 123, value 0. The cast matters because a plain char may be signed, and 0xB0 would then
    // compare as negative.
    static int AllNotesOff(const CPlugin* p)
    {
        int n = 0;
        for (const VstMidiEvent& e : p->midiEvents)
            n += (unsigned char)e.midiData[0] == 0xB0 && e.midiData[1] == 123 && e.midiData[2] == 0;
        return n;
    }
};
} // namespace

TEST(Transport, StopAndStartTransitions)
{
    Console c;
    // Stopping queues exactly one such message for each loaded strip and none for the third, and
    // leaves no suspend count behind.
    TransportStopped(c.audio);
    EXPECT_EQ(Console::AllNotesOff(c.strips[0]->plugin), 1);
    EXPECT_EQ(Console::AllNotesOff(c.strips[1]->plugin), 1);
    EXPECT_EQ(Console::AllNotesOff(c.strips[2]->plugin), 0);
    EXPECT_EQ(c.audio.suspendCount.load(), 0);

    c.strips[0]->selectedPattern = 3;
    c.strips[0]->playingPattern = 1;
    c.strips[0]->queuedPattern = 5;
    c.strips[1]->loopMode = 0.0f; // no pattern mode: left alone
    c.strips[1]->selectedPattern = 2;
    c.strips[1]->queuedPattern = 4;
    // Starting makes the selected pattern the playing one and drops the queued choice, so strip 0
    // goes from 1 to 3 and its queued 5 becomes -1.
    TransportStarted(c.audio, 0.0f);
    EXPECT_EQ(c.strips[0]->playingPattern, 3);
    EXPECT_EQ(c.strips[0]->queuedPattern, -1);
    EXPECT_EQ(c.strips[1]->queuedPattern, 4);
    EXPECT_EQ(c.audio.suspendCount.load(), 0);
}

TEST(Transport, RewindToLoopStartOrZero)
{
    Console c;
    for (CInstrument* s : c.strips) {
        s->currentStep = 9;
        s->playListCursor = 2;
    }
    c.audio.songStep = 40;
    c.audio.loopStart = 16;
    TransportRewind(c.audio);
    // The loop start of 16 is ignored while the loop is off; the second rewind, with the loop on,
    // goes to it.
    EXPECT_EQ(c.audio.songStep, 0);
    for (CInstrument* s : c.strips) {
        // Strips go back to -1 and not to 0, and that includes the one whose plug-in is not
        // loaded.
        EXPECT_EQ(s->currentStep, -1);
        EXPECT_EQ(s->playListCursor, -1);
    }
    c.audio.loopOn = 1.0f;
    c.audio.songStep = 40;
    TransportRewind(c.audio);
    EXPECT_EQ(c.audio.songStep, 16);
}

namespace {
// Kept outside the test because NoteRemoved is a plain function without captures; it must be
// emptied before each run.
std::vector<CInstrument*> g_removed;
void NoteRemoved(CInstrument* s)
{
    g_removed.push_back(s);
}
// Puts one point into the song automation and one into pattern 3, the same two places HasEvents
// looks at. Returning the parameter lets the call be nested in a PushBack.
CParamEvent* WithEvents(CParamEvent* e)
{
    e->songEvents.PushBack(new CEventPoint(1.0f, 0.5f));
    e->patternEvents[3].PushBack(new CEventPoint(2.0f, 0.25f));
    return e;
}
bool HasEvents(const CParamEvent* e)
{
    return !e->songEvents.empty() || !e->patternEvents[3].empty();
}
} // namespace

TEST(ClearSong, EndStateWithAndWithoutUnloading)
{
    // Both runs must end with the same empty song; only the loaded flags and the insert paths may
    // differ.
    for (bool unload : {false, true}) {
        SCOPED_TRACE(unload ? "project open" : "File New");
        CAudio audio;
        audio.CreateMasterParams();
        WithEvents(audio.masterParams[0]);
        for (CPlugin* p : audio.masterInserts) {
            p->loaded = 1;
            std::strcpy(p->path, "Reverb.dll");
            p->params.PushBack(WithEvents(CParamEvent::InitRange("Size", 0.0f, 1.0f)));
        }
        for (CPlugin* p : audio.sendEffects) {
            p->loaded = 1;
            p->params.PushBack(WithEvents(CParamEvent::InitRange("Time", 0.0f, 1.0f)));
        }
        std::vector<CInstrument*> strips;
        for (int i = 0; i < 3; ++i) {
            strips.push_back(new CInstrument);
            audio.instruments.push_back(strips.back());
        }
        audio.loopOn = 1.0f;
        audio.loopStart = 8;
        audio.loopEnd = 40;
        audio.synchroAll = 0.0f;
        audio.songLength = 999;
        audio.suspendCount = 2; // a caller's hold-off stays as it was
        g_removed.clear();
        // Removes the strips from the engine and passes each to the callback without deleting it,
        // so the caller still owns them and frees them at the end of the loop.
        ClearSongEngine(audio, unload, NoteRemoved);
        EXPECT_EQ(audio.suspendCount.load(), 2);
        audio.suspendCount = 0;

        EXPECT_TRUE(audio.instruments.empty());
        // Compares the pointers in order, so a strip reported twice, left out or out of turn would
        // fail.
        EXPECT_EQ(g_removed, strips);
        EXPECT_EQ(audio.loopOn, 0.0f);
        EXPECT_EQ(audio.loopStart, 0);
        // Clearing restores starting values and does not simply zero the fields: loop end 4, song
        // length 256, and synchroAll back on.
        EXPECT_EQ(audio.loopEnd, 4);
        EXPECT_EQ(audio.synchroAll, 1.0f);
        EXPECT_EQ(audio.songLength, 256);
        EXPECT_FALSE(HasEvents(audio.masterParams[0]));
        for (CPlugin* p : audio.masterInserts) {
            // Only the automation points go. The parameter is read in both runs, so it has to
            // remain even after an unload.
            EXPECT_FALSE(HasEvents(p->params[0]));
            EXPECT_EQ(p->loaded.load(), unload ? 0 : 1);
            EXPECT_EQ(p->path[0] == '\0', unload);
        }
        for (CPlugin* p : audio.sendEffects) {
            EXPECT_FALSE(HasEvents(p->params[0])); // File New clears the send effects' automation too
            EXPECT_EQ(p->loaded.load(), unload ? 0 : 1);
        }
        for (CInstrument* s : strips)
            delete s;
    }
}

// A strip passed in is returned as it is, even if the engine does not list it. Null falls back to
// the first listed strip, or to null when there is none.
TEST(ClearSong, CurrentInstrument)
{
    CAudio audio;
    CInstrument a, b, other;
    EXPECT_EQ(CurrentInstrument(audio, nullptr), nullptr);
    EXPECT_EQ(CurrentInstrument(audio, &other), &other);
    audio.instruments = {&a, &b};
    EXPECT_EQ(CurrentInstrument(audio, nullptr), &a);
    EXPECT_EQ(CurrentInstrument(audio, &b), &b);
    // The strips are locals declared after audio and are destroyed before it, so the list must not
    // keep pointing at them.
    audio.instruments.clear();
}
