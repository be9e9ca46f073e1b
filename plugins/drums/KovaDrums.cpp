/*
 * Keeps each sound setting twice: in the stored programs and in a live copy that the voices render
 * from. setParameter writes both and lets ApplyValue derive gains, tuning or window, while
 * ApplyProgram copies a whole program into the live copy and refreshes every channel in use. A
 * preset chunk is written from the live copy and read back through setParameter; a bank chunk
 * carries the note map and the stored programs, and reading it leaves the live copy alone. The
 * state lock guards programs, paths and chunks, so that a chunk shows one consistent moment.
 */
#include "plugins/drums/KovaDrums.h"

#include <cmath>
#include <cstring>

#include "common/BoundedText.h"

const char* const kDrumFactoryNames[kDrumFactorySounds] = {
    "Kick",    "Kick2",   "Snare 1", "Snare 2", "Tom 1", "Tom 2",     "Claps",      "Bongo 1",
    "Bongo 2", "Bongo 3", "Crash 1", "Crash 2", "Ride",  "Hats Open", "Hats Close", "Block",
};

// Indexed by parameter index % kDrumKinds, so the order here must match the kind constants.
const char* const kDrumKindNames[kDrumKinds] = {
    "Wave",  "Level",   "Pan",  "Effect1",   "Effect2", "Tune",         "LevelVelocity", "TuneVelocity",
    "Decay", "Reverse", "Loop", "WaveBegin", "WaveEnd", "RandomPreset", "Mute",
};

// Indexed by kind, like the names. Slot 0 belongs to Wave, which has no number, so value arrays
// start at kind 1 and are indexed with kind - 1.
const float kDrumDefaults[kDrumKinds] = {0.0f, 0.869176f, 0.5f, 0.0f, 0.0f, 0.5f,  1.0f, 0.0f,
                                         1.0f, 0.0f,      0.0f, 0.0f, 1.0f, -1.0f, 0.0f};

KovaProgram::KovaProgram()
{
    // Zeroed paths read as empty strings until a path is stored.
    std::memset(paths, 0, sizeof paths);
    for (int k = 1; k < kDrumKinds; ++k)
        for (int c = 0; c < kDrumChannels; ++c)
            values[k - 1][c] = kDrumDefaults[k];
    std::memset(name, 0, sizeof name);
    CopyText(name, "--------");
}

