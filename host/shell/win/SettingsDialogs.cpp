// The settings and single-value dialogs: audio and MIDI, time signature, backup time, MIDI key
// transpose, step number and loop, preset name. Every typed number is checked: a value out of
// range beeps and leaves the dialog open on it, so the stored value stays until it is corrected.
#include "host/shell/win/Shell.h"
#include "host/shell/win/SettingsDialogs.h"

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "host/controls/EventCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/win/AudioDeviceWin.h"
#include "host/engine/win/GlobalsWin.h"
#include "host/controls/PianoRollCtrl.h"
#include "host/engine/win/Settings.h"
#include "host/model/Instrument.h"
#include "host/model/Records.h"
#include "host/shell/MainLayout.h"
#include "host/shell/MainTimer.h"
#include "host/shell/ShellSeams.h"
#include "sdk/asio/win/Asio.h"

#include <mmsystem.h>

#include <cstdio>
#include <string>

namespace {

// The edit field of the one-line entry dialog. The backup time, transpose, step number, loop and
// preset name dialogs share that one template, so they all read and write this id.
constexpr int kEntryEdit = 1017;

// The console's colours for the dialogs: dark face, light captions, recessed fields.
INT_PTR DarkColours(UINT msg, WPARAM wParam)
{
    // Created on the first call and kept for the life of the program. Windows paints with the
    // returned brush but does not take ownership, so the same two can be handed out again for
    // every dialog; deleting one would spoil later painting.
    static HBRUSH face = CreateSolidBrush(0x303030);
    static HBRUSH field = CreateSolidBrush(0x1c1c1c);
    // Holds a device context only for the colour messages. Other messages fall to the default
    // case, which does not touch it.
    HDC dc = (HDC)wParam;
    switch (msg) {
    case WM_CTLCOLORDLG:
        return (INT_PTR)face;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        SetTextColor(dc, 0xe6e6e6);
        SetBkColor(dc, 0x303030);
        return (INT_PTR)face;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        // Red is the lowest byte: 0x26a7ff means red 0xff, green 0xa7, blue 0x26.
        SetTextColor(dc, 0x26a7ff); // amber (BGR)
        SetBkColor(dc, 0x1c1c1c);
        return (INT_PTR)field;
    default:
        // Zero tells the dialog manager that the message was not handled, so its default
        // processing goes on.
        return 0;
    }
}

std::string ItemText(HWND dialog, int id)
{
    // Starts empty, so a missing control gives an empty string. Text longer than 511 characters is
    // cut to leave room for the ending zero.
    char text[512] = "";
    GetDlgItemTextA(dialog, id, text, sizeof(text));
    return text;
}

void SetItemInt(HWND dialog, int id, int value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%i", value);
    SetDlgItemTextA(dialog, id, text);
}

void AddItems(HWND dialog, int id, std::initializer_list<const char*> items)
{
    for (const char* item : items)
        SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, (LPARAM)item);
}

