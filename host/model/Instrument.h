// One console strip: its plug-in, 16 patterns, playlist lane, mixer values, MIDI input settings,
// arpeggiator values, balls, presets and mix and MIDI parameters.
//
// The strip's controls and drawing are added to this class by the console; here are its data,
// its defaults, its reset and what the clock calls.
//
// Threads: the audio thread reads the fields directly. playList and balls follow the shared-list
// scheme (host/engine/SwapList.h); replacing patterns, wrappers or the whole strip happens under
// the render hold-off (CRenderHoldOff).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/engine/HeldKeys.h"
#include "host/controls/Control.h"
#include "host/engine/Mixer.h"
#include "host/engine/ParamEvent.h"
#include "host/engine/SwapList.h"
#include "host/model/Records.h"

class CPlugin;
class CInstrumentFileCheck;
class CFaderCtrl;
class CKnobCtrl;
class CSwitchCtrl;
class CSwitchFaderCtrl;
class CScrollbarCtrl;
class CStepLedCtrl;
class CPatternSelCtrl;
class CKeyboardExCtrl;
class CCreatorCtrl;
class CFilterCtrl;
class CSelectorCtrl;
class CWaveCtrl;

class CInstrument : public CControl {
public:
    // presetSlots: the preset slots the main window has now (one empty preset each). The strip
    // is built with its child controls in the host window (none in tests and offline use).
    explicit CInstrument(int32_t presetSlots = 0);
    CInstrument(HWND hostWnd, CControl* owner, HDC backDC, int32_t presetSlots);
    ~CInstrument() override;
    CInstrument(const CInstrument&) = delete;
    CInstrument& operator=(const CInstrument&) = delete;

    void Reset();
    // pluginParams false leaves the per-pattern automation of the plug-in's parameters to the
    // caller (a block reader that knows which of them it filled).
    void ResetPatterns(bool pluginParams = true);
    // Held while the strip replaces, resets or frees its patterns or parameter lists: the editors
    // on the strip end their gestures before, and bind again after the outermost change.
    class CPatternChange {
    public:
        explicit CPatternChange(CInstrument* s);
        ~CPatternChange();
        CPatternChange(const CPatternChange&) = delete;
        CPatternChange& operator=(const CPatternChange&) = delete;

    private:
        CInstrument* strip;
    };
    // Frees the patterns, the three wrappers, the playlist and the parameters (the strip is
    // being removed; its callers hold the render off).
    void DeleteChildren();

    // Empties both lists (deleting their records), then makes the 24 mix and 4 MIDI parameters.
    static void CreateMixParams(std::vector<CParamEvent*>& mix, std::vector<CParamEvent*>& midi);
    void SetMixParam(int32_t n, float value);
    void SetMixParamNormalized(int32_t n, float v);
    // Commit and cursor reset when the strip's playing pattern starts.
    void PrepareEvents();
    void SeekEvents(float time);
    // Song-level playback of the mix parameters up to time (audio thread).
    void PlayEvents(float time);
    // Commits the recorded automation of the mix and MIDI parameters; true when a list changed.
    bool BuildEventLists();
    // Recomputes EQ band 0, 1 or 2 from eqFreq, eqQ and eqGain: on the rendering thread straight
    // into eqBands, elsewhere through eqChangeQueue (a change is dropped while 100 wait).
    void UpdateEqBand(int32_t band);
    // The render takes the waiting EQ changes over (rendering thread).
    void TakeEqChanges();
    // A level, pan or mute move of the strip's own control: the parameter is touched and, while
    // automation is recorded, a point at the play position is kept for the next commit.
    void RecordMixMove(int32_t n, float value);

