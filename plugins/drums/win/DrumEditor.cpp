/*
 * Builds the drum machine's window out of VSTGUI controls and keeps it in step with the instrument
 * and its pattern protocol. User actions arrive in valueChanged, which hands strip controls to
 * StripAction and turns the rest into automated parameters, pattern calls or page changes. Changes
 * from other threads are only noted, in atomic flags and bit masks; idle empties these on the
 * frame's thread and copies the current values into the controls. The control pointers are valid
 * only between open and close, while selection, page, group and swing outlive a closed window.
 */
#include "plugins/drums/win/DrumEditor.h"

#include "common/BoundedText.h"
#include "common/win/UiSeam.h"
#include "plugins/framework/editor/KovaFiles.h"
#include "plugins/framework/editor/KovaSampleFiles.h"

#include <windows.h>

#include <cstring>

namespace {

const CColor kGrey48{48, 48, 48, 255};
const char kProduct[] = "KOVA drums";

// The channel last selected in any editor of the process: the plain map of the controls that
// have no editor to ask.
std::atomic<int32_t> g_lastSelectedChannel{0};

// Hands the control to the frame and returns it with its own type, so creating, adding and storing
// fit in one expression.
template <class T>
T* Add(CFrame* frame, T* control)
{
    frame->addView(control);
    return control;
}

// The button is not yet in the frame: the caller adds it, at once through Add or later with
// addView.
CKovaPushButton* Button(const CRect& r, CControlListener* listener, int32_t tag, int32_t bitmap)
{
    CBitmap* bm = new CBitmap(bitmap);
    auto* b = new CKovaPushButton(r, listener, tag, bm);
    // Bitmaps are reference counted: this gives up the reference made by new, so the picture lives
    // as long as the controls that use it. The same pattern follows every new CBitmap in open.
    bm->forget();
    b->disabledColour = kGrey48;
    return b;
}

} // namespace

// Resolves a channel-dependent tag against the process-wide selection, so with two editors open
// the answer follows whichever selected a channel last. Controls with a tagMapper get the
// selection of their own editor through MapTag instead.
int32_t TagToParameter(int32_t tag)
{
    return DrumTagToParameter(tag, g_lastSelectedChannel.load());
}

// Replaces the seam that does nothing with the instrument's own protocol, so pattern edits take
// effect from the first click.
KovaEditor::KovaEditor(KovaDrums* effect)
    : KovaEditorBase(effect, kWidth, kHeight, kGrey48), drums(effect)
{
    drums->SetEditorLink(this);
    SetPatternSeam(&drums->Protocol());
}

KovaEditor::~KovaEditor()
{
    // Unlinks before the controls go, so the instrument no longer reports to an editor that is
    // being torn down.
    drums->SetEditorLink(nullptr);
    close();
}

