// CPlugin: one VST 2.x plug-in loaded from a DLL, in any role of the console (strip instrument,
// strip insert, send effect, master insert). Loads, checks, opens, processes and unloads it, keeps
// its texts and its automated parameters, and stores and applies its program and bank images.
#pragma once

#include "host/engine/HostCallback.h"
#include "host/engine/ParamEvent.h"
#include "host/engine/SwapList.h"
#include "sdk/vst/vst2.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

class CInstrument;

// Frames every block buffer holds.
constexpr int kPluginBufferFrames = 16384;
// Events each of the two MIDI lists holds at most.
constexpr int kPluginMaxMidiEvents = 2000;

// Role asked of Load.
enum PluginKind { kPluginKindEffect = 1, kPluginKindInstrument = 2 };

// What a load came to: Refused when it told the user why (a message box), Failed when it did not.
enum class PluginLoadResult { Loaded, Failed, Refused };

class CPlugin {
public:
    CPlugin();
    virtual ~CPlugin();
    CPlugin(const CPlugin&) = delete;
    CPlugin& operator=(const CPlugin&) = delete;

    std::atomic<uint8_t> loaded{0};
    std::atomic<uint8_t> transportChanged{1};
    // Learned or file-read parameters; the audio thread walks them (SwapList.h).
    CSwapList<CParamEvent> params;
    std::vector<VstMidiEvent> midiEvents;
    std::vector<VstMidiEvent> liveEvents;
    void* module = nullptr; // HMODULE
    AEffect* effect = nullptr;
    void* editorWindow = nullptr; // HWND of the editor frame
    void* headerDc = nullptr;     // HDC while the frame paints its header
    int headerButton = 0;
    int shownParam = -1;
    float** inputs = nullptr;
    float** outputs = nullptr;
    float** scratch = nullptr; // cleared outputs for plug-ins that only add into theirs
    char path[260] = "";
    char vendor[100] = "";
    char product[100] = "";
    char vendorVersionText[100] = "";
    char effectName[100] = "";
    char programName[300] = "";
    char fxpPath[260] = "";
    char fxbPath[260] = "";
    uint8_t isDrums = 0;
    uint8_t isLoops = 0;
    uint8_t* keptState = nullptr;
    int keptStateSize = 0;
    char shortName[100] = "";
    float* waveBegin = nullptr;
    void* waveInfos = nullptr;
    double* waveCounter = nullptr;
    int* waveNumber = nullptr;

    // Channel counts of inputs and outputs (at least 2 each once loaded).
    int inputCount = 0;
    int outputCount = 0;

    // Load, unload and drive the plug-in.
    bool Load(const char* path, int kind);
    PluginLoadResult TryLoad(const char* path, int kind);
    void Unload();
    // Unloads this wrapper's plug-in and puts in its place the one `from` holds loaded (its
    // buffers, texts and path), as a load here would have left it; `from` is left empty. Nothing
    // when `from` holds no loaded plug-in.
    void TakePlugin(CPlugin& from);
    VstIntPtr Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);
    void Process(float** in, float** out, VstInt32 frames);
    // Any index, also the drum-machine protocol's (above the parameter count).
    void SetParameter(VstInt32 index, float value);
    // A parameter value from automation, a ball, a file or a kept state: it reaches the plug-in
    // only for one of its own parameter indices and when finite.
    void SetParameterChecked(VstInt32 index, float value);
    // Programs outside the plug-in's count are ignored.
    void SetProgram(int program);

    // Editor frame (Windows only; elsewhere they do nothing).
    void OpenEditor();
    void InitEditorWindow();
    void CloseEditor();
    int ShowProgramMenu(void* ownerWindow);
    int ShowEditorMenu();
    // strip and insertNumber name the slot whose ball assignments go with the plug-in it held:
    // insert 0 or 1, -1 for the strip's instrument; a null strip for a slot no ball can reach.
    static bool SelectPlugin(CPlugin* wrapper, bool isEffect, const char* path, CInstrument* strip, int insertNumber);
    static void DropBallAssignments(CInstrument* strip, int insertNumber);
    void ShowSlotMenu(void* ownerWindow, bool isSendSlot, CInstrument* strip, int insertNumber);
    CInstrument* FindOwnerInstrument();

    // Copy and Paste of the plug-in's state.
    void StoreState();
    void RecallState();
    void SaveState() { StoreState(); }
    void RestoreState() { RecallState(); }

    // Program and bank images.
    bool BuildFxp(std::vector<uint8_t>& header, std::vector<uint8_t>& data);
    bool ReadFxp(const uint8_t* image, size_t size);
    bool WriteFxb(FILE* stream);
    bool WriteFxb(std::vector<uint8_t>& out);
    bool ReadFxb(FILE* stream, long long count);
    bool ApplyFxb(const uint8_t* image, size_t size);
    bool LoadFxpFile(const char* path);
    bool SaveFxpFile(const char* path);
    bool LoadFxbFile(const char* path);
    bool SaveFxbFile(const char* path);
    void LoadFxpDialog();
    void SaveFxpDialog();
    void LoadFxbDialog();
    void SaveFxbDialog();
    void SaveFxp();
    void WritePresetBlock(FILE* stream);
    void ReadPresetBlock(FILE* stream);

    // Automation playback.
    void PlayEvents(float time);
    void SeekEvents(float time);
    // GUI thread: commits what its parameters recorded (RecordMerge.h).
    bool BuildEventLists();
    void SetParameterScaled(int index, float value);
    // GUI thread: moves what the audio thread recorded into the recording buffers.
    void TakeRecordedReports();

    // The wrapper's editor frame is open.
    bool EditorOpen() const { return editorWindow != nullptr; }

    // Destroys the editor frame window (after the plug-in's editor was closed).
    void DestroyEditorFrame();

private:
    void ReleasePlugin();
    void FreeBuffers();
    void RefreshProgramName();
};

// A value the plug-in may be given: an index below its parameter count and a finite value.
bool PluginParameterAccepted(const AEffect* effect, VstInt32 index, float value);

// Platform side of SelectPlugin: the plug-in popup and the open dialog. 1: a path was chosen;
// 0: the popup was dismissed (empty path); -1: give up at once (cancelled dialog, unknown id).
int ChoosePluginPath(bool isEffect, char* out, size_t outSize);
void SetPluginWaitCursor(bool wait);

// Hands the plug-in's program-name query a zeroed 256-byte buffer and copies at most
// kVstMaxProgNameLen - 1 characters out of it, terminated.
void GetPluginProgramName(CPlugin* plugin, char* out, size_t outSize);

// Menu layout: the column each item of a popup starts, for items of which "first" items come
// before the programs; a column holds 24 items.
bool ProgramMenuBreakBefore(int position);

// Resolves a stored plug-in path: a leading "\" or "/" is relative to the base folder (which ends
// with a separator). False when the result does not fit.
bool ResolvePluginPath(const char* path, const char* baseFolder, char* out, size_t outSize);
// The form SelectPlugin stores: a path under the base folder loses the base folder without its
// final separator.
void MakeStoredPluginPath(const char* path, const char* baseFolder, char* out, size_t outSize);