    // Change callbacks of the level fader, pan knob, mute switch and EQ curve.
    static void OnLevelChange(CControl* c);
    static void OnPanChange(CControl* c);
    static void OnMuteChange(CControl* c);
    static void OnEqChange(CControl* c);
    // Solo switch: exclusive solo, or cumulative with the setting "Settings"/"SoloCumulMode" 1.
    static void OnSoloButton(CControl* c);
    // Crossfade A and B switches: at most one side is on.
    static void OnCrossfadeButton(CControl* c);
    // EQ ON switch, insert and send slots: the strip's effect controls are brought up to date.
    static void OnEffectSwitch(CControl* c);
    // Places the EQ ON switch and the effect slots with their captions, or hides them on a strip
    // narrower than 1210 pixels.
    void UpdateEffectControls();
    // The arpeggiator button shows only with the on-screen keyboard, lit while the arpeggiator is on.
    void SyncArpKeyboardSwitches();
    // The title button shows the strip's title (its caption and the text its rename dialog offers).
    void UpdateTitleButton();
    // The open editor frame of the strip's plug-in names the strip and its program.
    void UpdatePluginWindowTitle();
    // The solo rule over the console after `changed` switched its solo.
    static void ApplySolo(const std::vector<CInstrument*>& strips, CInstrument* changed, bool cumulative);

    // ---- documents (InstrumentWrite.cpp, InstrumentRead.cpp, InstrumentFile.cpp)
    // Appends the strip's block to out (binary); withPresets adds the preset records (projects
    // and Save). False when a write failed.
    bool Write(FILE* out, bool withPresets);
    // Reads one block from in (binary) into this strip; the caller holds the render off. loaded:
    // the plug-in the block's PLUGIN record names, loaded already into a wrapper of its own, which
    // the strip's wrapper takes at that record.
    void Read(FILE* in, CPlugin* loaded = nullptr);
    // Loads an instrument file into the strip (render held off meanwhile); false when it could
    // not be opened or was refused, and then the strip is as it was: its plug-in is loaded before
    // the strip changes (CInstrumentFileCheck). A file cut short loads only when the user agrees
    // (asked unless the caller has asked already). SaveFile writes one through a temporary file;
    // false when it failed.
    bool LoadFile(const char* path, bool askWhenIncomplete = true);
    void LoadFile(CInstrumentFileCheck& file);
    bool SaveFile(const char* path, bool withPresets);
    void LoadDialog();
    void SaveAsDialog();
    void Save();
    // The strip's plug-in did not load from the path it names: the strip is read and written like
    // any other, and the plug-in's own records are kept for it. keptPlugin holds its bank block as
    // read (written back raw) and the product its pattern block names.
    bool PluginMissing() const;
    struct KeptPlugin {
        std::string bank;
        std::string product;
        bool events = false; // the block held the plug-in's automation block
    };
    KeptPlugin keptPlugin;
    // "Select Plugin": the user picks a plug-in for the strip. A strip whose plug-in was missing
    // keeps its content (automated parameters, balls, title) and the new plug-in is offered the
    // kept bank, as a load of the song would. path: the library chosen already (else the user
    // is asked). False when nothing loaded.
    bool SelectStripPlugin(const char* path = nullptr);
    // The records of an insert whose plug-in did not load, as read, and the path they belong to:
    // written back while the insert still names that path and holds no plug-in.
    struct KeptInsert {
        std::string path;
        std::string blocks;
    };
    KeptInsert keptInserts[2];
    bool InsertKept(int k) const;

    // ---- patterns as the pattern selector changes them
    // Selects pattern n (0..15) for editing and schedules it for playing.
    void SelectPattern(int32_t n);
    // Keeps mode n (0 LOOP, 1 CHAIN, 2 RAND) and clears the two others; the selector follows.
    void KeepPatternMode(int32_t n);
    // Exactly mode n on (n outside 0..2: all three off); the selector follows.
    void SetPatternMode(int32_t n);
    // Copies pattern from onto pattern to, notes and per-pattern automation (both 0..15).
    void CopyPattern(int32_t from, int32_t to);
    // The whole state of the selected pattern to a drum-machine plug-in (DrumStepProtocol.h).
    void SendPatternToDrums();
    // The keyboard's range marks follow the MIDI key range; the keyboard is redrawn.
    void RefreshKeyboard();
    // Key callback of the on-screen keyboard: key-range learn, or the held keys.
    static void OnKeyboardNote(CKeyboardExCtrl* keyboard, int key, int release);
    static void OnKeyboardScroll(CControl* c);
    static void OnPatternSelected(CInstrument* strip);
    static void OnProgramSelect(CControl* c);
    // Points the controls' strip actions at the strips.
    static void RegisterStripActions();