// Creates every control first, then fills them all from the current state, and only then reports
// the editor as open. The fill uses the same functions as later updates, and these reach through
// the strip and button arrays, so no control may be created after it starts.
bool KovaEditor::open(void* parentWindow)
{
    using namespace drumtags;
    OpenFrame(parentWindow);
    AddLogo(kLogoBitmap, 392, 8);

    // The view keeps a pointer to the editor's sampleHandOff, through which InstallSample later
    // gives it the audio.
    wave = new CKovaWave(CRect(600, 32, 1004, 124), this, kWave, &sampleHandOff);
    wave->tagMapper = this;
    frame->addView(wave);
    {
        CBitmap* bm = new CBitmap(20017);
        noteEdit = new CTextEdit(CRect(612, 10, 712, 27), this, kNote, "", bm);
        bm->forget();
        noteEdit->setBackColor(kGrey48);
        noteEdit->setFrameColor(kGrey48);
        noteEdit->setFontColor(MakeCColor(255, 190, 90));
        noteEdit->setStyle(kNoFrame);
    }
    decay = Button(CRect(775, 10, 827, 32), this, kDecay, 20008);
    reverse = Add(frame, Button(CRect(830, 10, 882, 32), this, kReverse, 20006));
    loop = Button(CRect(885, 10, 937, 32), this, kLoop, 20007);
    randomButtons[1] = Add(frame, Button(CRect(411, 100, 473, 124), this, kClearRandom, 20018));
    randomButtons[0] = Add(frame, Button(CRect(478, 100, 540, 124), this, kRandomAll, 20019));
    randomButtons[2] = Add(frame, Button(CRect(544, 100, 578, 124), this, kCommitRandom, 20030));
    for (CKovaPushButton* b : randomButtons)
        b->resetOnRelease = true;
    randomButtons[2]->delayedPress = true;
    // The tag offsets are decoded again in valueChanged, so the number of buttons here and the
    // range tested there must agree. Button 1 spans x 80 to 150 and sends kFirstGroup + 1.
    for (int32_t k = 0; k < 3; ++k)
        groupButtons[k] = Add(frame, Button(CRect(10 + 70 * k, 7, 80 + 70 * k, 33), this, kFirstGroup + k, 20022 + k));
    {
        CBitmap* bm = new CBitmap(20029);
        swingFader = Add(frame, new CKovaFader(CRect(250, 10, 370, 41), this, kSwing, bm, kGrey48));
        bm->forget();
        swingFader->caption = "Swing";
        swingFader->captionColour = MakeCColor(192, 192, 192);
        swingFader->formatter = FormatPercent;
        swingFader->setValue(swing);
    }
    {
        CBitmap* bm = new CBitmap(20021);
        loopSelect = Add(frame, new CKovaLoopSelect(CRect(10, 105, 394, 120), this, kLoopSelect, bm));
        bm->forget();
    }
    for (int32_t k = 0; k < 4; ++k)
        pageButtons[k] = Add(frame, Button(CRect(10 + 55 * k, 80, 62 + 55 * k, 102), this, kFirstPage + k, 20025 + k));
    // Strips are 54 high at a pitch of 51, so neighbours share 3 pixels: strip 0 covers y 128 to
    // 182 and strip 1 starts at 179.
    for (int32_t c = 0; c < kDrumChannelsInUse; ++c) {
        strips[c] = new CKovaDrum(frame, CRect(10, 128 + 51 * c, 1027, 182 + 51 * c), this, StripTag(c, 0));
        strips[c]->SetTagMapper(this);
        FormatText(strips[c]->label->text, sizeof strips[c]->label->text, "%i", (int)c + 1);
    }
    {
        CBitmap* bm = new CBitmap(20020);
        patternSelect = Add(frame, new CKovaPatternSelect(CRect(10, 40, 474, 70), this, kPatternSelect, bm));
        bm->forget();
        patternSelect->selectedPattern = currentPattern;
    }
    // The bottom row hangs below the last strip: with eight channels the path line runs from y 545
    // to 561, inside the window height of 566. More channels need a larger kHeight.
    const CCoord n = kDrumChannelsInUse;
    pathLine = Add(frame, new CTextLabel(CRect(10, 137 + 51 * n, 710, 153 + 51 * n), ""));
    pathLine->setBackColor(kGrey48);
    pathLine->setFrameColor(kGrey48);
    pathLine->setFontColor(MakeCColor(192, 192, 192));
    pathLine->setHoriAlign(kLeftText);
    {
        CBitmap* bm = new CBitmap(20005);
        // The size comes from the bitmap, so another picture changes the switch's area without an
        // edit here.
        const CCoord w = bm->getWidth(), h = bm->getHeight() / 2;
        webSwitch = Add(frame, new CKovaSwitch(CRect(800, 135 + 51 * n, 800 + w, 135 + 51 * n + h), this, kWeb, bm));
        bm->forget();
    }
    // These three were created earlier but join the frame here. VSTGUI draws views in the order
    // they were added, so moving these calls changes what lies on top.
    frame->addView(noteEdit);
    frame->addView(decay);
    frame->addView(loop);

    // Each of these must derive from CKovaControl, since the static_cast below is not checked at
    // run time. The mapper ties their tags to this editor's selected channel.
    CControl* mapped[] = {decay, reverse, loop, swingFader, loopSelect, patternSelect, webSwitch,
                          randomButtons[0], randomButtons[1], randomButtons[2]};
    for (CControl* c : mapped)
        static_cast<CKovaControl*>(c)->tagMapper = this;
    for (CKovaPushButton* b : pageButtons)
        b->tagMapper = this;
    for (CKovaPushButton* b : groupButtons)
        b->tagMapper = this;

    // Old notes are dropped before the values are read, not after: a change that arrives during
    // the fill below then stays noted and is shown by the first idle.
    for (auto& k : pendingKinds)
        k.store(0);
    refreshPending.store(false);
    strips[selectedChannel.load()]->label->highlighted = true;
    ShowChannelNoteNow();
    SelectGroup();
    RefreshChannelsNow();
    // Discards the collected change bits, because the next line applies the complete state anyway.
    // Names are left out there: that bit would only repeat RefreshChannelsNow, which has just run.
    drums->Protocol().TakeChanges();
    ApplyProtocol(DrumPatternProtocol::kEverything & ~DrumPatternProtocol::kNamesChanged);
    wave->RenderWaveform();
    // Set last, because idle does nothing until this is true and uses the controls without testing
    // each pointer.
    isOpen.store(true);
    return true;
}

