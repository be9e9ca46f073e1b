// The platform-free part of CPlugin: loading through the library loader, opening, processing,
// programs and the kept state.
#include "host/engine/Plugin.h"
#include "host/model/PluginTrust.h"

#include "common/BoundedText.h"
#include "host/engine/Audio.h"
#include "host/engine/Globals.h"
#include "host/engine/HostCallback.h"
#include "host/engine/HostShell.h"
#include "host/engine/ParamEvent.h"
#include "host/engine/PluginLibrary.h"
#include "host/model/Instrument.h"
#include "host/model/Records.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// A plug-in that reports more channels than this is not loaded: its buffers are sized from
// the counts it reports, and it writes that many.
constexpr int kMaxChannels = 256;

// Gives at least a stereo pair, since callers work with two channels: reports of 0, 1 or a
// negative number become 2, and 6 stays 6.
int ChannelCount(int reported)
{
    return reported < 2 ? 2 : reported;
}

// The samples start at zero. The same count must be given to FreeChannels, as the array does not
// carry its length.
float** AllocChannels(int count)
{
    float** channels = new float*[(size_t)count];
    for (int c = 0; c < count; ++c)
        channels[c] = new float[kPluginBufferFrames]();
    return channels;
}

void FreeChannels(float**& channels, int count)
{
    if (!channels)
        return;
    for (int c = 0; c < count; ++c)
        delete[] channels[c];
    delete[] channels;
    // The caller's pointer is cleared through the reference, so a second call finds nothing to
    // free.
    channels = nullptr;
}

// A text the plug-in writes: a zeroed 256-byte buffer, copied bounded into the field.
template <size_t N>
void AskText(CPlugin* p, VstInt32 opcode, char (&field)[N])
{
    char buffer[kVstHostStringBuffer] = {};
    p->Dispatch(opcode, 0, 0, buffer, 0.0f);
    // A plug-in may fill the whole buffer without a terminator; the last byte is forced to 0
    // before the text is read.
    buffer[sizeof buffer - 1] = 0;
    CopyText(field, buffer);
}

struct ShortNameEntry {
    const char* product;
    const char* shortName;
};

const ShortNameEntry kShortNames[] = {
    {"KOVA chorus", "Chorus"}, {"KOVA reverb", "Reverb"},       {"KOVA delay", "Delay"},
    {"KOVA compressor", "Limiter"}, {"KOVA flanger", "Flanger"},
};

} // namespace

CPlugin::CPlugin()
{
    midiEvents.reserve(kPluginMaxMidiEvents);
    liveEvents.reserve(kPluginMaxMidiEvents);
}

// Frees what the wrapper itself holds. Closing the effect and its library is the work of Unload.
CPlugin::~CPlugin()
{
    if (editorWindow)
        DestroyEditorFrame();
    FreeBuffers();
    delete[] keptState;
}

void CPlugin::FreeBuffers()
{
    FreeChannels(inputs, inputCount);
    FreeChannels(outputs, outputCount);
    // scratch is allocated with outputCount as well, so the counts may be zeroed only after all
    // three are freed.
    FreeChannels(scratch, outputCount);
    inputCount = outputCount = 0;
}

// A path with a leading separator is taken as relative to the base folder: "/app/" and "/fx/a.so"
// give "/app/fx/a.so". Other paths are copied unchanged. On failure out is an empty text, if there
// is room for one.
bool ResolvePluginPath(const char* path, const char* baseFolder, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return false;
    out[0] = 0;
    if (!path || !path[0])
        return false;
    size_t need;
    if (path[0] == '\\' || path[0] == '/') {
        const char* base = baseFolder ? baseFolder : "";
        size_t baseLen = std::strlen(base);
        // The base folder ends with a separator: the path's own leading one is not doubled.
        const char* rest = (baseLen > 0 && (base[baseLen - 1] == '\\' || base[baseLen - 1] == '/')) ? path + 1 : path;
        need = baseLen + std::strlen(rest);
        // The length does not include the terminator, so a length equal to outSize is already too
        // long.
        if (need >= outSize)
            return false;
        CopyText(out, outSize, base);
        AppendText(out, outSize, rest);
        return true;
    }
    need = std::strlen(path);
    if (need >= outSize)
        return false;
    CopyText(out, outSize, path);
    return true;
}

