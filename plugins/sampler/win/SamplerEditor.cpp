/*
 * Builds the sampler's window and keeps it in step with the engine. User actions arrive in
 * valueChanged, which passes them to the effect or the engine for the selected slot. Changes from
 * other threads come through the link methods, which touch no control: they set atomic flags and
 * the sample hand-off, and idle later drains these through ApplyPending on the frame's thread. The
 * selected slot ties both paths together, and the control pointers are valid only between open and
 * close.
 */
#include "plugins/sampler/win/SamplerEditor.h"

#include "common/BoundedText.h"
#include "plugins/framework/editor/KovaFiles.h"
#include "plugins/sampler/SamplerEditorRules.h"

#include <cstring>
#include <string>

using namespace sampler;

namespace {

const CColor kGrey48{48, 48, 48, 255};
const char kProduct[] = "KOVA Sampler";

// Copy of the selection kept by SelectSlot for TagToParameter, a free function with no editor to
// ask.
std::atomic<int32_t> g_selectedSlot{0};

// The caller owns the reference returned and must call forget() once the controls have taken their
// own.
CBitmap* Bitmap(int32_t id)
{
    return new CBitmap(id);
}

// A control placed by its top-left corner, sized by its bitmap.
CRect At(CCoord x, CCoord y, CCoord w, CCoord h)
{
    return CRect(x, y, x + w, y + h);
}

// The kind serves as the control's tag and as its index in kindControls, so it must stay within
// 1..15.
struct KnobPlace {
    int32_t kind;
    CCoord x, y;
    const char* caption;
    KovaFormatter formatter;
    float centre; // bipolar when above 0
};

const KnobPlace kKnobs[] = {
    {kTune, 550, 75, "Coarse", FormatCoarseTune, 0.5f},
    {kTuneFine, 600, 75, "Fine", FormatFineTune, 0.5f},
    {kLevelVelocity, 650, 75, "Vel Level", nullptr, 0.0f},
    {kLevel, 750, 75, "Level", FormatLevelDb, 0.7686218f},
    {kPan, 800, 75, "Pan", FormatBipolar, 0.5f},
    {kTuneVelocity, 550, 143, "Vel Tune", nullptr, 0.0f},
    {kEnvTune, 600, 143, "Env Tune", FormatBipolar, 0.5f},
    {kAttack, 650, 143, "Attack", FormatAttackMs, 0.0f},
    {kDecay, 700, 143, "Decay", FormatDecayMs, 0.0f},
    {kSustain, 750, 143, "Sustain", nullptr, 0.0f},
    {kRelease, 800, 143, "Release", FormatDecayMs, 0.0f},
};

} // namespace

int32_t TagToParameter(int32_t tag)
{
    return SamplerTagToParameter(tag, g_selectedSlot.load());
}

KovaEditor::KovaEditor(KovaSamplerEffect* effect)
    : KovaEditorBase(effect, kWidth, kHeight, kGrey48), fx(effect), engine(effect->Engine())
{
    engine.SetEditorLink(this);
}

// The link is cleared first, so the engine no longer holds this editor when its controls are
// destroyed.
KovaEditor::~KovaEditor()
{
    engine.SetEditorLink(nullptr);
    close();
}

int32_t KovaEditor::MapTag(int32_t tag) const
{
    return SamplerTagToParameter(tag, selectedSlot.load());
}

