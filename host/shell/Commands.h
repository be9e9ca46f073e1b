// The command table of the menus and accelerators of the five windows: every id with its target
// and action, the Settings toggles and the language toggles.
#pragma once

#include "host/shell/ShellSettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace cmd {
// Main menu, File.
constexpr int kNew = 32946, kOpen = 32933, kSave = 32931, kSaveAs = 32932, kSaveAsLoop = 33092, kExit = 105;
constexpr int kRecentFirst = 33000, kRecentCount = 8;
// The File menu's position of the separator before the recent projects (after Exit).
constexpr int kRecentPosition = 8;
// Main menu, Settings.
constexpr int kAudioMidi = 32930, kTimeSignature = 32810, kBackupTime = 33011;
constexpr int kEnglish = 33016, kFrench = 33061, kAutoScroll = 33053, kPresetOn = 33072, kSoloCumul = 33057,
              kLevelOff = 33073;
// Main menu, Help.
constexpr int kQuickStart = 33069, kGuideEnglish = 33017, kGuideFrench = 33059, kHomePage = 33019,
              kVersion = 33028;
// Piano roll, File.
constexpr int kPatternNew = 32799, kPatternOpen = 32934, kPatternSave = 32935, kPatternSaveAs = 32936,
              kPatternSaveToPatterns = 33050, kImportMidi = 32797;
// Piano roll, Edit Note.
constexpr int kNoteUndo = 32895, kNoteRedo = 32896, kNoteCut = 32907, kNoteCopy = 32908, kNotePaste = 32909,
              kNoteDelete = 32910, kNoteSelectAll = 32911, kQuantizeStart = 32953, kQuantizeLength = 32954,
              kSwing = 32955, kStepNumber = 32959, kLoop = 32963;
// Piano roll, Edit Parameter.
constexpr int kEventUndo = 32899, kEventRedo = 32900, kEventCut = 32901, kEventCopy = 32902,
              kEventPaste = 32903, kEventDelete = 32904, kEventSmooth = 32905, kEventSelectAll = 32906,
              kEventDeleteParameter = 32919, kEventDeleteAll = 32920;
// Piano roll, MIDI.
constexpr int kMidiChannel = 33055, kLowerLimit = 32980, kUpperLimit = 32981, kKeyTranspose = 32983,
              kMidiPitchBend = 32987, kMidiAftertouch = 32988, kMidiModWheel = 32989,
              kMidiProgramChange = 32991;
// Ball window.
constexpr int kBallParameter = 33085, kBallMidiChannel = 33065, kBallHorizontalCc = 33066,
              kBallVerticalCc = 33067;
// Accelerators.
constexpr int kUndo = 32800, kRedo = 32806, kCut = 32822, kCopy = 32811, kPaste = 32812, kDelete = 32824,
              kSelectAll = 32818;
} // namespace cmd

enum class EditOp {
    Undo, Redo, Cut, Copy, Paste, Delete, SelectAll,
    QuantizeStart, QuantizeLength, Swing,
    Smooth, DeleteParameterEvents, DeleteAllEvents,
};

enum class FocusWindow { None, Main, PianoRoll, Arpeggiator, Ball, Tutorial };

enum class MidiSwitch { PitchBend, Aftertouch, ModWheel, ProgramChange };

// What the commands act on. The shell implements it over its windows; tests record the calls.
class ICommandHost {
public:
    virtual ~ICommandHost() = default;
    virtual IShellSettings& Settings() = 0;
    virtual void SetMenuCheck(int id, bool checked) = 0;

    // Main window.
    virtual void ResetAll() = 0;
    virtual void OpenProgramDialog() = 0;
    virtual void SaveProgram() = 0;
    virtual void SaveProgramAs() = 0;
    virtual void RenderSongToFile() = 0;
    virtual void Exit() = 0;
    virtual void OpenRecentProject(int n) = 0;
    virtual void AudioMidiDialog() = 0;
    virtual void TimeSignatureDialog() = 0;
    virtual void BackupTimeDialog() = 0;
    virtual void SetAutoScroll(bool on) = 0;
    virtual void RelayoutMain() = 0;
    virtual void ShowTutorial() = 0;
    virtual void OpenUserGuide(bool french) = 0;
    virtual void OpenHomePage() = 0;

    // Piano-roll window (each call only when it exists).
    virtual bool HasPianoRoll() = 0;
    virtual bool PianoRollShowsStrip() = 0;
    virtual bool NoteEditorHasFocus() = 0;
    virtual void PatternFile(int command) = 0; // New, Open, Save, Save As, Save To Patterns, Import MIDI
    virtual void NoteEditor(EditOp op) = 0;
    virtual void EventEditor(EditOp op) = 0;
    virtual void StepDialog(int mode) = 0; // 0 step number, 1 loop
    virtual void NoteMidiChannelMenu() = 0;
    virtual void SetKeyLimitCapture(int which) = 0;
    virtual void KeyTransposeDialog() = 0;
    virtual void ToggleMidiSwitch(MidiSwitch which) = 0;

    // Ball window (each call only when it exists).
    virtual bool HasBall() = 0;
    virtual void BallParameterMenu() = 0;
    virtual void BallMidiChannelMenu() = 0;
    virtual void BallControlChangeMenu(int axis) = 0;

    // The window that had the keyboard focus when the command arrived.
    virtual FocusWindow Focus() = 0;
};

enum class CommandTarget { Main, PianoRoll, PianoRollStrip, Ball, Accelerator };

struct CommandEntry {
    int id;
    CommandTarget target;
    void (*run)(ICommandHost& host, int arg);
    int arg;
};

// The table, and the entry of an id (null for an id the table does not name; recent projects
// are one entry per position).
const CommandEntry* CommandTable(size_t* count);
const CommandEntry* FindCommand(int id);

// Runs a command; false when the table does not name the id (the window procedure then hands it
// to the default procedure). A named command whose window or strip is missing does nothing.
bool RunCommand(ICommandHost& host, int id);

// The Settings toggles: the value read with default 0 flips between 1 and 0, with its check mark.
bool ToggleSetting(ICommandHost& host, const char* name, int menuId);
// The two language items.
void ToggleLanguage(ICommandHost& host, bool french);

// The home page opened by the Help menu: the setting "Settings"/"HomePage" when it is an http or
// https address, else the built-in one.
extern const char* const kDefaultHomePage;
std::string HomePageAddress(IShellSettings& settings);
bool IsWebAddress(const std::string& address);