// The counterpart of ResolvePluginPath: with the base "/app/", the path "/APP/fx/a.so" is stored
// as "/fx/a.so". The comparison ignores the case of ASCII letters and treats both separators as
// equal. A base without a separator at its end leaves the path whole, as "/app" would also match
// "/apple/a.so".
void MakeStoredPluginPath(const char* path, const char* baseFolder, char* out, size_t outSize)
{
    if (!out || outSize == 0)
        return;
    size_t baseLen = baseFolder ? std::strlen(baseFolder) : 0;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; };
    bool under = path && baseLen > 1 && std::strlen(path) > baseLen;
    for (size_t i = 0; under && i < baseLen; ++i)
        under = lower(path[i]) == lower(baseFolder[i]) ||
                ((path[i] == '\\' || path[i] == '/') && (baseFolder[i] == '\\' || baseFolder[i] == '/'));
    // Copying starts one character early to keep the separator, which tells ResolvePluginPath to
    // put the base folder back.
    if (under && (baseFolder[baseLen - 1] == '\\' || baseFolder[baseLen - 1] == '/'))
        CopyText(out, outSize, path + baseLen - 1);
    else
        CopyText(out, outSize, path);
}

// Starts a new column before entries 24, 48 and so on; entry 0 is left out so that the menu does
// not open with an empty column.
bool ProgramMenuBreakBefore(int position)
{
    return position > 0 && position % 24 == 0;
}

// Without an effect the answer is 0, so callers can ask without testing first, but they cannot
// tell this from a real answer of 0.
VstIntPtr CPlugin::Dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    AEffect* e = effect;
    if (!e || !e->dispatcher)
        return 0;
    return e->dispatcher(e, opcode, index, value, ptr, opt);
}

bool PluginParameterAccepted(const AEffect* e, VstInt32 index, float value)
{
    return e && e->setParameter && index >= 0 && index < e->numParams && std::isfinite(value);
}

// Passes index and value on as they are; SetParameterChecked is the variant for values that may
// not fit this plug-in.
void CPlugin::SetParameter(VstInt32 index, float value)
{
    AEffect* e = effect;
    if (e && e->setParameter)
        e->setParameter(e, index, value);
}

void CPlugin::SetParameterChecked(VstInt32 index, float value)
{
    AEffect* e = effect;
    if (PluginParameterAccepted(e, index, value))
        e->setParameter(e, index, value);
}

void CPlugin::Process(float** in, float** out, VstInt32 frames)
{
    AEffect* e = effect;
    if (!e || !in || !out || frames <= 0)
        return;
    // The channel buffers hold this many frames. Anything the caller asked for beyond it is left
    // unwritten.
    if (frames > kPluginBufferFrames)
        frames = kPluginBufferFrames;
    // Both the flag and the function are needed; with either missing, the accumulating path below
    // is used.
    if ((e->flags & effFlagsCanReplacing) && e->processReplacing) {
        e->processReplacing(e, in, out, frames);
        return;
    }
    if (!e->process || !scratch)
        return;
    // process adds into its outputs: give it cleared buffers of its own, then copy, so that
    // nothing accumulates from block to block and in-place buffers are not doubled.
    for (int c = 0; c < outputCount; ++c)
        std::memset(scratch[c], 0, sizeof(float) * (size_t)frames);
    e->process(e, in, scratch, frames);
    int copy = outputCount < 2 ? outputCount : 2;
    // The caller's outputs hold at least two channels; more only when they are ours.
    if (out == outputs)
        copy = outputCount;
    for (int c = 0; c < copy; ++c)
        std::memcpy(out[c], scratch[c], sizeof(float) * (size_t)frames);
}

