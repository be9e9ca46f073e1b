// The strip as a control of the console: its child controls, their layout, drawing and the
// strip's removal from the song.
#include <algorithm>
#include <cstring>

#include "common/BoundedText.h"
#include "host/controls/ControlPlatform.h"
#include "host/controls/CreatorCtrl.h"
#include "host/controls/DisplayCtrls.h"
#include "host/controls/FaderCtrl.h"
#include "host/controls/FilterCtrl.h"
#include "host/controls/InfoCtrl.h"
#include "host/controls/KeyboardExCtrl.h"
#include "host/controls/KnobCtrl.h"
#include "host/controls/PatternSelCtrl.h"
#include "host/controls/ScrollbarCtrl.h"
#include "host/controls/SelectorCtrl.h"
#include "host/controls/WaveCtrl.h"
#include "host/controls/SwitchCtrl.h"
#include "host/controls/SwitchFaderCtrl.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/HostShell.h"
#include "host/engine/Plugin.h"
#include "host/engine/TextUtil.h"
#include "host/model/Instrument.h"
#include "host/model/Project.h"
#include "host/model/StripPlatform.h"

namespace {

constexpr COLORREF kCaptionGrey = 0x808080;

// Hands the control back under its own type, so that creation, help wiring and the later field
// settings share one pointer. The info panel is copied at the time of the call, so the hooks must
// already name it when the children are created.
template <typename T> T* Help(T* control, int helpId)
{
    control->helpId = helpId;
    control->infoPanel = GetControlHooks().mainInfoPanel;
    return control;
}

// The main window's info callback: the lines, or the string id, in its info panel.
void ShowMainInfo(const std::vector<const char*>& lines, int columnWidth, int stringId)
{
    // The id decides which source is shown: a negative stringId prints the lines, while zero or
    // more prints that string and ignores the lines. The old contents are cleared first in both
    // cases, and without a panel nothing happens.
    CInfoCtrl* panel = GetControlHooks().mainInfoPanel;
    if (!panel)
        return;
    panel->Clear(columnWidth);
    if (stringId < 0) {
        for (const char* line : lines)
            panel->AddLine(line);
    } else {
        panel->AddStringId(stringId);
    }
    panel->Redraw(true);
}

} // namespace