// Refuses the typed value: a beep, and the field selected for correction.
void Refuse(HWND dialog, int id)
{
    MessageBeep(MB_ICONWARNING);
    HWND item = GetDlgItem(dialog, id);
    SetFocus(item);
    // The field may be a plain edit or a combo box. An edit answers the first message and a combo
    // box the second; each selects the whole text, so typing replaces the refused value.
    SendMessageA(item, EM_SETSEL, 0, -1);
    SendMessageA(item, CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

// Keeps the dialog's size and puts its top-left corner at (x, y).
void MoveDialog(HWND dialog, int x, int y)
{
    SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

void MoveBeside(HWND dialog, HWND reference)
{
    // Stays zero without a reference window, which puts the dialog at (20, 40). With a reference
    // at (100, 50) it goes to (120, 90).
    RECT r{0, 0, 0, 0};
    if (reference)
        GetWindowRect(reference, &r);
    MoveDialog(dialog, r.left + 20, r.top + 40);
}

void RestorePlacement(HWND dialog, const char* name)
{
    RECT own;
    GetWindowRect(dialog, &own);
    RECT r;
    RestoreWindowPlacement(&r, dialog, name, "Windows");
    // Only the corner of the restored rectangle is used; the size stays that of the dialog
    // template.
    MoveDialog(dialog, r.left, r.top);
}

// Used twice by the audio dialog: to fill the fields when it opens, and on OK as the old settings
// the typed ones are checked against.
AudioSettings StoredAudioSettings()
{
    AudioSettings s;
    char text[512] = "";
    SettingsReadString("AudioSettings", "OutputDevice", text);
    s.outputDevice = text;
    s.sampleRate = SettingsReadInt("AudioSettings", "SampleRate", 44100);
    s.bufferSize = SettingsReadInt("AudioSettings", "BufferSize", 2048);
    // Cleared so that the output name cannot end up as the MIDI device if the read leaves the
    // buffer as it was.
    text[0] = '\0';
    SettingsReadString("AudioSettings", "MidiInDevice", text);
    s.midiInDevice = text;
    s.timebase = SettingsReadInt("TimeSignatureSettings", "Timebase", 96);
    return s;
}

// With no device stored the engine opens the default one: the dialog names it, and an OK that
// keeps that name keeps the setting empty (it follows the default device).
std::string g_shownDefaultOutput;

// Null when there is no piano roll window or when it has no strip. A non-null result also means
// the window exists, so callers may then use the window without another check.
CInstrument* PianoRollStrip()
{
    CWinControlPianoRoll* roll = GetWinControlPianoRoll();
    return roll ? roll->strip : nullptr;
}

// These two buffers carry the title and the name between AskPresetName() and its dialog procedure,
// so only one such dialog can be open at a time.
char g_presetTitle[512] = "";
char g_presetText[512] = "";

// The commands of a one-line entry: OK runs `ok` (false: the typed value is refused and the
// dialog stays), OK and Cancel end the dialog; the rest is the console's colours.
template <typename Ok> INT_PTR EntryMessage(HWND dialog, UINT msg, WPARAM wParam, Ok ok)
{
    // WM_INITDIALOG is handled by each dialog procedure before it gets here.
    if (msg != WM_COMMAND)
        return DarkColours(msg, wParam);
    int id = LOWORD(wParam);
    // The check runs for OK only, so Cancel closes the dialog even with an unusable value in the
    // field.
    if (id == IDOK && !ok())
        return TRUE;
    if (id == IDOK || id == IDCANCEL) {
        // The button id becomes the dialog's result, which is how AskPresetName() tells OK from
        // Cancel.
        EndDialog(dialog, id);
        return TRUE;
    }
    return FALSE;
}

// The event editor's snap follows a new timebase or number of steps per beat.
void EventEditorTimebaseChanged()
{
    CWinControlPianoRoll* roll = GetWinControlPianoRoll();
    if (roll && roll->eventEditor)
        roll->eventEditor->UpdateResolution();
}

} // namespace

// Shows the rate and buffer fields for an ordinary device, or the control panel button for an ASIO
// driver. When the selection has just changed, the combo's edit text is still the old one, so the
// name is taken from the list entry; otherwise the text itself is read.
void AudioSettingsUpdateControls(HWND dialog, bool fromSelection)
{
    char name[512] = "";
    HWND combo = GetDlgItem(dialog, kIdOutputCombo);
    LRESULT sel = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    // CB_GETLBTEXT takes no buffer size, so the length is checked first. It must be below 512, as
    // the ending zero needs a place too; a longer entry falls back to the window text, which is
    // cut to fit.
    if (fromSelection && sel != CB_ERR && SendMessageA(combo, CB_GETLBTEXTLEN, (WPARAM)sel, 0) < (LRESULT)sizeof(name))
        SendMessageA(combo, CB_GETLBTEXT, (WPARAM)sel, (LPARAM)name);
    else
        GetWindowTextA(combo, name, sizeof(name));
    bool asio = IsAsioDriverName(name);
    for (int id : {kIdRateCombo, kIdBufferCombo, kIdRateLabel, kIdBufferLabel})
        ShowWindow(GetDlgItem(dialog, id), asio ? SW_HIDE : SW_SHOW);
    ShowWindow(GetDlgItem(dialog, kIdAsioPanel), asio ? SW_SHOW : SW_HIDE);
}

INT_PTR CALLBACK AudioMidiSettingsDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG: {
        AudioSettings s = StoredAudioSettings();
        FillAudioDeviceCombo(dialog, kIdOutputCombo);
        // Empty when a device is stored. OK then saves the default device by name if the user
        // picks it, instead of leaving the setting empty.
        g_shownDefaultOutput = s.outputDevice.empty() ? DefaultWaveOutName() : std::string();
        SetDlgItemTextA(dialog, kIdOutputCombo,
                        s.outputDevice.empty() ? g_shownDefaultOutput.c_str() : s.outputDevice.c_str());
        AddItems(dialog, kIdRateCombo, {"44100", "48000", "96000", "192000"});
        SetItemInt(dialog, kIdRateCombo, s.sampleRate);
        AddItems(dialog, kIdBufferCombo, {"256", "512", "1024", "2048", "4096", "8192", "16384"});
        SetItemInt(dialog, kIdBufferCombo, s.bufferSize);
        AddItems(dialog, kIdMidiCombo, {"OFF"});
        UINT n = midiInGetNumDevs();
        for (UINT i = 0; i < n; ++i) {
            MIDIINCAPSA caps{};
            // A device that cannot be queried is left out of the list.
            if (midiInGetDevCapsA(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR)
                SendDlgItemMessageA(dialog, kIdMidiCombo, CB_ADDSTRING, 0, (LPARAM)caps.szPname);
        }
        SetDlgItemTextA(dialog, kIdMidiCombo, s.midiInDevice.c_str());
        AddItems(dialog, kIdTimebaseCombo, {"48", "96", "192", "384", "768"});
        SetItemInt(dialog, kIdTimebaseCombo, s.timebase);
        for (int i = 1; i <= 16; ++i) {
            char text[8];
            std::snprintf(text, sizeof(text), "%i", i);
            SendDlgItemMessageA(dialog, kIdChannelCombo, CB_ADDSTRING, 0, (LPARAM)text);
        }
        RestorePlacement(dialog, "SoundConfig");
        // The text was set directly and no selection was made by the user, so the name is read
        // from the text.
        AudioSettingsUpdateControls(dialog, false);
        return TRUE;
    }
    case WM_COMMAND: {
        int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == IDOK) {
            AudioSettingsTexts t;
            t.outputDevice = ItemText(dialog, kIdOutputCombo);
            if (!g_shownDefaultOutput.empty() && t.outputDevice == g_shownDefaultOutput)
                t.outputDevice.clear();
            t.sampleRate = ItemText(dialog, kIdRateCombo);
            t.bufferSize = ItemText(dialog, kIdBufferCombo);
            t.midiInDevice = ItemText(dialog, kIdMidiCombo);
            t.timebase = ItemText(dialog, kIdTimebaseCombo);
            // Nothing has been written yet, so the settings read here are still the old ones. A
            // refused field returns before the first write and leaves all of them unchanged.
            AudioSettingsResult r = AudioSettingsOk(t, StoredAudioSettings());
            if (!r.valid) {
                // Field 1 is the sample rate and 2 the buffer size; any other number selects the
                // timebase.
                Refuse(dialog, r.invalidField == 1 ? kIdRateCombo
                                                   : (r.invalidField == 2 ? kIdBufferCombo : kIdTimebaseCombo));
                return TRUE;
            }
            // All settings are stored before the devices are reopened, since the open calls below
            // are given no values.
            SettingsWriteString("AudioSettings", "OutputDevice", r.settings.outputDevice.c_str());
            SettingsWriteInt("AudioSettings", "SampleRate", r.settings.sampleRate);
            SettingsWriteInt("AudioSettings", "BufferSize", r.settings.bufferSize);
            SettingsWriteString("AudioSettings", "MidiInDevice", r.settings.midiInDevice.c_str());
            SettingsWriteInt("TimeSignatureSettings", "Timebase", r.settings.timebase);
            CAudio* audio = GetAudio();
            if (audio) {
                // MIDI input is opened on its own only when the audio device does not need
                // reopening. The timebase is set in either case.
                if (r.reopenAudio)
                    audio->OpenDevice();
                else if (r.reopenMidi)
                    audio->OpenMidiIn();
                audio->timebase = r.settings.timebase;
            }
            // Comes after the engine has its new timebase, so the event editor's snap is worked
            // out from the new value.
            EventEditorTimebaseChanged();
            // The position is saved on OK and on Cancel, while the dialog window still exists to
            // be measured.
            SaveWindowPlacement(dialog, "SoundConfig", "Windows");
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (id == IDCANCEL) {
            SaveWindowPlacement(dialog, "SoundConfig", "Windows");
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        // Any combo in the dialog can get here. The update looks at the output combo itself, so
        // the sender's id does not matter.
        if (code == CBN_SELCHANGE) {
            AudioSettingsUpdateControls(dialog, true);
            return TRUE;
        }
        if (code == BN_CLICKED && id == kIdAsioPanel) {
            ASIOControlPanel();
            return TRUE;
        }
        return FALSE;
    }
    default:
        return DarkColours(msg, wParam);
    }
}

INT_PTR CALLBACK TimeSignatureDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        for (int i = 1; i <= 16; ++i) {
            char text[8];
            std::snprintf(text, sizeof(text), "%i", i);
            SendDlgItemMessageA(dialog, kIdBarCombo, CB_ADDSTRING, 0, (LPARAM)text);
            SendDlgItemMessageA(dialog, kIdBeatCombo, CB_ADDSTRING, 0, (LPARAM)text);
        }
        SetItemInt(dialog, kIdBarCombo, SettingsReadInt("TimeSignatureSettings", "Bar", 4));
        SetItemInt(dialog, kIdBeatCombo, SettingsReadInt("TimeSignatureSettings", "Beat", 4));
        RestorePlacement(dialog, "TimeSignature");
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            int bar = 0, beat = 0;
            // Both numbers are checked before either is stored: a good bar with a refused beat
            // changes nothing.
            if (!ParseIntInRange(ItemText(dialog, kIdBarCombo).c_str(), limits::kBarBeatMin, limits::kBarBeatMax, &bar)) {
                Refuse(dialog, kIdBarCombo);
                return TRUE;
            }
            if (!ParseIntInRange(ItemText(dialog, kIdBeatCombo).c_str(), limits::kBarBeatMin, limits::kBarBeatMax,
                                 &beat)) {
                Refuse(dialog, kIdBeatCombo);
                return TRUE;
            }
            SettingsWriteInt("TimeSignatureSettings", "Bar", bar);
            SettingsWriteInt("TimeSignatureSettings", "Beat", beat);
            if (CAudio* audio = GetAudio()) {
                // The first field becomes the beats in a bar and the second the steps in a beat;
                // entering 3 and 4 sets beatsPerBar to 3 and stepsPerBeat to 4.
                audio->beatsPerBar = bar;
                audio->stepsPerBeat = beat;
            }
            EventEditorTimebaseChanged();
            if (CWinControlMain* main = GetWinControlMain())
                main->Layout();
        }
        // Reached by Cancel and by an OK whose values were accepted; a refused value has already
        // returned above.
        if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
            SaveWindowPlacement(dialog, "TimeSignature", "Windows");
            EndDialog(dialog, LOWORD(wParam));
            return TRUE;
        }
        return FALSE;
    default:
        return DarkColours(msg, wParam);
    }
}

