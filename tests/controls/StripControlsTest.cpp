// The strip's selectors, label menus, arpeggiator panel, keyboard, EQ response and loop-view
// maths, through the dispatchers as a window drives them (no window system: menus are answered
// by the stand-in platform).
#include "host/controls/ArpeggiatorCtrl.h"
#include "host/controls/FilterCtrl.h"
#include "host/controls/KeyboardExCtrl.h"
#include "host/controls/SelectorCtrl.h"
#include "host/controls/WaveCtrl.h"
#include "host/controls/null/NullPlatform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<CControl*> g_notified;
void Note(CControl* c)
{
    g_notified.push_back(c);
}

struct StripControls : ::testing::Test {
    void SetUp() override
    {
        ResetNullPlatform();
        NullPlatform& p = GetNullPlatform();
        p.skinSizes[308] = {72, 24};
        p.skinSizes[311] = {136, 24};
        p.skinSizes[275] = {160, 66};
        p.skinSizes[384] = {200, 15};
        p.skinSizes[313] = {1500, 57};
        g_notified.clear();
    }
    // Chooses the menu entry with this text (0 when it is not there).
    static void Choose(const char* text)
    {
        GetNullPlatform().menuAnswer = [t = std::string(text)](const std::vector<ControlMenuItem>& items) {
            for (const ControlMenuItem& i : items)
                if (i.text == t)
                    return i.id;
            return 0;
        };
    }
};

TEST_F(StripControls, SwitchSelectorTogglesTheClickedCell)
{
    float rate = 0.0f;
    CSwitchSelectorCtrl s(nullptr, nullptr, nullptr, 0, 0, 120, 38, 0x303030, &rate, 308, 5, "RANDOM");
    ASSERT_EQ(s.cellWidth, 24);
    s.DispatchMouseDown(2 * 24 + 3, 20, 0);
    EXPECT_EQ(rate, 3.0f);
    EXPECT_EQ(s.CellFrame(2), 2);
    EXPECT_EQ(s.CellFrame(1), 1);
    s.DispatchMouseDown(2 * 24 + 3, 20, 0);
    EXPECT_EQ(rate, 0.0f);
    EXPECT_STREQ(CSwitchSelectorCtrl::CellLabel(4), "1/16");
    EXPECT_STREQ(CSwitchSelectorCtrl::CellLabel(7), "1/16");
}

TEST_F(StripControls, PresetSelectorButtonsAndMenu)
{
    float preset = -1.0f;
    CPresetSelectorCtrl p(nullptr, nullptr, nullptr, 52, 7, 204, 38, 0x303030, &preset, 311, "Presets");
    p.Move(0, 0);
    p.maxValue = 3.0f;
    // A left press on an empty slot does nothing; on a preset it selects and holds.
    p.DispatchMouseDown(52 + 4 * 34 + 5, 30, 0);
    EXPECT_EQ(preset, -1.0f);
    p.DispatchMouseDown(52 + 1 * 34 + 5, 30, 0);
    EXPECT_EQ(preset, 1.0f);
    EXPECT_EQ(p.ButtonFrame(1), 3);
    p.DispatchMouseUp(52 + 1 * 34 + 5, 30, 0);
    EXPECT_EQ(p.ButtonFrame(1), 2);
    EXPECT_EQ(p.ButtonFrame(0), 1);
    EXPECT_EQ(p.ButtonFrame(5), 0);

    static int command = 0, slot = 0;
    p.onMenu = [](int c, int s) {
        command = c;
        slot = s;
    };
    struct Case {
        float inUse;
        const char* choose;
        int expectCommand;
    } cases[] = {
        {6.0f, "Add Preset", 1},         // offered even when greyed: the menu greys it
        {3.0f, "Remove Preset 4", 2},    // numbered by the right-clicked button
        {3.0f, "Paste to Preset 4", 3},
    };
    for (const Case& c : cases) {
        p.maxValue = c.inUse;
        command = slot = 0;
        Choose(c.choose);
        p.DispatchMouseDown(52 + 3 * 34 + 5, 30, 1);
        EXPECT_EQ(command, c.expectCommand) << c.choose;
        EXPECT_EQ(slot, 3) << c.choose;
    }
    p.maxValue = 6.0f;
    p.menuSlot = 3;
    std::vector<ControlMenuItem> m = p.BuildMenu();
    ASSERT_GE(m.size(), 5u);
    EXPECT_TRUE(m[0].greyed); // all six slots in use
    EXPECT_EQ(m[2].text, "Remove Preset 4");
    // No main window: no MIDI entries. With one, the trigger shows as a note name.
    EXPECT_EQ(m.size(), 5u);
    CPresetSelectorCtrl::readTrigger = [] {
        CPresetSelectorCtrl::Trigger t;
        t.hasMainWindow = true;
        t.midiChannel = 1;
        t.note = 60;
        return t;
    };
    m = p.BuildMenu();
    CPresetSelectorCtrl::readTrigger = nullptr;
    ASSERT_EQ(m.size(), 9u);
    EXPECT_EQ(m[6].text, "Midi Channel: OMNI");
    EXPECT_EQ(m[8].text, "Note On: C4");
    EXPECT_TRUE(m[8].checked);
    // Nothing selected: remove and paste are greyed.
    preset = -1.0f;
    m = p.BuildMenu();
    EXPECT_TRUE(m[2].greyed);
    EXPECT_TRUE(m[4].greyed);
}