// Builds the child controls, wires their callbacks and adds them to the strip. Most positions
// given here are provisional: Refresh later sets those that depend on the strip's width. The value
// controls are bound to addresses of the strip's own fields, so a click changes the field
// directly, and the strip must stay in place for as long as they exist.
void CInstrument::CreateChildControls()
{
    RegisterStripActions();
    HWND w = hostWnd;
    HDC dc = backDC;

    levelFader = Help(new CFaderCtrl(w, this, dc, 5, 5, 200, 31, &level, 132, "LEVEL", 1, kCaptionGrey), 132);
    levelFader->bgColour = 0x505050;
    levelFader->minValue = 0.0f;
    levelFader->maxValue = 127.0f;
    levelFader->onChange = &CInstrument::OnLevelChange;

    panKnob = Help(new CKnobCtrl(w, this, dc, 0, 9, 0, 0, &pan, 201, "PAN", kCaptionGrey), 141);
    panKnob->minValue = -1.0f;
    panKnob->maxValue = 1.0f;
    panKnob->entryTitle = "PAN";
    panKnob->onChange = &CInstrument::OnPanChange;

    muteSwitch = Help(new CSwitchCtrl(w, this, dc, 0, 54, 52, 22, &mute, 293, "", kCaptionGrey), 123);
    muteSwitch->onChange = &CInstrument::OnMuteChange;
    soloSwitch = Help(new CSwitchCtrl(w, this, dc, 0, 54, 52, 22, &solo, 294, "", kCaptionGrey), 126);
    soloSwitch->onChange = &CInstrument::OnSoloButton;

    vuMeter = Help(new CVuCtrl(w, this, dc, 0, 44, 100, 9, &vu, 186), 140);

    // No field is bound here: the button holds no state of the strip and acts through its callback
    // alone. The load and title buttons below work the same way.
    menuSwitch = Help(new CSwitchCtrl(w, this, dc, 0, 5, 52, 22, nullptr, 305, "", kCaptionGrey), 118);
    menuSwitch->captureOnPress = 0;
    menuSwitch->onChange = &CInstrument::OnMenuButton;
    editorSwitch =
        Help(new CSwitchCtrl(w, this, dc, 0, 5, 52, 22, &editorWindowOn, 250, "", kCaptionGrey), 106);
    editorSwitch->onChange = &CInstrument::OnEditorButton;
    pianoRollSwitch =
        Help(new CSwitchCtrl(w, this, dc, 0, 5, 52, 22, &pianoRollWindowOn, 249, "", kCaptionGrey), 119);
    pianoRollSwitch->onChange = &CInstrument::OnPianoRollButton;
    keyboardSwitch =
        Help(new CSwitchCtrl(w, this, dc, 0, 5, 52, 22, &keyboardOn, 247, "", kCaptionGrey), 111);
    keyboardSwitch->onChange = &CInstrument::OnKeyboardButton;
    loadButton = Help(new CSwitchCtrl(w, this, dc, 450, 30, 57, 22, nullptr, 358, "", kCaptionGrey), 120);
    loadButton->captureOnPress = 0;
    loadButton->onChange = &CInstrument::OnLoadInstrumentButton;

    // The title is edited in place: the typed text arrives through onTextEntry at OnRename, not
    // through onChange. The button stays hidden until Refresh finds that it has been positioned.
    titleButton = Help(new CSwitchCtrl(w, this, dc, 0, 95, 151, 22, nullptr, 318, "", colour), 143);
    titleButton->textColour = colour;
    titleButton->offTextColour = colour;
    titleButton->SetFont(12, 400);
    titleButton->textMargin = 10;
    titleButton->captureOnPress = 0;
    titleButton->editButton = 1;
    titleButton->entryTitle = "Instrument Title";
    titleButton->onTextEntry = &CInstrument::OnRename;
    titleButton->SetVisible(false);

    // Both switches share one handler, which tells them apart by comparing the clicked control
    // with these two pointers.
    crossfadeASwitch = new CSwitchCtrl(w, this, dc, 0, 54, 25, 22, &crossfadeA, 357, "", kCaptionGrey);
    crossfadeBSwitch = new CSwitchCtrl(w, this, dc, 0, 54, 25, 22, &crossfadeB, 355, "", kCaptionGrey);
    crossfadeASwitch->onChange = &CInstrument::OnCrossfadeButton;
    crossfadeBSwitch->onChange = &CInstrument::OnCrossfadeButton;
    synchroSwitch = Help(new CSwitchCtrl(w, this, dc, 200, 89, 40, 22, &synchro, 246, "", kCaptionGrey), 152);

    stepLeds = new CStepLedCtrl(w, this, dc, 250, 95, 195, 9, 283, 0x303030);
    stepLeds->instrument = this;
    patternSelector = new CPatternSelCtrl(w, this, dc, 5, 10, 592, 101, 317, 0x303030,
                                          GetControlHooks().mainInfoPanel, 1);
    patternSelector->showSwing = 0;
    patternSelector->onPatternChange = &CInstrument::OnPatternSelected;
    patternSelector->onHelp = &ShowMainInfo;
    patternSelector->Attach(this, false);
    patternSelector->SetVisible(false);
    keyboard = new CKeyboardExCtrl(w, this, dc, 5, 36, 465, 57, true);
    keyboard->small = 1;
    // This offset must equal the start position given to keyboardScroll below (214), or the bar
    // and the visible keys would disagree until the first scroll.
    keyboard->scrollX = 214;
    keyboard->notePanel = GetControlHooks().mainInfoPanel;
    keyboard->onKey = &CInstrument::OnKeyboardNote;
    // The keyboard works on the strip's own set of held keys, the same one that Write saves under
    // KEYBOARD_KEYS.
    keyboard->sharedKeys = &heldKeys;
    // The key range is copied, not bound: a later change of midiKeyFrom or midiKeyTo has to be
    // handed to the keyboard again.
    keyboard->rangeLow = midiKeyFrom;
    keyboard->rangeHigh = midiKeyTo;

    keyboardScroll = new CScrollbarCtrl(w, this, dc, 5, 96, 460, 18, 1, 2);
    keyboardScroll->active = 1;
    keyboardScroll->onChange = &CInstrument::OnKeyboardScroll;
    // The range is the full width of the keyboard picture against 460 visible pixels. Where the
    // picture has no width, 1500 stands in, so that the bar still has a usable range.
    keyboardScroll->SetRange(keyboard->normal.width > 0 ? keyboard->normal.width : 1500, 460);
    keyboardScroll->SetPos(214);
    keyboardScroll->SetVisible(false);

    ballPad = Help(new CCreatorCtrl(w, this, dc, 483, 6, 190, 105, -1), 142);
    ballPad->balls = &balls;
    ballPad->onChange = &CInstrument::OnBallMove;
    ballPad->SetVisible(false);
    eqCurve = Help(new CFilterCtrl(w, this, dc, 483, 6, 220, 80, -1), 148);
    eqCurve->instrument = this;
    eqCurve->onChange = &CInstrument::OnEqChange;
    eqCurve->SetVisible(false);

    eqOnSwitch = Help(new CSwitchCtrl(w, this, dc, 0, 5, 64, 22, &eqOn, 353, "EQ ON", kCaptionGrey), 149);
    eqOnSwitch->onChange = &CInstrument::OnEffectSwitch;
    eqOnSwitch->SetVisible(false);
    for (int i = 0; i < 4; ++i) {
        // A send slot carries two values, the switch in sendOn and the fader in sendLevel. The
        // insert slots below get a null level and no range, since they have just the switch.
        sendSlots[i] = Help(
            new CSwitchFaderCtrl(w, this, dc, 0, 5, 64, 26, &sendOn[i], 388, "", kCaptionGrey, &sendLevel[i]),
            150);
        sendSlots[i]->minValue = 0.0f;
        sendSlots[i]->maxValue = 127.0f;
        sendSlots[i]->onChange = &CInstrument::OnEffectSwitch;
        sendSlots[i]->onSpecialClick = &CInstrument::OnSendSlotMenu;
        sendSlots[i]->SetVisible(false);
    }
    for (int i = 0; i < 2; ++i) {
        insertSlots[i] = Help(
            new CSwitchFaderCtrl(w, this, dc, 0, 5, 64, 22, &insertOn[i], 389, "", kCaptionGrey, nullptr),
            151);
        insertSlots[i]->onChange = &CInstrument::OnEffectSwitch;
        insertSlots[i]->onSpecialClick = &CInstrument::OnInsertSlotMenu;
        insertSlots[i]->SetVisible(false);
    }
    arpeggiatorSwitch =
        Help(new CSwitchCtrl(w, this, dc, 0, 5, 32, 22, &arpeggiatorWindowOn, 385, "", kCaptionGrey), 154);
    arpeggiatorSwitch->onChange = &CInstrument::OnArpeggiatorButton;

    programSelector = new CSelectorCtrl(w, this, dc, 220, 5, 160, 22, nullptr, 275);
    programSelector->maxValue = 22.0f;
    programSelector->textColour = 0xdcde8b;
    programSelector->onStep = &CInstrument::OnProgramSelect;
    programSelector->onMiddle = &CInstrument::OnProgramMenu;
    programSelector->SetVisible(false);
    waveView = new CWaveCtrl(w, this, dc, 5, 68, 460, 45, -1);
    waveView->instrument = this;
    // A click on the wave view runs the same handler as the editor switch.
    waveView->onChange = &CInstrument::OnEditorButton;

    // Children in the order of hit testing and drawing (a control still to come is skipped).
    for (CControl* c :
         {static_cast<CControl*>(programSelector), static_cast<CControl*>(menuSwitch), static_cast<CControl*>(levelFader),
          static_cast<CControl*>(panKnob), static_cast<CControl*>(muteSwitch),
          static_cast<CControl*>(soloSwitch), vuMeter, static_cast<CControl*>(titleButton),
          static_cast<CControl*>(eqCurve),
          static_cast<CControl*>(eqOnSwitch), static_cast<CControl*>(synchroSwitch)})
        AddChild(c);
    for (CSwitchFaderCtrl* s : sendSlots)
        AddChild(s);
    for (CSwitchFaderCtrl* s : insertSlots)
        AddChild(s);
    for (CControl* c : {static_cast<CControl*>(crossfadeASwitch), static_cast<CControl*>(crossfadeBSwitch),
                        static_cast<CControl*>(editorSwitch), static_cast<CControl*>(pianoRollSwitch),
                        static_cast<CControl*>(loadButton), static_cast<CControl*>(keyboardSwitch),
                        static_cast<CControl*>(keyboard), static_cast<CControl*>(arpeggiatorSwitch),
                        static_cast<CControl*>(keyboardScroll), static_cast<CControl*>(ballPad),
                        static_cast<CControl*>(stepLeds), static_cast<CControl*>(waveView),
                        static_cast<CControl*>(patternSelector)})
        AddChild(c);
    if (waveView)
        waveView->SetVisible(false);

    // The top row is packed by width: four buttons of 52 pixels stand at 5, 57, 109 and 161, the
    // arpeggiator switch of 32 at 213 ends at 245, and the load button follows at 250. Changing
    // one width means moving what stands to its right.
    menuSwitch->SetPos(5, 8);
    pianoRollSwitch->SetPos(57, 8);
    editorSwitch->SetPos(109, 8);
    keyboardSwitch->SetPos(161, 8);
    arpeggiatorSwitch->SetPos(213, 8);
    loadButton->SetPos(250, 7);
    if (programSelector)
        programSelector->SetPos(315, 7);

    // Replaces the 200 given at construction. Refresh aligns the fader by its right edge and so
    // depends on this width.
    levelFader->width = 160;
    FormatGainDb(level, levelFader->valueText, 1);
}

