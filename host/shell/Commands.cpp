/*
 * Maps menu and accelerator ids to actions on an ICommandHost. RunCommand looks the id up in one
 * constant table, checks that the entry's target window exists, and calls the entry's function
 * with its argument; those small functions forward to the host or flip a setting. Nothing is kept
 * here between calls: toggle states live in the host's settings and are read anew each time, and
 * the menu check marks are set along with them.
 */
#include "host/shell/Commands.h"

#include <cstring>

// The extern declaration in the header gives this constant external linkage; const alone would
// keep it local to this file.
const char* const kDefaultHomePage = "https://kova.example/";

namespace {

using H = ICommandHost;

// These adapters share one signature so that the table can hold them all. An unnamed int means the
// entry's argument is not used.
void New(H& h, int) { h.ResetAll(); }
void Open(H& h, int) { h.OpenProgramDialog(); }
void Save(H& h, int) { h.SaveProgram(); }
void SaveAs(H& h, int) { h.SaveProgramAs(); }
void SaveAsLoop(H& h, int) { h.RenderSongToFile(); }
void Exit(H& h, int) { h.Exit(); }
void Recent(H& h, int n) { h.OpenRecentProject(n); }
void AudioMidi(H& h, int) { h.AudioMidiDialog(); }
void TimeSignature(H& h, int) { h.TimeSignatureDialog(); }
void BackupTime(H& h, int) { h.BackupTimeDialog(); }
void English(H& h, int) { ToggleLanguage(h, false); }
void French(H& h, int) { ToggleLanguage(h, true); }
// The host gets the new state that ToggleSetting returns, so scrolling follows the stored setting
// at once.
void AutoScroll(H& h, int) { h.SetAutoScroll(ToggleSetting(h, "AutomaticScroll", cmd::kAutoScroll)); }
void PresetOn(H& h, int)
{
    // The setting is written before the relayout, so a layout that reads it finds the new value.
    ToggleSetting(h, "PresetOn", cmd::kPresetOn);
    h.RelayoutMain();
}
void SoloCumul(H& h, int) { ToggleSetting(h, "SoloCumulMode", cmd::kSoloCumul); }
void LevelOff(H& h, int) { ToggleSetting(h, "LevelOffWhenLoadingInst", cmd::kLevelOff); }
void QuickStart(H& h, int) { h.ShowTutorial(); }
void Guide(H& h, int french) { h.OpenUserGuide(french != 0); }
void HomePage(H& h, int) { h.OpenHomePage(); }
// Lets an id be named without an action: RunCommand still returns true, and the window procedure
// does not pass the command on.
void Nothing(H&, int) {}

// The argument is the command id itself, so one host call covers all the pattern file items.
void PatternFile(H& h, int command) { h.PatternFile(command); }
void Note(H& h, int op) { h.NoteEditor((EditOp)op); }
void Event(H& h, int op) { h.EventEditor((EditOp)op); }
void Step(H& h, int mode) { h.StepDialog(mode); }
void NoteChannel(H& h, int) { h.NoteMidiChannelMenu(); }
void KeyLimit(H& h, int which) { h.SetKeyLimitCapture(which); }
void Transpose(H& h, int) { h.KeyTransposeDialog(); }
void Switch(H& h, int which) { h.ToggleMidiSwitch((MidiSwitch)which); }

void BallParameter(H& h, int) { h.BallParameterMenu(); }
void BallChannel(H& h, int) { h.BallMidiChannelMenu(); }
void BallCc(H& h, int axis) { h.BallControlChangeMenu(axis); }

// The accelerators go by the focus window: the piano roll's note editor or event editor.
void Accelerator(H& h, int op)
{
    // RunCommand makes no window check for accelerator entries, so it is made here. With the focus
    // in another window, or without a piano roll, the key does nothing.
    if (h.Focus() != FocusWindow::PianoRoll || !h.HasPianoRoll())
        return;
    // Whatever has the focus inside the piano roll, if it is not the note editor, sends the
    // operation to the event editor.
    if (h.NoteEditorHasFocus())
        h.NoteEditor((EditOp)op);
    else
        h.EventEditor((EditOp)op);
}

constexpr int Op(EditOp op) { return (int)op; }

using T = CommandTarget;
// One row per id: the target decides which windows must exist, and the last column is passed to
// the function. The order of rows carries no meaning as long as ids stay unique, since the first
// match wins. A recent project's argument is its position, so kRecentFirst + 3 opens number 3,
// counted from 0.
const CommandEntry kTable[] = {
    {cmd::kNew, T::Main, New, 0},
    {cmd::kOpen, T::Main, Open, 0},
    {cmd::kSave, T::Main, Save, 0},
    {cmd::kSaveAs, T::Main, SaveAs, 0},
    {cmd::kSaveAsLoop, T::Main, SaveAsLoop, 0},
    {cmd::kExit, T::Main, Exit, 0},
    {cmd::kRecentFirst + 0, T::Main, Recent, 0},
    {cmd::kRecentFirst + 1, T::Main, Recent, 1},
    {cmd::kRecentFirst + 2, T::Main, Recent, 2},
    {cmd::kRecentFirst + 3, T::Main, Recent, 3},
    {cmd::kRecentFirst + 4, T::Main, Recent, 4},
    {cmd::kRecentFirst + 5, T::Main, Recent, 5},
    {cmd::kRecentFirst + 6, T::Main, Recent, 6},
    {cmd::kRecentFirst + 7, T::Main, Recent, 7},
    {cmd::kAudioMidi, T::Main, AudioMidi, 0},
    {cmd::kTimeSignature, T::Main, TimeSignature, 0},
    {cmd::kBackupTime, T::Main, BackupTime, 0},
    {cmd::kEnglish, T::Main, English, 0},
    {cmd::kFrench, T::Main, French, 0},
    {cmd::kAutoScroll, T::Main, AutoScroll, 0},
    {cmd::kPresetOn, T::Main, PresetOn, 0},
    {cmd::kSoloCumul, T::Main, SoloCumul, 0},
    {cmd::kLevelOff, T::Main, LevelOff, 0},
    {cmd::kQuickStart, T::Main, QuickStart, 0},
    {cmd::kGuideEnglish, T::Main, Guide, 0},
    {cmd::kGuideFrench, T::Main, Guide, 1},
    {cmd::kHomePage, T::Main, HomePage, 0},
    {cmd::kVersion, T::Main, Nothing, 0},

    {cmd::kPatternNew, T::PianoRoll, PatternFile, cmd::kPatternNew},
    {cmd::kPatternOpen, T::PianoRoll, PatternFile, cmd::kPatternOpen},
    {cmd::kPatternSave, T::PianoRoll, PatternFile, cmd::kPatternSave},
    {cmd::kPatternSaveAs, T::PianoRoll, PatternFile, cmd::kPatternSaveAs},
    {cmd::kPatternSaveToPatterns, T::PianoRoll, PatternFile, cmd::kPatternSaveToPatterns},
    {cmd::kImportMidi, T::PianoRoll, PatternFile, cmd::kImportMidi},
    {cmd::kNoteUndo, T::PianoRoll, Note, Op(EditOp::Undo)},
    {cmd::kNoteRedo, T::PianoRoll, Note, Op(EditOp::Redo)},
    {cmd::kNoteCut, T::PianoRoll, Note, Op(EditOp::Cut)},
    {cmd::kNoteCopy, T::PianoRoll, Note, Op(EditOp::Copy)},
    {cmd::kNotePaste, T::PianoRoll, Note, Op(EditOp::Paste)},
    {cmd::kNoteDelete, T::PianoRoll, Note, Op(EditOp::Delete)},
    {cmd::kNoteSelectAll, T::PianoRoll, Note, Op(EditOp::SelectAll)},
    {cmd::kQuantizeStart, T::PianoRoll, Note, Op(EditOp::QuantizeStart)},
    {cmd::kQuantizeLength, T::PianoRoll, Note, Op(EditOp::QuantizeLength)},
    {cmd::kSwing, T::PianoRoll, Note, Op(EditOp::Swing)},
    {cmd::kStepNumber, T::PianoRoll, Step, 0},
    {cmd::kLoop, T::PianoRoll, Step, 1},
    {cmd::kEventUndo, T::PianoRoll, Event, Op(EditOp::Undo)},
    {cmd::kEventRedo, T::PianoRoll, Event, Op(EditOp::Redo)},
    {cmd::kEventCut, T::PianoRoll, Event, Op(EditOp::Cut)},
    {cmd::kEventCopy, T::PianoRoll, Event, Op(EditOp::Copy)},
    {cmd::kEventPaste, T::PianoRoll, Event, Op(EditOp::Paste)},
    {cmd::kEventDelete, T::PianoRoll, Event, Op(EditOp::Delete)},
    {cmd::kEventSmooth, T::PianoRoll, Event, Op(EditOp::Smooth)},
    {cmd::kEventSelectAll, T::PianoRoll, Event, Op(EditOp::SelectAll)},
    {cmd::kEventDeleteParameter, T::PianoRoll, Event, Op(EditOp::DeleteParameterEvents)},
    {cmd::kEventDeleteAll, T::PianoRoll, Event, Op(EditOp::DeleteAllEvents)},
    {cmd::kMidiChannel, T::PianoRoll, NoteChannel, 0},
    {cmd::kLowerLimit, T::PianoRollStrip, KeyLimit, 0},
    {cmd::kUpperLimit, T::PianoRollStrip, KeyLimit, 1},
    {cmd::kKeyTranspose, T::PianoRoll, Transpose, 0},
    {cmd::kMidiPitchBend, T::PianoRollStrip, Switch, (int)MidiSwitch::PitchBend},
    {cmd::kMidiAftertouch, T::PianoRollStrip, Switch, (int)MidiSwitch::Aftertouch},
    {cmd::kMidiModWheel, T::PianoRollStrip, Switch, (int)MidiSwitch::ModWheel},
    {cmd::kMidiProgramChange, T::PianoRollStrip, Switch, (int)MidiSwitch::ProgramChange},

    {cmd::kBallParameter, T::Ball, BallParameter, 0},
    {cmd::kBallMidiChannel, T::Ball, BallChannel, 0},
    {cmd::kBallHorizontalCc, T::Ball, BallCc, 0},
    {cmd::kBallVerticalCc, T::Ball, BallCc, 1},

    {cmd::kUndo, T::Accelerator, Accelerator, Op(EditOp::Undo)},
    {cmd::kRedo, T::Accelerator, Accelerator, Op(EditOp::Redo)},
    {cmd::kCut, T::Accelerator, Accelerator, Op(EditOp::Cut)},
    {cmd::kCopy, T::Accelerator, Accelerator, Op(EditOp::Copy)},
    {cmd::kPaste, T::Accelerator, Accelerator, Op(EditOp::Paste)},
    {cmd::kDelete, T::Accelerator, Accelerator, Op(EditOp::Delete)},
    {cmd::kSelectAll, T::Accelerator, Accelerator, Op(EditOp::SelectAll)},
};

} // namespace