INT_PTR CALLBACK BackupTimeDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG:
        SetWindowTextA(dialog, "Backup Time(mn) (0 = OFF)");
        SetItemInt(dialog, kEntryEdit, SettingsReadInt("Settings", "BackupTime", 2));
        MoveBeside(dialog, Shell().mainWindow);
        return TRUE;
    default:
        return EntryMessage(dialog, msg, wParam, [dialog] {
            int n = 0;
            if (!ParseIntInRange(ItemText(dialog, kEntryEdit).c_str(), limits::kBackupMin, limits::kBackupMax, &n)) {
                Refuse(dialog, kEntryEdit);
                return false;
            }
            SettingsWriteInt("Settings", "BackupTime", n);
            // Converts minutes to timer ticks and starts the countdown again from the full time.
            // An entry of 5 gives five times kTicksPerMinute, and 0 gives 0.
            SetBackupCountdown(n * kTicksPerMinute);
            return true;
        });
    }
}

INT_PTR CALLBACK MidiKeyTransposeDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG: {
        CInstrument* s = PianoRollStrip();
        // For this message FALSE only concerns the keyboard focus and does not close the dialog.
        // OK then finds no strip either and ends it without a change.
        if (!s)
            return FALSE;
        SetWindowTextA(dialog, "Midi Key Tranpose");
        SetItemInt(dialog, kEntryEdit, s->midiTranspose);
        MoveBeside(dialog, GetWinControlPianoRoll()->hwnd);
        return TRUE;
    }
    default:
        return EntryMessage(dialog, msg, wParam, [dialog] {
            // The strip is looked up again at OK rather than kept from the opening of the dialog.
            CInstrument* s = PianoRollStrip();
            if (!s)
                return true;
            int n = 0;
            if (!ParseIntInRange(ItemText(dialog, kEntryEdit).c_str(), limits::kTransposeMin, limits::kTransposeMax,
                                 &n)) {
                Refuse(dialog, kEntryEdit);
                return false;
            }
            s->midiTranspose = n;
            // Opens the piano roll again after the new transpose is in the strip.
            GetWinControlPianoRoll()->Open();
            return true;
        });
    }
}