// Rewrites the two readouts from level and pan, for changes that did not come from the controls
// themselves. A pan of 0.5 is shown as 0.50. Either control may be gone after DeleteChildControls
// and is then skipped.
void CInstrument::ShowMixReadouts()
{
    if (levelFader) {
        FormatGainDb(level, levelFader->valueText, 1);
        levelFader->Redraw(true);
    }
    if (panKnob) {
        FormatText(panKnob->valueText, "%.2f", pan);
        panKnob->Redraw(true);
    }
}

void CInstrument::DeleteChildControls()
{
    // Every child but the menu button goes, and leaves the list at once so that nothing deletes it
    // twice.
    std::vector<CControl*> kept;
    for (CControl* c : children) {
        if (c == menuSwitch)
            kept.push_back(c);
        else
            delete c;
    }
    children = kept;
    // The members still point at the deleted controls, so they are cleared here. Refresh,
    // ShowMixReadouts and the Update methods take a null pointer as "no control" and leave it
    // alone. menuSwitch is not cleared, as its control survives in the list.
    levelFader = nullptr;
    panKnob = nullptr;
    muteSwitch = soloSwitch = editorSwitch = pianoRollSwitch = arpeggiatorSwitch = keyboardSwitch = nullptr;
    titleButton = loadButton = crossfadeASwitch = crossfadeBSwitch = synchroSwitch = eqOnSwitch = nullptr;
    vuMeter = nullptr;
    stepLeds = nullptr;
    patternSelector = nullptr;
    keyboard = nullptr;
    ballPad = nullptr;
    eqCurve = nullptr;
    programSelector = nullptr;
    waveView = nullptr;
    keyboardScroll = nullptr;
    for (CSwitchFaderCtrl*& s : insertSlots)
        s = nullptr;
    for (CSwitchFaderCtrl*& s : sendSlots)
        s = nullptr;
}