TEST_F(StripControls, SelectorStepsWithinItsRange)
{
    float program = 7.0f;
    CSelectorCtrl s(nullptr, nullptr, nullptr, 0, 0, 160, 22, &program, 275);
    s.maxValue = 8.0f;
    s.onStep = Note;
    s.onChange = Note;
    EXPECT_EQ(s.frameHeight, 22);
    struct Case {
        int x;
        float before, after;
        size_t notes;
    } cases[] = {
        {150, 7.0f, 7.0f, 2}, // right arrow at the top stays, still reports
        {5, 0.0f, 0.0f, 2},   // left arrow at the bottom stays
        {5, 3.0f, 2.0f, 2},
        {80, 3.0f, 3.0f, 0},  // the middle steps nothing
    };
    for (const Case& c : cases) {
        program = c.before;
        g_notified.clear();
        s.DispatchMouseDown(c.x, 10, 0);
        s.DispatchMouseUp(c.x, 10, 0);
        EXPECT_EQ(program, c.after) << c.x;
        EXPECT_EQ(g_notified.size(), c.notes) << c.x;
    }
    char text[16];
    program = 2.0f;
    s.MiddleText(text, sizeof(text));
    EXPECT_STREQ(text, "3");
    // Unbound (the strip's program selector): the arrows still report their step.
    CSelectorCtrl u(nullptr, nullptr, nullptr, 0, 0, 160, 22, nullptr, 275);
    u.onStep = Note;
    g_notified.clear();
    u.DispatchMouseDown(150, 10, 0);
    EXPECT_EQ(g_notified.size(), 1u);
    EXPECT_EQ(u.pressedZone, 1);
}

TEST_F(StripControls, LabelMenuStoresTheChosenIndex)
{
    float v = 3.0f;
    CLabelMenuCtrl m(nullptr, nullptr, nullptr, 0, 0, 250, 15, &v, 100, 384, 0x303030, "VELOCITY", 0xf0f0f0, 0x77f77f);
    m.items = {"A", "B", "C"};
    EXPECT_EQ(m.ChosenItem(), nullptr); // out of range: box only
    m.onChange = Note;
    Choose("B");
    m.DispatchMouseDown(100, 5, 0); // left of the box: nothing
    EXPECT_EQ(GetNullPlatform().trackedMenus, 0);
    m.DispatchMouseDown(200, 5, 0);
    EXPECT_EQ(v, 1.0f);
    EXPECT_STREQ(m.ChosenItem(), "B");
    ASSERT_EQ(g_notified.size(), 1u);
    // A long label is cut to the field.
    std::string longLabel(300, 'x');
    m.SetLabel(longLabel.c_str());
    EXPECT_EQ(std::strlen(m.label), sizeof(m.label) - 1);
}