namespace {

KovaIdentity DrumIdentity()
{
    KovaIdentity id;
    id.numPrograms = kDrumPrograms;
    id.numParams = kDrumParams;
    id.numInputs = 0;
    id.numOutputs = kDrumOutputs;
    // Hosts find the plugin of a saved song by this ID, so changing it would cut existing songs
    // off.
    id.uniqueID = VstFourCC('1', '6', 'c', 'x');
    id.version = 1;
    // The chunk flag makes the host save and restore through getChunk and setChunk rather than
    // parameter by parameter.
    id.flags = effFlagsIsSynth | effFlagsCanReplacing | effFlagsProgramChunks;
    id.effectName = "KOVA drums (1.34S)";
    id.vendor = "KOVA";
    id.product = "KOVA drums";
    id.vendorVersion = 1;
    id.instrument = true;
    return id;
}

// A value of kind k as the engine may hold it: finite, and 0..1 except RandomPreset. False when
// the value is to be ignored.
bool SanitizeValue(int kind, float& value)
{
    // This must come before the clamp, because NaN fails both comparisons there and would pass
    // unchanged.
    if (!std::isfinite(value))
        return false;
    // RandomPreset is exempt because its default of -1 would otherwise become 0.
    if (kind != kDrumRandomPreset)
        value = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    return true;
}

// memcpy is used because an address inside a chunk need not be aligned for a float. The bytes keep
// the machine's own order.
void PutFloat(unsigned char* p, float v)
{
    std::memcpy(p, &v, 4);
}
float GetFloat(const unsigned char* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// A 256-byte path field into a chunk: the text, zero-padded.
void PutPath(unsigned char* p, const char* path)
{
    std::memset(p, 0, kDrumPathSize);
    std::memcpy(p, path, strnlen(path, kDrumPathSize - 1));
}

// A fixed field out of a chunk, cut to its length less one when it has no terminator.
void GetField(char* dst, size_t cap, const unsigned char* p, size_t field)
{
    // The search stops at the field's end, so a field without a terminator is never read past it.
    size_t n = strnlen(reinterpret_cast<const char*>(p), field);
    if (n >= cap)
        n = cap - 1;
    std::memcpy(dst, p, n);
    dst[n] = 0;
}

} // namespace

KovaDrums::KovaDrums(audioMasterCallback host, SampleFileSource* fileSource)
    : KovaEffect(host, DrumIdentity()), files(fileSource)
{
    // Without a source from the caller the effect creates and owns a standard one; a source passed
    // in stays the caller's and must outlive its use here.
    if (!files) {
        ownFiles = std::make_unique<StdSampleFileSource>();
        files = ownFiles.get();
    }
    ReadBaseFolder();
    for (int c = 0; c < kDrumChannels; ++c) {
        // Channels start on consecutive notes: channel 0 on 36, channel 3 on 39.
        notes[c] = 36.0f + c;
        tuneRatio[c] = 1.0f;
        for (int k = 1; k < kDrumKinds; ++k)
            live[k - 1][c] = kDrumDefaults[k];
        DrumVoice& v = voices[c];
        v.channel = c;
        v.sampleIndex.store(c);
    }
    ChunkBuffer(kDrumBankChunkSize); // room for every chunk: none allocates under the state lock
    LoadFactorySounds();
    LoadFactoryBank(kDrumPresetsResource);
    // This comes last, once the defaults, factory sounds and factory bank have been set up.
    setProgram(0);
}

KovaDrums::~KovaDrums()
{
    // The loader is stopped before the members are destroyed.
    StopLoader();
}

// Returns the stored name itself, not a copy, so writing through the pointer renames the program.
// An index out of range gives null.
char* KovaDrums::ProgramNameField(VstInt32 index)
{
    if (index < 0 || index >= kDrumPrograms)
        return nullptr;
    return programs[index].name;
}

void KovaDrums::SetLivePath(int channel, const char* path)
{
    std::lock_guard<std::recursive_mutex> hold(stateLock);
    if (channel >= 0 && channel < kDrumChannels)
        CopyText(livePaths[channel], path);
}

std::string KovaDrums::LivePath(int channel) const
{
    char path[kDrumPathSize] = {};
    if (channel >= 0 && channel < kDrumChannels) {
        std::lock_guard<std::recursive_mutex> hold(stateLock);
        CopyText(path, livePaths[channel]);
    }
    return path; // the string's memory is taken after the lock is let go
}

// Clamps to the MIDI range, so 200 becomes 127; a non-finite note leaves the old one in place.
void KovaDrums::SetNote(int channel, float note)
{
    if (channel >= 0 && channel < kDrumChannels && std::isfinite(note))
        notes[channel] = note < 0.0f ? 0.0f : (note > 127.0f ? 127.0f : note);
}

void KovaDrums::SetSolo(bool on, int channel)
{
    // The channel is stored before the flag, so switching solo on does not briefly pick the
    // previous channel. A channel out of range keeps the previous one, but the flag still changes.
    if (channel >= 0 && channel < kDrumChannels)
        soloChannel.store(channel);
    soloOn.store(on);
}

// ---------------------------------------------------------------- parameters
void KovaDrums::setParameter(VstInt32 index, float value)
{
    if (index < 0)
        return;
    // The protocol sees the index first, and one it recognises goes no further.
    if (protocol.Decode(index, value, editorLink && editorLink->IsOpen()))
        return;
    if (index >= kDrumChannelsInUse * kDrumKinds)
        return;
    // With 15 kinds per channel, index 17 is channel 1, kind 2, which is Pan.
    int channel = index / kDrumKinds, kind = index % kDrumKinds;
    if (channel >= channelsInUse)
        return;
    // The value is ignored for Wave: setting it stores the live path in the current program and
    // loads it, so SetLivePath has to be called first.
    if (kind == kDrumWave) {
        {
            std::lock_guard<std::recursive_mutex> hold(stateLock);
            CopyText(programs[curProgram].paths[channel], livePaths[channel]);
        }
        LoadSample(channel);
    } else {
        if (!SanitizeValue(kind, value))
            return;
        // One lock covers the stored and the live value, so getChunk cannot see them disagree
        // halfway.
        std::lock_guard<std::recursive_mutex> hold(stateLock);
        programs[curProgram].values[kind - 1][channel] = value;
        ApplyValue(channel, kind, value);
    }
    if (editorLink && editorLink->IsOpen())
        editorLink->ShowParameter(channel, kind);
}

int32_t KovaDrums::ChannelNote(int32_t channel)
{
    if (channel < 0 || channel >= channelsInUse)
        return -1;
    const float n = notes[channel];
    // The range is checked before the cast, since converting a float that does not fit an int is
    // undefined. 36.9 gives 36, and -1 stands for no note.
    return std::isfinite(n) && n >= 0.0f && n < 128.0f ? (int32_t)n : -1;
}

float KovaDrums::StoredDensity(int32_t channel)
{
    return channel >= 0 && channel < channelsInUse ? (float)live[kDrumRandomPreset - 1][channel] : -1.0f;
}

// Kinds without a case need no derived value, because the render code reads them from the live
// array. New gains reach a sounding voice by gliding in UpdateVoiceGains, which also reads the pan
// itself.
void KovaDrums::ApplyValue(int channel, int kind, float value)
{
    live[kind - 1][channel] = value;
    switch (kind) {
    case kDrumLevel:
    case kDrumPan:
    case kDrumMute:
        UpdateLevel(channel);
        break;
    case kDrumEffect1:
        UpdateSend1(channel);
        break;
    case kDrumEffect2:
        UpdateSend2(channel);
        break;
    case kDrumTune:
        UpdateTune(channel);
        break;
    case kDrumWaveBegin:
    case kDrumWaveEnd:
        UpdateVoiceWindow(channel);
        break;
    default:
        break;
    }
}

float KovaDrums::getParameter(VstInt32 index)
{
    if (index < 0 || index >= kDrumChannelsInUse * kDrumKinds)
        return 0.0f;
    int kind = index % kDrumKinds;
    if (kind == kDrumWave)
        return 0.0f;
    // The live value is returned, which can differ from the stored program, for instance after
    // UpdateVoiceWindow has raised WaveEnd.
    return live[kind - 1][index / kDrumKinds];
}

namespace {

// Empties text and splits index into channel and kind; false when there is no text to fill.
bool BeginParamText(VstInt32 index, char* text, int& channel, int& kind)
{
    if (!text)
        return false;
    // Emptied before the index check, so a bad index leaves the host an empty string.
    text[0] = 0;
    if (index < 0 || index >= kDrumChannelsInUse * kDrumKinds)
        return false;
    channel = index / kDrumKinds;
    kind = index % kDrumKinds;
    return true;
}

} // namespace

void KovaDrums::getParameterName(VstInt32 index, char* text)
{
    int channel, kind;
    if (!BeginParamText(index, text, channel, kind))
        return;
    // Channels count from 1 for the user, so index 17 reads "2 Pan".
    if (channelsInUse > 1)
        FormatText(text, kParamTextSize, "%i %s", channel + 1, kDrumKindNames[kind]);
    else
        FormatText(text, kParamTextSize, "%s", kDrumKindNames[kind]);
}

void KovaDrums::getParameterDisplay(VstInt32 index, char* text)
{
    int channel, kind;
    if (!BeginParamText(index, text, channel, kind))
        return;
    if (kind == kDrumWave) {
        // Only the file name fits the host's text.
        const std::string path = LivePath(channel);
        CopyText(text, kParamTextSize, FileNameOfPath(path.c_str()));
        return;
    }
    float v = live[kind - 1][channel];
    switch (kind) {
    case kDrumPan:
    case kDrumTune:
        // These two are shown around a centre of zero: 0.75 reads 0.50.
        FormatText(text, kParamTextSize, "%.2f", 2.0 * v - 1.0);
        break;
    case kDrumRandomPreset: {
        double d = std::isfinite(v) ? std::trunc((double)v) : 0.0;
        // The clamp keeps the cast to int defined for huge values.
        d = d < -2147483647.0 ? -2147483647.0 : (d > 2147483647.0 ? 2147483647.0 : d);
        FormatText(text, kParamTextSize, "%i", (int)d);
        break;
    }
    case kDrumMute:
        FormatText(text, kParamTextSize, "%s", v == 1.0f ? "on" : "off");
        break;
    default:
        FormatText(text, kParamTextSize, "%.2f", (double)v);
        break;
    }
}

// ---------------------------------------------------------------- programs and chunks
void KovaDrums::ApplyProgram(VstInt32 index)
{
    {
        std::lock_guard<std::recursive_mutex> hold(stateLock);
        curProgram = index;
        KovaProgram& p = programs[index];
        for (int c = 0; c < channelsInUse; ++c) {
            CopyText(livePaths[c], p.paths[c]);
            for (int k = 1; k < kDrumKinds; ++k)
                live[k - 1][c] = p.values[k - 1][c];
        }
    }
    for (int c = 0; c < channelsInUse; ++c)
        UpdateChannel(c);
    if (editorLink && editorLink->IsOpen())
        editorLink->RefreshChannels();
}

VstInt32 KovaDrums::getProgram()
{
    std::lock_guard<std::recursive_mutex> hold(stateLock);
    return curProgram;
}

void KovaDrums::setProgramName(char* name)
{
    // Held around the base class call so the current program and its name cannot change during it.
    // The mutex is recursive, so a nested call that locks again does not deadlock.
    std::lock_guard<std::recursive_mutex> hold(stateLock);
    KovaEffect::setProgramName(name);
}

void KovaDrums::getProgramName(char* name)
{
    std::lock_guard<std::recursive_mutex> hold(stateLock);
    KovaEffect::getProgramName(name);
}

bool KovaDrums::getProgramNameIndexed(VstInt32 category, VstInt32 index, char* text)
{
    std::lock_guard<std::recursive_mutex> hold(stateLock);
    return KovaEffect::getProgramNameIndexed(category, index, text);
}

// The returned data lies in the effect's own chunk buffer, so the host must not free it, and a
// later call may overwrite it.
VstInt32 KovaDrums::getChunk(void** data, bool isPreset)
{
    if (!data)
        return 0;
    // A copy of one moment: no program, chunk or parameter changes while it is made.
    std::lock_guard<std::recursive_mutex> hold(stateLock);
    if (isPreset) {
        auto* out = static_cast<unsigned char*>(ChunkBuffer(kDrumPresetChunkSize));
        for (int c = 0; c < kDrumChannelsInUse; ++c) {
            // A record is the 256-byte path followed by one float per kind from Level on: Level at
            // offset 256, Pan at 260.
            unsigned char* r = out + c * kDrumRecordSize;
            PutPath(r, livePaths[c]);
            for (int k = 1; k < kDrumKinds; ++k)
                PutFloat(r + kDrumPathSize + 4 * (k - 1), live[k - 1][c]);
        }
        *data = out;
        return kDrumPresetChunkSize;
    }
    auto* out = static_cast<unsigned char*>(ChunkBuffer(kDrumBankChunkSize));
    for (int c = 0; c < kDrumChannelsInUse; ++c)
        PutFloat(out + 4 * c, notes[c]);
    for (int p = 0; p < kDrumPrograms; ++p) {
        // The bank has a 32-byte head that begins with the notes, then programs of a 24-byte name
        // field and one record per channel.
        unsigned char* at = out + 32 + p * (24 + kDrumChannelsInUse * kDrumRecordSize);
        std::memset(at, 0, 24);
        std::memcpy(at, programs[p].name, strnlen(programs[p].name, 23));
        for (int c = 0; c < kDrumChannelsInUse; ++c) {
            unsigned char* r = at + 24 + c * kDrumRecordSize;
            PutPath(r, programs[p].paths[c]);
            for (int k = 1; k < kDrumKinds; ++k)
                PutFloat(r + kDrumPathSize + 4 * (k - 1), programs[p].values[k - 1][c]);
        }
    }
    *data = out;
    return kDrumBankChunkSize;
}

VstInt32 KovaDrums::setChunk(void* data, VstInt32 byteSize, bool isPreset)
{
    if (!data)
        return 0;
    const auto* in = static_cast<const unsigned char*>(data);
    if (isPreset) {
        // The byte size alone tells the format, and any other size is refused before anything is
        // changed.
        int record;
        if (byteSize == kDrumPresetChunkSize)
            record = kDrumRecordSize;
        else if (byteSize == kDrumOldPresetChunkSize)
            record = kDrumOldRecordSize;
        else
            return 0;
        // The older record lacks the last kind, Mute, so loading one leaves each channel's mute as
        // it was.
        int kinds = (record - kDrumPathSize) / 4; // 14 or 13
        for (int c = 0; c < channelsInUse; ++c) {
            const unsigned char* r = in + c * record;
            {
                std::lock_guard<std::recursive_mutex> hold(stateLock);
                GetField(livePaths[c], kDrumPathSize, r, kDrumPathSize);
                CopyText(programs[curProgram].paths[c], livePaths[c]);
            }
            LoadSample(c);
            // Going through setParameter sanitises, stores and applies each value. k starts at 1,
            // so Wave is never set this way, which is why the sample is loaded separately above.
            for (int k = 1; k <= kinds; ++k)
                setParameter(c * kDrumKinds + k, GetFloat(r + kDrumPathSize + 4 * (k - 1)));
        }
        return 1;
    }
    int record;
    if (byteSize == kDrumBankChunkSize)
        record = kDrumRecordSize;
    else if (byteSize == kDrumOldBankChunkSize)
        record = kDrumOldRecordSize;
    else
        return 0;
    int kinds = (record - kDrumPathSize) / 4;
    // Held over the whole bank so that a concurrent getChunk cannot copy a mixture of old and new
    // programs.
    std::unique_lock<std::recursive_mutex> hold(stateLock);
    for (int c = 0; c < kDrumChannelsInUse; ++c)
        SetNote(c, GetFloat(in + 4 * c));
    for (int p = 0; p < kDrumPrograms; ++p) {
        const unsigned char* at = in + 32 + p * (24 + kDrumChannelsInUse * record);
        KovaProgram& prog = programs[p];
        GetField(prog.name, sizeof prog.name, at, 24);
        for (int c = 0; c < kDrumChannelsInUse; ++c) {
            const unsigned char* r = at + 24 + c * record;
            GetField(prog.paths[c], kDrumPathSize, r, kDrumPathSize);
            for (int k = 1; k <= kinds; ++k) {
                float v = GetFloat(r + kDrumPathSize + 4 * (k - 1));
                // A non-finite number in the chunk leaves the program's earlier value standing.
                if (SanitizeValue(k, v))
                    prog.values[k - 1][c] = v;
            }
        }
    }
    // Released before the editor is called, so the editor does not run under this function's lock.
    hold.unlock();
    if (editorLink && editorLink->IsOpen())
        editorLink->ShowChannelNote();
    return 1;
}