// Lays out the right-hand group from the fader, chooses what is visible, refreshes the texts and
// then draws. The steps depend on each other: the fader's new relX places the pan knob, the knob
// places the title and the EQ curve, and UpdateEffectControls reads the results.
void CInstrument::Refresh()
{
    // The fader stands for the whole set: CreateChildControls makes the controls together and
    // DeleteChildControls clears them together, which is why several are used below without a test
    // of their own.
    if (!ready || !levelFader)
        return;
    int stripRight = absX + width;
    int faderRight = levelFader->absX + levelFader->width;
    // Shifts the fader so that its right edge lies 5 pixels inside the strip. With the strip at 0
    // and 1300 wide, and the fader at 5 and 160 wide, the shift is 1300 - 165 - 5 = 1130 and relX
    // becomes 1135. The distance is measured in absolute positions, so absX must be current, or
    // the shift is applied to a stale place.
    levelFader->relX += stripRight - faderRight - 5;
    int fx = levelFader->relX;
    muteSwitch->relX = fx + 56;
    soloSwitch->relX = fx + 110;
    if (vuMeter)
        vuMeter->relX = fx + 60;
    panKnob->relX = fx - 50;
    titleButton->relX = panKnob->relX + 5;
    levelFader->relY = 50;
    muteSwitch->relY = soloSwitch->relY = 85;
    if (vuMeter)
        vuMeter->relY = 31;
    panKnob->relY = 39;
    titleButton->relY = 5;

    if (ballPad)
        ballPad->SetVisible(true);
    CAudio* audio = GetAudio();
    bool synchroAll = audio && audio->synchroAll != 0.0f;
    // The strip's own synchro switch has no use while the console-wide synchroAll is on, and it
    // also gives way to the open keyboard.
    synchroSwitch->SetVisible(!synchroAll && keyboardOn == 0.0f);

    if (eqCurve) {
        // Below 1210 pixels there is no room for the curve beside the left-hand controls.
        // UpdateEffectControls tests the same width for the switches and slots, so the two limits
        // must change together.
        if (width < 1210) {
            eqCurve->SetVisible(false);
        } else {
            // Continuing the 1300 pixel example, the knob is at 1085 and a curve 220 wide lands at
            // 1085 - 220 - 85 = 780.
            eqCurve->relX = panKnob->relX - eqCurve->width - 85;
            eqCurve->relY = 30;
            eqCurve->SetVisible(true);
        }
    }

    // Keyboard and pattern selector occupy the same area of the strip, so they swap: one flag
    // shows the keyboard with its scrollbar, or the selector with its step LEDs.
    bool keys = keyboardOn != 0.0f;
    if (keyboard)
        keyboard->SetVisible(keys);
    keyboardScroll->SetVisible(keys);
    if (patternSelector)
        patternSelector->SetVisible(!keys);
    if (stepLeds)
        stepLeds->SetVisible(!keys);

    // The title starts 45 pixels left of the fader, so a width of 205 ends it exactly at the right
    // edge of the 160 pixel fader.
    titleButton->width = 205;
    // The crossfade switches stay out of sight.
    crossfadeASwitch->absY = -100;
    crossfadeBSwitch->absY = -100;

    // A zero absX or absY is taken to mean that the button has not been moved into place yet.
    // Title and program selector are then left as they are, and a later Refresh reveals them.
    if (titleButton->absX != 0 && titleButton->absY != 0) {
        titleButton->SetVisible(true);
        if (programSelector)
            programSelector->SetVisible(true);
    }
    if (programSelector && plugin)
        CopyText(programSelector->text, plugin->programName);
    // The drum machine's send names join here with the strip's selection (Select).
    UpdateEffectControls();
    SyncArpKeyboardSwitches();
    UpdateTitleButton();
    Draw();
}