void KovaEditor::close()
{
    // Cleared first, so idle and anyone asking IsOpen see a closed editor before the pointers
    // below become null.
    isOpen.store(false);
    // Solo is switched off with the window but the channel number is kept.
    drums->SetSolo(false, drums->SoloChannel());
    // The pointers are only forgotten here, not deleted; the views go with the frame in
    // CloseFrame. ApplyProtocol, ShowChannelNoteNow and others test for null and then do nothing.
    noteEdit = nullptr;
    webSwitch = nullptr;
    decay = reverse = loop = nullptr;
    wave = nullptr;
    patternSelect = nullptr;
    loopSelect = nullptr;
    pathLine = nullptr;
    swingFader = nullptr;
    for (auto& s : strips)
        s = nullptr;
    for (auto& b : randomButtons)
        b = nullptr;
    for (auto& b : pageButtons)
        b = nullptr;
    for (auto& b : groupButtons)
        b = nullptr;
    CloseFrame();
    AEffGUIEditor::close();
}

// ---------------------------------------------------------------- the link (any thread)
bool KovaEditor::BeginSampleChange()
{
    sampleHandOff.BeginChange();
    return true;
}

void KovaEditor::EndSampleChange()
{
    // Looked up again after the change, since the earlier data may be gone. A channel without a
    // sample gives a null pointer and length 0.
    const CSample* s = ChannelSample(selectedChannel.load());
    sampleHandOff.EndChange(s ? s->data.data() : nullptr, s ? s->length : 0, false);
}

// Sets one bit per kind, so kind 3 adds 8 to the channel's mask, and kDrumKinds may not exceed 32.
// Repeated changes before the next idle merge into one; nothing is lost, as the value itself is
// read only when shown. Numbers out of range are ignored.
void KovaEditor::ShowParameter(int channel, int kind)
{
    if (channel >= 0 && channel < kDrumChannelsInUse && kind >= 0 && kind < kDrumKinds)
        pendingKinds[channel].fetch_or(1u << kind, std::memory_order_release);
}

// Gives null for a channel out of range or when the pool has nothing under the voice's index, so
// callers must test the result.
const CSample* KovaEditor::ChannelSample(int32_t channel) const
{
    if (channel < 0 || channel >= kDrumChannelsInUse)
        return nullptr;
    return drums->Pool().Get(drums->Voice(channel).sampleIndex.load(std::memory_order_acquire));
}

// ---------------------------------------------------------------- GUI thread
void KovaEditor::InstallSample()
{
    const bool installed = sampleHandOff.TryInstall([this](const int16_t*& data, int32_t& length, bool& stereo) {
        const CSample* s = ChannelSample(selectedChannel.load());
        data = s ? s->data.data() : nullptr;
        length = s ? s->length : 0;
        stereo = false;
    });
    if (installed) {
        installPending.store(false);
        if (wave)
            wave->RenderWaveform();
    } else {
        installPending.store(true);
    }
}

// Each flag is cleared by the same exchange that reads it, before the work starts, so a request
// made during the work is kept for the next idle. The full refresh comes first; if its sample
// cannot be installed, that is retried further down in the same pass.
void KovaEditor::ApplyPending()
{
    if (refreshPending.exchange(false))
        RefreshChannelsNow();
    for (int32_t c = 0; c < kDrumChannelsInUse; ++c) {
        uint32_t kinds = pendingKinds[c].exchange(0, std::memory_order_acquire);
        // The mask does not change in the loop, so testing it here merely skips channels with
        // nothing noted.
        for (int32_t k = 0; kinds && k < kDrumKinds; ++k)
            if (kinds & (1u << k))
                ShowParameterNow(c, k);
    }
    if (notePending.exchange(false))
        ShowChannelNoteNow();
    if (installPending.load())
        InstallSample();
    if (renderPending.exchange(false) && wave)
        wave->RenderWaveform();
    ApplyProtocol(drums->Protocol().TakeChanges());
}

