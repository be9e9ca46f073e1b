// The strip's buttons and what follows a change of the strip: editor, piano-roll, arpeggiator
// and keyboard buttons, the title, the program selector, the effect slots' menus, the load
// popup, the song length and the loop player's rewind.
#include <cstring>

#include "common/BoundedText.h"
#include "host/controls/ControlPlatform.h"
#include "host/controls/SelectorCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/controls/SwitchFaderCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/model/DrumStepProtocol.h"
#include "host/model/Instrument.h"
#include "host/model/Project.h"
#include "host/model/StripPlatform.h"

namespace {

// The cast is unchecked, so these handlers may only be attached to controls whose owner is a
// strip. A null control gives a null strip, which each handler tests for.
CInstrument* OwnerStrip(CControl* c) { return c ? static_cast<CInstrument*>(c->owner) : nullptr; }

void UpdateSwitch(CControl* c)
{
    if (c)
        c->Update(false, true);
}

// Shows or hides a tool window for the strip after its button (the piano roll and the
// arpeggiator share the rules); every other strip's button goes off. Without the window nothing
// changes.
template <typename Show>
void ToolWindowButton(CInstrument* strip, float CInstrument::*on, CSwitchCtrl* CInstrument::*button, Show show)
{
    CAudio* audio = GetAudio();
    // Saved first because the loop below clears the flag of each strip in the list, this one
    // included; it is put back afterwards.
    float v = strip->*on;
    if (!show(v != 0.0f))
        return;
    if (audio)
        for (CInstrument* s : audio->instruments) {
            s->*on = 0.0f;
            UpdateSwitch(s->*button);
        }
    strip->*on = v;
    UpdateSwitch(strip->*button);
}

} // namespace

void CInstrument::OnEditorButton(CControl* c)
{
    CInstrument* strip = OwnerStrip(c);
    if (!strip || !strip->plugin)
        return;
    GetHostShell()->CancelParamLearn();
    CPlugin* plugin = strip->plugin;
    plugin->OpenEditor();
    // An editor that did not open leaves no window, so the button must not stay lit.
    if (!plugin->editorWindow) {
        strip->editorWindowOn = 0.0f;
        UpdateSwitch(strip->editorSwitch);
        return;
    }
    // The flag already holds the state the click asked for, so 0 here means the editor is to be
    // closed.
    if (strip->editorWindowOn == 0.0f) {
        plugin->CloseEditor();
        return;
    }
    ShowEditorFrame(plugin);
    strip->UpdatePluginWindowTitle();
    strip->SendPatternToDrums();
}

void CInstrument::OnPianoRollButton(CControl* c)
{
    CInstrument* strip = OwnerStrip(c);
    if (!strip)
        return;
    IHostShell* shell = GetHostShell();
    // A click on the lit button of a covered window brings the window back.
    if (strip->pianoRollWindowOn == 0.0f && !shell->PianoRollActive())
        strip->pianoRollWindowOn = 1.0f;
    // For a covered window the flag is 1 again by now, so this call shows the window instead of
    // hiding it.
    ToolWindowButton(strip, &CInstrument::pianoRollWindowOn, &CInstrument::pianoRollSwitch,
                     [&](bool on) { return shell->ShowPianoRoll(strip, on); });
}

void CInstrument::OnArpeggiatorButton(CControl* c)
{
    CInstrument* strip = OwnerStrip(c);
    if (!strip)
        return;
    ToolWindowButton(strip, &CInstrument::arpeggiatorWindowOn, &CInstrument::arpeggiatorSwitch,
                     [&](bool on) { return GetHostShell()->ShowArpeggiator(strip, on); });
    strip->SyncArpKeyboardSwitches();
}

void CInstrument::OnKeyboardButton(CControl* c)
{
    CInstrument* strip = OwnerStrip(c);
    if (!strip)
        return;
    GetHostShell()->LayoutStrips();
    // Without a main window the strip swaps its pattern selector and keyboard itself.
    strip->Refresh();
}

void CInstrument::OnLoadInstrumentButton(CControl* c)
{
    CInstrument* strip = OwnerStrip(c);
    std::string path;
    // A cancelled choice or a failed load ends here, before the level, the redraw and the layout.
    if (!strip || !ChooseInstrumentFromFolder(strip, path))
        return;
    if (!strip->LoadFile(path.c_str()))
        return;
    // Done before FinishStripChange so that its redraw already works with the zero level. Any
    // setting other than 1 keeps the level as loading left it.
    if (ControlReadSettingInt("Settings", "LevelOffWhenLoadingInst", 0) == 1)
        strip->level = 0.0f;
    strip->FinishStripChange();
    GetHostShell()->LayoutStrips();
}

// The strip's own controls are brought up to date first and the shell is told last.
void CInstrument::FinishStripChange()
{
    Redraw(true);
    Select();
    SyncArpKeyboardSwitches();
    GetHostShell()->StripChanged(this);
}