// Creates the controls first, then fills them from the engine. The frame owns the views; the
// member pointers are only borrowed, and close clears them.
bool KovaEditor::open(void* parentWindow)
{
    OpenFrame(parentWindow);
    AddLogo(kLogoBitmap, 640, 10);
    // Sets the tag mapper before the frame gets the control, so its tag can be turned into a
    // parameter of the selected slot.
    auto add = [this](CControl* c) {
        if (auto* k = dynamic_cast<CKovaControl*>(c))
            k->tagMapper = this;
        frame->addView(c);
        return c;
    };
    auto pushAt = [&](const CRect& r, int32_t tag, int32_t bitmap) {
        CBitmap* bm = Bitmap(bitmap);
        auto* b = new CKovaPushButton(r, this, tag, bm);
        bm->forget();
        add(b);
        return b;
    };
    // The size comes from the bitmap, a quarter of its width by its full height, so the bitmap
    // must exist before the rectangle is made.
    auto pushCorner = [&](CCoord x, CCoord y, int32_t tag, int32_t bitmap) {
        CBitmap* bm = Bitmap(bitmap);
        auto* b = new CKovaPushButton(At(x, y, bm->getWidth() / 4, bm->getHeight()), this, tag, bm);
        bm->forget();
        add(b);
        return b;
    };
    // A switch takes the full width and half the height of its bitmap: one of 40 by 30 gives a
    // control of 40 by 15.
    auto switchAt = [&](CCoord x, CCoord y, int32_t tag, int32_t bitmap) {
        CBitmap* bm = Bitmap(bitmap);
        auto* s = new CKovaSwitch(At(x, y, bm->getWidth(), bm->getHeight() / 2), this, tag, bm);
        bm->forget();
        add(s);
        return s;
    };
    auto label = [&](const CRect& r) {
        auto* l = new CTextLabel(r, "");
        l->setBackColor(kGrey48);
        l->setFrameColor(kGrey48);
        l->setFontColor(MakeCColor(192, 192, 192));
        l->setHoriAlign(kLeftText);
        frame->addView(l);
        return l;
    };

    // The view keeps working with sampleHandOff by address, so the view must be gone before this
    // editor's members are.
    wave = static_cast<CKovaWave*>(add(new CKovaWave(CRect(16, 75, 536, 200), this, kTagWave, &sampleHandOff)));
    follow = switchAt(460, 50, kTagFollow, 20008);
    // Takes the starting state from the view, so that switch and view agree before the first
    // click.
    follow->setValue(wave->follow ? 1.0f : 0.0f);
    pushCorner(16, 50, kTagPrevious, 20104)->trigger = true;
    pushCorner(44, 50, kTagMenu, 20003)->trigger = true;
    pushCorner(96, 50, kTagNext, 20103)->trigger = true;
    fileName = label(CRect(140, 52, 440, 68));
    // These tags are the kind numbers themselves, which lets the default branch of valueChanged
    // handle them like the knobs.
    kindControls[kHold] = pushAt(CRect(550, 50, 602, 72), kHold, 20007);
    kindControls[kReverse] = pushAt(CRect(605, 50, 657, 72), kReverse, 20005);
    kindControls[kLoop] = pushAt(CRect(660, 50, 712, 72), kLoop, 20006);
    {
        CBitmap* bm = Bitmap(20023);
        rootKey = new CTextEdit(CRect(740, 50, 840, 67), this, kTagRootKey, "", bm);
        bm->forget();
        rootKey->setBackColor(kGrey48);
        rootKey->setFrameColor(kGrey48);
        rootKey->setFontColor(MakeCColor(255, 190, 90));
        rootKey->setStyle(kNoFrame);
        frame->addView(rootKey);
    }
    // One bitmap serves all the knobs, so the reference taken here is dropped only after the loop.
    CBitmap* knob = Bitmap(20000);
    for (const KnobPlace& k : kKnobs) {
        auto* c = new CKovaKnob(At(k.x, k.y, knob->getWidth(), knob->getHeight()), this, k.kind, knob, k.caption,
                                kGrey48);
        c->formatter = k.formatter;
        c->bipolar = k.centre > 0.0f;
        c->centre = k.centre;
        kindControls[k.kind] = add(c);
    }
    knob->forget();
    kindControls[kEnvLevel] = switchAt(705, 94, kEnvLevel, 20009);
    solo = switchAt(790, 9, kTagSolo, 20001);
    pushAt(CRect(10, 9, 72, 33), kTagAddSlot, 20024)->releaseAtOnce = true;
    pushAt(CRect(76, 9, 138, 33), kTagRemoveSlot, 20025)->releaseAtOnce = true;
    CBitmap* slotBitmap = Bitmap(20002);
    for (int32_t k = 0; k < kSlotCount; ++k) {
        // Buttons sit edge to edge, 29 wide: k = 0 spans 145 to 174 and k = 15 spans 580 to 609,
        // with tags 30 to 45.
        auto* b = new CKovaSwitch(CRect(145 + 29 * k, 6, 174 + 29 * k, 36), this, kTagFirstSlot + k, slotBitmap);
        FormatText(b->caption, sizeof b->caption, "%i", (int)k + 1);
        b->captionColour = MakeCColor(255, 255, 255);
        b->acceptsRightClick = true;
        b->momentary = true;
        // Stays off until UpdateSlotButtons below enables the slots in use.
        b->enabled = false;
        slotButtons[k] = static_cast<CKovaSwitch*>(add(b));
    }
    slotBitmap->forget();
    pathLine = label(CRect(10, 210, 630, 226));
    switchAt(620, 210, kTagWeb, 20004);

    // Cleared before the engine is read: a change arriving during the refresh sets its flag again
    // and is shown by idle, not lost.
    pendingKinds.store(0);
    slotsPending.store(false);
    // The selection outlives the window, and slots may have been removed meanwhile; an index no
    // longer in use falls back to the first slot.
    int32_t sel = selectedSlot.load();
    if (sel >= engine.SlotsInUse())
        sel = 0;
    SelectSlot(sel);
    slotButtons[sel]->setValue(1.0f);
    UpdateSlotButtons();
    ShowRootKey();
    RefreshSlotView();
    wave->RenderWaveform();
    // Set last, because idle uses the controls without checking each one and returns early until
    // this is true.
    isOpen.store(true);
    return true;
}

