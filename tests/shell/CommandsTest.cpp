// The command table over every id, the focus routing of the accelerators, the Settings and
// language toggles and the home-page address.
#include "host/shell/Commands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Gives the word that the recorded calls use for an edit operation. The enum value is the index,
// so the words must stand in the order of EditOp, and a new operation needs its word at the same
// position.
const char* OpName(EditOp op)
{
    static const char* const names[] = {"undo", "redo", "cut", "copy", "paste", "delete", "selectall",
                                        "quantizestart", "quantizelength", "swing", "smooth", "deleteparam",
                                        "deleteall"};
    return names[(int)op];
}

struct Host : ICommandHost {
    CMemorySettings settings;
    std::vector<std::string> calls;
    // Reading an id that was never set gives false through the map's operator[], so a false check
    // mark covers both a cleared item and an untouched one.
    std::map<int, bool> checks;
    // Every window is present and the note editor has the focus by default, so a plain Host lets
    // commands through; a test switches off just the part it is about.
    bool pianoRoll = true, strip = true, ball = true, noteFocus = true;
    FocusWindow focus = FocusWindow::PianoRoll;

    void Call(const std::string& s) { calls.push_back(s); }
    // Handed out by reference, so what a command writes is what the test reads back from settings.
    IShellSettings& Settings() override { return settings; }
    void SetMenuCheck(int id, bool c) override { checks[id] = c; }
    void ResetAll() override { Call("new"); }
    void OpenProgramDialog() override { Call("open"); }
    void SaveProgram() override { Call("save"); }
    void SaveProgramAs() override { Call("saveas"); }
    void RenderSongToFile() override { Call("saveasloop"); }
    void Exit() override { Call("exit"); }
    // The number is the offset from the first recent id: 33000 gives recent0 and 33007 gives
    // recent7.
    void OpenRecentProject(int n) override { Call("recent" + std::to_string(n)); }
    void AudioMidiDialog() override { Call("audio"); }
    void TimeSignatureDialog() override { Call("timesig"); }
    void BackupTimeDialog() override { Call("backuptime"); }
    void SetAutoScroll(bool on) override { Call(on ? "autoscroll1" : "autoscroll0"); }
    void RelayoutMain() override { Call("relayout"); }
    void ShowTutorial() override { Call("tutorial"); }
    void OpenUserGuide(bool french) override { Call(french ? "guide-fr" : "guide-en"); }
    void OpenHomePage() override { Call("home"); }
    bool HasPianoRoll() override { return pianoRoll; }
    bool PianoRollShowsStrip() override { return strip; }
    bool NoteEditorHasFocus() override { return noteFocus; }
    // Receives the command id itself rather than an index, hence texts such as pattern32799.
    void PatternFile(int c) override { Call("pattern" + std::to_string(c)); }
    void NoteEditor(EditOp op) override { Call(std::string("note-") + OpName(op)); }
    void EventEditor(EditOp op) override { Call(std::string("event-") + OpName(op)); }
    void StepDialog(int mode) override { Call("step" + std::to_string(mode)); }
    void NoteMidiChannelMenu() override { Call("notechannel"); }
    void SetKeyLimitCapture(int w) override { Call("keylimit" + std::to_string(w)); }
    void KeyTransposeDialog() override { Call("transpose"); }
    // The switch is recorded by its enum value. The ids have a gap, since 32989 is switch 2 and
    // 32991 is switch 3, so the value can't be had by subtracting the first id.
    void ToggleMidiSwitch(MidiSwitch w) override { Call("midiswitch" + std::to_string((int)w)); }
    bool HasBall() override { return ball; }
    void BallParameterMenu() override { Call("ballparam"); }
    void BallMidiChannelMenu() override { Call("ballchannel"); }
    void BallControlChangeMenu(int axis) override { Call("ballcc" + std::to_string(axis)); }
    FocusWindow Focus() override { return focus; }
};