    // ---- callbacks of the strip's buttons (StripCallbacks.cpp)
    static void OnEditorButton(CControl* c);
    static void OnPianoRollButton(CControl* c);
    static void OnArpeggiatorButton(CControl* c);
    static void OnKeyboardButton(CControl* c);
    static void OnLoadInstrumentButton(CControl* c);
    static void OnProgramMenu(CControl* c);
    static void OnSendSlotMenu(CControl* c);
    static void OnInsertSlotMenu(CControl* c);
    // Title button after its value entry: the title, cut at the fields' sizes.
    static void OnRename(CControl* c, const char* text);
    // The drum machines learn the send names; the effect controls follow.
    void Select();
    // The song grows to hold the strip's playlist lane.
    void UpdateSongLength();
    // The loop player rewinds the current pattern's wave (Stop).
    void ResetLoopPosition();
    // The strip's 16x16 icon: skin bitmap 230 + iconIndex, or the strip number (platform side).
    void UpdateIcon();
    // After a document, plug-in or menu change of the strip: redraw, select, and the tool windows
    // that show the strip follow.
    void FinishStripChange();

    // ---- the strip menu (StripMenu.cpp; the popup itself is the platform's)
    enum MenuCommand {
        kMenuReset = 1, kMenuLoadInstrument = 2, kMenuSaveInstrument = 3,
        kMenuLoopCreatorFirst = 16, kMenuLoopCreatorLast = 32,
        kMenuInstrumentFileBase = 32, kMenuInstrumentFileLast = 4095,
        kMenuSelectPlugin = 4096,
        kMenuLoadPattern = 8192, kMenuSavePattern = 8193, kMenuPatternFileBase = 8194, kMenuPatternFileLast = 16383,
        kMenuMoveUp = 16384, kMenuMoveDown = 16385, kMenuRemove = 16386,
    };
    // Menu button: builds the popup, tracks it and runs the command.
    static void OnMenuButton(CControl* c);
    // Runs a chosen command; the file lists are those the popup was built with.
    void RunMenuCommand(int id, const std::vector<std::string>& instrumentFiles,
                        const std::vector<std::string>& patternFiles);
    // Place of the strip in the console (-1 when it is not there) and the console's size.
    int ConsoleIndex() const;
    // Loads a pattern file into the strip (render held off); false when it could not be read.
    bool LoadPatternFileIntoStrip(const char* path);

    // ---- presets and balls (StripPresets.cpp)
    void StorePreset(CPreset* p);
    void RecallPreset(CPreset* p);
    // The strip's controls after a recall (the preset selection refreshes every recalled strip).
    void RefreshAfterRecall();
    // Maps ball number `ball` (or the ball itself) onto its assigned parameters.
    void ApplyBall(int32_t ball);
    void ApplyBall(const CBall& ball);
    static void OnBallMove(CControl* pad);
    // Texts of the insert assignments of the balls (the insert's names with " (INSERT n)").
    void BuildParamNames(std::vector<CBall*> list);

    // Takes the strip out of the song (the caller holds the render off).
    void Remove();
    // Paints the strip; Refresh lays its children out (every move of the strip ends with it).
    void Draw() override;
    void OnMove() override { Refresh(); }
    void Refresh();
    // The level and pan readouts take the values the strip holds, and are redrawn.
    void ShowMixReadouts();

private:
    // The child controls (constructor) and their removal (DeleteChildren keeps the menu button,
    // in whose callback the strip menu removes the strip).
    void CreateChildControls();
    void DeleteChildControls();
    // Fills the strip and draws its edge lines into the back buffer (platform side).
    void PaintStrip();
    // Destroys the icon (platform side).
    void ReleaseIcon();

public:

    // The pattern numbered n, or null when n is not 0..15.
    CPattern* PatternAt(int32_t n) const { return n >= 0 && n < kPatternCount ? patterns[n] : nullptr; }
    bool HasPatternMode() const { return loopMode != 0.0f || chainMode != 0.0f || randomMode != 0.0f; }

    uint32_t backgroundColour = 0x303030;
    CPattern* patterns[kPatternCount] = {};
    int32_t patternChanges = 0; // depth of CPatternChange
    CPattern* previewPattern = nullptr;
    char filePath[260] = "";
    uint8_t ready = 0;
    // The pattern switch: the GUI thread and the clock both write these four (and restartStep
    // below). Every access is sequentially consistent, so each thread sees the other's writes in
    // the order they were made (a queued pattern before the restart that plays it).
    std::atomic<int32_t> playingPattern{0};
    std::atomic<int32_t> selectedPattern{0};
    std::atomic<int32_t> queuedPattern{-1};
    int32_t shownSelectedPattern = -1;
    int32_t shownPlayingPattern = -1;
    int32_t shownStep = -1;
    int32_t blinkPhase = 0;
    int32_t chainFlags[kPatternCount] = {};
    int32_t stepNumber = 64;
    int32_t iconIndex = -1;
    // The strip's icon (HICON; null until UpdateIcon made one).
    void* icon = nullptr;
    CSwapList<CPlayListBlock> playList;
    int32_t playListCursor = -1;
    int32_t midiInChannel = 0;
    int32_t midiKeyFrom = 0;
    int32_t midiKeyTo = 127;
    int32_t midiTranspose = 0;
    int32_t midiPitchBend = 1;
    int32_t midiModWheel = 1;
    int32_t midiAfterTouch = 1;
    int32_t midiProgramChange = 1;
    int32_t keyRangeLearn = -1;
    std::atomic<int32_t> ballRedrawPending{0};
    CPlugin* plugin = nullptr;
    CPlugin* inserts[2] = {nullptr, nullptr};
    char title[300] = "";
    uint32_t colour = 0;
    float level = 73.67f;
    float pan = 0.0f;
    float mute = 0.0f;
    float solo = 0.0f;
    float mutedBySolo = 0.0f;
    float vu = 0.0f;
    float insertOn[2] = {};
    float sendOn[4] = {};
    float sendLevel[4] = {};
    float eqOn = 0.0f;
    float eqFreq[3] = {0.240767598f, 0.481535196f, 0.688931108f};
    float eqQ[3] = {0.707f, 0.707f, 0.707f};
    float eqGain[3] = {};
    float gainSmooth[2] = {};
    float sendGainSmooth[4] = {};
    float crossfadeA = 0.0f;
    float crossfadeB = 0.0f;
    float synchro = 0.0f;
    std::atomic<int32_t> currentStep{-1}; // the clock's step; read by the pattern switch above
    std::atomic<int32_t> restartStep{-1}; // part of the pattern switch above
    float editorWindowOn = 0.0f;
    float pianoRollWindowOn = 0.0f;
    float keyboardOn = 0.0f;
    float arpeggiatorWindowOn = 0.0f;
    float loopMode = 1.0f;
    float chainMode = 0.0f;
    float randomMode = 0.0f;
    float swing = 0.0f;
    uint8_t restartPending = 0;
    std::atomic<uint8_t> keyboardRedrawPending{0};
    // Mix parameters whose strip value SetMixParam changed since the timer last refreshed the
    // controls: bit n for parameter n. Written by either thread, taken by the timer (exchange 0).
    std::atomic<uint32_t> touchedMixParams{0};
    std::atomic<uint8_t> ballMoved{0};
    std::vector<CParamEvent*> mixParams;
    std::vector<CParamEvent*> midiParams;
    int32_t eventEditorSongMixParam = -1;
    int32_t eventEditorMidiParam = -1;
    int32_t eventEditorMixParam = -1;
    std::vector<CPreset*> presets;
    CSwapList<CBall> balls;
    float arpOn = 0.0f;
    float arpMode = 0.0f;
    float arpHole = 0.0f;
    float arpExt = 0.0f;
    float arpExtMode = 0.0f;
    float arpVelocity = 0.0f;
    float arpInterval = 0.0f;
    float arpGateTime = 0.0f;
    float arpTempo = 0.0f;
    int32_t arpCountdown = 0;
    int32_t arpNoteIndex = 0;
    int32_t arpExtStep = 0;
    int32_t arpRepeat = 0;
    int32_t arpDirection = 1;
    // ---- the mixer's live state and hand-offs
    // Live filter state of the three bands (rendering thread only).
    CEqBand eqBands[3];
    // New band coefficients from the GUI thread, taken over by the render; at most 100 wait.
    CHandoffQueue<CEqBand, 100> eqChangeQueue;
    // Pattern passes of automation recording (RecordMerge.h): one ends at each (re)start of the
    // strip's pattern.
    std::atomic<uint32_t> patternPass{0};