// Stops idle first, then turns solo off so that it does not outlast the window that shows it. The
// pointers are cleared before CloseFrame takes the views away.
void KovaEditor::close()
{
    isOpen.store(false);
    engine.SetSolo(false, selectedSlot.load());
    wave = nullptr;
    follow = nullptr;
    fileName = pathLine = nullptr;
    rootKey = nullptr;
    solo = nullptr;
    for (auto& c : kindControls)
        c = nullptr;
    for (auto& b : slotButtons)
        b = nullptr;
    CloseFrame();
    AEffGUIEditor::close();
}

// ---------------------------------------------------------------- the link (any thread)
void KovaEditor::BeginSampleChange()
{
    // Pairs with EndSampleChange: the sample may be replaced only between the two calls.
    sampleHandOff.BeginChange();
}

// Hands over the selected slot's sample, whichever slot was changed, or null and length 0 when it
// has none. Drawing is left to idle through renderPending, since this may run on any thread.
void KovaEditor::EndSampleChange()
{
    const SampleBuffer* b = engine.GetSlot(selectedSlot.load()).sample.load(std::memory_order_acquire);
    sampleHandOff.EndChange(b ? b->data.data() : nullptr, b ? b->length : 0, b ? b->stereo : false);
    renderPending.store(true);
}

void KovaEditor::ParameterChanged(int slot, int kind, float)
{
    // Other slots are ignored because selecting one reads all its values anew. The value itself is
    // not kept: ShowKind reads the slot later, so several changes of one kind between two idles
    // become one update. Kind 2 sets bit value 4, and kinds 0..18 fit the 32 bits.
    if (slot == selectedSlot.load() && kind >= 0 && kind < kKindCount)
        pendingKinds.fetch_or(1u << kind, std::memory_order_release);
}

// ---------------------------------------------------------------- GUI thread
void KovaEditor::InstallSample()
{
    // The callback looks up the sample when TryInstall runs it, so it sees the slot's current
    // buffer and not one fetched earlier.
    const bool installed = sampleHandOff.TryInstall([this](const int16_t*& data, int32_t& length, bool& stereo) {
        const SampleBuffer* b = engine.GetSlot(selectedSlot.load()).sample.load(std::memory_order_acquire);
        data = b ? b->data.data() : nullptr;
        length = b ? b->length : 0;
        stereo = b ? b->stereo : false;
    });
    // A refused install is not waited for; the flag makes ApplyPending try again at the next idle.
    installPending.store(!installed);
    if (installed && wave)
        wave->RenderWaveform();
}

// Shows one kind of the selected slot from the engine's value. Kind 0 has no control, so
// KindControl gives null and nothing happens.
void KovaEditor::ShowKind(int32_t kind)
{
    const Slot& s = engine.GetSlot(selectedSlot.load());
    // The view takes both markers together, so a change of either end sends the pair.
    if (kind == kWaveBegin || kind == kWaveEnd) {
        wave->SetMarkers(s.Value(kWaveBegin), s.Value(kWaveEnd));
        return;
    }
    if (kind == kRootKey) {
        ShowRootKey();
        return;
    }
    if (CControl* c = KindControl(kind))
        c->setValue(s.Value(kind));
}

// Writes the stored key as a note name. Called after an edit too, it replaces text that was not a
// note with the key still in force.
void KovaEditor::ShowRootKey()
{
    if (!rootKey)
        return;
    char text[8];
    FormatNoteName((int)engine.GetSlot(selectedSlot.load()).Value(kRootKey), text, sizeof text);
    rootKey->setText(text);
    rootKey->setDirty(true);
}