void CPlugin::SetProgram(int program)
{
    if (!effect || program < 0 || program >= effect->numPrograms)
        return;
    char buffer[kVstHostStringBuffer] = {};
    // The name is asked for by index, so it can be read before the program is switched. A plug-in
    // that writes nothing leaves an empty name.
    Dispatch(effGetProgramNameIndexed, program, 0, buffer, 0.0f);
    buffer[sizeof buffer - 1] = 0;
    CopyText(programName, buffer);
    Dispatch(effBeginSetProgram, 0, 0, nullptr, 0.0f);
    // effSetProgram takes the program in the value argument, unlike the name request above, which
    // takes it in the index.
    Dispatch(effSetProgram, 0, program, nullptr, 0.0f);
    Dispatch(effEndSetProgram, 0, 0, nullptr, 0.0f);
    if (EditorOpen())
        Dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
    GetHostShell()->UpdateToolWindowTitles(this);
}

bool CPlugin::Load(const char* pathArg, int kind)
{
    return TryLoad(pathArg, kind) == PluginLoadResult::Loaded;
}

// Refused means that the user has been shown a message, Failed that nothing was said. Whatever
// plug-in was loaded before is gone in either case, because Unload runs before the new path is
// even examined.
PluginLoadResult CPlugin::TryLoad(const char* pathArg, int kind)
{
    // The argument may be this wrapper's own path field: keep a copy before Unload.
    char requested[260];
    // A path that does not fit is refused, never tried cut short (it would name another file).
    bool fits = pathArg && strnlen(pathArg, sizeof requested) < sizeof requested;
    CopyText(requested, fits ? pathArg : "");
    isDrums = 0;
    isLoops = 0;
    // These pointers came from functions of the old library, so they are cleared before Unload
    // closes it.
    waveBegin = nullptr;
    waveInfos = nullptr;
    waveCounter = nullptr;
    waveNumber = nullptr;
    Unload();
    if (!requested[0])
        return PluginLoadResult::Failed;
    const char* base = GetAppDir();
    char full[260];
    if (!ResolvePluginPath(requested, base, full, sizeof full))
        return PluginLoadResult::Failed;
    PluginSetCurrentFolder(base);
    module = PluginLibraryOpen(full);
    if (!module)
        return PluginLoadResult::Failed;
    // Older plug-ins export their entry point as "main", so that name is tried second.
    auto entry = reinterpret_cast<VstPluginMainProc>(PluginLibrarySymbol(module, "VSTPluginMain"));
    if (!entry)
        entry = reinterpret_cast<VstPluginMainProc>(PluginLibrarySymbol(module, "main"));
    if (!entry) {
        // Its DllMain has run: it goes at once, and the user is told why nothing loaded.
        PluginLibraryClose(module);
        module = nullptr;
        GetHostShell()->ShowMessage("This file is not a VST plugin !", "KOVA");
        return PluginLoadResult::Refused;
    }
    // The plug-in may call AudioMasterCallback before entry returns, while effect is still null.
    AEffect* e = entry(AudioMasterCallback);
    // Without the right magic number the result is not treated as an effect, so the library is
    // closed without sending effClose.
    if (!e || e->magic != kEffectMagic) {
        PluginLibraryClose(module);
        module = nullptr;
        return PluginLoadResult::Failed;
    }
    effect = e;
    if (e->numInputs > kMaxChannels || e->numOutputs > kMaxChannels)
        return PluginLoadResult::Failed; // attached, not loaded: the next Load or Unload releases it
    VstIntPtr category = Dispatch(effGetPlugCategory, 0, 0, nullptr, 0.0f);
    // These refusals also leave effect and module attached with loaded at 0, for the next Load or
    // Unload to release.
    if (kind == kPluginKindInstrument && category != kPlugCategSynth) {
        GetHostShell()->ShowMessage("This plugin is not a synth category !", "KOVA");
        return PluginLoadResult::Refused;
    }
    if (kind != kPluginKindInstrument && category == kPlugCategSynth) {
        GetHostShell()->ShowMessage("This plugin is not a compatible category !", "KOVA");
        return PluginLoadResult::Refused;
    }
    if (kind != kPluginKindInstrument && e->numOutputs < 1) {
        // It would silence the strip or the bus it is placed on.
        GetHostShell()->ShowMessage("This plugin has no audio output !", "KOVA");
        return PluginLoadResult::Refused;
    }

    // The hold lasts until the function returns, so opening, the exchange of the buffers and the
    // final loaded = 1 all happen within it.
    CRenderHoldOff hold(GetAudio());
    CAudio* audio = GetAudio();
    Dispatch(effOpen, 0, 0, nullptr, 0.0f);
    // Sample rate and block size are given while the plug-in is still suspended; effMainsChanged
    // switches it on further down.
    Dispatch(effSetSampleRate, 0, 0, nullptr, audio ? (float)audio->sampleRate : 44100.0f);
    // Before any device has set one, the engine's default block size (never 0).
    int32_t blockSize = audio && audio->blockSize > 0 ? audio->blockSize : kDefaultBlockSize;
    Dispatch(effSetBlockSize, 0, blockSize, nullptr, 0.0f);
    AskText(this, effGetVendorString, vendor);
    AskText(this, effGetProductString, product);
    {
        // The plug-in answers with a number; the buffer is only there for plug-ins that write.
        char buffer[kVstHostStringBuffer] = {};
        VstIntPtr version = Dispatch(effGetVendorVersion, 0, 0, buffer, 0.0f);
        FormatText(vendorVersionText, "%lld", (long long)version);
    }
    AskText(this, effGetEffectName, effectName);
    // Some plug-ins leave the product text empty. The effect name must stand in before the
    // comparisons below, which all go by product.
    if (!product[0])
        AskText(this, effGetEffectName, product);

    if (std::strcmp(product, "KOVA drums") == 0)
        isDrums = 1;
    for (const ShortNameEntry& s : kShortNames)
        if (std::strcmp(product, s.product) == 0)
            CopyText(shortName, s.shortName);
    if (std::strcmp(product, "KOVA Loops") == 0) {
        isLoops = 1;
        typedef void* (*WaveExport)();
        // The export names are looked up exactly as spelled; one that is not found leaves its
        // pointer null. The results point to the plug-in's own memory and end with its library.
        auto call = [this](const char* name) -> void* {
            auto f = reinterpret_cast<WaveExport>(PluginLibrarySymbol(module, name));
            return f ? f() : nullptr;
        };
        waveBegin = static_cast<float*>(call("GetWaveBegin"));
        waveInfos = call("GetWaveInfos");
        waveCounter = static_cast<double*>(call("GetWaveCompter"));
        waveNumber = static_cast<int*>(call("GetWaveNumber"));
    }

    // Unload keeps the channel buffers, so those of the previous plug-in are freed here, before
    // the counts they were allocated with are overwritten.
    FreeBuffers();
    inputCount = ChannelCount(e->numInputs);
    outputCount = ChannelCount(e->numOutputs);
    inputs = AllocChannels(inputCount);
    outputs = AllocChannels(outputCount);
    scratch = AllocChannels(outputCount);

    params.Clear();

    // The dispatcher takes a writable pointer, so the texts are copied out of their literals. The
    // answers are not used.
    char canDo[32];
    CopyText(canDo, "receiveVstMidiEvent");
    Dispatch(effCanDo, 0, 0, canDo, 0.0f);
    CopyText(canDo, "receiveVstEvents");
    Dispatch(effCanDo, 0, 0, canDo, 0.0f);
    CopyText(canDo, "midiProgramNames");
    Dispatch(effCanDo, 0, 0, canDo, 0.0f);
    Dispatch(effMainsChanged, 0, 1, nullptr, 0.0f);
    SetProgram(0);
    RegisterLiveEffect(e);
    // Set last: whoever sees loaded may rely on the effect, its buffers and its texts being ready.
    loaded = 1;
    return PluginLoadResult::Loaded;
}