const CommandEntry* CommandTable(size_t* count)
{
    // count may be null when the caller wants only the table.
    if (count)
        *count = sizeof(kTable) / sizeof(kTable[0]);
    return kTable;
}

const CommandEntry* FindCommand(int id)
{
    // A plain scan, as the ids are neither sorted nor contiguous. The returned pointer stays
    // valid, because the table is static.
    for (const CommandEntry& e : kTable)
        if (e.id == id)
            return &e;
    return nullptr;
}

// The result tells whether the id is known, not whether something was done: a known command whose
// window is missing returns true, so that the default procedure does not get it.
bool RunCommand(ICommandHost& host, int id)
{
    const CommandEntry* e = FindCommand(id);
    if (!e)
        return false;
    switch (e->target) {
    case CommandTarget::PianoRoll:
        if (!host.HasPianoRoll())
            return true;
        break;
    case CommandTarget::PianoRollStrip:
        // The order matters: the strip question may be asked only when the piano roll exists.
        if (!host.HasPianoRoll() || !host.PianoRollShowsStrip())
            return true;
        break;
    case CommandTarget::Ball:
        if (!host.HasBall())
            return true;
        break;
    // Main entries need no check, and accelerator entries make their own.
    default:
        break;
    }
    e->run(host, e->arg);
    return true;
}