// Reloads everything shown for the selected slot, and does nothing while no window exists. It
// leaves the slot buttons alone; UpdateSlotButtons does those.
void KovaEditor::RefreshSlotView()
{
    if (!frame)
        return;
    const int32_t sel = selectedSlot.load();
    const Slot& s = engine.GetSlot(sel);
    // Only kinds 1..15 have an entry in kindControls; the two range ends and the root key are
    // shown separately below.
    for (int32_t k = 1; k < 16; ++k)
        ShowKind(k);
    wave->SetMarkers(s.Value(kWaveBegin), s.Value(kWaveEnd));
    InstallSample();
    char name[kKovaPathFieldSize], path[kKovaPathFieldSize];
    engine.GetSlotPath(sel, path, sizeof path);
    GetFileBaseName(path, name, sizeof name);
    fileName->setText(name);
    fileName->setDirty(true);
    pathLine->setText(path);
    pathLine->setDirty(true);
    ShowRootKey();
    solo->setValue(engine.Solo() ? 1.0f : 0.0f);
}

// Needs an open window, because the buttons are used without a null check. Setting every button,
// not just the new one, keeps a single slot lit.
void KovaEditor::UpdateSlotButtons()
{
    const int32_t inUse = engine.SlotsInUse();
    for (int32_t k = 0; k < kSlotCount; ++k) {
        slotButtons[k]->enabled = k < inUse;
        slotButtons[k]->setValue(k == selectedSlot.load() ? 1.0f : 0.0f);
        slotButtons[k]->setDirty(true);
    }
}

// Each exchange clears its flag before the work starts, so a change made meanwhile is kept for the
// next idle. Slots come first, since they can move the selection that the later steps read.
void KovaEditor::ApplyPending()
{
    if (slotsPending.exchange(false)) {
        if (selectedSlot.load() >= engine.SlotsInUse())
            SelectSlot(0);
        UpdateSlotButtons();
        RefreshSlotView();
    }
    // The acquire pairs with the release in ParameterChanged, so whatever was written before the
    // bit was set is visible here.
    uint32_t kinds = pendingKinds.exchange(0, std::memory_order_acquire);
    for (int32_t k = 0; kinds && k < kKindCount; ++k)
        if (kinds & (1u << k))
            ShowKind(k);
    if (installPending.load())
        InstallSample();
    if (renderPending.exchange(false))
        wave->RenderWaveform();
}

void KovaEditor::idle()
{
    if (!frame || !OnFrameThread() || !isOpen.load())
        return;
    ApplyPending();
    wave->SetPlayCursor(engine.PlayCursor(selectedSlot.load()));
    for (int32_t v = 0; v < kVoiceCount; ++v) {
        Voice& voice = engine.GetVoice(v);
        // Taking the event and leaving -1 handles it once. Only the latest event of a voice
        // survives between two idles; 1 shows the button pressed, another value from 0 up shows it
        // released.
        const int32_t light = voice.lightEvent.exchange(-1);
        if (light < 0 || voice.slot < 0 || voice.slot >= kSlotCount)
            continue;
        slotButtons[voice.slot]->pressedLook = light == 1;
        slotButtons[voice.slot]->setDirty(true);
    }
    FrameIdle();
}

// Parameters run slot by slot, kKindCount apart: slot 2 with kind kPan gives 2 * 19 + 2 = 40. The
// automated call also tells the host, so its recording and display can follow.
void KovaEditor::Automate(int32_t kind, float value)
{
    fx->setParameterAutomated(selectedSlot.load() * kKindCount + kind, value);
}

// Changes the selection but draws nothing; callers follow it with UpdateSlotButtons and
// RefreshSlotView.
void KovaEditor::SelectSlot(int32_t slot)
{
    selectedSlot.store(slot);
    g_selectedSlot.store(slot);
    // Browsing starts from the slot's own file.
    char path[kKovaPathFieldSize];
    engine.GetSlotPath(slot, path, sizeof path);
    // Resolved against the engine's base folder because Browse compares filePath with full paths
    // in the sample folder.
    ResolveSamplePath(path, engine.BaseFolder(), filePath, sizeof filePath);
}

// The checks all come before the first change, so a null, overlong or unloadable path leaves the
// slot as it was.
bool KovaEditor::SetSlotFile(const char* path)
{
    if (!path || std::strlen(path) >= kKovaPathFieldSize || !engine.SampleFileLoads(path))
        return false;
    const int32_t sel = selectedSlot.load();
    CopyText(filePath, path);
    engine.SetSlotPath(sel, path);
    // A new file starts with its full range, since the old begin and end belonged to another
    // sample.
    fx->setParameter(sel * kKindCount + kWaveBegin, 0.0f);
    fx->setParameter(sel * kKindCount + kWaveEnd, 1.0f);
    RefreshSlotView();
    wave->RenderWaveform();
    return true;
}