// Besides painting, brings the tool window titles and the title button up to date, so that a new
// title shows even where Draw is called without Refresh.
void CInstrument::Draw()
{
    PaintStrip();
    GetHostShell()->UpdateToolWindowTitles(plugin);
    UpdateTitleButton();
}

namespace {

// Places a child relative to the strip and moves it there at once.
void Place(CControl* child, const CControl* strip, int x, int y)
{
    child->SetPos(x, y);
    child->Move(strip->absX, strip->absY);
}

// A slot's caption from its effect, or the empty look; a missing plug-in shows its file name.
void ShowSlot(CSwitchFaderCtrl* slot, const CPlugin* fx, bool missing)
{
    // The slot counts as filled once the plug-in is marked loaded and has its effect; the atomic
    // flag is tested before the effect pointer.
    bool filled = fx && fx->loaded.load() && fx->effect;
    slot->empty = filled ? 0 : 1;
    slot->missing = !filled && missing ? 1 : 0;
    char name[260] = "";
    // missing may be passed as true only together with an fx, because the path is read from it.
    if (slot->missing)
        GetFileTitleNoExt(fx->path, name);
    // A filled slot prefers the short name and falls back to the effect's name. Otherwise the
    // caption is the file title found above, or empty for a free slot.
    slot->SetCaption(filled ? (fx->shortName[0] ? fx->shortName : fx->effectName) : name);
    slot->SetVisible(true);
    slot->Redraw(true);
}

} // namespace