// Copies into the controls just the parts named by the bits. Without a window the bits are
// dropped, which does no harm because open applies the whole state.
void KovaEditor::ApplyProtocol(uint32_t changes)
{
    using P = DrumPatternProtocol;
    if (!changes || !frame || !patternSelect)
        return;
    const P& p = drums->Protocol();
    for (int32_t c = 0; c < kDrumChannelsInUse; ++c) {
        // The grid and density flags take one bit per channel, counted up from their base
        // constant: channel 2 uses the base shifted left by 2.
        if (changes & (P::kGridChanged << c)) {
            CKovaPattern* g = strips[c]->pattern;
            for (int32_t s = 0; s < CKovaPattern::kSteps; ++s) {
                g->gate[s] = p.Gate(c, s);
                g->velocity[s] = p.Velocity(c, s);
                g->randomGate[s] = p.RandomGate(c, s);
                g->randomVelocity[s] = p.RandomVelocity(c, s);
            }
            g->setDirty(true);
        }
        if (changes & (P::kDensityReset << c)) {
            strips[c]->random->lastEntry = -1;
            strips[c]->random->setDirty(true);
        }
    }
    if (changes & P::kPlayStepChanged) {
        for (CKovaDrum* s : strips) {
            s->pattern->playStep = p.PlayStep();
            s->pattern->setDirty(true);
        }
        loopSelect->playStep = p.PlayStep();
        loopSelect->setDirty(true);
    }
    if (changes & P::kPatternChanged) {
        currentPattern = p.CurrentPattern();
        patternSelect->selectedPattern = currentPattern;
    }
    if (changes & P::kLengthChanged) {
        patternLength = p.Length();
        // The selector counts from 0 and the length from 1: length 16 selects entry 15.
        // valueChanged adds the 1 back.
        loopSelect->selectedEntry = patternLength - 1;
        loopSelect->setDirty(true);
    }
    if (changes & P::kSwingChanged) {
        swing = p.SwingValue();
        swingFader->setValue(swing);
        swingFader->setDirty(true);
    }
    if (changes & P::kGroupChanged) {
        group = p.GroupValue();
        SelectGroup();
    }
    if (changes & P::kUsedChanged)
        for (int32_t k = 0; k < 16; ++k)
            patternSelect->used[k] = p.Used(k) ? 1.0f : 0.0f;
    if (changes & P::kPlayingChanged)
        patternSelect->playingPattern = p.PlayingPattern();
    if (changes & (P::kPatternChanged | P::kUsedChanged | P::kPlayingChanged))
        patternSelect->setDirty(true);
    if (changes & P::kNamesChanged)
        RefreshChannelsNow();
}

// Runs all delayed display work, and so must be on the frame's thread. The tests above the work
// also protect the plain uses of wave and patternSelect below.
void KovaEditor::idle()
{
    if (!frame || !OnFrameThread() || !isOpen.load())
        return;
    ApplyPending();
    const DrumVoice& voice = drums->Voice(selectedChannel.load());
    // A negative position means the voice is not sounding, and -1 passes that on to the view.
    wave->SetPlayCursor(voice.position >= 0.0f ? (int32_t)voice.position : -1);
    if (drums->TransportPlaying()) {
        // Toggles on every sixth call: the counter reaches 6, exceeds 5 and starts again at 0.
        if (++blinkCounter > 5) {
            blinkCounter = 0;
            patternSelect->blinkOn = !patternSelect->blinkOn;
            patternSelect->setDirty(true);
        }
    } else if (!patternSelect->blinkOn) {
        // When the transport stops in the dark phase, the mark is lit again so that it does not
        // stay invisible.
        patternSelect->blinkOn = true;
        patternSelect->setDirty(true);
    }
    FrameIdle();
}