// Takes a bare file name from the folder in the settings. Zoom and host are touched only after the
// slot has accepted the file, so a failed load leaves the view as it was.
void KovaEditor::TakeFolderFile(const char* name)
{
    char folder[kKovaDialogPathSize];
    ReadSetting(folder, sizeof folder, "WaveDir", kProduct);
    const std::string path = std::string(folder) + "\\" + name;
    if (path.size() >= kKovaPathFieldSize)
        return;
    if (!SetSlotFile(path.c_str()))
        return;
    wave->ResetZoom();
    Automate(kWave, 0.0f);
}

// Offers load, save and the files of the sample folder, with the slot's own file name passed as
// the checked entry. Without a folder in the settings the list is empty.
void KovaEditor::SampleMenu()
{
    char folder[kKovaDialogPathSize], checked[kKovaDialogPathSize];
    ReadSetting(folder, sizeof folder, "WaveDir", kProduct);
    const std::vector<std::string> names = folder[0] ? ScanSampleFolder(folder) : std::vector<std::string>();
    char slotPath[kKovaPathFieldSize];
    engine.GetSlotPath(selectedSlot.load(), slotPath, sizeof slotPath);
    GetFileName(slotPath, checked, sizeof checked);
    const int command = KovaSampleMenu(frame ? frame->getSystemWindow() : nullptr, "Save As ...", names, checked);
    if (command == kKovaMenuLoad) {
        wave->ResetZoom();
        KovaWaitCursor wait;
        if (ChooseSampleFile(selectedSlot.load()))
            Automate(kWave, 0.0f);
    } else if (command == kKovaMenuSave) {
        char path[kKovaDialogPathSize];
        if (SaveWaveDialog(path, sizeof path)) {
            KovaWaitCursor wait;
            engine.RenderSlotToWav(selectedSlot.load(), path);
        }
    } else if (command >= 1 && (size_t)command <= names.size()) {
        TakeFolderFile(names[(size_t)command - 1].c_str());
    }
}

// Steps from filePath to a neighbouring file in the folder. A negative index means there is none
// to take, and the slot stays unchanged.
void KovaEditor::Browse(bool next)
{
    char folder[kKovaDialogPathSize];
    ReadSetting(folder, sizeof folder, "WaveDir", kProduct);
    if (!folder[0])
        return;
    const std::vector<std::string> names = ScanSampleFolder(folder);
    const std::string prefix = std::string(folder) + "\\";
    const int i = BrowseSampleIndex(names, prefix.c_str(), filePath, next);
    if (i >= 0)
        TakeFolderFile(names[(size_t)i].c_str());
}

bool KovaEditor::ChooseSampleFile(int32_t)
{
    static const char* const kFilters[] = {"MP3 Files (*.mp3)", "*.mp3", "Wave Files (*.wav)", "*.wav",
                                           "All Files (*.*)", "*.*"};
    char folder[kKovaDialogPathSize], ext[kKovaDialogPathSize], path[kKovaDialogPathSize];
    ReadSetting(folder, sizeof folder, "WaveDir", kProduct);
    ReadSetting(ext, sizeof ext, "WaveExt", kProduct);
    // Filters count from 1 in the order of kFilters; a missing or unknown setting selects 3, all
    // files.
    const int first = std::strcmp(ext, "*.mp3") == 0 ? 1 : std::strcmp(ext, "*.wav") == 0 ? 2 : 3;
    int chosen = first;
    // The limit is the path field's size, not the larger buffer's, so that SetSlotFile does not
    // refuse the choice for its length.
    if (!KovaChooseFile(kFilters, 3, first, folder, path, kKovaPathFieldSize, &chosen))
        return false;
    // Folder and filter are stored before the load is tried, so the next dialog opens there even
    // when this file is refused.
    WriteSetting(FolderOfPath(path).c_str(), "WaveDir", kProduct);
    WriteSetting(chosen == 1 ? "*.mp3" : chosen == 2 ? "*.wav" : "*.*", "WaveExt", kProduct);
    return SetSlotFile(path);
}