bool ToggleSetting(ICommandHost& host, const char* name, int menuId)
{
    IShellSettings& s = host.Settings();
    // Only a stored 1 counts as on. A missing value reads as 0 and turns on, 1 turns off, and
    // another number such as 2 also turns on.
    bool on = s.ReadInt("Settings", name, 0) != 1;
    s.WriteInt("Settings", name, on ? 1 : 0);
    // Set from the value just written, so the check mark and the setting agree whatever the mark
    // was before.
    host.SetMenuCheck(menuId, on);
    return on;
}

// Each language has its own message setting, and choosing the active one again turns it off. After
// a call at most one of the two is on.
void ToggleLanguage(ICommandHost& host, bool french)
{
    IShellSettings& s = host.Settings();
    const char* mine = french ? "DisplayInfoMessagesFrench" : "DisplayInfoMessagesEnglish";
    const char* other = french ? "DisplayInfoMessagesEnglish" : "DisplayInfoMessagesFrench";
    int myItem = french ? cmd::kFrench : cmd::kEnglish;
    int otherItem = french ? cmd::kEnglish : cmd::kFrench;
    // The other language is switched off whether this one ends up on or off.
    s.WriteInt("Settings", other, 0);
    host.SetMenuCheck(otherItem, false);
    // The default is 1 here, unlike in ToggleSetting: an item that was never stored counts as on,
    // so the first choice turns it off.
    if (s.ReadInt("Settings", mine, 1) == 1) {
        s.WriteInt("Settings", mine, 0);
        host.SetMenuCheck(myItem, false);
    } else {
        s.WriteInt("Settings", mine, 1);
        // The language itself changes only when an item is turned on; turning messages off leaves
        // "French" as it was.
        s.WriteInt("Settings", "French", french ? 1 : 0);
        host.SetMenuCheck(myItem, true);
    }
}

bool IsWebAddress(const std::string& a)
{
    return a.rfind("https://", 0) == 0 || a.rfind("http://", 0) == 0;
}

std::string HomePageAddress(IShellSettings& settings)
{
    std::string a = settings.ReadString("Settings", "HomePage");
    // An empty setting, a file path or another scheme falls back to the built-in address, so the
    // setting cannot make the menu item open something other than an http or https address.
    return IsWebAddress(a) ? a : std::string(kDefaultHomePage);
}