// Reads the live value at the time of display, so a late call still shows the newest state. The
// strip array is used unchecked: c must be a valid channel and the window open.
void KovaEditor::ShowParameterNow(int32_t c, int32_t kind)
{
    CKovaDrum* s = strips[c];
    const int32_t sel = selectedChannel.load();
    if (kind == kDrumWave) {
        GetFileBaseName(drums->LivePath(c).c_str(), s->label->text, sizeof s->label->text);
        s->label->setDirty(true);
        if (c == sel)
            RefreshChannelsNow();
        return;
    }
    const float v = drums->LiveValue(c, kind);
    switch (kind) {
    case kDrumLevel: s->level->setValue(v); break;
    case kDrumPan: s->pan->setValue(v); break;
    case kDrumEffect1: s->send1->setValue(v); break;
    case kDrumEffect2: s->send2->setValue(v); break;
    case kDrumTune: s->tune->setValue(v); break;
    case kDrumLevelVelocity: s->vLevel->setValue(v); break;
    case kDrumTuneVelocity: s->vTune->setValue(v); break;
    case kDrumRandomPreset: s->random->setValue(v); s->random->setDirty(true); break;
    case kDrumMute: s->mute->setValue(v); break;
    // The remaining kinds have one shared control for all channels, so a change on an unselected
    // channel is skipped; selecting that channel later runs a full refresh. Either end of the
    // window updates both markers.
    default:
        if (c != sel)
            break;
        if (kind == kDrumDecay)
            decay->setValue(v);
        else if (kind == kDrumReverse)
            reverse->setValue(v);
        else if (kind == kDrumLoop)
            loop->setValue(v);
        else if (kind == kDrumWaveBegin || kind == kDrumWaveEnd)
            wave->SetMarkers(drums->LiveValue(c, kDrumWaveBegin), drums->LiveValue(c, kDrumWaveEnd));
        break;
    }
}

// Brings all strips and the controls of the selected channel up to date. It is the common last
// step after a selection, a new file or new send names.
void KovaEditor::RefreshChannelsNow()
{
    if (!frame)
        return;
    const char* sendNames[2] = {patternSeam->SendName(0), patternSeam->SendName(1)};
    for (int32_t c = 0; c < kDrumChannelsInUse; ++c) {
        CKovaDrum* s = strips[c];
        char name[kDrumPathSize];
        GetFileBaseName(drums->LivePath(c).c_str(), name, sizeof name);
        FormatText(s->label->text, sizeof s->label->text, "%i - %s", (int)c + 1, name);
        s->label->setDirty(true);
        // kDrumWave must stay out of this list: for the selected channel ShowParameterNow answers
        // it by calling this function, and the two would call each other without end.
        for (int32_t k : {kDrumLevel, kDrumPan, kDrumEffect1, kDrumEffect2, kDrumTune, kDrumLevelVelocity,
                          kDrumTuneVelocity, kDrumRandomPreset, kDrumMute})
            ShowParameterNow(c, k);
        CKovaKnob* sends[2] = {s->send1, s->send2};
        for (int32_t k = 0; k < 2; ++k) {
            // At most 7 characters and the terminator fit. A send without a name gets an empty
            // caption, which also turns vectorDrawn off on the next line.
            CopyText(sends[k]->caption, 8, sendNames[k] ? sendNames[k] : "");
            sends[k]->vectorDrawn = sends[k]->caption[0] != 0;
            sends[k]->setDirty(true);
        }
        s->select->setValue(c == selectedChannel.load() ? 1.0f : 0.0f);
        s->setDirty(true);
    }
    const int32_t sel = selectedChannel.load();
    pathLine->setText(drums->LivePath(sel).c_str());
    pathLine->setDirty(true);
    decay->setValue(drums->LiveValue(sel, kDrumDecay));
    reverse->setValue(drums->LiveValue(sel, kDrumReverse));
    loop->setValue(drums->LiveValue(sel, kDrumLoop));
    wave->SetMarkers(drums->LiveValue(sel, kDrumWaveBegin), drums->LiveValue(sel, kDrumWaveEnd));
    InstallSample();
    SelectPage();
}

// Moves the strips' grids and the length selector together, 16 steps a page: page 2 starts at step
// 32. Only the view changes, not the pattern.
void KovaEditor::SelectPage()
{
    for (int32_t k = 0; k < 4; ++k) {
        pageButtons[k]->setValue(k == page ? 1.0f : 0.0f);
        pageButtons[k]->setDirty(true);
    }
    for (CKovaDrum* s : strips) {
        s->pattern->firstStep = page * 16;
        s->pattern->setDirty(true);
    }
    loopSelect->firstEntry = page * 16;
    loopSelect->setDirty(true);
}