// False when no file was chosen; the remembered folder then stays as it was.
bool KovaEditor::SaveWaveDialog(char* path, size_t cap)
{
    char folder[kKovaDialogPathSize];
    ReadSetting(folder, sizeof folder, "WaveDir", kProduct);
    if (!KovaChooseSaveWave(folder, path, cap))
        return false;
    WriteSetting(FolderOfPath(path).c_str(), "WaveDir", kProduct);
    return true;
}

// The first press on another slot only selects it. On the selected slot, holding the button plays
// the root key on voice 0 at velocity 127, and letting go releases that voice.
void KovaEditor::SlotButton(int32_t slot, CKovaSwitch* button)
{
    if (button->rightClicked || slot >= engine.SlotsInUse())
        return;
    if (slot != selectedSlot.load()) {
        SelectSlot(slot);
    } else if (button->held) {
        engine.StartVoice(0, slot, (int32_t)engine.GetSlot(slot).Value(kRootKey), 127);
        button->pressedLook = true;
    } else {
        engine.ReleaseVoice(0);
        button->pressedLook = false;
    }
    UpdateSlotButtons();
    // Passes the same on or off state again so that solo follows the selection to the new slot.
    engine.SetSolo(engine.Solo(), selectedSlot.load());
    RefreshSlotView();
}

// Slot buttons leave early, as SlotButton redraws them itself. Tags 1..15 equal kinds and fall to
// the default branch; tag 0 is the menu, not kind 0.
void KovaEditor::valueChanged(CDrawContext*, CControl* control)
{
    if (!frame)
        return;
    const int32_t tag = control->getTag();
    const int32_t sel = selectedSlot.load();
    if (tag >= kTagFirstSlot && tag < kTagFirstSlot + kSlotCount) {
        SlotButton(tag - kTagFirstSlot, static_cast<CKovaSwitch*>(control));
        return;
    }
    switch (tag) {
    case kTagMenu:
        SampleMenu();
        return;
    case kTagNext:
    case kTagPrevious:
        Browse(tag == kTagNext);
        return;
    case kTagWave:
        // Both ends are sent whichever marker moved, as the control reports only that the view
        // changed.
        Automate(kWaveBegin, wave->Begin());
        Automate(kWaveEnd, wave->End());
        break;
    case kTagFollow:
        wave->follow = control->getValue() != 0.0f;
        wave->setDirty(true);
        break;
    case kTagSolo:
        engine.SetSolo(control->getValue() != 0.0f, sel);
        break;
    case kTagRootKey: {
        const int note = ParseNoteName(rootKey->getText());
        // A negative result means the text is no note; nothing is sent then, and ShowRootKey
        // restores the old name.
        if (note >= 0)
            Automate(kRootKey, (float)note);
        ShowRootKey();
        break;
    }
    case kTagAddSlot:
    case kTagRemoveSlot: {
        int32_t next = sel;
        if (tag == kTagAddSlot) {
            next = AddSlotAndSelect(engine, sel);
        } else {
            bool removed = false;
            next = RemoveSlotAndSelect(engine, sel, removed);
            // Sent for the slot number that was removed, not for the one selected next.
            if (removed)
                fx->setParameterAutomated(sel * kKindCount + kWave, 0.0f);
        }
        SelectSlot(next);
        // The refresh below already covers this change, so idle need not repeat it. Clearing comes
        // first so that a later change still counts.
        slotsPending.store(false);
        UpdateSlotButtons();
        RefreshSlotView();
        break;
    }
    case kTagWeb:
        char web[260];
        KovaOpenWebPage(KovaWebAddress(web, sizeof web));
        // The switch works as a button here, so it is put back to off once the page has been
        // requested.
        control->setValue(0.0f);
        break;
    default:
        if (tag >= 1 && tag <= 15)
            Automate(tag, control->getValue());
        break;
    }
    control->setDirty(true);
}

// ================================================================= the effect with its editor
KovaSamplerWithEditor::KovaSamplerWithEditor(audioMasterCallback host, SamplerHost* platform)
    : KovaSamplerEffect(host, platform)
{
    new KovaEditor(this); // registers itself
}

KovaSamplerWithEditor::~KovaSamplerWithEditor()
{
    // The editor goes while the engine it shows is still whole, and after the loader thread:
    // no load hands a sample to it while it goes.
    Engine().StopLoader();
    AEffEditor* e = editor;
    // Cleared before the delete so that nothing reaches the dying editor through the effect, and
    // so that the base destructor does not delete it again.
    editor = nullptr;
    delete e;
}