void CPlugin::Unload()
{
    // Cleared before the hold is taken, so that the plug-in already counts as gone while it is
    // being released.
    loaded = 0;
    CRenderHoldOff hold(GetAudio());
    ReleasePlugin();
}

// Moves a running plug-in from one wrapper to another without closing or reopening it. The plug-in
// held here before is released, and `from` ends up without effect, library or buffers. If `from`
// has nothing loaded, both stay as they were.
void CPlugin::TakePlugin(CPlugin& from)
{
    if (&from == this || !from.loaded.load())
        return;
    loaded = 0;
    CRenderHoldOff hold(GetAudio());
    ReleasePlugin();
    from.loaded = 0;
    module = std::exchange(from.module, nullptr);
    effect = std::exchange(from.effect, nullptr);
    // ReleasePlugin leaves the channel buffers alone; without this call the old arrays would leak
    // when their pointers are overwritten.
    FreeBuffers();
    inputs = std::exchange(from.inputs, nullptr);
    outputs = std::exchange(from.outputs, nullptr);
    scratch = std::exchange(from.scratch, nullptr);
    inputCount = std::exchange(from.inputCount, 0);
    outputCount = std::exchange(from.outputCount, 0);
    CopyText(path, from.path);
    CopyText(vendor, from.vendor);
    CopyText(product, from.product);
    CopyText(vendorVersionText, from.vendorVersionText);
    CopyText(effectName, from.effectName);
    CopyText(programName, from.programName);
    // Has to follow ReleasePlugin, which empties shortName.
    CopyText(shortName, from.shortName);
    isDrums = std::exchange(from.isDrums, 0);
    isLoops = std::exchange(from.isLoops, 0);
    waveBegin = std::exchange(from.waveBegin, nullptr);
    waveInfos = std::exchange(from.waveInfos, nullptr);
    waveCounter = std::exchange(from.waveCounter, nullptr);
    waveNumber = std::exchange(from.waveNumber, nullptr);
    params.Clear();
    transportChanged = 1;
    loaded = 1;
    GetHostShell()->UpdateToolWindowTitles(this);
}