TEST_F(StripControls, ArpeggiatorPanelMenusByField)
{
    CArpeggiatorCtrl* panel = new CArpeggiatorCtrl(nullptr, nullptr, nullptr, 5, 30, 250, 80, 0x303030);
    panel->Move(0, 0);
    panel->onChange = Note;
    static std::vector<CControl*> holes;
    panel->onHoleChange = [](CControl* c) { holes.push_back(c); };
    panel->SetCallbacks();
    ASSERT_EQ(panel->children.size(), 8u);
    // Every box begins 150 pixels in; x 220 of the panel lands in the mode menu.
    EXPECT_EQ(panel->modeMenu->absX + panel->modeMenu->width - panel->modeMenu->boxWidth, 5 + 150);
    EXPECT_EQ(panel->tempoMenu->relY, 68);
    Choose("RANDOM");
    panel->DispatchMouseDown(5 + 220, 30 + 5, 0); // unbound: no menu
    EXPECT_EQ(GetNullPlatform().trackedMenus, 0);

    float s[8] = {};
    panel->Bind(&s[0], &s[1], &s[2], &s[3], &s[4], &s[5], &s[6], &s[7]);
    EXPECT_EQ(panel->DispatchMouseDown(5 + 220, 30 + 5, 0), panel->modeMenu);
    EXPECT_EQ(s[0], 3.0f);
    ASSERT_EQ(g_notified.size(), 1u);
    EXPECT_EQ(g_notified[0], panel->modeMenu);
    Choose("1/16");
    panel->DispatchMouseDown(5 + 200, 30 + 70, 0); // tempo box
    EXPECT_EQ(s[7], 4.0f);
    EXPECT_EQ(g_notified.size(), 1u);
    Choose("2");
    holes.clear();
    panel->DispatchMouseDown(5 + 240, 30 + 5, 0);
    EXPECT_EQ(s[1], 2.0f);
    ASSERT_EQ(holes.size(), 1u);
    EXPECT_EQ(holes[0], panel->holeMenu);
    // The field order binds velocity before interval although interval is made first.
    Choose("RANDOM 2");
    panel->DispatchMouseDown(5 + 200, 30 + 53, 0);
    EXPECT_EQ(s[4], 2.0f);
    delete panel; // the eight menus go with it (checked under the sanitizers)
}

// ---------------------------------------------------------------- keyboard

struct KeyLog {
    static std::vector<std::string> log;
    static void On(CKeyboardExCtrl*, int key, int release)
    {
        log.push_back((release ? "up " : "down ") + std::to_string(key));
    }
};
std::vector<std::string> KeyLog::log;

TEST_F(StripControls, KeyboardKeyAtPoint)
{
    CKeyboardExCtrl k(nullptr, nullptr, nullptr, 0, 0, 465, 57, true);
    k.small = 1;
    struct Case {
        int x, y, key;
    } cases[] = {
        {13, 5, 0}, {14, 5, 1}, {14, 40, 0}, {30, 5, 2}, {59, 5, 4}, {60, 5, 5}, {139, 5, 11},
        {140 * 5 + 14, 5, 61}, {1499, 50, 127}, {1505, 50, 129},
    };
    for (const Case& c : cases)
        EXPECT_EQ(k.KeyAt(c.x, c.y), c.key) << c.x << "," << c.y;
    k.scrollX = 140;
    EXPECT_EQ(k.KeyAt(0, 50), 12);
    // Geometry: black keys sit 13 pixels into their white key, range marks 14.
    EXPECT_EQ(CKeyboardExCtrl::KeyX(61), 20 * 35 + 13);
    EXPECT_EQ(CKeyboardExCtrl::RangeX(61), 20 * 35 + 14);
    EXPECT_EQ(CKeyboardExCtrl::KeyX(127) + 20, 1500);
    // Key 127 itself is out of range when the range ends there.
    k.rangeHigh = 127;
    EXPECT_TRUE(k.Dimmed(127));
    EXPECT_FALSE(k.Dimmed(126));
}