void KovaEditor::SelectGroup()
{
    for (int32_t k = 0; k < 3; ++k) {
        // With group at -1 no button matches, so all three go dark.
        groupButtons[k]->setValue(k == group ? 1.0f : 0.0f);
        groupButtons[k]->setDirty(true);
    }
}

// Always writes the stored note, so it also replaces whatever the user typed when that was not
// accepted.
void KovaEditor::ShowChannelNoteNow()
{
    if (!noteEdit)
        return;
    char text[8];
    FormatNoteName((int)drums->Note(selectedChannel.load()), text, sizeof text);
    noteEdit->setText(text);
    noteEdit->setDirty(true);
}

// Parameters lie channel by channel in blocks of kDrumKinds, kind 0 first. setParameterAutomated
// both sets the value and tells the host, so the change can be recorded.
void KovaEditor::Automate(int32_t channel, int32_t kind, float value)
{
    drums->setParameterAutomated(channel * kDrumKinds + kind, value);
}

// Updates the editor's own selection and the process-wide one together; the display is left to the
// caller.
void KovaEditor::SelectChannel(int32_t channel)
{
    selectedChannel.store(channel);
    g_lastSelectedChannel.store(channel);
}

// The file is pooled before anything on the channel is touched, so a failure leaves path and
// window as they were. Only a file without usable sound brings up a message; the other failures
// return quietly. A path must be shorter than kDrumPathSize to leave room for its terminator.
bool KovaEditor::TakeFile(int32_t c, const char* path)
{
    if (!path || std::strlen(path) >= kDrumPathSize)
        return false;
    const KovaDrums::PoolResult pooled = drums->PoolSampleFile(path);
    if (pooled == KovaDrums::PoolResult::NoSound)
        UiMessageBox(frame ? (HWND)frame->getSystemWindow() : nullptr, "No Compatible Format !", kProduct, MB_OK);
    if (pooled != KovaDrums::PoolResult::Pooled)
        return false;
    // The path is set before the parameter change is announced, so whoever reacts to kDrumWave
    // finds the new name. The window is then opened to the full length, as the old markers belong
    // to the previous sound.
    drums->SetLivePath(c, path);
    Automate(c, kDrumWave, 0.0f);
    Automate(c, kDrumWaveBegin, 0.0f);
    Automate(c, kDrumWaveEnd, 1.0f);
    RefreshChannelsNow();
    if (wave)
        wave->RenderWaveform();
    return true;
}

// Steps to a neighbouring file in the folder of the channel's current sample. With no folder or no
// file to go to, the channel is left alone.
void KovaEditor::Browse(int32_t c, bool next)
{
    char folder[kKovaDialogPathSize], current[kKovaDialogPathSize];
    if (!GetSampleFolder(drums->LivePath(c).c_str(), drums->GetBaseFolder(), folder, sizeof folder) || !folder[0])
        return;
    ResolveSamplePath(drums->LivePath(c).c_str(), drums->GetBaseFolder(), current, sizeof current);
    const std::vector<std::string> names = ScanSampleFolder(folder);
    const int i = BrowseSampleIndex(names, folder, current, next);
    if (i < 0)
        return;
    // Joined without a separator, so folder has to end with one.
    const std::string path = std::string(folder) + names[(size_t)i];
    TakeFile(c, path.c_str());
}

void KovaEditor::SampleMenu(int32_t c)
{
    char folder[kKovaDialogPathSize], checked[kKovaDialogPathSize];
    std::vector<std::string> names;
    if (GetSampleFolder(drums->LivePath(c).c_str(), drums->GetBaseFolder(), folder, sizeof folder) && folder[0])
        names = ScanSampleFolder(folder);
    GetFileName(drums->LivePath(c).c_str(), checked, sizeof checked);
    const int command = KovaSampleMenu(frame ? frame->getSystemWindow() : nullptr, "Save Wave As ...", names, checked);
    if (command == kKovaMenuLoad) {
        ChooseSampleFile(c);
    } else if (command == kKovaMenuSave) {
        // The fixed commands are tested before the file entries, which count from 1: command 1 is
        // names[0]. Any other result, such as a dismissed menu, does nothing.
        SaveWaveDialog(c);
    } else if (command >= 1 && (size_t)command <= names.size()) {
        char resolved[kKovaDialogPathSize];
        const std::string path = std::string(folder) + names[(size_t)command - 1];
        // Limited to kDrumPathSize although the buffer has its own size, so that the result fits
        // what TakeFile accepts.
        if (ResolveSamplePath(path.c_str(), drums->GetBaseFolder(), resolved, kDrumPathSize))
            TakeFile(c, resolved);
    }
}