TEST(CommandTable, EveryIdReachesItsAction)
{
    // An empty text means that the id is known but causes no recorded action, as with toggles that
    // only touch settings. The last rows, from 32800, are routed by focus and reach the note
    // editor here because of the defaults in Host. 33053 gives autoscroll1 because an absent
    // setting counts as off.
    const std::map<int, std::string> expected = {
        {32946, "new"}, {32933, "open"}, {32931, "save"}, {32932, "saveas"}, {33092, "saveasloop"}, {105, "exit"},
        {33000, "recent0"}, {33001, "recent1"}, {33002, "recent2"}, {33003, "recent3"}, {33004, "recent4"},
        {33005, "recent5"}, {33006, "recent6"}, {33007, "recent7"},
        {32930, "audio"}, {32810, "timesig"}, {33011, "backuptime"}, {33053, "autoscroll1"},
        {33072, "relayout"}, {33057, ""}, {33073, ""}, {33016, ""}, {33061, ""},
        {33069, "tutorial"}, {33017, "guide-en"}, {33059, "guide-fr"}, {33019, "home"}, {33028, ""},
        {32799, "pattern32799"}, {32934, "pattern32934"}, {32935, "pattern32935"}, {32936, "pattern32936"},
        {33050, "pattern33050"}, {32797, "pattern32797"},
        {32895, "note-undo"}, {32896, "note-redo"}, {32907, "note-cut"}, {32908, "note-copy"},
        {32909, "note-paste"}, {32910, "note-delete"}, {32911, "note-selectall"},
        {32953, "note-quantizestart"}, {32954, "note-quantizelength"}, {32955, "note-swing"},
        {32959, "step0"}, {32963, "step1"},
        {32899, "event-undo"}, {32900, "event-redo"}, {32901, "event-cut"}, {32902, "event-copy"},
        {32903, "event-paste"}, {32904, "event-delete"}, {32905, "event-smooth"}, {32906, "event-selectall"},
        {32919, "event-deleteparam"}, {32920, "event-deleteall"},
        {33055, "notechannel"}, {32980, "keylimit0"}, {32981, "keylimit1"}, {32983, "transpose"},
        {32987, "midiswitch0"}, {32988, "midiswitch1"}, {32989, "midiswitch2"}, {32991, "midiswitch3"},
        {33085, "ballparam"}, {33065, "ballchannel"}, {33066, "ballcc0"}, {33067, "ballcc1"},
        {32800, "note-undo"}, {32806, "note-redo"}, {32822, "note-cut"}, {32811, "note-copy"},
        {32812, "note-paste"}, {32824, "note-delete"}, {32818, "note-selectall"},
    };
    // The map holds each id once, so equal sizes together with the successful runs below tie the
    // table to this list: a new command needs a row here too.
    size_t count = 0;
    CommandTable(&count);
    EXPECT_EQ(count, expected.size()) << "every id of the table is listed here";
    for (const auto& [id, call] : expected) {
        // A fresh host for each id keeps the settings and calls of one command out of the next.
        Host h;
        EXPECT_TRUE(RunCommand(h, id)) << id;
        std::vector<std::string> want;
        if (!call.empty())
            want.push_back(call);
        EXPECT_EQ(h.calls, want) << id;
    }
    Host h;
    // An unknown id returns false and leaves the host alone, whether it lies just past a valid
    // range or far from the table.
    EXPECT_FALSE(RunCommand(h, 33008)) << "beyond the eight recent projects";
    EXPECT_FALSE(RunCommand(h, 1));
    EXPECT_TRUE(h.calls.empty());
}

TEST(CommandTable, CommandsOfAMissingWindowOrStripDoNothing)
{
    Host noRoll;
    noRoll.pianoRoll = false;
    // One or more ids of each piano-roll group, including an accelerator. The result stays true
    // because it says that the id is known, not that its action ran.
    for (int id : {32799, 32895, 32899, 32959, 33055, 32980, 32987, 32800})
        EXPECT_TRUE(RunCommand(noRoll, id)) << id;
    EXPECT_TRUE(noRoll.calls.empty());

    Host noStrip;
    noStrip.strip = false;
    // The piano roll is still there; the key limits and MIDI switches need the strip as well.
    for (int id : {32980, 32981, 32987, 32988, 32989, 32991})
        RunCommand(noStrip, id);
    EXPECT_TRUE(noStrip.calls.empty());
    RunCommand(noStrip, 32983); // the transpose dialog needs no strip of its own
    EXPECT_EQ(noStrip.calls, std::vector<std::string>{"transpose"});

    Host noBall;
    noBall.ball = false;
    for (int id : {33085, 33065, 33066, 33067})
        RunCommand(noBall, id);
    EXPECT_TRUE(noBall.calls.empty());
}