TEST_F(StripControls, KeyboardHeldKeys)
{
    CKeyboardExCtrl k(nullptr, nullptr, nullptr, 0, 0, 1500, 57, true);
    k.small = 1;
    k.Move(0, 0);
    k.onKey = KeyLog::On;
    auto x = [](int key) { return CKeyboardExCtrl::KeyX(key) + 5; };
    const int white = 50;
    using L = std::vector<std::string>;

    // Glissando: press 60, drag to 62, release there.
    KeyLog::log.clear();
    k.DispatchMouseDown(x(60), white, 0);
    k.DispatchMouseMove(x(62), white, true);
    k.DispatchMouseUp(x(62), white, 0);
    EXPECT_EQ(KeyLog::log, (L{"down 60", "up 60", "down 62", "up 62"}));
    EXPECT_TRUE(k.heldKeys.empty());

    // Right latches; a left press and release on it releases every occurrence.
    KeyLog::log.clear();
    k.DispatchMouseDown(x(64), white, 1);
    k.DispatchMouseUp(x(64), white, 1);
    EXPECT_EQ(k.heldKeys, (std::vector<int>{64}));
    k.DispatchMouseDown(x(64), white, 0);
    k.DispatchMouseUp(x(64), white, 0);
    EXPECT_EQ(KeyLog::log, (L{"down 64", "down 64", "up 64", "up 64"}));

    // Ctrl clears the latched keys before the new one plays.
    KeyLog::log.clear();
    k.DispatchMouseDown(x(40), white, 1);
    k.DispatchMouseDown(x(43), white, 1);
    k.DispatchKeyDown(17);
    k.DispatchMouseDown(x(48), white, 0);
    EXPECT_EQ(KeyLog::log, (L{"down 40", "down 43", "up 40", "up 43", "down 48"}));
    k.DispatchKeyUp(17);

    // A drag past the last key leaves the played key; a release there still ends it.
    KeyLog::log.clear();
    k.DispatchMouseMove(1510, white, true);
    EXPECT_EQ(k.hoverKey, 48);
    k.DispatchMouseUp(1510, white, 0);
    EXPECT_EQ(KeyLog::log, (L{"up 48"}));
    EXPECT_TRUE(k.heldKeys.empty());

    // The letter A releases key 48, Shift with it everything.
    KeyLog::log.clear();
    k.DispatchMouseDown(x(48), white, 1);
    k.DispatchMouseDown(x(50), white, 1);
    k.DispatchKeyUp(65);
    EXPECT_EQ(k.heldKeys, (std::vector<int>{50}));
    k.DispatchKeyDown(16);
    k.DispatchKeyUp(65);
    EXPECT_TRUE(k.heldKeys.empty());
    EXPECT_EQ(KeyLog::log, (L{"down 48", "down 50", "up 48", "up 50"}));
}

// ---------------------------------------------------------------- EQ and loop maths

TEST(FilterMaths, BandResponses)
{
    // Far below and far above the band frequency: LP passes then falls away, HP the reverse,
    // BP falls away on both sides and peaks at 1 at the band frequency.
    double qf = CFilterCtrl::QFactor(0, 0.707);
    EXPECT_NEAR(CFilterCtrl::Magnitude(0, 1e-3, qf), 1.0, 1e-3);
    EXPECT_LT(CFilterCtrl::Magnitude(0, 1e3, qf), 1e-3);
    EXPECT_LT(CFilterCtrl::Magnitude(2, 1e-3, qf), 1e-3);
    EXPECT_NEAR(CFilterCtrl::Magnitude(2, 1e3, qf), 1.0, 1e-3);
    EXPECT_NEAR(CFilterCtrl::Magnitude(1, 1.0, CFilterCtrl::QFactor(1, 0.5)), 1.0, 1e-9);
    EXPECT_NEAR(CFilterCtrl::QFactor(1, 1.0), 5.0, 1e-9);
    EXPECT_NEAR(CFilterCtrl::QFactor(0, 0.0), 0.2, 1e-9);
}