// One procedure for two commands, told apart by the shell's step dialog mode. Mode 1 edits the
// step count of the selected pattern, any other mode the strip's step number.
INT_PTR CALLBACK StepNumberLoopDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    bool loop = ShellStepDialogMode() == 1;
    switch (msg) {
    case WM_INITDIALOG: {
        CInstrument* s = PianoRollStrip();
        if (!s)
            return FALSE;
        CPattern* p = s->PatternAt(s->selectedPattern);
        SetWindowTextA(dialog, loop ? "Loop" : "Step Number");
        // An empty pattern slot has no step count, so the loop dialog shows 0 for it.
        SetItemInt(dialog, kEntryEdit, loop ? (p ? p->stepCount : 0) : s->stepNumber);
        MoveBeside(dialog, GetWinControlPianoRoll()->hwnd);
        return TRUE;
    }
    default:
        return EntryMessage(dialog, msg, wParam, [dialog, loop] {
            CInstrument* s = PianoRollStrip();
            if (!s)
                return true;
            {
                // The check works on copies of the step number and of every pattern's step count,
                // so a refused value leaves the strip as it was. Empty slots count as 0.
                int32_t steps[kPatternCount];
                for (int i = 0; i < kPatternCount; ++i)
                    steps[i] = s->patterns[i] ? s->patterns[i]->stepCount : 0;
                int32_t limit = s->stepNumber;
                if (!StepNumberLoopOk(loop ? 1 : 0, ItemText(dialog, kEntryEdit).c_str(), &limit, steps,
                                      kPatternCount, s->selectedPattern)) {
                    Refuse(dialog, kEntryEdit);
                    return false;
                }
                {
                    // The step number and the pattern counts are written under a single hold on
                    // rendering. The inner block releases it before the piano roll is redrawn.
                    CRenderHoldOff hold(GetAudio());
                    s->stepNumber = limit;
                    for (int i = 0; i < kPatternCount; ++i)
                        if (s->patterns[i])
                            s->patterns[i]->stepCount = steps[i];
                }
                if (CWinControlPianoRoll* roll = GetWinControlPianoRoll()) {
                    roll->Refresh();
                    if (roll->noteEditor)
                        roll->noteEditor->RedrawStepNumbers();
                }
            }
            return true;
        });
    }
}