TEST(CommandTable, AcceleratorsGoByTheFocusWindow)
{
    // A null call means that nothing may be recorded. Within the piano roll, noteFocus chooses
    // between the note and the event editor; with the focus elsewhere it has no effect, though it
    // is true in those rows.
    struct Case {
        FocusWindow focus;
        bool noteFocus;
        const char* call;
    } cases[] = {
        {FocusWindow::PianoRoll, true, "note-undo"}, {FocusWindow::PianoRoll, false, "event-undo"},
        {FocusWindow::Main, true, nullptr},          {FocusWindow::Ball, true, nullptr},
        {FocusWindow::Arpeggiator, true, nullptr},   {FocusWindow::Tutorial, true, nullptr},
        {FocusWindow::None, true, nullptr},
    };
    for (const Case& c : cases) {
        Host h;
        h.focus = c.focus;
        h.noteFocus = c.noteFocus;
        RunCommand(h, cmd::kUndo);
        EXPECT_EQ(h.calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    }
}

TEST(CommandTable, SettingsTogglesFlipTheValueAndItsCheckMark)
{
    Host h;
    RunCommand(h, cmd::kAutoScroll);
    // The default of -1 tells a missing value from a stored 0, so this also proves that the toggle
    // wrote its result.
    EXPECT_EQ(h.settings.ReadInt("Settings", "AutomaticScroll", -1), 1);
    EXPECT_TRUE(h.checks[cmd::kAutoScroll]);
    RunCommand(h, cmd::kAutoScroll);
    EXPECT_EQ(h.settings.ReadInt("Settings", "AutomaticScroll", -1), 0);
    EXPECT_FALSE(h.checks[cmd::kAutoScroll]);
    // The host hears the new state on each toggle, not just the first.
    EXPECT_EQ(h.calls, (std::vector<std::string>{"autoscroll1", "autoscroll0"}));
    // A stored value other than 1 counts as off.
    h.settings.WriteInt("Settings", "SoloCumulMode", 7);
    // 7 is taken as off, so the toggle stores 1 instead of clearing it.
    RunCommand(h, cmd::kSoloCumul);
    EXPECT_EQ(h.settings.ReadInt("Settings", "SoloCumulMode", -1), 1);
    RunCommand(h, cmd::kPresetOn);
    EXPECT_EQ(h.settings.ReadInt("Settings", "PresetOn", -1), 1);
    RunCommand(h, cmd::kLevelOff);
    EXPECT_EQ(h.settings.ReadInt("Settings", "LevelOffWhenLoadingInst", -1), 1);
}

TEST(CommandTable, LanguageToggles)
{
    // Switching a language on switches the other off and also writes the French key: 1 for French,
    // 0 for English. Switching one off leaves that key alone. For example, stored 1, 0, 0 and a
    // click on French give 0, 1, 1. An absent French value counts as on too, so a first click on
    // it stores 0.
    struct Case {
        int english, french, french2; // stored before (-1 absent)
        int item;
        int englishAfter, frenchAfter, slidesAfter; // -1: not written
        bool checkEnglish, checkFrench;
    } cases[] = {
        // Nothing stored: English counts as on, so the first click switches it off.
        {-1, -1, -1, cmd::kEnglish, 0, 0, -1, false, false},
        {0, 0, -1, cmd::kEnglish, 1, 0, 0, true, false},
        {-1, -1, -1, cmd::kFrench, 0, 0, -1, false, false},
        {0, 0, -1, cmd::kFrench, 0, 1, 1, false, true},
        {1, 0, 0, cmd::kFrench, 0, 1, 1, false, true},
        {0, 1, 1, cmd::kEnglish, 1, 0, 0, true, false},
    };
    for (const Case& c : cases) {
        Host h;
        // A negative entry is not written, which keeps the key truly absent; a stored -1 would be
        // a different case.
        if (c.english >= 0)
            h.settings.WriteInt("Settings", "DisplayInfoMessagesEnglish", c.english);
        if (c.french >= 0)
            h.settings.WriteInt("Settings", "DisplayInfoMessagesFrench", c.french);
        if (c.french2 >= 0)
            h.settings.WriteInt("Settings", "French", c.french2);
        RunCommand(h, c.item);
        EXPECT_EQ(h.settings.ReadInt("Settings", "DisplayInfoMessagesEnglish", -1), c.englishAfter);
        EXPECT_EQ(h.settings.ReadInt("Settings", "DisplayInfoMessagesFrench", -1), c.frenchAfter);
        // Where the French key must not be written, it has to read as it did before the click.
        EXPECT_EQ(h.settings.ReadInt("Settings", "French", -1), c.slidesAfter == -1 ? c.french2 : c.slidesAfter);
        EXPECT_EQ(h.checks[cmd::kEnglish], c.checkEnglish);
        EXPECT_EQ(h.checks[cmd::kFrench], c.checkFrench);
    }
}

TEST(CommandTable, TheHomePageOpensOnlyWebAddresses)
{
    struct Case {
        const char* stored;
        const char* opened;
    } cases[] = {
        {"", kDefaultHomePage},
        {"https://music.example/kova", "https://music.example/kova"},
        {"http://music.example/", "http://music.example/"},
        {"file:///C:/Windows/system32/calc.exe", kDefaultHomePage},
        {"C:\\Windows\\notepad.exe", kDefaultHomePage},
        {"javascript:alert(1)", kDefaultHomePage},
        {"HTTPS-like://x", kDefaultHomePage},
    };
    for (const Case& c : cases) {
        CMemorySettings s;
        s.WriteString("Settings", "HomePage", c.stored);
        EXPECT_EQ(HomePageAddress(s), c.opened) << c.stored;
    }
}

} // namespace