void CInstrument::OnRename(CControl* c, const char* text)
{
    CInstrument* strip = OwnerStrip(c);
    if (!strip || !text)
        return;
    // Each field keeps what fits (the title 299 characters, the button's texts 39 and 99).
    CopyText(strip->title, text);
    if (strip->titleButton) {
        // Taken from the stored title rather than from text, so the button cannot show characters
        // the title did not keep.
        CopyText(strip->titleButton->valueText, strip->title);
        strip->titleButton->SetCaption(strip->title);
        strip->titleButton->Update(false, true);
    }
    GetHostShell()->UpdateToolWindowTitles(strip->plugin);
}

void CInstrument::OnProgramMenu(CControl* c)
{
    CInstrument* strip = OwnerStrip(c);
    if (!strip || !strip->plugin || !strip->plugin->effect)
        return;
    // Program entries are numbered from 2000: a result of 2003 selects program 3, while 0 becomes
    // -2000 and fails the range check, leaving the program alone.
    int program = strip->plugin->ShowProgramMenu(strip->hostWnd) - 2000;
    if (program >= 0 && program < strip->plugin->effect->numPrograms)
        strip->plugin->SetProgram(program);
    InvalidateEditorFrame(strip->plugin);
}

void CInstrument::OnSendSlotMenu(CControl* c)
{
    CInstrument* strip = OwnerStrip(c);
    CAudio* audio = GetAudio();
    if (!strip || !audio)
        return;
    // The slot number is found by comparing control pointers; a control that matches none of the
    // four does nothing.
    for (int i = 0; i < 4; ++i) {
        if (strip->sendSlots[i] != c)
            continue;
        // The list of send effects may be shorter than the row of slots.
        if ((size_t)i >= audio->sendEffects.size() || !audio->sendEffects[(size_t)i])
            return;
        CPlugin* send = audio->sendEffects[(size_t)i];
        send->ShowSlotMenu(strip->hostWnd, true, strip, i);
        // Looked at only after the menu has closed, since a choice there can leave the slot
        // without an effect.
        if (!send->effect)
            strip->sendOn[i] = 0.0f;
        ForgetUnusedKeptSlots();
        // The send effects are held by the audio object rather than by one strip, so a change
        // shows in every strip.
        for (CInstrument* s : audio->instruments)
            s->UpdateEffectControls();
        return;
    }
}

void CInstrument::OnInsertSlotMenu(CControl* c)
{
    CInstrument* strip = OwnerStrip(c);
    if (!strip)
        return;
    for (int i = 0; i < 2; ++i) {
        if (strip->insertSlots[i] != c)
            continue;
        if (CPlugin* insert = strip->inserts[i]) {
            insert->ShowSlotMenu(strip->hostWnd, false, strip, i);
            if (!insert->effect)
                strip->insertOn[i] = 0.0f;
            // Removed, or replaced: what was kept for the missing plug-in goes.
            if (!strip->InsertKept(i))
                strip->keptInserts[i] = KeptInsert();
        }
        // Reached for an empty slot too. Inserts belong to the strip, so no other strip needs
        // updating.
        strip->UpdateEffectControls();
        return;
    }
}

// The names go out for all strips, while only this strip's effect controls are updated.
void CInstrument::Select()
{
    if (CAudio* audio = GetAudio())
        for (CInstrument* s : audio->instruments)
            SendDrumSendNames(s);
    UpdateEffectControls();
}

void CInstrument::UpdateSongLength()
{
    CAudio* audio = GetAudio();
    if (!audio)
        return;
    // This is the step after the last one covered: a block at step 32 with a 16-step pattern gives
    // 48. Blocks without a pattern do not count.
    int32_t end = 0;
    for (const CPlayListBlock* b : playList.Items()) {
        const CPattern* p = PatternAt(b->pattern);
        if (p && b->startStep + p->stepCount > end)
            end = b->startStep + p->stepCount;
    }
    // The song is only ever lengthened here, with 16 steps to spare: an end of 48 in a song of 40
    // steps sets 64, and an end equal to the length changes nothing.
    if (end > audio->songLength)
        GetHostShell()->SetPlaylistLength(end + 16);
}

void CInstrument::ResetLoopPosition()
{
    if (!plugin || !plugin->isLoops)
        return;
    if (!plugin->waveNumber || !plugin->waveInfos || !plugin->waveCounter || !plugin->waveBegin)
        return;
    CAudio* audio = GetAudio();
    // During playback the pattern being played decides, otherwise the selected one. The range
    // check has to come before p indexes the plug-in's arrays.
    int32_t p = audio && audio->playing != 0.0f ? playingPattern.load() : selectedPattern.load();
    if (p < 0 || p >= kPatternCount)
        return;
    int w = plugin->waveNumber[p];
    // A negative number means there is no wave record to look up for the pattern.
    if (w < 0)
        return;
    // Records of 268 bytes; the wave's length is the 32-bit integer at byte 260.
    int32_t length = 0;
    // Copied byte by byte because the address need not be aligned for an integer. For wave 2 the
    // offset is 2 * 268 + 260 = 796.
    std::memcpy(&length, static_cast<const uint8_t*>(plugin->waveInfos) + (size_t)w * 268 + 260, sizeof length);
    if (length < 1)
        return;
    // Passing through the integer drops the fraction, so the counter starts on a whole position: a
    // length of 44101 with a begin of 0.5 gives 22050.
    plugin->waveCounter[p] = (double)(int64_t)((double)length * (double)plugin->waveBegin[p]);
}