namespace {
// A fake loop plug-in's exported data.
struct FakeLoops {
    float arrays[96] = {};
    unsigned char records[3 * 268] = {};
    const unsigned char* range[2] = {records, records + sizeof(records)};
    double counter[16] = {};
    int number[16];
    FakeLoops()
    {
        for (int& n : number)
            n = -1;
        for (int p = 0; p < 16; ++p) {
            arrays[p] = 0.0f;          // A
            arrays[16 + p] = 1.0f;     // B
            arrays[32 + p] = 120.0f;   // T
            arrays[48 + p] = 0.5f;     // C: no coarse shift
            arrays[64 + p] = 0.5f;     // F: no fine shift
            arrays[80 + p] = 0.0f;     // M: song tempo
        }
        SetLength(0, 88200); // 16 steps at 120 BPM, 44100 Hz
    }
    void SetLength(int record, std::int32_t frames) { std::memcpy(records + record * 268 + 260, &frames, 4); }
    WaveData Data() { return WaveData{arrays, range, counter, number}; }
};
} // namespace

TEST(WaveMaths, LoopGridAndHostileData)
{
    FakeLoops f;
    WaveTiming timing;
    // No sample: background only.
    EXPECT_EQ(ComputeWaveView(f.Data(), 0, timing, 460).state, WaveView::kBackgroundOnly);
    f.number[0] = 0;
    f.counter[0] = 88200.0 / 16 * 5 + 10; // in step 5
    WaveView v = ComputeWaveView(f.Data(), 0, timing, 460);
    ASSERT_EQ(v.state, WaveView::kLoop);
    EXPECT_EQ(v.stepCount, 16);
    EXPECT_EQ(v.currentStep, 5);
    // Beat lines every 4 steps, a bar line at 0; 460 / 16 pixels per step labels every 2nd step.
    ASSERT_EQ(v.lines.size(), 4u);
    EXPECT_TRUE(v.lines[0].bar);
    EXPECT_FALSE(v.lines[1].bar);
    EXPECT_EQ(v.lines[0].label, "1:01");
    EXPECT_EQ(v.lines[1].label, "1:05");
    EXPECT_EQ(v.lines[1].x, 115);

    struct Hostile {
        const char* what;
        void (*spoil)(FakeLoops&);
    } cases[] = {
        {"index past the records", [](FakeLoops& g) { g.number[0] = 7; }},
        {"length 0", [](FakeLoops& g) { g.SetLength(0, 0); }},
        {"negative length", [](FakeLoops& g) { g.SetLength(0, -5); }},
        {"end before start", [](FakeLoops& g) { g.arrays[16] = -3.0f; }},
        {"tempo mode with no loop tempo", [](FakeLoops& g) { g.arrays[80] = 32.0f, g.arrays[32] = 0.0f; }},
        {"not a number", [](FakeLoops& g) { g.arrays[48] = std::nanf(""); }},
        {"huge region", [](FakeLoops& g) { g.arrays[16] = 1e30f; }},
        {"region starting far to the left", [](FakeLoops& g) { g.arrays[0] = -1e12f; }},
        {"no records", [](FakeLoops& g) { g.range[1] = g.range[0]; }},
        {"a step wider than any number of pixels",
         [](FakeLoops& g) { g.arrays[80] = 32.0f, g.arrays[32] = 1e-30f, g.arrays[48] = 230.5f; }},
    };
    for (const Hostile& h : cases) {
        FakeLoops g;
        g.number[0] = 0;
        h.spoil(g);
        WaveView w = ComputeWaveView(g.Data(), 0, timing, 460);
        EXPECT_TRUE(w.stepCount == -1 || (w.stepCount >= 1 && w.stepCount <= CWaveCtrl::kMaxSteps)) << h.what;
        EXPECT_LE(w.lines.size(), 460u) << h.what;
        for (const WaveView::Line& line : w.lines)
            EXPECT_TRUE(line.x >= 0 && line.x < 460) << h.what;
    }
    EXPECT_EQ(ComputeWaveView(f.Data(), 16, timing, 460).state, WaveView::kNothing);
}

} // namespace
