/*
 * Carries out the command table's actions on the main window, the tool windows and the engine, and
 * stores host settings through the engine's settings functions. The command table gets one shared
 * command host from ShellCommands(); most of its methods pass straight on to the Shell functions
 * that do the work for songs, dialogs, the piano roll and the ball window. HasPianoRoll must have
 * answered true before the other piano roll queries are called, and PianoRollShowsStrip before
 * anything that touches the strip, because those methods follow the pointers unchecked.
 */
#include "host/shell/win/Shell.h"

#include <shellapi.h>

#include "common/win/UiSeam.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/win/Settings.h"
#include "host/engine/win/TextWin.h"
#include "host/model/Instrument.h"
#include "host/shell/ProjectFiles.h"
#include "host/shell/ShellSeams.h"

int CRegistrySettings::ReadInt(const char* section, const char* name, int defaultValue)
{
    return SettingsReadInt(section, name, defaultValue);
}

void CRegistrySettings::WriteInt(const char* section, const char* name, int value)
{
    SettingsWriteInt(section, name, value);
}

std::string CRegistrySettings::ReadString(const char* section, const char* name)
{
    // The buffer starts empty, so a read that writes nothing into it gives an empty string rather
    // than stray bytes.
    char text[1024] = "";
    SettingsReadString(section, name, text);
    return text;
}

void CRegistrySettings::WriteString(const char* section, const char* name, const std::string& text)
{
    SettingsWriteString(section, name, text.c_str());
}