    // ---- child controls, in the order the constructor makes them. Controls whose classes come
    // later stay null until then; each has its one place in CreateChildControls.
    CFaderCtrl* levelFader = nullptr;
    CKnobCtrl* panKnob = nullptr;
    CSwitchCtrl* muteSwitch = nullptr;
    CSwitchCtrl* soloSwitch = nullptr;
    CControl* vuMeter = nullptr; // CVuCtrl
    CSwitchCtrl* menuSwitch = nullptr;
    CSwitchCtrl* editorSwitch = nullptr;
    CSwitchCtrl* pianoRollSwitch = nullptr;
    CSwitchCtrl* arpeggiatorSwitch = nullptr;
    CSwitchCtrl* keyboardSwitch = nullptr;
    CSwitchCtrl* titleButton = nullptr;
    CStepLedCtrl* stepLeds = nullptr;
    CSwitchCtrl* loadButton = nullptr;
    CPatternSelCtrl* patternSelector = nullptr;
    CSwitchCtrl* crossfadeASwitch = nullptr;
    CSwitchCtrl* crossfadeBSwitch = nullptr;
    CSwitchCtrl* synchroSwitch = nullptr;
    CKeyboardExCtrl* keyboard = nullptr;
    CScrollbarCtrl* keyboardScroll = nullptr;
    CCreatorCtrl* ballPad = nullptr;
    CFilterCtrl* eqCurve = nullptr;
    CSwitchCtrl* eqOnSwitch = nullptr;
    CSwitchFaderCtrl* insertSlots[2] = {nullptr, nullptr};
    CSwitchFaderCtrl* sendSlots[4] = {nullptr, nullptr, nullptr, nullptr};
    CSelectorCtrl* programSelector = nullptr;
    CWaveCtrl* waveView = nullptr;
    // The band the EQ curve reports as dragged (the curve control sets it; -1 none).
    int32_t draggedEqBand = -1;

    // Scroll position of the on-screen keyboard in pixels, as documents store it.
    int32_t keyboardPosition = 0;

    // The keys held on the on-screen keyboard (MIDI input, the keyboard, the arpeggiator).
    CHeldKeys heldKeys;

    // Notes the GUI plays on the strip's plug-in (the on-screen keyboard, the note-offs of a
    // restarted arpeggiator): the GUI queues them, the next block sends them; the GUI never holds
    // the render off for them. False when the queue is full (the note is dropped).
    bool QueueGuiNote(uint8_t status, uint8_t key, uint8_t velocity, uint32_t receiveTime);
    // The thread that renders: the queued notes go to the plug-in's live list.
    void SendGuiNotes();
    struct GuiNote {
        uint8_t status = 0, key = 0, velocity = 0;
        uint32_t receiveTime = 0;
    };
    CHandoffQueue<GuiNote, 256> guiNotes;
};