// Places the EQ switch, the four sends and the two inserts around the EQ curve and the pan knob.
// It must run after Refresh has moved those two, since it takes their relX as it stands.
void CInstrument::UpdateEffectControls()
{
    if (!eqOnSwitch || !panKnob)
        return;
    if (width < 1210) {
        eqOnSwitch->SetVisible(false);
        for (CSwitchFaderCtrl* s : sendSlots)
            s->SetVisible(false);
        for (CSwitchFaderCtrl* s : insertSlots)
            s->SetVisible(false);
        return;
    }
    // Where the EQ curve is (or will be, 220 pixels wide, 85 left of the pan knob).
    int curveX = eqCurve ? eqCurve->relX : panKnob->relX - 220 - 85;
    // With the curve at 780, the EQ switch stands at 780 and the inserts at 864 and 929, in one
    // row above the curve, whose top is at 30.
    Place(eqOnSwitch, this, curveX, 5);
    eqOnSwitch->SetVisible(true);
    eqOnSwitch->Redraw(true);
    CAudio* audio = GetAudio();
    for (int i = 0; i < 4; ++i) {
        // The sends form a column between curve and knob, at y 5, 32, 59 and 86: slots 26 high
        // with one pixel between them.
        Place(sendSlots[i], this, panKnob->relX - 70, 5 + 27 * i);
        // The list of send effects may be shorter than four, and there may be no audio object;
        // such a slot gets a null effect and is shown empty.
        const CPlugin* fx =
            audio && (size_t)i < audio->sendEffects.size() ? audio->sendEffects[(size_t)i] : nullptr;
        ShowSlot(sendSlots[i], fx, IsKeptProjectSlot(fx));
    }
    for (int i = 0; i < 2; ++i) {
        Place(insertSlots[i], this, curveX + 84 + 65 * i, 5);
        ShowSlot(insertSlots[i], inserts[i], InsertKept(i));
    }
}

void CInstrument::SyncArpKeyboardSwitches()
{
    if (!arpeggiatorSwitch)
        return;
    // The switch is bound to the arpeggiator window's flag, but its look is forced from arpOn, so
    // it shows whether the arpeggiator is on even when its window is closed.
    arpeggiatorSwitch->forcedState = arpOn != 0.0f ? 1 : 0;
    arpeggiatorSwitch->SetVisible(keyboardOn != 0.0f);
    arpeggiatorSwitch->Redraw(true);
}

void CInstrument::UpdateTitleButton()
{
    if (!titleButton)
        return;
    CopyText(titleButton->valueText, title);
    // Refresh and Draw both come through here, so the caption is set only when the text really
    // differs.
    if (std::strcmp(titleButton->caption, title) != 0)
        titleButton->SetCaption(title);
}

void CInstrument::UpdatePluginWindowTitle()
{
    if (plugin)
        SetEditorFrameTitle(plugin, title);
}

// A switched send also tells a drum machine the send names.
void CInstrument::OnEffectSwitch(CControl* c)
{
    // The cast relies on the owner passed at construction, which is the strip for the controls
    // created above. The handler gets nothing but the control and finds its strip this way.
    CInstrument* strip = c ? static_cast<CInstrument*>(c->owner) : nullptr;
    if (strip)
        strip->Select();
}