namespace {

constexpr UINT kGuideNotOpenedString = 161;

// True when the target was opened; OpenUserGuide relies on the result to decide whether to show
// its message.
bool ShellOpen(const std::string& target)
{
    return UiShellOpen(Shell().mainWindow, target.c_str());
}

class CShellCommandHost : public ICommandHost {
public:
    IShellSettings& Settings() override { return Shell().settings; }
    void SetMenuCheck(int id, bool checked) override
    {
        // MF_BYCOMMAND makes id a command id; without it the meaning would depend on menu
        // positions.
        CheckMenuItem(Shell().mainMenu, (UINT)id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
    }

    void ResetAll() override
    {
        // The question comes first: on false the song stays untouched.
        if (ShellMayReplaceSong())
            ShellResetSong();
    }
    void OpenProgramDialog() override { ShellOpenProgramDialog(); }
    void SaveProgram() override { ShellSaveProgram(false); }
    void SaveProgramAs() override { ShellSaveProgram(true); }
    void RenderSongToFile() override
    {
        if (CAudio* audio = GetAudio())
            audio->RenderToFile();
    }
    // DestroyWindow sends WM_DESTROY directly, without a WM_CLOSE before it.
    void Exit() override { DestroyWindow(Shell().mainWindow); }
    void OpenRecentProject(int n) override
    {
        // n counts from 0 but the stored names count from 1, so n = 0 reads "Project1" and n = 3
        // reads "Project4". An entry with no text gives an empty path, which ShellOpenProgram
        // turns down.
        char name[32];
        std::snprintf(name, sizeof(name), "%s%i", "Project", n + 1);
        ShellOpenProgram(Shell().settings.ReadString("RecentFiles", name));
    }
    void AudioMidiDialog() override { ShellSettingsDialog(cmd::kAudioMidi); }
    void TimeSignatureDialog() override { ShellSettingsDialog(cmd::kTimeSignature); }
    void BackupTimeDialog() override { ShellSettingsDialog(cmd::kBackupTime); }
    void SetAutoScroll(bool on) override
    {
        if (CAudio* audio = GetAudio())
            audio->autoScroll = on ? 1.0f : 0.0f;
    }
    void RelayoutMain() override
    {
        if (CWinControlMain* main = GetWinControlMain())
            main->OnSize();
    }
    void ShowTutorial() override
    {
        if (CWinControlTutorial* t = GetWinControlTutorial())
            t->Show();
    }
    void OpenUserGuide(bool french) override
    {
        // The file name is appended directly, so folders.base has to end in a path separator.
        std::string guide = Shell().folders.base + (french ? "UserGuideFrench.pdf" : "UserGuideEnglish.pdf");
        if (ShellOpen(guide))
            return;
        char text[512];
        LoadLocalizedString(text, sizeof text, kGuideNotOpenedString);
        UiMessageBox(Shell().mainWindow, (std::string(text) + "\n\n" + guide).c_str(), "KOVA STUDIO",
                     MB_OK | MB_ICONINFORMATION);
    }
    void OpenHomePage() override
    {
        std::string address = HomePageAddress(Shell().settings);
        // The address comes from the settings, and the shell would also start a program or open a
        // document. Text that is no web address is therefore ignored without a message.
        if (IsWebAddress(address))
            ShellOpen(address);
    }

    bool HasPianoRoll() override { return GetWinControlPianoRoll() != nullptr; }
    bool PianoRollShowsStrip() override { return GetWinControlPianoRoll()->strip != nullptr; }
    bool NoteEditorHasFocus() override { return GetWinControlPianoRoll()->noteEditorFocus; }
    void PatternFile(int command) override { ShellPianoRollCommand(command); }
    void NoteEditor(EditOp op) override { ShellNoteEditorCommand(op); }
    void EventEditor(EditOp op) override { ShellEventEditorCommand(op); }
    void StepDialog(int mode) override
    {
        // The mode is stored before the dialog is opened, so whatever runs while it is up already
        // sees the new value. Mode 0 picks the step number, any other value the loop.
        ShellStepDialogMode() = (uint8_t)mode;
        ShellSettingsDialog(mode == 0 ? cmd::kStepNumber : cmd::kLoop);
    }
    void NoteMidiChannelMenu() override { ShellPianoRollCommand(cmd::kMidiChannel); }
    void SetKeyLimitCapture(int which) override { GetWinControlPianoRoll()->strip->keyRangeLearn = which; }
    void KeyTransposeDialog() override { ShellSettingsDialog(cmd::kKeyTranspose); }
    void ToggleMidiSwitch(MidiSwitch which) override
    {
        CInstrument* s = GetWinControlPianoRoll()->strip;
        // Picks the strip's field for the switch, with program change for whatever is not named.
        // The step below flips the lowest bit and clears the rest: 0 becomes 1, 1 becomes 0.
        int32_t* v = which == MidiSwitch::PitchBend    ? &s->midiPitchBend
                     : which == MidiSwitch::Aftertouch ? &s->midiAfterTouch
                     : which == MidiSwitch::ModWheel   ? &s->midiModWheel
                                                       : &s->midiProgramChange;
        *v = (*v + 1) & 1;
        ShellPianoRollCommand(0); // the MIDI menu's texts follow
    }

    bool HasBall() override { return GetWinControlBall() != nullptr; }
    void BallParameterMenu() override { ShellBallCommand(cmd::kBallParameter); }
    void BallMidiChannelMenu() override { ShellBallCommand(cmd::kBallMidiChannel); }
    void BallControlChangeMenu(int axis) override
    {
        ShellBallCommand(axis == 0 ? cmd::kBallHorizontalCc : cmd::kBallVerticalCc);
    }

    FocusWindow Focus() override
    {
        // The focus noted when the current message arrived is used, not the focus at this moment,
        // which a menu or dialog may have moved since.
        HWND f = Shell().focus;
        if (!f)
            return FocusWindow::None;
        // A tool window counts when it or a child at any depth has the focus; a window that does
        // not exist never matches.
        auto is = [f](CWinControl* w) { return w && (w->hwnd == f || IsChild(w->hwnd, f)); };
        if (f == Shell().mainWindow)
            return FocusWindow::Main;
        if (is(GetWinControlPianoRoll()))
            return FocusWindow::PianoRoll;
        if (is(GetWinControlArpeggiator()))
            return FocusWindow::Arpeggiator;
        if (is(GetWinControlBall()))
            return FocusWindow::Ball;
        if (is(GetWinControlTutorial()))
            return FocusWindow::Tutorial;
        return FocusWindow::None;
    }
};

} // namespace

ICommandHost& ShellCommands()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static CShellCommandHost host;
    return host;
}