// Returns 0 when the channel took the chosen file, and -1 when the dialog was cancelled or the
// file refused.
int32_t KovaEditor::ChooseSampleFile(int32_t c)
{
    static const char* const kFilter[] = {"MP3 (*.mp3), WAVE (*.wav), AIF (*.aif), KOVA Instrument (*.ist)",
                                          "*.mp3;*.wav;*.aif;*.aiff;*.ist"};
    char folder[kKovaDialogPathSize], path[kKovaDialogPathSize];
    GetSampleFolder(drums->LivePath(c).c_str(), drums->GetBaseFolder(), folder, sizeof folder);
    if (!KovaChooseFile(kFilter, 1, 1, folder, path, kDrumPathSize))
        return -1;
    return TakeFile(c, path) ? 0 : -1;
}

int32_t KovaEditor::SaveWaveDialog(int32_t c)
{
    char folder[kKovaDialogPathSize], path[kKovaDialogPathSize];
    ReadSetting(folder, sizeof folder, "WaveDir", kProduct);
    if (!KovaChooseSaveWave(folder, path, sizeof path))
        return -1;
    const int32_t r = WriteWaveFile(path, c);
    // The folder is remembered only after a successful save, so a failed attempt does not change
    // where the next dialog starts.
    if (r == 0)
        WriteSetting(FolderOfPath(path).c_str(), "WaveDir", kProduct);
    return r;
}

// Saves the part between the channel's markers and then makes the channel play that file. TakeFile
// resets the window to 0..1, which fits because the file already holds just the marked part.
int32_t KovaEditor::WriteWaveFile(const char* path, int32_t c)
{
    const CSample* s = ChannelSample(c);
    if (!s || !path || std::strlen(path) >= kDrumPathSize)
        return -1;
    std::vector<uint8_t> image;
    // The whole file is built in memory first, so a failure here leaves a file already on disk
    // untouched.
    if (!BuildWaveFile(s->data.data(), s->length, drums->LiveValue(c, kDrumWaveBegin),
                       drums->LiveValue(c, kDrumWaveEnd), (int32_t)drums->getSampleRate(), image))
        return -1;
    // The pool may hold the file this replaced (a sample trimmed and saved over itself): the
    // new file is read again so that this channel, and every other that plays the file, plays
    // what was saved.
    if (!KovaWriteWaveFile(path, image) || !drums->RereadSampleFile(path))
        return -1;
    return TakeFile(c, path) ? 0 : -1;
}

void KovaEditor::StripAction(int32_t c, int32_t sub, CControl* control)
{
    using namespace drumtags;
    CKovaDrum* s = strips[c];
    switch (sub) {
    case kSteps: {
        const int32_t i = s->pattern->clickedStep;
        // The grid has already changed its own step; this copies it to the protocol before
        // StepEdited announces it.
        if (i >= 0 && i < CKovaPattern::kSteps)
            drums->Protocol().StoreStep(c, i, s->pattern->gate[i], s->pattern->velocity[i], s->pattern->randomGate[i]);
        patternSeam->StepEdited(c, i);
        break;
    }
    case kRandom:
        // An entry pressed in the list fills the steps at once; without one, the control's value
        // is sent as the preset parameter.
        if (s->random->pressedEntry >= 0)
            patternSeam->RandomFill(c, s->random->pressedEntry);
        else
            Automate(c, kDrumRandomPreset, control->getValue());
        break;
    case kPrevious:
    case kNext:
        Browse(c, sub == kNext);
        break;
    case kSelect:
        // The first click on a strip selects it, and only a press on the strip already selected
        // plays the sound.
        if (c != selectedChannel.load())
            SelectChannel(c);
        else if (s->select->pressed)
            drums->RequestAudition(c);
        for (int32_t k = 0; k < kDrumChannelsInUse; ++k) {
            strips[k]->label->highlighted = k == c;
            strips[k]->label->setDirty(true);
        }
        ShowChannelNoteNow();
        RefreshChannelsNow();
        break;
    case kSolo: {
        // One channel at most is soloed. All buttons go dark and one is lit from the instrument's
        // answer: with channel 2 soloed, clicking 2 ends solo, while clicking 5 moves it there.
        for (CKovaDrum* t : strips)
            t->solo->setValue(0.0f);
        if (drums->SoloChannel() == c)
            drums->SetSolo(!drums->SoloOn(), c);
        else
            drums->SetSolo(true, c);
        if (drums->SoloOn())
            strips[drums->SoloChannel()]->solo->setValue(1.0f);
        break;
    }
    case kLabel:
        // The control also reports a return to 0, which must not open a second menu.
        if (control->getValue() != 0.0f)
            SampleMenu(c);
        break;
    default: {
        const int32_t kind = StripKind(sub);
        // A negative kind marks a part of the strip that has no parameter.
        if (kind >= 0)
            Automate(c, kind, control->getValue());
        break;
    }
    }
}