// Detaches the strip from the song without deleting the strip object itself. Plug-ins are unloaded
// first, then the audio side and the current-strip override forget it, then the windows, and its
// controls go last, once the windows have let go.
void CInstrument::Remove()
{
    CAudio* audio = GetAudio();
    if (audio)
        audio->RequestClearDelayedNotes();
    if (plugin)
        plugin->Unload();
    for (CPlugin* insert : inserts)
        if (insert)
            insert->Unload();
    if (audio) {
        // A failed exchange overwrites its expected value, so a local copy of this is passed. The
        // piano roll pointer is cleared only if it still names this strip; another strip in it
        // stays.
        CInstrument* self = this;
        audio->pianoRollStrip.compare_exchange_strong(self, nullptr);
        auto& list = audio->instruments;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    // Nothing may name a removed strip as the current one.
    if (GetCurrentInstrumentOverride() == this)
        SetCurrentInstrumentOverride(nullptr);
    // The tool windows let go of it and the main window takes it out of its children.
    GetHostShell()->StripRemoved(this);
    DeleteChildren();
}

// Works out mutedBySolo for the given strips and leaves their own mute field untouched, so a mute
// set by hand survives a solo. The caller must already have stored the new state in changed->solo.
// Exclusive mode needs changed; cumulative mode ignores it and looks at the whole list.
void CInstrument::ApplySolo(const std::vector<CInstrument*>& strips, CInstrument* changed, bool cumulative)
{
    if (!cumulative) {
        if (!changed)
            return;
        // Switching the solo off in exclusive mode frees everyone: solo and mutedBySolo return to
        // zero throughout the list.
        if (changed->solo == 0.0f) {
            for (CInstrument* s : strips)
                s->solo = s->mutedBySolo = 0.0f;
        } else {
            for (CInstrument* s : strips) {
                if (s == changed)
                    continue;
                // With strips A, B and C and B just soloed, A and C lose their solo and are muted
                // by it. Their switches did not cause the change, so they are told to update; a
                // strip without controls has no switch to tell.
                s->solo = 0.0f;
                s->mutedBySolo = 1.0f;
                if (s->soloSwitch)
                    s->soloSwitch->Update(false, true);
            }
            // The strip may have been silenced by an earlier solo elsewhere, and would stay silent
            // without this.
            changed->mutedBySolo = 0.0f;
        }
        return;
    }
    bool any = false;
    for (CInstrument* s : strips)
        any = any || s->solo != 0.0f;
    // With A and B soloed, C alone is muted. Once no solo is left, any is false and nobody is
    // muted.
    for (CInstrument* s : strips)
        s->mutedBySolo = (s->solo != 0.0f || !any) ? 0.0f : 1.0f;
}

void CInstrument::OnSoloButton(CControl* c)
{
    CInstrument* strip = c ? static_cast<CInstrument*>(c->owner) : nullptr;
    CAudio* audio = GetAudio();
    if (!strip || !audio)
        return;
    // The mode is read on each click, so a changed setting counts from the next click on. Values
    // other than 1 mean exclusive solo.
    bool cumulative = ControlReadSettingInt("Settings", "SoloCumulMode", 0) == 1;
    ApplySolo(audio->instruments, strip, cumulative);
}

void CInstrument::OnCrossfadeButton(CControl* c)
{
    CInstrument* strip = c ? static_cast<CInstrument*>(c->owner) : nullptr;
    if (!strip)
        return;
    // The clicked side has its new value already; only the opposite one is cleared. A and B thus
    // exclude each other, while both may be off.
    if (c == strip->crossfadeBSwitch)
        strip->crossfadeA = 0.0f;
    else if (c == strip->crossfadeASwitch)
        strip->crossfadeB = 0.0f;
    // Both are updated, because the cleared one changed without being clicked.
    if (strip->crossfadeASwitch)
        strip->crossfadeASwitch->Update(false, true);
    if (strip->crossfadeBSwitch)
        strip->crossfadeBSwitch->Update(false, true);
}