INT_PTR CALLBACK PresetNameDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM)
{
    switch (msg) {
    case WM_INITDIALOG: {
        SetWindowTextA(dialog, g_presetTitle);
        // Limits typing to 511 characters, so the text and its ending zero fit the buffer when OK
        // reads it back.
        SendDlgItemMessageA(dialog, kEntryEdit, EM_LIMITTEXT, sizeof(g_presetText) - 1, 0);
        SetDlgItemTextA(dialog, kEntryEdit, g_presetText);
        // The dialog opens at the mouse pointer, or at the top-left of the screen if the position
        // cannot be read.
        POINT p{0, 0};
        GetCursorPos(&p);
        MoveDialog(dialog, p.x, p.y);
        return TRUE;
    }
    default:
        return EntryMessage(dialog, msg, wParam, [dialog] {
            // Any text is accepted, an empty one included.
            GetDlgItemTextA(dialog, kEntryEdit, g_presetText, sizeof(g_presetText));
            return true;
        });
    }
}

// The name goes in as the suggested text and comes out as the entered one. The caller's buffer is
// written only after OK; on Cancel, or if the dialog fails to open, it keeps its contents and the
// result is false.
bool AskPresetName(const char* title, char* name, size_t size)
{
    CopyPresetName(g_presetTitle, sizeof(g_presetTitle), title);
    CopyPresetName(g_presetText, sizeof(g_presetText), name);
    INT_PTR r = UiDialogBoxParam(Shell().instance, MAKEINTRESOURCEA(kIdEntryDialog), Shell().mainWindow,
                                 PresetNameDlgProc, 0);
    if (r != IDOK)
        return false;
    // The size is that of the caller's buffer, which may differ from the 512 bytes used here.
    CopyPresetName(name, size, g_presetText);
    return true;
}

// Picks the template and the procedure for a menu command; an unknown command opens nothing.
void ShellSettingsDialog(int command)
{
    int id = 0;
    DLGPROC proc = nullptr;
    HWND parent = Shell().mainWindow;
    switch (command) {
    case cmd::kAudioMidi: id = kIdAudioDialog; proc = AudioMidiSettingsDlgProc; break;
    case cmd::kTimeSignature: id = kIdTimeSignatureDialog; proc = TimeSignatureDlgProc; break;
    case cmd::kBackupTime: id = kIdEntryDialog; proc = BackupTimeDlgProc; break;
    case cmd::kKeyTranspose: id = kIdEntryDialog; proc = MidiKeyTransposeDlgProc; break;
    case cmd::kStepNumber:
    // Step number and loop arrive at the same procedure, and the command is not passed on. The
    // step dialog mode therefore has to be set before this call.
    case cmd::kLoop: id = kIdEntryDialog; proc = StepNumberLoopDlgProc; break;
    default: return;
    }
    UiDialogBoxParam(Shell().instance, MAKEINTRESOURCEA(id), parent, proc, 0);
}