void KovaEditor::valueChanged(CDrawContext*, CControl* control)
{
    using namespace drumtags;
    if (!frame)
        return;
    const int32_t tag = control->getTag();
    const int32_t sel = selectedChannel.load();
    if (IsStripTag(tag)) {
        const int32_t c = StripChannel(tag);
        if (c >= 0 && c < kDrumChannelsInUse)
            StripAction(c, StripSubTag(tag), control);
        // Shows the result of the click right away instead of at the next idle.
        ApplyProtocol(drums->Protocol().TakeChanges());
        return;
    }
    switch (tag) {
    case kDecay:
    case kReverse:
    case kLoop:
        // The tag is passed as the parameter kind, so kDecay, kReverse and kLoop must keep the
        // same numbers as their kDrum counterparts.
        Automate(sel, tag, control->getValue());
        break;
    case kWave:
        // Both ends are sent whichever marker moved.
        Automate(sel, kDrumWaveBegin, wave->Begin());
        Automate(sel, kDrumWaveEnd, wave->End());
        break;
    case kNote: {
        const int note = ParseNoteName(noteEdit->getText());
        // Text that is no note gives a negative number and is not stored; the call below then puts
        // the old note back.
        if (note >= 0)
            drums->SetNote(sel, (float)note);
        ShowChannelNoteNow();
        break;
    }
    case kWeb:
        char web[260];
        KovaOpenWebPage(KovaWebAddress(web, sizeof web));
        // Set back to 0, so the switch works as a button and the next click counts again.
        control->setValue(0.0f);
        break;
    case kPatternSelect:
        // Gesture 2 passes the playing pattern as its source; the others pass the one the drag
        // began on.
        patternSeam->PatternGesture(patternSelect->lastGesture, patternSelect->lastGesture == 2
                                        ? patternSelect->playingPattern : patternSelect->dragSource,
                                    patternSelect->dragTarget);
        break;
    case kLoopSelect:
        patternLength = loopSelect->selectedEntry + 1;
        patternSeam->PatternLength(patternLength);
        break;
    case kSwing:
        swing = control->getValue();
        patternSeam->Swing(swing);
        break;
    case kRandomAll:
        patternSeam->RandomFillAll();
        ApplyProtocol(drums->Protocol().TakeChanges());
        return;
    case kClearRandom:
        patternSeam->ClearRandomLayer();
        ApplyProtocol(drums->Protocol().TakeChanges());
        return;
    case kCommitRandom:
        patternSeam->CommitRandomLayer();
        ApplyProtocol(drums->Protocol().TakeChanges());
        return;
    default:
        if (tag >= kFirstGroup && tag < kFirstGroup + 3) {
            const int32_t g = tag - kFirstGroup;
            // Clicking the lit group switches it off: with group 1 active, another click on it
            // gives -1.
            group = g == group ? -1 : g;
            SelectGroup();
            patternSeam->Group(group);
        } else if (tag >= kFirstPage && tag < kFirstPage + 4) {
            page = tag - kFirstPage;
            SelectPage();
        }
        break;
    }
    // Relies on the tags from kDecay to kSwing being consecutive.
    if (tag >= kDecay && tag <= kSwing)
        control->setDirty(true);
}