// The order matters: the effect is unregistered and switched off, its editor closed, then the
// effect itself, and the library last, because effClose still runs code from it. TryLoad, by way
// of Unload, and TakePlugin depend on this to leave the wrapper ready for another plug-in.
void CPlugin::ReleasePlugin()
{
    UnregisterLiveEffect(effect);
    if (effect) {
        Dispatch(effMainsChanged, 0, 0, nullptr, 0.0f);
        Dispatch(effEditClose, 0, 0, nullptr, 0.0f);
    }
    // The frame goes with the plug-in: nothing else would close it once the wrapper is empty.
    if (editorWindow)
        DestroyEditorFrame();
    if (effect) {
        // The plug-in frees itself; any thread or timer of its own stops before its code goes.
        Dispatch(effClose, 0, 0, nullptr, 0.0f);
    }
    // The effect object no longer exists after effClose, so the pointer is dropped before anything
    // else can use it.
    effect = nullptr;
    if (module)
        PluginLibraryClose(module);
    module = nullptr;
    editorWindow = nullptr;
    // The kept state fits only the plug-in it was read from.
    delete[] keptState;
    keptState = nullptr;
    keptStateSize = 0;
    shortName[0] = 0;
}

void CPlugin::StoreState()
{
    if (!effect)
        return;
    if (effect->flags & effFlagsProgramChunks) {
        void* chunk = nullptr;
        // Index 1 asks for the current program, not the whole bank. The memory belongs to the
        // plug-in, hence the copy below.
        VstIntPtr count = Dispatch(effGetChunk, 1, 0, &chunk, 0.0f);
        // On an unusable answer an earlier kept state remains, as it is deleted only after this
        // test.
        if (!chunk || count <= 0 || count > INT32_MAX)
            return;
        delete[] keptState;
        keptState = new uint8_t[(size_t)count];
        std::memcpy(keptState, chunk, (size_t)count);
        keptStateSize = (int)count;
        return;
    }
    int n = effect->numParams < 0 ? 0 : effect->numParams;
    if (n > (1 << 16))
        n = 1 << 16;
    delete[] keptState;
    // The extra byte keeps the array from having size 0. Three parameters take 13 bytes, of which
    // keptStateSize counts 12.
    keptState = new uint8_t[4 * (size_t)n + 1];
    for (int i = 0; i < n; ++i) {
        float v = effect->getParameter(effect, i);
        std::memcpy(keptState + 4 * (size_t)i, &v, 4);
    }
    keptStateSize = 4 * n;
}

void CPlugin::RecallState()
{
    if (!effect || !keptState)
        return;
    if (effect->flags & effFlagsProgramChunks) {
        Dispatch(effBeginSetProgram, 0, 0, nullptr, 0.0f);
        Dispatch(effSetChunk, 1, keptStateSize, keptState, 0.0f);
        Dispatch(effEndSetProgram, 0, 0, nullptr, 0.0f);
    } else {
        int n = effect->numParams;
        // Stops at whichever ends first, the parameters or the kept bytes: with 12 bytes, i = 2
        // ends at 12 and is read, i = 3 would end at 16. The wide type keeps the product from
        // overflowing.
        for (int i = 0; i < n && 4 * (long long)i + 4 <= keptStateSize; ++i) {
            float v;
            std::memcpy(&v, keptState + 4 * (size_t)i, 4);
            SetParameterChecked(i, v);
        }
    }
    if (EditorOpen())
        Dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
}

// Takes the parameters of a replaced plug-in off the strip's balls, since their assignments refer
// to the old one. Insert numbers other than 0 and 1 mean the strip's own plug-in.
void CPlugin::DropBallAssignments(CInstrument* strip, int insertNumber)
{
    if (!strip)
        return;
    int32_t target = insertNumber == 0   ? CParamEvent::kTargetInsert1
                     : insertNumber == 1 ? CParamEvent::kTargetInsert2
                                         : CParamEvent::kTargetPlugin;
    for (CBall* ball : strip->balls.Items()) {
        for (CSwapList<CParamEvent>* list : {&ball->horizontalParams, &ball->verticalParams}) {
            std::vector<CParamEvent*> removed;
            list->Edit([&](std::vector<CParamEvent*>& v) {
                // Runs backwards so that erasing an entry does not shift those still to be
                // visited.
                for (size_t i = v.size(); i-- > 0;) {
                    if (v[i]->target == target) {
                        removed.push_back(v[i]);
                        v.erase(v.begin() + (ptrdiff_t)i);
                    }
                }
            });
            // Retired only after the edit, not deleted, because the audio thread may still be
            // reading an older snapshot that contains them.
            for (CParamEvent* r : removed)
                RetireObject(r);
        }
    }
    GetHostShell()->RedrawBallWindow();
}

// With a null path the user is asked. The path is copied first, so it may be the wrapper's own
// path field.
bool CPlugin::SelectPlugin(CPlugin* wrapper, bool isEffect, const char* pathArg, CInstrument* strip, int insertNumber)
{
    if (!wrapper)
        return false;
    char chosen[260] = "";
    if (pathArg && strnlen(pathArg, sizeof chosen) >= sizeof chosen)
        return false; // cut short it would name another file
    if (pathArg)
        CopyText(chosen, pathArg);
    else if (ChoosePluginPath(isEffect, chosen, sizeof chosen) < 0)
        return false; // an id beyond the list, or a cancelled file dialog
    if (wrapper->editorWindow)
        wrapper->DestroyEditorFrame();
    // An empty choice leaves the present plug-in loaded, though its editor frame is already
    // closed.
    if (!chosen[0])
        return false;
    SetPluginWaitCursor(true);
    bool ok = wrapper->Load(chosen, isEffect ? kPluginKindEffect : kPluginKindInstrument);
    SetPluginWaitCursor(false);
    // A library the user picked: documents may load from its folder without asking.
    if (ok && !pathArg)
        AllowPluginFolderOf(chosen);
    // Path and assignments are updated even when loading failed, because the old plug-in has been
    // unloaded by then.
    MakeStoredPluginPath(chosen, GetAppDir(), wrapper->path, sizeof wrapper->path);
    DropBallAssignments(strip, insertNumber);
    return ok;
}

CInstrument* CPlugin::FindOwnerInstrument()
{
    CAudio* audio = GetAudio();
    if (!audio)
        return nullptr;
    for (CInstrument* s : audio->instruments) {
        // The window comparison needs a window on this side; otherwise two wrappers with closed
        // editors would match through their null pointers.
        if (s && s->plugin && (s->plugin == this || (editorWindow && s->plugin->editorWindow == editorWindow)))
            return s;
    }
    return nullptr;
}
